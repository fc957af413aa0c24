// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/startup_settings.h"

#include <limits>

namespace mivo {

namespace {

// Carries the settings in section "set" of set.ini into the window's settings and RunState at
// start, and writes the window's share back at shutdown. The reader returns the window part, fills
// the state on the way, and reads datanameone last because its text names the key in "data" that
// holds the class list. The defaults stand beside the keys, so a change to one here does not touch
// those in WindowSettings.
constexpr std::string_view kSet = "set";

// Cuts to the low 16 bits instead of refusing: 65651 (0x10073) gives 115, and -1 gives 65535.
uint16_t Low16(int32_t value) { return static_cast<uint16_t>(static_cast<uint32_t>(value)); }

}  // namespace

// The product is made in 64 bits, so it cannot overflow before it is compared: 2147483 gives
// 2147483000, while 2147484 would pass the limit and gives 2147483647. Negative seconds stay
// negative.
int32_t DisplayMsOf(int32_t seconds) {
    int64_t ms = int64_t{seconds} * 1000;
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
}

WindowSettings ReadStartupSettings(const IniFile& ini, RunState& state, std::string& classList) {
    SharedText shared;
    WindowSettings w = ReadStartupSettings(ini, state, shared);
    // Copies the text, so the caller's string does not depend on `shared`, which ends here.
    classList = shared.View();
    return w;
}

WindowSettings ReadStartupSettings(const IniFile& ini, RunState& state, SharedText& classList) {
    WindowSettings w;
    w.width = ini.ReadInteger(kSet, "formwidth", 473);
    w.height = ini.ReadInteger(kSet, "formheight", 149);
    w.left = ini.ReadInteger(kSet, "formleft", 0);
    w.top = ini.ReadInteger(kSet, "formtop", 0);
    // Only negative positions are replaced: -1 becomes 10, while 0 stays 0.
    if (w.left < 0) w.left = 10;
    if (w.top < 0) w.top = 10;

    w.fontSize = ini.ReadInteger(kSet, "labelfontsize", 60);
    w.fontName = ini.ReadString(kSet, "labelfontname", "宋体");
    w.fontColorText = ini.ReadString(kSet, "labelfontcolor", "clLime");
    state.LabelFontColor = w.fontColorText;
    w.backColorText = ini.ReadString(kSet, "backcolor", "clBlack");

    w.borderNone = ini.ReadBool(kSet, "BorderStyleNone", false);
    w.transparent = ini.ReadBool(kSet, "FormTransparent", false);

    state.SpeechEnabled = ini.ReadBool(kSet, "cantts", false);
    state.Sequential = ini.ReadBool(kSet, "shunxu", false);
    state.CallAll = ini.ReadBool(kSet, "shunxuall", false);
    state.ShowClock = ini.ReadBool(kSet, "showtime", false);
    // Taken as milliseconds just as stored, unlike mintime below, which is in seconds.
    state.CallAllIntervalMs = ini.ReadInteger(kSet, "shunxuallInterval", 3000);
    state.VoiceName = ini.ReadString(kSet, "ttsname", "Microsoft Simplified Chinese");
    state.CallHotKey.Key = Low16(ini.ReadInteger(kSet, "HotKey_Key", 115));
    state.CallHotKey.Modifiers = Low16(ini.ReadInteger(kSet, "HotKey_Shift", 0));
    state.ShowHideHotKey.Key = Low16(ini.ReadInteger(kSet, "HotKey_Key2", 114));
    state.ShowHideHotKey.Modifiers = Low16(ini.ReadInteger(kSet, "HotKey_Shift2", 0));
    state.CountdownHotKey.Key = Low16(ini.ReadInteger(kSet, "HotKey_Key3", 117));
    state.CountdownHotKey.Modifiers = Low16(ini.ReadInteger(kSet, "HotKey_Shift3", 0));
    state.DisplayMs = DisplayMsOf(ini.ReadInteger(kSet, "mintime", 5));
    state.AutoMinimize = ini.ReadBool(kSet, "canautomin", false);
    state.MinimizeAfterStart = ini.ReadBool(kSet, "softautomin", false);
    state.FlashEffect = ini.ReadBool(kSet, "canrun", false);
    // The one switch here that is on by default.
    state.EndSound = ini.ReadBool(kSet, "canplaywav", true);

    // These two do not come from the file; a state used before starts again from zero.
    state.CountdownLeft = 0;
    state.CallPos = 0;

    // The class number is used as the key text as it stands: "01" is not class 1.
    const std::string current = ini.ReadString(kSet, "datanameone", "1");
    classList = ini.ReadShared("data", current);
    state.ClassKey = current;
    return w;
}

void WriteShutdownSettings(IniFile& ini, const WindowSettings& window) {
    auto number = [](int32_t v) { return std::to_string(v); };
    // Only window keys are written; the class, the hot keys and the switches kept in RunState are
    // left out.
    ini.WriteStrings(kSet, {{"formwidth", number(window.width)},
                            {"formheight", number(window.height)},
                            {"formleft", number(window.left)},
                            {"formtop", number(window.top)},
                            {"labelfontsize", number(window.fontSize)},
                            {"labelfontname", window.fontName},
                            {"labelfontcolor", window.fontColorText},
                            {"backcolor", window.backColorText},
                            {"BorderStyleNone", window.borderNone ? "1" : "0"},
                            {"FormTransparent", window.transparent ? "1" : "0"}});
}

}  // namespace mivo
