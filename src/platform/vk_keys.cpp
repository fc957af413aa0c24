// SPDX-License-Identifier: GPL-3.0-or-later
#include "vk_keys.h"

#include <string>
#include <vector>

namespace mivo {
namespace {

// Translates hotkey keys between virtual-key codes, display names and Qt keys. One table, built on
// first use and then constant, serves every direction by linear search. Going from a Qt key to a
// code, the table is searched first and the alias list second, so aliases only fill gaps. A key
// found in neither gives an empty name, Qt::Key_unknown or 0.
struct VkKey {
    uint16_t vk;
    std::string name;
    Qt::Key qtKey;
    bool keypad = false;
};

std::vector<VkKey> BuildTable() {
    std::vector<VkKey> t;
    // Codes, letters and Qt keys all run in step, so one offset serves the three: i = 5 gives
    // 0x46, "F" and Qt::Key_F.
    for (int i = 0; i < 26; ++i)
        t.push_back({uint16_t(0x41 + i), std::string(1, char('A' + i)), Qt::Key(Qt::Key_A + i)});
    for (int i = 0; i < 10; ++i)
        t.push_back({uint16_t(0x30 + i), std::string(1, char('0' + i)), Qt::Key(Qt::Key_0 + i)});
    // The name counts from 1, the code from 0x70: i = 3 gives 0x73 and "F4".
    for (int i = 0; i < 24; ++i)
        t.push_back({uint16_t(0x70 + i), "F" + std::to_string(i + 1), Qt::Key(Qt::Key_F1 + i)});
    // These share their Qt keys with the main digits; only the keypad flag tells 0x65 from 0x35,
    // both Qt::Key_5.
    for (int i = 0; i < 10; ++i)
        t.push_back({uint16_t(0x60 + i), "Num " + std::to_string(i), Qt::Key(Qt::Key_0 + i), true});
    const std::vector<VkKey> rest = {
        {0x6A, "Num *", Qt::Key_Asterisk, true},
        {0x6B, "Num +", Qt::Key_Plus, true},
        {0x6C, "Num ,", Qt::Key_Comma, true},
        {0x6D, "Num -", Qt::Key_Minus, true},
        {0x6E, "Num .", Qt::Key_Period, true},
        {0x6F, "Num /", Qt::Key_Slash, true},
        {0x25, "Left", Qt::Key_Left},
        {0x26, "Up", Qt::Key_Up},
        {0x27, "Right", Qt::Key_Right},
        {0x28, "Down", Qt::Key_Down},
        {0x24, "Home", Qt::Key_Home},
        {0x23, "End", Qt::Key_End},
        {0x21, "PgUp", Qt::Key_PageUp},
        {0x22, "PgDn", Qt::Key_PageDown},
        {0x2D, "Ins", Qt::Key_Insert},
        {0x2E, "Del", Qt::Key_Delete},
        {0x20, "Space", Qt::Key_Space},
        {0x13, "Pause", Qt::Key_Pause},
        {0x1B, "Esc", Qt::Key_Escape},
        {0x09, "Tab", Qt::Key_Tab},
        // One code for both Enter keys, as on the desktops set.ini comes from.
        {0x0D, "Enter", Qt::Key_Return},
        {0x08, "Backspace", Qt::Key_Backspace},
        {0xBA, ";", Qt::Key_Semicolon},
        {0xBB, "=", Qt::Key_Equal},
        {0xBC, ",", Qt::Key_Comma},
        {0xBD, "-", Qt::Key_Minus},
        {0xBE, ".", Qt::Key_Period},
        {0xBF, "/", Qt::Key_Slash},
        {0xC0, "`", Qt::Key_QuoteLeft},
        {0xDB, "[", Qt::Key_BracketLeft},
        {0xDC, "\\", Qt::Key_Backslash},
        {0xDD, "]", Qt::Key_BracketRight},
        {0xDE, "'", Qt::Key_Apostrophe},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

const std::vector<VkKey>& Table() {
    // Never changed after it is built, so the pointers from Find and the views from VkDisplayName
    // stay valid.
    static const std::vector<VkKey> table = BuildTable();
    return table;
}

const VkKey* Find(uint16_t vk) {
    for (const VkKey& k : Table())
        if (k.vk == vk) return &k;
    return nullptr;
}

// Qt keys that are another face of a key in the table: the keypad with Num Lock off, the
// shifted characters of a US keyboard, Shift+Tab and the keypad's Enter.
struct QtAlias {
    Qt::Key qtKey;
    // Compared exactly, so a key that may come with or without the keypad modifier needs two
    // entries, as Qt::Key_Enter has.
    bool keypad;
    uint16_t vk;
};
// Qt::Key_End with the keypad flag is 0x61, the code of "Num 1"; without it the table already
// answers 0x23.
constexpr QtAlias kQtAliases[] = {
    {Qt::Key_Insert, true, 0x60},   {Qt::Key_End, true, 0x61},      {Qt::Key_Down, true, 0x62},
    {Qt::Key_PageDown, true, 0x63}, {Qt::Key_Left, true, 0x64},     {Qt::Key_Clear, true, 0x65},
    {Qt::Key_Right, true, 0x66},    {Qt::Key_Home, true, 0x67},     {Qt::Key_Up, true, 0x68},
    {Qt::Key_PageUp, true, 0x69},   {Qt::Key_Delete, true, 0x6E},   {Qt::Key_Enter, true, 0x0D},
    {Qt::Key_Enter, false, 0x0D},   {Qt::Key_Backtab, false, 0x09},
    {Qt::Key_ParenRight, false, 0x30}, {Qt::Key_Exclam, false, 0x31}, {Qt::Key_At, false, 0x32},
    {Qt::Key_NumberSign, false, 0x33}, {Qt::Key_Dollar, false, 0x34},
    {Qt::Key_Percent, false, 0x35}, {Qt::Key_AsciiCircum, false, 0x36},
    {Qt::Key_Ampersand, false, 0x37}, {Qt::Key_Asterisk, false, 0x38},
    {Qt::Key_ParenLeft, false, 0x39}, {Qt::Key_Colon, false, 0xBA}, {Qt::Key_Plus, false, 0xBB},
    {Qt::Key_Less, false, 0xBC},    {Qt::Key_Underscore, false, 0xBD},
    {Qt::Key_Greater, false, 0xBE}, {Qt::Key_Question, false, 0xBF},
    {Qt::Key_AsciiTilde, false, 0xC0}, {Qt::Key_BraceLeft, false, 0xDB},
    {Qt::Key_Bar, false, 0xDC},     {Qt::Key_BraceRight, false, 0xDD},
    {Qt::Key_QuoteDbl, false, 0xDE},
};

}  // namespace

std::string_view VkDisplayName(uint16_t vk) {
    const VkKey* k = Find(vk);
    return k ? std::string_view(k->name) : std::string_view();
}

QKeyCombination QtKeyForVk(uint16_t vk) {
    const VkKey* k = Find(vk);
    if (!k) return QKeyCombination(Qt::Key_unknown);
    // Keeping the keypad flag lets VkForQtKey turn the result back into the same code.
    return QKeyCombination(k->keypad ? Qt::KeypadModifier : Qt::NoModifier, k->qtKey);
}

uint16_t VkForQtKey(QKeyCombination key) {
    const bool keypad = key.keyboardModifiers().testFlag(Qt::KeypadModifier);
    // Key and flag must both match: Qt::Key_Plus from the keypad is found here as 0x6B, while the
    // main block's falls through to the aliases and gives 0xBB.
    for (const VkKey& k : Table())
        if (k.qtKey == key.key() && k.keypad == keypad) return k.vk;
    for (const QtAlias& a : kQtAliases)
        if (a.qtKey == key.key() && a.keypad == keypad) return a.vk;
    return 0;
}

}  // namespace mivo
