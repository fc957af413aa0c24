#pragma once
// Byte-level text helpers for set.ini: UTF-8 checks and the GB18030 code page.
#include <cstddef>
#include <string>
#include <string_view>

namespace mivo::encoding {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

bool IsValidUtf8(std::string_view s);

// Every byte that is not part of a well-formed sequence becomes U+FFFD.
std::string SanitizeUtf8(std::string_view s);

// GB18030 bytes to UTF-8; bytes that do not decode become U+FFFD, one per byte.
std::string Gb18030ToUtf8(std::string_view raw);

// Well-formed UTF-8 to GB18030; a character the converter cannot map is written as U+FFFD.
std::string Utf8ToGb18030(std::string_view text);

}  // namespace mivo::encoding
