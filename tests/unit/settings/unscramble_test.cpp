// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/unscramble.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

// Pins down the byte format of UnscrambleText in both directions: mode 1 masks the bytes and
// appends the key as a marker, mode 0 undoes that. Positions count from 1, so 'A' gives 0x41 ^
// 0x5B = 0x1A.
TEST(UnscrambleText, StoredFormIsBytesXoredWithPositionAndKeyThenTheMarker) {
    // 'A' ^ (1 ^ 0x5A), 'B' ^ (2 ^ 0x5A), then the marker 0x5A.
    EXPECT_EQ(UnscrambleText("AB", 1), std::string("\x1A\x1A\x5A"));
    EXPECT_EQ(UnscrambleText(std::string("\x1A\x1A\x5A"), 0), "AB");
    EXPECT_EQ(UnscrambleText("A", 1, 0x00), std::string("\x40\x00", 2));
}

TEST(UnscrambleText, ModeOneThenModeZeroGivesTheTextBack) {
    std::string long_text;
    // 7 is odd, so the low bytes run through all 256 values, and 600 bytes carry the position past
    // 256 twice.
    for (int i = 0; i < 600; ++i) long_text += static_cast<char>(i * 7);
    for (const std::string& text : {std::string("关于本程序"), std::string("v1.9\r\n"),
                                    std::string("\0\x5A\xFF", 3), long_text}) {
        for (uint8_t key : {uint8_t{0x5A}, uint8_t{0x00}, uint8_t{0xFF}}) {
            const std::string stored = UnscrambleText(text, 1, key);
            // The marker is the one added byte; zeros and key bytes inside the text must neither
            // end it nor be dropped.
            ASSERT_EQ(stored.size(), text.size() + 1);
            EXPECT_EQ(static_cast<uint8_t>(stored.back()), key);
            EXPECT_EQ(UnscrambleText(stored, 0, key), text);
        }
    }
    // Position 256 uses only the low byte of the position: a mask of 0 ^ K.
    EXPECT_EQ(static_cast<uint8_t>(UnscrambleText(long_text, 1)[255]),
              static_cast<uint8_t>(long_text[255]) ^ kScrambleKey);
}

TEST(UnscrambleText, EmptyAndOtherModes) {
    EXPECT_EQ(UnscrambleText("", 0), "");
    EXPECT_EQ(UnscrambleText("", 1), std::string(1, static_cast<char>(kScrambleKey)));
    // A lone marker is the stored form of the empty text.
    EXPECT_EQ(UnscrambleText("\x5A", 0), "");
    EXPECT_EQ(UnscrambleText("abc", 2), "");
    EXPECT_EQ(UnscrambleText("abc", -1), "");
}

}  // namespace
}  // namespace mivo
