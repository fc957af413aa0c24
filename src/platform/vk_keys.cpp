/*
 * Translates between virtual-key codes, X keysyms, Qt keys and display names, with one table
 * behind all of it. The table is built at the first lookup and not changed afterwards. Lookups by
 * code go through Find; those by keysym or Qt key scan the rows themselves. A Qt key without a row
 * of its own gets a second chance in the alias list. No row has code 0, so 0 can mean "no such
 * key".
 */
#include "vk_keys.h"

#ifdef _WIN32
// Windows keys are registered by their virtual-key code: the X keysyms are not needed.
#define KEYSYMS(...) {}
#else
#include <X11/keysym.h>
// Variadic because a row may list two keysyms separated by a comma. The Windows form drops its
// arguments, so the XK_ names need not exist there.
#define KEYSYMS(...) {__VA_ARGS__}
#endif

#include <array>
#include <string>

namespace mivo {
namespace {

// A row is told from the others by vk, and also by qtKey together with keypad: 0x30 and 0x60 both
// have Qt::Key_0 and differ only in the flag.
struct VkKey {
    uint16_t vk;
    std::string name;
    std::vector<uint32_t> keysyms;
    Qt::Key qtKey;
    bool keypad = false;
};

std::vector<VkKey> BuildTable() {
    std::vector<VkKey> t;
    // Letters are stored with their lower-case keysym only; VkForKeysym folds capitals to match.
    // For i = 2 the row is 0x43, "C", XK_c, Qt::Key_C.
    for (int i = 0; i < 26; ++i)
        t.push_back({uint16_t(0x41 + i), std::string(1, char('A' + i)), KEYSYMS(uint32_t(XK_a + i)),
                     Qt::Key(Qt::Key_A + i)});
    for (int i = 0; i < 10; ++i)
        t.push_back({uint16_t(0x30 + i), std::string(1, char('0' + i)), KEYSYMS(uint32_t(XK_0 + i)),
                     Qt::Key(Qt::Key_0 + i)});
    for (int i = 0; i < 24; ++i)
        t.push_back({uint16_t(0x70 + i), "F" + std::to_string(i + 1), KEYSYMS(uint32_t(XK_F1 + i)),
                     Qt::Key(Qt::Key_F1 + i)});
#ifndef _WIN32
    // Each keypad digit is also its Num Lock off key, so the hotkey works in either state.
    static constexpr std::array<uint32_t, 10> kKeypadOff = {
        XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next,  XK_KP_Left,
        XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,    XK_KP_Prior};
#endif
    // For i = 7 the row is 0x67, "Num 7", with XK_KP_7 and XK_KP_Home. kKeypadOff must therefore
    // stay in digit order from 0 to 9.
    for (int i = 0; i < 10; ++i)
        t.push_back({uint16_t(0x60 + i), "Num " + std::to_string(i),
                     KEYSYMS(uint32_t(XK_KP_0 + i), kKeypadOff[i]), Qt::Key(Qt::Key_0 + i), true});
    // Keys whose codes follow no common run. A row that leaves out the last value belongs to the
    // main block.
    const std::vector<VkKey> rest = {
        {0x6A, "Num *", KEYSYMS(XK_KP_Multiply), Qt::Key_Asterisk, true},
        {0x6B, "Num +", KEYSYMS(XK_KP_Add), Qt::Key_Plus, true},
        {0x6C, "Num ,", KEYSYMS(XK_KP_Separator), Qt::Key_Comma, true},
        {0x6D, "Num -", KEYSYMS(XK_KP_Subtract), Qt::Key_Minus, true},
        {0x6E, "Num .", KEYSYMS(XK_KP_Decimal, XK_KP_Delete), Qt::Key_Period, true},
        {0x6F, "Num /", KEYSYMS(XK_KP_Divide), Qt::Key_Slash, true},
        {0x25, "Left", KEYSYMS(XK_Left), Qt::Key_Left},
        {0x26, "Up", KEYSYMS(XK_Up), Qt::Key_Up},
        {0x27, "Right", KEYSYMS(XK_Right), Qt::Key_Right},
        {0x28, "Down", KEYSYMS(XK_Down), Qt::Key_Down},
        {0x24, "Home", KEYSYMS(XK_Home), Qt::Key_Home},
        {0x23, "End", KEYSYMS(XK_End), Qt::Key_End},
        {0x21, "PgUp", KEYSYMS(XK_Prior), Qt::Key_PageUp},
        {0x22, "PgDn", KEYSYMS(XK_Next), Qt::Key_PageDown},
        {0x2D, "Ins", KEYSYMS(XK_Insert), Qt::Key_Insert},
        {0x2E, "Del", KEYSYMS(XK_Delete), Qt::Key_Delete},
        {0x20, "Space", KEYSYMS(XK_space), Qt::Key_Space},
        {0x13, "Pause", KEYSYMS(XK_Pause), Qt::Key_Pause},
        {0x1B, "Esc", KEYSYMS(XK_Escape), Qt::Key_Escape},
        {0x09, "Tab", KEYSYMS(XK_Tab), Qt::Key_Tab},
        // One code for both Enter keys, as on the desktops set.ini comes from.
        {0x0D, "Enter", KEYSYMS(XK_Return, XK_KP_Enter), Qt::Key_Return},
        {0x08, "Backspace", KEYSYMS(XK_BackSpace), Qt::Key_Backspace},
        {0xBA, ";", KEYSYMS(XK_semicolon), Qt::Key_Semicolon},
        {0xBB, "=", KEYSYMS(XK_equal), Qt::Key_Equal},
        {0xBC, ",", KEYSYMS(XK_comma), Qt::Key_Comma},
        {0xBD, "-", KEYSYMS(XK_minus), Qt::Key_Minus},
        {0xBE, ".", KEYSYMS(XK_period), Qt::Key_Period},
        {0xBF, "/", KEYSYMS(XK_slash), Qt::Key_Slash},
        {0xC0, "`", KEYSYMS(XK_grave), Qt::Key_QuoteLeft},
        {0xDB, "[", KEYSYMS(XK_bracketleft), Qt::Key_BracketLeft},
        {0xDC, "\\", KEYSYMS(XK_backslash), Qt::Key_Backslash},
        {0xDD, "]", KEYSYMS(XK_bracketright), Qt::Key_BracketRight},
        {0xDE, "'", KEYSYMS(XK_apostrophe), Qt::Key_Apostrophe},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// The static is initialised once, even with several threads calling, and lives until the program
// ends, so pointers and views into its rows stay valid.
const std::vector<VkKey>& Table() {
    static const std::vector<VkKey> table = BuildTable();
    return table;
}

// Null for a code without a row; callers check before use.
const VkKey* Find(uint16_t vk) {
    for (const VkKey& k : Table())
        if (k.vk == vk) return &k;
    return nullptr;
}

// Qt keys that are another face of a key in the table: the keypad with Num Lock off, the
// shifted characters of a US keyboard, Shift+Tab and the keypad's Enter.
struct QtAlias {
    Qt::Key qtKey;
    bool keypad;
    uint16_t vk;
};
// No pair of qtKey and keypad here repeats one of the table's: Qt::Key_Asterisk with the keypad
// flag is row 0x6A, without it the alias for 0x38, the 8 key.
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

// On Windows the list is empty for known codes too, as the rows carry no keysyms there.
std::vector<uint32_t> KeysymsForVk(uint16_t vk) {
    const VkKey* k = Find(vk);
    return k ? k->keysyms : std::vector<uint32_t>{};
}

uint16_t VkForKeysym(uint32_t keysym) {
    // Written as numbers because the XK_ names are not defined on Windows. Example: 0x51 (Q)
    // becomes 0x71 (q), which finds the row of code 0x51.
    constexpr uint32_t kUpperA = 0x41, kUpperZ = 0x5A, kLowerA = 0x61;  // XK_A, XK_Z, XK_a
    if (keysym >= kUpperA && keysym <= kUpperZ) keysym += kLowerA - kUpperA;
    for (const VkKey& k : Table())
        for (uint32_t s : k.keysyms)
            if (s == keysym) return k.vk;
    return 0;
}

// The view points into the table's own string, so it outlives the call without a copy.
std::string_view VkDisplayName(uint16_t vk) {
    const VkKey* k = Find(vk);
    return k ? std::string_view(k->name) : std::string_view();
}

QKeyCombination QtKeyForVk(uint16_t vk) {
    const VkKey* k = Find(vk);
    if (!k) return QKeyCombination(Qt::Key_unknown);
    return QKeyCombination(k->keypad ? Qt::KeypadModifier : Qt::NoModifier, k->qtKey);
}

// Num Lock off keypad 7 arrives as Qt::Key_Home with the keypad modifier: the table's Home row
// lacks the flag, so the alias gives 0x67. Feeding in what QtKeyForVk returned for a table code
// gives that code back.
uint16_t VkForQtKey(QKeyCombination key) {
    const bool keypad = key.keyboardModifiers().testFlag(Qt::KeypadModifier);
    for (const VkKey& k : Table())
        if (k.qtKey == key.key() && k.keypad == keypad) return k.vk;
    for (const QtAlias& a : kQtAliases)
        if (a.qtKey == key.key() && a.keypad == keypad) return a.vk;
    return 0;
}

}  // namespace mivo
