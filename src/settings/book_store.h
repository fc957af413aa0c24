// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class book in set.ini: what the program keeps of each class beside its list, in
// sections of their own that an older copy of the program reads past.
//
//   [set]      keeppass=1          the pass of each class goes on across starts and saves
//              keeprecord=1        the record of calls is kept here
//   [pass]     <class>=|<name that ended the last pass>|<called>|<called>|...|
//   [absent]   <class>=|<yyyymmdd>|<name>|<name>|...|
//   [record]   <class>=|<yyyymmddhhmmss><name>|...|      oldest first, kRecordLimit at most
//   [reading]  table=|<name or surname>|<spoken as>|...|
//
// <class> is the class's key in [data]. Each value is a list of items, "|" before each and
// after the last; inside an item "\" stands before a "|" or "\" of the text. A value so made
// starts and ends with "|", so the file reader's trimming and quote rule never touch it, and
// any name comes back as it was, blanks, quotes and bars and all.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace mivo {

inline constexpr std::string_view kKeepPassKey = "keeppass";
inline constexpr std::string_view kKeepRecordKey = "keeprecord";
inline constexpr std::string_view kPassSection = "pass";
inline constexpr std::string_view kAbsentSection = "absent";
inline constexpr std::string_view kRecordSection = "record";
inline constexpr std::string_view kReadingSection = "reading";
inline constexpr std::string_view kReadingKey = "table";

// Calls kept in the record of one class; the oldest go first.
inline constexpr std::size_t kRecordLimit = 2000;

std::string JoinItems(const std::vector<std::string>& items);
// Lenient with a value edited by hand: text before the first "|" is no item, an item
// without its closing "|" still is one, a "\" before any other character stays.
std::vector<std::string> SplitItems(std::string_view value);

// "yyyy-mm-dd hh:nn:ss" of a record's stamp; anything else as it is.
std::string StampText(std::string_view stamp);

struct RecordEntry {
    std::string when;  // local time, "yyyymmddhhmmss"
    std::string name;
    bool operator==(const RecordEntry&) const = default;
};

struct Reading {
    std::string name;    // a whole name, or the start of names (a surname)
    std::string spoken;  // what the voice is given instead
    bool operator==(const Reading&) const = default;
};

// What set.ini holds of one class and of all of them.
struct StoredBook {
    bool keepPass = false, keepRecord = false;
    std::string lastEnded;            // the name that ended the last pass; empty: none
    std::vector<std::string> called;  // the names called in the pass under way, in order
    std::string absentDate;           // "yyyymmdd" of the marks below
    std::vector<std::string> absent;
    std::vector<RecordEntry> record;
    std::vector<Reading> readings;
};

StoredBook ReadBook(const IniFile& ini, std::string_view classKey);

// Entries for IniFile::WriteStrings. They view `classKey`, which must outlive them.
IniFile::Placed KeepEntry(std::string_view key, bool on);
IniFile::Placed PassEntry(std::string_view classKey, const std::string& lastEnded,
                          const std::vector<std::string>& called);
// The whole [pass] section out: every class starts afresh.
IniFile::Placed ForgetPasses();
// No names: the key goes.
IniFile::Placed AbsentEntry(std::string_view classKey, const std::string& date,
                            const std::vector<std::string>& names);
IniFile::Placed RecordEntries(std::string_view classKey, const std::vector<RecordEntry>& record);
IniFile::Placed ReadingsEntry(const std::vector<Reading>& readings);
// A class's pass, marks and record out (the class is removed, or a new one takes its number).
std::vector<IniFile::Placed> ForgetClass(std::string_view classKey);

}  // namespace mivo
