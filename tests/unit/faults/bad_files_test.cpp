// SPDX-License-Identifier: GPL-3.0-or-later
// set.ini files that no editor should have made: NUL bytes, broken UTF-8 and GB18030, huge
// lines, huge section counts, odd line ends. The store reads what it can, and a write changes
// the bytes of its own line and nothing else, fast enough for a start-up and a shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "../settings/plain_form.h"
#include "../settings/temp_folder.h"
#include "settings/ini_file.h"
#include "settings/startup_settings.h"
#include "settings/values.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The shutdown's ten keys, each stored with a marker value that the tests replace.
constexpr std::string_view kShutdownKeys[] = {"formwidth",      "formheight",     "formleft", "formtop",
                                              "labelfontsize",  "labelfontname",  "labelfontcolor",
                                              "backcolor",      "BorderStyleNone", "FormTransparent"};

std::string Marker(std::string_view key) { return "@" + std::string(key) + "@"; }

// The ten keys with marker values, one per line, the line ends taken from `ends` in turn.
std::string ShutdownLines(std::vector<std::string_view> ends) {
    std::string lines;
    std::size_t i = 0;
    for (std::string_view key : kShutdownKeys)
        lines += std::string(key) + "=" + Marker(key) + std::string(ends[i++ % ends.size()]);
    return lines;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return "<marker not once: " + std::string(from) + ">";
    return text.replace(at, from.size(), to);
}

std::string Repeat(std::string_view piece, std::size_t atLeast) {
    std::string out;
    out.reserve(atLeast + piece.size());
    while (out.size() < atLeast) out += piece;
    return out;
}

constexpr std::size_t k50MB = 50u << 20;
// GB18030 bytes.
const std::string kGbZhang = "\xD5\xC5\xC8\xFD";  // 张三
const std::string kGbLi = "\xC0\xEE";              // 李
const std::string kGbBan = "\xB0\xE0";             // 班

struct Read {
    std::string section, key, value;
};

struct BadFile {
    std::string name;
    std::function<std::string()> make;  // made when the test runs: some are large
    std::function<std::vector<Read>()> reads;
    TextEncoding encoding;
};

void PrintTo(const BadFile& file, std::ostream* os) { *os << file.name; }

// A comparison that shows sizes and the first difference, never 50 MB of text.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto around = [at](const std::string& s) {
        std::string part = s.substr(at < 20 ? 0 : at - 20, 60);
        for (char& c : part)
            if (static_cast<unsigned char>(c) < 0x20) c = '.';
        return part;
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; first difference at byte " << at << ": \""
                                         << around(actual) << "\" for \"" << around(expected) << "\"";
}

// Large files must stay quick; only optimised builds without sanitizers are held to it.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kTimed = true;
#else
constexpr bool kTimed = false;
#endif
constexpr double kSecondsAllowed = 3.0;

double Seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string HundredThousandNames() {
    std::string list;
    for (int i = 0; i < 100000; ++i) list += "|学生" + std::to_string(i);
    return list;
}

const std::vector<BadFile> kBadFiles = {
    {"NulBytesInsideLines",
     [] {
         return "[set]\n"s + ShutdownLines({"\n"}) +
                "datanameone=0\nttsname=Ti\0ng\n\0\0=\0\nk\0ey=v\n[da\0ta]\n0=|wrong\n[data]\n0=|A\0B|C\n"s;
     },
     [] {
         return std::vector<Read>{{"set", "ttsname", "Ti\0ng"s}, {"set", "key", "<none>"},
                                  {"data", "0", "|A\0B|C"s}, {"da\0ta"s, "0", "|wrong"}};
     },
     testing::kPlainFileEncoding},
    {"Utf8WithStrayBytes",
     // Saved in UTF-8, then a name typed in Latin-1 and a character cut short.
     [] {
         return "[set]\n"s + ShutdownLines({"\n"}) + "[dataname]\n0=高一(1)班\n1=高一(2)班\n[data]\n"
                "0=|王子涵|黄若曦|Jos\xE9|高心悦|宋晓彤|董文博|曾语晨|贾思彤\n1=|李\xE5\xBC\n";
     },
     [] {
         return std::vector<Read>{{"dataname", "0", "高一(1)班"}, {"data", "0", "|王子涵|黄若曦|Jos\uFFFD|高心悦|宋晓彤|董文博|曾语晨|贾思彤"},
                                  {"data", "1", "|李\uFFFD\uFFFD"}};
     },
     TextEncoding::Utf8},
    {"Gb18030WithBrokenSequences",
     // 乚 is 81 5D, a "]" as its second byte; 亅 is 81 7C, a "|"; 81 30 is four bytes cut to
     // two; 80 and FF are no lead bytes.
     [] {
         return "[set]\r\n"s + ShutdownLines({"\r\n"}) + "[\x81]" + kGbBan + "]\r\n0=\x81\x7C" + kGbZhang +
                "|" + kGbLi + "\r\n[data]\r\n0=|" + kGbZhang + "\x81\x30|\x80" + kGbLi + "\xFF\r\n1=" +
                kGbLi + "\x81\r\n";
     },
     [] {
         return std::vector<Read>{{"乚班", "0", "亅张三|李"}, {"data", "0", "|张三\uFFFD0|\uFFFD李\uFFFD"},
                                  {"data", "1", "李\uFFFD"}};
     },
     TextEncoding::Gb18030},
    {"CrOnlyLineEnds",
     [] { return "[set]\r"s + ShutdownLines({"\r"}) + "\r[data]\r0=|甲|乙\r1=|丙"; },
     [] { return std::vector<Read>{{"data", "0", "|甲|乙"}, {"data", "1", "|丙"}}; },
     TextEncoding::Utf8},
    {"MixedLineEnds",
     [] { return "[set]\r\n" + ShutdownLines({"\n", "\r", "\r\n"}) + "\n\r\n[data]\r0=|甲|乙\n\r1=|丙\r\n"; },
     [] { return std::vector<Read>{{"data", "0", "|甲|乙"}, {"data", "1", "|丙"}}; },
     TextEncoding::Utf8},
    {"ByteOrderMarkAndStrayByte",
     [] { return "\xEF\xBB\xBF[set]\n"s + ShutdownLines({"\n"}) + "[data]\n0=|甲|\xB8乙\n"; },
     [] { return std::vector<Read>{{"data", "0", "|甲|\uFFFD乙"}}; },
     TextEncoding::Utf8Bom},
    {"FiftyMegabyteValue",
     [] { return "[set]\n"s + ShutdownLines({"\n"}) + "datanameone=0\n[data]\n0=" + Repeat("|张三", k50MB) + "\n1=|乙\n"; },
     [] { return std::vector<Read>{{"data", "0", Repeat("|张三", k50MB)}, {"data", "1", "|乙"}}; },
     TextEncoding::Utf8},
    {"FiftyMegabyteValueGb18030",
     [] {
         return "[set]\r\n"s + ShutdownLines({"\r\n"}) + "datanameone=0\r\n[data]\r\n0=" + Repeat("|" + kGbZhang, k50MB) +
                "\r\n1=|" + kGbLi + "\r\n";
     },
     [] { return std::vector<Read>{{"data", "0", Repeat("|张三", k50MB / 5 * 7)}, {"data", "1", "|李"}}; },
     TextEncoding::Gb18030},
    {"FiftyMegabyteLineWithoutEquals",
     [] { return "[set]\n"s + Repeat("junk ", k50MB) + "\n" + ShutdownLines({"\n"}) + "[data]\n0=|甲\n"; },
     [] { return std::vector<Read>{{"data", "0", "|甲"}}; },
     TextEncoding::Utf8},
    {"HundredThousandSections",
     [] {
         std::string text = "[set]\n" + ShutdownLines({"\n"});
         for (int i = 0; i < 100000; ++i) text += "[s" + std::to_string(i) + "]\nk=v" + std::to_string(i) + "\n";
         return text + "[data]\n0=|甲\n";
     },
     [] { return std::vector<Read>{{"s99999", "k", "v99999"}, {"S50000", "K", "v50000"}, {"data", "0", "|甲"}}; },
     TextEncoding::Utf8},
    {"HundredThousandNames",
     [] { return "[set]\n"s + ShutdownLines({"\n"}) + "datanameone=0\n[data]\n0=" + HundredThousandNames() + "\n"; },
     [] { return std::vector<Read>{{"data", "0", HundredThousandNames()}}; },
     TextEncoding::Utf8},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {
protected:
    void SetUp() override {
        before_ = GetParam().make();
        WriteBytes(file_, before_);
    }
    TempFolder dir_;
    const fs::path file_ = dir_ / "set.ini";
    std::string before_;
};

TEST_P(BadFileTest, ReadsWhatItCan) {
    IniFile ini(file_);
    for (const Read& read : GetParam().reads()) {
        SCOPED_TRACE("[" + read.section + "] " + read.key);
        EXPECT_TRUE(SameBytes(ini.ReadString(read.section, read.key, "<none>"), read.value));
    }
    EXPECT_EQ(ini.Encoding(), GetParam().encoding);
}

TEST_P(BadFileTest, WritingOneKeyChangesOnlyItsLine) {
    IniFile ini(file_);
    const double seconds = Seconds([&] { ini.WriteString("set", "formtop", "77"); });
    EXPECT_TRUE(SameBytes(ReadBytes(file_), Replaced(before_, Marker("formtop"), "77")));
    EXPECT_EQ(IniFile(file_).ReadInteger("set", "formtop", 0), 77);
    if (kTimed) {
        EXPECT_LT(seconds, kSecondsAllowed);
    }
}

// The main window's start-up reads and shutdown writes: the ten keys' lines change, every
// other byte stays, and both are quick however large the file.
TEST_P(BadFileTest, StartUpAndShutdownKeepWhatTheyDoNotWrite) {
    RunState state;
    std::string classList;
    WindowSettings w;
    const double reading = Seconds([&] { w = ReadStartupSettings(IniFile(file_), state, classList); });
    EXPECT_EQ(w.width, 473);  // the marker is no integer
    EXPECT_EQ(w.fontName, Marker("labelfontname"));

    // What the window hands back, as text in the order of kShutdownKeys.
    w = WindowSettings{};
    w.width = 600;
    w.height = 150;
    w.left = 12;
    w.top = 34;
    w.fontSize = 48;
    w.fontName = "SimSun";
    w.fontColorText = "clLime";
    w.backColorText = "$004080FF";
    w.borderNone = true;
    w.transparent = false;
    const std::string values[] = {"600", "150", "12", "34", "48", "SimSun", "clLime", "$004080FF", "1", "0"};
    IniFile ini(file_);
    const double writing = Seconds([&] { WriteShutdownSettings(ini, w); });
    std::string expected = before_;
    for (std::size_t i = 0; i < std::size(kShutdownKeys); ++i)
        expected = Replaced(expected, Marker(kShutdownKeys[i]), values[i]);
    EXPECT_TRUE(SameBytes(ReadBytes(file_), expected));

    // The opening that wrote reads what a new opening reads.
    for (const Read& read : GetParam().reads())
        EXPECT_TRUE(SameBytes(ini.ReadString(read.section, read.key, "<none>"),
                              IniFile(file_).ReadString(read.section, read.key, "<none>")));
    EXPECT_EQ(ini.ReadString("set", "labelfontname", ""), "SimSun");
    if (kTimed) {
        EXPECT_LT(reading, kSecondsAllowed) << "start-up reads";
        EXPECT_LT(writing, kSecondsAllowed) << "shutdown writes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return info.param.name; });

TEST(BadFiles, HundredThousandNamesAllArrive) {
    TempFolder dir;
    WriteBytes(dir / "set.ini", "[set]\ndatanameone=0\n[data]\n0=" + HundredThousandNames() + "\n");
    RunState state;
    std::string classList;
    ReadStartupSettings(IniFile(dir / "set.ini"), state, classList);
    const std::vector<std::string> names = SplitClassList(classList);
    ASSERT_EQ(names.size(), 100000u);
    EXPECT_EQ(names.front(), "学生0");
    EXPECT_EQ(names.back(), "学生99999");
}

}  // namespace
}  // namespace mivo
