// SPDX-License-Identifier: GPL-3.0-or-later
// Starting at logon on Windows: the value "mivo" of the Run keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/autostart.h"

namespace mivo {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> RunValue(HKEY root) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(root, kRunKey, L"mivo", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

void SetRunValue(HKEY root, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"mivo", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class AutostartWin : public ::testing::Test {
protected:
    void SetUp() override { DisableAutostart(); }
    void TearDown() override { DisableAutostart(); }
};

TEST_F(AutostartWin, WritesTheQuotedPathUnderTheUsersRunKeyAndRemovesIt) {
    // A folder with a space and Chinese characters, which the ANSI code page would lose.
    const std::wstring exe = L"C:\\Users\\张老师\\My Programs\\mivo\\mivo.exe";
    ASSERT_FALSE(AutostartEnabled());
    ASSERT_EQ(EnableAutostart(std::filesystem::path(exe)), AutostartResult::Done);
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"" + exe + L"\"");
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_TRUE(AutostartEnabled());

    DisableAutostart();
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
    EXPECT_FALSE(AutostartEnabled());
    DisableAutostart();  // nothing left to remove: no harm
    EXPECT_FALSE(AutostartEnabled());
}

TEST_F(AutostartWin, AnEntryOfTheWholeMachineTicksTheBox) {
    SetRunValue(HKEY_LOCAL_MACHINE, L"C:\\mivo\\mivo.exe");
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
    EXPECT_TRUE(AutostartEnabled());
    // Here the user may change the machine's key (as an administrator can): it goes too.
    DisableAutostart();
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_FALSE(AutostartEnabled());
}

}  // namespace
}  // namespace mivo
