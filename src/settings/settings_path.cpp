#include "settings/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "settings/errors.h"
#include "settings/file_io.h"
#include "settings/ini_file.h"

namespace mivo {

namespace fs = std::filesystem;

namespace {

// Anything at all at `path`, a dangling link or a folder included.
bool SomethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

fs::path InstalledDefaultPath(const fs::path& programFolder) {
    return programFolder.parent_path() / "share" / "mivo" / "set.ini";
}

fs::path ChooseSettingsPath(const fs::path& programFolder, const fs::path& userFile) {
    const fs::path beside = programFolder / "set.ini";
    if (SomethingAt(beside)) return beside;
    // access() grants root every folder, /usr included: an installed default tells an
    // installed program apart from a build or a copied folder.
    const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
    std::error_code ec;
    if (writable && !fs::is_regular_file(InstalledDefaultPath(programFolder), ec)) return beside;
    return userFile;
}

fs::path UserSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path base = config && fs::path(config).is_absolute() ? fs::path(config)
                                                                    : HomeFolder() / ".config";
    return base / "mivo" / "set.ini";
}

void MakeUserSettings(const fs::path& userFile, const fs::path& installedDefault) {
    if (SomethingAt(userFile)) return;
    const file_io::Snapshot source = file_io::ReadFile(installedDefault);
    if (source.status != file_io::Snapshot::Status::Read) return;
    std::error_code ec;
    fs::create_directories(userFile.parent_path(), ec);
    try {
        file_io::ReplaceFile(userFile, source.bytes);
    } catch (const WriteError&) {
        // Nothing was made; the first write the program tries reports it.
    }
}

fs::path SettingsPath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::absolute("set.ini", ec);
    const fs::path folder = exe.parent_path();
    const fs::path chosen = ChooseSettingsPath(folder, UserSettingsPath());
    if (chosen.parent_path() != folder) MakeUserSettings(chosen, InstalledDefaultPath(folder));
    return chosen;
}

std::string ReadWriteSetting(const fs::path& ini, std::string_view section,
                             std::string_view key, std::string_view value) {
    IniFile file(ini);
    return ReadWriteSetting(file, section, key, value);
}

std::string ReadWriteSetting(IniFile& ini, std::string_view section, std::string_view key,
                             std::string_view value) {
    if (!value.empty()) {
        ini.WriteString(section, key, value);
        return {};
    }
    return ini.ReadString(section, key, "");
}

}  // namespace mivo
