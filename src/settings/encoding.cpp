// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/encoding.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include "settings/gb18030.h"
#include <algorithm>

namespace mivo::encoding {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace


namespace {

// Length of the well-formed UTF-8 sequence at p, with `left` bytes from p on; 0 if there is
// none. Inline in the loops below: they run over whole files.
inline std::size_t SequenceAt(const unsigned char* p, std::size_t left) {
    const unsigned c = p[0];
    auto cont = [&](std::size_t k) { return k < left && (p[k] & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    if (c < 0xC2) return 0;
    if (c < 0xE0) return cont(1) ? 2 : 0;
    if (c < 0xF0) {
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return left > 2 && p[1] >= lo && p[1] <= hi && cont(2) ? 3 : 0;
    }
    if (c < 0xF5) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return left > 3 && p[1] >= lo && p[1] <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Bytes below 0x80 from `i` on, eight at a time.
inline std::size_t SkipAscii(std::string_view s, std::size_t i) {
    for (uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Where the well-formed UTF-8 that starts at `i` ends.
std::size_t WellFormedUntil(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    while ((i = SkipAscii(s, i)) < s.size()) {
        const std::size_t n = SequenceAt(p + i, s.size() - i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

}  // namespace

namespace {

// The code point of the well-formed sequence of `n` bytes at p.
char32_t CodePoint(const unsigned char* p, std::size_t n) {
    switch (n) {
    case 1: return p[0];
    case 2: return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3: return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
        return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
               (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
    }
}

constexpr char32_t kCjkFirst = 0x4E00, kCjkLast = 0x9FFF;

// The 3,755 characters of the first level of GB2312 (rows B0 to D7), the common ones of
// everyday Chinese, as code points of the unified block. Made once, on first use, from the
// code page itself.
const std::bitset<kCjkLast - kCjkFirst + 1>& CommonChinese() {
    static const auto table = [] {
        std::string gb;
        for (unsigned lead = 0xB0; lead <= 0xD7; ++lead)
            for (unsigned trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9u : 0xFEu); ++trail) {
                gb += static_cast<char>(lead);
                gb += static_cast<char>(trail);
            }
        const std::string text = Gb18030ToUtf8(gb);
        std::bitset<kCjkLast - kCjkFirst + 1> bits;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::max<std::size_t>(SequenceAt(p + i, text.size() - i), 1);
            const char32_t c = CodePoint(p + i, n);
            if (c >= kCjkFirst && c <= kCjkLast) bits.set(c - kCjkFirst);
            i += n;
        }
        return bits;
    }();
    return table;
}

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// What one character of the UTF-8 reading says for it.
int Utf8Weight(char32_t c) {
    if (c >= kCjkFirst && c <= kCjkLast) return CommonChinese().test(c - kCjkFirst) ? 2 : 1;
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return 1;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return 1;  // accented Latin letters
    if (c < 0xC0) return -1;                                          // C1 controls, signs
    if (c >= 0x250 && c <= 0x36F) return -1;                          // phonetics, lone accents
    if (c >= 0xE000 && c <= 0xF8FF) return -2;                        // private use
    // What a UTF-8 file holds where a byte was broken; GB18030 reads a pair of them as
    // three characters, two of them common ("锟斤拷").
    if (c == 0xFFFD) return 3;
    return 0;
}

// What one character of the GB18030 reading says for it, from its bytes.
int Gb18030Weight(unsigned lead, unsigned trail, bool fourBytes) {
    if (fourBytes || trail < 0xA1) return -2;  // GBK and GB18030 extensions: rare characters
    if (lead >= 0xB0 && lead <= 0xD7) return lead == 0xD7 && trail > 0xF9 ? -2 : 2;
    if (lead >= 0xD8 && lead <= 0xF7) return 0;  // the second level: rarer characters
    if (lead >= 0xA1 && lead <= 0xA3) return 1;  // punctuation, full-width forms
    if (lead >= 0xA4 && lead <= 0xA9) return -1; // kana, Greek, Cyrillic, pinyin, box drawing
    return -2;                                   // user-defined and unassigned rows
}

}  // namespace

bool Gb18030ReadsBetter(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t first = SkipAscii(s, 0);
    if (first == s.size()) return false;
    const std::size_t end = std::min(s.size(), first + std::size_t{64} * 1024);

    int gb = 0;
    for (std::size_t i = first; i < end;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return false;
        const unsigned t = p[i + 1];
        if (t >= 0x30 && t <= 0x39) {
            if (c > 0xE3 || i + 3 >= s.size() || p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 ||
                p[i + 3] > 0x39)
                return false;
            gb += Gb18030Weight(c, t, true);
            i += 4;
            continue;
        }
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
        gb += Gb18030Weight(c, t, false);
        i += 2;
    }

    int utf8 = 0;
    for (std::size_t i = first; i < end;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = std::max<std::size_t>(SequenceAt(p + i, s.size() - i), 1);
        const char32_t c = CodePoint(p + i, n);
        int weight = Utf8Weight(c);
        // "José": an accented letter inside a Latin word. A Chinese character is written
        // beside a Latin letter far less often.
        if (n == 2 && weight == 1 && ((i > 0 && IsAsciiLetter(p[i - 1])) || (i + n < s.size() && IsAsciiLetter(p[i + n]))))
            weight += 2;
        utf8 += weight;
        i += n;
    }
    return gb > utf8;
}

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    return i < s.size() ? SequenceAt(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i) : 0;
}

bool IsValidUtf8(std::string_view s) { return WellFormedUntil(s, 0) == s.size(); }

namespace {

template <bool kUntilDecided>
Utf8Survey Survey(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t size = s.size();
    Utf8Survey survey;
    std::size_t i = 0;
    while (i < size) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            if (i + 8 <= size && p[i] < 0x80) i = SkipAscii(s, i);
            continue;
        }
        // Chinese text is mostly three-byte sequences whose lead byte allows any continuation
        // (E1 to EC, EE, EF): checked at once.
        if (c >= 0xE1 && c != 0xED && i + 2 < size && ((p[i + 1] ^ 0x80) | (p[i + 2] ^ 0x80)) < 0x40 && c <= 0xEF) {
            survey.high += 3;
            i += 3;
            continue;
        }
        std::size_t n = SequenceAt(p + i, size - i);
        if (n == 0) {
            ++survey.stray;
            n = 1;
            // Even if every byte left were part of a well-formed sequence.
            if constexpr (kUntilDecided)
                if (survey.stray * 20 > survey.high + 1 + (size - i)) {
                    survey.high += 1;
                    return survey;
                }
        }
        survey.high += n;
        i += n;
    }
    return survey;
}

}  // namespace

Utf8Survey SurveyUtf8(std::string_view s) { return Survey<false>(s); }

Utf8Survey SurveyUtf8UntilDecided(std::string_view s) { return Survey<true>(s); }

bool IsMostlyUtf8(std::string_view s) { return SurveyUtf8(s).Mostly(); }

std::string SanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t end = WellFormedUntil(s, i);
        out.append(s, i, end - i);
        if (end == s.size()) break;
        out += kReplacementUtf8;
        i = end + 1;
    }
    return out;
}

bool ReadsAsGb18030(std::string_view bytes, const Utf8Survey& survey) {
    if (!survey.Mostly()) return true;
    return survey.stray == 0 && survey.high > 0 && Gb18030ReadsBetter(bytes);
}

std::string DecodeTextFile(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom)) return SanitizeUtf8(bytes.substr(kBom.size()));
    if (ReadsAsGb18030(bytes, SurveyUtf8(bytes))) return Gb18030ToUtf8(bytes);
    return SanitizeUtf8(bytes);
}

// Code page 936 goes through the program's own table on every system: the C library's
// converter differs from release to release (and Windows' own, and Wine's, from both), and
// a file must read and write the same wherever it is opened.
std::string Gb18030ToUtf8(std::string_view raw) { return gb18030::Decode(raw); }

std::string Utf8ToGb18030(std::string_view text) { return gb18030::Encode(text); }

}  // namespace mivo::encoding
