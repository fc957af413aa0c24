// The program's own GB18030 converter (the Windows build's) against glibc's (the Linux
// build's): both must read and write set.ini byte for byte alike.
#include "settings/gb18030.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "settings/encoding.h"

namespace mivo::encoding {
namespace {

std::string Utf8(uint32_t u) {
    std::string s;
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | u >> 6), s += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += char(0xE0 | u >> 12), s += char(0x80 | (u >> 6 & 0x3F)), s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xF0 | u >> 18), s += char(0x80 | (u >> 12 & 0x3F));
        s += char(0x80 | (u >> 6 & 0x3F)), s += char(0x80 | (u & 0x3F));
    }
    return s;
}

struct Pair {
    const char* name;
    std::string_view text, bytes;
};

// Known codes, on every system: names of a class, the euro sign's two-byte code, a
// character of the four-byte BMP range, private-use and past-the-BMP characters.
const Pair kPairs[] = {
    {"names", "张三 李四 高一(1)班", "\xD5\xC5\xC8\xFD \xC0\xEE\xCB\xC4 \xB8\xDF\xD2\xBB(1)\xB0\xE0"},
    {"euro", "€", "\xA2\xE3"},
    {"first_four_byte", "\xC2\x80", "\x81\x30\x81\x30"},
    {"last_bmp", "\xEF\xBF\xBF", "\x84\x31\xA4\x39"},
    {"private_use", "\xEE\x80\x80", "\xAA\xA1"},
    {"supplementary_first", "\xF0\x90\x80\x80", "\x90\x30\x81\x30"},
    {"supplementary_last", "\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35"},
    {"replacement", "\xEF\xBF\xBD", "\x84\x31\xA4\x37"},
};

class Gb18030Pair : public ::testing::TestWithParam<Pair> {};

TEST_P(Gb18030Pair, EncodesAndDecodes) {
    const Pair& p = GetParam();
    EXPECT_EQ(gb18030::Encode(p.text), p.bytes);
    EXPECT_EQ(gb18030::Decode(p.bytes), p.text);
    // The functions set.ini goes through give the same on this system.
    EXPECT_EQ(Utf8ToGb18030(p.text), p.bytes);
    EXPECT_EQ(Gb18030ToUtf8(p.bytes), p.text);
}

INSTANTIATE_TEST_SUITE_P(Codes, Gb18030Pair, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

struct Bad {
    const char* name;
    std::string_view in, out;
};

// Bytes that convert to nothing: one replacement for each byte that starts no character.
const Bad kBadBytes[] = {
    {"lone_80_and_ff", "a\x80" "b\xFF", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    {"lead_at_end", "a\x81", "a\xEF\xBF\xBD"},
    {"lead_before_control", "\x81\x0A" "b", "\xEF\xBF\xBD\x0A" "b"},
    {"four_byte_cut_short", "\x81\x30\x81", "\xEF\xBF\xBD" "0\xEF\xBF\xBD"},
    {"unassigned_four_byte", "\x84\x31\xA5\x30", "\xEF\xBF\xBD" "1\xEF\xBF\xBD" "0"},
    {"past_u10ffff", "\xE3\x32\x9A\x36", "\xEF\xBF\xBD" "2\xEF\xBF\xBD" "6"},
};

class Gb18030BadBytes : public ::testing::TestWithParam<Bad> {};

TEST_P(Gb18030BadBytes, BecomeReplacementCharacters) {
    EXPECT_EQ(gb18030::Decode(GetParam().in), GetParam().out);
    EXPECT_EQ(Gb18030ToUtf8(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gb18030BadBytes, ::testing::ValuesIn(kBadBytes),
                         [](const auto& info) { return std::string(info.param.name); });

const Bad kBadUtf8[] = {
    {"stray_continuation", "a\x80z", "a\x84\x31\xA4\x37z"},
    {"cut_short_at_end", "\xE5\xBC", "\x84\x31\xA4\x37\x84\x31\xA4\x37"},
    {"overlong", "\xC0\xAF", "\x84\x31\xA4\x37\x84\x31\xA4\x37"},
    {"surrogate", "\xED\xA0\x80", "\x84\x31\xA4\x37\x84\x31\xA4\x37\x84\x31\xA4\x37"},
    {"past_u10ffff", "\xF4\x90\x80\x80",
     "\x84\x31\xA4\x37\x84\x31\xA4\x37\x84\x31\xA4\x37\x84\x31\xA4\x37"},
};

class Gb18030BadUtf8 : public ::testing::TestWithParam<Bad> {};

TEST_P(Gb18030BadUtf8, BecomesReplacementCodes) {
    EXPECT_EQ(gb18030::Encode(GetParam().in), GetParam().out);
    EXPECT_EQ(Utf8ToGb18030(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gb18030BadUtf8, ::testing::ValuesIn(kBadUtf8),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Every code against glibc. Encoding and decoding go through the same functions set.ini
// uses, in large batches; a difference names the first code point or code of its batch.

TEST(Gb18030Glibc, EveryCharacterEncodesAlike) {
    for (uint32_t start = 0; start <= 0x10FFFF; start += 0x1000) {
        std::string batch;
        for (uint32_t u = start; u < start + 0x1000 && u <= 0x10FFFF; ++u)
            if (u < 0xD800 || u > 0xDFFF) batch += Utf8(u);
        const std::string ours = gb18030::Encode(batch);
        ASSERT_EQ(ours, Utf8ToGb18030(batch)) << "characters from U+" << std::hex << start;
    }
}

TEST(Gb18030Glibc, EveryTwoByteSequenceDecodesAlike) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        std::string batch;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) batch += {char(lead), char(trail), 'a'};
        ASSERT_EQ(gb18030::Decode(batch), Gb18030ToUtf8(batch)) << "lead byte " << std::hex << lead;
    }
}

TEST(Gb18030Glibc, EveryFourByteSequenceDecodesAlike) {
    // The third byte over all that may follow, the fourth over the digits and one past each end.
    for (unsigned first = 0x81; first <= 0xFE; ++first)
        for (unsigned second = 0x30; second <= 0x39; ++second) {
            std::string batch;
            for (unsigned third = 0x80; third <= 0xFF; ++third)
                for (unsigned fourth = 0x2F; fourth <= 0x3A; ++fourth)
                    batch += {char(first), char(second), char(third), char(fourth), 'a'};
            ASSERT_EQ(gb18030::Decode(batch), Gb18030ToUtf8(batch))
                << "codes " << std::hex << first << ' ' << second << " xx xx";
        }
}
#endif

}  // namespace
}  // namespace mivo::encoding
