// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting with the desktop session: on Linux the per-user XDG autostart entry mivo.desktop,
// on Windows the value "mivo" of the Run key.
#include <filesystem>

namespace mivo {

// Linux: whether the entry exists and is not switched off (Hidden=true, or
// X-GNOME-Autostart-enabled=false, as the desktops' session settings write it). Windows: whether the value exists under the current
// user's or the machine's Run key.
bool AutostartEnabled();
enum class AutostartResult { Done, NoFolder, WriteFailed };
// Writes the entry, `executable` quoted. NoFolder when the autostart folder (the Run key)
// cannot be made or opened (nothing is reported then), WriteFailed when the entry itself
// cannot be written. Windows writes the current user's Run key: the machine's needs an
// administrator.
AutostartResult EnableAutostart(const std::filesystem::path& executable);
// Removes the entry; one that is not there is as good as removed, and one that is switched
// off (Linux) is left as it is.
void DisableAutostart();

}  // namespace mivo
