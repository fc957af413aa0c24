// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hotkey field's value and its conversion to and from a hotkey group: the virtual-key
// code in the low bits, plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt.
#include <cstdint>

#include "../settings/run_state.h"

namespace mivo {

inline constexpr uint16_t kHotKeyShift = 0x2000;
inline constexpr uint16_t kHotKeyCtrl = 0x4000;
inline constexpr uint16_t kHotKeyAlt = 0x8000;
inline constexpr uint16_t kHotKeyCodeMask = 0x1FFF;

// The Shift, Ctrl and Alt bits of a field value as kMod* flags.
constexpr uint16_t ShiftToModifiers(uint16_t shiftState) {
    uint16_t modifiers = 0;
    if (shiftState & kHotKeyShift) modifiers |= kModShift;
    if (shiftState & kHotKeyCtrl) modifiers |= kModControl;
    if (shiftState & kHotKeyAlt) modifiers |= kModAlt;
    return modifiers;
}

constexpr uint16_t HotKeyCode(uint16_t value) { return value & kHotKeyCodeMask; }

// Field value -> Key and Modifiers of a group (its Id is left alone).
constexpr void ControlValueToHotKey(uint16_t value, HotKeyGroup& group) {
    group.Key = HotKeyCode(value);
    group.Modifiers = ShiftToModifiers(value);
}

// Stored Key and Modifiers -> field value. The bits are added, not or-ed, as the stored
// form has always been read; kModWin has no place in a field value and is dropped.
constexpr uint16_t HotKeyToControlValue(uint16_t key, uint16_t modifiers) {
    uint16_t value = key;
    if (modifiers & kModShift) value = uint16_t(value + kHotKeyShift);
    if (modifiers & kModControl) value = uint16_t(value + kHotKeyCtrl);
    if (modifiers & kModAlt) value = uint16_t(value + kHotKeyAlt);
    return value;
}

}  // namespace mivo
