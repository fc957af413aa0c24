// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/name_import.h"

#include <algorithm>
#include <array>

#include "settings/values.h"

namespace mivo {

namespace {

// One letter or other byte outside the set is enough to make a cell text: "2024/09/01 8:30" and
// "-" are number-like, "3班" is not. An empty cell is not number-like, so GuessNameColumn tests for
// emptiness itself.
bool IsNumberLike(std::string_view cell) {
    if (cell.empty()) return false;
    return std::all_of(cell.begin(), cell.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ' ' || c == '/' ||
               c == ':';
    });
}

}  // namespace

Table ParseTable(std::string_view text) {
    // Chosen once for the whole text: one tab anywhere, even inside quotes, turns commas into
    // plain characters, so "Li, Wei" before a tab stays one cell.
    const char separator = text.find('\t') != std::string_view::npos ? '\t' : ',';
    Table rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false, cellStarted = false;
    auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        // A line of nothing is no row.
        if (!(row.size() == 1 && row.front().empty())) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quotation mark opens a quoted stretch only as the first character of a cell; in 5"3 it
        // is kept as text. cellStarted stays true after the closing mark, so what follows is
        // appended: "a"b gives ab.
        if (c == '"' && !cellStarted) {
            quoted = cellStarted = true;
        } else if (c == separator) {
            endCell();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // Ends a last line that has no line break. A non-empty row counts too, so "a," still gets its
    // empty second cell.
    if (cellStarted || !cell.empty() || !row.empty()) endRow();
    return rows;
}

bool IsNameHeader(std::string_view cell) {
    const std::string trimmed = TrimText(cell);
    static constexpr std::array<std::string_view, 7> kHeaders = {
        "姓名", "名字", "学生姓名", "学生", "名单", "学生名单", "name"};
    std::string lower = trimmed;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(kHeaders.begin(), kHeaders.end(), lower) != kHeaders.end();
}

std::size_t GuessNameColumn(const Table& table) {
    std::size_t columns = 0;
    for (const auto& row : table) columns = std::max(columns, row.size());
    // A header in the first row wins over the counts below, even if its column is mostly empty.
    if (!table.empty())
        for (std::size_t c = 0; c < table.front().size(); ++c)
            if (IsNameHeader(table.front()[c])) return c;
    std::size_t best = 0, bestCount = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        std::size_t count = 0;
        for (const auto& row : table)
            if (c < row.size() && !TrimText(row[c]).empty() && !IsNumberLike(TrimText(row[c])))
                ++count;
        // Strictly greater, so a tie keeps the leftmost column; with no text cell at all the
        // answer is 0.
        if (count > bestCount) best = c, bestCount = count;
    }
    return best;
}

std::string ColumnNames(const Table& table, std::size_t column) {
    std::string lines;
    bool first = true;
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (column >= table[r].size()) continue;
        std::string name = TrimText(table[r][column]);
        // first lasts until the first non-empty cell, so blanks above a header don't hide it. The
        // cells "", "姓名", "Li", "name" give "Li" and "name": the later header word counts as a
        // name.
        if (name.empty() || (first && IsNameHeader(name))) {
            first = first && name.empty();
            continue;
        }
        first = false;
        std::string kept;
        kept.reserve(name.size());
        for (char c : name) {
            if (c == '|')
                kept += "\uFF5C";
            else
                kept += (c == '\r' || c == '\n') ? ' ' : c;
        }
        if (!lines.empty()) lines += '\n';
        lines += kept;
    }
    return lines;
}

}  // namespace mivo
