// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/gb18030.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "settings/encoding.h"

namespace mivo::encoding::gb18030 {

namespace {

#include "settings/gb18030_table.inc"

constexpr uint32_t kFourByteBmpCodes = 4 * 10 * 126 * 10;  // 0x81308130..0x8439FE39
constexpr uint32_t kSupplementaryIndex = 189000;           // 0x90308130 is U+10000
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";

// Mixed-radix number of a four-byte code, with digits of base 10, 126 and 10 after the lead. The
// caller must have checked the byte ranges, as the subtractions would wrap.
uint32_t FourByteIndex(const unsigned char* p) {
    return ((uint32_t(p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
}

// The character of the four-byte code with linear index `index`, 0 when it has none.
uint32_t FourByteCharacter(uint32_t index) {
    if (index < kFourByteBmpCodes) {
        // The last run starting at or before `index`. The runs must be sorted and the first must
        // start at 0, or the step back would leave the table. A run whose `first` is 0 is a gap
        // without characters.
        const auto* run = std::upper_bound(std::begin(kFourByteRuns), std::end(kFourByteRuns), index,
                                           [](uint32_t i, const FourByteRun& r) { return i < r.index; }) - 1;
        return run->first ? run->first + (index - run->index) : 0;
    }
    if (index >= kSupplementaryIndex && index - kSupplementaryIndex <= 0x10FFFF - 0x10000)
        return 0x10000 + (index - kSupplementaryIndex);
    return 0;
}

// The character at p (`left` bytes from p on) and its length in bytes; length 0 when the
// bytes there start no character.
inline std::pair<uint32_t, std::size_t> CharacterAt(const unsigned char* p, std::size_t left) {
    const unsigned lead = p[0];
    if (lead < 0x80) return {lead, 1};
    if (lead == 0x80 || lead == 0xFF || left < 2) return {0, 0};
    const unsigned second = p[1];
    if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
        const uint32_t u = kTwoByte[(lead - 0x81) * 190 + (second - 0x40) - (second > 0x7F ? 1 : 0)];
        return {u, u ? 2 : 0};
    }
    if (second < 0x30 || second > 0x39 || left < 4 || p[2] < 0x81 || p[2] > 0xFE || p[3] < 0x30 || p[3] > 0x39)
        return {0, 0};
    const uint32_t u = FourByteCharacter(FourByteIndex(p));
    return {u, u ? 4 : 0};
}

// Writes `u` in UTF-8 at `o` (room for four bytes); returns the end.
inline char* PutUtf8(char* o, uint32_t u) {
    if (u < 0x80) {
        *o++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *o++ = static_cast<char>(0xC0 | (u >> 6));
        *o++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (u >> 12));
        *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (u >> 18));
        *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return o;
}

// Codes by character, made once from the decoding tables: a two-byte code as 0xLLTT, a
// four-byte one as its bytes from the most significant on (its lead makes it >= 0x81000000).
struct EncodeTable {
    std::array<uint32_t, 0x10000> bmp{};
    std::vector<std::pair<uint32_t, uint32_t>> beyond;  // two-byte codes of characters past the BMP

    EncodeTable() {
        for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
            for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const uint32_t u = kTwoByte[(lead - 0x81) * 190 + (trail - 0x40) - (trail > 0x7F ? 1 : 0)];
                // The first code found for a character stays. Two-byte codes are entered before
                // four-byte ones, so the shorter form wins.
                if (u > 0xFFFF) beyond.emplace_back(u, lead << 8 | trail);
                else if (u && !bmp[u]) bmp[u] = lead << 8 | trail;
            }
        for (uint32_t index = 0; index < kFourByteBmpCodes; ++index) {
            const uint32_t u = FourByteCharacter(index);
            if (u && !bmp[u]) bmp[u] = FourByteCode(index);
        }
        // Runs last because these entries overwrite what the loops above chose. A zero third byte
        // marks a two-byte code.
        for (const EncodeException& e : kEncodeExceptions) {
            if (e.character == 0) continue;
            const uint32_t code = e.bytes[2] ? uint32_t(e.bytes[0]) << 24 | e.bytes[1] << 16 | e.bytes[2] << 8 | e.bytes[3]
                                             : uint32_t(e.bytes[0]) << 8 | e.bytes[1];
            if (e.character <= 0xFFFF) bmp[e.character] = code;
            else beyond.emplace_back(e.character, code);
        }
        std::sort(beyond.begin(), beyond.end());
    }

    // Inverse of FourByteIndex: 39417 leaves the digits 7, 35, 1 and 3, which give 84 31 A4 37.
    static uint32_t FourByteCode(uint32_t index) {
        uint32_t b3 = 0x30 + index % 10;
        index /= 10;
        uint32_t b2 = 0x81 + index % 126;
        index /= 126;
        uint32_t b1 = 0x30 + index % 10;
        uint32_t b0 = 0x81 + index / 10;
        return b0 << 24 | b1 << 16 | b2 << 8 | b3;
    }

    uint32_t CodeOf(uint32_t u) const {
        if (u <= 0xFFFF) return bmp[u];
        // Code 0 sorts before any real code, so the search lands on the character's smallest
        // entry; without one, the code is computed.
        auto it = std::lower_bound(beyond.begin(), beyond.end(), std::pair<uint32_t, uint32_t>(u, 0));
        if (it != beyond.end() && it->first == u) return it->second;
        return FourByteCode(kSupplementaryIndex + (u - 0x10000));
    }
};

const EncodeTable& Encoder() {
    static const auto table = std::make_unique<EncodeTable>();
    return *table;
}

void AppendCode(std::string& out, uint32_t code) {
    if (code > 0xFFFF) out += static_cast<char>(code >> 24), out += static_cast<char>(code >> 16);
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code);
}

}  // namespace

std::string Decode(std::string_view raw) {
    // Room for the common case at once: a two-byte character becomes three bytes. Runs of
    // ASCII are copied eight bytes at a time; the output is written through a pointer and
    // grown only when a stretch of replacements (three bytes for one) needs more.
    std::string out(raw.size() + raw.size() / 2 + 16, '\0');
    char* o = out.data();
    char* limit = out.data() + out.size() - 8;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n;) {
        if (o > limit) {
            const std::size_t used = static_cast<std::size_t>(o - out.data());
            out.resize(out.size() + (n - i) * 3 + 16);
            o = out.data() + used;
            limit = out.data() + out.size() - 8;
        }
        if (p[i] < 0x80) {
            if (i + 8 <= n && static_cast<std::size_t>(limit - o) >= 8) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (!(word & 0x8080808080808080ull)) {
                    std::memcpy(o, &word, 8);
                    o += 8;
                    i += 8;
                    continue;
                }
            }
            *o++ = static_cast<char>(p[i++]);
            continue;
        }
        // Most of a Chinese text: a two-byte code of a character of three UTF-8 bytes.
        if (p[i] != 0x80 && p[i] != 0xFF && i + 1 < n) {
            const unsigned lead = p[i], trail = p[i + 1];
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                const uint32_t u = kTwoByte[(lead - 0x81) * 190 + (trail - 0x40) - (trail > 0x7F ? 1 : 0)];
                if (u >= 0x800 && u <= 0xFFFF) {
                    o[0] = static_cast<char>(0xE0 | (u >> 12));
                    o[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    o[2] = static_cast<char>(0x80 | (u & 0x3F));
                    o += 3;
                    i += 2;
                    continue;
                }
            }
        }
        const auto [u, len] = CharacterAt(p + i, n - i);
        if (len == 0) {
            std::memcpy(o, kReplacementUtf8.data(), 3);
            o += 3;
            ++i;
            continue;
        }
        o = PutUtf8(o, u);
        i += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string Encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            out += static_cast<char>(p[i++]);
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += kReplacementGb18030;
            ++i;
            continue;
        }
        // Strips the length bits of the lead byte; each later byte adds six bits: E4 BD A0 gives
        // 4, 0x13D, then U+4F60.
        uint32_t u = p[i] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < n; ++k) u = u << 6 | (p[i + k] & 0x3F);
        const uint32_t code = Encoder().CodeOf(u);
        if (code) AppendCode(out, code);
        else out += kReplacementGb18030;
        i += n;
    }
    return out;
}

}  // namespace mivo::encoding::gb18030
