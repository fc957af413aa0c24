// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/values.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "settings/errors.h"
#include "settings/name_list.h"

namespace mivo {

// Converts the value texts of set.ini to integers, colours and class lists, and back. A colour
// text is looked up in this table first and then goes through the integer parser, so a bad colour
// and a bad number end in the same ConvertError. Both list readers leave the splitting to
// NameList, and ClassListValue builds text for that same split. Lookups run from the top, so the
// order of entries would decide between two with equal values.
const std::array<ColorName, 52> kColorTable = {{
    {"clBlack", 0x00000000},
    {"clMaroon", 0x00000080},
    {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},
    {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},
    {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},
    {"clLime", 0x0000FF00},
    {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},
    {"clFuchsia", 0x00FF00FF},
    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0},
    {"clSkyBlue", 0x00F0CAA6},
    {"clCream", 0x00F0FBFF},
    {"clMedGray", 0x00A4A0A0},
    {"clActiveBorder", 0xFF00000A},
    {"clActiveCaption", 0xFF000002},
    {"clAppWorkSpace", 0xFF00000C},
    {"clBackground", 0xFF000001},
    {"clBtnFace", 0xFF00000F},
    {"clBtnHighlight", 0xFF000014},
    {"clBtnShadow", 0xFF000010},
    {"clBtnText", 0xFF000012},
    {"clCaptionText", 0xFF000009},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clGrayText", 0xFF000011},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clHotLight", 0xFF00001A},
    {"clInactiveBorder", 0xFF00000B},
    {"clInactiveCaption", 0xFF000003},
    {"clInactiveCaptionText", 0xFF000013},
    {"clInfoBk", 0xFF000018},
    {"clInfoText", 0xFF000017},
    {"clMenu", 0xFF000004},
    {"clMenuBar", 0xFF00001E},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuText", 0xFF000007},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", 0xFF000000},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clWindowText", 0xFF000008},
}};

namespace {

// Gives -1 for anything but a hexadecimal digit; callers must test for it before using the result
// as unsigned.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    // Equal lengths are what let the loop index `b` by the size of `a`.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// Moves `i` past spaces, sign and prefix in that order, then demands digits up to the end, so "5 "
// and "1.5" are refused.
std::optional<int32_t> ParseInteger(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    // Steps over either sign, but only once: in "+-5" the minus is then met as a digit and
    // refused.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Without this "", "-" and "$" would come out as 0.
    if (i == n) return std::nullopt;
    if (hex) {
        uint32_t value = 0;
        for (; i < n; ++i) {
            int d = HexDigit(text[i]);
            // Tested before the shift: above 0x0FFFFFFF the top four bits are in use and another
            // digit would push them out. "$FFFFFFFF" passes, a ninth digit after it does not, and
            // leading zeros cost nothing.
            if (d < 0 || value > 0x0FFFFFFFu) return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        // All 32 bits are usable: a set top bit is the negative number with those bits.
        return static_cast<int32_t>(negative ? 0u - value : value);
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t value = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checking after each digit keeps `value` small enough that 64 bits cannot overflow,
        // however long the text is.
        if (value > limit) return std::nullopt;
    }
    // Negated in 64 bits, because 2147483648 does not fit in an int32_t before the sign is
    // applied.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

int32_t StrToInt(std::string_view text) {
    std::optional<int32_t> value = ParseInteger(text);
    if (!value) throw ConvertError(text);
    return *value;
}

std::string ColorToText(Color color) {
    const auto bits = static_cast<uint32_t>(color);
    for (const ColorName& entry : kColorTable)
        if (entry.value == bits) return std::string(entry.name);
    // Exactly "$", eight digits and the closing zero.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(bits));
    return buffer;
}

// "cllime" and "$0000FF00" both give 65280, which ColorToText writes as "clLime".
Color TextToColor(std::string_view text) {
    for (const ColorName& entry : kColorTable)
        if (SameNameIgnoringCase(entry.name, text)) return static_cast<Color>(entry.value);
    return StrToInt(text);
}

std::vector<std::string> SplitClassList(std::string_view value) {
    // The text is passed without an owner, which is enough because `value` outlives the list; the
    // strings returned are copies.
    const NameList list = NameList::Split(SharedText(nullptr, value));
    return std::vector<std::string>(list.begin(), list.end());
}

std::string JoinClassList(std::string_view value, char separator) {
    // The names are apart in the value, a break at least between two: it is room enough.
    const NameList list = NameList::Split(SharedText(nullptr, value));
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Put before each name but the first, so "|A|B" gives A and B with one separator and none
        // at the end.
        if (i > 0) text += separator;
        text.append(list[i]);
    }
    return text;
}

// Each line is copied in runs that break off only where a lone quotation mark is replaced:
// "A\nB\n" gives "|A|B".
std::string ClassListValue(std::string_view lines) {
    if (lines.empty()) return {};
    // Removes one break only, so "A\n\n" still has an empty second line and gives "|A|".
    if (lines.back() == '\n') lines.remove_suffix(1);
    std::string value;
    value.reserve(lines.size() + lines.size() / 16 + 1);
    std::size_t start = 0;
    for (;;) {
        // `find` gives npos on the last line, and `min` turns that into the end of the text.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string_view line = lines.substr(start, end - start);
        value += '|';
        // A mark has its partner when another of its kind follows in the line: only the last
        // of each kind can be without one.
        const std::size_t lastSingle = line.rfind('\''), lastDouble = line.rfind('"');
        std::size_t copied = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c != '\'' && c != '"') continue;
            if (i != (c == '\'' ? lastSingle : lastDouble)) {
                // A later mark of the same kind exists here, so `find` cannot fail. The loop's own
                // step then passes the partner, and marks of the other kind in between stay as
                // typed.
                i = line.find(c, i + 1);  // the quoted stretch, to its partner
                continue;
            }
            value.append(line, copied, i - copied);
            value += c == '\'' ? "\u2019" : "\u201D";
            // `copied` is where the bytes not yet appended begin; quoted stretches simply stay in
            // that pending run.
            copied = i + 1;
        }
        // The rest of the line, or all of it when no mark was replaced.
        value.append(line, copied);
        if (end == lines.size()) break;
        start = end + 1;
    }
    return value;
}

// The bytes are compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would count
// as negative and be trimmed as blanks. Text of blanks alone gives empty text.
std::string TrimText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace mivo
