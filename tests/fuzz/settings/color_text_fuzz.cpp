// SPDX-License-Identifier: GPL-3.0-or-later
// Colour texts: whatever colour is written reads back as the same colour, and any text that
// reads as a colour survives a write and a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "settings/errors.h"
#include "settings/values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size >= 4) {
        uint32_t bits;
        std::memcpy(&bits, data, 4);
        const auto color = static_cast<mivo::Color>(bits);
        if (mivo::TextToColor(mivo::ColorToText(color)) != color) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const mivo::Color color = mivo::TextToColor(text);
        if (mivo::TextToColor(mivo::ColorToText(color)) != color) std::abort();
    } catch (const mivo::ConvertError&) {
        if (mivo::ParseInteger(text)) std::abort();
    }
    return 0;
}
