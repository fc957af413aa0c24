// SPDX-License-Identifier: GPL-3.0-or-later
// A save whose ReplaceFileW fails halfway, in each way Windows documents: a stand-in does to
// the files what the system would have done, then fails. Afterwards set.ini holds the whole
// old or the whole new content, and the new content is never thrown away while set.ini lacks
// it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../settings/temp_folder.h"
#include "settings/errors.h"
#include "settings/file_io.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kOld = "[set]\r\nformleft=1\r\n[data]\r\n0=|old|names\r\n";
const std::string kNew = "[set]\r\nformleft=2\r\n[data]\r\n0=|new|names|more\r\n";

// What the stand-in saw, and the handles it keeps open (a virus scanner holding a file).
struct Seen {
    std::wstring backup;
    unsigned long flags = 0;
    std::vector<HANDLE> held;
};
Seen seen;

// A handle that keeps others from renaming or removing the file.
void Hold(const wchar_t* path) {
    HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) seen.held.push_back(h);
}

int Fail(DWORD error) {
    ::SetLastError(error);
    return 0;
}

void Note(const wchar_t* backup, unsigned long flags) {
    seen.backup = backup ? backup : L"";
    seen.flags = flags;
}

int __stdcall NothingMoved1175(const wchar_t*, const wchar_t*, const wchar_t* backup, unsigned long flags) {
    Note(backup, flags);
    return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
}
int __stdcall NothingMoved1176(const wchar_t*, const wchar_t*, const wchar_t* backup, unsigned long flags) {
    Note(backup, flags);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
}
// 1176 as without a backup name: the old file is gone, the new one under its temporary name.
int __stdcall OldGone1176(const wchar_t* replaced, const wchar_t*, const wchar_t* backup, unsigned long flags) {
    Note(backup, flags);
    ::DeleteFileW(replaced);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
}
// 1177: the old file moved to the backup name, the new one not moved in.
int __stdcall OldAtBackup1177(const wchar_t* replaced, const wchar_t*, const wchar_t* backup, unsigned long flags) {
    Note(backup, flags);
    ::MoveFileExW(replaced, backup, 0);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}
// The same, and the new file held where it is: only the old one can go back.
int __stdcall NewHeld1177(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                          unsigned long flags) {
    OldAtBackup1177(replaced, replacement, backup, flags);
    Hold(replacement);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}
// The same, both held: neither can be moved to the name.
int __stdcall BothHeld1177(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                           unsigned long flags) {
    OldAtBackup1177(replaced, replacement, backup, flags);
    Hold(replacement);
    Hold(backup);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}
// Replaced after all, yet reported as failed.
int __stdcall DoneButFailed1177(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                                unsigned long flags) {
    Note(backup, flags);
    ::ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

// The files of the folder other than set.ini, with their content.
std::vector<std::pair<std::string, std::string>> Others(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "set.ini")
            out.emplace_back(entry.path().filename().string(), ReadBytes(entry.path()));
    return out;
}

enum class After { Old, New, NewKeptAside };

struct Case {
    const char* name;
    file_io::ReplaceFileCall standIn;
    After after;
};

class HalfFailedReplaceTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        file_io::SetReplaceFileForTesting(nullptr);
        for (HANDLE h : seen.held) ::CloseHandle(h);
        seen = {};
    }
};

TEST_P(HalfFailedReplaceTest, LeavesTheWholeOldOrNewFile) {
    const Case& c = GetParam();
    TempFolder dir;
    const fs::path ini = dir / "set.ini";
    WriteBytes(ini, kOld);
    file_io::SetReplaceFileForTesting(c.standIn);
    bool refused = false;
    try {
        file_io::ReplaceFileContents(ini, kNew);
    } catch (const WriteError& e) {
        refused = true;
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file_io::PathToUtf8(ini));
    }
    // The old file goes to a name of its own beside set.ini, whatever the system does with it.
    EXPECT_EQ(fs::path(seen.backup).parent_path(), dir.Path());
    EXPECT_NE(fs::path(seen.backup).filename(), "set.ini");
    EXPECT_EQ(seen.flags, unsigned(REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS));
    for (HANDLE h : seen.held) ::CloseHandle(h);
    seen.held.clear();
    switch (c.after) {
    case After::Old:
        EXPECT_TRUE(refused);
        EXPECT_EQ(ReadBytes(ini), kOld);
        break;
    case After::New:
        EXPECT_FALSE(refused);
        EXPECT_EQ(ReadBytes(ini), kNew);
        EXPECT_TRUE(Others(dir.Path()).empty()) << "left beside set.ini: " << Others(dir.Path()).size();
        break;
    case After::NewKeptAside: {
        // Neither file could be moved back: the name is empty, and nothing is lost.
        EXPECT_TRUE(refused);
        EXPECT_FALSE(fs::exists(ini));
        std::vector<std::string> contents;
        for (const auto& [name, bytes] : Others(dir.Path())) contents.push_back(bytes);
        EXPECT_EQ(contents.size(), 2u);
        EXPECT_NE(std::find(contents.begin(), contents.end(), kNew), contents.end());
        EXPECT_NE(std::find(contents.begin(), contents.end(), kOld), contents.end());
        break;
    }
    }
    // Refused with set.ini whole and old: nothing of the save is left beside it.
    if (c.after == After::Old && c.standIn != &NewHeld1177) {
        EXPECT_TRUE(Others(dir.Path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReplaceFileW, HalfFailedReplaceTest,
    ::testing::Values(Case{"nothing_moved_1175", &NothingMoved1175, After::Old},
                      Case{"nothing_moved_1176", &NothingMoved1176, After::Old},
                      Case{"old_gone_1176", &OldGone1176, After::New},
                      Case{"old_at_backup_1177", &OldAtBackup1177, After::New},
                      Case{"new_held_1177", &NewHeld1177, After::Old},
                      Case{"both_held_1177", &BothHeld1177, After::NewKeptAside},
                      Case{"done_but_failed_1177", &DoneButFailed1177, After::New}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The next save after a refused one goes through with the system's ReplaceFileW, and keeps the
// file's attributes.
TEST(HalfFailedReplace, NextSaveWithTheSystemsReplace) {
    TempFolder dir;
    const fs::path ini = dir / "set.ini";
    WriteBytes(ini, kOld);
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN);
    file_io::SetReplaceFileForTesting(&NothingMoved1176);
    EXPECT_THROW(file_io::ReplaceFileContents(ini, kNew), WriteError);
    file_io::SetReplaceFileForTesting(nullptr);
    file_io::ReplaceFileContents(ini, kNew);
    EXPECT_EQ(ReadBytes(ini), kNew);
    EXPECT_TRUE(::GetFileAttributesW(ini.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(Others(dir.Path()).empty());
}

}  // namespace
}  // namespace mivo
