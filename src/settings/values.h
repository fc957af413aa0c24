// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Value syntax of set.ini: integers, colour texts and class lists.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// The integer syntax: leading spaces, an optional sign, decimal or "$"/"x"/"0x" hexadecimal
// (all 32 bits usable), nothing after the last digit. nullopt when the text is not an integer.
std::optional<int32_t> ParseInteger(std::string_view text);

// The same, throwing ConvertError with the text when it is not an integer.
int32_t StrToInt(std::string_view text);

// A colour as stored: $00BBGGRR for plain colours, $FF0000nn for system colours,
// clDefault $20000000, clNone $1FFFFFFF.
using Color = int32_t;

struct ColorName {
    std::string_view name;
    uint32_t value;
};
extern const std::array<ColorName, 52> kColorTable;

// Colour-to-text rule: the first table name with that value, else "$" and eight upper-case
// hexadecimal digits.
std::string ColorToText(Color color);
// Text-to-colour rule: a table name (A-Z compared without case), else the integer syntax;
// throws ConvertError otherwise.
Color TextToColor(std::string_view text);

inline Color RgbColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<Color>(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16));
}
inline bool IsSystemColor(Color c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u; }

// Split rule of a class-list value ("|A|B|C"): names in order, empty names dropped, quoted
// stretches kept whole, blanks kept. Works on UTF-8 characters.
std::vector<std::string> SplitClassList(std::string_view value);
// The same names in one text, `separator` between them (the editor's memo takes them one a
// line): no string is made for each name.
std::string JoinClassList(std::string_view value, char separator);

// The class-list value that stores `lines`, names one a line ("\n" between them; a final
// line break ends the last line and adds none): "|" before each line, and each written so
// that the split rule reads it back as it was typed. A quotation mark whose partner does not
// follow in the same line would open a stretch that swallows the names after it; it is
// written as its typographic form instead (' as U+2019, " as U+201D), which reads as an
// ordinary character. A "|" outside quotes is what it is in the file: a break between names.
std::string ClassListValue(std::string_view lines);

// Blanks and control characters (<= U+0020) removed at both ends.
std::string TrimText(std::string_view text);

}  // namespace mivo
