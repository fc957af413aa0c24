// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own GB18030 converter, the only one set.ini goes through on every system.
// Its tables follow glibc 2.36's converter (Debian 12; scripts/gb18030-table.cpp made them):
// the GB18030-2005 codes, with the 24 two-byte codes that edition gave private-use
// characters read as the characters they stand for (A6D9 is U+FE10, FE51 is U+20087).
#include <string>
#include <string_view>

namespace mivo::encoding::gb18030 {

// GB18030 bytes to UTF-8; a byte that starts no character becomes U+FFFD.
std::string Decode(std::string_view raw);

// UTF-8 to GB18030; a byte that starts no well-formed UTF-8 character, and a whole
// character without a code, becomes U+FFFD's code 84 31 A4 37.
std::string Encode(std::string_view text);

}  // namespace mivo::encoding::gb18030
