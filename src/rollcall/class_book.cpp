// SPDX-License-Identifier: GPL-3.0-or-later
#include "rollcall/class_book.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "rollcall/roll_call.h"
#include "settings/values.h"

namespace mivo {

// Formats local times as digit stamps and keeps a class's call record, its absentees for one date
// and its spoken readings. The setters tidy what they are given, dropping empty or repeated
// entries and surplus calls, and the lookups rely on that. The record runs oldest first, so
// trimming cuts from the front and taking a call back searches from the end.
std::string DateStamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

std::string TimeStamp(const LocalTime& t) {
    char text[48];
    // Zero padding keeps four-digit years in time order when compared as text: 2025-03-09 08:05:07
    // becomes 20250309080507.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// Repeated names share the row of their first place in the list. Recorded names no longer listed
// follow, ordered by their last call.
std::vector<CallCount> CountCalls(const NameList& names, const std::vector<RecordEntry>& record) {
    std::vector<CallCount> counts;
    std::unordered_map<std::string_view, std::size_t> row;  // views into the list's text
    counts.reserve(names.size());
    for (std::string_view name : names)
        if (row.emplace(name, counts.size()).second)
            counts.push_back({std::string(name), 0, {}, true});
    std::vector<CallCount> gone;
    std::unordered_map<std::string, std::size_t> goneRow;
    for (const RecordEntry& entry : record) {
        auto it = row.find(entry.name);
        CallCount* c = nullptr;
        if (it != row.end()) {
            c = &counts[it->second];
        } else {
            // Rows are kept as indices because gone may reallocate as it grows; the pointer is
            // taken only after the push.
            auto [at, added] = goneRow.try_emplace(entry.name, gone.size());
            if (added) gone.push_back({entry.name, 0, {}, false});
            c = &gone[at->second];
        }
        c->count += 1;
        c->last = entry.when;  // the record is oldest first
    }
    std::stable_sort(gone.begin(), gone.end(),
                     [](const CallCount& a, const CallCount& b) { return a.last < b.last; });
    counts.insert(counts.end(), std::make_move_iterator(gone.begin()),
                  std::make_move_iterator(gone.end()));
    return counts;
}

void ClassBook::ExpireAbsent(const std::string& today) {
    if (absentDate_ == today) return;
    absentDate_ = today;
    absent_.clear();
    absentSet_.clear();
}

void ClassBook::SetAbsent(std::string date, std::vector<std::string> names) {
    absentDate_ = std::move(date);
    absent_.clear();
    absentSet_.clear();
    // The set takes a copy first, so the name can then be moved into the ordered list.
    for (std::string& name : names)
        if (!name.empty() && absentSet_.insert(name).second) absent_.push_back(std::move(name));
}

void ClassBook::SetRecord(std::vector<RecordEntry> record) {
    if (record.size() > kRecordLimit)
        record.erase(record.begin(), record.end() - static_cast<std::ptrdiff_t>(kRecordLimit));
    record_ = std::move(record);
}

void ClassBook::AddCall(std::string when, std::string name) {
    // Leaves room for one: with the limit reached, the oldest entry goes and the push restores the
    // full size.
    if (record_.size() >= kRecordLimit)
        record_.erase(record_.begin(), record_.end() - (kRecordLimit - 1));
    record_.push_back({std::move(when), std::move(name)});
}

bool ClassBook::TakeOff(std::string_view name) {
    for (auto it = record_.rbegin(); it != record_.rend(); ++it)
        if (it->name == name) {
            // A reverse iterator's base lies one past its element, hence the step before
            // converting.
            record_.erase(std::next(it).base());
            return true;
        }
    return false;
}

void ClassBook::SetReadings(std::vector<Reading> readings) {
    readings_.clear();
    for (Reading& r : readings) {
        if (r.name.empty() || TrimText(r.spoken).empty()) continue;  // a row still being filled in
        auto same = std::find_if(readings_.begin(), readings_.end(),
                                 [&](const Reading& o) { return o.name == r.name; });
        // A repeated name keeps its first position but takes the later reading.
        if (same != readings_.end())
            same->spoken = std::move(r.spoken);
        else
            readings_.push_back(std::move(r));
    }
}

std::string ClassBook::Spoken(std::string_view name) const {
    const Reading* best = nullptr;
    for (const Reading& r : readings_) {
        if (r.name == name) return r.spoken;
        // Without an exact match the longest prefix wins: a reading "Al" for "Ann" turns "Ann B"
        // into "Al B".
        if (name.starts_with(r.name) && (!best || r.name.size() > best->name.size())) best = &r;
    }
    if (!best) return std::string(name);
    return best->spoken + std::string(name.substr(best->name.size()));
}

}  // namespace mivo
