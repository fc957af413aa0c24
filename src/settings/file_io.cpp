#include "settings/file_io.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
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

}  // namespace

std::string FullPath(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? path : full).string();
}

Snapshot ReadFile(const fs::path& path) {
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
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            snap.status = Snapshot::Status::Unreadable;
            snap.bytes.clear();
            return snap;
        }
        snap.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    snap.status = Snapshot::Status::Read;
    return snap;
}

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
}

}  // namespace mivo::file_io
