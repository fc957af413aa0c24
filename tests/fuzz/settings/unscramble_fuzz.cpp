// SPDX-License-Identifier: GPL-3.0-or-later
// Mode 1 then mode 0 gives the text back, for any key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/unscramble.h"

// The first input byte is the key and the rest the text, which may be empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t key = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string stored = mivo::UnscrambleText(text, 1, key);
    // Mode 1 must append the key as one last byte: three bytes of text give four.
    if (stored.size() != text.size() + 1 || static_cast<uint8_t>(stored.back()) != key) std::abort();
    if (mivo::UnscrambleText(stored, 0, key) != text) std::abort();
    // The sum is an int, so it can't wrap round to mode 0 or 1: key 255 gives mode 257.
    if (!mivo::UnscrambleText(text, 2 + key, key).empty()) std::abort();
    return 0;
}
