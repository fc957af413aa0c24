// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/book_store.h"

#include <algorithm>

namespace mivo {

namespace {

constexpr std::string_view kSet = "set";
constexpr std::size_t kStampLength = 14;  // yyyymmddhhmmss

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The entry holds no value, just the remove mark. ForgetPasses gives it an empty key to mean the
// whole section; the other callers name one key.
IniFile::Placed Removal(std::string_view section, std::string_view key) {
    IniFile::Placed entry{section, key, {}};
    entry.remove = true;
    return entry;
}

}  // namespace

// Length alone is checked, so fourteen characters that are no digits get the separators too.
// "20240305091500" becomes "2024-03-05 09:15:00": 14 characters and 5 separators make the 19
// reserved.
std::string StampText(std::string_view s) {
    if (s.size() != 14) return std::string(s);
    std::string text;
    text.reserve(19);
    text.append(s, 0, 4).append("-").append(s, 4, 2).append("-").append(s, 6, 2);
    text.append(" ").append(s, 8, 2).append(":").append(s, 10, 2).append(":").append(s, 12, 2);
    return text;
}

// No items give an empty value, while one empty item gives "||", so SplitItems can tell the two
// apart. {"a|b", ""} becomes "|a\|b||".
std::string JoinItems(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    std::string value = "|";
    for (const std::string& item : items) {
        for (char c : item) {
            // The "\" needs its mark as much as the bar does: an item "a\" written plainly would
            // give "|a\|", which SplitItems reads back as "a|".
            if (c == '|' || c == '\\') value += '\\';
            value += c;
        }
        value += '|';
    }
    return value;
}

std::vector<std::string> SplitItems(std::string_view value) {
    std::vector<std::string> items;
    const std::size_t first = value.find('|');
    if (first == std::string_view::npos) return items;
    std::string item;
    // Keeps the closing "|" from adding an empty item at the end: "|a|" gives one item, "|a|b"
    // gives two.
    bool open = false;  // an item has begun since the last "|"
    for (std::size_t i = first + 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '|') {
            items.push_back(std::move(item));
            // A moved-from string has unspecified content, so it is emptied before the next item
            // is gathered.
            item.clear();
            open = false;
            continue;
        }
        open = true;
        // Steps onto the marked character, so the append below takes it as text and the bar test
        // above never sees it.
        if (c == '\\' && i + 1 < value.size() && (value[i + 1] == '|' || value[i + 1] == '\\')) ++i;
        item += value[i];
    }
    if (open) items.push_back(std::move(item));
    return items;
}

StoredBook ReadBook(const IniFile& ini, std::string_view classKey) {
    StoredBook book;
    book.keepPass = ini.ReadBool(kSet, kKeepPassKey, false);
    book.keepRecord = ini.ReadBool(kSet, kKeepRecordKey, false);

    // The first item is the name that ended the last pass, even when empty: "||Ann|" means nobody
    // ended one and Ann has been called.
    std::vector<std::string> pass = SplitItems(ini.ReadString(kPassSection, classKey, ""));
    if (!pass.empty()) {
        book.lastEnded = std::move(pass.front());
        pass.erase(pass.begin());
        // Names are never empty: an empty item is no call.
        std::erase(pass, std::string());
        book.called = std::move(pass);
    }

    std::vector<std::string> absent = SplitItems(ini.ReadString(kAbsentSection, classKey, ""));
    // Without eight leading digits the marks have no day to belong to, and the whole list is
    // dropped. The digits are not checked against the calendar.
    if (!absent.empty() && absent.front().size() == 8 && AllDigits(absent.front())) {
        book.absentDate = std::move(absent.front());
        absent.erase(absent.begin());
        std::erase(absent, std::string());
        book.absent = std::move(absent);
    }

    for (std::string& item : SplitItems(ini.ReadString(kRecordSection, classKey, ""))) {
        // An item of exactly 14 characters is a stamp without a name and is skipped.
        if (item.size() <= kStampLength ||
            !AllDigits(std::string_view(item).substr(0, kStampLength)))
            continue;
        book.record.push_back({item.substr(0, kStampLength), item.substr(kStampLength)});
    }
    // Entries stand oldest first, so the surplus is cut from the front: of 2003 entries the first
    // three go.
    if (book.record.size() > kRecordLimit)
        book.record.erase(book.record.begin(),
                          book.record.end() - static_cast<std::ptrdiff_t>(kRecordLimit));

    const std::vector<std::string> table =
        SplitItems(ini.ReadString(kReadingSection, kReadingKey, ""));
    // Items are taken in pairs, and an odd one at the end is ignored. An empty spoken form is
    // kept; an empty name is not.
    for (std::size_t i = 0; i + 1 < table.size(); i += 2)
        if (!table[i].empty()) book.readings.push_back({table[i], table[i + 1]});
    return book;
}

IniFile::Placed KeepEntry(std::string_view key, bool on) { return {kSet, key, on ? "1" : "0"}; }

// The first place is filled even when lastEnded is empty, because ReadBook takes whatever stands
// there as that name. With nothing called either, the value is "||" and the key stays.
IniFile::Placed PassEntry(std::string_view classKey, const std::string& lastEnded,
                          const std::vector<std::string>& called) {
    std::vector<std::string> items;
    items.reserve(called.size() + 1);
    items.push_back(lastEnded);
    items.insert(items.end(), called.begin(), called.end());
    return {kPassSection, classKey, JoinItems(items)};
}

IniFile::Placed ForgetPasses() { return Removal(kPassSection, {}); }

// The date goes first and must be eight digits, or ReadBook discards the names after it.
IniFile::Placed AbsentEntry(std::string_view classKey, const std::string& date,
                            const std::vector<std::string>& names) {
    if (names.empty()) return Removal(kAbsentSection, classKey);
    std::vector<std::string> items;
    items.reserve(names.size() + 1);
    items.push_back(date);
    items.insert(items.end(), names.begin(), names.end());
    return {kAbsentSection, classKey, JoinItems(items)};
}

IniFile::Placed RecordEntries(std::string_view classKey, const std::vector<RecordEntry>& record) {
    if (record.empty()) return Removal(kRecordSection, classKey);
    std::vector<std::string> items;
    items.reserve(record.size());
    // Stamp and name are joined without a separator; ReadBook cuts them apart after 14 characters,
    // so `when` must have exactly that length.
    for (const RecordEntry& entry : record) items.push_back(entry.when + entry.name);
    return {kRecordSection, classKey, JoinItems(items)};
}

// One table serves all classes, which is why no class key is asked for.
IniFile::Placed ReadingsEntry(const std::vector<Reading>& readings) {
    if (readings.empty()) return Removal(kReadingSection, kReadingKey);
    std::vector<std::string> items;
    items.reserve(readings.size() * 2);
    for (const Reading& r : readings) {
        items.push_back(r.name);
        items.push_back(r.spoken);
    }
    return {kReadingSection, kReadingKey, JoinItems(items)};
}

// The keep switches and the readings stay, as they belong to no single class.
std::vector<IniFile::Placed> ForgetClass(std::string_view classKey) {
    return {Removal(kPassSection, classKey), Removal(kAbsentSection, classKey),
            Removal(kRecordSection, classKey)};
}

}  // namespace mivo
