// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 checks against a decoder written from the definition: a lead byte gives the
// length, the continuation bytes the code point, which must need that length, must not be
// a surrogate and must not pass U+10FFFF. Every byte outside such a sequence is one stray.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/encoding.h"

namespace {

// Length of the sequence at s[i] by the definition, 0 when there is none.
std::size_t Sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned lead = b(0);
    std::size_t n;
    uint32_t cp;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) n = 2, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, cp = lead & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    std::string sanitized;
    std::size_t high = 0, stray = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Sequence(s, i);
        if (mivo::encoding::Utf8SequenceLength(s, i) != n) std::abort();
        if (n == 0) {
            sanitized += "\xEF\xBF\xBD";
            ++stray;
            ++high;
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) >= 0x80) high += n;
        sanitized.append(s, i, n);
        i += n;
    }
    if (mivo::encoding::IsValidUtf8(s) != (stray == 0)) std::abort();
    const mivo::encoding::Utf8Survey survey = mivo::encoding::SurveyUtf8(s);
    if (survey.high != high || survey.stray != stray) std::abort();
    const mivo::encoding::Utf8Survey decided = mivo::encoding::SurveyUtf8UntilDecided(s);
    if (decided.Mostly() != survey.Mostly() || (decided.stray == 0) != (stray == 0)) std::abort();
    if (decided.Mostly() && (decided.high != high || decided.stray != stray)) std::abort();
    if (mivo::encoding::IsMostlyUtf8(s) != (stray * 20 <= high)) std::abort();
    if (mivo::encoding::SanitizeUtf8(s) != sanitized) std::abort();
    return 0;
}
