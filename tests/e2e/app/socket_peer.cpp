// SPDX-License-Identifier: GPL-3.0-or-later
// A peer of the program's channel made with the plain socket calls, run by the test scripts
// as the teacher or as another account:
//
//   socket_peer send PATH WORD       one command line; prints "answer <text>", "closed"
//                                    (closed without an answer), "open" (nothing within 5 s)
//                                    or "refused <errno>", then "ms <connect to end>"
//   socket_peer flood PATH N         opens N connections one after the other, prints
//                                    "connected C refused R [<errno>]" and then "ready", holds
//                                    them until its input ends, and prints "closed-by-peer K":
//                                    those the other end closed without an answer, within
//                                    5 s after that
//   socket_peer serve PATH|@NAME     a stand-in that answers "ok" to every line (an abstract
//                                    name after @); prints "ready", and "got <line>" for each
//   socket_peer lock PATH            holds an flock on PATH (made if missing) until killed;
//                                    prints "ready"
//
// A PATH of the form @NAME is a name in the abstract namespace.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

socklen_t AddressOf(const char* where, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t n = std::strlen(where);
    std::memcpy(addr.sun_path, where, std::min(n, sizeof addr.sun_path - 1));
    if (where[0] == '@') {
        addr.sun_path[0] = '\0';
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n);
    }
    return sizeof addr;
}

int Connect(const char* where) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A full queue is waited for, up to 5 s.
    const timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_un addr;
    const socklen_t length = AddressOf(where, addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

const char* ErrnoName(int e) {
    switch (e) {
    case EACCES: return "EACCES";
    case ECONNREFUSED: return "ECONNREFUSED";
    case ENOENT: return "ENOENT";
    case EAGAIN: return "EAGAIN";
    case EMFILE: return "EMFILE";
    case EPERM: return "EPERM";
    default: return "other";
    }
}

int Send(const char* where, const char* word) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = Connect(where);
    if (fd < 0) {
        std::printf("refused %s\n", ErrnoName(errno));
        return 0;
    }
    const std::string line = std::string(word) + "\n";
    [[maybe_unused]] ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string got;
    bool closed = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            closed = true;
            break;
        }
        got.append(buffer, n);
        if (got.find('\n') != std::string::npos) break;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!got.empty()) std::printf("answer %s\n", got.substr(0, got.find('\n')).c_str());
    else std::printf(closed ? "closed\n" : "open\n");
    std::printf("ms %.2f\n", ms);
    return 0;
}

bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

int Flood(const char* where, int count) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(count) + 16) {
        std::printf("skip: %d descriptors allowed, %d needed\n", static_cast<int>(limit.rlim_max), count + 16);
        return 77;
    }
    limit.rlim_cur = static_cast<rlim_t>(count) + 16;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fds;
    int refused = 0, why = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = Connect(where);
        if (fd >= 0) {
            fds.push_back(fd);
        } else {
            ++refused;
            why = errno;
        }
    }
    std::printf("connected %zu refused %d%s%s\nready\n", fds.size(), refused, refused ? " " : "",
                refused ? ErrnoName(why) : "");
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    // Those still held get until their deadline and a little more.
    int closed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        closed = 0;
        for (int fd : fds) closed += ClosedByPeer(fd);
        if (closed == static_cast<int>(fds.size()) || std::chrono::steady_clock::now() > end) break;
        ::poll(nullptr, 0, 10);
    }
    for (int fd : fds) ::close(fd);
    std::printf("closed-by-peer %d\n", closed);
    return 0;
}

int Serve(const char* where) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const socklen_t length = AddressOf(where, addr);
    if (where[0] != '@') ::unlink(where);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(listener, 64) != 0) {
        std::printf("cannot listen: %s\n", ErrnoName(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        if (n > 0) {
            buffer[n] = '\0';
            buffer[std::strcspn(buffer, "\n")] = '\0';
            std::printf("got %s\n", buffer);
            std::fflush(stdout);
            [[maybe_unused]] ssize_t w = ::write(fd, "ok\n", 3);
        }
        ::close(fd);
    }
}

int Lock(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::printf("cannot lock: %s\n", ErrnoName(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "send" && argc == 4) return Send(argv[2], argv[3]);
    if (what == "flood" && argc == 4) return Flood(argv[2], std::atoi(argv[3]));
    if (what == "serve" && argc == 3) return Serve(argv[2]);
    if (what == "lock" && argc == 3) return Lock(argv[2]);
    std::fprintf(stderr, "usage: socket_peer send PATH WORD | flood PATH N | serve PATH | lock PATH\n");
    return 2;
}
