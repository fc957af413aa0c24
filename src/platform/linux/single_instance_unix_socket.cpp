// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance mark and command server on Linux: a lock file and a socket in a folder
// that only this user can open (see single_instance.h).
#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace mivo {
namespace {

using Clock = std::chrono::steady_clock;

// A wake-up of the listener takes at most this many connections, so that a flood of them
// leaves the window its turn.
constexpr int kAcceptBurst = 32;
// With no descriptor to spare for a new connection the listener rests this long.
constexpr int kRestMs = 100;
// Folders of the temporary folder tried in turn when one of the name is not this user's.
constexpr int kTempFolderTries = 8;

void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

struct FdCloser {
    int fd;
    ~FdCloser() { CloseFd(fd); }
};

// The display this instance belongs to, as part of a file name: ":0.0" and ":0" are one
// display. Bytes other than ASCII letters, digits and ".:_-" are written as %XX.
std::string DisplayKey() {
    std::string display = qgetenv("DISPLAY").toStdString();
    const std::size_t colon = display.rfind(':');
    if (colon != std::string::npos) {
        const std::size_t dot = display.find('.', colon);
        if (dot != std::string::npos) display.resize(dot);
    }
    if (display.empty()) display = qgetenv("WAYLAND_DISPLAY").toStdString();
    std::string key;
    for (const unsigned char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '_' || c == '-';
        if (plain) {
            key += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            key += hex;
        }
    }
    return key;
}

bool IsOwnPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// `path` is absolute and has no trailing slash.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A folder in which nobody but root and this user can rename or remove what is there:
// owned by one of them, and writable by others only with the sticky bit (as /tmp is).
bool IsSafeParent(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The folder itself, never a symbolic link to it: the user's own and closed to others.
bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && IsOwnPrivateFolder(st);
}

std::string SocketFile() { return "/display" + DisplayKey() + ".socket"; }
std::string LockFile() { return "/display" + DisplayKey() + ".lock"; }

// The folders where this user's channel may be, in the order every start and every command
// tries them: the user's runtime folder (when it is the user's own and private, as it
// should be), then the temporary folder.
std::vector<std::string> CandidateFolders() {
    std::vector<std::string> folders;
    std::string runtime = qgetenv("XDG_RUNTIME_DIR").toStdString();
    while (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
    if (!runtime.empty() && runtime[0] == '/' && IsOwnPrivateFolder(runtime) &&
        IsSafeParent(ParentOf(runtime)))
        folders.push_back(runtime + "/mivo");
    std::string temp = qgetenv("TMPDIR").toStdString();
    if (temp.empty() || temp[0] != '/') temp = "/tmp";
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    if (IsSafeParent(temp)) {
        const std::string base = (temp == "/" ? "" : temp) + "/mivo-" + std::to_string(::geteuid());
        folders.push_back(base);
        for (int i = 1; i < kTempFolderTries; ++i) folders.push_back(base + "." + std::to_string(i));
    }
    // A socket's path must fit its address.
    const std::size_t longest = SocketFile().size();
    std::erase_if(folders, [&](const std::string& f) {
        return f.size() + longest >= sizeof(sockaddr_un::sun_path);
    });
    return folders;
}

// The folder of this user's channel. A start makes it where it is missing (mode 0700); a
// command only looks. A folder of the name that is not the user's own and private (made
// first by another account, or opened to others) is passed over. Empty when none is.
std::string ChannelFolder(bool make) {
    for (const std::string& folder : CandidateFolders()) {
        if (make && ::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
        if (IsOwnPrivateFolder(folder)) return folder;
    }
    return {};
}

socklen_t AddressOf(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());  // CandidateFolders keeps it short
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// The uid of the process at the other end of a local socket: the connecting one for the
// server, the listening one for a client.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::geteuid();
}

}  // namespace

struct SingleInstance::Server {
    struct Connection {
        int fd = -1;
        Clock::time_point expires;
        QByteArray line;
        QSocketNotifier* readable = nullptr;
    };

    ~Server() {
        for (auto& c : connections) {
            delete c->readable;
            CloseFd(c->fd);
        }
        delete accepting;
        if (listener >= 0) {
            ::close(listener);
            // Still under the lock: the socket is this instance's own.
            ::unlink(socketPath.c_str());
        }
        CloseFd(spare);
        CloseFd(lock);
    }

    bool Acquire();
    void Listen();
    static void Release(Connection& c) {
        // The notifier may be the one whose signal is being delivered.
        c.readable->setEnabled(false);
        c.readable->deleteLater();
        ::close(c.fd);
    }
    void Accept();
    void OutOfDescriptors();
    void Read(Connection* c);
    void Drop(Connection* c);
    void Expire();
    void ArmDeadline();
    void UpdateListening() {
        if (accepting) accepting->setEnabled(static_cast<bool>(handler) && !rest.isActive());
    }

    QObject context;  // the owner of the notifiers, and what delayed calls are tied to
    std::string socketPath;
    int lock = -1;
    int listener = -1;
    int spare = -1;  // kept for a moment when no other descriptor can be had
    QSocketNotifier* accepting = nullptr;
    QTimer rest;      // the listener's pause after running out of descriptors
    QTimer deadline;  // the end of the oldest connection's time
    std::deque<std::unique_ptr<Connection>> connections;  // in the order they came
    CommandHandler handler;
};

bool SingleInstance::Server::Acquire() {
    const std::string folder = ChannelFolder(true);
    if (folder.empty()) {
        std::fprintf(stderr, "mivo: 没有只属于本用户的文件夹可放单实例的标记，不检查是否已在运行，也收不到命令\n");
        return true;
    }
    const std::string lockPath = folder + LockFile();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        CloseFd(fd);
        std::fprintf(stderr, "mivo: 无法打开 %s，不检查是否已在运行\n", lockPath.c_str());
        return true;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;  // held: another instance of this user's runs on this display
    }
    lock = fd;
    socketPath = folder + SocketFile();
    Listen();
    return true;
}

// The holder of the lock replaces whatever socket an instance that was killed left behind.
void SingleInstance::Server::Listen() {
    ::unlink(socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr;
    const socklen_t length = AddressOf(socketPath, addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        CloseFd(fd);
        std::fprintf(stderr, "mivo: 无法在 %s 接收命令\n", socketPath.c_str());
        return;
    }
    listener = fd;
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    accepting = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
    QObject::connect(accepting, &QSocketNotifier::activated, &context, [this] { Accept(); });
    rest.setSingleShot(true);
    QObject::connect(&rest, &QTimer::timeout, &context, [this] {
        UpdateListening();
        Accept();
    });
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &context, [this] { Expire(); });
    // Connections made before there is a handler wait in the queue for it.
    UpdateListening();
}

void SingleInstance::Server::Accept() {
    if (listener < 0 || !handler || rest.isActive()) return;
    for (int n = 0; n < kAcceptBurst; ++n) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                OutOfDescriptors();
            return;  // nothing pending (EAGAIN)
        }
        // Another account's connection is closed unanswered.
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        if (connections.size() >= static_cast<std::size_t>(kMaxConnections))
            Drop(connections.front().get());
        auto owned = std::make_unique<Connection>();
        Connection* c = owned.get();
        c->fd = fd;
        c->expires = Clock::now() + std::chrono::milliseconds(kLineDeadlineMs);
        c->readable = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
        QObject::connect(c->readable, &QSocketNotifier::activated, &context, [this, c] { Read(c); });
        connections.push_back(std::move(owned));
        if (connections.size() == 1) ArmDeadline();
        Read(c);
    }
    // More are waiting: the listener's notifier wakes us again after the other events.
}

// No descriptor is left for a new connection. The spare one is given up to take the
// connections that wait and close them unanswered, so that the listener does not wake for
// them again and again; then the listener rests a moment.
void SingleInstance::Server::OutOfDescriptors() {
    if (spare >= 0) {
        ::close(spare);
        for (int n = 0; n < kAcceptBurst; ++n) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && errno != EINTR && errno != ECONNABORTED) break;
            CloseFd(fd);
        }
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    rest.start(kRestMs);
    UpdateListening();
}

void SingleInstance::Server::Drop(Connection* c) {
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->get() != c) continue;
        const bool first = it == connections.begin();
        Release(*c);
        connections.erase(it);
        if (first) ArmDeadline();
        return;
    }
}

void SingleInstance::Server::ArmDeadline() {
    if (connections.empty()) {
        deadline.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(connections.front()->expires -
                                                                   Clock::now());
    deadline.start(std::max<int>(0, static_cast<int>(left.count())));
}

void SingleInstance::Server::Expire() {
    const Clock::time_point now = Clock::now();
    while (!connections.empty() && connections.front()->expires <= now) {
        Release(*connections.front());
        connections.pop_front();
    }
    ArmDeadline();
}

void SingleInstance::Server::Read(Connection* c) {
    char buffer[kCommandLineMax + 1];
    for (;;) {
        const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return Drop(c);  // closed before its line ended, or an error
        c->line.append(buffer, n);
        if (c->line.contains('\n') || c->line.size() > kCommandLineMax) break;
    }
    const qsizetype end = c->line.indexOf('\n');
    if (end < 0) {
        if (c->line.size() > kCommandLineMax) Drop(c);
        return;
    }
    const std::optional<HotkeyAction> action = CommandOfWord(c->line.left(end).trimmed());
    // A few bytes into a new socket's buffer: never a short write.
    const char* answer = action ? "ok\n" : "unknown\n";
    [[maybe_unused]] const ssize_t written =
        ::send(c->fd, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop(c);
    // The action may open a message box with its own event loop: the sender has its
    // answer first.
    if (action)
        QTimer::singleShot(0, &context, [this, a = *action] {
            if (handler) handler(a);
        });
}

SingleInstance::SingleInstance() : server_(std::make_unique<Server>()) {}
SingleInstance::~SingleInstance() = default;

QString SingleInstance::ChannelName() {
    const std::string folder = ChannelFolder(false);
    return folder.empty() ? QString() : QString::fromStdString(folder + SocketFile());
}

bool SingleInstance::Acquire() {
    if (server_->lock >= 0) return true;
    return server_->Acquire();
}

void SingleInstance::SetCommandHandler(CommandHandler handler) {
    server_->handler = std::move(handler);
    server_->UpdateListening();
    server_->Accept();
}

CommandResult SendCommand(HotkeyAction action, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [end] {
        return std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    };
    const std::string folder = ChannelFolder(false);
    if (folder.empty()) return CommandResult::NoInstance;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return CommandResult::NoInstance;
    FdCloser closer{fd};
    // The kernel's wait for room in a full queue, and for room to send, ends with the time
    // given to the socket; a time of zero would mean no end.
    const auto limitSending = [fd](long long ms) {
        const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
        return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
    };
    sockaddr_un addr;
    const socklen_t length = AddressOf(folder + SocketFile(), addr);
    for (;;) {
        const long long ms = left();
        if (ms <= 0) return CommandResult::TimedOut;
        if (!limitSending(ms)) return CommandResult::NoInstance;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EINPROGRESS) return CommandResult::TimedOut;
        // No socket, or one left by an instance that was killed.
        return CommandResult::NoInstance;
    }
    // Only root could have put another account's socket into this folder: not talked to.
    if (!PeerIsThisUser(fd)) return CommandResult::NoInstance;
    const std::string line = std::string(CommandWord(action)) + '\n';
    for (;;) {
        const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(line.size())) break;
        if (sent < 0 && errno == EINTR) continue;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? CommandResult::TimedOut
                                                                     : CommandResult::NoAnswer;
    }
    // The answer, within the time left.
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kCommandLineMax) {
        const long long ms = left();
        if (ms <= 0) return CommandResult::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return CommandResult::TimedOut;
        if (ready < 0) return CommandResult::NoAnswer;
        char buffer[kCommandLineMax + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return CommandResult::NoAnswer;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? CommandResult::Done
                                                               : CommandResult::NoAnswer;
}

}  // namespace mivo
