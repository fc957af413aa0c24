// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_prefetch.h"

#include <mutex>

#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "settings/startup_settings.h"

namespace mivo {

namespace {

struct EarlySplit {
    SharedText classList;  // what was split
    NameList names;
};
std::mutex earlyLock;
std::optional<EarlySplit> earlySplit;

}  // namespace

SettingsPrefetch::SettingsPrefetch(std::filesystem::path path) {
    try {
        thread_ = std::thread([path = std::move(path)] {
            // The opening hands what it read on when it closes. Anything going wrong here
            // only leaves the window to read and split for itself.
            try {
                SharedText classList;
                {
                    const IniFile ini(path);
                    RunState state;
                    ReadStartupSettings(ini, state, classList);
                }
                EarlySplit split{classList, NameList::Split(classList)};
                const std::lock_guard lock(earlyLock);
                earlySplit = std::move(split);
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

std::optional<NameList> TakeEarlySplit(const SharedText& classList) {
    const std::lock_guard lock(earlyLock);
    std::optional<EarlySplit> taken = std::move(earlySplit);
    earlySplit.reset();
    // The same bytes object and the same stretch of it: the same text, split the same way.
    if (!taken || !classList.Owner() || taken->classList.Owner() != classList.Owner() ||
        taken->classList.View().data() != classList.View().data() ||
        taken->classList.View().size() != classList.View().size())
        return std::nullopt;
    return std::move(taken->names);
}

}  // namespace mivo
