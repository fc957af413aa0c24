#pragma once
// A GB18030 converter of the program's own, from tables made from glibc's converter, for
// systems whose C library has none (Windows). It reads and writes exactly the bytes glibc's
// does, the replacement of bytes that do not convert included.
#include <string>
#include <string_view>

namespace mivo::encoding::gb18030 {

// GB18030 bytes to UTF-8; a byte that starts no character becomes U+FFFD.
std::string Decode(std::string_view raw);

// UTF-8 to GB18030; a byte that starts no well-formed UTF-8 character, and a whole
// character without a code, becomes U+FFFD's code 84 31 A4 37.
std::string Encode(std::string_view text);

}  // namespace mivo::encoding::gb18030
