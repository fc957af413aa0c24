// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/book_store.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "settings/encoding.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/startup_settings.h"
#include "settings/values.h"
#include "temp_folder.h"

namespace mivo {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Items = std::vector<std::string>;

// Items of every awkward kind come back from the file as they went in, in a UTF-8 file and
// in a code-page-936 one (whose "|" and "\" bytes also occur inside double-byte characters).
TEST(BookItems, ComeBackThroughTheFileAsTheyWere) {
    const std::vector<Items> cases = {
        {"张三", "李四"},
        {"A|B", "|", "||"},
        {"C:\\", "\\|", "\\\\x", "end\\"},
        {" blanks at both ends ", "  "},
        {"'single", "\"double\"", "O'Brien", "\"", "'"},
        {"", "", "x"},  // empty items keep their places
        {"[section]", "key=value", ";comment"},
        // In code page 936 乗 is 81 5C and 亅 81 7C: a "\\" and a "|" byte inside a character.
        {"乗", "亅|乗", "\\亅"},
    };
    for (const char* file : {"[data]\n0=|x\n", "[data]\n0=|\xD5\xC5\xC8\xFD\n"}) {
        for (const Items& items : cases) {
            TempFolder dir;
            WriteBytes(dir / "set.ini", file);
            {
                IniFile ini(dir / "set.ini");
                ini.WriteString("pass", "0", JoinItems(items));
            }
            const IniFile again(dir / "set.ini");
            EXPECT_EQ(SplitItems(again.ReadString("pass", "0", "")), items) << JoinItems(items);
        }
    }
}

TEST(BookItems, AValueEditedByHandStillReads) {
    struct Case {
        const char* value;
        Items items;
    };
    const Case cases[] = {
        {"", {}},
        {"|", {}},
        {"||", {""}},
        {"|a|b|", {"a", "b"}},
        {"|a|b", {"a", "b"}},  // the closing bar left off
        {"junk|a|", {"a"}},    // text before the first bar is no item
        {"|a\\b|", {"a\\b"}},  // a backslash before another character stays
        {"|a\\|b|", {"a|b"}},
        {"no bar at all", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitItems(c.value), c.items) << c.value;
    EXPECT_EQ(JoinItems({}), "");
    EXPECT_EQ(JoinItems({"a|b", "c\\"}), "|a\\|b|c\\\\|");
}

constexpr const char* kBookFile =
    "[set]\n"
    "datanameone=1\n"
    "keeppass=1\n"
    "[pass]\n"
    "1=|王五|张三||李四|\n"
    "[absent]\n"
    "1=|20250901|赵六|赵六|\n"
    "2=|2025-09-01|钱七|\n"
    "[record]\n"
    "1=|20250901080000张三|bad|2025090108000|20250901080105李四|\n"
    "[reading]\n"
    "table=|仇|求|单|善|odd|\n";

TEST(ReadBook, TakesEachPartOfTheClassAndSkipsWhatIsMalformed) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", kBookFile);
    const StoredBook book = ReadBook(IniFile(dir / "set.ini"), "1");
    EXPECT_TRUE(book.keepPass);
    EXPECT_FALSE(book.keepRecord);
    EXPECT_EQ(book.lastEnded, "王五");
    EXPECT_EQ(book.called, (Items{"张三", "李四"}));
    EXPECT_EQ(book.absentDate, "20250901");
    EXPECT_EQ(book.absent, (Items{"赵六", "赵六"}));
    ASSERT_EQ(book.record.size(), 2u);
    EXPECT_EQ(book.record[0], (RecordEntry{"20250901080000", "张三"}));
    EXPECT_EQ(book.record[1], (RecordEntry{"20250901080105", "李四"}));
    EXPECT_EQ(book.readings, (std::vector<Reading>{{"仇", "求"}, {"单", "善"}}));
    // A date that is not yyyymmdd is no marks; another class has none of class 1's.
    const StoredBook other = ReadBook(IniFile(dir / "set.ini"), "2");
    EXPECT_TRUE(other.absent.empty());
    EXPECT_TRUE(other.called.empty());
    EXPECT_TRUE(other.record.empty());
    EXPECT_EQ(other.readings.size(), 2u);  // the readings are the program's, not a class's
}

TEST(ReadBook, KeepsNoMoreOfTheRecordThanItsBound) {
    std::vector<RecordEntry> record;
    for (std::size_t i = 0; i < kRecordLimit + 5; ++i)
        record.push_back(
            {"20250901" + std::string(6 - std::to_string(i).size(), '0') + std::to_string(i),
             "N" + std::to_string(i)});
    TempFolder dir;
    {
        IniFile ini(dir / "set.ini");
        ini.WriteStrings({RecordEntries("0", record)});
    }
    const StoredBook book = ReadBook(IniFile(dir / "set.ini"), "0");
    ASSERT_EQ(book.record.size(), kRecordLimit);
    EXPECT_EQ(book.record.front().name, "N5");
    EXPECT_EQ(book.record.back().name, "N" + std::to_string(kRecordLimit + 4));
}

TEST(BookEntries, EmptyListsTakeTheirKeysOut) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", kBookFile);
    {
        IniFile ini(dir / "set.ini");
        ini.WriteStrings(
            {AbsentEntry("1", "20250902", {}), RecordEntries("1", {}), ReadingsEntry({})});
    }
    const std::string after = ReadBytes(dir / "set.ini");
    EXPECT_EQ(after.find("\n1=|20250901|"), std::string::npos);
    EXPECT_NE(after.find("2=|2025-09-01|钱七|"), std::string::npos);
    EXPECT_EQ(after.find("20250901080000"), std::string::npos);
    EXPECT_EQ(after.find("table="), std::string::npos);
    const StoredBook book = ReadBook(IniFile(dir / "set.ini"), "1");
    EXPECT_TRUE(book.absent.empty());
    EXPECT_TRUE(book.record.empty());
    EXPECT_TRUE(book.readings.empty());
    EXPECT_EQ(book.called, (Items{"张三", "李四"}));
}

// ---- taking keys and sections out ----

struct RemoveCase {
    const char* name;
    const char* file;
    std::vector<std::pair<const char*, const char*>> removed;  // section, key ("" the section)
    const char* expected;
};

class IniRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(IniRemove, TakesOutExactlyWhatIsNamed) {
    const RemoveCase& c = GetParam();
    TempFolder dir;
    WriteBytes(dir / "set.ini", c.file);
    std::vector<IniFile::Placed> entries;
    for (const auto& [section, key] : c.removed) {
        IniFile::Placed e{section, key, {}};
        e.remove = true;
        entries.push_back(e);
    }
    IniFile ini(dir / "set.ini");
    ini.WriteStrings(entries);
    EXPECT_EQ(ReadBytes(dir / "set.ini"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRemove,
    ::testing::Values(
        RemoveCase{"OneKey", "[a]\nx=1\ny=2\n[b]\nx=3\n", {{"a", "x"}}, "[a]\ny=2\n[b]\nx=3\n"},
        RemoveCase{"EveryEntryOfTheKeyInItsSection",
                   "[a]\nx=1\nX=2\ny=3\nx=4\n[b]\nx=5\n",
                   {{"A", "x"}},
                   "[a]\ny=3\n[b]\nx=5\n"},
        RemoveCase{"WholeSection",
                   "[a]\nx=1\n\n[pass]\n0=|a|\n1=|b|\n\n[b]\ny=2",
                   {{"pass", ""}},
                   "[a]\nx=1\n\n[b]\ny=2"},
        RemoveCase{"LastSectionWithoutFinalLineEnd",
                   "[a]\r\nx=1\r\n[pass]\r\n0=|a|",
                   {{"pass", ""}},
                   "[a]\r\nx=1\r\n"},
        RemoveCase{"SameKeyTwice", "[a]\nx=1\n", {{"a", "x"}, {"a", "x"}}, "[a]\n"},
        RemoveCase{"NothingThere", "[a]\nx=1\n", {{"b", ""}, {"a", "y"}}, "[a]\nx=1\n"}));

TEST(IniRemove, RemovingWhatIsNotThereDoesNotWrite) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", "[set]\nx=1\n");
#ifdef _WIN32
    // A write would be refused: none is made.
    testing::MakeReadOnly(dir / "set.ini");
    IniFile ini(dir / "set.ini");
    EXPECT_NO_THROW(ini.WriteStrings(ForgetClass("3")));
    EXPECT_NO_THROW(ini.WriteStrings({ForgetPasses()}));
    EXPECT_THROW(ini.WriteStrings({PassEntry("3", "", {"A"})}), WriteError);
#else
    // Every write puts a new file in place; without one the file is the one there was.
    auto inode = [&] {
        struct stat st {};
        ::stat((dir / "set.ini").c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    IniFile ini(dir / "set.ini");
    ini.WriteStrings(ForgetClass("3"));
    ini.WriteStrings({ForgetPasses()});
    EXPECT_EQ(inode(), before);
    ini.WriteStrings({PassEntry("3", "", {"A"})});
    EXPECT_NE(inode(), before);
    EXPECT_EQ(SplitItems(IniFile(dir / "set.ini").ReadString("pass", "3", "")), (Items{"", "A"}));
#endif
}

// ---- the file contract ----

// The new sections, put where a hand or a later program could put them: an older copy's
// start-up reads the same settings and the same class from each file.
TEST(BookContract, AnOlderReaderSeesTheSameSettingsAndClass) {
    const std::string base =
        "[set]\nformwidth=600\ndatanameone=1\nshunxu=1\n[dataname]\n0=一班\n1=二班\n[data]\n0=|甲|"
        "乙\n1=|张三|李四|王五\n";
    const std::string sections =
        "[pass]\n1=|王五|张三|\n[absent]\n1=|20250901|李四|\n[record]\n1=|20250901080000张三|\n["
        "reading]\ntable=|张|章|\n";
    const std::vector<std::string> files = {
        base + sections,
        sections + base,
        "[set]\nformwidth=600\ndatanameone=1\nshunxu=1\nkeeppass=1\nkeeprecord=1\n" + sections +
            "[dataname]\n0=一班\n1=二班\n[data]\n0=|甲|乙\n1=|张三|李四|王五\n",
    };
    auto read = [](const std::string& file, bool gb) {
        TempFolder dir;
        WriteBytes(dir / "set.ini", gb ? encoding::Utf8ToGb18030(file) : file);
        RunState state;
        std::string classList;
        const WindowSettings w = ReadStartupSettings(IniFile(dir / "set.ini"), state, classList);
        return std::make_tuple(w.width, state.Sequential, state.ClassKey,
                               SplitClassList(classList));
    };
    for (bool gb : {false, true})
        for (const std::string& file : files) EXPECT_EQ(read(file, gb), read(base, gb)) << file;
}

}  // namespace
}  // namespace mivo
