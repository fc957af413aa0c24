// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/startup_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "settings/errors.h"
#include "settings/values.h"
#include "plain_form.h"
#include "temp_folder.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs ReadStartupSettings and WriteShutdownSettings on real files in a scratch folder and
// compares the outcome with literal values. ReadFrom serves the tests that vary the ini text: it
// writes the file, reads it back and returns window, run state and current class list together as
// a Startup. The write tests compare whole files byte for byte, so key order, line ends and keys
// the shutdown does not own count as well. The last tests read the class into a SharedText instead
// of a string and check what the names split from it depend on.
struct Startup {
    WindowSettings window;
    RunState state;
    std::string classList;
};

Startup ReadFrom(const TempFolder& dir, std::string_view iniText) {
    WriteBytes(dir / "set.ini", iniText);
    Startup s;
    // Both counters start nonzero, so a zero after the read proves that the start resets them
    // rather than leaving them alone.
    s.state.CallPos = 9;
    s.state.CountdownLeft = 9;
    s.window = ReadStartupSettings(IniFile(dir / "set.ini"), s.state, s.classList);
    return s;
}

// The state and the class list go in with stale values. With no file to read, they must still come
// out as defaults, zeroed counters and an empty list, and the read must not create the file.
TEST(ReadStartupSettings, MissingFileGivesTheStartUpDefaults) {
    TempFolder dir;
    RunState state;
    state.CallPos = 4;
    state.CountdownLeft = 30;
    std::string classList = "stale";
    const WindowSettings w = ReadStartupSettings(IniFile(dir / "set.ini"), state, classList);

    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.width, 473);
    EXPECT_EQ(w.height, 149);
    EXPECT_EQ(w.fontSize, 60);
    EXPECT_EQ(w.fontName, "宋体");
    EXPECT_EQ(w.fontColorText, "clLime");
    EXPECT_EQ(w.backColorText, "clBlack");
    EXPECT_FALSE(w.borderNone);
    EXPECT_FALSE(w.transparent);

    EXPECT_EQ(state.LabelFontColor, "clLime");
    EXPECT_EQ(state.VoiceName, "Microsoft Simplified Chinese");
    EXPECT_FALSE(state.SpeechEnabled);
    EXPECT_FALSE(state.Sequential);
    EXPECT_FALSE(state.CallAll);
    EXPECT_FALSE(state.ShowClock);
    EXPECT_FALSE(state.AutoMinimize);
    EXPECT_FALSE(state.MinimizeAfterStart);
    EXPECT_FALSE(state.FlashEffect);
    EXPECT_TRUE(state.EndSound);
    EXPECT_EQ(state.CallAllIntervalMs, 3000);
    EXPECT_EQ(state.DisplayMs, 5000);
    EXPECT_EQ(state.CallHotKey.Key, 115);
    EXPECT_EQ(state.ShowHideHotKey.Key, 114);
    EXPECT_EQ(state.CountdownHotKey.Key, 117);
    EXPECT_EQ(state.CallHotKey.Modifiers, 0);
    EXPECT_EQ(state.ShowHideHotKey.Modifiers, 0);
    EXPECT_EQ(state.CountdownHotKey.Modifiers, 0);
    EXPECT_EQ(state.CallPos, 0);
    EXPECT_EQ(state.CountdownLeft, 0);
    EXPECT_EQ(classList, "");
    EXPECT_FALSE(fs::exists(dir / "set.ini"));
}

// The section is written as [Set] here and [set] elsewhere, so its name matches in either case.
// Integers may carry blanks or a hex prefix: $96 is 9 * 16 + 6 = 150.
TEST(ReadStartupSettings, StoredValuesAndTheirCorrections) {
    TempFolder dir;
    const Startup s = ReadFrom(dir, R"([Set]
formleft=-5
formtop=-300
formwidth = 600 
formheight=$96
labelfontsize=72
labelfontname=黑体
labelfontcolor=cllime
backcolor=$00FF0000
BorderStyleNone=2
FormTransparent=-1
cantts=1
shunxu=1
shunxuall=1
showtime=1
shunxuallInterval=1500
ttsname=Voice A
HotKey_Key=65651
HotKey_Shift=-1
HotKey_Key2=113
HotKey_Shift2=6
HotKey_Key3=0x10075
HotKey_Shift3=1
mintime=0
canautomin=1
softautomin=1
canrun=1
canplaywav=0
datanameone=0
[data]
0=|张三|李四
1=|王五
)");
    // A negative place is replaced by 10, not by the default 0 and not by the nearest valid value:
    // both -5 and -300 end at 10.
    EXPECT_EQ(s.window.left, 10);
    EXPECT_EQ(s.window.top, 10);
    EXPECT_EQ(s.window.width, 600);
    EXPECT_EQ(s.window.height, 150);
    EXPECT_EQ(s.window.fontSize, 72);
    EXPECT_EQ(s.window.fontName, "黑体");
    // Colours stay text exactly as stored, lower case included; the font colour goes to the window
    // settings and to the run state alike.
    EXPECT_EQ(s.window.fontColorText, "cllime");
    EXPECT_EQ(s.state.LabelFontColor, "cllime");
    EXPECT_EQ(s.window.backColorText, "$00FF0000");
    EXPECT_TRUE(s.window.borderNone);
    EXPECT_TRUE(s.window.transparent);
    EXPECT_TRUE(s.state.SpeechEnabled);
    EXPECT_TRUE(s.state.Sequential);
    EXPECT_TRUE(s.state.CallAll);
    EXPECT_TRUE(s.state.ShowClock);
    EXPECT_EQ(s.state.CallAllIntervalMs, 1500);
    EXPECT_EQ(s.state.VoiceName, "Voice A");
    // Hot key numbers are cut to their low 16 bits: 65651 - 65536 = 115, 0x10075 becomes 0x75 =
    // 117, and a modifier value of -1 becomes 0xFFFF.
    EXPECT_EQ(s.state.CallHotKey.Key, 115);
    EXPECT_EQ(s.state.CallHotKey.Modifiers, 0xFFFF);
    EXPECT_EQ(s.state.ShowHideHotKey.Key, 113);
    EXPECT_EQ(s.state.ShowHideHotKey.Modifiers, kModControl | kModShift);
    EXPECT_EQ(s.state.CountdownHotKey.Key, 117);
    EXPECT_EQ(s.state.CountdownHotKey.Modifiers, kModAlt);
    EXPECT_EQ(s.state.DisplayMs, 0);
    EXPECT_TRUE(s.state.AutoMinimize);
    EXPECT_TRUE(s.state.MinimizeAfterStart);
    EXPECT_TRUE(s.state.FlashEffect);
    EXPECT_FALSE(s.state.EndSound);
    EXPECT_EQ(s.state.CallPos, 0);
    EXPECT_EQ(s.state.CountdownLeft, 0);
    EXPECT_EQ(s.classList, "|张三|李四");
}

// The correction of the place applies below zero. Zero itself is kept, and a large value passes
// without a check against the screen size.
TEST(ReadStartupSettings, PlaceBeyondTheScreenStays) {
    TempFolder dir;
    const Startup s = ReadFrom(dir, "[set]\nformleft=5000\nformtop=0\n");
    EXPECT_EQ(s.window.left, 5000);
    EXPECT_EQ(s.window.top, 0);
}

struct WidthCase {
    std::string_view stored;
    int32_t width;
};

class StoredWidth : public ::testing::TestWithParam<WidthCase> {};

// A width that is not wholly an integer gives the default 473, as 600px does; no leading digits
// are salvaged. 2147483648 is one above INT32_MAX and also gives the default instead of wrapping.
// -0x10 comes through as -16, because the width, unlike left and top, is not corrected when
// negative.
TEST_P(StoredWidth, ReadsByTheIntegerSyntaxOrDefaults) {
    TempFolder dir;
    EXPECT_EQ(ReadFrom(dir, "[set]\nformwidth=" + std::string(GetParam().stored) + "\n").window.width,
              GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredWidth,
                         ::testing::Values(WidthCase{"600", 600}, WidthCase{"  600  ", 600},
                                           WidthCase{"0x258", 600}, WidthCase{"$258", 600},
                                           WidthCase{"'600'", 600}, WidthCase{"600px", 473},
                                           WidthCase{"2147483648", 473}, WidthCase{"-0x10", -16},
                                           WidthCase{"", 473}, WidthCase{"\t600", 600}));

struct BoolCase {
    std::string_view stored;
    bool value;
};

class StoredBorder : public ::testing::TestWithParam<BoolCase> {};

// The flag is read as an integer and compared with zero, so words such as yes and true fail to
// parse and fall back to the default, false.
TEST_P(StoredBorder, IsTrueForAnyIntegerButZero) {
    TempFolder dir;
    EXPECT_EQ(ReadFrom(dir, "[set]\nBorderStyleNone=" + std::string(GetParam().stored) + "\n").window.borderNone,
              GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredBorder,
                         ::testing::Values(BoolCase{"yes", false}, BoolCase{"true", false}, BoolCase{"2", true},
                                           BoolCase{"-1", true}, BoolCase{"1", true}, BoolCase{"0", false},
                                           BoolCase{"$0", false}));

struct MintimeCase {
    std::string_view stored;
    int32_t displayMs;
};

class StoredMintime : public ::testing::TestWithParam<MintimeCase> {};

// The stored number is in seconds, and the product with 1000 saturates instead of overflowing.
// 2147483 gives 2147483000, which still fits, while 2147484 would give 2147484000, above INT32_MAX
// = 2147483647, and is held there. Text that is no number gives the default of 5000 ms.
TEST_P(StoredMintime, GivesTheDisplayTimeInMilliseconds) {
    TempFolder dir;
    EXPECT_EQ(ReadFrom(dir, "[set]\nmintime=" + std::string(GetParam().stored) + "\n").state.DisplayMs,
              GetParam().displayMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredMintime,
                         ::testing::Values(MintimeCase{"0", 0}, MintimeCase{"7", 7000},
                                           MintimeCase{"2147483", 2147483000},
                                           MintimeCase{"2147484", INT32_MAX},
                                           MintimeCase{"3000000", INT32_MAX},
                                           MintimeCase{"-3000000", INT32_MIN},
                                           MintimeCase{"-2", -2000}, MintimeCase{"abc", 5000}));

struct ClassCase {
    // Carries its own line end, so an empty value leaves the line out altogether.
    std::string_view setLine;  // the datanameone line, if any
    std::string_view classList;
};

class CurrentClass : public ::testing::TestWithParam<ClassCase> {};

// The value of datanameone is used as key text, not as a number: 01 looks for a key 01 and finds
// none, though key 1 exists. Surrounding blanks are dropped first. Without the line the key is 1,
// and a missing key gives an empty list just as an empty value does.
TEST_P(CurrentClass, IsTheDataKeyNamedByDatanameoneAsWritten) {
    TempFolder dir;
    const Startup s = ReadFrom(dir, "[set]\n" + std::string(GetParam().setLine) +
                                        "[data]\n0=|甲|乙\n1=|丙\n2=\n");
    EXPECT_EQ(s.classList, GetParam().classList);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentClass,
                         ::testing::Values(ClassCase{"", "|丙"}, ClassCase{"datanameone=0\n", "|甲|乙"},
                                           ClassCase{"datanameone=01\n", ""},
                                           ClassCase{"datanameone= 1 \n", "|丙"},
                                           ClassCase{"datanameone=2\n", ""},
                                           ClassCase{"datanameone=7\n", ""}));

TEST(WriteShutdownSettings, NewFileGetsExactlyTheTenKeysInOrder) {
    TempFolder dir;
    IniFile ini(dir / "set.ini");
    WindowSettings w;
    w.left = 12;
    // A negative top is written unchanged; the correction belongs to the read.
    w.top = -3;
    w.width = 600;
    w.height = 150;
    w.fontSize = 48;
    w.fontName = "宋体";
    w.fontColorText = "cllime";
    // The text form has blue first and red last: 64, 128 and 255 become 40, 80 and FF, hence
    // $004080FF below.
    w.backColorText = ColorToText(RgbColor(255, 128, 64));
    w.borderNone = true;
    w.transparent = false;
    WriteShutdownSettings(ini, w);
    EXPECT_EQ(ReadBytes(dir / "set.ini"),
              testing::NewFileBytes("[set]\nformwidth=600\nformheight=150\nformleft=12\nformtop=-3\nlabelfontsize=48\n"
                                    "labelfontname=宋体\nlabelfontcolor=cllime\nbackcolor=$004080FF\nBorderStyleNone=1\n"
                                    "FormTransparent=0\n"));
}

// Keys already in the section are updated in place, while the eight that are missing are added at
// its end, before [data], in the order a new file gets them. The CRLF line ends carry over to the
// added lines.
TEST(WriteShutdownSettings, StoredColoursAndOtherKeysSurviveAStartAndAShutdown) {
    TempFolder dir;
    const std::string before =
        "[set]\r\nbackcolor=clBtnFace\r\nlabelfontcolor=$0000FF00\r\ncantts=1\r\n[data]\r\n0=|A\r\n";
    Startup s = ReadFrom(dir, before);
    // The window converts the background to a colour and back; the font colour text is kept.
    s.window.backColorText = ColorToText(TextToColor(s.window.backColorText));
    IniFile ini(dir / "set.ini");
    WriteShutdownSettings(ini, s.window);
    EXPECT_EQ(ReadBytes(dir / "set.ini"),
              "[set]\r\nbackcolor=clBtnFace\r\nlabelfontcolor=$0000FF00\r\ncantts=1\r\nformwidth=473\r\n"
              "formheight=149\r\nformleft=0\r\nformtop=0\r\nlabelfontsize=60\r\nlabelfontname=" +
                  testing::InPlainEncoding("宋体") + "\r\n"
              "BorderStyleNone=0\r\nFormTransparent=0\r\n[data]\r\n0=|A\r\n");
}

// The exception must name the file, and the stored width must survive, so a failed shutdown leaves
// no partly updated settings behind.
TEST(WriteShutdownSettings, ReadOnlyFileThrowsAtTheFirstWriteAndStaysAsItWas) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, "[set]\nformwidth=500\n");
    testing::MakeReadOnly(file);
    IniFile ini(file);
    try {
        WriteShutdownSettings(ini, WindowSettings{});
        // Reached when the write does not throw; without it the missing exception would not be
        // reported as such.
        ADD_FAILURE() << "no WriteError";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string());
    }
    EXPECT_EQ(ReadBytes(file), "[set]\nformwidth=500\n");
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// The current class is read without a copy of a large list: the names are views into the
// bytes read from the file, which they keep alive through later openings and writes.
TEST(SharedClassList, NamesShareTheFileBytesAndOutliveLaterWrites) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // The blanks and double quotes around the value are not part of it, but the blank before the
    // closing quote is. The single quotes keep O|Brien from being split at its bar and remain in
    // the name.
    WriteBytes(file, "[set]\ndatanameone=0\n[data]\n0= \"|张三|'O|Brien'|李四 \" \n");
    RunState state;
    SharedText list;
    ReadStartupSettings(IniFile(file), state, list);
    ASSERT_TRUE(list.Owner());
    EXPECT_EQ(list.Owner()->size(), fs::file_size(file));  // the file's bytes, not a copy
    EXPECT_EQ(list.View(), "|张三|'O|Brien'|李四 ");
    const NameList names = NameList::Split(list);
    // Drops the list's own hold on the bytes, leaving the names to keep them alive through the
    // writes that follow.
    list = SharedText();

    IniFile(file).WriteString("data", "0", "|王五");
    IniFile(file).WriteString("set", "datanameone", "1");
    EXPECT_EQ(names, (std::vector<std::string>{"张三", "'O|Brien'", "李四 "}));
    EXPECT_EQ(names[1], "'O|Brien'");
}

// A code-page-936 list is decoded into a text of its own.
TEST(SharedClassList, Gb18030ListIsDecoded) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    // 0xD5 followed by 0xC5 is not valid UTF-8, so these bytes cannot pass as a UTF-8 file.
    WriteBytes(file, "[set]\ndatanameone=0\n[data]\n0=|\xD5\xC5\xC8\xFD|\xC0\xEE\xCB\xC4\n");
    RunState state;
    SharedText list;
    ReadStartupSettings(IniFile(file), state, list);
    EXPECT_EQ(list.View(), "|张三|李四");
    EXPECT_EQ(NameList::Split(list), (std::vector<std::string>{"张三", "李四"}));
}

}  // namespace
}  // namespace mivo
