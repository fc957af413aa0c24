// SPDX-License-Identifier: GPL-3.0-or-later
// set.ini's bytes on disk through the POSIX calls: descriptors, fsync and rename.
#include "settings/file_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>

#include "settings/errors.h"
#include "settings/file_io_os.h"

namespace mivo::file_io {

namespace {

Stamp StampFrom(const struct stat& st) {
    Stamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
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

enum class Moved { Done, Refused, Stranded };

Moved MoveOver(const fs::path& temp, const fs::path& target, bool, std::string_view) {
    return ::rename(temp.c_str(), target.c_str()) == 0 ? Moved::Done : Moved::Refused;
}

// Makes a rename in `folder` itself durable.
void SyncFolder(const fs::path& folder) {
    File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
}

// Write permission as the mode bits say, on top of what the kernel allows: root passes
// access() for any file, but a file or folder without a single write bit is read-only
// for root too.
bool MayWrite(const fs::path& path, const struct stat& st) {
    return ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

}  // namespace

File::File() : file_(-1) {}
File::File(NativeFile fd) : file_(fd) {}
File::~File() {
    if (file_ >= 0) ::close(file_);
}
bool File::ok() const { return file_ >= 0; }
bool File::Close() {
    int fd = file_;
    file_ = -1;
    return ::close(fd) == 0;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

Opened OpenForReading(const fs::path& path, File& file) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the program.
    file = File(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.ok()) return Opened::Ok;
    return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Failed;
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

bool CreateNew(const fs::path& path, File& file, bool& taken) {
    file = File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    taken = !file.ok() && errno == EEXIST;
    return file.ok();
}

void RemoveFile(const fs::path& path) { ::unlink(path.c_str()); }

bool ProcessGone(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool RegularFileModified(const fs::path& path, std::chrono::system_clock::time_point& modified) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    modified = std::chrono::system_clock::from_time_t(st.st_mtime);
    return true;
}

std::string PathToUtf8(const fs::path& path) {
    return path.native();
}

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(text);
}

bool FolderWritable(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

Stamp StampOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return StampFrom(st);
}

void ReplaceFileContents(const fs::path& path, std::string_view bytes) {
    std::error_code absoluteError;
    fs::path target = fs::absolute(path, absoluteError);
    if (absoluteError) target = path;
    const std::string shown = PathToUtf8(target);
    auto fail = [&shown]() { throw WriteError(shown); };

    bool exists = false;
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

    fs::path tempPath;
    File file;
    if (!CreateTemporary(target, tempPath, file)) fail();
    bool ok = WriteAll(file, bytes);
    if (ok && exists) {
        // Keep the owner when root writes somebody else's file; not being able to is no error.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            int chownResult = ::fchown(file.get(), st.st_uid, st.st_gid);
            (void)chownResult;
        }
        ok = ::fchmod(file.get(), st.st_mode & 07777) == 0;
    }
    ok = ok && FlushToDisk(file);
    ok = file.Close() && ok;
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
