#pragma once
// One opening of set.ini. The file is read when the object is made and again at every read
// and write; every write goes to disk at once (new content in a temporary file beside it,
// then renamed over it), so every later read, through any opening, sees it and a crash
// never leaves half a file.
//
// Text inside the program is UTF-8. A file that is valid UTF-8 (with or without a BOM) is
// read as UTF-8, anything else as GB18030, and it is written back in the encoding it was
// read in; a file that starts with a BOM is taken as UTF-8 even with stray bytes in it.
// Lines the program does not touch are written back byte for byte.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

enum class TextEncoding { Utf8, Utf8Bom, Gb18030 };

class IniFile {
public:
    // Opening never fails and never creates the file; a missing or unreadable file reads
    // as empty.
    explicit IniFile(std::filesystem::path path);

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int32_t ReadInteger(std::string_view section, std::string_view key,
                        int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Each throws WriteError (with the full path) when the file system refuses; the file on
    // disk is then left exactly as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    const std::filesystem::path& Path() const { return path_; }
    TextEncoding Encoding() const { return encoding_; }

private:
    struct Line {
        std::string raw;     // bytes as in the file, without the line end
        std::string ending;  // "\r\n", "\n", "\r" or "" (last line without one)
        std::string text;    // raw decoded to UTF-8 (as loaded; a write changes only raw)
    };
    std::filesystem::path path_;
    // What the file held at the last operation: each read and write takes the file afresh,
    // so writes made through other openings since are seen and never lost.
    mutable TextEncoding encoding_ = TextEncoding::Utf8;
    mutable std::vector<Line> lines_;
    mutable std::string defaultEnding_ = "\n";

    // Reads the file; false when it exists but cannot be read (it then reads as empty).
    bool Load() const;
    std::string Encode(std::string_view text) const;
    std::string Serialize() const;
};

}  // namespace mivo
