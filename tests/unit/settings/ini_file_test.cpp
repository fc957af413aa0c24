// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "settings/errors.h"
#include "settings/file_io.h"
#include "settings/settings_path.h"
#include "settings/values.h"
#include "plain_form.h"
#include "temp_folder.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// GB18030 bytes of the texts the code-page tests use.
constexpr std::string_view kGbClass = "\xB8\xDF\xD2\xBB(1)\xB0\xE0";  // 高一(1)班
constexpr std::string_view kGbZhang = "\xD5\xC5\xC8\xFD";              // 张三
constexpr std::string_view kGbLi = "\xC0\xEE\xCB\xC4";                 // 李四
constexpr std::string_view kGbWang = "\xCD\xF5\xCE\xE5";               // 王五

// Joins views and literals in one call. Keeping pieces apart also stops a hex escape, which has no
// fixed length, from taking in hex digits that follow it.
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

struct ReadCase {
    std::string_view name;
    std::string_view file;
    std::string_view section, key;
    std::string_view expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// The default is a text that no case stores, so an absent key can be told from one that is present
// with an empty value.
TEST_P(IniRead, FindsTheValueAsTheProfileReaderDoes) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", GetParam().file);
    IniFile ini(dir / "set.ini");
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

// Names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. One matching pair of quotes goes after the blanks are trimmed: = 'v' gives v, and
// ""v"" gives "v" with the inner pair still there. Section and key match without regard to case,
// and where either is repeated the first one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"SectionInCapitals", "[SET]\nformwidth=600\n", "set", "formwidth", "600"},
        ReadCase{"KeyInOtherCase", "[set]\nFormWidth=600\n", "set", "FORMWIDTH", "600"},
        ReadCase{"ValueAfterFirstEquals", "[set]\nk=a=b\n", "set", "k", "a=b"},
        ReadCase{"BlanksTrimmed", "[set]\n  k \t=  v w \t\n", "set", "k", "v w"},
        ReadCase{"DoubleQuotesRemoved", "[set]\nk=\" v \"\n", "set", "k", " v "},
        ReadCase{"SingleQuotesRemoved", "[set]\nk= 'v' \n", "set", "k", "v"},
        ReadCase{"OnlyOnePairRemoved", "[set]\nk=\"\"v\"\"\n", "set", "k", "\"v\""},
        ReadCase{"UnmatchedQuotesKept", "[set]\nk=\"v'\n", "set", "k", "\"v'"},
        ReadCase{"LoneQuoteKept", "[set]\nk=\"\n", "set", "k", "\""},
        ReadCase{"EmptyValue", "[set]\nk=\n", "set", "k", ""},
        ReadCase{"FirstSectionWins", "[set]\nk=1\n[set]\nk=2\n", "set", "k", "1"},
        ReadCase{"FirstKeyWins", "[set]\nk=1\nK=2\n", "set", "k", "1"},
        ReadCase{"KeyOfOtherSectionNotSeen", "[data]\nk=1\n[set]\nj=2\n", "set", "k", "<default>"},
        ReadCase{"KeyBeforeAnySectionNotSeen", "k=1\n[set]\n", "set", "k", "<default>"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[set]\nk\n", "set", "k", "<default>"},
        ReadCase{"HeaderWithBlanks", "  [ set ]  \nk=1\n", "set", "k", "1"},
        ReadCase{"CommentLinesIgnored", "; note\n[set]\n;k=0\nk=1\n", "set", "k", "1"},
        ReadCase{"CrOnlyLineEnds", "[set]\rk=1\rj=2", "set", "j", "2"},
        ReadCase{"MixedLineEnds", "[set]\r\nk=1\rj=2\nm=3", "set", "m", "3"},
        ReadCase{"Utf8Value", "[dataname]\n0=高一(1)班\n", "dataname", "0", "高一(1)班"},
        ReadCase{"BomBeforeFirstHeader", "\xEF\xBB\xBF[set]\nk=1\n", "set", "k", "1"},
        ReadCase{"DigitKeyOfData", "[data]\n0=|A\n1=|B\n", "data", "1", "|B"}),
    [](const auto& info) { return std::string(info.param.name); });

// An opening read again and again (as the editor's is) finds each value as a first read does.
TEST_P(IniRead, ReadAgainOnTheSameOpeningFindsTheSameValue) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", GetParam().file);
    IniFile ini(dir / "set.ini");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected) << i;
}

TEST(IniRead, MissingFileGivesDefaults) {
    TempFolder dir;
    IniFile ini(dir / "set.ini");
    EXPECT_EQ(ini.ReadString("set", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("set", "k", 7), 7);
    EXPECT_TRUE(ini.ReadBool("set", "k", true));
    EXPECT_FALSE(fs::exists(dir / "set.ini"));
}

TEST(IniRead, IntegersAndBooleansFallBackToTheirDefault) {
    TempFolder dir;
    // After trimming and unquoting, a is 600 and $10 is hexadecimal 16. 600px and the empty d are
    // no numbers and give the default. A boolean is a number too: 2 and -1 are true, 0 is false,
    // and yes gives whichever default was passed, which is why it is asked twice.
    WriteBytes(dir / "set.ini", "[set]\na= 600 \nb='$10'\nc=600px\nd=\ne=yes\nf=2\ng=-1\nh=0\n");
    IniFile ini(dir / "set.ini");
    EXPECT_EQ(ini.ReadInteger("set", "a", 1), 600);
    EXPECT_EQ(ini.ReadInteger("set", "b", 1), 16);
    EXPECT_EQ(ini.ReadInteger("set", "c", 473), 473);
    EXPECT_EQ(ini.ReadInteger("set", "d", 473), 473);
    EXPECT_FALSE(ini.ReadBool("set", "e", false));
    EXPECT_TRUE(ini.ReadBool("set", "e", true));
    EXPECT_TRUE(ini.ReadBool("set", "f", false));
    EXPECT_TRUE(ini.ReadBool("set", "g", false));
    EXPECT_FALSE(ini.ReadBool("set", "h", true));
}

TEST(IniRead, LongValueIsReadWhole) {
    TempFolder dir;
    std::string list;
    // The length counts bytes: each entry is a bar, six bytes of UTF-8 and its digits. It first
    // passes 5000 at the 512th entry, with 5010 bytes.
    for (int i = 0; list.size() <= 5000; ++i) list += "|学生" + std::to_string(i);
    WriteBytes(dir / "set.ini", "[data]\n0=" + list + "\n");
    IniFile ini(dir / "set.ini");
    EXPECT_EQ(ini.ReadString("data", "0", ""), list);
}

TEST(IniRead, QuotedClassListSplitsAsTheSameList) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", "[data]\n0=\"|A|B\"\n");
    IniFile ini(dir / "set.ini");
    // Reading removes the quotes, so the splitter gets |A|B; the leading bar must give no empty
    // first name.
    EXPECT_EQ(SplitClassList(ini.ReadString("data", "0", "")), (std::vector<std::string>{"A", "B"}));
}

struct WriteCase {
    std::string_view name;
    std::string_view before;  // "<none>": no file
    std::string_view section, key, value;
    std::string_view after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// A file made by its first write, in the system's own form.
const std::string kNewFileKv = testing::NewFileBytes("[set]\nk=v\n");

// An existing key keeps its line up to and including the equals sign, and everything behind it is
// replaced: formwidth = 473 with a trailing blank becomes formwidth =600, and in OtherLinesKept
// the note behind a = 1 goes with the old value. A new key goes after the last line of its section
// that is not blank, so the empty line before the next header stays in front of that header.
TEST_P(IniWrite, ChangesOnlyWhatTheWriteNeeds) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    if (GetParam().before != "<none>") WriteBytes(file, GetParam().before);
    IniFile ini(file);
    ini.WriteString(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(ReadBytes(file), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"NewFile", "<none>", "set", "k", "v", kNewFileKv},
        WriteCase{"ExistingKeyInPlace", "[set]\r\nformwidth = 473 \r\nx=1\r\n", "set", "formwidth",
                  "600", "[set]\r\nformwidth =600\r\nx=1\r\n"},
        WriteCase{"NewKeyEndsItsSection", "[set]\na=1\n\n[data]\n0=|A\n", "set", "b", "2",
                  "[set]\na=1\nb=2\n\n[data]\n0=|A\n"},
        WriteCase{"NewKeyInEmptySection", "[set]\n[data]\n", "set", "b", "2", "[set]\nb=2\n[data]\n"},
        WriteCase{"NewSectionAtEnd", "[set]\na=1\n\n", "data", "0", "|A", "[set]\na=1\n\n[data]\n0=|A\n"},
        WriteCase{"NoFinalLineEnd", "[set]\na=1", "set", "b", "2", "[set]\na=1\nb=2\n"},
        WriteCase{"CaseInsensitiveMatch", "[SET]\nFormWidth=1\n", "set", "formwidth", "2",
                  "[SET]\nFormWidth=2\n"},
        WriteCase{"OtherLinesKept", "; note\n[set]\njunk\t line\n a = 1 ; x\n\t\n[x]\n", "set", "a", "2",
                  "; note\n[set]\njunk\t line\n a =2\n\t\n[x]\n"},
        WriteCase{"OnlyFirstDuplicateKey", "[set]\nk=1\nk=2\n", "set", "k", "3", "[set]\nk=3\nk=2\n"},
        WriteCase{"OnlyFirstDuplicateSection", "[set]\nk=1\n[set]\nj=2\n", "set", "j", "3",
                  "[set]\nk=1\nj=3\n[set]\nj=2\n"},
        WriteCase{"CrLfFileNewSection", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        WriteCase{"CrOnlyFile", "[set]\ra=1\r", "set", "b", "2", "[set]\ra=1\rb=2\r"},
        WriteCase{"MixedEndsKeptPerLine", "[set]\na=1\r\nb=2\r", "set", "a", "9", "[set]\na=9\r\nb=2\r"},
        WriteCase{"NewCrLineBeforeEmptyLfLine", "[set]\ra=1\n\n[x]\r", "set", "b", "2",
                  "[set]\ra=1\nb=2\r\n\n[x]\r"},
        WriteCase{"MixedEndsNewLineUsesFirst", "[set]\r\na=1\nb=2\r", "set", "c", "3",
                  "[set]\r\na=1\nb=2\rc=3\r\n"},
        WriteCase{"LineBreaksInValueBecomeSpaces", "[set]\n", "set", "k", "a\r\n[x]\nb",
                  "[set]\nk=a  [x] b\n"},
        WriteCase{"BomKept", "\xEF\xBB\xBF[set]\nk=1\n", "set", "k", "宋体", "\xEF\xBB\xBF[set]\nk=宋体\n"},
        WriteCase{"EmptyValue", "[set]\nk=1\n", "set", "k", "", "[set]\nk=\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same write on an opening that has read its section key by key before.
TEST_P(IniWrite, ChangesTheSameAfterReadsOfTheSection) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    if (GetParam().before != "<none>") WriteBytes(file, GetParam().before);
    IniFile ini(file);
    // The results do not matter. The reads make the opening look up the key first, so a line
    // position kept from them that the write did not account for would show in the bytes.
    for (int i = 0; i < 3; ++i) ini.ReadString(GetParam().section, GetParam().key, "");
    ini.WriteString(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(ReadBytes(file), GetParam().after);
}

// Values of several sections in one replacement (the editor's rename): the file ends exactly as
// after the same writes one by one, with one read of it instead of one for each write.
TEST_P(IniWrite, SeveralSectionsInOneReplacementEndAsWrittenOneByOne) {
    TempFolder dir;
    const fs::path one = dir / "one.ini", all = dir / "all.ini";
    if (GetParam().before != "<none>") {
        WriteBytes(one, GetParam().before);
        WriteBytes(all, GetParam().before);
    }
    // The case's own entry comes first, then two fixed ones, which may land in a section the case
    // already has or need a new one. For NewFile the result is [set] with k=v and datanameone=7,
    // then [dataname] with key 1.
    const std::vector<IniFile::Placed> entries = {{GetParam().section, GetParam().key, std::string(GetParam().value)},
                                                  {"set", "datanameone", "7"},
                                                  {"dataname", "1", "高三(7)班"}};
    IniFile byOne(one);
    for (const IniFile::Placed& e : entries) byOne.WriteString(e.section, e.key, e.value);
    IniFile atOnce(all);
    // Taken after atOnce is made, so the difference counts only reads made by WriteStrings.
    const uint64_t reads = file_io::ReadCount();
    atOnce.WriteStrings(entries);
    EXPECT_LE(file_io::ReadCount() - reads, 1u);  // none when there was no file
    EXPECT_EQ(ReadBytes(all), ReadBytes(one));
    EXPECT_EQ(IniFile(all).ReadString("dataname", "1", ""), "高三(7)班");
}

// An opening kept while keys are read, written and read again reads every key as a new opening
// of the file would: the writes move lines, add keys, and can turn an entry into a header.
TEST(IniRead, AKeptOpeningReadsAsANewOneAfterEachWrite) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // The text is full of traps: K1 repeats k1 in other case, [b=x has no closing bracket and is
    // an entry of [a] with the key [b, and [A] is a second section of the name a.
    WriteBytes(file, "[a]\nk0=0\nk1=1\nK1=dup\n[b=x\n[b]\nx=1\n[A]\nk2=late\n[c]\ny=2\n");
    IniFile kept(file);
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"a", "k0"}, {"a", "k1"}, {"a", "k2"}, {"a", "k3"}, {"a", "[b"}, {"b", "x"},
        {"B", "X"}, {"b", "new"}, {"c", "y"}, {"b=", "x"}, {"d", "z"}};
    auto same = [&](const char* step) {
        // Two passes, so that answers given on a repeated read are compared as well as those on
        // the first one after a change.
        for (int pass = 0; pass < 2; ++pass)
            for (auto [section, key] : keys)
                EXPECT_EQ(kept.ReadString(section, key, "<none>"), IniFile(file).ReadString(section, key, "<none>"))
                    << step << ": [" << section << "] " << key;
        // All keys of [a] in one read.
        std::vector<std::string> ofA;
        for (auto [section, key] : keys)
            if (std::string_view(section) == "a") ofA.push_back(key);
        const std::vector<std::string> batch = kept.ReadStrings("a", ofA, "<none>");
        // The size is asserted before indexing. A fatal failure here leaves only the lambda, and
        // the test goes on with the next step.
        ASSERT_EQ(batch.size(), ofA.size());
        for (std::size_t i = 0; i < ofA.size(); ++i)
            EXPECT_EQ(batch[i], IniFile(file).ReadString("a", ofA[i], "<none>")) << step << ": [a] " << ofA[i];
    };
    same("as read");
    EXPECT_EQ(kept.ReadString("a", "k1", ""), "1");
    EXPECT_EQ(kept.ReadString("a", "k2", "<none>"), "<none>");  // the later [A] is never read
    kept.WriteString("a", "k3", "3");                          // a line added inside [a]
    same("after a new key");
    EXPECT_EQ(kept.ReadString("b", "x", ""), "1");
    kept.WriteString("b", "new", "n");
    same("after a new key at the end of [b]");
    kept.WriteString("a", "[b", "]");  // "[b=]" is now the header of section "b="
    same("after an entry became a header");
    EXPECT_EQ(kept.ReadString("b=", "x", "<none>"), "<none>");
    kept.WriteString("d", "z", "4");  // a new section at the end
    same("after a new section");
    EXPECT_EQ(kept.ReadString("d", "z", ""), "4");
    // A change made outside is read too.
    WriteBytes(file, "[c]\ny=changed\n");
    // Only [c] is left in the file now, so the keys of the other sections must have gone back to
    // the default.
    same("after a change outside");
    EXPECT_EQ(kept.ReadString("c", "y", ""), "changed");
}

// Reading every key of a section costs each key once, not a walk through the section: four
// times the keys take about four times as long (sixteen times when each read walks).
TEST(IniRead, ReadingASectionKeyByKeyGrowsLinearly) {
#ifdef _WIN32
    GTEST_SKIP() << "under Wine every read's look at the file is a round trip to the wine server, "
                    "minutes for these 275,000 reads; the lookup is the same code as in the Linux build";
#endif
    TempFolder dir;
    // Gives the middle of five timed runs over a file with this many keys, so one run slowed by
    // other work on the machine does not count.
    auto medianMs = [&](int keys) {
        std::string text = "[set]\nk=1\n[dataname]\n";
        for (int i = 0; i < keys; ++i) text += std::to_string(i) + "=班级" + std::to_string(i) + "\n";
        const fs::path file = dir / ("set" + std::to_string(keys) + ".ini");
        WriteBytes(file, text);
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run) {
            IniFile ini(file);
            const auto start = std::chrono::steady_clock::now();
            // A right value has at least 7 bytes, six for the two characters and one or more
            // digits, so the empty default fails.
            for (int i = 0; i < keys; ++i)
                if (ini.ReadString("dataname", std::to_string(i), "").size() < 7) ADD_FAILURE() << i;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        return ms[2];
    };
    medianMs(5000);  // warm
    const double small = medianMs(10000), large = medianMs(40000);
    // The limit of 8 lies between the ratio of 4 for linear time and 16 for quadratic, a factor of
    // two from either.
    EXPECT_LT(large / small, 8.0) << small << " ms for 10,000 keys, " << large << " ms for 40,000";
}

TEST(IniWrite, EveryWriteIsSeenByOtherOpenings) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    IniFile first(file), second(file);
    first.WriteString("set", "a", "1");
    EXPECT_EQ(second.ReadString("set", "a", ""), "1");
    second.WriteString("set", "b", "2");
    first.WriteString("set", "c", "3");  // must not lose b
    EXPECT_EQ(ReadBytes(file), testing::NewFileBytes("[set]\na=1\nb=2\nc=3\n"));
    EXPECT_EQ(IniFile(file).ReadInteger("set", "b", 0), 2);
}

// Openings one after another share what they saw of the file; a change made outside in the
// meantime, even at once, in place and to the same size, must still be seen.
TEST(IniWrite, ANewOpeningSeesChangesMadeOutsideAtOnce) {
    TempFolder dir;
    const fs::path file = dir / "set.ini", other = dir / "other.ini";
    // Each version of this file is 10 bytes long, so its size never gives a change away.
    WriteBytes(file, "[set]\nk=1\n");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "1");
    WriteBytes(file, "[set]\nk=2\n");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "2");
    // What the program remembers from its own write must not hide the outside change that follows
    // it.
    IniFile(file).WriteString("set", "k", "3");
    WriteBytes(file, "[set]\nk=4\n");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "4");
    // Another file in between, then back.
    WriteBytes(other, "[set]\nk=5\n");
    EXPECT_EQ(IniFile(other).ReadString("set", "k", ""), "5");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "4");
    // Gone, then back with other content.
    fs::remove(file);
    EXPECT_EQ(IniFile(file).ReadString("set", "k", "none"), "none");
    WriteBytes(file, "[set]\nk=6\n");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "6");
}

// A write can tip how the whole file reads: the last non-ASCII text of a UTF-8 file with two
// stray bytes gone, it reads as GB18030; the GB18030 text gone, as UTF-8. Every later opening
// reads the file as it would after a restart, and writes in the encoding that reading gives.
struct TippingWrite {
    const char* name;
    std::string before;
    const char* key;  // written "x"
    TextEncoding after;
    // What k reads after the write; its bytes stay the same, only the encoding they are read in
    // may change.
    std::string kReads;
};

class IniTippingWrite : public ::testing::TestWithParam<TippingWrite> {};

TEST_P(IniTippingWrite, LaterOpeningsReadTheFileAsANewStartWould) {
    const TippingWrite& c = GetParam();
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, c.before);
    IniFile(file).WriteString("s", c.key, "x");
    IniFile later(file);
    EXPECT_EQ(later.Encoding(), c.after);
    EXPECT_EQ(later.ReadString("s", "k", ""), c.kReads);
    // Reads back right only if the character was written in the encoding that the file is read in
    // from then on.
    later.WriteString("s", "w", "你");
    EXPECT_EQ(IniFile(file).ReadString("s", "w", ""), "你");
    EXPECT_EQ(IniFile(file).ReadString("s", "k", ""), c.kReads);
}

std::string Times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// In Utf8ToGb18030, writing x over v leaves C4 E3 as the only bytes beyond ASCII; they are broken
// UTF-8 but 你 in GB18030. In Gb18030ToUtf8 it is v that breaks UTF-8, and without it the three
// bytes of k are a well-formed 中. StaysUtf8 adds a new key j and leaves v alone, so UTF-8 still
// holds and k reads as two replacement characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniTippingWrite,
    ::testing::Values(
        // 2 stray bytes among 40 non-ASCII ones: UTF-8, until the 38 of "v" are gone.
        TippingWrite{"Utf8ToGb18030", "[s]\nk=\xC4\xE3\nv=" + Times(19, "é") + "\n", "v",
                     TextEncoding::Gb18030, "你"},
        TippingWrite{"Gb18030ToUtf8", "[s]\nk=\xE4\xB8\xAD\nv=" + Times(10, "\xC4\xE3") + "\n", "v",
                     TextEncoding::Utf8, "中"},
        TippingWrite{"StaysUtf8", "[s]\nk=\xC4\xE3\nv=" + Times(19, "é") + "\n", "j", TextEncoding::Utf8,
                     "\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which encoding a file reads in. Short code-page-936 text is often well-formed UTF-8 too;
// then the reading with the plausible characters wins.
struct DetectCase {
    const char* name;
    // Only the value of key 0 in [data]; the test puts the lines around it, all ASCII, so these
    // bytes alone decide the encoding.
    std::string file;
    TextEncoding encoding;
    std::string list;  // [data] 0 as read
};

class IniDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(IniDetect, ReadsThePlausibleText) {
    const DetectCase& c = GetParam();
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\ndatanameone=0\n[data]\n0=" + c.file + "\n");
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), c.encoding);
    EXPECT_EQ(ini.ReadString("data", "0", ""), c.list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniDetect,
    ::testing::Values(
        // Code page 936 that UTF-8 would read as Greek, Cyrillic or rare Latin letters.
        DetectCase{"Gb936AsGreek", "|\xCE\xBA\xCE\xBA", TextEncoding::Gb18030, "|魏魏"},
        DetectCase{"Gb936AsCyrillic", "|\xD0\xBB\xD3\xA2", TextEncoding::Gb18030, "|谢英"},
        DetectCase{"Gb936AsLatinExtended", "|\xC7\xAE\xC6\xBD|\xCE\xB0", TextEncoding::Gb18030, "|钱平|伟"},
        DetectCase{"Gb936LoneAccentedLetter", "|\xC3\xA9", TextEncoding::Gb18030, "|茅"},
        // UTF-8 that GB18030 could also decode, into rare and user-defined characters.
        DetectCase{"Utf8ChineseValidBothWays", "|中文", TextEncoding::Utf8, "|中文"},
        DetectCase{"Utf8Chinese", "|张三|李四|魏", TextEncoding::Utf8, "|张三|李四|魏"},
        DetectCase{"Utf8AccentInAWord", "|José|Zoë", TextEncoding::Utf8, "|José|Zoë"},
        DetectCase{"Utf8FullWidthParentheses", "|（一）", TextEncoding::Utf8, "|（一）"},
        // Not UTF-8 at all, or no character beyond ASCII: nothing to weigh.
        DetectCase{"Gb936NotUtf8", Cat({"|", kGbZhang, "|", kGbLi}), TextEncoding::Gb18030, "|张三|李四"},
        DetectCase{"Ascii", "|Ann|Bo", testing::kPlainFileEncoding, "|Ann|Bo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniDetect, ByteOrderMarkKeepsGreekUtf8) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // Without the mark, these same bytes behind the bar read as 魏魏 in the Gb936AsGreek case; the
    // mark settles the encoding whatever the characters look like.
    WriteBytes(file, "\xEF\xBB\xBF[data]\n0=|κκ\n");
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Utf8Bom);
    EXPECT_EQ(ini.ReadString("data", "0", ""), "|κκ");
}

// Text the program wrote as UTF-8 reads back as UTF-8 after a restart, even where the bytes
// alone would read better as GB18030: the write gives the file a byte-order mark then, and
// only then.
TEST(IniDetect, WrittenUtf8StaysUtf8) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[data]\r\n0=|张三\r\n");
    IniFile(file).WriteString("data", "0", "|李四");
    EXPECT_EQ(ReadBytes(file), "[data]\r\n0=|李四\r\n");

    // Unmarked, this would come back as 魏魏, so the file gets the three bytes EF BB BF in front.
    IniFile(file).WriteString("data", "0", "|κκ");
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF[data]\r\n0=|κκ\r\n");
    IniFile later(file);
    EXPECT_EQ(later.Encoding(), TextEncoding::Utf8Bom);
    EXPECT_EQ(later.ReadString("data", "0", ""), "|κκ");

    // A file the program creates.
    const fs::path fresh = dir / "new.ini";
    IniFile(fresh).WriteString("data", "0", "|é");
    EXPECT_EQ(IniFile(fresh).ReadString("data", "0", ""), "|é");
}

// A code-page-936 file stays in its code page when a write leaves it readable both ways.
TEST(IniDetect, WrittenGb18030StaysGb18030) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, Cat({"[data]\n0=|", kGbZhang, "\n"}));
    // 魏魏 becomes CE BA CE BA, which is also well-formed UTF-8; the file gets no mark and is still
    // read as GB18030.
    IniFile(file).WriteString("data", "0", "|魏魏");
    EXPECT_EQ(ReadBytes(file), "[data]\n0=|\xCE\xBA\xCE\xBA\n");
    IniFile later(file);
    EXPECT_EQ(later.Encoding(), TextEncoding::Gb18030);
    EXPECT_EQ(later.ReadString("data", "0", ""), "|魏魏");
}

TEST(IniWrite, ARefusedWriteLeavesTheNextOpeningReadingTheFile) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_THROW(IniFile(file).WriteString("set", "k", "2"), WriteError);
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "1");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Starts from k=1 as on disk; the refused k=2 must not come back with this write.
    IniFile(file).WriteString("set", "j", "3");
    EXPECT_EQ(ReadBytes(file), "[set]\nk=1\nj=3\n");
}

TEST(IniWrite, IntegersAndBooleansAreWrittenAsDecimal) {
    TempFolder dir;
    IniFile ini(dir / "set.ini");
    ini.WriteInteger("set", "a", -16);
    ini.WriteBool("set", "b", true);
    ini.WriteBool("set", "c", false);
    EXPECT_EQ(ReadBytes(dir / "set.ini"), testing::NewFileBytes("[set]\na=-16\nb=1\nc=0\n"));
}

#ifdef _WIN32
TEST(IniWrite, FileAttributesAreKept) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    IniFile(file).WriteString("set", "k", "2");
    EXPECT_EQ(ReadBytes(file), "[set]\nk=2\n");
    EXPECT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}
#else
TEST(IniWrite, FileModeIsKept) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    IniFile(file).WriteString("set", "k", "2");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

TEST(CodePage, Gb18030FileChangesOnlyInTheWrittenValue) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    const std::string before = Cat({"[dataname]\r\n0=", kGbClass, "\r\n[data]\r\n0=|", kGbZhang, "|", kGbLi,
                                    "\r\n1=|", kGbLi, "\r\n"});
    WriteBytes(file, before);
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Gb18030);
    EXPECT_EQ(ini.ReadString("dataname", "0", ""), "高一(1)班");
    EXPECT_EQ(ini.ReadString("data", "0", ""), "|张三|李四");

    // The new value is encoded as GB18030; the bytes before and after it must be the ones that
    // were there.
    ini.WriteString("data", "0", "|王五|张三");
    EXPECT_EQ(ReadBytes(file), Cat({"[dataname]\r\n0=", kGbClass, "\r\n[data]\r\n0=|", kGbWang, "|", kGbZhang,
                                    "\r\n1=|", kGbLi, "\r\n"}));
    ini.WriteString("dataname", "2", "高二");
    IniFile again(file);
    EXPECT_EQ(again.Encoding(), TextEncoding::Gb18030);
    EXPECT_EQ(again.ReadString("dataname", "2", ""), "高二");
    EXPECT_EQ(again.ReadString("data", "1", ""), "|李四");
}

TEST(CodePage, BytesThatDoNotDecodeAreReadAsReplacementAndKept) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // 0x80 and 0xFF are no GB18030 lead bytes; a lead byte before "=" or at the end is cut short.
    const std::string junk = Cat({"[set]\nbad=\x80", kGbZhang, "\xFF\n\x81=x\nk=1\ntail=\xB8"});
    WriteBytes(file, junk);
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Gb18030);
    EXPECT_EQ(ini.ReadString("set", "bad", ""), "\uFFFD张三\uFFFD");
    EXPECT_EQ(ini.ReadString("set", "tail", ""), "\uFFFD");
    EXPECT_EQ(ini.ReadString("set", "k", ""), "1");
    ini.WriteString("set", "k", "2");
    // Only the line of k differs. Had the whole file been decoded and encoded again, each stray
    // byte would have turned into 84 31 A4 37, the code of U+FFFD.
    EXPECT_EQ(ReadBytes(file), Cat({"[set]\nbad=\x80", kGbZhang, "\xFF\n\x81=x\nk=2\ntail=\xB8"}));
}

TEST(CodePage, CharacterGb18030CannotHoldIsWrittenAsReplacement) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, Cat({"[set]\nk=", kGbZhang, "\n"}));
    IniFile ini(file);
    ini.WriteString("set", "k", "a\uE78Db");  // private use, no GB18030 code in the converter
    // 84 31 A4 37 is the GB18030 code of U+FFFD; 31 and 37 are written as the digits 1 and 7. The
    // literal is split because a hex escape would take in the digits and the b behind it.
    EXPECT_EQ(ReadBytes(file), "[set]\nk=a\x84" "1\xA4" "7b\n");
    EXPECT_EQ(ini.ReadString("set", "k", ""), "a\uFFFDb");
}

TEST(CodePage, BomFileWithAStrayByteStaysUtf8) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // The mark decides, so the lone B8 does not tip the file to GB18030, and the write to k leaves
    // that byte in place.
    WriteBytes(file, "\xEF\xBB\xBF[set]\nk=1\nj=\xB8\n");
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Utf8Bom);
    EXPECT_EQ(ini.ReadString("set", "k", ""), "1");
    ini.WriteString("set", "k", "张");
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF[set]\nk=张\nj=\xB8\n");
}

// A UTF-8 file with a byte gone wrong stays UTF-8; the byte reads as U+FFFD and stays.
TEST(CodePage, StrayByteInAUtf8FileReadsAsReplacement) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // Eight characters make 24 well-formed bytes against one stray byte at the end.
    WriteBytes(file, "[set]\nk=张三李四王五赵六\xB8\nj=1\n");
    IniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(ini.ReadString("set", "k", ""), "张三李四王五赵六\uFFFD");
    // Writes another key, so the damaged value must be copied as bytes and not as the U+FFFD it
    // reads as.
    ini.WriteString("set", "j", "2");
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "张三李四王五赵六\uFFFD");
    EXPECT_EQ(ReadBytes(file), "[set]\nk=张三李四王五赵六\xB8\nj=2\n");
}

TEST(CodePage, InvalidUtf8IsNeverWrittenIntoAUtf8File) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nz=张\n");
    IniFile ini(file);
    ini.WriteString("set", "k", "a\xE5\xBC");
    EXPECT_EQ(ReadBytes(file), "[set]\nz=张\nk=a\uFFFD\uFFFD\n");
    EXPECT_EQ(IniFile(file).Encoding(), TextEncoding::Utf8);
}

// The message names the file and the file on disk is left as it was, temporary files included.
void ExpectRefusedWrite(const fs::path& file, const fs::path& folder) {
    // Read only if it is a regular file: callers also pass a folder, a FIFO, a dangling link and a
    // name that does not exist.
    const std::string before = fs::is_regular_file(file) ? ReadBytes(file) : std::string();
    const auto entriesBefore = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    IniFile ini(file);
    try {
        ini.WriteString("set", "k", "2");
        ADD_FAILURE() << "write was not refused";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + fs::absolute(file).string());
    }
    // Asked again after the write: a file that has come into being since is compared with empty
    // text.
    if (fs::is_regular_file(file)) {
        EXPECT_EQ(ReadBytes(file), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), entriesBefore);
}

#ifdef _WIN32
// Another program holding set.ini open: one that lets others delete it (as the program's own
// reads do) does not stop a save; one that does not is waited for a moment, then the save is
// refused and the file stays as it was.
HANDLE HoldOpen(const fs::path& file, DWORD share) {
    // The share flags list what others may do while the handle is open. The caller closes it,
    // before the temporary folder goes away.
    return ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsSharing, ReaderThatSharesDeleteDoesNotStopASave) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    HANDLE holder = HoldOpen(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    IniFile(file).WriteString("set", "k", "2");
    ::CloseHandle(holder);
    EXPECT_EQ(ReadBytes(file), "[set]\nk=2\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(WindowsSharing, HolderThatSharesOnlyReadingGetsTheSaveRefused) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    // Others may still read, but not write, delete or replace the file until the handle is closed.
    HANDLE holder = HoldOpen(file, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("set", "k", ""), "1");  // reading still works
    try {
        ini.WriteString("set", "k", "2");
        ADD_FAILURE() << "write was not refused";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string());
    }
    ::CloseHandle(holder);
    EXPECT_EQ(ReadBytes(file), "[set]\nk=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Once the other program lets go, the same save goes through.
    ini.WriteString("set", "k", "2");
    EXPECT_EQ(ReadBytes(file), "[set]\nk=2\n");
}
#endif

// Permission bits are checked by the program itself, so these hold when the tests run as root.
TEST(RefusedWrite, ReadOnlyFile) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    testing::MakeReadOnly(file);
    ExpectRefusedWrite(file, dir.Path());
    EXPECT_EQ(IniFile(file).ReadString("set", "k", ""), "1");
}

TEST(RefusedWrite, ReadOnlyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's read-only attribute means nothing to Windows; refusing needs security settings";
#else
    TempFolder dir;
    const fs::path folder = dir / "app";
    fs::create_directory(folder);
    const fs::path file = folder / "set.ini";
    WriteBytes(file, "[set]\nk=1\n");
    // 0555 takes away the right to add or replace entries in the folder, while set.ini itself
    // stays writable.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ExpectRefusedWrite(file, folder);
    // Here the file does not exist yet, so creating it must be refused as well.
    ExpectRefusedWrite(folder / "other.ini", folder);
    EXPECT_FALSE(fs::exists(folder / "other.ini"));
#endif
}

TEST(RefusedWrite, RelativePathIsReportedInFull) {
    TempFolder dir;
    const fs::path cwd = fs::current_path();
    // Makes the bare name set.ini point into the temporary folder; the message must still give the
    // full path.
    fs::current_path(dir.Path());
    WriteBytes("set.ini", "[set]\n");
    testing::MakeReadOnly("set.ini");
    try {
        IniFile("set.ini").WriteString("set", "k", "1");
        ADD_FAILURE() << "write was not refused";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir.Path() / "set.ini").string());
    }
    // Runs after a reported failure too, as ADD_FAILURE does not leave the test, and must come
    // before dir is destroyed.
    fs::current_path(cwd);
}

TEST(RefusedWrite, SettingsFileIsAFolder) {
    TempFolder dir;
    fs::create_directory(dir / "set.ini");
    EXPECT_EQ(IniFile(dir / "set.ini").ReadString("set", "k", "d"), "d");
    ExpectRefusedWrite(dir / "set.ini", dir.Path());
    EXPECT_TRUE(fs::is_directory(dir / "set.ini"));
}

TEST(RefusedWrite, DanglingSymlink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    TempFolder dir;
    fs::create_symlink(dir / "gone.ini", dir / "set.ini");
    // Reading follows the link to a target that is not there, so the default comes back.
    EXPECT_EQ(IniFile(dir / "set.ini").ReadInteger("set", "k", 5), 5);
    ExpectRefusedWrite(dir / "set.ini", dir.Path());
    EXPECT_TRUE(fs::is_symlink(dir / "set.ini"));
    EXPECT_FALSE(fs::exists(dir / "gone.ini"));
#endif
}

TEST(RefusedWrite, FifoIsNeitherReadNorReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs on Windows";
#else
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing, so the file
    // type has to be looked at first.
    EXPECT_EQ(IniFile(file).ReadString("set", "k", "d"), "d");  // must not block
    ExpectRefusedWrite(file, dir.Path());
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif
}

TEST(IniWrite, SymlinkKeepsPointingAtTheWrittenFile) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    TempFolder dir;
    fs::create_directory(dir / "real");
    WriteBytes(dir / "real" / "settings.ini", "[set]\nk=1\n");
    fs::create_symlink(dir / "real" / "settings.ini", dir / "set.ini");
    // A new file moved onto the link's own path would replace the link and leave settings.ini at
    // k=1; the write has to go to the target.
    IniFile(dir / "set.ini").WriteString("set", "k", "2");
    EXPECT_TRUE(fs::is_symlink(dir / "set.ini"));
    EXPECT_EQ(ReadBytes(dir / "real" / "settings.ini"), "[set]\nk=2\n");
#endif
}

TEST(ReadWriteSetting, EmptyValueReadsAndNeverChangesTheFile) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[data]\r\n0 = |A|B \r\n");
    // Compared as well as the bytes, to catch a save that writes the same content back.
    const file_io::Stamp before = file_io::StampOf(file);
    // An empty value asks for a read, so this function cannot store an empty text.
    EXPECT_EQ(ReadWriteSetting(file, "data", "0", ""), "|A|B");
    EXPECT_EQ(ReadWriteSetting(file, "data", "1", ""), "");
    EXPECT_EQ(file_io::StampOf(file), before);
    EXPECT_EQ(ReadBytes(file), "[data]\r\n0 = |A|B \r\n");

    EXPECT_EQ(ReadWriteSetting(dir / "none.ini", "data", "0", ""), "");
    EXPECT_FALSE(fs::exists(dir / "none.ini"));
}

TEST(ReadWriteSetting, NonEmptyValueWritesAndReturnsEmptyText) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    EXPECT_EQ(ReadWriteSetting(file, "dataname", "0", "高一(1)班"), "");
    EXPECT_EQ(ReadWriteSetting(file, "dataname", "0", ""), "高一(1)班");
}

TEST(FindSettingsLocation, IsBesideTheRunningProgram) {
    const fs::path cwd = fs::current_path();
    TempFolder dir;
    fs::current_path(dir.Path());
    const SettingsLocation location = FindSettingsLocation();
    fs::current_path(cwd);
    const fs::path& path = location.file;
    EXPECT_TRUE(location.madeFrom.empty()) << "a file beside the program is made from nothing";
    EXPECT_EQ(path.filename(), "set.ini");
    EXPECT_TRUE(path.is_absolute());
#ifdef _WIN32
    EXPECT_TRUE(fs::exists(path.parent_path() / "mivo_settings_tests.exe"));
#else
    EXPECT_TRUE(fs::exists(path.parent_path() / "mivo_settings_tests"));
#endif
}

// What a write of 宋体 makes of a file: a new file, or one of ASCII alone, takes the system's
// own form (on Windows code page 936 with CRLF, as Windows programs write set.ini); a file
// that has told its encoding keeps it and its line ends.
struct FormCase {
    const char* name;
    std::string before;  // "<none>": no file
    std::string afterOnWindows, afterElsewhere;
};

class IniForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(IniForm, NewAndAsciiFilesTakeTheSystemsForm) {
    const FormCase& c = GetParam();
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    if (c.before != "<none>") WriteBytes(file, c.before);
    IniFile(file).WriteString("set", "labelfontname", "宋体");
#ifdef _WIN32
    EXPECT_EQ(ReadBytes(file), c.afterOnWindows);
#else
    EXPECT_EQ(ReadBytes(file), c.afterElsewhere);
#endif
    EXPECT_EQ(IniFile(file).ReadString("set", "labelfontname", ""), "宋体");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniForm,
    ::testing::Values(
        FormCase{"none", "<none>", "[set]\r\nlabelfontname=\xCB\xCE\xCC\xE5\r\n", "[set]\nlabelfontname=宋体\n"},
        FormCase{"empty", "", "[set]\r\nlabelfontname=\xCB\xCE\xCC\xE5\r\n", "[set]\nlabelfontname=宋体\n"},
        FormCase{"ascii_crlf", "[set]\r\nk=1\r\n", "[set]\r\nk=1\r\nlabelfontname=\xCB\xCE\xCC\xE5\r\n",
                 "[set]\r\nk=1\r\nlabelfontname=宋体\r\n"},
        FormCase{"ascii_lf", "[set]\nk=1\n", "[set]\nk=1\nlabelfontname=\xCB\xCE\xCC\xE5\n",
                 "[set]\nk=1\nlabelfontname=宋体\n"},
        FormCase{"utf8_lf", "[set]\nz=张\n", "[set]\nz=张\nlabelfontname=宋体\n", "[set]\nz=张\nlabelfontname=宋体\n"},
        FormCase{"utf8_crlf", "[set]\r\nz=张\r\n", "[set]\r\nz=张\r\nlabelfontname=宋体\r\n",
                 "[set]\r\nz=张\r\nlabelfontname=宋体\r\n"},
        FormCase{"utf8_bom_only", "\xEF\xBB\xBF", "\xEF\xBB\xBF[set]\r\nlabelfontname=宋体\r\n",
                 "\xEF\xBB\xBF[set]\nlabelfontname=宋体\n"},
        FormCase{"gb18030_lf", "[set]\nz=\xD5\xC5\xC8\xFD\n", "[set]\nz=\xD5\xC5\xC8\xFD\nlabelfontname=\xCB\xCE\xCC\xE5\n",
                 "[set]\nz=\xD5\xC5\xC8\xFD\nlabelfontname=\xCB\xCE\xCC\xE5\n"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// A UTF-8 file that loses its last non-ASCII text is still written without a mark, and what
// comes after reads back.
TEST(IniForm, Utf8FileEmptiedOfChineseGetsNoMark) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nz=张\n");
    IniFile(file).WriteString("set", "z", "1");
    EXPECT_EQ(ReadBytes(file), "[set]\nz=1\n");
    IniFile(file).WriteString("set", "y", "李");
    EXPECT_EQ(IniFile(file).ReadString("set", "y", ""), "李");
}

}  // namespace
}  // namespace mivo
