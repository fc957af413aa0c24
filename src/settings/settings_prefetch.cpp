#include "settings/settings_prefetch.h"

#include "settings/ini_file.h"

namespace mivo {

SettingsPrefetch::SettingsPrefetch(std::filesystem::path path) {
    try {
        thread_ = std::thread([path = std::move(path)] {
            // The opening hands what it read on when it closes. Anything going wrong here
            // only leaves the next opening to read the file itself.
            try {
                const IniFile ini(path);
            } catch (...) {
            }
        });
    } catch (...) {
        // No thread to be had: the first opening reads the file as always.
    }
}

SettingsPrefetch::~SettingsPrefetch() { Wait(); }

void SettingsPrefetch::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace mivo
