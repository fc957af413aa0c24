// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading set.ini whole and replacing it in one step.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::file_io {

// Which file a path names and when it last changed. Every replacement (ReplaceFileContents) is a new
// file, and any other change moves the change times: equal stamps mean the file read before,
// unless it was rewritten in place to the same size within one tick of the file system's clock.
struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modifiedNs = 0, changedNs = 0;
    bool operator==(const Stamp&) const = default;
};

struct Snapshot {
    enum class Status { Missing, Read, Unreadable };
    Status status = Status::Missing;
    std::string bytes;
    bool same = false;  // Read, and exactly `known`: `bytes` is then left empty
    Stamp stamp;        // of the file read (Read only)
};

// The stamp of the regular file at `path` (links followed); a default one when there is none.
Stamp StampOf(const std::filesystem::path& path);

// The path as "Unable to write to" shows it: absolute, in UTF-8.
std::string FullPath(const std::filesystem::path& path);

// A path as the program's UTF-8 text, and back. On Windows paths are UTF-16: a folder named
// 张老师 keeps its name whatever the code page (std::filesystem's narrow strings do not).
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

// Whether files may be made in `folder` (on Windows by making one: the read-only attribute
// of a folder says nothing).
bool FolderWritable(const std::filesystem::path& folder);

// Follows symbolic links. Only a regular file is read; a directory, a FIFO or a file that
// cannot be opened or read is Unreadable, a path that does not exist Missing. A file that
// holds exactly `known` is compared, not copied: a large file read again costs no memory.
Snapshot ReadFile(const std::filesystem::path& path, std::string_view known = {});

// How many regular files ReadFile has read (or compared) in this process so far: what a
// dialog's opening or a save costs in reads of set.ini is counted by the tests with it.
uint64_t ReadCount();

// Puts `bytes` in place of the file (or creates it): a temporary file in the same folder,
// flushed to disk, then renamed over it (on Windows ReplaceFileW, tried again for a moment
// while another program holds the file). A symbolic link is kept and its target replaced.
// The file's mode is kept. Throws WriteError with the absolute path of `path` when the
// file or its folder may not be written, or `bytes` are more than the process's file-size
// limit allows; the file on disk is then unchanged. On Windows a replacement that fails
// halfway (ReplaceFileW's 1176 and 1177) ends with the whole old or the whole new file under
// the name, or, when the system lets neither be moved back, with the new bytes kept in their
// temporary file. After a replacement, temporary files that killed writers left beside it are
// removed.
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

#ifdef _WIN32
// What ReplaceFileContents calls in place of the system's ReplaceFileW: ReplaceFileW's first
// four arguments (the file replaced, its replacement, the backup name, the flags) and its
// result, the error left for GetLastError. Tests make it fail as Windows may; nullptr puts
// the system's back.
using ReplaceFileCall = int(__stdcall*)(const wchar_t* replaced, const wchar_t* replacement,
                                        const wchar_t* backup, unsigned long flags);
void SetReplaceFileForTesting(ReplaceFileCall call);
#endif

}  // namespace mivo::file_io
