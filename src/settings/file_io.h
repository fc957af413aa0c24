#pragma once
// Reading set.ini whole and replacing it in one step.
#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::file_io {

struct Snapshot {
    enum class Status { Missing, Read, Unreadable };
    Status status = Status::Missing;
    std::string bytes;
};

// The path as "Unable to write to" shows it: absolute.
std::string FullPath(const std::filesystem::path& path);

// Follows symbolic links. Only a regular file is read; a directory, a FIFO or a file that
// cannot be opened or read is Unreadable, a path that does not exist Missing.
Snapshot ReadFile(const std::filesystem::path& path);

// Puts `bytes` in place of the file (or creates it): a temporary file in the same folder,
// flushed to disk, then renamed over it. A symbolic link is kept and its target replaced.
// The file's mode is kept. Throws WriteError with the absolute path of `path` when the
// file or its folder may not be written; the file on disk is then unchanged.
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mivo::file_io
