// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event_sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace mivo {

void PlayEndSound() {
    // The system's default sound file; where it is missing, PlaySound plays the default
    // sound of the sound scheme instead. Returns at once: the sound plays on its own.
    wchar_t folder[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::wstring file = std::wstring(folder, n) + L"\\Media\\Windows Default.wav";
    PlaySoundW(file.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
}

}  // namespace mivo
