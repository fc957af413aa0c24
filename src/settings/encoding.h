// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte-level text helpers for set.ini: UTF-8 checks and the GB18030 code page.
#include <cstddef>
#include <string>
#include <string_view>

namespace mivo::encoding {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

bool IsValidUtf8(std::string_view s);

// Well-formed UTF-8 but for a few stray bytes: at most one in twenty of the bytes from 0x80
// up stands outside a well-formed sequence. Text in GB18030 has many more (most of its
// characters are no UTF-8), so a UTF-8 file with a byte gone wrong still reads as UTF-8.
bool IsMostlyUtf8(std::string_view s);

// The counts IsMostlyUtf8 decides on: bytes from 0x80 up, and those of them outside any
// well-formed sequence (none: the text is valid UTF-8).
struct Utf8Survey {
    std::size_t high = 0, stray = 0;
    bool Mostly() const { return stray * 20 <= high; }
};
Utf8Survey SurveyUtf8(std::string_view s);
// The same, stopping as soon as the bytes can no longer be mostly UTF-8 (a code-page-936
// file tells within its first tenth): Mostly() and whether stray is 0 are as for the whole
// text, the counts themselves only then.
Utf8Survey SurveyUtf8UntilDecided(std::string_view s);

// Bytes that are well-formed UTF-8 and GB18030 alike (a short code-page-936 text often is:
// "魏魏" is ce ba ce ba, which UTF-8 reads as "κκ"): true when the GB18030 reading gives the
// more plausible text. Each reading is scored by the characters it gives: common Chinese
// characters count most, then other Chinese, full-width punctuation and accented Latin letters
// (within a Latin word above all); Greek, Cyrillic and kana count nothing, and rare
// extension characters, user-defined codes and control characters count against. Ties and
// text GB18030 cannot decode read as UTF-8. Looks at most at the first 64 KiB from the first
// non-ASCII byte: a file that long has told its encoding well before.
bool Gb18030ReadsBetter(std::string_view validUtf8);

// How bytes without a byte-order mark are read: UTF-8 but for a few stray bytes is UTF-8,
// other bytes are GB18030, and bytes that are both take the more plausible reading.
bool ReadsAsGb18030(std::string_view bytes, const Utf8Survey& survey);

// A whole text file as set.ini is read, made UTF-8: after a byte-order mark UTF-8, else in
// the encoding ReadsAsGb18030 finds; stray bytes become U+FFFD.
std::string DecodeTextFile(std::string_view bytes);

// Every byte that is not part of a well-formed sequence becomes U+FFFD.
std::string SanitizeUtf8(std::string_view s);

// GB18030 bytes to UTF-8; bytes that do not decode become U+FFFD, one per byte.
std::string Gb18030ToUtf8(std::string_view raw);

// Well-formed UTF-8 to GB18030; a character the converter cannot map is written as U+FFFD.
std::string Utf8ToGb18030(std::string_view text);

}  // namespace mivo::encoding
