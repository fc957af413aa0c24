// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window reads from set.ini when it is created, in the order it reads it.
#include <cstdint>
#include <string>

#include "ini_file.h"
#include "run_state.h"

namespace mivo {

struct WindowSettings {
    int32_t left = 0, top = 0, width = 473, height = 149;
    int32_t fontSize = 60;
    std::string fontName;        // "宋体" by default
    std::string fontColorText;   // also kept in RunState::LabelFontColor
    std::string backColorText;   // "clBlack" by default
    bool borderNone = false;
    bool transparent = false;
};

// Reads the window keys and fills every settings field of `state` with the start-up
// reader's defaults, then the current class's list. `classList` gets the value of the
// [data] key named by datanameone. Colour texts are returned as text: converting them is
// the caller's job, since a bad one is reported and start-up goes on.
WindowSettings ReadStartupSettings(const IniFile& ini, RunState& state, std::string& classList);
// The same, with the class list shared with the file's bytes where they need no decoding.
WindowSettings ReadStartupSettings(const IniFile& ini, RunState& state, SharedText& classList);

// The display time of `seconds` in milliseconds, cut to the 32-bit range: 99999999 seconds is
// as long a time as a timer can hold, at start and in the settings dialog alike.
int32_t DisplayMsOf(int32_t seconds);

// The shutdown's ten keys, in order (fontColorText is LabelFontColor, backColorText the
// big label's background by the colour-to-text rule), in one replacement of the file, so
// that a large set.ini is rewritten once. Throws WriteError when the file system refuses;
// the file is then unchanged: a refusal comes at the first key anyway, and a full disk
// leaves all ten old values rather than some of each.
void WriteShutdownSettings(IniFile& ini, const WindowSettings& window);

}  // namespace mivo
