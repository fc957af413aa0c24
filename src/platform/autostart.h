#pragma once
// Starting with the desktop session: the per-user XDG autostart entry mivo.desktop.
#include <filesystem>
#include <optional>
#include <string>

namespace mivo {

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart)/mivo.desktop.
std::optional<std::filesystem::path> AutostartEntryPath();
bool AutostartEnabled();
enum class AutostartResult { Done, NoFolder, WriteFailed };
// Writes the entry with `executable` quoted by the desktop-entry rules. NoFolder when the
// autostart folder cannot be made or used (nothing is reported then), WriteFailed when the
// entry itself cannot be written.
AutostartResult EnableAutostart(const std::filesystem::path& executable);
void DisableAutostart();
// The Exec value for an executable path: quoted, with ", `, $ and \ escaped and % doubled.
std::string DesktopExecQuote(const std::string& path);

}  // namespace mivo
