// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one in-memory record the running program works from.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/name_list.h"

namespace mivo {

// Windows modifier flags, as stored in set.ini.
inline constexpr uint16_t kModAlt = 1;
inline constexpr uint16_t kModControl = 2;
inline constexpr uint16_t kModShift = 4;
inline constexpr uint16_t kModWin = 8;

struct HotKeyGroup {
    uint16_t Key = 0;        // virtual-key code
    uint16_t Modifiers = 0;  // kMod* flags
    int32_t Id = 0;          // registration identifier
};

struct RunState {
    std::string LabelFontColor;  // colour text exactly as stored
    std::string VoiceName;
    mivo::NameList NameList;
    std::vector<int32_t> CallOrder;  // indices into NameList for the current pass
    bool SpeechEnabled = false;
    bool SpeechReady = false;
    bool AutoMinimize = false;
    bool MinimizeAfterStart = false;
    bool FlashEffect = false;
    bool Sequential = false;
    bool EndSound = false;
    bool CallAll = false;
    bool ShowClock = false;
    HotKeyGroup CallHotKey;
    HotKeyGroup ShowHideHotKey;
    HotKeyGroup CountdownHotKey;
    int32_t CallPos = 0;
    int32_t CountdownLeft = 0;
    int32_t DisplayMs = 0;
    int32_t CallAllIntervalMs = 0;
    // The current class's key in [data] (datanameone as read at start, the editor's class
    // number after a save): the key of its book in set.ini too (settings/book_store.h).
    std::string ClassKey;
    bool KeepPass = false;    // keeppass: each class's pass goes on across starts and saves
    bool KeepRecord = false;  // keeprecord: the record of calls is kept in set.ini
};

}  // namespace mivo
