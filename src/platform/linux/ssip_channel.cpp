// SPDX-License-Identifier: GPL-3.0-or-later
#include "ssip_channel.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "speech/speech_engine.h"

// POSIX leaves it to the program to declare this; posix_spawnp gets it so that the start command
// inherits this process's environment.
extern char** environ;

namespace mivo::ssip {
namespace {

using namespace std::chrono_literals;

std::string ErrnoText(int error) { return std::strerror(error); }

// Rounded up, so that 0.3 ms left gives 1 and poll still sleeps; rounding down would give 0 and
// end the wait early. A deadline already past gives 0, which makes poll look once without waiting.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

// Where the service listens, as its own clients find it.
struct Address {
    bool unixSocket = true;
    std::string path;  // unix socket
    std::string host;  // inet socket
    int port = 0;
    std::string Text() const {
        return unixSocket ? path : host + ":" + std::to_string(port);
    }
    // Decides whether Open may start the service itself, which helps only when the address is on
    // this machine. The host is compared as text, with no lookup.
    bool Local() const {
        return unixSocket || host == "localhost" || host == "127.0.0.1" || host == "::1";
    }
};

// The user's runtime folder, or the cache folder where there is none, as the service's own
// clients take it.
std::string RuntimeFolder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return cache;
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : "";
    // Without HOME the folder comes from the user's entry in the password database.
    if (folder.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) folder = pw->pw_dir;
    return folder + "/.cache";
}

// SPEECHD_ADDRESS ("unix_socket[:PATH]" or "inet_socket[:HOST[:PORT]]"), else the service's
// socket in the runtime folder.
Address DefaultAddress() {
    Address address;
    const char* env = std::getenv("SPEECHD_ADDRESS");
    auto defaultPath = [] { return RuntimeFolder() + "/speech-dispatcher/speechd.sock"; };
    if (!env || !*env) {
        address.path = defaultPath();
        return address;
    }
    std::vector<std::string> parts;
    // Splits at each colon: "inet_socket:myhost:7000" gives "inet_socket", "myhost" and "7000".
    // Text without a colon gives one part, so parts[0] exists below.
    for (std::string_view rest = env;;) {
        const std::size_t colon = rest.find(':');
        parts.emplace_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts[0] == "unix_socket") {
        address.path = parts.size() > 1 ? parts[1] : defaultPath();
    } else if (parts[0] == "inet_socket") {
        address.unixSocket = false;
        address.host = parts.size() > 1 ? parts[1] : "127.0.0.1";
        address.port = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 6560;
    } else {
        throw SpeechError("Cannot find the address of Speech Dispatcher: Unknown or unsupported communication method");
    }
    return address;
}

// A connected non-blocking socket, -1 with `error` set when the service is not there.
int TryConnect(const Address& address, Clock::time_point deadline, int& error) {
    if (address.unixSocket) {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The path needs room for its closing NUL: sun_path has 108 bytes on Linux, so 107
        // characters still fit. The memcpy below copies that NUL too.
        if (address.path.size() >= sizeof(sa.sun_path)) {
            error = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(sa.sun_path, address.path.c_str(), address.path.size() + 1);
        // Close-on-exec keeps the socket out of the start command, and non-blocking lets connect
        // return at once.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return -1;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return fd;
        error = errno;  // EAGAIN: the service's backlog is full, as good as not answering
        ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints,
                      &found) != 0 || !found) {
        // Not one of the errors Open takes for an absent service, so a host name that cannot be
        // resolved does not start one.
        error = EHOSTUNREACH;
        return -1;
    }
    // Stands if no address gets as far as connect. Each failed connect replaces it, so the last
    // failure is the one reported.
    error = ECONNREFUSED;
    int fd = -1;
    // Tries the addresses in the resolver's order until one connects; "localhost" may give both an
    // IPv6 and an IPv4 address.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            bool connected = false;
            if (errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                // Writable means only that the attempt has ended; SO_ERROR tells whether it
                // succeeded. The time left is worked out anew for each address, so they all share
                // one deadline.
                if (::poll(&p, 1, MillisecondsLeft(deadline)) == 1) {
                    int soError = 0;
                    socklen_t len = sizeof(soError);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                    connected = soError == 0;
                    if (!connected) error = soError;
                } else {
                    error = ETIMEDOUT;
                }
            } else {
                error = errno;
            }
            if (!connected) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Start commands that had not ended when their caller stopped waiting; reaped later.
std::mutex& SpawnedLock() {
    static std::mutex lock;
    return lock;
}
// Touch this list only while holding SpawnedLock.
std::vector<pid_t>& Unreaped() {
    static std::vector<pid_t> pids;
    return pids;
}
void ReapEnded() {
    std::lock_guard guard(SpawnedLock());
    auto& pids = Unreaped();
    // waitpid gives 0 for a command still running, which stays listed. ECHILD means there is no
    // such child to wait for any more, so its pid is dropped as well.
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Runs the service's start command (it puts the service in the background and ends), then
// connects once the service listens. Returns -1 with `report` when it does not come up.
int SpawnAndConnect(const Address& address, Clock::time_point deadline, std::string& report) {
    ReapEnded();
    const char* custom = std::getenv("SPEECHD_CMD");
    // Taken whole as one program name, looked up in PATH when it has no slash; spaces in it do not
    // separate arguments.
    const std::string command = custom && *custom ? custom : "speech-dispatcher";
    std::vector<std::string> args = {command, "--spawn", "--communication-method"};
    if (address.unixSocket) {
        args.insert(args.end(), {"unix_socket", "--socket-path", address.path});
    } else {
        args.insert(args.end(), {"inet_socket", "--port", std::to_string(address.port)});
    }
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must be complete by now and stay
    // unchanged until posix_spawnp has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The service goes on running in the background and may write to its error output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    const int spawned = ::posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        report = "cannot run " + command + ": " + ErrnoText(spawned);
        return -1;
    }
    bool ended = false;
    int status = 0;
    // Each round looks whether the command has ended, then tries to connect, and only then judges
    // the exit status. A service that already listens is therefore used even when the command
    // failed.
    for (;;) {
        if (!ended) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) ended = true;
            // The exit status is lost, so it counts as a clean exit and the loop goes on trying
            // until the deadline.
            if (r < 0 && errno == ECHILD) status = 0;
        }
        int error = 0;
        const int fd = TryConnect(address, deadline, error);
        if (fd >= 0) {
            // The command may outlive this call; its pid goes on the list so that a later
            // ReapEnded collects it and no zombie stays behind.
            if (!ended) {
                std::lock_guard guard(SpawnedLock());
                Unreaped().push_back(pid);
            }
            return fd;
        }
        // A clean exit is no failure: the service may be in the background already and not
        // listening yet. Any other end stops the wait at once.
        if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            report = command + " ended with " +
                     (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                        : std::string("a signal")) +
                     " without starting the service";
            return -1;
        }
        if (Clock::now() >= deadline) {
            if (!ended) {
                std::lock_guard guard(SpawnedLock());
                Unreaped().push_back(pid);
            }
            report = "the service started by " + command + " did not listen in time";
            return -1;
        }
        // Never sleeps past the deadline: with 5 ms left it sleeps 5 ms, not 20.
        std::this_thread::sleep_for(std::min<Clock::duration>(20ms, deadline - Clock::now()));
    }
}

// The name becomes part of a request line whose fields are parted by spaces and colons, so only
// letters, digits, '_' and '-' are kept: "ann b" gives "annb". A name with nothing left becomes
// "user".
std::string UserName() {
    const char* user = std::getenv("USER");
    std::string name = user && *user ? user : "";
    if (name.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) name = pw->pw_name;
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') safe += c;
    return safe.empty() ? "user" : safe;
}

}  // namespace

std::string EscapeData(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // A line starts at the first character or right after "\r\n". In "a\r\n.b" the dot at
        // index 3 follows both, so the result is "a\r\n..b"; the dot in "1.5" stays single.
        const bool lineStart = i == 0 || (i >= 2 && text[i - 1] == '\n' && text[i - 2] == '\r');
        if (text[i] == '.' && lineStart) out += '.';
        out += text[i];
    }
    return out;
}

std::unique_ptr<Channel> Channel::Open(Clock::time_point deadline, int wakeFd) {
    const Address address = DefaultAddress();
    int error = 0;
    int fd = TryConnect(address, deadline, error);
    if (fd < 0) {
        std::string why = "Cannot connect to Speech Dispatcher at " + address.Text() + ": " +
                          ErrnoText(error) + ".";
        // ENOENT means there is no socket file, ECONNREFUSED that nobody listens behind the
        // address. After any other error, such as a timeout, something may be running there, so no
        // second service is started.
        const bool absent = error == ENOENT || error == ECONNREFUSED;
        if (!absent || !address.Local()) throw SpeechError(why);
        std::string report;
        fd = SpawnAndConnect(address, deadline, report);
        if (fd < 0) throw SpeechError(why + " Starting it: " + report + ".");
    }
    // From here the channel owns the socket: if one of the requests below throws, its destructor
    // closes it.
    std::unique_ptr<Channel> channel(new Channel(fd, wakeFd));
    channel->Request("SET self CLIENT_NAME " + UserName() + ":mivo:main", deadline);
    channel->Request("SET self SSML_MODE off", deadline);  // names are plain text
    return channel;
}

// `wakeFd_` stays the caller's and is not closed here.
Channel::~Channel() { ::close(fd_); }

void Channel::Wait(short events, Clock::time_point deadline, std::string_view what) {
    for (;;) {
        pollfd p[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
        // The second entry is passed only when there is a wake descriptor. After EINTR the time
        // left is worked out again, so signals do not extend the deadline.
        const int n = ::poll(p, wakeFd_ >= 0 ? 2 : 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SpeechError("Speech Dispatcher connection failed: " + ErrnoText(errno));
        if (n == 0)
            throw SpeechError("Speech Dispatcher did not answer in time (" + std::string(what) + ")");
        // Checked before the socket, so a stop wins even when data is ready too. Nothing is read
        // from `wakeFd_`, so later waits also end at once until its owner drains it.
        if (wakeFd_ >= 0 && p[1].revents) throw SpeechError("speaking was stopped");
        return;  // ready, or an error the next read or write reports
    }
}

void Channel::Send(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the program.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // send may take only part of the bytes; the rest goes out in the next round.
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Wait(POLLOUT, deadline, "sending");
        } else {
            throw SpeechError("Speech Dispatcher connection is broken: " + ErrnoText(errno));
        }
    }
}

// Takes a line from `input_` and receives more only when no whole line is there. With
// "249-a\r\n249-b" received, it returns "249-a" and sets `read_` to 7; the next call keeps "249-b"
// and waits for its end.
std::string Channel::ReadLine(Clock::time_point deadline) {
    for (;;) {
        const size_t end = input_.find('\n', read_);
        if (end != std::string::npos) {
            std::string line = input_.substr(read_, end - read_);
            read_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        input_.erase(0, read_);  // a long list arrives in pieces: keep only the unread part
        read_ = 0;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            input_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            throw SpeechError("Speech Dispatcher closed the connection");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            Wait(POLLIN, deadline, "reading its reply");
        } else {
            throw SpeechError("Speech Dispatcher connection is broken: " + ErrnoText(errno));
        }
    }
}

// Collects lines until one without '-' after its code, which ends the reply. "249-text" adds
// "text" to the data; a last line such as "249 OK" returns it.
std::vector<std::string> Channel::ReadReply(std::string_view request, Clock::time_point deadline) {
    std::vector<std::string> data;
    for (;;) {
        std::string line = ReadLine(deadline);
        const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                           std::isdigit(static_cast<unsigned char>(line[1])) &&
                           std::isdigit(static_cast<unsigned char>(line[2])) &&
                           (line.size() == 3 || line[3] == '-' || line[3] == ' ');
        if (!coded)
            throw SpeechError("Speech Dispatcher sent a garbled reply to " + std::string(request));
        if (line.size() > 3 && line[3] == '-') {
            line.erase(0, 4);
            data.push_back(std::move(line));
            continue;
        }
        // Thrown only after the last line of the reply was read, so the channel is still in step
        // and can take another request. After other errors, part of a reply may still be on its
        // way.
        if (line[0] != '2')
            throw Refused("Speech Dispatcher refused " + std::string(request) + ": " + line);
        return data;
    }
}

std::vector<std::string> Channel::Request(std::string_view line, Clock::time_point deadline) {
    std::string bytes(line);
    bytes += "\r\n";
    Send(bytes, deadline);
    return ReadReply(line, deadline);
}

void Channel::Say(std::string_view text, Clock::time_point deadline) {
    // The service must agree before the text follows. If it refuses, this throws and the text is
    // not sent, as it would be read as commands.
    Request("SPEAK", deadline);
    // The "\r\n" before the dot ends the text's last line, so the end mark stands on a line of its
    // own.
    Send(EscapeData(text) + "\r\n.\r\n", deadline);
    ReadReply("the text", deadline);
}

}  // namespace mivo::ssip
