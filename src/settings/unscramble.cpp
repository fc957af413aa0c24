// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/unscramble.h"

namespace mivo {

std::string UnscrambleText(std::string_view text, int mode, uint8_t key) {
    if (mode != 0 && mode != 1) return {};
    // Mode 0 leaves out the last byte, the marker; mode 1 appends it.
    const std::size_t count = mode == 0 ? (text.empty() ? 0 : text.size() - 1) : text.size();
    std::string out;
    out.reserve(count + 1);
    for (std::size_t i = 1; i <= count; ++i) {
        const auto mask = static_cast<uint8_t>(static_cast<uint8_t>(i) ^ key);
        out += static_cast<char>(static_cast<uint8_t>(text[i - 1]) ^ mask);
    }
    if (mode == 1) out += static_cast<char>(key);
    return out;
}

}  // namespace mivo
