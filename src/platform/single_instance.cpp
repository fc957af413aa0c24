// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <QByteArray>

namespace mivo {

// The whole argument must match: "--call" is found, "--call=1" gives nothing.
std::optional<HotkeyAction> CommandOption(std::string_view arg) {
    for (const HotkeyActionNames& a : kHotkeyActions)
        if (arg == a.option) return a.action;
    return std::nullopt;
}

const char* CommandOptionName(HotkeyAction action) { return NamesOf(action).option; }

const char* CommandWord(HotkeyAction action) { return NamesOf(action).word; }

// Compares the word exactly, so the caller must strip the line end first; an unknown word gives
// nothing.
std::optional<HotkeyAction> CommandOfWord(const QByteArray& word) {
    for (const HotkeyActionNames& a : kHotkeyActions)
        if (word == a.word) return a.action;
    return std::nullopt;
}

}  // namespace mivo
