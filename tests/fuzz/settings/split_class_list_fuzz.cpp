// SPDX-License-Identifier: GPL-3.0-or-later
// The split rule keeps every character of the value that is not a separator, in order,
// and drops only separators: "|", CR and LF between names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/encoding.h"
#include "settings/values.h"

namespace {

bool IsSeparator(char c) { return c == '|' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const bool wellFormed = mivo::encoding::IsValidUtf8(value);
    std::size_t pos = 0;
    for (const std::string& name : mivo::SplitClassList(value)) {
        if (name.empty() || IsSeparator(name.front())) std::abort();
        // Outside quotes a name holds no separator.
        if (name.find_first_of("\"'") == std::string::npos && name.find_first_of("|\r\n") != std::string::npos)
            std::abort();
        // No multibyte character is cut.
        if (wellFormed && !mivo::encoding::IsValidUtf8(name)) std::abort();
        // Names lie in the value in order, with only separators between them.
        std::size_t at = value.find(name, pos);
        if (at == std::string_view::npos) std::abort();
        for (std::size_t i = pos; i < at; ++i)
            if (!IsSeparator(value[i])) std::abort();
        // A name ends at a separator or at the end of the value.
        pos = at + name.size();
        if (pos < value.size() && !IsSeparator(value[pos])) std::abort();
    }
    for (std::size_t i = pos; i < value.size(); ++i)
        if (!IsSeparator(value[i])) std::abort();
    return 0;
}
