// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/name_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/encoding.h"
#include "settings/values.h"

namespace mivo {
namespace {

using Rows = Table;

TEST(ParseTable, CellsAsASpreadsheetCopiesOrSavesThem) {
    struct Case {
        const char* text;
        Rows rows;
    };
    const Case cases[] = {
        // Copied from a spreadsheet: tabs between cells, CR LF after each row.
        {"学号\t姓名\t成绩\r\n1\t张三\t90\r\n2\t李四\t85\r\n",
         {{"学号", "姓名", "成绩"}, {"1", "张三", "90"}, {"2", "李四", "85"}}},
        // A CSV file: commas, and quotes around what holds one, a line break or a quote.
        {"姓名,备注\n\"王,五\",\"说\"\"好\"\"\"\n\"赵\n六\",x",
         {{"姓名", "备注"}, {"王,五", "说\"好\""}, {"赵\n六", "x"}}},
        // With tabs the commas are part of the names.
        {"A,B\tC\n", {{"A,B", "C"}}},
        // One name a line (a TXT file), empty lines and lone CRs as line ends.
        {"张三\n\n李四\r王五", {{"张三"}, {"李四"}, {"王五"}}},
        {"", {}},
        // Empty cells keep their columns.
        {",张三\n1,\n", {{"", "张三"}, {"1", ""}}},
        // A quote inside an unquoted cell is an ordinary character.
        {"O'Brien,a\"b", {{"O'Brien", "a\"b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTable(c.text), c.rows) << c.text;
}

TEST(ParseTable, TheNameColumnIsFoundByItsHeaderOrItsCells) {
    EXPECT_EQ(GuessNameColumn(ParseTable("学号\t姓名\t成绩\n1\t张三\t90")), 1u);
    EXPECT_EQ(GuessNameColumn(ParseTable("序号,Name\n1,Tom")), 1u);
    // No header: the column that is not numbers.
    EXPECT_EQ(GuessNameColumn(ParseTable("20230101\t张三\t90\n20230102\t李四\t85")), 1u);
    EXPECT_EQ(GuessNameColumn(ParseTable("张三\n李四")), 0u);
    EXPECT_EQ(GuessNameColumn(ParseTable("")), 0u);
}

TEST(ColumnNames, OneALineForTheMemo) {
    const Table table = ParseTable(
        "学号\t姓名\r\n"
        "1\t  张三 \r\n"
        "2\t\r\n"
        "3\t\"李\n四\"\r\n"
        "4\tA|B\r\n"
        "5\t姓名\r\n"  // a pupil may be called so: only the top cell is a header
        "6\tO'Brien\r\n");
    EXPECT_EQ(ColumnNames(table, 1), "张三\n李 四\nA\uFF5CB\n姓名\nO'Brien");
    EXPECT_EQ(ColumnNames(table, 0), "学号\n1\n2\n3\n4\n5\n6");
    EXPECT_EQ(ColumnNames(table, 7), "");
}

// A class list file as teachers have them, in code page 936 or UTF-8 with or without a mark:
// decoded as set.ini is, the names come out the same.
TEST(ColumnNames, FilesInEitherEncodingGiveTheSameNames) {
    const std::string csv = "学号,姓名\r\n1,张三\r\n2,魏魏\r\n3,乗亅\r\n";
    for (const std::string& bytes : {encoding::Utf8ToGb18030(csv), csv, "\xEF\xBB\xBF" + csv}) {
        const Table table = ParseTable(encoding::DecodeTextFile(bytes));
        ASSERT_EQ(GuessNameColumn(table), 1u);
        EXPECT_EQ(ColumnNames(table, 1), "张三\n魏魏\n乗亅");
    }
    // The short code-page-936 file that is also well-formed UTF-8 (魏魏 = "κκ").
    EXPECT_EQ(encoding::DecodeTextFile(encoding::Utf8ToGb18030("魏魏")), "魏魏");
}

// The names imported, stored by the editor's writer and read back by the split rule.
TEST(ColumnNames, ReadBackFromTheClassListAsImported) {
    const Table table = ParseTable("姓名\nO'Brien\nA|B\n\"Bob \"\"the\"\" Kid\"\n张三");
    const std::string lines = ColumnNames(table, 0);
    EXPECT_EQ(SplitClassList(ClassListValue(lines)),
              (std::vector<std::string>{"O\u2019Brien", "A\uFF5CB", "Bob \"the\" Kid", "张三"}));
}

}  // namespace
}  // namespace mivo
