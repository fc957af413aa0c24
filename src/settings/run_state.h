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
};

}  // namespace mivo
