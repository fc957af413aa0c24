// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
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

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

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

// A file with nothing but ASCII in it (or nothing at all) has not told its encoding: what the
// program adds to it is written in the system's own form. On Windows that is code page 936
// with CRLF, as other programs there read and write set.ini; elsewhere UTF-8 with LF.
#ifdef _WIN32
constexpr TextEncoding kPlainFileEncoding = TextEncoding::Gb18030;
constexpr std::string_view kNewFileLineEnd = "\r\n";
#else
constexpr TextEncoding kPlainFileEncoding = TextEncoding::Utf8;
constexpr std::string_view kNewFileLineEnd = "\n";
#endif

// The encoding a file without a BOM is read in.
TextEncoding Detected(std::string_view bytes, const encoding::Utf8Survey& survey) {
    if (survey.high == 0) return kPlainFileEncoding;
    return encoding::ReadsAsGb18030(bytes, survey) ? TextEncoding::Gb18030 : TextEncoding::Utf8;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string ValueAsRead(std::string_view value) { return std::string(ReadableValue(OneLine(value))); }

void IniFile::Line::Place(const char* data, std::size_t size) {
    data_ = data;
    const std::size_t eq = Eq();
    const bool longLine = size > kSizeMask || eq > UINT32_MAX;
    if (longLine || (extra_ && extra_->longLine)) {
        Extra& extra = Extra_();
        extra.longLine = longLine;
        extra.size = size;
        extra.eq = eq;
    }
    bits_ = (bits_ & ~kSizeMask) | (longLine ? 0 : static_cast<uint32_t>(size));
    if (!longLine) eq_ = static_cast<uint32_t>(eq);
}

void IniFile::Line::SetRaw(std::string_view raw) {
    if (extra_) extra_->own.reset();
    Place(raw.data(), raw.size());
}

void IniFile::Line::Set(std::string bytes) {
    Extra& extra = Extra_();
    extra.own = std::make_unique<std::string>(std::move(bytes));
    extra.decoded.reset();
    Place(extra.own->data(), extra.own->size());
}

void IniFile::Line::SetEnding(std::string_view ending) {
    uint32_t code = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (kEndings[i] == ending) code = i;
    bits_ = (bits_ & ~(3u << kEndingShift)) | (code << kEndingShift);
}

void IniFile::Line::SetKind(Kind kind, bool blank, std::size_t eq) {
    bits_ = (bits_ & ~(3u << kKindShift) & ~(1u << kBlankShift)) | (uint32_t(kind) << kKindShift) |
            (uint32_t(blank) << kBlankShift);
    if (eq > UINT32_MAX || (extra_ && extra_->longLine)) {
        Extra& extra = Extra_();
        extra.longLine = true;
        extra.size = Size();
        extra.eq = eq;
        bits_ &= ~kSizeMask;
    } else {
        eq_ = static_cast<uint32_t>(eq);
    }
}

void IniFile::Line::SetDecodedName(std::string name) { Extra_().name = std::move(name); }

void IniFile::Line::ClearDecodedName() {
    if (extra_) extra_->name.reset();
}

std::string_view IniFile::Line::Name() const {
    if (extra_ && extra_->name) return *extra_->name;
    switch (GetKind()) {
    case Kind::Header: return SectionName(Raw()).value_or(std::string_view());
    case Kind::Entry: return TrimBlanks(Raw().substr(0, Eq()));
    default: return {};
    }
}

const std::shared_ptr<const std::string>& IniFile::Line::Decoded() const {
    static const std::shared_ptr<const std::string> none;
    return extra_ ? extra_->decoded : none;
}

void IniFile::Line::KeepDecoded(std::shared_ptr<const std::string> decoded) const {
    Extra_().decoded = std::move(decoded);
}

struct IniFile::Known {
    std::filesystem::path path;
    std::shared_ptr<const std::string> bytes;
    TextEncoding encoding = TextEncoding::Utf8;
    std::vector<Line> lines;
    std::string_view defaultEnding;
    bool wellFormed = false;
};

namespace {
std::mutex knownLock;
}  // namespace

// One file at a time: the program has one set.ini.
std::optional<IniFile::Known>& IniFile::KnownFile() {
    static std::optional<Known> known;
    return known;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Load(); }

IniFile::~IniFile() {
    // The lines match the bytes only once parsed or written; after a refused write they
    // hold the write that did not happen.
    if (!parsed_) return;
    std::lock_guard lock(knownLock);
    KnownFile() = Known{std::move(path_), std::move(bytes_), encoding_, std::move(lines_), defaultEnding_,
                        wellFormed_};
}

bool IniFile::Load() const {
    // The file read last, unchanged: one stat instead of reading it again.
    if (parsed_ && stamp_.size >= 0 && file_io::StampOf(path_) == stamp_) return true;
    // A new opening compares the file with what the last one had.
    std::unique_lock lock(knownLock);
    std::optional<Known>& known = KnownFile();
    const bool fresh = !parsed_ && !bytes_ && known && known->path == path_;
    const std::shared_ptr<const std::string>& compared = fresh ? known->bytes : bytes_;
    file_io::Snapshot snap = file_io::ReadFile(path_, compared ? std::string_view(*compared) : std::string_view());
    stamp_ = snap.status == file_io::Snapshot::Status::Read ? snap.stamp : file_io::Stamp{};
    const bool taken = fresh && snap.same;
    if (taken) {
        bytes_ = std::move(known->bytes);
        encoding_ = known->encoding;
        lines_ = std::move(known->lines);
        defaultEnding_ = known->defaultEnding;
        wellFormed_ = known->wellFormed;
        parsed_ = true;
        located_ = false;
    }
    if (fresh) known.reset();  // taken, or no longer the file
    lock.unlock();
    if (taken) return true;
    if (!snap.same || !bytes_) {
        bytes_ = std::make_shared<const std::string>(std::move(snap.bytes));
        parsed_ = false;
    }
    if (!parsed_) {
        Parse();
        parsed_ = true;
    }
    return snap.status != file_io::Snapshot::Status::Unreadable;
}

bool IniFile::LoadWhole() const {
    // A write costs the whole file anyway, and an opening may be kept for as long as a dialog
    // is open: the file is compared whole, not trusted by its stamp, which misses a change
    // that keeps the size within one tick of the file system's clock.
    stamp_ = file_io::Stamp{};
    return Load();
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// Nonzero when one of the eight bytes of `word` is CR or LF (a byte from 0x80 up may
// be flagged too: the caller looks at each byte of a flagged word).
inline uint64_t MayHoldLineEnd(uint64_t word) {
    auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    return zeroByte(word ^ (kOnes * '\n')) | zeroByte(word ^ (kOnes * '\r'));
}

// Where the line that starts at `pos` ends: at the first CR or LF, or at the end.
std::size_t LineEnd(std::string_view bytes, std::size_t pos) {
    for (uint64_t word; pos + 8 <= bytes.size(); pos += 8) {
        std::memcpy(&word, bytes.data() + pos, 8);
        if (MayHoldLineEnd(word)) break;
    }
    while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
    return pos;
}

std::string_view EndingAt(std::string_view bytes, std::size_t end) {
    if (end >= bytes.size()) return {};
    if (bytes[end] == '\n') return "\n";
    return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
}

}  // namespace

void IniFile::Parse() const {
    std::string_view bytes = *bytes_;
    wellFormed_ = false;
    if (bytes.starts_with(kBom)) {
        encoding_ = TextEncoding::Utf8Bom;
        bytes.remove_prefix(kBom.size());
    } else {
        const encoding::Utf8Survey survey = encoding::SurveyUtf8UntilDecided(bytes);
        encoding_ = Detected(bytes, survey);
        wellFormed_ = encoding_ == TextEncoding::Utf8 && survey.stray == 0;
    }
    lines_.clear();
    // Room for every line at once: growing through the sizes below would copy the lines
    // again and again and fault in twice the memory.
    std::size_t feeds = 1;
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p)));
         ++p)
        ++feeds;
    lines_.reserve(feeds);
    defaultEnding_ = {};
    located_ = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        Line line;
        const std::size_t end = LineEnd(bytes, pos);
        line.SetRaw(bytes.substr(pos, end - pos));
        const std::string_view ending = EndingAt(bytes, end);
        line.SetEnding(ending);
        pos = end + ending.size();
        Classify(line);
        if (defaultEnding_.empty()) defaultEnding_ = ending;
        lines_.push_back(std::move(line));
    }
    if (defaultEnding_.empty()) defaultEnding_ = kNewFileLineEnd;
}

// Only names are decoded, so that a huge value costs nothing until it is read. A line's first
// byte after blanks starts a character, and blanks and "=" are never part of a GB18030
// character (nor of a UTF-8 one; a byte that does not decode stays one character), so a
// header's "[" and an entry's first "=" are found in the raw bytes. A "]" may be the second
// byte of a GB18030 character: a header is decoded whole.
void IniFile::Classify(Line& line) const {
    const std::string_view raw = line.Raw();
    const std::string_view trimmed = TrimBlanks(raw);
    line.ClearDecodedName();
    line.SetKind(Line::Kind::Other, trimmed.empty(), 0);
    // A name that reads as its own bytes is found in them again when asked for; only one that
    // had to be decoded is kept.
    const bool plain = wellFormed_ || IsAscii(raw);
    if (trimmed.starts_with('[')) {
        if (plain) {
            if (SectionName(raw)) {
                line.SetKind(Line::Kind::Header, false, 0);
                return;
            }
        } else {
            const std::string text = Decode(raw);
            if (std::optional<std::string_view> name = SectionName(text)) {
                line.SetKind(Line::Kind::Header, false, 0);
                line.SetDecodedName(std::string(*name));
                return;
            }
        }
    }
    const std::size_t eq = raw.find('=');
    if (eq == std::string_view::npos) return;
    line.SetKind(Line::Kind::Entry, trimmed.empty(), eq);
    if (!plain && !IsAscii(raw.substr(0, eq))) line.SetDecodedName(std::string(TrimBlanks(Decode(raw.substr(0, eq)))));
}

std::string IniFile::Decode(std::string_view raw) const {
    if (wellFormed_ || IsAscii(raw)) return std::string(raw);
    return encoding_ == TextEncoding::Gb18030 ? encoding::Gb18030ToUtf8(raw) : encoding::SanitizeUtf8(raw);
}

std::string IniFile::Encode(std::string_view text) const {
    return encoding_ == TextEncoding::Gb18030 ? encoding::Utf8ToGb18030(text) : std::string(text);
}

std::string IniFile::Serialize(bool bom, std::vector<std::size_t>& starts) const {
    std::size_t size = bom ? kBom.size() : 0;
    for (const Line& line : lines_) size += line.Raw().size() + line.Ending().size();
    std::string out;
    out.reserve(size);
    if (bom) out += kBom;
    starts.clear();
    starts.reserve(lines_.size());
    for (const Line& line : lines_) {
        starts.push_back(out.size());
        out += line.Raw();
        out += line.Ending();
    }
    return out;
}

// Names are matched without regard to the case of A to Z: a section is its first header, up to
// the next header of any name, and a key is its first entry there. The editor reads one key for
// each class, so a section looked up more than once gets a table of its keys: N reads cost N,
// not N times the section.
IniFile::Place IniFile::SectionPlace(std::string_view section) const {
    IndexSections();
    Place place;
    auto found = sections_.find(Lower(section));
    if (found == sections_.end()) return place;
    place.section = found->second.header;
    place.sectionEnd = found->second.end;
    return place;
}

void IniFile::IndexSections() const {
    if (located_) return;
    sections_.clear();
    Section* current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].GetKind() != Line::Kind::Header) continue;
        if (current) current->end = i;
        auto [it, added] = sections_.try_emplace(Lower(lines_[i].Name()));
        current = added ? &it->second : nullptr;  // a later header of a name is never read
        if (added) it->second.header = i;
    }
    if (current) current->end = lines_.size();
    located_ = true;
}

IniFile::Place IniFile::Locate(std::string_view section, std::string_view key) const {
    IndexSections();
    Place place;
    auto found = sections_.find(Lower(section));
    if (found == sections_.end()) return place;
    Section& s = found->second;
    place.section = s.header;
    place.sectionEnd = s.end;
    if (!s.keyed && ++s.lookups >= 2) {
        for (std::size_t i = s.header + 1; i < s.end; ++i)
            if (lines_[i].GetKind() == Line::Kind::Entry) s.keys.try_emplace(Lower(lines_[i].Name()), i);
        s.keyed = true;
    }
    if (s.keyed) {
        auto k = s.keys.find(Lower(key));
        if (k != s.keys.end()) place.key = k->second;
        return place;
    }
    for (std::size_t i = s.header + 1; i < s.end; ++i)
        if (lines_[i].GetKind() == Line::Kind::Entry && SameName(lines_[i].Name(), key)) {
            place.key = i;
            break;
        }
    return place;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    Load();
    Place place = Locate(section, key);
    if (place.key == Place::npos) return std::string(defaultValue);
    const Line& line = lines_[place.key];
    // Blanks, quotation marks and "=" are never part of a character in either encoding, so
    // the value is cut down in its bytes and decoded (or copied) once.
    return Decode(ReadableValue(line.Raw().substr(line.Eq() + 1)));
}

SharedText IniFile::ReadShared(std::string_view section, std::string_view key) const {
    Load();
    Place place = Locate(section, key);
    if (place.key == Place::npos) return {};
    const Line& line = lines_[place.key];
    const std::string_view value = ReadableValue(line.Raw().substr(line.Eq() + 1));
    if (!line.Own() && (wellFormed_ || IsAscii(value))) return SharedText(bytes_, value);
    // Short values are decoded at each read; a long one once, and kept with its line.
    constexpr std::size_t kKeptDecoding = 64 * 1024;
    if (value.size() < kKeptDecoding) return SharedText(Decode(value));
    if (!line.Decoded()) line.KeepDecoded(std::make_shared<const std::string>(Decode(value)));
    return SharedText(line.Decoded(), *line.Decoded());
}

std::vector<std::string> IniFile::ReadStrings(std::string_view section, const std::vector<std::string>& keys,
                                              std::string_view defaultValue) const {
    Load();
    std::vector<std::string> values;
    values.reserve(keys.size());
    for (const std::string& key : keys) {
        Place place = Locate(section, key);
        if (place.key == Place::npos) {
            values.emplace_back(defaultValue);
            continue;
        }
        const Line& line = lines_[place.key];
        values.push_back(Decode(ReadableValue(line.Raw().substr(line.Eq() + 1))));
    }
    return values;
}

namespace {

// The class number a key stands for: decimal digits without sign or leading zero (a
// number's own key, "0" included), at most ten of them; -1 for any other key.
int64_t ClassNumber(std::string_view key) {
    if (key.empty() || key.size() > 10 || (key[0] == '0' && key.size() > 1)) return -1;
    int64_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::vector<std::string> IniFile::ReadNumbered(std::string_view section, std::size_t count) const {
    Load();
    std::vector<std::string> values(count);
    const Place place = SectionPlace(section);
    if (place.section == Place::npos) return values;
    // The first entry of a key counts, as for every read.
    std::vector<bool> found(count);
    for (std::size_t i = place.section + 1; i < place.sectionEnd; ++i) {
        const Line& line = lines_[i];
        if (line.GetKind() != Line::Kind::Entry) continue;
        const int64_t n = ClassNumber(line.Name());
        if (n < 0 || static_cast<uint64_t>(n) >= count || found[static_cast<std::size_t>(n)]) continue;
        found[static_cast<std::size_t>(n)] = true;
        values[static_cast<std::size_t>(n)] = Decode(ReadableValue(line.Raw().substr(line.Eq() + 1)));
    }
    return values;
}

int64_t IniFile::HighestNumberedKey(std::string_view section) const {
    Load();
    const Place place = SectionPlace(section);
    int64_t highest = -1;
    if (place.section == Place::npos) return highest;
    for (std::size_t i = place.section + 1; i < place.sectionEnd; ++i)
        if (lines_[i].GetKind() == Line::Kind::Entry) highest = std::max(highest, ClassNumber(lines_[i].Name()));
    return highest;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    Load();
    Place place = Locate(section, key);
    if (place.key == Place::npos) return defaultValue;
    const Line& line = lines_[place.key];
    return ParseInteger(Decode(ReadableValue(line.Raw().substr(line.Eq() + 1)))).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Writing over a file that could not be read would throw its content away.
    if (!LoadWhole()) throw WriteError(file_io::FullPath(path_));
    parsed_ = false;  // from here the lines may hold what is not in the file
    Put(OneLine(section), OneLine(key), OneLine(value));
    Commit();
}

void IniFile::WriteStrings(std::string_view section, const std::vector<Entry>& entries) {
    if (!LoadWhole()) throw WriteError(file_io::FullPath(path_));
    parsed_ = false;
    const std::string sectionName = OneLine(section);
    for (const Entry& entry : entries) Put(sectionName, OneLine(entry.key), OneLine(entry.value));
    Commit();
}

void IniFile::WriteStrings(const std::vector<Placed>& entries) {
    if (!LoadWhole()) throw WriteError(file_io::FullPath(path_));
    bool changed = false;
    for (const Placed& entry : entries) {
        if (!entry.remove) {
            parsed_ = false;  // from here the lines may hold what is not in the file
            Put(OneLine(entry.section), OneLine(entry.key), OneLine(entry.value));
            changed = true;
        } else if (Erase(OneLine(entry.section), OneLine(entry.key))) {
            parsed_ = false;
            changed = true;
        }
    }
    if (changed) Commit();
}

bool IniFile::Erase(const std::string& sectionName, const std::string& keyName) {
    const Place place = Locate(sectionName, keyName);
    if (place.section == Place::npos || (!keyName.empty() && place.key == Place::npos))
        return false;
    const auto at = [this](std::size_t i) {
        return lines_.begin() + static_cast<std::ptrdiff_t>(i);
    };
    if (keyName.empty()) {
        lines_.erase(at(place.section), at(place.sectionEnd));
    } else {
        std::size_t kept = place.key;
        for (std::size_t i = place.key; i < place.sectionEnd; ++i) {
            if (lines_[i].GetKind() == Line::Kind::Entry && SameName(lines_[i].Name(), keyName))
                continue;
            if (kept != i) lines_[kept] = std::move(lines_[i]);
            ++kept;
        }
        lines_.erase(at(kept), at(place.sectionEnd));
    }
    located_ = false;
    return true;
}

void IniFile::Put(const std::string& sectionName, const std::string& keyName, const std::string& text) {
    Place place = Locate(sectionName, keyName);
    auto makeLine = [&](std::string_view lineText) {
        Line line;
        line.Set(Encode(lineText));
        line.SetEnding(defaultEnding_);
        Classify(line);
        return line;
    };
    if (place.key != Place::npos) {
        // Replaced where it stands: the bytes up to the "=" and the line end stay.
        Line& line = lines_[place.key];
        const Line::Kind kind = line.GetKind();
        const std::string name(line.Name());
        std::string bytes(line.Raw().substr(0, line.Eq() + 1));
        bytes += Encode(text);
        line.Set(std::move(bytes));
        Classify(line);
        // "[a=" given the value "]" is a header now.
        if (line.GetKind() != kind || line.Name() != name) located_ = false;
    } else {
        std::vector<Line> added;
        std::size_t at = lines_.size();
        if (place.section != Place::npos) {
            at = place.section + 1;
            for (std::size_t i = place.section + 1; i < place.sectionEnd; ++i)
                if (!lines_[i].Blank()) at = i + 1;
        } else {
            added.push_back(makeLine("[" + sectionName + "]"));
        }
        added.push_back(makeLine(keyName + "=" + text));
        // A lone CR before an empty LF line would read back as one CRLF: the blank line
        // would vanish.
        if (at < lines_.size() && added.back().Ending() == "\r" && lines_[at].Raw().empty() &&
            lines_[at].Ending() == "\n")
            added.back().SetEnding("\r\n");
        if (at > 0 && lines_[at - 1].Ending().empty()) lines_[at - 1].SetEnding(defaultEnding_);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        located_ = false;
    }
}

void IniFile::Commit() {
    // The lines now hold what the file will; if it cannot, the next load parses it afresh.
    std::vector<std::size_t> starts;
    std::string bytes = Serialize(encoding_ == TextEncoding::Utf8Bom, starts);
    // What is written can change how the whole file reads: a UTF-8 file whose last non-ASCII
    // text is gone may now read as GB18030, and the other way round.
    std::optional<TextEncoding> reads;
    encoding::Utf8Survey survey;
    if (encoding_ != TextEncoding::Utf8Bom) {
        survey = encoding::SurveyUtf8(bytes);
        reads = Detected(bytes, survey);
    }
    // Text written as UTF-8 stays UTF-8: when the bytes, all well-formed, would now read
    // better as GB18030 ("κκ" alone is "魏魏" there), the file gets a byte-order mark.
    // ASCII alone reads the same either way and needs no mark.
    const bool mark = encoding_ == TextEncoding::Utf8 && survey.stray == 0 && survey.high > 0 &&
                      reads == TextEncoding::Gb18030;
    if (mark) {
        bytes.insert(0, kBom);
        for (std::size_t& start : starts) start += kBom.size();
    }
    file_io::ReplaceFileContents(path_, bytes);
    bytes_ = std::make_shared<const std::string>(std::move(bytes));
    stamp_ = file_io::StampOf(path_);
    // The lines become views into the bytes written, as a fresh parse of them would make.
    const std::string_view written = *bytes_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].SetRaw(written.substr(starts[i], lines_[i].Raw().size()));
    }
    // They are handed on to later openings only as a fresh reading of these bytes would
    // make them.
    if (mark) {
        encoding_ = TextEncoding::Utf8Bom;
        wellFormed_ = false;
    } else if (reads && *reads != encoding_) {
        Parse();
    } else if (reads) {
        wellFormed_ = encoding_ == TextEncoding::Utf8 && survey.stray == 0;
    }
    parsed_ = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace mivo
