// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the program writes into a file that has not told its encoding (a new one, or one of
// ASCII alone): on Windows code page 936 with CRLF, as Windows programs write set.ini; elsewhere
// UTF-8 with LF.
#include <string>
#include <string_view>

#include "settings/encoding.h"
#include "settings/ini_file.h"

namespace mivo::testing {

#ifdef _WIN32
inline constexpr TextEncoding kPlainFileEncoding = TextEncoding::Gb18030;
#else
inline constexpr TextEncoding kPlainFileEncoding = TextEncoding::Utf8;
#endif

// UTF-8 text in that encoding.
inline std::string InPlainEncoding(std::string_view utf8) {
#ifdef _WIN32
    return encoding::Utf8ToGb18030(utf8);
#else
    return std::string(utf8);
#endif
}

// A new file's bytes, given as UTF-8 text with LF line ends.
inline std::string NewFileBytes(std::string_view utf8) {
#ifdef _WIN32
    std::string crlf;
    for (char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return encoding::Utf8ToGb18030(crlf);
#else
    return std::string(utf8);
#endif
}

}  // namespace mivo::testing
