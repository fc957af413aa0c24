#pragma once
// set.ini beside the test program, which is where the program under test looks for it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "settings/settings_path.h"

namespace mivo::test {

inline void RemoveIni() {
    std::error_code ec;
    const auto p = SettingsPath();
    ::chmod(p.c_str(), 0644);
    std::filesystem::remove_all(p, ec);
}

inline void WriteIni(const std::string& text) {
    RemoveIni();
    std::ofstream(SettingsPath(), std::ios::binary) << text;
}

inline std::string ReadIni() {
    std::ifstream in(SettingsPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mivo::test
