// SPDX-License-Identifier: GPL-3.0-or-later
// A file system with no room left: every write is refused with "Unable to write to <path>",
// set.ini keeps its old content byte for byte, and writing works again once there is room.
//
// The small file system is a tmpfs of the test's own, mounted in a forked child inside a new
// user and mount namespace (or, for root where user namespaces are off, a new mount namespace
// alone), so nothing is mounted where anybody else can see it. Where neither is possible the
// child runs under a file-size limit instead: a different failure (EFBIG, not ENOSPC) on the
// same write path.
#include <gtest/gtest.h>

#ifdef _WIN32
// Windows has no file system a test can make and fill alone (no tmpfs, no namespaces).
TEST(FullDisk, WritesAreRefusedAndSetIniKeepsItsContent) {
    GTEST_SKIP() << "no small file system of the test's own on Windows (tmpfs in a mount namespace)";
}
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../settings/temp_folder.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"
#include "settings/startup_settings.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// What a child found, line by line: "HOW ...", "SKIP ...", "FAIL ...", and "DONE" at the end.
class Report {
public:
    explicit Report(int fd) : fd_(fd) {}
    void Line(const std::string& kind, const std::string& text) {
        const std::string line = kind + " " + text + "\n";
        if (::write(fd_, line.data(), line.size()) < 0) ::_exit(4);
    }
    void Expect(bool ok, const std::string& what) {
        if (!ok) Line("FAIL", what);
    }

private:
    int fd_;
};

struct Outcome {
    std::string how, skip, failures;
    bool done = false;
    int status = 0;
};

template <class Body>
Outcome RunInChild(Body body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {"", "no pipe", "", false, 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::alarm(60);
        Report report(pipeFds[1]);
        try {
            body(report);
        } catch (const std::exception& e) {
            report.Line("FAIL", std::string("exception: ") + e.what());
        }
        report.Line("DONE", "");
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    Outcome outcome;
    ::waitpid(child, &outcome.status, 0);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        const std::string kind = line.substr(0, line.find(' ')), rest = line.substr(kind.size() + 1);
        if (kind == "HOW") outcome.how = rest;
        if (kind == "SKIP") outcome.skip += rest + "; ";
        if (kind == "FAIL") outcome.failures += rest + "\n";
        if (kind == "DONE") outcome.done = true;
    }
    return outcome;
}

bool WriteFileText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// In the child: a private tmpfs on `dir`. Returns how, or empty text with `why` filled in.
std::string MountPrivateTmpfs(const fs::path& dir, const std::string& options, std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    std::string how;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // Ourselves mapped to root inside, so that we own what we create.
        if (!WriteFileText("/proc/self/setgroups", "deny") ||
            !WriteFileText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFileText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = std::string("user namespace without id maps: ") + std::strerror(errno);
            return "";
        }
        how = "tmpfs in a user and mount namespace";
    } else {
        why = std::string("no user namespace: ") + std::strerror(errno);
        if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
            why += uid != 0 ? "; not root" : std::string("; no mount namespace: ") + std::strerror(errno);
            return "";
        }
        how = "tmpfs in a mount namespace, as root";
    }
    // Nothing mounted here may reach the namespace we came from.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why += std::string("; cannot mount tmpfs: ") + std::strerror(errno);
        return "";
    }
    return how;
}

// Writes to `filler` until the file system has no room for another byte.
bool FillUp(const fs::path& filler) {
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(65536, 'x');
    for (std::size_t size : {block.size(), std::size_t{4096}, std::size_t{1}}) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

std::string Names(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
    return names;
}

// A set.ini as a teacher's would look: settings, class names and a class of 600 names.
std::string TeachersFile() {
    std::string list;
    for (int i = 0; i < 600; ++i) list += "|学生" + std::to_string(i);
    return "[set]\r\nformwidth=500\r\nformheight=160\r\ndatanameone=0\r\nlabelfontname=黑体\r\n"
           "[dataname]\r\n0=高一(1)班\r\n1=高一(2)班\r\n[data]\r\n0=" + list + "\r\n1=|甲|乙\r\n";
}

// Every kind of write the program makes is refused with the message, and changes nothing.
void ExpectEveryWriteRefused(Report& report, const fs::path& file, const std::string& before,
                             const std::string& expectedNames) {
    const std::string message = "Unable to write to " + file.string();
    auto refused = [&](const char* what, auto write) {
        try {
            write();
            report.Line("FAIL", std::string(what) + ": not refused");
        } catch (const WriteError& e) {
            report.Expect(e.what() == message, std::string(what) + ": message \"" + e.what() + "\"");
        }
        report.Expect(ReadBytes(file) == before, std::string(what) + ": set.ini changed");
        report.Expect(Names(file.parent_path()) == expectedNames,
                      std::string(what) + ": left " + Names(file.parent_path()));
    };
    refused("one key", [&] { IniFile(file).WriteString("set", "formwidth", "600"); });
    refused("a new key", [&] { IniFile(file).WriteString("set", "newkey", "1"); });
    refused("the shutdown", [&] {
        IniFile ini(file);
        WriteShutdownSettings(ini, WindowSettings{});
    });
    refused("the editor's save", [&] { ReadWriteSetting(file, "data", "1", "|甲|乙|丙"); });

    // What is stored still reads.
    RunState state;
    std::string classList;
    const WindowSettings w = ReadStartupSettings(IniFile(file), state, classList);
    report.Expect(w.width == 500 && w.fontName == "黑体", "stored values not read");
    report.Expect(classList.size() > 4000, "class list not read");
}

TEST(FullDisk, WritesAreRefusedAndSetIniKeepsItsContent) {
    TempFolder dir;
    const fs::path mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    const Outcome outcome = RunInChild([&](Report& report) {
        std::string why;
        std::string how = MountPrivateTmpfs(mountPoint, "size=256k,mode=0755", why);
        const fs::path file = mountPoint / "set.ini";
        const std::string before = TeachersFile();
        if (!how.empty()) {
            report.Line("HOW", how);
            WriteBytes(file, before);
            if (!FillUp(mountPoint / "filler")) return report.Line("FAIL", "could not fill the file system");
            ExpectEveryWriteRefused(report, file, before, Names(mountPoint));
            // Room again: the same save goes through.
            fs::remove(mountPoint / "filler");
            ReadWriteSetting(file, "data", "1", "|甲|乙|丙");
            std::string expected = before;
            expected.replace(expected.find("1=|甲|乙"), std::string("1=|甲|乙").size(), "1=|甲|乙|丙");
            report.Expect(ReadBytes(file) == expected, "the save after freeing room changed more than its line");
            report.Expect(Names(mountPoint) == "set.ini ", "left " + Names(mountPoint));
            return;
        }
        // No mount possible: a file-size limit just below the file's size.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return report.Line("SKIP", why + "; no file-size limit");
        report.Line("HOW", "file-size limit (EFBIG, not a full disk): " + why);
        WriteBytes(file, before);
        struct rlimit small = limit;
        small.rlim_cur = before.size() - 1;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return report.Line("SKIP", why + "; cannot set a file-size limit");
        ExpectEveryWriteRefused(report, file, before, Names(mountPoint));
        ::setrlimit(RLIMIT_FSIZE, &limit);
        IniFile(file).WriteString("set", "formwidth", "600");
        report.Expect(IniFile(file).ReadInteger("set", "formwidth", 0) == 600, "no write after the limit was lifted");
    });
    if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
    ASSERT_TRUE(outcome.done) << "the child did not finish, status " << outcome.status;
    std::cout << "[ full disk by " << outcome.how << " ]\n";
    RecordProperty("how", outcome.how);
    EXPECT_EQ(outcome.failures, "");
}

// A file-size limit: a save that would pass it is refused before it starts, so the kernel's
// SIGXFSZ never ends the program half-way; one within it still goes through.
TEST(FileSizeLimit, ASavePastTheLimitIsRefusedAndTheProgramGoesOn) {
    TempFolder dir;
    const Outcome outcome = RunInChild([&](Report& report) {
        const fs::path file = dir / "set.ini";
        const std::string before = TeachersFile();
        WriteBytes(file, before);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = before.size() + 2;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return report.Line("SKIP", "cannot set a file-size limit");
        try {
            ReadWriteSetting(file, "data", "1", "|甲|乙|丙");
            report.Line("FAIL", "a save past the limit was not refused");
        } catch (const WriteError& e) {
            report.Expect(e.what() == "Unable to write to " + file.string(), std::string("message ") + e.what());
        }
        report.Expect(ReadBytes(file) == before, "set.ini changed");
        report.Expect(Names(dir.Path()) == "set.ini ", "left " + Names(dir.Path()));
        IniFile(file).WriteString("set", "formwidth", "600");
        report.Expect(IniFile(file).ReadInteger("set", "formwidth", 0) == 600, "a save within the limit failed");
    });
    if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
    ASSERT_TRUE(outcome.done) << "the child did not finish: "
                              << (WIFSIGNALED(outcome.status) ? strsignal(WTERMSIG(outcome.status)) : "exit");
    EXPECT_EQ(outcome.failures, "");
}

// No inode left: the temporary file cannot even be created.
TEST(FullDisk, NoInodeLeftIsRefusedTheSameWay) {
    TempFolder dir;
    const fs::path mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    const Outcome outcome = RunInChild([&](Report& report) {
        std::string why;
        const std::string how = MountPrivateTmpfs(mountPoint, "size=1m,nr_inodes=64,mode=0755", why);
        if (how.empty()) return report.Line("SKIP", why);
        report.Line("HOW", how);
        const fs::path file = mountPoint / "set.ini";
        const std::string before = TeachersFile();
        WriteBytes(file, before);
        int made = 0;
        for (;; ++made) {
            const fs::path spare = mountPoint / ("spare" + std::to_string(made));
            int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) break;
            ::close(fd);
        }
        if (errno != ENOSPC) return report.Line("FAIL", std::string("inodes not used up: ") + std::strerror(errno));
        ExpectEveryWriteRefused(report, file, before, Names(mountPoint));
        fs::remove(mountPoint / "spare0");
        IniFile(file).WriteString("set", "formwidth", "600");
        report.Expect(IniFile(file).ReadInteger("set", "formwidth", 0) == 600, "no write once an inode was free");
    });
    if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
    ASSERT_TRUE(outcome.done) << "the child did not finish, status " << outcome.status;
    EXPECT_EQ(outcome.failures, "");
}

}  // namespace
}  // namespace mivo
#endif
