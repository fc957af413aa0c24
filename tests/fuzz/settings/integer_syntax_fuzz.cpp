// SPDX-License-Identifier: GPL-3.0-or-later
// ParseInteger against a reference reader written the plain way: cut the text into its
// parts first, then judge the digits by their count and value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/errors.h"
#include "settings/values.h"

namespace {

// Skips leading spaces, takes one sign, then one hexadecimal prefix, and judges what is left as
// digits, so "-$10" gives -16.
std::optional<int32_t> Reference(std::string_view s) {
    std::size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    s.remove_prefix(start);
    bool negative = false;
    if (s.starts_with('+') || s.starts_with('-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (s.starts_with(prefix)) {
            base = 16;
            s.remove_prefix(prefix.size());
            break;
        }
    }
    const std::string_view allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    // Empty here means a lone sign or prefix, such as "-" or "0x". A trailing space fails too,
    // since only leading ones were skipped.
    if (s.empty() || s.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;
    std::size_t firstSignificant = s.find_first_not_of('0');
    std::string_view digits = firstSignificant == std::string_view::npos ? "0" : s.substr(firstSignificant);
    // Leading zeros are already gone, so padding doesn't count. The limit also keeps strtoull from
    // overflowing: ten decimal digits reach at most 9999999999.
    if (digits.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
    const unsigned long long magnitude = std::strtoull(std::string(digits).c_str(), nullptr, base);
    if (base == 16) {
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // Negation wraps modulo 2^32: "$FFFFFFFF" reads as -1 and "-$FFFFFFFF" as 1.
        if (negative) bits = ~bits + 1;
        return static_cast<int32_t>(bits);
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> got = mivo::ParseInteger(text);
    // Equal optionals are both empty or hold the same number, so acceptance and value are checked
    // together.
    if (got != Reference(text)) std::abort();
    try {
        if (mivo::StrToInt(text) != *got) std::abort();
    } catch (const mivo::ConvertError&) {
        if (got) std::abort();
    }
    return 0;
}
