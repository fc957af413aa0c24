// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed at any moment of a save leaves set.ini whole: the old content or the new,
// never a mix, and nothing beside it that a later start would take for it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <string>

#include "../settings/temp_folder.h"
#include "settings/ini_file.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

// A save killed before its rename leaves ".set.ini.<pid>.<n>.tmp"; the next save removes it
// once no process of that id runs, and leaves a live writer's file alone. (Killing writers
// in the middle of a save needs fork; the rename itself is ReplaceFileW here.)
TEST(KilledWhileSaving, TemporaryOfAGoneWriterIsRemovedAndALiveOnesKept) {
    testing::TempFolder dir;
    testing::WriteBytes(dir / "set.ini", "[set]\nk=1\n");
    // Windows process ids are multiples of four, handed out from the lowest free one: this
    // one runs nowhere.
    const fs::path gone = dir / ".set.ini.999999996.17.tmp";
    const fs::path live = dir / (".set.ini." + std::to_string(::GetCurrentProcessId()) + ".18.tmp");
    const fs::path other = dir / ".other.ini.999999996.17.tmp";
    for (const fs::path& p : {gone, live, other}) testing::WriteBytes(p, "[set]\nk=half");
    IniFile(dir / "set.ini").WriteString("set", "k", "2");
    EXPECT_EQ(testing::ReadBytes(dir / "set.ini"), "[set]\nk=2\n");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

TEST(KilledWhileSaving, SetIniIsAlwaysTheWholeOldOrTheWholeNewContent) {
    GTEST_SKIP() << "killing a writer at random moments needs fork and SIGKILL";
}

}  // namespace
}  // namespace mivo
#else
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../settings/temp_folder.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string ClassList(std::string_view stem, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += "|" + std::string(stem) + std::to_string(i);
    return list;
}

// Other names than set.ini in `folder`.
std::vector<std::string> Others(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "set.ini") names.push_back(entry.path().filename().string());
    return names;
}

// The writer's process id in a temporary file's name ".set.ini.<pid>.<n>.tmp", or 0.
pid_t TemporaryOf(const std::string& name) {
    unsigned long pid = 0, n = 0;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), ".set.ini.%lu.%lu%7s", &pid, &n, tail) != 3 || std::string(tail) != ".tmp")
        return 0;
    return static_cast<pid_t>(pid);
}

// Saves the class list over and over, each time the version that is not in the file, as the
// name-list editor's save does; returns only by being killed. A byte on `ready` says it runs.
[[noreturn]] void SaveForever(const fs::path& file, const std::string& a, const std::string& b, int ready) {
    ::alarm(30);  // never outlives a broken test
    if (::write(ready, "r", 1) != 1) ::_exit(4);
    try {
        for (;;) {
            const bool hasA = ReadWriteSetting(file, "data", "0", "") == a;
            ReadWriteSetting(file, "data", "0", hasA ? b : a);
        }
    } catch (...) {
    }
    ::_exit(3);
}

TEST(KilledWhileSaving, SetIniIsAlwaysTheWholeOldOrTheWholeNewContent) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // Two versions of a large class, of different lengths, so that any mix of them shows.
    const std::string listA = ClassList("学生", 3000), listB = ClassList("同学", 4000);
    WriteBytes(file, "[set]\r\ndatanameone=0\r\nformwidth=500\r\n[dataname]\r\n0=高一(1)班\r\n[data]\r\n"
                     "0=|甲\r\n1=|乙|丙\r\n");
    ReadWriteSetting(file, "data", "0", listB);
    const std::string versionB = ReadBytes(file);
    ReadWriteSetting(file, "data", "0", listA);
    const std::string versionA = ReadBytes(file);
    ASSERT_NE(versionA, versionB);

    constexpr unsigned kSeed = 20250611;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> delayUs(0, 25000);
    std::set<pid_t> killed;
    int leftBehind = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) SaveForever(file, listA, listB, ready[1]);
        // The moment counts from when the writer runs: on a loaded machine a fork can take
        // longer than the longest delay.
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself, status " << status;
        killed.insert(writer);

        const std::string now = ReadBytes(file);
        ASSERT_TRUE(now == versionA || now == versionB)
            << "set.ini holds " << now.size() << " bytes, neither version (" << versionA.size() << " or "
            << versionB.size() << ")";
        // A fresh opening reads one of the two lists whole.
        const std::string list = IniFile(file).ReadString("data", "0", "");
        EXPECT_TRUE(list == listA || list == listB);
        // Beside it at most the temporary files of killed writers, each cut off somewhere.
        for (const std::string& name : Others(dir.Path())) {
            EXPECT_TRUE(killed.count(TemporaryOf(name))) << "unexpected file " << name;
            ++leftBehind;
        }
    }
    // With this seed most kills land inside a save; if none did, nothing was tested.
    EXPECT_GT(leftBehind, 0) << "no kill came between a temporary file's creation and its rename";

    // The next save clears what the killed writers left.
    const std::string before = ReadBytes(file);
    ReadWriteSetting(file, "set", "formwidth", "600");
    EXPECT_EQ(Others(dir.Path()), std::vector<std::string>{});
    std::string expected = before;
    expected.replace(expected.find("formwidth=500"), 13, "formwidth=600");
    EXPECT_TRUE(ReadBytes(file) == expected);
}

// A temporary file is removed only when no running writer can still rename it.
TEST(KilledWhileSaving, OnlyTemporariesOfGoneOrLongDeadWritersAreRemoved) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    const pid_t gone = [] {
        pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    const std::string ofGone = ".set.ini." + std::to_string(gone) + ".17.tmp";
    const std::string ofLive = ".set.ini.1.17.tmp";  // process 1 is always there
    const std::string ofLiveOld = ".set.ini.1.18.tmp";
    const std::string others[] = {".set.ini.tmp", ".set.ini.x.1.tmp", ".other.ini." + std::to_string(gone) + ".1.tmp",
                                  "set.ini.bak"};
    for (const std::string& name : {ofGone, ofLive, ofLiveOld}) WriteBytes(dir / name, "[set]\nk=partial");
    for (const std::string& name : others) WriteBytes(dir / name, "keep");
    const struct timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ofLiveOld).c_str(), twoHoursAgo, 0), 0);

    IniFile(file).WriteString("set", "k", "2");

    EXPECT_FALSE(fs::exists(dir / ofGone));
    EXPECT_TRUE(fs::exists(dir / ofLive));
    EXPECT_FALSE(fs::exists(dir / ofLiveOld));
    for (const std::string& name : others) EXPECT_EQ(ReadBytes(dir / name), "keep") << name;
    EXPECT_EQ(ReadBytes(file), "[set]\nk=2\n");
}

}  // namespace
}  // namespace mivo
#endif
