// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the roll call keeps of the current class beside its pass: today's absent marks, the
// record of calls, and the readings the voice is given for names it says wrongly. How they
// are stored is settings/book_store.h; RollCall decides when.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/book_store.h"
#include "settings/name_list.h"

namespace mivo {

struct LocalTime;

// "yyyymmdd" and "yyyymmddhhmmss" of a local time.
std::string DateStamp(const LocalTime& t);
std::string TimeStamp(const LocalTime& t);

// How often each name was called, for the record's table: the class's names in stored order
// (each once), then names of the record no longer in the class, in the order of their last call.
struct CallCount {
    std::string name;
    int count = 0;
    std::string last;  // stamp of the latest call; empty when never called
    bool inClass = true;
};
std::vector<CallCount> CountCalls(const NameList& names, const std::vector<RecordEntry>& record);

class ClassBook {
public:
    // Today's marks; marks of another day are gone.
    void ExpireAbsent(const std::string& today);
    bool AnyAbsent() const { return !absent_.empty(); }
    bool IsAbsent(std::string_view name) const { return absentSet_.find(name) != absentSet_.end(); }
    const std::vector<std::string>& Absent() const { return absent_; }
    const std::string& AbsentDate() const { return absentDate_; }
    // The names each once, in the order given.
    void SetAbsent(std::string date, std::vector<std::string> names);

    const std::vector<RecordEntry>& Record() const { return record_; }
    void SetRecord(std::vector<RecordEntry> record);
    // Appended; past kRecordLimit the oldest entry goes.
    void AddCall(std::string when, std::string name);
    // The latest entry of `name` goes; false when it has none.
    bool TakeOff(std::string_view name);

    const std::vector<Reading>& Readings() const { return readings_; }
    // Entries without a name or a reading are dropped; a later entry of the same name wins.
    void SetReadings(std::vector<Reading> readings);
    // What the voice is given for a name: the reading of the whole name, else the reading of
    // the longest entry the name starts with followed by the rest of it, else the name.
    std::string Spoken(std::string_view name) const;

private:
    std::string absentDate_;
    std::vector<std::string> absent_;
    std::set<std::string, std::less<>> absentSet_;
    std::vector<RecordEntry> record_;
    std::vector<Reading> readings_;
};

}  // namespace mivo
