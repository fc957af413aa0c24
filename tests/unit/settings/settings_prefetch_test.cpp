// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_prefetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "settings/encoding.h"
#include "settings/ini_file.h"
#include "settings/startup_settings.h"
#include "settings/name_list.h"
#include "temp_folder.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr std::string_view kUtf8Ini =
    "[set]\nformleft=12\nlabelfontname=宋体\nttsname=晓晓\ndatanameone=1\n"
    "[dataname]\n0=一班\n1=二班\n[data]\n0=|张三|李四\n1=|王五|赵六\n";

// What the start read and what the shutdown then wrote.
struct Outcome {
    WindowSettings window;
    std::string voice, classList, bytes;
    std::vector<std::string> names;  // the current class as the window loads it
    TextEncoding encoding = TextEncoding::Utf8;
};

// The main window's start and shutdown on `file`, on one opening.
Outcome StartAndClose(const fs::path& file) {
    Outcome out;
    RunState state;
    {
        IniFile ini(file);
        SharedText classList;
        out.window = ReadStartupSettings(ini, state, classList);
        out.classList = classList.View();
        std::optional<NameList> early = TakeEarlySplit(classList);
        const NameList names = early ? std::move(*early) : NameList::Split(classList);
        for (std::string_view name : names) out.names.emplace_back(name);
        out.voice = state.VoiceName;
        WindowSettings moved = out.window;
        moved.left += 100;
        moved.fontName = "黑体";
        WriteShutdownSettings(ini, moved);
        out.encoding = ini.Encoding();
    }
    out.bytes = ReadBytes(file);
    return out;
}

struct Between {
    const char* name;
    std::optional<std::string> atEarlyRead;  // the file when the early read starts; none: no file
    std::function<void(const fs::path&)> change;  // what another program does before the opening
    bool waited = true;  // the early read over before the window opens the file
};

void PrintTo(const Between& c, std::ostream* os) { *os << c.name; }

class EarlyRead : public ::testing::TestWithParam<Between> {};

// Whatever happens to the file between the early read and the window's first opening, the
// start reads and the shutdown writes exactly what they do without the early read.
TEST_P(EarlyRead, StartsAndClosesAsWithoutIt) {
    const Between& c = GetParam();
    auto run = [&](bool early) {
        TempFolder dir;
        const fs::path file = dir / "set.ini";
        if (c.atEarlyRead) WriteBytes(file, *c.atEarlyRead);
        std::optional<SettingsPrefetch> prefetch;
        if (early) {
            prefetch.emplace(file);
            if (c.waited) prefetch->Wait();
        }
        c.change(file);
        Outcome out = StartAndClose(file);
        prefetch.reset();
        return out;
    };
    const Outcome with = run(true), without = run(false);
    EXPECT_EQ(with.window.left, without.window.left);
    EXPECT_EQ(with.window.fontName, without.window.fontName);
    EXPECT_EQ(with.voice, without.voice);
    EXPECT_EQ(with.classList, without.classList);
    EXPECT_EQ(with.names, without.names);
    EXPECT_EQ(with.encoding, without.encoding);
    EXPECT_EQ(with.bytes, without.bytes);
}

const std::string kGbIni = encoding::Utf8ToGb18030(kUtf8Ini);

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyRead,
    ::testing::Values(
        Between{"Unchanged", std::string(kUtf8Ini), [](const fs::path&) {}},
        Between{"UnchangedGb18030", kGbIni, [](const fs::path&) {}},
        // The same size, at once: the file's stamp may not tell.
        Between{"ChangedInPlaceToTheSameSize", std::string(kUtf8Ini),
                [](const fs::path& f) {
                    std::string text(kUtf8Ini);
                    text.replace(text.find("王五"), std::string_view("王五").size(), "钱七");
                    text.replace(text.find("formleft=12"), 11, "formleft=34");
                    WriteBytes(f, text);
                }},
        Between{"RewrittenInTheOtherEncoding", std::string(kUtf8Ini), [](const fs::path& f) { WriteBytes(f, kGbIni); }},
        Between{"Removed", std::string(kUtf8Ini), [](const fs::path& f) { fs::remove(f); }},
        Between{"MadeAfterTheEarlyReadFoundNone", std::nullopt, [](const fs::path& f) { WriteBytes(f, kUtf8Ini); }},
        Between{"EmptiedToNothing", std::string(kUtf8Ini), [](const fs::path& f) { WriteBytes(f, ""); }},
        Between{"OpenedWhileTheEarlyReadRuns", std::string(kUtf8Ini), [](const fs::path&) {}, false},
        Between{"ChangedWhileTheEarlyReadRuns", std::string(kUtf8Ini),
                [](const fs::path& f) { WriteBytes(f, "[set]\nformleft=7\ndatanameone=0\n[data]\n0=|甲\n"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The values as the file has them, so that the comparison above compares something.
TEST(EarlyRead, TakenOverValuesAreTheFilesOwn) {
    for (const std::string& text : {std::string(kUtf8Ini), kGbIni}) {
        TempFolder dir;
        const fs::path file = dir / "set.ini";
        WriteBytes(file, text);
        SettingsPrefetch(file).Wait();
        const Outcome out = StartAndClose(file);
        EXPECT_EQ(out.window.left, 12);
        EXPECT_EQ(out.window.fontName, "宋体");
        EXPECT_EQ(out.voice, "晓晓");
        EXPECT_EQ(out.classList, "|王五|赵六");
        EXPECT_EQ(out.names, (std::vector<std::string>{"王五", "赵六"}));
        EXPECT_EQ(out.encoding, text == kUtf8Ini ? TextEncoding::Utf8 : TextEncoding::Gb18030);
        EXPECT_EQ(IniFile(file).ReadString("set", "labelfontname", ""), "黑体");
        EXPECT_EQ(IniFile(file).ReadInteger("set", "formleft", 0), 112);
    }
}

// The early split is handed out once, and only for the very text it was split from: the same
// names in a copy of the list, or another class of the same bytes, are split anew.
TEST(EarlyRead, SplitIsTakenOnceAndOnlyForTheTextItCameFrom) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    WriteBytes(file, kUtf8Ini);
    // The window's opening, right after the early read: it takes the early read's bytes over.
    auto classOf = [&](const char* key) { return IniFile(file).ReadShared("data", key); };
    SettingsPrefetch(file).Wait();
    EXPECT_FALSE(TakeEarlySplit(SharedText(std::string(classOf("1").View()))));  // a copy
    SettingsPrefetch(file).Wait();
    EXPECT_FALSE(TakeEarlySplit(classOf("0")));
    SettingsPrefetch(file).Wait();
    const SharedText current = classOf("1");
    const std::optional<NameList> taken = TakeEarlySplit(current);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (std::vector<std::string>{"王五", "赵六"}));
    EXPECT_FALSE(TakeEarlySplit(current));  // once
}

// A long class of a code-page-936 file is decoded once, by the early read: the window's
// opening shares that decoding and takes its split over, so neither runs on the main thread.
TEST(EarlyRead, LongCodePage936ClassIsDecodedAndSplitOnceBeforeTheWindow) {
    TempFolder dir;
    const fs::path file = dir / "set.ini";
    std::string list;
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        names.push_back("张" + std::to_string(i));
        list += "|" + names.back();
    }
    WriteBytes(file, encoding::Utf8ToGb18030("[set]\ndatanameone=0\n[data]\n0=" + list + "\n1=|王五\n"));
    SettingsPrefetch(file).Wait();
    const IniFile window(file);
    ASSERT_EQ(window.Encoding(), TextEncoding::Gb18030);
    const SharedText current = window.ReadShared("data", "0");
    EXPECT_EQ(current.View(), list);
    const std::optional<NameList> taken = TakeEarlySplit(current);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, names);
    // Read again, the same decoding; a short value is decoded afresh and split by the caller.
    EXPECT_EQ(window.ReadShared("data", "0").Owner(), current.Owner());
    SettingsPrefetch(file).Wait();
    EXPECT_FALSE(TakeEarlySplit(IniFile(file).ReadShared("data", "1")));
}

}  // namespace
}  // namespace mivo
