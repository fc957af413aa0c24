// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a set.ini, writes one key back and checks that only that key's line changed (or
// that one entry, or one section with its entry, was added) and that the value reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "settings/encoding.h"
#include "settings/ini_file.h"

namespace {

namespace fs = std::filesystem;

struct RawLine {
    std::string raw, ending;
    bool operator==(const RawLine&) const = default;
};

std::vector<RawLine> SplitLines(std::string_view bytes) {
    std::vector<RawLine> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back({std::string(bytes), ""});
            break;
        }
        std::size_t len = bytes.substr(end, 2) == "\r\n" ? 2 : 1;
        lines.push_back({std::string(bytes.substr(0, end)), std::string(bytes.substr(end, len))});
        bytes.remove_prefix(end + len);
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool Usable(std::string_view s, std::string_view forbidden) {
    return !s.empty() && mivo::encoding::IsValidUtf8(s) && s.find_first_of(forbidden) == std::string_view::npos &&
           !IsBlank(s.front()) && !IsBlank(s.back());
}

// Private-use characters from U+E000 to U+F8FF: GB18030 (as the C library converts it)
// cannot hold some of them, and they are written as U+FFFD.
bool HasPrivateUse(std::string_view s) {
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xEE || (b0 == 0xEF && b1 < 0xA4)) return true;
    }
    return false;
}

// On a memory file system where there is one: every write is flushed to disk.
const fs::path& ScratchFile() {
    static const fs::path file = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "mivo-fuzz-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data())) / "set.ini";
    }();
    return file;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(200);
    const std::string before = input.ConsumeRemainingBytesAsString();

    // Names a profile reader can find again: a section without "]", a key that cannot be
    // taken for a section header, a value that a read returns unchanged.
    if (!Usable(section, "\r\n]") || !Usable(key, "\r\n=") || key.front() == '[') return 0;
    if (!value.empty()) {
        if (!Usable(value, "\r\n")) return 0;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            return 0;
    }

    const fs::path& file = ScratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
    }
    mivo::TextEncoding encoding;
    {
        mivo::IniFile ini(file);
        encoding = ini.Encoding();
        if (encoding == mivo::TextEncoding::Gb18030 &&
            (HasPrivateUse(section) || HasPrivateUse(key) || HasPrivateUse(value)))
            return 0;
        ini.WriteString(section, key, value);
    }
    const std::string after = Slurp(file);

    // A BOM stays, and stays outside the lines: a file of a BOM alone has no line. One is
    // added only to UTF-8 whose bytes would read as GB18030 without it.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::string_view beforeText = before, afterText = after;
    Check(!beforeText.starts_with(bom) || afterText.starts_with(bom));
    const bool marked = !beforeText.starts_with(bom) && afterText.starts_with(bom);
    if (marked) {
        Check(encoding == mivo::TextEncoding::Utf8);
        const std::string_view unmarked = afterText.substr(bom.size());
        Check(mivo::encoding::IsValidUtf8(unmarked) && mivo::encoding::Gb18030ReadsBetter(unmarked));
        afterText.remove_prefix(bom.size());
    } else if (beforeText.starts_with(bom)) {
        beforeText.remove_prefix(bom.size());
        afterText.remove_prefix(bom.size());
    }
    const std::vector<RawLine> b = SplitLines(beforeText), a = SplitLines(afterText);
    if (a.size() == b.size()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (a[i] == b[i]) continue;
            ++changed;
            const std::size_t eq = b[i].raw.find('=');
            Check(eq != std::string::npos && a[i].ending == b[i].ending &&
                  a[i].raw.compare(0, eq + 1, b[i].raw, 0, eq + 1) == 0);
        }
        Check(changed <= 1);
    } else {
        Check(a.size() == b.size() + 1 || a.size() == b.size() + 2);
        const std::size_t added = a.size() - b.size();
        std::size_t i = 0;
        while (i < b.size() && a[i].raw == b[i].raw) ++i;
        for (std::size_t j = 0; j < i; ++j)
            Check(a[j].ending == b[j].ending || (j + 1 == b.size() && b[j].ending.empty()));
        for (std::size_t j = i; j < b.size(); ++j) Check(a[j + added] == b[j]);
    }

    // The next opening takes over what the writing one had; it must read the file exactly as
    // an opening that parses it afresh (the same file under another spelling of its path).
    mivo::IniFile again(file);
    {
        const mivo::IniFile fresh(file.parent_path() / "." / file.filename());
        Check(fresh.Encoding() == again.Encoding());
        Check(fresh.ReadString(section, key, "\x01<absent>") == again.ReadString(section, key, "\x01<absent>"));
    }
    // A GB18030 file whose only non-UTF-8 bytes were in the replaced value may now pass as
    // UTF-8; what it reads as then is the detection's affair, not the write's.
    if (again.Encoding() == encoding || (marked && again.Encoding() == mivo::TextEncoding::Utf8Bom))
        Check(again.ReadString(section, key, "\x01<absent>") == value);

    // Writing the same value again changes nothing.
    again.WriteString(section, key, value);
    Check(Slurp(file) == after);
    return 0;
}
