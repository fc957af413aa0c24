// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The XDG autostart entry behind platform/autostart.h on Linux, for its tests.
#include <filesystem>
#include <optional>
#include <string>

namespace mivo {

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart)/mivo.desktop.
std::optional<std::filesystem::path> AutostartEntryPath();
// The Exec value for an executable path: quoted, with ", `, $ and \ escaped and % doubled.
std::string DesktopExecQuote(const std::string& path);

}  // namespace mivo
