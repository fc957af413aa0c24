// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <system_error>

#include "settings/encoding.h"
#include "settings/errors.h"
#include "settings/file_io.h"
#include "settings/ini_file.h"

#ifdef _WIN32
#include "settings/default_settings.h"
#endif

namespace mivo {

namespace fs = std::filesystem;

namespace {

// Anything at all at `path`, a dangling link or a folder included.
bool SomethingAt(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, which is why a dangling one counts. A failed query
    // gives a type other than not_found, so a path that cannot be examined is treated as occupied
    // and not written over.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

#ifdef _WIN32
// A variable of the environment as a path (UTF-16 on Windows, whatever the code page).
fs::path EnvironmentPath(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    // Unset and empty both become an empty path, which is not absolute, so one test in
    // UserSettingsPath covers them.
    return value && *value ? fs::path(value) : fs::path();
}

fs::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A cut-off name returns the full buffer size, so only a smaller n proves that the name is
        // whole; otherwise the buffer doubles and the call is repeated.
        if (n < buffer.size()) return fs::path(buffer.substr(0, n));
        buffer.resize(buffer.size() * 2);  // cut short: a long path
    }
}
#else
fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

fs::path ExecutablePath() {
    std::error_code ec;
    // The link names the program's real file, so a start through a symbolic link still finds the
    // folder the program lies in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}
#endif

}  // namespace

fs::path InstalledDefaultPath(const fs::path& programFolder) {
    // One level up from the program: /usr/bin gives /usr/share/mivo/set.ini.
    return programFolder.parent_path() / "share" / "mivo" / "set.ini";
}

fs::path ChooseSettingsPath(const fs::path& programFolder, const fs::path& userFile) {
    const fs::path beside = programFolder / "set.ini";
    // Tested before anything else: a file already beside the program is used even where the folder
    // is not writable or an installed default exists.
    if (SomethingAt(beside)) return beside;
    // access() grants root every folder, /usr included: an installed default tells an
    // installed program apart from a build or a copied folder.
    const bool writable = file_io::FolderWritable(programFolder);
    std::error_code ec;
    if (writable && !fs::is_regular_file(InstalledDefaultPath(programFolder), ec)) return beside;
    return userFile;
}

#ifdef _WIN32
fs::path UserSettingsPath() {
    fs::path base = EnvironmentPath(L"APPDATA");
    if (!base.is_absolute()) base = EnvironmentPath(L"USERPROFILE") / "AppData" / "Roaming";
    return base / "mivo" / "set.ini";
}
#else
fs::path UserSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one; otherwise the settings would depend
    // on the current folder.
    const fs::path base = config && fs::path(config).is_absolute() ? fs::path(config)
                                                                    : HomeFolder() / ".config";
    return base / "mivo" / "set.ini";
}
#endif

#ifdef _WIN32
std::string FirstStartSettings() {
    std::string text;
    text.reserve(kDefaultSettingsUtf8.size() + 64);
    for (std::size_t i = 0; i < kDefaultSettingsUtf8.size(); ++i) {
        // Puts a CR before each LF that lacks one and leaves CR LF alone: "a\nb\r\n" becomes
        // "a\r\nb\r\n". This is done before the conversion to GB18030, while the text is still
        // UTF-8.
        if (kDefaultSettingsUtf8[i] == '\n' && (i == 0 || kDefaultSettingsUtf8[i - 1] != '\r')) text += '\r';
        text += kDefaultSettingsUtf8[i];
    }
    return encoding::Utf8ToGb18030(text);
}
#else
std::string FirstStartSettings() { return {}; }
#endif

void MakeSettingsFile(const fs::path& file, std::string_view bytes) {
    // Empty bytes mean there are no built-in settings, as FirstStartSettings answers outside
    // Windows; then no file is made. An existing file is never replaced here.
    if (bytes.empty() || SomethingAt(file)) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    try {
        file_io::ReplaceFileContents(file, bytes);
    } catch (const WriteError&) {
        // Nothing was made; the first write the program tries reports it.
    }
}

// Copies the installed default byte for byte, or takes the built-in settings if it is missing. Any
// other read status makes nothing, so a default that exists but could not be read is not passed
// over for the built-in one.
void MakeUserSettings(const fs::path& userFile, const fs::path& installedDefault) {
    if (SomethingAt(userFile)) return;
    const file_io::Snapshot source = file_io::ReadFile(installedDefault);
    if (source.status == file_io::Snapshot::Status::Read) MakeSettingsFile(userFile, source.bytes);
    else if (source.status == file_io::Snapshot::Status::Missing) MakeSettingsFile(userFile, FirstStartSettings());
}

bool RunsFromTemporaryCopy(const fs::path& programFolder, const fs::path& tempFolder) {
    // An empty temporary folder has no parts to compare and would count as the parent of every
    // program.
    if (tempFolder.empty() || !programFolder.is_absolute()) return false;
    fs::path program = programFolder.lexically_normal(), temp = tempFolder.lexically_normal();
    // GetTempPathW's answer ends with a separator.
    if (!temp.has_filename()) temp = temp.parent_path();
    // A trailing separator leaves an empty last part; on the program's side it would pass for a
    // subfolder and make the temporary folder itself count as a copy.
    if (!program.has_filename()) program = program.parent_path();
    // Windows' names are compared without regard to case.
    auto key = [](const fs::path& part) {
        std::string text = file_io::PathToUtf8(part);
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    auto p = program.begin();
    // Compares whole parts, not characters: C:\Temp2\app is not inside C:\Temp, while C:\temp\x
    // is.
    for (const fs::path& part : temp) {
        if (p == program.end() || key(*p) != key(part)) return false;
        ++p;
    }
    // The temporary folder itself is no copy: one of its subfolders is.
    return p != program.end();
}

SettingsLocation FindSettingsLocation() {
    std::error_code ec;
    const fs::path exe = ExecutablePath();
    // Without the program's path the settings are set.ini in the current folder, with no installed
    // default to copy from.
    if (exe.empty()) return {fs::absolute("set.ini", ec), {}};
    const fs::path folder = exe.parent_path();
    SettingsLocation location{ChooseSettingsPath(folder, UserSettingsPath()), {}};
    // madeFrom is filled only when the user's file was chosen; Path() tells the two cases apart by
    // it.
    if (location.file.parent_path() != folder) location.madeFrom = InstalledDefaultPath(folder);
    location.firstStart = true;
    return location;
}

fs::path SettingsLocation::Path() const {
    // The file is made here, when the path is asked for, not in FindSettingsLocation. madeFrom
    // must be tested first because firstStart is set for both places.
    if (!madeFrom.empty()) MakeUserSettings(file, madeFrom);
    else if (firstStart) MakeSettingsFile(file, FirstStartSettings());
    return file;
}

std::string ReadWriteSetting(const fs::path& ini, std::string_view section,
                             std::string_view key, std::string_view value) {
    IniFile file(ini);
    return ReadWriteSetting(file, section, key, value);
}

std::string ReadWriteSetting(IniFile& ini, std::string_view section, std::string_view key,
                             std::string_view value) {
    // An empty value asks for a read, so this call cannot store an empty string. A write returns
    // an empty string, as a read does for a key that is not there.
    if (!value.empty()) {
        ini.WriteString(section, key, value);
        return {};
    }
    return ini.ReadString(section, key, "");
}

}  // namespace mivo
