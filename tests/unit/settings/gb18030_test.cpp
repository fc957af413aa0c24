// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own GB18030 converter, which set.ini goes through on every system: known
// codes, broken bytes, the edition its table follows, and the whole table pinned.
#include "settings/gb18030.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "settings/encoding.h"

namespace mivo::encoding {
namespace {

// What the whole table gives, recorded from glibc 2.36's converter, which made it.
constexpr uint64_t kTwoByteFingerprint = 0x9B95E6903FC39176ull;
constexpr uint64_t kFourByteFingerprint = 0x6C628BDA2075A8E8ull;
constexpr uint64_t kCharacterFingerprint = 0xC8EB0FDBEBE5B3F4ull;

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
    // The functions set.ini goes through are the same converter.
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

// The table itself. A file must read the same on every system and release, so these pin
// what the program's converter gives, not what the C library of the day does: glibc 2.41
// (Debian 13) reads FE51 as U+E816 and writes U+E78D as 84 31 82 36, glibc 2.36 (Debian 12,
// whose converter made the table) as below.

struct Edition {
    const char* name;
    std::string_view bytes;  // what the code reads as, and what the character is written as
    uint32_t character;
};

// The 24 two-byte codes that GB18030-2005 gives private-use characters read as the
// characters they stand for, and are written back to the same two bytes.
const Edition kEdition[] = {
    {"A6D9", "\xA6\xD9", 0xFE10},  {"A6DA", "\xA6\xDA", 0xFE12},  {"A6DB", "\xA6\xDB", 0xFE11},
    {"A6DC", "\xA6\xDC", 0xFE13},  {"A6DD", "\xA6\xDD", 0xFE14},  {"A6DE", "\xA6\xDE", 0xFE15},
    {"A6DF", "\xA6\xDF", 0xFE16},  {"A6EC", "\xA6\xEC", 0xFE17},  {"A6ED", "\xA6\xED", 0xFE18},
    {"A6F3", "\xA6\xF3", 0xFE19},  {"FE51", "\xFE\x51", 0x20087}, {"FE52", "\xFE\x52", 0x20089},
    {"FE53", "\xFE\x53", 0x200CC}, {"FE59", "\xFE\x59", 0x9FB4},  {"FE61", "\xFE\x61", 0x9FB5},
    {"FE66", "\xFE\x66", 0x9FB6},  {"FE67", "\xFE\x67", 0x9FB7},  {"FE6C", "\xFE\x6C", 0x215D7},
    {"FE6D", "\xFE\x6D", 0x9FB8},  {"FE76", "\xFE\x76", 0x2298F}, {"FE7E", "\xFE\x7E", 0x9FB9},
    {"FE90", "\xFE\x90", 0x9FBA},  {"FE91", "\xFE\x91", 0x241FE}, {"FEA0", "\xFE\xA0", 0x9FBB},
};

class Gb18030Edition : public ::testing::TestWithParam<Edition> {};

TEST_P(Gb18030Edition, CodeReadsAsTheCharacterItStandsFor) {
    const Edition& e = GetParam();
    EXPECT_EQ(Gb18030ToUtf8(e.bytes), Utf8(e.character));
    EXPECT_EQ(Utf8ToGb18030(Utf8(e.character)), e.bytes);
}

INSTANTIATE_TEST_SUITE_P(Codes, Gb18030Edition, ::testing::ValuesIn(kEdition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gb18030Edition, PrivateUseCharactersOfThoseCodesHaveNoCode) {
    // The four-byte codes the 2022 edition gives them read as nothing, and the private-use
    // characters are written as U+FFFD's code; the four-byte code of U+20087 reads as it too.
    EXPECT_EQ(Gb18030ToUtf8("\x84\x31\x82\x36"), "\xEF\xBF\xBD" "1\xEF\xBF\xBD" "6");
    EXPECT_EQ(Utf8ToGb18030(Utf8(0xE78D)), "\x84\x31\xA4\x37");
    EXPECT_EQ(Utf8ToGb18030(Utf8(0xE816)), "\x84\x31\xA4\x37");
    EXPECT_EQ(Gb18030ToUtf8("\x95\x32\x90\x31"), Utf8(0x20087));
}

// FNV-1a over a text, to pin a whole table in one number.
uint64_t Fingerprint(std::string_view text, uint64_t hash = 0xCBF29CE484222325ull) {
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

// Every two-byte sequence, each followed by "a", lead byte by lead byte: what a broken trail
// byte does to the byte after it is part of what is pinned.
TEST(Gb18030Table, EveryTwoByteSequenceReadsAsRecorded) {
    uint64_t hash = Fingerprint("");
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        std::string batch;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) batch += {char(lead), char(trail), 'a'};
        hash = Fingerprint(Gb18030ToUtf8(batch), hash);
    }
    EXPECT_EQ(hash, kTwoByteFingerprint);
}

TEST(Gb18030Table, EveryFourByteSequenceReadsAsRecorded) {
    // The third byte over all that may follow, the fourth over the digits and one past each end.
    uint64_t hash = Fingerprint("");
    for (unsigned first = 0x81; first <= 0xFE; ++first)
        for (unsigned second = 0x30; second <= 0x39; ++second) {
            std::string batch;
            for (unsigned third = 0x80; third <= 0xFF; ++third)
                for (unsigned fourth = 0x2F; fourth <= 0x3A; ++fourth)
                    batch += {char(first), char(second), char(third), char(fourth), 'a'};
            hash = Fingerprint(Gb18030ToUtf8(batch), hash);
        }
    EXPECT_EQ(hash, kFourByteFingerprint);
}

TEST(Gb18030Table, EveryCharacterIsWrittenAsRecordedAndReadsBack) {
    uint64_t hash = Fingerprint("");
    for (uint32_t start = 0; start <= 0x10FFFF; start += 0x1000) {
        std::string batch;
        for (uint32_t u = start; u < start + 0x1000 && u <= 0x10FFFF; ++u)
            if (u < 0xD800 || u > 0xDFFF) batch += Utf8(u);
        const std::string bytes = Utf8ToGb18030(batch);
        hash = Fingerprint(bytes, hash);
        // Whatever has a code reads back as itself; only characters without one change (to
        // U+FFFD), so the text read back differs from the batch only there.
        const std::string back = Gb18030ToUtf8(bytes);
        if (back != batch) {
            for (uint32_t u = start; u < start + 0x1000 && u <= 0x10FFFF; ++u) {
                if (u >= 0xD800 && u <= 0xDFFF) continue;
                const std::string one = Utf8ToGb18030(Utf8(u));
                if (one != "\x84\x31\xA4\x37" || u == 0xFFFD) {
                    ASSERT_EQ(Gb18030ToUtf8(one), Utf8(u)) << "U+" << std::hex << u;
                }
            }
        }
    }
    EXPECT_EQ(hash, kCharacterFingerprint);
}

// The survey that stops once the answer is known gives the answer of the whole survey: a
// code-page-936 text, UTF-8 with and without a few stray bytes, and a text that turns to
// UTF-8 only after a stray start.
TEST(Utf8SurveyUntilDecided, AnswersAsTheWholeSurvey) {
    std::string chinese;
    for (int i = 0; i < 2000; ++i) chinese += "张三李四";
    const std::string gb = Utf8ToGb18030(chinese);
    const std::string texts[] = {gb, chinese, chinese + "\xB8", "\xB8\xB8" + chinese, gb.substr(0, 40) + chinese,
                                 "abc", "", "\xFF"};
    for (const std::string& text : texts) {
        const Utf8Survey whole = SurveyUtf8(text), decided = SurveyUtf8UntilDecided(text);
        EXPECT_EQ(decided.Mostly(), whole.Mostly()) << text.size();
        EXPECT_EQ(decided.stray == 0, whole.stray == 0) << text.size();
        if (whole.Mostly()) {
            EXPECT_EQ(decided.high, whole.high) << text.size();
        }
    }
    EXPECT_FALSE(SurveyUtf8UntilDecided(gb).Mostly());
    EXPECT_LT(SurveyUtf8UntilDecided(gb).high, SurveyUtf8(gb).high / 4);  // it stopped early
}

}  // namespace
}  // namespace mivo::encoding
