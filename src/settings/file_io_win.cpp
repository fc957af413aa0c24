// SPDX-License-Identifier: GPL-3.0-or-later
// set.ini's bytes on disk through the Windows calls: UTF-16 paths, handles, ReplaceFileW.
#include "settings/file_io.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "settings/errors.h"
#include "settings/file_io_os.h"

namespace mivo::file_io {

namespace {

// Another program (a virus scanner, an indexer, an editor saving) may hold the file for a
// moment without letting others in: such a refusal is tried again, for at most about 0.3 s.
template <class Call>
auto RetryWhileShared(Call call) {
    for (int attempt = 0;; ++attempt) {
        auto result = call();
        const DWORD error = ::GetLastError();
        if (result || attempt == 15 || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
                                        error != ERROR_ACCESS_DENIED))
            return result;
        ::Sleep(20);
    }
}

int64_t Nanoseconds(const FILETIME& t) {
    return int64_t((uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) * 100);
}

bool WriteAll(const File& file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file.get(), bytes.data(), ask, &put, nullptr) || put == 0) return false;
        bytes.remove_prefix(put);
    }
    return true;
}

bool FlushToDisk(const File& file) { return ::FlushFileBuffers(file.get()) != 0; }

int WINAPI SystemReplaceFile(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                             unsigned long flags) {
    return ::ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
}

std::atomic<ReplaceFileCall> replaceFile{&SystemReplaceFile};

bool Exists(const fs::path& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool MoveInto(const fs::path& from, const fs::path& to) {
    return RetryWhileShared(
        [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
}

enum class Moved {
    Done,      // `bytes` are in the target
    Refused,   // the target is as it was (or missing, as it was); the temporary file may go
    Stranded,  // the target's name is free, the new bytes are in the temporary file only
};

// After a ReplaceFileW that failed, the target's name holds the old file, the new one, or
// nothing; the documented failures are 1175 (nothing moved), 1176 (the new file not moved in;
// without a backup the old one gone) and 1177 (the old file moved to the backup name, the new
// one left under its temporary name). Whatever it did, the name ends with the whole old or the
// whole new file where the system lets it.
Moved AfterFailedReplace(const fs::path& temp, const fs::path& target, const fs::path& backup,
                         std::string_view bytes) {
    if (Exists(target)) {
        const Snapshot now = ReadFile(target, bytes);
        // The backup is a copy of the file still in place, or of the one replaced.
        RemoveFile(backup);
        if (now.status == Snapshot::Status::Read && now.same) {
            RemoveFile(temp);
            return Moved::Done;
        }
        return Moved::Refused;
    }
    // The name is free: the new file goes in, else the old one goes back.
    if (MoveInto(temp, target)) {
        RemoveFile(backup);
        return Moved::Done;
    }
    if (Exists(backup) && MoveInto(backup, target)) return Moved::Refused;
    return Moved::Stranded;
}

// `temp` in place of `target`. An existing target is replaced with ReplaceFileW, which keeps
// its attributes and security settings (merge and ACL errors do not stop it), the old file
// going to a backup name beside it; a new one is moved in, written through to disk.
Moved MoveOver(const fs::path& temp, const fs::path& target, bool exists, std::string_view bytes) {
    if (exists) {
        // ReplaceFileW is only tried once nobody holds the file against writing or deleting
        // it: Wine's leaves a copy of the file behind each time it fails for that.
        auto free = [&] {
            HANDLE h = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return false;
            ::CloseHandle(h);
            return true;
        };
        // With a backup name a failure never leaves the old file at a name nobody knows.
        const fs::path backup = TemporaryName(target);
        const ReplaceFileCall replace = replaceFile.load();
        const bool replaced = RetryWhileShared([&] {
            return free() && replace(target.c_str(), temp.c_str(), backup.c_str(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS) != 0;
        });
        if (replaced) {
            RemoveFile(backup);
            return Moved::Done;
        }
        // Refused before anything moved (the file held, no rights): as it was.
        const DWORD error = ::GetLastError();
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_FILE_NOT_FOUND && Exists(target) &&
            !Exists(backup))
            return Moved::Refused;
        return AfterFailedReplace(temp, target, backup, bytes);
    }
    return RetryWhileShared([&] {
               return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                      0;
           })
               ? Moved::Done
               : Moved::Refused;
}

void SyncFolder(const fs::path&) {}  // MOVEFILE_WRITE_THROUGH and ReplaceFileW do it

}  // namespace

File::File() : file_(INVALID_HANDLE_VALUE) {}
File::File(NativeFile h) : file_(h) {}
File::~File() {
    if (ok()) ::CloseHandle(file_);
}
bool File::ok() const { return file_ != INVALID_HANDLE_VALUE; }
bool File::Close() {
    HANDLE h = file_;
    file_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(h) != 0;
}

uint32_t ProcessId() { return ::GetCurrentProcessId(); }

Opened OpenForReading(const fs::path& path, File& file) {
    for (int attempt = 0;; ++attempt) {
        file = File(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.ok()) return Opened::Ok;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Opened::Missing;
        // A folder opens only with backup semantics: refused here, it reads as unreadable.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (folder || attempt == 15 || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION))
            return Opened::Failed;
        ::Sleep(20);
    }
}

bool StampOfOpen(const File& file, Stamp& stamp) {
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    stamp.size = int64_t(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
    stamp.modifiedNs = Nanoseconds(info.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    stamp.changedNs = ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)
                          ? int64_t(basic.ChangeTime.QuadPart) * 100
                          : Nanoseconds(info.ftCreationTime);
    return true;
}

int64_t ReadSome(const File& file, char* to, std::size_t room) {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    if (!::ReadFile(file.get(), to, ask, &got, nullptr)) return -1;
    return got;
}

// Created new, nobody else may open it until it is closed; false when the name is taken
// (`taken`) or the folder refuses it.
bool CreateNew(const fs::path& path, File& file, bool& taken) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    taken = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
    file = File(h);
    return file.ok();
}

void RemoveFile(const fs::path& path) { ::DeleteFileW(path.c_str()); }

bool ProcessGone(uint32_t pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool exited = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return exited;
}

// A regular file's last change, or nothing for anything else.
bool RegularFileModified(const fs::path& path, std::chrono::system_clock::time_point& modified) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // 100 ns units since 1601; the system clock counts from 1970.
    const int64_t since1601 = Nanoseconds(data.ftLastWriteTime) / 100;
    const int64_t since1970 = since1601 - 116444736000000000LL;
    modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(since1970 * 100)));
    return true;
}

void SetReplaceFileForTesting(ReplaceFileCall call) { replaceFile.store(call ? call : &SystemReplaceFile); }

std::string PathToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool FolderWritable(const fs::path& folder) {
    // The read-only attribute of a folder means nothing to Windows: a file made and gone
    // again is the only answer (Program Files refuses a plain user).
    const fs::path probe = folder / (".mivo-write-test." + std::to_string(ProcessId()));
    HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

Stamp StampOf(const fs::path& path) {
    File file;
    Stamp stamp;
    if (OpenForReading(path, file) != Opened::Ok || !StampOfOpen(file, stamp)) return {};
    return stamp;
}

void ReplaceFileContents(const fs::path& path, std::string_view bytes) {
    std::error_code absoluteError;
    fs::path target = fs::absolute(path, absoluteError);
    if (absoluteError) target = path;
    const std::string shown = PathToUtf8(target);
    auto fail = [&shown]() { throw WriteError(shown); };

    bool exists = false;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        exists = true;
        // A link is written through: ReplaceFileW puts the new file at the link's target.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            std::error_code linkError;
            target = fs::canonical(target, linkError);
            if (linkError) fail();
        }
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ||
            (::GetFileAttributesW(target.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            fail();
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        fail();
    }
    fs::path folder = target.parent_path();

    fs::path tempPath;
    File file;
    if (!CreateTemporary(target, tempPath, file)) fail();
    bool ok = WriteAll(file, bytes);
    ok = ok && FlushToDisk(file);
    ok = file.Close() && ok;
    // ReplaceFileW keeps the old file's attributes on Windows, Wine's does not: set them.
    if (ok && exists) {
        const DWORD kept = ::GetFileAttributesW(target.c_str()) &
                           (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept) ::SetFileAttributesW(tempPath.c_str(), kept);
    }
    const Moved moved = ok ? MoveOver(tempPath, target, exists, bytes) : Moved::Refused;
    if (moved != Moved::Done) {
        // Stranded, the temporary file holds the only copy of what was to be written.
        if (moved == Moved::Refused) RemoveFile(tempPath);
        fail();
    }
    // The new content is in place whatever this gives.
    SyncFolder(folder);
    RemoveStrayTemporaries(target);
}

}  // namespace mivo::file_io
