// SPDX-License-Identifier: GPL-3.0-or-later
// Where set.ini is: beside the program, or the user's own file for an installed program.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "settings/encoding.h"
#include "settings/file_io.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"
#include "plain_form.h"
#include "temp_folder.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

#ifdef _WIN32
std::string ChooseAsPlainUser(const fs::path& programFolder, const fs::path& userFile) {
    return ChooseSettingsPath(programFolder, userFile).string();
}
#else
// ChooseSettingsPath as a user without root's right to write every folder: run in a child
// that drops to "nobody" when the tests run as root. The answer comes back through a pipe.
std::string ChooseAsPlainUser(const fs::path& programFolder, const fs::path& userFile) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string chosen = ChooseSettingsPath(programFolder, userFile).string();
        if (::write(fds[1], chosen.data(), chosen.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
    return answer;
}
#endif

enum class Beside { Nothing, File, Folder, DanglingLink };
struct Layout {
    const char* name;
    Beside beside;
    bool folderWritable;
    bool installedDefault;  // <prefix>/share/mivo/set.ini next to <prefix>/bin
    bool wantsUserFile;
};

class ChooseSettingsPathTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ChooseSettingsPathTest, PicksBesideOrTheUsersFile) {
    const Layout& c = GetParam();
#ifdef _WIN32
    // Wine runs the tests as the Linux user (root here), and Windows refuses a plain user a
    // folder through its security settings, not by a mode: nothing to make read-only.
    // Only an empty folder's answer depends on it; the other layouts are checked all the same.
    if (!c.folderWritable && c.beside == Beside::Nothing && !c.installedDefault)
        GTEST_SKIP() << "a folder refused to a plain user needs Windows security settings";
    if (c.beside == Beside::DanglingLink) GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    TempFolder dir;
    fs::permissions(dir.Path(), fs::perms(0755));  // reachable for "nobody"
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path beside = bin / "set.ini";
    switch (c.beside) {
        case Beside::Nothing: break;
        case Beside::File: WriteBytes(beside, "[set]\n"); break;
        case Beside::Folder: fs::create_directory(beside); break;
        case Beside::DanglingLink: fs::create_symlink(bin / "gone.ini", beside); break;
    }
    if (c.installedDefault) {
        fs::create_directories(dir / "share" / "mivo");
        WriteBytes(dir / "share" / "mivo" / "set.ini", "[set]\n");
    }
    fs::permissions(bin, fs::perms(c.folderWritable ? 0777 : 0555));
    const fs::path user = dir / "home" / ".config" / "mivo" / "set.ini";

    EXPECT_EQ(ChooseAsPlainUser(bin, user), (c.wantsUserFile ? user : beside).string());
    // Choosing writes nothing.
    EXPECT_FALSE(fs::exists(dir / "home"));
    EXPECT_EQ(c.beside == Beside::Nothing, !fs::exists(fs::symlink_status(beside)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChooseSettingsPathTest,
    ::testing::Values(
        Layout{"file_in_writable_folder", Beside::File, true, false, false},
        Layout{"file_in_read_only_folder", Beside::File, false, true, false},
        Layout{"folder_in_its_place", Beside::Folder, false, true, false},
        Layout{"dangling_link", Beside::DanglingLink, false, true, false},
        Layout{"nothing_in_writable_folder", Beside::Nothing, true, false, false},
        Layout{"nothing_in_read_only_folder", Beside::Nothing, false, false, true},
        Layout{"nothing_beside_an_installed_default", Beside::Nothing, true, true, true},
        Layout{"installed_and_read_only", Beside::Nothing, false, true, true}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

#ifdef _WIN32
// Sets or unsets an environment variable for the life of the object; UTF-16 values.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
        if (const wchar_t* old = ::_wgetenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<std::wstring>& value) { ::_wputenv_s(name_, value ? value->c_str() : L""); }
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

TEST(UserSettingsPath, FollowsAppDataElseTheProfile) {
    const struct {
        std::optional<std::wstring> appData;
        std::string want;  // UTF-8
    } cases[] = {
        {L"D:\\Roaming", "D:\\Roaming\\mivo\\set.ini"},
        {std::nullopt, "C:\\Users\\lehrer\\AppData\\Roaming\\mivo\\set.ini"},
        {L"relative", "C:\\Users\\lehrer\\AppData\\Roaming\\mivo\\set.ini"},
        // A name outside the ANSI code page keeps every character.
        {L"C:\\Users\\\u5F20\u8001\u5E08\\AppData\\Roaming",
         "C:\\Users\\\xE5\xBC\xA0\xE8\x80\x81\xE5\xB8\x88\\AppData\\Roaming\\mivo\\set.ini"},
    };
    ScopedEnv profile(L"USERPROFILE", L"C:\\Users\\lehrer");
    for (const auto& c : cases) {
        ScopedEnv appData(L"APPDATA", c.appData);
        EXPECT_EQ(file_io::PathToUtf8(UserSettingsPath()), c.want);
    }
}
#else
// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserSettingsPath, FollowsXdgConfigHomeElseHome) {
    const struct {
        std::optional<std::string> xdg;
        std::string want;
    } cases[] = {
        {"/srv/conf", "/srv/conf/mivo/set.ini"},
        {std::nullopt, "/home/lehrer/.config/mivo/set.ini"},
        {"", "/home/lehrer/.config/mivo/set.ini"},
        {"relative/conf", "/home/lehrer/.config/mivo/set.ini"},
    };
    ScopedEnv home("HOME", "/home/lehrer");
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(UserSettingsPath(), c.want) << "XDG_CONFIG_HOME=" << c.xdg.value_or("<unset>");
    }
}
#endif

TEST(InstalledDefaultPath, IsUnderShareOfTheSamePrefix) {
    EXPECT_EQ(InstalledDefaultPath("/usr/bin"), "/usr/share/mivo/set.ini");
    EXPECT_EQ(InstalledDefaultPath("/home/a/.local/bin"), "/home/a/.local/share/mivo/set.ini");
}

// A GB18030 file with CRLF line ends, as installed: copied byte for byte.
const std::string kInstalled = "[set]\r\ndatanamegs=2\r\n[dataname]\r\n0=\xB8\xDF\xD2\xBB\r\n[data]\r\n0=|\xBC\xD7|\xD2\xD2\r\n";

TEST(MakeUserSettings, CopiesTheInstalledDefaultAndMakesItsFolders) {
    TempFolder dir;
    WriteBytes(dir / "default.ini", kInstalled);
    const fs::path user = dir / "config" / "mivo" / "set.ini";
    MakeUserSettings(user, dir / "default.ini");
    EXPECT_EQ(ReadBytes(user), kInstalled);
    EXPECT_EQ(ReadBytes(dir / "default.ini"), kInstalled);
    // Only set.ini is made: no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(user.parent_path()), fs::directory_iterator()), 1);
}

TEST(MakeUserSettings, LeavesWhatIsThereAlone) {
    TempFolder dir;
    WriteBytes(dir / "default.ini", kInstalled);
    fs::create_directories(dir / "mivo");

    WriteBytes(dir / "mivo" / "set.ini", "[set]\nformleft=40\n");
    MakeUserSettings(dir / "mivo" / "set.ini", dir / "default.ini");
    EXPECT_EQ(ReadBytes(dir / "mivo" / "set.ini"), "[set]\nformleft=40\n");

    fs::create_directory(dir / "mivo" / "folder.ini");
    MakeUserSettings(dir / "mivo" / "folder.ini", dir / "default.ini");
    EXPECT_TRUE(fs::is_directory(dir / "mivo" / "folder.ini"));

#ifndef _WIN32  // symbolic links need a privilege on Windows
    fs::create_symlink(dir / "gone.ini", dir / "mivo" / "link.ini");
    MakeUserSettings(dir / "mivo" / "link.ini", dir / "default.ini");
    EXPECT_TRUE(fs::is_symlink(dir / "mivo" / "link.ini"));
    EXPECT_FALSE(fs::exists(dir / "gone.ini"));
#endif
}

TEST(PathToUtf8, KeepsNamesOutsideTheCodePage) {
    // 张老师: a teacher's folder; through the program's UTF-8 text and back.
    const std::string name = "\xE5\xBC\xA0\xE8\x80\x81\xE5\xB8\x88";
    TempFolder dir;
    const fs::path folder = dir.Path() / file_io::PathFromUtf8(name);
    ASSERT_TRUE(fs::create_directory(folder));
    EXPECT_EQ(file_io::PathToUtf8(folder.filename()), name);
    EXPECT_EQ(file_io::PathFromUtf8(file_io::PathToUtf8(folder)), folder);
    EXPECT_EQ(fs::directory_iterator(dir.Path())->path().filename(), folder.filename());
    // set.ini in that folder is written and read again (the temporary file's name is made
    // from the folder's path too).
    ReadWriteSetting(folder / "set.ini", "set", "k", "1");
    EXPECT_EQ(ReadBytes(folder / "set.ini"), testing::NewFileBytes("[set]\nk=1\n"));
    EXPECT_EQ(ReadWriteSetting(folder / "set.ini", "set", "k", ""), "1");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The user's file is made again from the installed default whenever it is gone, before each
// use; a file beside the program never is.
TEST(SettingsLocation, MakesTheUsersFileWheneverItIsMissing) {
    TempFolder dir;
    WriteBytes(dir / "default.ini", kInstalled);
    const SettingsLocation user{dir / "config" / "mivo" / "set.ini", dir / "default.ini"};
    EXPECT_EQ(user.Path(), user.file);
    EXPECT_EQ(ReadBytes(user.file), kInstalled);
    WriteBytes(user.file, "[set]\nformleft=40\n");
    user.Path();
    EXPECT_EQ(ReadBytes(user.file), "[set]\nformleft=40\n");
    fs::remove(user.file);
    user.Path();
    EXPECT_EQ(ReadBytes(user.file), kInstalled);

    const SettingsLocation beside{dir / "bin" / "set.ini", {}};
    EXPECT_EQ(beside.Path(), beside.file);
    EXPECT_FALSE(fs::exists(dir / "bin"));
}

// The program's own file beside it is written at the first start where that has a file of
// its own to write (Windows); one the teacher changed stays.
TEST(SettingsLocation, TheProgramsOwnFileIsWrittenWhereItIsMissing) {
    TempFolder dir;
    const SettingsLocation own{dir / "bin" / "set.ini", {}, true};
    EXPECT_EQ(own.Path(), own.file);
#ifdef _WIN32
    EXPECT_EQ(ReadBytes(own.file), FirstStartSettings());
    WriteBytes(own.file, "[set]\r\nformleft=40\r\n");
    own.Path();
    EXPECT_EQ(ReadBytes(own.file), "[set]\r\nformleft=40\r\n");
#else
    EXPECT_FALSE(fs::exists(dir / "bin"));
#endif
}

// Windows has no installed default: the first start's file is made instead.
TEST(MakeUserSettings, WithoutAnInstalledDefault) {
    TempFolder dir;
    MakeUserSettings(dir / "config" / "mivo" / "set.ini", dir / "none.ini");
#ifdef _WIN32
    EXPECT_EQ(ReadBytes(dir / "config" / "mivo" / "set.ini"), FirstStartSettings());
#else
    EXPECT_FALSE(fs::exists(dir / "config"));
#endif
}

#ifdef _WIN32
// The file a first start writes on Windows: data/set.ini's classes, in code page 936 with
// CRLF, as the teachers' own files are.
TEST(FirstStartSettings, IsTheDefaultInCodePage936WithCrlf) {
    const std::string bytes = FirstStartSettings();
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(encoding::IsValidUtf8(bytes));
    std::string lf;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at " << i;
        }
        if (bytes[i] != '\r') lf += bytes[i];
    }
    EXPECT_EQ(encoding::Gb18030ToUtf8(lf), ReadBytes(MIVO_SOURCE_DIR "/data/set.ini"));
    TempFolder dir;
    WriteBytes(dir / "set.ini", bytes);
    IniFile ini(dir / "set.ini");
    EXPECT_EQ(ini.Encoding(), TextEncoding::Gb18030);
    EXPECT_EQ(ini.ReadString("dataname", "0", ""), "高一(1)班");
}
#else
TEST(FirstStartSettings, IsNothingWhereTheInstalledDefaultIsTheFirstFile) { EXPECT_EQ(FirstStartSettings(), ""); }
#endif

// The first file is written only where nothing is: a file of any content, or a folder, stays.
TEST(MakeSettingsFile, WritesOnlyWhereNothingIs) {
    TempFolder dir;
    MakeSettingsFile(dir / "new" / "set.ini", "[set]\r\n");
    EXPECT_EQ(ReadBytes(dir / "new" / "set.ini"), "[set]\r\n");
    WriteBytes(dir / "set.ini", "");
    MakeSettingsFile(dir / "set.ini", "[set]\r\n");
    EXPECT_EQ(ReadBytes(dir / "set.ini"), "");
    fs::create_directory(dir / "folder.ini");
    MakeSettingsFile(dir / "folder.ini", "[set]\r\n");
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    MakeSettingsFile(dir / "nothing.ini", "");
    EXPECT_FALSE(fs::exists(dir / "nothing.ini"));
}

struct CopyCase {
    const char* name;
    std::vector<std::string> temp, program;  // folders under the root
    bool copy;
};

class RunsFromTemporaryCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(RunsFromTemporaryCopyTest, OnlyBelowTheTemporaryFolder) {
    const fs::path root = fs::temp_directory_path().root_path();
    fs::path temp = root, program = root;
    for (const std::string& part : GetParam().temp) temp /= part;
    for (const std::string& part : GetParam().program) program /= part;
    EXPECT_EQ(RunsFromTemporaryCopy(program, temp), GetParam().copy) << program << " in " << temp;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunsFromTemporaryCopyTest,
    ::testing::Values(
        // Explorer's copy of the opened zip, and an archiver's.
        CopyCase{"explorer", {"Users", "t", "AppData", "Local", "Temp"},
                 {"Users", "t", "AppData", "Local", "Temp", "Temp1_mivo-1.9-windows-x86_64.zip", "mivo"}, true},
        CopyCase{"archiver", {"Users", "t", "AppData", "Local", "Temp"}, {"Users", "t", "AppData", "Local", "Temp", "7zO12"}, true},
        CopyCase{"other_case", {"Users", "t", "AppData", "Local", "Temp"}, {"users", "T", "APPDATA", "local", "temp", "x"}, true},
        CopyCase{"trailing_separator", {"Temp", ""}, {"Temp", "x"}, true},
        CopyCase{"the_folder_itself", {"Temp"}, {"Temp"}, false},
        CopyCase{"beside_it", {"Users", "t", "Temp"}, {"Users", "t", "Temp2", "mivo"}, false},
        CopyCase{"above_it", {"Users", "t", "Temp"}, {"Users", "t"}, false},
        CopyCase{"a_program_folder", {"Users", "t", "AppData", "Local", "Temp"},
                 {"Users", "t", "AppData", "Local", "Programs", "mivo"}, false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(RunsFromTemporaryCopy, NoTemporaryFolderOrARelativeProgram) {
    EXPECT_FALSE(RunsFromTemporaryCopy(fs::temp_directory_path() / "x", fs::path()));
    EXPECT_FALSE(RunsFromTemporaryCopy(fs::path("x") / "y", fs::path("x")));
}

}  // namespace
}  // namespace mivo
