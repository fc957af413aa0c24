#pragma once
// One opening of set.ini. The file is read when the object is made; every write goes to
// disk at once (new content in a temporary file beside it, then renamed over it), so a
// later read through another opening sees it and a crash never leaves half a file.
//
// Text inside the program is UTF-8. A file that is valid UTF-8 (with or without a BOM) is
// read as UTF-8, anything else as GB18030, and it is written back in the encoding it was
// read in. Lines the program does not touch are written back byte for byte.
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
        std::string text;    // raw decoded to UTF-8
    };
    std::filesystem::path path_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    std::vector<Line> lines_;
    std::string defaultEnding_ = "\n";

    void Save() const;
};

}  // namespace mivo
