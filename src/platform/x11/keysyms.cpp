// SPDX-License-Identifier: GPL-3.0-or-later
#include "keysyms.h"

#include <X11/keysym.h>

#include <array>

namespace mivo {
namespace {

// The hotkey keys of platform/vk_keys.cpp, in its order.
struct KeyKeysyms {
    uint16_t vk;
    // Letters are listed by their lower-case keysym only; VkForKeysym folds upper case before it
    // searches.
    std::vector<uint32_t> keysyms;
};

std::vector<KeyKeysyms> BuildTable() {
    std::vector<KeyKeysyms> t;
    // Codes and keysyms both run without gaps here, so one offset serves both: i = 2 pairs 0x43
    // with XK_c.
    for (int i = 0; i < 26; ++i) t.push_back({uint16_t(0x41 + i), {uint32_t(XK_a + i)}});
    for (int i = 0; i < 10; ++i) t.push_back({uint16_t(0x30 + i), {uint32_t(XK_0 + i)}});
    for (int i = 0; i < 24; ++i) t.push_back({uint16_t(0x70 + i), {uint32_t(XK_F1 + i)}});
    // Each keypad digit is also its Num Lock off key, so the hotkey works in either state.
    static constexpr std::array<uint32_t, 10> kKeypadOff = {
        XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next,  XK_KP_Left,
        XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,    XK_KP_Prior};
    // The digit indexes kKeypadOff, so that array has to stay in the order 0 to 9: i = 7 pairs
    // 0x67 with XK_KP_7 and XK_KP_Home.
    for (int i = 0; i < 10; ++i)
        t.push_back({uint16_t(0x60 + i), {uint32_t(XK_KP_0 + i), kKeypadOff[i]}});
    // The main block's Home, arrows and the like have keysyms of their own, apart from the
    // keypad's: XK_Home leads to 0x24, XK_KP_Home to 0x67.
    const std::vector<KeyKeysyms> rest = {
        {0x6A, {XK_KP_Multiply}},
        {0x6B, {XK_KP_Add}},
        {0x6C, {XK_KP_Separator}},
        {0x6D, {XK_KP_Subtract}},
        {0x6E, {XK_KP_Decimal, XK_KP_Delete}},
        {0x6F, {XK_KP_Divide}},
        {0x25, {XK_Left}},
        {0x26, {XK_Up}},
        {0x27, {XK_Right}},
        {0x28, {XK_Down}},
        {0x24, {XK_Home}},
        {0x23, {XK_End}},
        {0x21, {XK_Prior}},
        {0x22, {XK_Next}},
        {0x2D, {XK_Insert}},
        {0x2E, {XK_Delete}},
        {0x20, {XK_space}},
        {0x13, {XK_Pause}},
        {0x1B, {XK_Escape}},
        {0x09, {XK_Tab}},
        // One code for both Enter keys, as on the desktops set.ini comes from.
        {0x0D, {XK_Return, XK_KP_Enter}},
        {0x08, {XK_BackSpace}},
        {0xBA, {XK_semicolon}},
        {0xBB, {XK_equal}},
        {0xBC, {XK_comma}},
        {0xBD, {XK_minus}},
        {0xBE, {XK_period}},
        {0xBF, {XK_slash}},
        {0xC0, {XK_grave}},
        {0xDB, {XK_bracketleft}},
        {0xDC, {XK_backslash}},
        {0xDD, {XK_bracketright}},
        {0xDE, {XK_apostrophe}},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// Built at the first call and unchanged after it, so both lookups can walk the same table by
// reference.
const std::vector<KeyKeysyms>& Table() {
    static const std::vector<KeyKeysyms> table = BuildTable();
    return table;
}

}  // namespace

// Each code has one entry, so the first match holds all its keysyms.
std::vector<uint32_t> KeysymsForVk(uint16_t vk) {
    for (const KeyKeysyms& k : Table())
        if (k.vk == vk) return k.keysyms;
    return {};
}

uint16_t VkForKeysym(uint32_t keysym) {
    constexpr uint32_t kUpperA = 0x41, kUpperZ = 0x5A, kLowerA = 0x61;  // XK_A, XK_Z, XK_a
    // Q comes as 0x51, becomes 0x71 and finds code 0x51. Only letters may be shifted:
    // XK_bracketleft (0x5B) would turn into 0x7B, which the table lacks.
    if (keysym >= kUpperA && keysym <= kUpperZ) keysym += kLowerA - kUpperA;
    for (const KeyKeysyms& k : Table())
        for (uint32_t s : k.keysyms)
            if (s == keysym) return k.vk;
    // No entry has the code 0, so it cannot be mistaken for a key.
    return 0;
}

}  // namespace mivo
