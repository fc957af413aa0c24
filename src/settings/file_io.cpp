#include "settings/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/errors.h"

namespace mivo::file_io {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

// Write permission as the mode bits say, on top of what the kernel allows: root passes
// access() for any file, but a file or folder without a single write bit is read-only
// for root too.
bool MayWrite(const fs::path& path, const struct stat& st) {
    return ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new name beside `target` that nobody else holds, opened for writing.
int CreateTemporary(const fs::path& target, fs::path& tempPath) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tempPath = target;
        tempPath.replace_filename("." + target.filename().string() + "." +
                                  std::to_string(::getpid()) + "." +
                                  std::to_string(stamp % 1000000007 + counter++) + ".tmp");
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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
    const std::string prefix = "." + target.filename().string() + ".";
    const auto now = std::chrono::system_clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        const long pid = TemporaryWriter(entry.filename().native(), prefix);
        if (pid <= 0) continue;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool writerGone = pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
        if (writerGone || now - modified > std::chrono::hours(1)) ::unlink(entry.c_str());
    }
}

std::atomic<uint64_t> readCount{0};

Stamp StampFrom(const struct stat& st) {
    Stamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace

Stamp StampOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return StampFrom(st);
}

std::string FullPath(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? path : full).string();
}

Snapshot ReadFile(const fs::path& path, std::string_view known) {
    Snapshot snap;
    // Non-blocking, so that a FIFO in the file's place cannot hang the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        snap.status = (errno == ENOENT || errno == ENOTDIR) ? Snapshot::Status::Missing
                                                            : Snapshot::Status::Unreadable;
        return snap;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        snap.status = Snapshot::Status::Unreadable;
        return snap;
    }
    snap.stamp = StampFrom(st);
    readCount.fetch_add(1, std::memory_order_relaxed);
    auto readSome = [&fd](char* to, std::size_t room) {
        for (;;) {
            ssize_t n = ::read(fd.get(), to, room);
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    // While the file matches `known`, chunks are compared and dropped.
    std::size_t matched = 0;
    bool comparing = static_cast<std::size_t>(st.st_size) == known.size();
    char chunk[65536];
    while (comparing) {
        ssize_t n = readSome(chunk, sizeof chunk);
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
    snap.bytes.resize(std::max(used, static_cast<std::size_t>(st.st_size)) + 1);
    for (;;) {
        if (used == snap.bytes.size()) snap.bytes.resize(snap.bytes.size() * 2);  // it grew
        ssize_t n = readSome(snap.bytes.data() + used, snap.bytes.size() - used);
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

void ReplaceFile(const fs::path& path, std::string_view bytes) {
    const std::string shown = FullPath(path);
    fs::path target = shown;
    auto fail = [&shown]() { throw WriteError(shown); };

    struct stat st {};
    bool exists = false;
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
    Fd fd(CreateTemporary(target, tempPath));
    if (fd.get() < 0) fail();
    bool ok = WriteAll(fd.get(), bytes);
    if (ok && exists) {
        // Keep the owner when root writes somebody else's file; not being able to is no error.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            int chownResult = ::fchown(fd.get(), st.st_uid, st.st_gid);
            (void)chownResult;
        }
        ok = ::fchmod(fd.get(), st.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        fail();
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    RemoveStrayTemporaries(target);
}

}  // namespace mivo::file_io
