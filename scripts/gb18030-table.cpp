// SPDX-License-Identifier: GPL-3.0-or-later
// Writes src/settings/gb18030_table.inc, the tables of the GB18030 converter that set.ini
// goes through on every system. They follow glibc 2.36's converter (Debian 12), whose
// edition reads every code of a teacher's file as a real character; other releases of glibc
// map some codes otherwise (2.41 follows GB18030-2022 and reads FE51 as a private-use
// character), so this refuses to run on any other. On another system, in a Debian 12 root:
//   mmdebstrap --variant=apt --include=g++ bookworm /tmp/bookworm &&
//   cp scripts/gb18030-table.cpp /tmp/bookworm/tmp/ &&
//   chroot /tmp/bookworm sh -c 'c++ -O2 -std=c++20 /tmp/gb18030-table.cpp -o /tmp/t && /tmp/t' \
//     > src/settings/gb18030_table.inc
// On Debian 12 itself:
//   c++ -O2 -std=c++20 scripts/gb18030-table.cpp -o /tmp/gb18030-table &&
//   /tmp/gb18030-table > src/settings/gb18030_table.inc
// tests/unit/settings/gb18030_test.cpp pins what the tables give.
#include <gnu/libc-version.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

iconv_t decoder, encoder;

// The character `bytes` decode to alone, or 0 when glibc refuses them.
uint32_t Decode(const std::string& bytes) {
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    uint32_t out[4];
    char* to = reinterpret_cast<char*>(out);
    std::size_t toLeft = sizeof out;
    if (iconv(decoder, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
        toLeft != sizeof out - 4)
        return 0;
    return out[0];
}

std::string Encode(uint32_t u) {
    iconv(encoder, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(&u);
    std::size_t inLeft = 4;
    char out[16];
    char* to = out;
    std::size_t toLeft = sizeof out;
    if (iconv(encoder, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, to);
}

std::string FourBytes(uint32_t linear) {
    std::string s(4, '\0');
    s[3] = static_cast<char>(0x30 + linear % 10), linear /= 10;
    s[2] = static_cast<char>(0x81 + linear % 126), linear /= 126;
    s[1] = static_cast<char>(0x30 + linear % 10), linear /= 10;
    s[0] = static_cast<char>(0x81 + linear);
    return s;
}

}  // namespace

int main() {
    if (std::strcmp(gnu_get_libc_version(), "2.36") != 0) {
        std::fprintf(stderr, "glibc %s: the tables follow glibc 2.36's GB18030 converter (Debian 12); run this there\n",
                     gnu_get_libc_version());
        return 1;
    }
    decoder = iconv_open("UTF-32LE", "GB18030");
    encoder = iconv_open("GB18030", "UTF-32LE");
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }
    std::printf("// Made by scripts/gb18030-table.cpp from glibc 2.36's GB18030 converter; do not edit.\n\n");

    // Two-byte codes: lead 0x81..0xFE, trail 0x40..0x7E and 0x80..0xFE; 0 where unmapped.
    std::map<uint32_t, std::string> decoded;  // character -> the code it decodes from
    std::printf("constexpr uint32_t kTwoByte[126 * 190] = {");
    int column = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const uint32_t u = Decode(code);
            if (u) decoded.emplace(u, code);
            std::printf("%s%u,", column++ % 16 ? "" : "\n   ", u);
        }
    std::printf("\n};\n\n");

    // Four-byte codes 0x81308130..0x8439FE39 by their linear index: runs in which index and
    // character go up together; a run that starts at 0 is unmapped.
    std::printf("struct FourByteRun { uint32_t index; uint32_t first; };\n");
    std::printf("constexpr FourByteRun kFourByteRuns[] = {");
    column = 0;
    uint32_t expected = 0xFFFFFFFF;
    for (uint32_t linear = 0; linear < 4 * 10 * 126 * 10; ++linear) {
        const std::string code = FourBytes(linear);
        const uint32_t u = Decode(code);
        if (u > 0xFFFF) return std::fprintf(stderr, "four-byte BMP code beyond the BMP\n"), 1;
        if (u) decoded.emplace(u, code);
        if (u != expected && !(u == 0 && expected == 0)) {
            std::printf("%s{%u, %u},", column++ % 6 ? " " : "\n    ", linear, u);
        }
        expected = u ? u + 1 : 0;
    }
    std::printf("\n};\n\n");

    // Where the encoder does not give back the code a character decodes from.
    std::printf("struct EncodeException { uint32_t character; uint8_t bytes[4]; };\n");
    std::printf("constexpr EncodeException kEncodeExceptions[] = {\n");
    int exceptions = 0;
    for (uint32_t u = 0x80; u <= 0x10FFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::string code = Encode(u);
        auto it = decoded.find(u);
        // Beyond the BMP, the four-byte codes from 0x90308130 on count up with the character.
        const std::string fromTable = it != decoded.end() ? it->second
                                      : u > 0xFFFF       ? FourBytes(u - 0x10000 + 189000)
                                                         : std::string();
        if (code == fromTable) continue;
        if (code.size() != 2 && code.size() != 4)
            return std::fprintf(stderr, "U+%04X encodes to %zu bytes\n", u, code.size()), 1;
        std::printf("    {0x%05X, {", u);
        for (std::size_t i = 0; i < 4; ++i)
            std::printf("%s0x%02X", i ? ", " : "", i < code.size() ? static_cast<unsigned char>(code[i]) : 0);
        std::printf("}},\n");
        ++exceptions;
    }
    if (exceptions == 0) std::printf("    {0, {0, 0, 0, 0}},  // none: every character encodes to the code it decodes from\n");
    std::printf("};\n");
    return 0;
}
