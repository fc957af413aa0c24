#include "settings/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "settings/errors.h"

namespace mivo::file_io {

namespace fs = std::filesystem;

namespace {

// ---- The system's file calls: POSIX, or Windows (UTF-16 paths, handles). ----

#ifdef _WIN32

class File {
public:
    explicit File(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~File() {
        if (ok()) ::CloseHandle(h_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&& other) noexcept {
        std::swap(h_, other.h_);
        return *this;
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool Close() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

uint32_t ProcessId() { return ::GetCurrentProcessId(); }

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

enum class Opened { Ok, Missing, Failed };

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

int64_t Nanoseconds(const FILETIME& t) {
    return int64_t((uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) * 100);
}

// The stamp of an open regular file; false for anything else (a folder, a device).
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

// Bytes read into `to`, 0 at the end, -1 on an error.
int64_t ReadSome(const File& file, char* to, std::size_t room) {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    if (!::ReadFile(file.get(), to, ask, &got, nullptr)) return -1;
    return got;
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

// Created new, nobody else may open it until it is closed; false when the name is taken
// (`taken`) or the folder refuses it.
bool CreateNew(const fs::path& path, File& file, bool& taken) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    taken = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
    file = File(h);
    return file.ok();
}

void RemoveFile(const fs::path& path) { ::DeleteFileW(path.c_str()); }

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

fs::path TemporaryName(const fs::path& target);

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

#else

class File {
public:
    explicit File(int fd = -1) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Closes now, reporting the error a delayed write may give at close.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

enum class Opened { Ok, Missing, Failed };

Opened OpenForReading(const fs::path& path, File& file) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the program.
    file = File(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.ok()) return Opened::Ok;
    return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Failed;
}

Stamp StampFrom(const struct stat& st) {
    Stamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool StampOfOpen(const File& file, Stamp& stamp) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp = StampFrom(st);
    return true;
}

int64_t ReadSome(const File& file, char* to, std::size_t room) {
    for (;;) {
        ssize_t n = ::read(file.get(), to, room);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool WriteAll(const File& file, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool FlushToDisk(const File& file) { return ::fsync(file.get()) == 0; }

bool CreateNew(const fs::path& path, File& file, bool& taken) {
    file = File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    taken = !file.ok() && errno == EEXIST;
    return file.ok();
}

void RemoveFile(const fs::path& path) { ::unlink(path.c_str()); }

enum class Moved { Done, Refused, Stranded };

Moved MoveOver(const fs::path& temp, const fs::path& target, bool, std::string_view) {
    return ::rename(temp.c_str(), target.c_str()) == 0 ? Moved::Done : Moved::Refused;
}

// Makes a rename in `folder` itself durable.
void SyncFolder(const fs::path& folder) {
    File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
}

bool ProcessGone(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool RegularFileModified(const fs::path& path, std::chrono::system_clock::time_point& modified) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    modified = std::chrono::system_clock::from_time_t(st.st_mtime);
    return true;
}

// Write permission as the mode bits say, on top of what the kernel allows: root passes
// access() for any file, but a file or folder without a single write bit is read-only
// for root too.
bool MayWrite(const fs::path& path, const struct stat& st) {
    return ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

#endif

// ---- The same on every system. ----

// "." + name + "." + pid + "." + number + ".tmp" beside `target`, a new number each time.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path name = target;
    name.replace_filename(PathFromUtf8("." + PathToUtf8(target.filename()) + "." + std::to_string(ProcessId()) +
                                       "." + std::to_string(stamp % 1000000007 + counter++) + ".tmp"));
    return name;
}

// A new name beside `target` that nobody else holds, opened for writing.
bool CreateTemporary(const fs::path& target, fs::path& tempPath, File& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = TemporaryName(target);
        bool taken = false;
        if (CreateNew(tempPath, file, taken)) return true;
        if (!taken) return false;
    }
    return false;
}

// "." + name + "." + pid + "." + number + ".tmp", as CreateTemporary makes them: the writer's
// process id, or 0 when `entry` is no such name.
long TemporaryWriter(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix) || !entry.ends_with(".tmp")) return 0;
    entry = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
    const std::size_t dot = entry.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == entry.size() || dot > 9) return 0;
    auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (!digits(entry.substr(0, dot)) || !digits(entry.substr(dot + 1))) return 0;
    return std::stol(std::string(entry.substr(0, dot)));
}

// A writer killed between creating its temporary file and renaming it leaves the file behind,
// as large as set.ini; nothing reads it, but each kill would add one. Removed once its writer
// is gone, or when it is older than any write takes (its process id may have been reused).
void RemoveStrayTemporaries(const fs::path& target) {
    const std::string prefix = "." + PathToUtf8(target.filename()) + ".";
    const auto now = std::chrono::system_clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        const long pid = TemporaryWriter(PathToUtf8(entry.filename()), prefix);
        if (pid <= 0) continue;
        std::chrono::system_clock::time_point modified;
        if (!RegularFileModified(entry, modified)) continue;
        const bool writerGone = static_cast<uint32_t>(pid) != ProcessId() && ProcessGone(static_cast<uint32_t>(pid));
        if (writerGone || now - modified > std::chrono::hours(1)) RemoveFile(entry);
    }
}

std::atomic<uint64_t> readCount{0};

}  // namespace

#ifdef _WIN32
void SetReplaceFileForTesting(ReplaceFileCall call) { replaceFile.store(call ? call : &SystemReplaceFile); }
#endif

std::string PathToUtf8(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

fs::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
    return fs::path(std::u8string(text.begin(), text.end()));
#else
    return fs::path(text);
#endif
}

bool FolderWritable(const fs::path& folder) {
#ifdef _WIN32
    // The read-only attribute of a folder means nothing to Windows: a file made and gone
    // again is the only answer (Program Files refuses a plain user).
    const fs::path probe = folder / (".mivo-write-test." + std::to_string(ProcessId()));
    HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
#else
    return ::access(folder.c_str(), W_OK) == 0;
#endif
}

Stamp StampOf(const fs::path& path) {
#ifdef _WIN32
    File file;
    Stamp stamp;
    if (OpenForReading(path, file) != Opened::Ok || !StampOfOpen(file, stamp)) return {};
    return stamp;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return StampFrom(st);
#endif
}

std::string FullPath(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return PathToUtf8(ec ? path : full);
}

Snapshot ReadFile(const fs::path& path, std::string_view known) {
    Snapshot snap;
    File file;
    if (const Opened opened = OpenForReading(path, file); opened != Opened::Ok) {
        snap.status = opened == Opened::Missing ? Snapshot::Status::Missing : Snapshot::Status::Unreadable;
        return snap;
    }
    if (!StampOfOpen(file, snap.stamp)) {
        snap.stamp = {};
        snap.status = Snapshot::Status::Unreadable;
        return snap;
    }
    const auto fileSize = static_cast<std::size_t>(snap.stamp.size);
    readCount.fetch_add(1, std::memory_order_relaxed);
    // While the file matches `known`, chunks are compared and dropped.
    std::size_t matched = 0;
    bool comparing = fileSize == known.size();
    char chunk[65536];
    while (comparing) {
        const int64_t n = ReadSome(file, chunk, sizeof chunk);
        if (n < 0) {
            snap.status = Snapshot::Status::Unreadable;
            return snap;
        }
        const auto got = static_cast<std::size_t>(n);
        if (got == 0 && matched == known.size()) {
            snap.status = Snapshot::Status::Read;
            snap.same = true;
            return snap;
        }
        if (got == 0 || got > known.size() - matched ||
            std::string_view(chunk, got) != known.substr(matched, got)) {
            snap.bytes.reserve(std::max<std::size_t>(known.size(), matched + got));
            snap.bytes.append(known.substr(0, matched));
            snap.bytes.append(chunk, got);
            comparing = false;
            if (got == 0) {
                snap.status = Snapshot::Status::Read;
                return snap;
            }
            break;
        }
        matched += got;
    }
    // Read straight into the result, sized by the file: a large file costs one copy.
    std::size_t used = snap.bytes.size();
    snap.bytes.resize(std::max(used, fileSize) + 1);
    for (;;) {
        if (used == snap.bytes.size()) snap.bytes.resize(snap.bytes.size() * 2);  // it grew
        const int64_t n = ReadSome(file, snap.bytes.data() + used, snap.bytes.size() - used);
        if (n == 0) break;
        if (n < 0) {
            snap.status = Snapshot::Status::Unreadable;
            snap.bytes.clear();
            return snap;
        }
        used += static_cast<std::size_t>(n);
    }
    snap.bytes.resize(used);
    snap.status = Snapshot::Status::Read;
    return snap;
}

uint64_t ReadCount() { return readCount.load(std::memory_order_relaxed); }

void ReplaceFileContents(const fs::path& path, std::string_view bytes) {
    std::error_code absoluteError;
    fs::path target = fs::absolute(path, absoluteError);
    if (absoluteError) target = path;
    const std::string shown = PathToUtf8(target);
    auto fail = [&shown]() { throw WriteError(shown); };

    bool exists = false;
#ifdef _WIN32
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
#else
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            // Write through the link so that it stays a link; a dangling one is refused.
            std::error_code linkError;
            target = fs::canonical(target, linkError);
            if (linkError || ::stat(target.c_str(), &st) != 0) fail();
        }
        if (!S_ISREG(st.st_mode) || !MayWrite(target, st)) fail();
    } else if (errno != ENOENT) {
        fail();
    }

    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !MayWrite(folder, folderStat)) fail();

    // Past the process's file-size limit the kernel would end the program (SIGXFSZ) in the
    // middle of the write; refuse it as any other write the system does not allow.
    struct rlimit sizeLimit {};
    if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0 && sizeLimit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > sizeLimit.rlim_cur)
        fail();
#endif

    fs::path tempPath;
    File file;
    if (!CreateTemporary(target, tempPath, file)) fail();
    bool ok = WriteAll(file, bytes);
#ifndef _WIN32
    if (ok && exists) {
        // Keep the owner when root writes somebody else's file; not being able to is no error.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            int chownResult = ::fchown(file.get(), st.st_uid, st.st_gid);
            (void)chownResult;
        }
        ok = ::fchmod(file.get(), st.st_mode & 07777) == 0;
    }
#endif
    ok = ok && FlushToDisk(file);
    ok = file.Close() && ok;
#ifdef _WIN32
    // ReplaceFileW keeps the old file's attributes on Windows, Wine's does not: set them.
    if (ok && exists) {
        const DWORD kept = ::GetFileAttributesW(target.c_str()) &
                           (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept) ::SetFileAttributesW(tempPath.c_str(), kept);
    }
#endif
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
