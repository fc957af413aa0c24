// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/record_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/encoding.h"
#include "temp_folder.h"

namespace mivo {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Names a spreadsheet could misread: separators, quotes, blanks at the ends, formula starts,
// and characters whose code-page-936 bytes hold a "\" or "|" (乗 81 5C, 亅 81 7C).
const std::vector<RecordEntry> kRecord = {
    {"20250901080000", "张三"},           {"20250901080105", "A,B"},
    {"20250901080210", "He said \"hi\""}, {"20250901080315", " 空 格 "},
    {"20250901080420", "=1+1"},           {"20250901080525", "-5"},
    {"20250901080630", "@SUM(A1)"},       {"20250901080735", "O'Brien"},
    {"20250901080840", "乗亅"},           {"20250901080945", "李四"},
};

TEST(RecordCsv, OneRowPerCallUnderAHeaderInEitherEncoding) {
    const std::string utf8 = RecordCsv(kRecord, CsvEncoding::Utf8Bom);
    ASSERT_TRUE(utf8.starts_with("\xEF\xBB\xBF"));
    const std::string text = utf8.substr(3);
    EXPECT_TRUE(text.starts_with("时间,姓名\r\n2025-09-01 08:00:00,张三\r\n"));
    EXPECT_NE(text.find("\r\n2025-09-01 08:01:05,\"A,B\"\r\n"), std::string::npos);
    EXPECT_NE(text.find(",\"He said \"\"hi\"\"\"\r\n"), std::string::npos);
    EXPECT_NE(text.find(",\" 空 格 \"\r\n"), std::string::npos);
    EXPECT_NE(text.find(",'=1+1\r\n"), std::string::npos);
    EXPECT_NE(text.find(",'-5\r\n"), std::string::npos);
    EXPECT_NE(text.find(",O'Brien\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(",李四\r\n"));
    // Code page 936: no mark, the same text.
    const std::string gb = RecordCsv(kRecord, CsvEncoding::CodePage936);
    EXPECT_FALSE(gb.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(gb.starts_with("\xCA\xB1\xBC\xE4,\xD0\xD5\xC3\xFB\r\n"));  // 时间,姓名
    EXPECT_EQ(encoding::Gb18030ToUtf8(gb), text);
    EXPECT_EQ(RecordCsv({}, CsvEncoding::CodePage936), encoding::Utf8ToGb18030("时间,姓名\r\n"));
}

TEST(RecordCsv, TellsWhatCodePage936CannotHold) {
    EXPECT_EQ(OutsideCodePage936("张三 O'Brien 乗亅"), 0u);
    EXPECT_EQ(OutsideCodePage936("\xF0\xA0\x80\x80\xE4\xB8\x80\xF0\xA0\x80\x81"), 2u);  // 𠀀一𠀁
    EXPECT_EQ(OutsideCodePage936("\xE2\x82\xAC"), 0u);                                  // €, A2E3
}

// The CSV as a spreadsheet opens it: LibreOffice Calc reads each file as Excel and WPS on a
// Chinese Windows do (code page 936 without a mark, UTF-8 with one, formulas evaluated) and
// writes the cells back as tab-separated UTF-8 without quoting, which this test splits.
class SpreadsheetReadBack : public ::testing::TestWithParam<CsvEncoding> {};

TEST_P(SpreadsheetReadBack, EveryCellAsRecorded) {
#ifdef _WIN32
    GTEST_SKIP() << "no spreadsheet program in the Windows test prefix";
#else
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed (Debian: libreoffice-calc-nogui)";
    TempFolder dir;
    WriteBytes(dir / "record.csv", RecordCsv(kRecord, GetParam()));
    const char* charset = GetParam() == CsvEncoding::Utf8Bom ? "76" : "61";  // UTF-8, MS-936
    const std::string command =
        "cd '" + dir.Path().string() + "' && HOME=. soffice -env:UserInstallation=file://" +
        dir.Path().string() + "/profile --headless --infilter='CSV:44,34," + charset +
        ",1,,,false,false,false,false,false,-1,true' --convert-to "
        "'txt:Text - txt - csv (StarCalc):9,0,76' --outdir out record.csv >soffice.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(dir / "soffice.log");
    const std::string cells = ReadBytes(dir / "out" / "record.txt");
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < cells.size()) {
        std::size_t end = cells.find('\n', start);
        if (end == std::string::npos) end = cells.size();
        std::string line = cells.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> row;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            row.push_back(
                line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        rows.push_back(row);
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), kRecord.size() + 1) << cells;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"时间", "姓名"}));
    for (std::size_t i = 0; i < kRecord.size(); ++i) {
        const std::string& name = kRecord[i].name;
        // A name a formula would start with is shown behind its apostrophe, never computed.
        const bool guarded = name.front() == '=' || name.front() == '-' || name.front() == '@';
        EXPECT_EQ(rows[i + 1], (std::vector<std::string>{StampText(kRecord[i].when),
                                                         guarded ? "'" + name : name}))
            << "row " << i + 1;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Encodings, SpreadsheetReadBack,
                         ::testing::Values(CsvEncoding::CodePage936, CsvEncoding::Utf8Bom),
                         [](const auto& info) {
                             return info.param == CsvEncoding::Utf8Bom ? std::string("Utf8Bom")
                                                                       : std::string("CodePage936");
                         });

}  // namespace
}  // namespace mivo
