#include "settings/ini_file.h"

#include <optional>

#include "settings/encoding.h"
#include "settings/errors.h"
#include "settings/file_io.h"
#include "settings/values.h"

namespace mivo {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// "[name]" with blanks allowed around the name and before the bracket.
std::optional<std::string_view> SectionName(std::string_view text) {
    std::string_view t = TrimBlanks(text);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

// The stored value as a read returns it: blanks at both ends and one pair of enclosing
// quotation marks removed.
std::string_view ReadableValue(std::string_view raw) {
    std::string_view v = TrimBlanks(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Names and values never carry a line break into the file, so no write can add lines.
std::string OneLine(std::string_view s) {
    std::string out = encoding::SanitizeUtf8(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

struct Place {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t section = npos;     // line of the section header
    std::size_t sectionEnd = npos;  // line after the section's last line
    std::size_t key = npos;         // line of the entry
    std::string_view value;         // text after the entry's first "="
};

template <class Lines>
Place Find(const Lines& lines, std::string_view section, std::string_view key) {
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string_view> name = SectionName(lines[i].text);
        if (place.section == Place::npos) {
            if (name && SameName(*name, section)) place.section = i;
            continue;
        }
        if (name) {
            place.sectionEnd = i;
            return place;
        }
        if (place.key != Place::npos) continue;
        std::string_view text = lines[i].text;
        std::size_t eq = text.find('=');
        if (eq != std::string_view::npos && SameName(TrimBlanks(text.substr(0, eq)), key)) {
            place.key = i;
            place.value = text.substr(eq + 1);
        }
    }
    if (place.section != Place::npos) place.sectionEnd = lines.size();
    return place;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Load(); }

bool IniFile::Load() const {
    file_io::Snapshot snap = file_io::ReadFile(path_);
    std::string_view bytes = snap.bytes;
    if (bytes.starts_with(kBom)) {
        encoding_ = TextEncoding::Utf8Bom;
        bytes.remove_prefix(kBom.size());
    } else {
        encoding_ = encoding::IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    }
    lines_.clear();
    defaultEnding_.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        line.raw = bytes.substr(pos, end - pos);
        if (end < bytes.size())
            line.ending = bytes.substr(end, bytes.substr(end, 2) == "\r\n" ? 2 : 1);
        pos = end + line.ending.size();
        line.text = encoding_ == TextEncoding::Gb18030 ? encoding::Gb18030ToUtf8(line.raw)
                                                       : encoding::SanitizeUtf8(line.raw);
        if (defaultEnding_.empty()) defaultEnding_ = line.ending;
        lines_.push_back(std::move(line));
    }
    if (defaultEnding_.empty()) defaultEnding_ = "\n";
    return snap.status != file_io::Snapshot::Status::Unreadable;
}

std::string IniFile::Encode(std::string_view text) const {
    return encoding_ == TextEncoding::Gb18030 ? encoding::Utf8ToGb18030(text) : std::string(text);
}

std::string IniFile::Serialize() const {
    std::string out(encoding_ == TextEncoding::Utf8Bom ? kBom : std::string_view{});
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    Load();
    Place place = Find(lines_, section, key);
    return std::string(place.key == Place::npos ? defaultValue : ReadableValue(place.value));
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    Load();
    Place place = Find(lines_, section, key);
    if (place.key == Place::npos) return defaultValue;
    return ParseInteger(ReadableValue(place.value)).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Writing over a file that could not be read would throw its content away.
    if (!Load()) throw WriteError(file_io::FullPath(path_));
    const std::string sectionName = OneLine(section), keyName = OneLine(key);
    const std::string text = OneLine(value);
    Place place = Find(lines_, sectionName, keyName);
    // Only the raw bytes go to disk; the next operation loads the file afresh.
    auto makeLine = [&](std::string_view lineText) { return Line{Encode(lineText), defaultEnding_, {}}; };
    if (place.key != Place::npos) {
        // Replaced where it stands: the bytes up to the "=" and the line end stay.
        Line& line = lines_[place.key];
        line.raw.resize(line.raw.find('=') + 1);
        line.raw += Encode(text);
    } else {
        std::vector<Line> added;
        std::size_t at = lines_.size();
        if (place.section != Place::npos) {
            at = place.section + 1;
            for (std::size_t i = place.section + 1; i < place.sectionEnd; ++i)
                if (!TrimBlanks(lines_[i].text).empty()) at = i + 1;
        } else {
            added.push_back(makeLine("[" + sectionName + "]"));
        }
        added.push_back(makeLine(keyName + "=" + text));
        // A lone CR before an empty LF line would read back as one CRLF: the blank line
        // would vanish.
        if (at < lines_.size() && added.back().ending == "\r" && lines_[at].raw.empty() &&
            lines_[at].ending == "\n")
            added.back().ending = "\r\n";
        if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = defaultEnding_;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    file_io::ReplaceFile(path_, Serialize());
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace mivo
