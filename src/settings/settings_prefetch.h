// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// set.ini read and split on a thread of its own while the toolkit starts up. The main
// window's first opening of the file then takes that work over (see IniFile: a new opening
// compares the file with what the last one had), so a large file costs the start little
// more than comparing its bytes. A file changed, made or removed in the meantime is read
// afresh by that opening, as without the early read. The current class is split there too.
#include <filesystem>
#include <optional>
#include <thread>

#include "settings/name_list.h"

namespace mivo {

class SettingsPrefetch {
public:
    // Starts reading `path`; nothing is made, written or reported, whatever is there.
    explicit SettingsPrefetch(std::filesystem::path path);
    ~SettingsPrefetch();  // waits for the read
    SettingsPrefetch(const SettingsPrefetch&) = delete;
    SettingsPrefetch& operator=(const SettingsPrefetch&) = delete;

    // Waits until the read is over (at once when it already is).
    void Wait();

private:
    std::thread thread_;
};

// The current class as the last early read split it, once, when `classList` is that very
// text: the same stretch of the same bytes read, which the window's opening hands on only
// when the file is unchanged. Anything else (another file, the file changed or read afresh,
// a list that had to be decoded) gives nothing, and the caller splits the list itself.
std::optional<NameList> TakeEarlySplit(const SharedText& classList);

}  // namespace mivo
