// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One opening of set.ini. The file is read when the object is made and again at every read
// and write; every write goes to disk at once (new content in a temporary file beside it,
// then renamed over it), so every later read, through any opening, sees it and a crash
// never leaves half a file.
//
// Text inside the program is UTF-8. A file that is UTF-8 (with or without a BOM; a few stray
// bytes allowed, see encoding::IsMostlyUtf8) is read as UTF-8, anything else as GB18030, and
// it is written back in the encoding it was read in; a file that starts with a BOM is taken
// as UTF-8 whatever else it holds. Bytes that are well-formed both ways are read in the
// encoding that gives the more plausible text (encoding::Gb18030ReadsBetter); a write of
// UTF-8 text that would then read as GB18030 adds a BOM. Stray bytes read as U+FFFD and stay
// in the file. A new file, or one of nothing but ASCII, gets the system's own form: code page
// 936 (GB18030) with CRLF on Windows, UTF-8 with LF elsewhere.
// Lines the program does not touch are written back byte for byte.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "settings/file_io.h"
#include "settings/name_list.h"

namespace mivo {

enum class TextEncoding { Utf8, Utf8Bom, Gb18030 };

// What a read gives back for `value` once it is written: line breaks as blanks, blanks at
// both ends and one pair of enclosing quotation marks gone. Text the program stores and
// later looks up (a voice's description) is compared in this form.
std::string ValueAsRead(std::string_view value);

class IniFile {
public:
    // Opening never fails and never creates the file; a missing or unreadable file reads
    // as empty.
    explicit IniFile(std::filesystem::path path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // ReadString with an empty default, sharing the bytes read where the value needs no
    // decoding: a large value costs no copy.
    SharedText ReadShared(std::string_view section, std::string_view key) const;
    int32_t ReadInteger(std::string_view section, std::string_view key,
                        int32_t defaultValue) const;
    // Several keys of one section, each as ReadString gives it, the file looked at once for
    // all of them (the editor reads one name for each class).
    std::vector<std::string> ReadStrings(std::string_view section, const std::vector<std::string>& keys,
                                         std::string_view defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // The values of the keys "0" to "count - 1" of a section (class numbers: decimal, no sign,
    // no leading zero), each as ReadString gives it with an empty default, in one walk through
    // the section: as many classes as the file holds cost their lines, not a lookup each.
    std::vector<std::string> ReadNumbered(std::string_view section, std::size_t count) const;
    // The highest class number that is a key of the section; -1 when there is none.
    int64_t HighestNumberedKey(std::string_view section) const;

    // Each throws WriteError (with the full path) when the file system refuses; the file on
    // disk is then left exactly as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Several keys of one section, in order, with one replacement of the file: a large file
    // is then rewritten once, not once for each key. Throws WriteError as the writes above;
    // none of the keys is then written.
    struct Entry {
        std::string_view key;
        std::string value;
    };
    void WriteStrings(std::string_view section, const std::vector<Entry>& entries);
    // The same across sections (the editor's rename writes a class name and datanameone).
    // An entry with `remove` takes the key out of its section instead (every entry of it
    // there), or with an empty key the whole section, header and all; what is not in the
    // file is not written for. Nothing but removals of what is not there writes nothing.
    struct Placed {
        std::string_view section;
        std::string_view key;
        std::string value;
        bool remove = false;
    };
    void WriteStrings(const std::vector<Placed>& entries);

    const std::filesystem::path& Path() const { return path_; }
    TextEncoding Encoding() const { return encoding_; }

private:
    // One line, in 24 bytes: a file of many short lines (100,000 small classes) costs little
    // more than its bytes. What few lines need beyond that is in `extra`.
    class Line {
    public:
        enum class Kind : uint8_t { Other, Header, Entry };

        // The line's bytes without the line end: in the bytes read, or in its own copy for a
        // line this opening changed and has not yet written.
        std::string_view Raw() const { return {data_, Size()}; }
        bool Own() const { return extra_ && extra_->own; }
        // "\r\n", "\n", "\r" or "" (last line without one).
        std::string_view Ending() const { return kEndings[(bits_ >> kEndingShift) & 3]; }
        // What the line is, found once per load. Only names are decoded: a value is decoded
        // when it is read, so that a huge one costs nothing until then.
        Kind GetKind() const { return Kind((bits_ >> kKindShift) & 3); }
        bool Blank() const { return (bits_ >> kBlankShift) & 1; }  // nothing but blanks
        // Section name (Header) or key, blanks trimmed (Entry); UTF-8.
        std::string_view Name() const;
        std::size_t Eq() const { return extra_ && extra_->longLine ? extra_->eq : eq_; }  // Entry: the first "="

        void SetRaw(std::string_view raw);  // a view into bytes that outlive the line
        void Set(std::string bytes);        // the line's own bytes
        void SetEnding(std::string_view ending);
        void SetKind(Kind kind, bool blank, std::size_t eq);
        void SetDecodedName(std::string name);  // where the name is not the bytes themselves
        void ClearDecodedName();

        // A long value's decoding, made at its first shared read and kept with the line, so
        // that later openings handed these lines share the very text (the early read's class
        // split is then taken over, in a GB18030 file too).
        const std::shared_ptr<const std::string>& Decoded() const;
        void KeepDecoded(std::shared_ptr<const std::string> decoded) const;

    private:
        static constexpr std::string_view kEndings[4] = {"", "\n", "\r\n", "\r"};
        static constexpr unsigned kSizeBits = 27, kKindShift = 27, kBlankShift = 29, kEndingShift = 30;
        static constexpr uint32_t kSizeMask = (1u << kSizeBits) - 1;
        struct Extra {
            std::unique_ptr<std::string> own;
            std::optional<std::string> name;
            bool longLine = false;  // size and "=" too large for the bits below
            std::size_t size = 0, eq = 0;
            std::shared_ptr<const std::string> decoded;
        };
        std::size_t Size() const { return extra_ && extra_->longLine ? extra_->size : bits_ & kSizeMask; }
        Extra& Extra_() const {
            if (!extra_) extra_ = std::make_unique<Extra>();
            return *extra_;
        }
        void Place(const char* data, std::size_t size);

        const char* data_ = nullptr;
        uint32_t bits_ = 0;  // size, kind, blank, ending
        uint32_t eq_ = 0;
        mutable std::unique_ptr<Extra> extra_;
    };
    std::filesystem::path path_;
    // What the file held at the last operation: each read and write takes the file afresh,
    // so writes made through other openings since are seen and never lost. The lines are
    // views into the bytes they came from and parsed again only when those bytes change.
    mutable TextEncoding encoding_ = TextEncoding::Utf8;
    mutable std::vector<Line> lines_;
    mutable std::string_view defaultEnding_ = "\n";
    mutable std::shared_ptr<const std::string> bytes_;
    mutable bool parsed_ = false;
    mutable bool wellFormed_ = false;  // UTF-8 without a stray byte: values need no repair
    mutable file_io::Stamp stamp_;     // of the file the lines came from

    // What the last opening of this process to close had of its file, handed on to the next
    // opening. The program opens set.ini once for every value a dialog reads or writes; an
    // opening that finds the same bytes in the file takes the parse over instead of checking
    // and splitting them again.
    struct Known;
    static std::optional<Known>& KnownFile();

    // Where a key stands: the first header of its section, the line after that section's last
    // line, and the key's first entry in it; npos where there is none.
    struct Place {
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);
        std::size_t section = npos, sectionEnd = npos, key = npos;
    };
    Place Locate(std::string_view section, std::string_view key) const;
    // Where a section stands, without counting as a key lookup there.
    Place SectionPlace(std::string_view section) const;
    void IndexSections() const;
    // The sections of the lines, by lower-case name, found at the first lookup after the lines
    // changed; a section read key by key gets a table of its keys at its second lookup.
    struct Section {
        std::size_t header = 0, end = 0;
        unsigned lookups = 0;
        bool keyed = false;
        std::unordered_map<std::string, std::size_t> keys;  // lower-case key: first entry
    };
    mutable std::unordered_map<std::string, Section> sections_;
    mutable bool located_ = false;  // sections_ holds the lines as they are

    // Reads the file; false when it exists but cannot be read (it then reads as empty).
    bool Load() const;
    // The same, comparing the file whole even when its stamp is unchanged (before a write).
    bool LoadWhole() const;
    // Splits the file's bytes (those of bytes_) into lines and finds their encoding.
    void Parse() const;
    void Classify(Line& line) const;
    std::string Decode(std::string_view raw) const;
    std::string Encode(std::string_view text) const;
    // The file's bytes from the lines, with a BOM first when `bom`; `starts` gets where each
    // line's bytes begin.
    std::string Serialize(bool bom, std::vector<std::size_t>& starts) const;
    // Puts one entry into the lines; Commit writes them to the file.
    void Put(const std::string& sectionName, const std::string& keyName, const std::string& text);
    // Takes a key's entries, or a whole section when `keyName` is empty, out of the lines;
    // false when there was nothing to take.
    bool Erase(const std::string& sectionName, const std::string& keyName);
    void Commit();
};

}  // namespace mivo
