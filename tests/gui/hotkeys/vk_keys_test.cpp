// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vk_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/x11/keysyms.h"

namespace mivo {
namespace {

// Every key a hotkey field can produce, by the codes set.ini stores.
std::set<uint16_t> ExpectedCodes() {
    std::set<uint16_t> codes;
    auto range = [&](uint16_t first, uint16_t last) {
        for (int vk = first; vk <= last; ++vk) codes.insert(uint16_t(vk));
    };
    range(0x41, 0x5A);  // A-Z
    range(0x30, 0x39);  // 0-9
    range(0x70, 0x87);  // F1-F24
    range(0x60, 0x6F);  // keypad digits and operators
    range(0x21, 0x28);  // PgUp PgDn End Home and the arrows
    range(0xBA, 0xC0);  // ; = , - . / `
    range(0xDB, 0xDE);  // [ \ ] '
    // Single codes outside the ranges, among them 0x2D (Insert), 0x2E (Del), 0x09 (Tab) and 0x0D
    // (Enter).
    codes.insert({0x2D, 0x2E, 0x20, 0x13, 0x1B, 0x09, 0x0D, 0x08});
    return codes;
}

TEST(VkKeys, EveryHotkeyKeyAndNoOtherHasKeysyms) {
    const std::set<uint16_t> expected = ExpectedCodes();
    // Tries all 65536 codes, so a surplus entry in the table fails just as a missing one does. The
    // counter is an int because a uint16_t would wrap from 0xFFFF to 0 and the loop would not end.
    for (int vk = 0; vk <= 0xFFFF; ++vk) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(!KeysymsForVk(uint16_t(vk)).empty(), expected.contains(uint16_t(vk)));
    }
}

TEST(VkKeys, EveryKeyRoundTripsThroughItsKeysymsAndItsQtKey) {
    for (uint16_t vk : ExpectedCodes()) {
        SCOPED_TRACE(vk);
        // Each keysym must lead back to the code it came from, which also means that no two codes
        // may share one.
        for (uint32_t keysym : KeysymsForVk(vk)) EXPECT_EQ(VkForKeysym(keysym), vk) << keysym;
        EXPECT_NE(QtKeyForVk(vk).key(), Qt::Key_unknown);
        EXPECT_EQ(VkForQtKey(QtKeyForVk(vk)), vk);
        EXPECT_FALSE(VkDisplayName(vk).empty());
    }
}

TEST(VkKeys, KeysymsOfSampleKeys) {
    using K = std::vector<uint32_t>;
    EXPECT_EQ(KeysymsForVk(115), K{XK_F4});
    EXPECT_EQ(KeysymsForVk(114), K{XK_F3});
    EXPECT_EQ(KeysymsForVk(117), K{XK_F6});
    EXPECT_EQ(KeysymsForVk(0x87), K{XK_F24});
    // Letters list only the lower-case keysym; VkForKeysym takes the upper-case one as well.
    EXPECT_EQ(KeysymsForVk(0x4B), K{XK_k});
    EXPECT_EQ(KeysymsForVk(0x30), K{XK_0});
    // The order counts in this comparison: the keysym with Num Lock on comes first, then the one
    // with it off.
    EXPECT_EQ(KeysymsForVk(0x60), (K{XK_KP_0, XK_KP_Insert}));
    EXPECT_EQ(KeysymsForVk(0x65), (K{XK_KP_5, XK_KP_Begin}));
    EXPECT_EQ(KeysymsForVk(0x6E), (K{XK_KP_Decimal, XK_KP_Delete}));
    EXPECT_EQ(KeysymsForVk(0x0D), (K{XK_Return, XK_KP_Enter}));
    EXPECT_EQ(KeysymsForVk(0x21), K{XK_Prior});
    EXPECT_EQ(KeysymsForVk(0xC0), K{XK_grave});
    EXPECT_EQ(KeysymsForVk(0xDE), K{XK_apostrophe});
}

TEST(VkKeys, KeysOfKeysyms) {
    EXPECT_EQ(VkForKeysym(XK_K), 0x4B);  // upper case as lower
    EXPECT_EQ(VkForKeysym(XK_k), 0x4B);
    // What keypad 1 gives with Num Lock off, hence the same code as the digit.
    EXPECT_EQ(VkForKeysym(XK_KP_End), 0x61);
    EXPECT_EQ(VkForKeysym(XK_KP_Enter), 0x0D);
    EXPECT_EQ(VkForKeysym(XK_Shift_L), 0);
    // A shifted character has no code as a keysym, whereas VkForQtKey takes Qt::Key_Exclam to
    // 0x31.
    EXPECT_EQ(VkForKeysym(XK_exclam), 0);
    EXPECT_EQ(VkForKeysym(0), 0);
}

TEST(VkKeys, DisplayNames) {
    // The last two codes belong to no hotkey key and have an empty name.
    const std::pair<uint16_t, std::string_view> cases[] = {
        {115, "F4"},     {0x87, "F24"},   {0x41, "A"},     {0x39, "9"},
        {0x60, "Num 0"}, {0x6A, "Num *"}, {0x6F, "Num /"}, {0x21, "PgUp"},
        {0x22, "PgDn"},  {0x2E, "Del"},   {0x0D, "Enter"}, {0xBA, ";"},
        {0xDC, "\\"},    {0xDE, "'"},     {0xFF, ""},      {0x07, ""},
    };
    for (auto [vk, name] : cases) EXPECT_EQ(VkDisplayName(vk), name) << vk;
}

TEST(VkKeys, QtKeysToCodes) {
    const Qt::KeyboardModifier kp = Qt::KeypadModifier;
    // The keypad modifier decides between keys that share a Qt key value: Key_Minus is 0xBD by
    // itself and 0x6D with the modifier. Keys that cannot be a hotkey give 0.
    const std::pair<QKeyCombination, uint16_t> cases[] = {
        {Qt::Key_F4, 115},
        {Qt::Key_F24, 0x87},
        {Qt::Key_K, 0x4B},
        {Qt::Key_0, 0x30},
        {kp | Qt::Key_0, 0x60},
        {kp | Qt::Key_Insert, 0x60},  // keypad with Num Lock off
        {kp | Qt::Key_Clear, 0x65},
        {kp | Qt::Key_Delete, 0x6E},
        {Qt::Key_Insert, 0x2D},
        {kp | Qt::Key_Asterisk, 0x6A},
        {Qt::Key_Asterisk, 0x38},  // Shift+8
        {kp | Qt::Key_Minus, 0x6D},
        {Qt::Key_Minus, 0xBD},
        {kp | Qt::Key_Comma, 0x6C},
        {Qt::Key_Comma, 0xBC},
        {Qt::Key_Colon, 0xBA},
        {Qt::Key_Exclam, 0x31},
        {Qt::Key_Bar, 0xDC},
        {Qt::Key_Backtab, 0x09},
        {kp | Qt::Key_Enter, 0x0D},
        {Qt::Key_Return, 0x0D},
        {Qt::Key_QuoteLeft, 0xC0},
        {Qt::ShiftModifier | Qt::Key_F4, 115},  // only the keypad modifier counts
        {Qt::Key_Shift, 0},
        {Qt::Key_F25, 0},
        {Qt::Key_unknown, 0},
    };
    for (auto [key, vk] : cases) EXPECT_EQ(VkForQtKey(key), vk) << key.toCombined();
}

TEST(VkKeys, CodesToQtKeys) {
    EXPECT_EQ(QtKeyForVk(115), QKeyCombination(Qt::Key_F4));
    EXPECT_EQ(QtKeyForVk(0x41), QKeyCombination(Qt::Key_A));
    // The keypad modifier must be part of the result: Key_0 without it would lead back to 0x30
    // instead of 0x60.
    EXPECT_EQ(QtKeyForVk(0x60), Qt::KeypadModifier | Qt::Key_0);
    EXPECT_EQ(QtKeyForVk(0x6B), Qt::KeypadModifier | Qt::Key_Plus);
    EXPECT_EQ(QtKeyForVk(0xBB), QKeyCombination(Qt::Key_Equal));
    EXPECT_EQ(QtKeyForVk(0x22), QKeyCombination(Qt::Key_PageDown));
    // A code outside the table gives Key_unknown, which VkForQtKey turns into 0.
    EXPECT_EQ(QtKeyForVk(0xFF).key(), Qt::Key_unknown);
}

}  // namespace
}  // namespace mivo
