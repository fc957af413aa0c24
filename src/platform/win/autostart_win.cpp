// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/autostart.h"

#include <windows.h>

namespace mivo {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValue = L"mivo";

bool HasValue(HKEY root) {
    // Asking for REG_EXPAND_SZ is refused as an invalid parameter unless it is not expanded.
    return RegGetValueW(root, kRunKey, kValue,
                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool AutostartEnabled() { return HasValue(HKEY_CURRENT_USER) || HasValue(HKEY_LOCAL_MACHINE); }

AutostartResult EnableAutostart(const std::filesystem::path& executable) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return AutostartResult::NoFolder;
    // Quoted, so a folder with spaces in its name cannot be read as a shorter program name.
    const std::wstring command = L"\"" + executable.wstring() + L"\"";
    const LSTATUS written =
        RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       DWORD((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? AutostartResult::Done : AutostartResult::WriteFailed;
}

void DisableAutostart() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValue);
    // An entry of the whole machine goes too where the user may change it (an administrator).
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRunKey, kValue);
}

}  // namespace mivo
