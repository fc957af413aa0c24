// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box's two texts, kept in the binary only in their scrambled form.
#include <array>
#include <cstddef>
#include <string_view>

#include "../settings/unscramble.h"

namespace mivo {
namespace detail {

template <std::size_t N>
struct Scrambled {
    std::array<char, N> bytes{};  // N - 1 text bytes, then the marker
    constexpr explicit Scrambled(const char (&text)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            bytes[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^
                                         static_cast<unsigned char>((i + 1) & 0xFF) ^ kScrambleKey);
        bytes[N - 1] = static_cast<char>(kScrambleKey);
    }
    constexpr std::string_view view() const { return {bytes.data(), N}; }
};

inline constexpr Scrambled kAboutOne("mivo 点名器 V1.9");
inline constexpr Scrambled kAboutTwo("感谢每一位在课堂上使用它的老师和同学。");

}  // namespace detail

inline std::string_view AboutTextOne() { return detail::kAboutOne.view(); }
inline std::string_view AboutTextTwo() { return detail::kAboutTwo.view(); }

}  // namespace mivo
