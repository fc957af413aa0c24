// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/values.h"

#include <gtest/gtest.h>

#include <set>

#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/name_list.h"
#include "temp_folder.h"

namespace mivo {
namespace {

// Runs the settings code's text rules for integers, colours, class lists and trimming against
// fixed inputs. Larger rules are tables fed to a parameterized test, so a new case is one more
// row. The class-list tests build on each other: first the split rule on plain text, then a long
// generated list, then a full trip in which typed lines pass through ClassListValue,
// IniFile::WriteString, the file on disk and a second IniFile before SplitClassList sees them. A
// change to the quote or break rules therefore tends to show in several suites at once.
struct IntegerCase {
    // A view rather than an owner: the rows are built from string literals, which live for the
    // whole run. It carries its own length, so a row can hold a NUL character, as the last one
    // does.
    std::string_view text;
    // An empty optional means the text is refused, which keeps refusal apart from a valid 0.
    std::optional<int32_t> expected;
};

class IntegerSyntax : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerSyntax, ParsesAsTheProgramReadsNumbers) {
    EXPECT_EQ(ParseInteger(GetParam().text), GetParam().expected) << "text: [" << GetParam().text << "]";
}

// Decimal text must fit the signed range, so 2147483648 is refused, while hex text gives 32 raw
// bits: $80000000 is INT32_MIN and $FFFFFFFF is -1. The sign is applied afterwards with
// wrap-around, so -$FFFFFFFF is 1 and -$80000000 stays INT32_MIN. Leading zeros do not count
// towards the 32 bits, but $100000000 needs a 33rd and is refused. Spaces may come before the
// sign, a tab may not, and nothing may follow the digits. The prefix must come directly after the
// sign, hence no 00x10.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerSyntax,
    ::testing::Values(
        IntegerCase{"0", 0}, IntegerCase{"600", 600}, IntegerCase{"007", 7},
        IntegerCase{"+42", 42}, IntegerCase{"-42", -42},
        IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
        IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
        IntegerCase{"+2147483648", std::nullopt}, IntegerCase{"99999999999999999999", std::nullopt},
        IntegerCase{"   600", 600}, IntegerCase{"\t600", std::nullopt},
        IntegerCase{"600 ", std::nullopt}, IntegerCase{"600px", std::nullopt},
        IntegerCase{"- 5", std::nullopt}, IntegerCase{"--5", std::nullopt},
        IntegerCase{"", std::nullopt}, IntegerCase{"   ", std::nullopt},
        IntegerCase{"-", std::nullopt}, IntegerCase{"+", std::nullopt},
        IntegerCase{"$258", 600}, IntegerCase{"0x258", 600}, IntegerCase{"0X258", 600},
        IntegerCase{"x258", 600}, IntegerCase{"X258", 600}, IntegerCase{"$aBcD", 0xABCD},
        IntegerCase{"-0x10", -16}, IntegerCase{"+$10", 16}, IntegerCase{"  -$10", -16},
        IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$80000000", INT32_MIN},
        IntegerCase{"$7FFFFFFF", INT32_MAX}, IntegerCase{"-$80000000", INT32_MIN},
        IntegerCase{"-$FFFFFFFF", 1}, IntegerCase{"$000000000FFFFFFFF", -1},
        IntegerCase{"$100000000", std::nullopt}, IntegerCase{"$1FFFFFFFF", std::nullopt},
        IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt}, IntegerCase{"-x", std::nullopt},
        IntegerCase{"$-5", std::nullopt}, IntegerCase{"$ 5", std::nullopt},
        IntegerCase{"$1G", std::nullopt}, IntegerCase{"0x1 ", std::nullopt},
        IntegerCase{"00x10", std::nullopt}, IntegerCase{"$0x10", std::nullopt},
        IntegerCase{std::string_view("1\0", 2), std::nullopt}));

TEST(StrToInt, ThrowsConvertErrorNamingTheText) {
    EXPECT_EQ(StrToInt(" -0x10"), -16);
    try {
        // The result is dropped because only the exception matters. If none comes, FAIL on the
        // next line ends the test.
        StrToInt("12a");
        FAIL() << "no ConvertError";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

struct TextColorCase {
    std::string_view text;
    // The colour as 32 bits with red in the lowest byte: clRed is 0x000000FF, and pure blue is
    // 0x00FF0000, which is 16711680 in decimal. It is unsigned so that values such as 0xFF00000F
    // can stand in a braced row without a narrowing error.
    uint32_t expected;
};

class TextToColorRule : public ::testing::TestWithParam<TextColorCase> {};

TEST_P(TextToColorRule, ReadsNamesInAnyCaseAndNumbers) {
    // The cast compares bit patterns, so the text "-1" matches 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(TextToColor(GetParam().text)), GetParam().expected)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToColorRule,
    ::testing::Values(TextColorCase{"CLRED", 0x000000FF}, TextColorCase{"clred", 0x000000FF},
                      TextColorCase{"cllime", 0x0000FF00}, TextColorCase{"$00FF0000", 0x00FF0000},
                      TextColorCase{"16711680", 0x00FF0000}, TextColorCase{"0x0000FF00", 0x0000FF00},
                      TextColorCase{"clSkyBlue", 0x00F0CAA6}, TextColorCase{"CLBTNFACE", 0xFF00000F},
                      TextColorCase{"clDefault", 0x20000000}, TextColorCase{"clNone", 0x1FFFFFFF},
                      TextColorCase{"clScrollBar", 0xFF000000}, TextColorCase{"cl3ddkshadow", 0xFF000015},
                      TextColorCase{"clWindowText", 0xFF000008}, TextColorCase{"-1", 0xFFFFFFFF}));

TEST(TextToColorRule, RefusesTextThatIsNeitherNameNorNumber) {
    // Names are matched without trimming, so a blank on either side of clRed is enough to refuse
    // it. Text that is no name is treated as a number, which is why the error is the integer one
    // and quotes the text unchanged, blanks included.
    for (std::string_view text : {"red", "", " clRed", "clRed ", "clLime2", "#00FF00"}) {
        try {
            TextToColor(text);
            // A non-fatal failure, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted: [" << text << "]";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(ColorToTextRule, NamesTableColoursAndWritesOthersAsEightHexDigits) {
    // Red 255 is FF, green 128 is 80 and blue 64 is 40; written from the highest byte down, that
    // gives 00 40 80 FF.
    EXPECT_EQ(ColorToText(RgbColor(255, 128, 64)), "$004080FF");
    EXPECT_EQ(ColorToText(RgbColor(0, 128, 0)), "clGreen");
    // Only an exact table value gets a name; a red of 1 is written as digits.
    EXPECT_EQ(ColorToText(RgbColor(1, 0, 0)), "$00000001");
    EXPECT_EQ(ColorToText(static_cast<Color>(0xFF00000Fu)), "clBtnFace");
    EXPECT_EQ(ColorToText(static_cast<Color>(0xFF000030u)), "$FF000030");
    EXPECT_EQ(ColorToText(-1), "$FFFFFFFF");
    // Reading ignores case, but writing returns the table's own spelling.
    EXPECT_EQ(ColorToText(TextToColor("clbtnface")), "clBtnFace");
}

// A set drops duplicates, so a set as large as the table proves that nothing repeats. The set
// compares names with case, but two names differing only in case would still fail the round trip
// if their values differ, since reading ignores case.
TEST(ColorTable, EveryNameAndValueIsUniqueAndRoundTrips) {
    std::set<std::string> names;
    std::set<uint32_t> values;
    for (const ColorName& entry : kColorTable) {
        names.insert(std::string(entry.name));
        values.insert(entry.value);
        Color c = static_cast<Color>(entry.value);
        EXPECT_EQ(ColorToText(c), entry.name);
        EXPECT_EQ(TextToColor(ColorToText(c)), c);
    }
    EXPECT_EQ(names.size(), kColorTable.size());
    EXPECT_EQ(values.size(), kColorTable.size());
    // The first and last entries are pinned, so reordering the table at its ends fails here.
    EXPECT_EQ(kColorTable.front().name, "clBlack");
    EXPECT_EQ(kColorTable.back().name, "clWindowText");
}

struct SplitCase {
    std::string_view value;
    std::vector<std::string> names;
};

class SplitRule : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRule, SplitsAClassList) {
    const std::vector<std::string> names = SplitClassList(GetParam().value);
    EXPECT_EQ(names, GetParam().names) << GetParam().value;
    // Room for the names there are and no more: a quote that swallows a long list must not
    // leave room for every "|" in it.
    EXPECT_EQ(names.capacity(), names.size()) << GetParam().value;
}

TEST_P(SplitRule, JoinsTheSameNamesIntoOneText) {
    std::string expected;
    // The separator goes in front of each name but the first. Testing expected.empty() for "first"
    // works because no row expects an empty name.
    for (const std::string& name : GetParam().names) expected += (expected.empty() ? "" : "\n") + name;
    EXPECT_EQ(JoinClassList(GetParam().value, '\n'), expected) << GetParam().value;
}

// Outside quotes, a bar, CR or LF ends a name and empty pieces are dropped, while blanks and the
// quote characters stay in the name. A quote hides breaks until its partner: "A|B" in double
// quotes is one name, and an apostrophe inside double quotes does not count. Without a partner it
// runs to the end of the text, so |O'Brien|Smith gives the single name O'Brien|Smith.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRule,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"|", {}}, SplitCase{"||", {}},
        SplitCase{"|A|B|C", {"A", "B", "C"}}, SplitCase{"|A|B||C|", {"A", "B", "C"}},
        SplitCase{"A|B", {"A", "B"}}, SplitCase{"| A |B", {" A ", "B"}},
        SplitCase{"|O'Brien|Smith", {"O'Brien|Smith"}},
        SplitCase{"|\"A|B\"|C", {"\"A|B\"", "C"}}, SplitCase{"|'A\"B'|C", {"'A\"B'", "C"}},
        SplitCase{"|\"A'B\"C|D", {"\"A'B\"C", "D"}}, SplitCase{"|\"A\r\nB\"|C", {"\"A\r\nB\"", "C"}},
        SplitCase{"\"|A|B\"", {"\"|A|B\""}}, SplitCase{"\"a|b|c|d|e|f|g|h", {"\"a|b|c|d|e|f|g|h"}},
        SplitCase{"|A\r\n|B", {"A", "B"}}, SplitCase{"\r\nA\nB\rC", {"A", "B", "C"}},
        SplitCase{"|A\r\n\r\nB", {"A", "B"}},
        SplitCase{"|张三|李四||王五", {"张三", "李四", "王五"}},
        SplitCase{"|欧阳 明|'司马|光'", {"欧阳 明", "'司马|光'"}}));

// Long lists, where the split looks at eight bytes at a time: every name length, so that each
// break and quote falls at every place within a word, beside bytes one off the stop bytes
// ("{", "}", "&", "(") and bytes from 0x80 up, and every kind of break.
TEST(SplitRule, FindsEveryBreakWhereverItFallsInAWord) {
    // \xFC and \x8D are the bar (0x7C) and CR (0x0D) with the top bit set, so a word-wide
    // comparison that loses that bit would take them for breaks.
    const std::string_view fill[] = {"张", "{", "}", "&", "(", "\xFC", "\x8D", "a"};
    const std::string_view breaks[] = {"|", "\r\n", "\n", "\r", "||"};
    std::string list;
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= 20; ++length)
        for (std::size_t kind = 0; kind < 5; ++kind) {
            // Built from whole fill entries, so a name can end up to two bytes over length when
            // the three-byte 张 comes last: 19 bytes plus 3 make 22 for a length of 20.
            std::string name;
            while (name.size() < length) name += fill[(name.size() + length + kind) % 8];
            // Some names quoted, with a break inside that must not split them.
            if (kind == 1 && length >= 3) name = "\"" + name.substr(0, length / 2) + "|" + name.substr(length / 2) + "\"";
            if (kind == 3 && length >= 3) name = "'" + name + "\n'";
            // Each name is preceded by a break, and the choice rotates with length, so over the 20
            // lengths each of the five kinds of name meets each of the five breaks.
            list += breaks[(length + kind) % 5];
            list += name;
            names.push_back(name);
        }
    EXPECT_EQ(SplitClassList(list), names);
    // The same names after every shift of the list against the words.
    for (std::size_t shift = 1; shift < 8; ++shift) {
        // The added bars only make empty pieces, which are dropped, so the expected names stay the
        // same while the bytes move by one to seven places.
        const std::string shifted = std::string(shift, '|') + list;
        EXPECT_EQ(SplitClassList(shifted), names) << shift;
        const NameList split = NameList::Split(SharedText(shifted));
        // Fatal on a mismatch, because the loop below indexes split by the positions in names.
        ASSERT_EQ(split.size(), names.size()) << shift;
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(split[i], names[i]) << shift << " " << i;
    }
}

// Names typed one a line, stored by the editor's writer, read back by the file reader and
// split by the class-list rule, in a UTF-8 file and in a code-page-936 one.
struct StoredNamesCase {
    // Shown by PrintTo in test output instead of the raw bytes of the struct.
    const char* name;
    std::vector<std::string> typed;
    std::vector<std::string> read;  // what comes back; the typed names where empty
};
void PrintTo(const StoredNamesCase& c, std::ostream* os) { *os << c.name; }

class StoredClassList : public ::testing::TestWithParam<StoredNamesCase> {};

TEST_P(StoredClassList, ReadsBackAsTyped) {
    const StoredNamesCase& c = GetParam();
    std::string lines;
    for (std::size_t i = 0; i < c.typed.size(); ++i) lines += (i ? "\n" : "") + c.typed[i];
    const std::vector<std::string>& expected = c.read.empty() ? c.typed : c.read;
    // The old value under key 0 is overwritten. It is there to give the file its encoding: plain
    // ASCII in the first, 张三 in code page 936 in the second.
    for (const char* file : {"[data]\n0=|x\n", "[data]\n0=|\xD5\xC5\xC8\xFD\n"}) {
        testing::TempFolder dir;
        testing::WriteBytes(dir / "set.ini", file);
        {
            // The writer is destroyed at the end of this block, before the file is opened again,
            // so the names read back have to come from disk.
            IniFile ini(dir / "set.ini");
            ini.WriteString("data", "0", ClassListValue(lines));
        }
        const IniFile again(dir / "set.ini");
        EXPECT_EQ(SplitClassList(again.ReadString("data", "0", "")), expected) << "file " << file;
    }
}

// A quote with no partner on its own line is stored as a curly one, U+2019 or U+201D, which the
// split does not treat as a quote; this keeps it from swallowing the names after it. Paired quotes
// stay as typed, as does a quote of one kind inside a pair of the other. In a'b'c' the first two
// form a pair, so only the third changes.
INSTANTIATE_TEST_SUITE_P(
    Names, StoredClassList,
    ::testing::Values(
        StoredNamesCase{"plain", {"张三", "李四", "Smith"}, {}},
        // The issue's class: nine names, none swallowed by the apostrophe.
        StoredNamesCase{"lone_apostrophe",
                        {"张三", "O'Brien", "Smith", "李四", "王五", "赵六", "钱七", "孙八", "末尾"},
                        {"张三", "O\u2019Brien", "Smith", "李四", "王五", "赵六", "钱七", "孙八", "末尾"}},
        StoredNamesCase{"paired_quotes", {"'A|B'", "Mary \"Jo\" Lee", "x"}, {}},
        StoredNamesCase{"both_kinds_paired", {"\"Bob's\"", "'say \"hi\"'", "x"}, {}},
        StoredNamesCase{"both_kinds_lone", {"O'Neil \"Jr", "x"}, {"O\u2019Neil \u201DJr", "x"}},
        StoredNamesCase{"pair_then_lone", {"a'b'c'", "\"", "'", "x"}, {"a'b'c\u2019", "\u201D", "\u2019", "x"}},
        StoredNamesCase{"lone_inside_the_other_kind", {"\"it's\"", "'a\"b'", "x"}, {}},
        StoredNamesCase{"quote_spans_a_bar", {"a'b|c'd", "x"}, {}},
        StoredNamesCase{"blanks_kept", {" A ", "  'b c'  ", "   ", "B"}, {}},
        StoredNamesCase{"lone_quote_last", {"x", "D'Arcy"}, {"x", "D\u2019Arcy"}},
        // A bar outside quotes is the file's own break: one line, two names.
        StoredNamesCase{"bar_outside_quotes", {"A|B", "C"}, {"A", "B", "C"}}));

TEST(StoredClassList, EveryLineGetsItsBarAndAFinalLineBreakNone) {
    EXPECT_EQ(ClassListValue(""), "");
    // A final break closes the line before it and starts no new one: "\n" is one empty line and
    // gets one bar, and "A\n\nB\n" is three lines.
    EXPECT_EQ(ClassListValue("\n"), "|");
    EXPECT_EQ(ClassListValue("A\n\nB\n"), "|A||B");
    EXPECT_EQ(ClassListValue("O'Brien\nSmith"), "|O\u2019Brien|Smith");
}

TEST(TrimText, RemovesBlanksAndControlCharactersAtBothEnds) {
    // Characters up to U+0020 are removed, control characters included. Those between other
    // characters stay, as the "a b" case shows.
    EXPECT_EQ(TrimText(" \t\r\n 5 \x01\x1F"), "5");
    EXPECT_EQ(TrimText("  "), "");
    EXPECT_EQ(TrimText("a b"), "a b");
    // The ideographic space is above U+0020 and stays.
    EXPECT_EQ(TrimText("\u3000x\u3000 "), "\u3000x\u3000");
}

}  // namespace
}  // namespace mivo
