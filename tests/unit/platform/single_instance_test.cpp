// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance mark and its command channel on Linux, without a display: where the
// socket lives and who may reach it, its stale socket after a kill, the limits on what it
// holds, and the time limits of a command.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "support/channel_support.h"

namespace mivo {
namespace {

using test::Instance;
using test::PumpUntil;
using test::Send;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kStranger = 65534;  // a uid of no one here; "nobody" on Debian

int OpenFds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A client made with the plain calls, as any program could. -1 with errno when refused.
int ConnectTo(const std::string& path, bool nonblocking = false) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// What the other end did with a connection so far: nullopt while it is open and silent,
// else what it sent before it closed ("" when it closed without an answer).
std::optional<std::string> Outcome(int fd, int waitMs = 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return std::nullopt;
    std::string got;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) return got;
        if (got.find('\n') != std::string::npos) return got;
        if (::poll(&p, 1, waitMs) <= 0) return std::nullopt;
    }
}

std::string ModeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "missing";
    char text[32];
    std::snprintf(text, sizeof text, "%o uid %u", st.st_mode & 07777, st.st_uid);
    return text;
}

// Each test gets a runtime folder (0700) and a temporary folder (1777, as /tmp) of its own,
// and a display name, through the environment the program reads them from.
class ChannelTest : public ::testing::Test {
public:
    void SetUp() override {
        char name[] = "/tmp/mivo-channel-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        run = root / "run";
        tmp = root / "tmp";
        ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
        for (const char* v : {"XDG_RUNTIME_DIR", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* value = std::getenv(v)) saved[v] = value;
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("DISPLAY", ":97.0", 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        for (const char* v : {"XDG_RUNTIME_DIR", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
            if (saved.count(v)) ::setenv(v, saved[v].c_str(), 1);
            else ::unsetenv(v);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string OwnTempFolder(int i = 0) const {
        return (tmp / ("mivo-" + std::to_string(::geteuid()) + (i ? "." + std::to_string(i) : ""))).string();
    }

    fs::path root, run, tmp;
    std::map<std::string, std::string> saved;
};

// Runs `body` in a child process as the uid `kStranger` (no supplementary groups), after
// `asRoot` ran there still as root. Its exit code; -1 when it did not end normally.
int AsStranger(const std::function<int()>& body, const std::function<void()>& asRoot = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot) asRoot();
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kStranger, kStranger, kStranger) != 0 ||
            ::setresuid(kStranger, kStranger, kStranger) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 120000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------------------------------
// Where the channel lives

struct Place {
    const char* name;
    bool needsRoot;
    // Prepares the folders; returns the folder the channel must use, and one it must pass
    // over and leave as it is (or nothing).
    std::function<std::pair<std::string, std::string>(ChannelTest&)> prepare;
};

class ChannelPlaceTest : public ChannelTest, public ::testing::WithParamInterface<int> {
public:
    static const std::vector<Place>& Places();
};

const std::vector<Place>& ChannelPlaceTest::Places() {
    static const std::vector<Place> places = {
        {"the runtime folder", false,
         [](ChannelTest& t) { return std::pair{(t.run / "mivo").string(), std::string()}; }},
        {"no runtime folder named", false,
         [](ChannelTest& t) {
             ::unsetenv("XDG_RUNTIME_DIR");
             return std::pair{t.OwnTempFolder(), (t.run / "mivo").string()};
         }},
        {"a relative runtime folder", false,
         [](ChannelTest& t) {
             ::setenv("XDG_RUNTIME_DIR", "run", 1);
             return std::pair{t.OwnTempFolder(), (t.run / "mivo").string()};
         }},
        {"a runtime folder that does not exist", false,
         [](ChannelTest& t) {
             ::setenv("XDG_RUNTIME_DIR", (t.root / "gone").c_str(), 1);
             return std::pair{t.OwnTempFolder(), (t.root / "gone").string()};
         }},
        {"a runtime folder open to others", false,
         [](ChannelTest& t) {
             ::chmod(t.run.c_str(), 0755);
             return std::pair{t.OwnTempFolder(), (t.run / "mivo").string()};
         }},
        {"a runtime folder that is a link", false,
         [](ChannelTest& t) {
             fs::create_directory_symlink(t.run, t.root / "link");
             ::setenv("XDG_RUNTIME_DIR", (t.root / "link").c_str(), 1);
             return std::pair{t.OwnTempFolder(), (t.run / "mivo").string()};
         }},
        {"the temporary folder's name taken by a link", false,
         [](ChannelTest& t) {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::mkdir((t.root / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(t.root / "elsewhere", t.OwnTempFolder());
             return std::pair{t.OwnTempFolder(1), t.OwnTempFolder()};
         }},
        {"the temporary folder's name open to others", false,
         [](ChannelTest& t) {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::mkdir(t.OwnTempFolder().c_str(), 0700);
             ::chmod(t.OwnTempFolder().c_str(), 0777);
             return std::pair{t.OwnTempFolder(1), t.OwnTempFolder()};
         }},
        {"the temporary folder's name made by another account", true,
         [](ChannelTest& t) {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::mkdir(t.OwnTempFolder().c_str(), 0700);
             [[maybe_unused]] int rc = ::chown(t.OwnTempFolder().c_str(), kStranger, kStranger);
             return std::pair{t.OwnTempFolder(1), t.OwnTempFolder()};
         }},
        {"a runtime folder of another account", true,
         [](ChannelTest& t) {
             [[maybe_unused]] int rc = ::chown(t.run.c_str(), kStranger, kStranger);
             return std::pair{t.OwnTempFolder(), (t.run / "mivo").string()};
         }},
    };
    return places;
}

// Wherever the channel goes, it is in a folder of this user's closed to everyone else, a
// folder it must not use is left as it was, a second start finds the first and a command
// reaches it.
TEST_P(ChannelPlaceTest, InAFolderOfTheUsersOwnThatASecondStartFinds) {
    const Place& place = Places()[GetParam()];
    SCOPED_TRACE(place.name);
    if (place.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
    const auto [folder, passedOver] = place.prepare(*this);
    const std::string passedOverBefore = passedOver.empty() ? "" : ModeOf(passedOver);

    Instance first;
    ASSERT_TRUE(first.Start());
    EXPECT_EQ(SingleInstance::ChannelName().toStdString(), folder + "/display:97.socket");
    EXPECT_EQ(ModeOf(folder), "700 uid " + std::to_string(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat((folder + "/display:97.socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    if (!passedOver.empty()) {
        EXPECT_EQ(ModeOf(passedOver), passedOverBefore);
        EXPECT_FALSE(fs::exists(fs::symlink_status(passedOver + "/display:97.socket")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "elsewhere" / "display:97.socket")));
    }

    Instance second;
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(Send(HotkeyAction::Countdown), CommandResult::Done);
    EXPECT_TRUE(PumpUntil([&] { return !first.done.empty(); }));
    EXPECT_EQ(first.done, std::vector<HotkeyAction>{HotkeyAction::Countdown});
}

INSTANTIATE_TEST_SUITE_P(Places, ChannelPlaceTest,
                         ::testing::Range(0, static_cast<int>(ChannelPlaceTest::Places().size())));

// Displays of one user each have their own instance; ":5" and ":5.1" are one display.
TEST_F(ChannelTest, EachDisplayHasItsOwnInstance) {
    Instance onFive;
    ::setenv("DISPLAY", ":5", 1);
    ASSERT_TRUE(onFive.Start());
    ::setenv("DISPLAY", ":6", 1);
    Instance onSix;
    ASSERT_TRUE(onSix.Start());
    EXPECT_EQ(Send(HotkeyAction::Toggle), CommandResult::Done);
    ::setenv("DISPLAY", ":5.1", 1);
    Instance again;
    EXPECT_FALSE(again.Start());
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::Done);
    PumpUntil([&] { return !onFive.done.empty() && !onSix.done.empty(); });
    EXPECT_EQ(onFive.done, std::vector<HotkeyAction>{HotkeyAction::Call});
    EXPECT_EQ(onSix.done, std::vector<HotkeyAction>{HotkeyAction::Toggle});
}

// The test program started again as an instance that holds the mark until it is killed.
pid_t StartHolder(int& out) {
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::execl("/proc/self/exe", "holder", "--hold-mark", nullptr);
        ::_exit(127);
    }
    ::close(pipe[1]);
    out = pipe[0];
    return child;
}

// An instance killed with SIGKILL leaves its socket behind; the next start replaces it, and
// until then a command finds no instance at once.
TEST_F(ChannelTest, AKilledInstancesSocketIsReplacedByTheNextStart) {
    int out = -1;
    const pid_t holder = StartHolder(out);
    ASSERT_GT(holder, 0);
    char said[16] = {};
    ASSERT_GT(::read(out, said, sizeof said - 1), 0);
    ::close(out);
    ASSERT_STREQ(said, "held\n");
    Instance refused;
    EXPECT_FALSE(refused.Start());  // the mark of another process

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    const std::string socket = SingleInstance::ChannelName().toStdString();
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "the killed instance left no socket";
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::NoInstance);

    Instance next;
    ASSERT_TRUE(next.Start());
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::Done);
    PumpUntil([&] { return !next.done.empty(); });
    EXPECT_EQ(next.done, std::vector<HotkeyAction>{HotkeyAction::Call});
}

// A clean end takes the socket away.
TEST_F(ChannelTest, TheSocketGoesWithItsInstance) {
    auto first = std::make_unique<Instance>();
    ASSERT_TRUE(first->Start());
    const std::string socket = SingleInstance::ChannelName().toStdString();
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));
    first.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::NoInstance);
}

// ---------------------------------------------------------------------------------------
// Another account

// Another account cannot reach the socket in its folder; where the folders were opened to
// it after all, its connection is closed unanswered and its command is not run, while the
// user's own command is.
TEST_F(ChannelTest, AnotherAccountIsNotAnswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another account needs root";
    Instance instance;
    ASSERT_TRUE(instance.Start());
    const std::string socket = SingleInstance::ChannelName().toStdString();
    // 1: refused at connect (EACCES), 2: closed unanswered, 3: answered.
    const auto tryToggle = [&] {
        const int fd = ConnectTo(socket);
        if (fd < 0) return errno == EACCES ? 1 : 10 + errno;
        if (::send(fd, "toggle\n", 7, MSG_NOSIGNAL) != 7) return 2;  // closed already
        const std::optional<std::string> got = Outcome(fd, 10000);
        return !got ? 4 : got->empty() ? 2 : 3;
    };
    EXPECT_EQ(AsStranger(tryToggle), 1);

    for (const fs::path& p : {root, run, run / "mivo"}) ::chmod(p.c_str(), 0711);
    ::chmod(socket.c_str(), 0777);
    EXPECT_EQ(AsStranger(tryToggle), 2);
    // A command of the user's own finds its folder private again.
    for (const fs::path& p : {root, run, run / "mivo"}) ::chmod(p.c_str(), 0700);
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::Done);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Call});
}

// ---------------------------------------------------------------------------------------
// What the server holds

// A sender that never ends its line, and one that sends nothing, hold up no one: the next
// command is answered and run while they wait, and they are dropped at their deadline.
TEST_F(ChannelTest, SlowSendersHoldUpNoOneAndAreDroppedAtTheirDeadline) {
    Instance instance;
    ASSERT_TRUE(instance.Start());
    const std::string socket = SingleInstance::ChannelName().toStdString();
    QElapsedTimer clock;
    clock.start();
    const int partial = ConnectTo(socket);
    const int silent = ConnectTo(socket);
    ASSERT_GE(partial, 0);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::send(partial, "cal", 3, MSG_NOSIGNAL), 3);
    EXPECT_EQ(Send(HotkeyAction::Toggle), CommandResult::Done);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Toggle});
    EXPECT_FALSE(Outcome(partial));
    EXPECT_FALSE(Outcome(silent));

    std::optional<std::string> partialEnd, silentEnd;
    ASSERT_TRUE(PumpUntil([&] {
        if (!partialEnd) partialEnd = Outcome(partial);
        if (!silentEnd) silentEnd = Outcome(silent);
        return partialEnd && silentEnd;
    }));
    EXPECT_GE(clock.elapsed(), SingleInstance::kLineDeadlineMs - 50);
    EXPECT_EQ(*partialEnd, "");
    EXPECT_EQ(*silentEnd, "");
    EXPECT_EQ(instance.done.size(), 1u);
    ::close(partial);
    ::close(silent);
}

// At most kMaxConnections are held: a new one pushes out the oldest, so a command gets
// through long before the silent ones' deadline.
TEST_F(ChannelTest, ANewConnectionPushesOutTheOldestBeyondTheCap) {
    Instance instance;
    ASSERT_TRUE(instance.Start());
    const std::string socket = SingleInstance::ChannelName().toStdString();
    const int before = OpenFds();
    std::vector<int> silent;
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i) {
        silent.push_back(ConnectTo(socket));
        ASSERT_GE(silent.back(), 0);
    }
    // All of them are taken in: each holds a descriptor of the server's too.
    ASSERT_TRUE(PumpUntil([&] { return OpenFds() >= before + 2 * SingleInstance::kMaxConnections; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Send(HotkeyAction::Call, SingleInstance::kLineDeadlineMs / 2), CommandResult::Done);
    EXPECT_LT(clock.elapsed(), SingleInstance::kLineDeadlineMs / 2);
    EXPECT_EQ(Outcome(silent.front(), 5000), std::optional<std::string>(""));
    EXPECT_FALSE(Outcome(silent.back()));
    EXPECT_LE(OpenFds(), before + 2 * SingleInstance::kMaxConnections);
    for (int fd : silent) ::close(fd);
    // Once they are gone, so are the server's descriptors for them.
    EXPECT_TRUE(PumpUntil([&] { return OpenFds() == before; }));
}

// With no descriptor left, connections that wait are closed unanswered instead of waking
// the listener again and again, nothing is run, and once descriptors are free again the
// next command is answered.
TEST_F(ChannelTest, OutOfDescriptorsWaitingConnectionsAreClosedAndServiceComesBack) {
    Instance instance;
    ASSERT_TRUE(instance.Start());
    const std::string socket = SingleInstance::ChannelName().toStdString();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, OpenFds() + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    // A child with descriptors of its own (it closes some of the copies) sends 20 commands.
    constexpr int kSenders = 20;
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < kSenders + 4; ++i) ::close(filler[i]);
        std::vector<int> fds;
        for (int i = 0; i < kSenders; ++i) {
            fds.push_back(ConnectTo(socket));
            if (fds.back() < 0) ::_exit(100);
            if (::send(fds.back(), "call\n", 5, MSG_NOSIGNAL) != 5) fds.back() = -1;
        }
        int answered = 0;
        for (int fd : fds) {
            if (fd < 0) continue;
            const std::optional<std::string> got = Outcome(fd, 10000);
            if (!got) ::_exit(101);  // still open after 10 s
            if (!got->empty()) ++answered;
        }
        ::_exit(answered);
    }
    int status = 0;
    PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000);
    for (int fd : filler) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "answered (or 100: refused, 101: left open)";

    EXPECT_EQ(Send(HotkeyAction::Toggle), CommandResult::Done);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Toggle});
}

// ---------------------------------------------------------------------------------------
// A command's time limits and answers

// A stand-in for the running instance at the channel's place.
struct StandIn {
    const char* name;
    bool needsRoot;
    CommandResult expected;
    bool takesTheWholeTime;
    // Sets up the stand-in at `socket`; returns what keeps it alive.
    std::function<std::function<void()>(const std::string& socket)> start;
};

int Listening(const std::string& socket, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0)
        return -1;
    return fd;
}

// Accepts one connection, reads its line and answers `answer` (nullptr: closes at once).
std::function<void()> AnswerOnce(int listener, const char* answer) {
    auto worker = std::make_shared<std::thread>([listener, answer] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char line[64];
        [[maybe_unused]] ssize_t n = ::read(fd, line, sizeof line);
        if (answer) [[maybe_unused]] ssize_t w = ::write(fd, answer, std::strlen(answer));
        ::close(fd);
    });
    return [worker, listener] {
        worker->join();
        ::close(listener);
    };
}

const std::vector<StandIn>& StandIns() {
    static const std::vector<StandIn> standIns = {
        {"answers ok", false, CommandResult::Done, false,
         [](const std::string& s) { return AnswerOnce(Listening(s, 4), "ok\n"); }},
        {"accepts and never answers", false, CommandResult::TimedOut, true,
         [](const std::string& s) {
             const int fd = Listening(s, 4);
             return std::function<void()>([fd] { ::close(fd); });
         }},
        {"has its queue full", false, CommandResult::TimedOut, true,
         [](const std::string& s) {
             const int fd = Listening(s, 0);
             auto queued = std::make_shared<std::vector<int>>();
             for (int c; (c = ConnectTo(s, true)) >= 0;) queued->push_back(c);
             return std::function<void()>([fd, queued] {
                 for (int c : *queued) ::close(c);
                 ::close(fd);
             });
         }},
        {"closes without an answer", false, CommandResult::NoAnswer, false,
         [](const std::string& s) { return AnswerOnce(Listening(s, 4), nullptr); }},
        {"answers unknown", false, CommandResult::NoAnswer, false,
         [](const std::string& s) { return AnswerOnce(Listening(s, 4), "unknown\n"); }},
        {"left its socket and is gone", false, CommandResult::NoInstance, false,
         [](const std::string& s) {
             ::close(Listening(s, 4));
             return std::function<void()>([] {});
         }},
        {"is another account's", true, CommandResult::NoInstance, false,
         [](const std::string& s) {
             // Bound here, then listening as the stranger, whose uid its peers see.
             int ready[2];
             [[maybe_unused]] int rc = ::pipe(ready);
             const pid_t child = ::fork();
             if (child == 0) {
                 const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                 sockaddr_un addr{};
                 addr.sun_family = AF_UNIX;
                 std::strncpy(addr.sun_path, s.c_str(), sizeof addr.sun_path - 1);
                 if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
                 if (::setresgid(kStranger, kStranger, kStranger) != 0 ||
                     ::setresuid(kStranger, kStranger, kStranger) != 0 || ::listen(fd, 4) != 0)
                     ::_exit(2);
                 [[maybe_unused]] ssize_t w = ::write(ready[1], "r", 1);
                 const int c = ::accept(fd, nullptr, nullptr);
                 char line[64];
                 [[maybe_unused]] ssize_t n = ::read(c, line, sizeof line);
                 [[maybe_unused]] ssize_t a = ::write(c, "ok\n", 3);
                 ::pause();
                 ::_exit(0);
             }
             char r;
             [[maybe_unused]] ssize_t n = ::read(ready[0], &r, 1);
             ::close(ready[0]);
             ::close(ready[1]);
             return std::function<void()>([child] {
                 ::kill(child, SIGKILL);
                 ::waitpid(child, nullptr, 0);
             });
         }},
    };
    return standIns;
}

class CommandLimitTest : public ChannelTest, public ::testing::WithParamInterface<int> {};

// A command ends within its time whatever the other end does, and says what happened.
TEST_P(CommandLimitTest, EndsWithinItsTime) {
    const StandIn& standIn = StandIns()[GetParam()];
    SCOPED_TRACE(standIn.name);
    if (standIn.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "a socket of another account needs root";
    ASSERT_EQ(::mkdir((run / "mivo").c_str(), 0700), 0);
    const std::string socket = (run / "mivo" / "display:97.socket").string();
    ASSERT_EQ(SingleInstance::ChannelName().toStdString(), socket);
    test::ExpectCommandEnds(standIn.expected, standIn.takesTheWholeTime, 1, standIn.start(socket));
}

INSTANTIATE_TEST_SUITE_P(StandIns, CommandLimitTest,
                         ::testing::Range(0, static_cast<int>(StandIns().size())));

TEST_F(ChannelTest, WithoutAFolderThereIsNoInstance) {
    EXPECT_EQ(SingleInstance::ChannelName(), QString());
    EXPECT_EQ(SendCommand(HotkeyAction::Call, 2000), CommandResult::NoInstance);
    EXPECT_FALSE(fs::exists(run / "mivo")) << "a command made the folder";
}

}  // namespace
}  // namespace mivo

// The holder of --hold-mark: an instance in a process of its own, until it is killed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--hold-mark") == 0) {
        mivo::SingleInstance mark;
        std::printf(mark.Acquire() ? "held\n" : "refused\n");
        std::fflush(stdout);
        return app.exec();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
