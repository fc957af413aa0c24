// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record of calls as a CSV file a spreadsheet opens as it is: one row per call, the time
// and the name, under a header row.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/book_store.h"

namespace mivo {

// Excel and WPS on a Chinese Windows read a CSV file without a byte-order mark in code page
// 936; with the mark, as UTF-8.
enum class CsvEncoding { CodePage936, Utf8Bom };

// "时间,姓名" and a row per entry, oldest first, lines ended by CR LF. A cell is quoted when
// it holds a comma, a quotation mark, a line break or blanks at an end; a name that a
// spreadsheet would take for a formula (it starts with =, +, -, @, a tab or CR) gets an
// apostrophe before it, so that it is shown, never run.
std::string RecordCsv(const std::vector<RecordEntry>& record, CsvEncoding encoding);

// How many characters of `utf8` code page 936 has no code for: written in it they would
// come out wrong, and UTF-8 is the choice for such a record.
std::size_t OutsideCodePage936(std::string_view utf8);

}  // namespace mivo
