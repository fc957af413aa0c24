#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace mivo {

// set.ini in the folder of the running executable (not the working directory).
std::filesystem::path SettingsPath();

// Opens set.ini, then writes `value` when it is not empty (returning empty text) or reads
// the key with an empty default when it is; closes the file either way.
std::string ReadWriteSetting(const std::filesystem::path& ini, std::string_view section,
                             std::string_view key, std::string_view value);
inline std::string ReadWriteSetting(std::string_view section, std::string_view key,
                                    std::string_view value) {
    return ReadWriteSetting(SettingsPath(), section, key, value);
}

}  // namespace mivo
