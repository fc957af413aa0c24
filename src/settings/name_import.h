// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names from a spreadsheet: cells copied from one (split by tabs), or a CSV or TXT file
// (split by commas), one column of them chosen.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

using Table = std::vector<std::vector<std::string>>;

// Rows of cells. Cells are split by tabs when the text has one, else by commas; a cell in
// quotation marks may hold the separator, line breaks and doubled marks. Lines end with
// CR LF, LF or CR; empty lines are no rows.
Table ParseTable(std::string_view text);

// The column that holds the names: the one headed like a name column (姓名, 名字, ...), else
// the first with the most cells that are not numbers (student numbers, scores).
std::size_t GuessNameColumn(const Table& table);

// The names of one column, one a line ("\n" between them), as the editor's memo takes them:
// blanks at both ends gone, empty cells and a header cell at the top left out, line breaks
// inside a cell as blanks, and "|" as "｜" (U+FF5C), which in a class list would end the name.
std::string ColumnNames(const Table& table, std::size_t column);

// Whether a cell reads as a column header of names.
bool IsNameHeader(std::string_view cell);

}  // namespace mivo
