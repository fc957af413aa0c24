// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What set.ini's file code (file_io.cpp) asks of the system, from file_io_posix.cpp or
// file_io_win.cpp, and what it gives them in turn.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "settings/file_io.h"

namespace mivo::file_io {

namespace fs = std::filesystem;

// The system's handle of a file: a descriptor, or on Windows a HANDLE.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// An open file, closed when it goes.
class File {
public:
    File();
    explicit File(NativeFile file);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&& other) noexcept {
        std::swap(file_, other.file_);
        return *this;
    }
    bool ok() const;
    NativeFile get() const { return file_; }
    // Closes now; false when closing fails (on POSIX it may report an earlier write's error).
    bool Close();

private:
    NativeFile file_;
};

enum class Opened { Ok, Missing, Failed };

// This process's id.
uint32_t ProcessId();
// Opens a file for reading: Missing when there is none.
Opened OpenForReading(const fs::path& path, File& file);
// The stamp of an open regular file; false for anything else (a folder, a device).
bool StampOfOpen(const File& file, Stamp& stamp);
// Bytes read into `to`, 0 at the end, -1 on an error.
int64_t ReadSome(const File& file, char* to, std::size_t room);
// A new file, opened for writing; false when the name is taken (`taken`) or the folder
// refuses it.
bool CreateNew(const fs::path& path, File& file, bool& taken);
// Removes a file; one that cannot be removed stays.
void RemoveFile(const fs::path& path);
// Whether the process of this id has ended.
bool ProcessGone(uint32_t pid);
// A regular file's last change; false for anything else.
bool RegularFileModified(const fs::path& path, std::chrono::system_clock::time_point& modified);

// Made the same way on every system, in file_io.cpp.

// "." + name + "." + pid + "." + number + ".tmp" beside `target`, a new number each time.
fs::path TemporaryName(const fs::path& target);

// A new name beside `target` that nobody else holds, opened for writing.
bool CreateTemporary(const fs::path& target, fs::path& tempPath, File& file);

// A writer killed between creating its temporary file and renaming it leaves the file behind,
// as large as set.ini; nothing reads it, but each kill would add one. Removed once its writer
// is gone, or when it is older than any write takes (its process id may have been reused).
void RemoveStrayTemporaries(const fs::path& target);

}  // namespace mivo::file_io
