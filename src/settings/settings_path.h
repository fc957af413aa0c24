// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace mivo {

class IniFile;

// Where this run keeps set.ini, chosen once at start-up and handed to the window and its
// dialogs.
struct SettingsLocation {
    std::filesystem::path file;
    // The installed default that `file`, the user's own file, is made from whenever it is
    // missing; empty for a file beside the program.
    std::filesystem::path madeFrom;
    // The program's own set.ini (FindSettingsLocation): beside the program, written from
    // FirstStartSettings() when nothing is there.
    bool firstStart = false;

    // `file`, made from `madeFrom` (or, for the program's own file beside it, from
    // FirstStartSettings()) first when nothing is there.
    std::filesystem::path Path() const;
};

// set.ini in the folder of the running executable (not the working directory), as long as
// there is one there or the folder may be written. An installed program (nothing beside it,
// and a folder the user cannot write or one that came with an installed default) keeps the
// user's own file, UserSettingsPath(), made from the installed default when it is missing.
// Changes nothing on disk.
SettingsLocation FindSettingsLocation();

// The choice above for a program in `programFolder`; `userFile` is the user's own file.
// Changes nothing on disk.
std::filesystem::path ChooseSettingsPath(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& userFile);

// The default set.ini installed with a program in `programFolder`: <prefix>/share/mivo/set.ini
// for <prefix>/bin/mivo.
std::filesystem::path InstalledDefaultPath(const std::filesystem::path& programFolder);

// $XDG_CONFIG_HOME/mivo/set.ini, or ~/.config/mivo/set.ini where that is unset, empty or
// not an absolute path; on Windows %APPDATA%\mivo\set.ini.
std::filesystem::path UserSettingsPath();

// When nothing is at `userFile`: creates its folder and copies `installedDefault` there, in
// one step; where there is no installed default, FirstStartSettings() is written instead. A
// missing default or a failed copy leaves no file: the program then starts with the built-in
// defaults and reports its first failed write as for any other set.ini.
void MakeUserSettings(const std::filesystem::path& userFile,
                      const std::filesystem::path& installedDefault);

// The set.ini a start writes where there is none. On Windows the classes of data/set.ini in
// code page 936 with CRLF, as Windows programs write the file: the zip and the installer bring
// no set.ini, so that unpacking or installing a new version over an old one keeps the
// teacher's file. Empty elsewhere, where the installed default (or the build's copy) is the
// first file.
std::string FirstStartSettings();
// When nothing is at `file` and `bytes` are not empty: writes them there, in one step. A
// failed write leaves no file and reports nothing.
void MakeSettingsFile(const std::filesystem::path& file, std::string_view bytes);

// Whether a program in `programFolder` runs from a copy that an archive tool made in the
// temporary folder `tempFolder` (Explorer opening mivo.exe inside the zip, or an archiver's
// "open"): whatever is written there is gone when the folder is cleaned up.
bool RunsFromTemporaryCopy(const std::filesystem::path& programFolder,
                           const std::filesystem::path& tempFolder);

// Opens set.ini, then writes `value` when it is not empty (returning empty text) or reads
// the key with an empty default when it is; closes the file either way.
std::string ReadWriteSetting(const std::filesystem::path& ini, std::string_view section,
                             std::string_view key, std::string_view value);
// The same through an opening the caller keeps (the name-list editor keeps one while it is
// open): each call sees the file as it is then, as a new opening would (a file changed in the
// meantime is read again, and a write compares it whole first), but an unchanged file is
// neither read nor parsed again, so N reads of a large file cost one read of it.
std::string ReadWriteSetting(IniFile& ini, std::string_view section, std::string_view key,
                             std::string_view value);

}  // namespace mivo
