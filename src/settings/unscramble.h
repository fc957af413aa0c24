// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mivo {

// The about box's texts are kept scrambled with this one-byte key.
inline constexpr uint8_t kScrambleKey = 0x5A;

// Mode 0: stored form back to text (the last byte, the marker, is dropped).
// Mode 1: text to stored form (marker appended). Any other mode: empty text.
std::string UnscrambleText(std::string_view text, int mode, uint8_t key = kScrambleKey);

}  // namespace mivo
