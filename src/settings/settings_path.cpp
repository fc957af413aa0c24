#include "settings/settings_path.h"

#include <system_error>

#include "settings/ini_file.h"

namespace mivo {

std::filesystem::path SettingsPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::absolute("set.ini", ec);
    return exe.parent_path() / "set.ini";
}

std::string ReadWriteSetting(const std::filesystem::path& ini, std::string_view section,
                             std::string_view key, std::string_view value) {
    IniFile file(ini);
    if (!value.empty()) {
        file.WriteString(section, key, value);
        return {};
    }
    return file.ReadString(section, key, "");
}

}  // namespace mivo
