// SPDX-License-Identifier: GPL-3.0-or-later
// The class book in virtual time: the pass kept across starts and edits, today's absent
// names, the record and its undo, the readings, and what set.ini holds of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "recording_view.h"
#include "rollcall/roll_call.h"
#include "settings/book_store.h"
#include "settings/encoding.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "settings/startup_settings.h"
#include "settings/temp_folder.h"
#include "settings/values.h"

namespace mivo {
namespace {

using ::testing::AnyOfArray;
using ::testing::Each;
using ::testing::Not;
using Names = std::vector<std::string>;
using Bag = std::multiset<std::string>;

constexpr int64_t kDay = 24 * 3600 * 1000;

// A new seed for every shuffle, as the counter gives the program.
SeedSource CountingSeeds() {
    auto n = std::make_shared<uint32_t>(0);
    return {[n](uint32_t& v) {
                v = 2654435761u * ++*n;
                return true;
            },
            [] { return 0u; }, [] { return 0u; }};
}

Bag BagOf(const Names& names) { return Bag(names.begin(), names.end()); }

// One run of the program on a set.ini: the start reads it as the main window does, the roll
// call keeps its book there.
class BookTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir.Path() / "set.ini"; }
    void WriteFile(const std::string& text) const { testing::WriteBytes(File(), text); }
    std::string FileBytes() const { return testing::ReadBytes(File()); }

    RollCall& Start() {
        rc.reset();
        state = std::make_unique<RunState>();
        state->DisplayMs = 5000;
        state->CallAllIntervalMs = 3000;
        view = std::make_unique<test::RecordingView>(clock);
        SharedText classList;
        ReadStartupSettings(IniFile(File()), *state, classList);
        rc = std::make_unique<RollCall>(*state, clock, *view, CountingSeeds());
        rc->UseSettings([this] { return settingsAt.empty() ? File() : settingsAt; });
        rc->LoadStartClass(std::move(classList));
        rc->EnsureBook();
        return *rc;
    }
    // One call, and time for a flash to end.
    std::string Call() {
        rc->N11Click();
        clock.AdvanceBy(1100);
        return view->name;
    }
    Names Calls(int n) {
        Names names;
        for (int i = 0; i < n; ++i) names.push_back(Call());
        return names;
    }
    Names Spoken() const {
        Names out;
        for (const auto& [at, text] : view->Of("speak")) out.push_back(text);
        return out;
    }
    // The editor's save: the list stored, then loaded for the class.
    void SaveClass(const std::string& key, const std::string& list) {
        IniFile(File()).WriteString("data", key, list);
        rc->LoadClassNames(SharedText(list), key);
    }

    testing::TempFolder dir;
    std::filesystem::path settingsAt;  // where writes go instead, when set
    VirtualScheduler clock;
    std::unique_ptr<RunState> state;
    std::unique_ptr<test::RecordingView> view;
    std::unique_ptr<RollCall> rc;
};

constexpr const char* kFive =
    "[set]\n"
    "datanameone=0\n"
    "keeppass=1\n"
    "[data]\n"
    "0=|A|B|C|D|E\n";

// ---- the kept pass ----

TEST_F(BookTest, AKeptPassGoesOnAfterARestart) {
    WriteFile(kFive);
    Start();
    const Names first = Calls(2);
    EXPECT_EQ(SplitItems(IniFile(File()).ReadString("pass", "0", "")),
              (Names{"", first[0], first[1]}));
    Start();
    const Names rest = Calls(3);
    Names all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(BagOf(all), (Bag{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(state->CallPos, 0);  // the pass is complete: a new one has begun
    // It is kept too, and does not begin with the name that ended the last.
    EXPECT_EQ(SplitItems(IniFile(File()).ReadString("pass", "0", "")), (Names{rest.back()}));
    Start();
    EXPECT_NE(Call(), rest.back());
}

TEST_F(BookTest, AKeptPassFollowsTheNamesThroughAnEdit) {
    WriteFile("[set]\ndatanameone=0\nkeeppass=1\n[data]\n0=|A|B|C|D|E|F\n");
    Start();
    const Names called = Calls(3);
    Names uncalled;
    for (const char* n : {"A", "B", "C", "D", "E", "F"})
        if (std::find(called.begin(), called.end(), n) == called.end()) uncalled.push_back(n);
    // Rename the first name called, remove one not yet called, add one.
    std::string list;
    for (const char* n : {"A", "B", "C", "D", "E", "F"}) {
        const std::string name = n;
        if (name == uncalled[0]) continue;
        list += "|" + (name == called[0] ? name + "改" : name);
    }
    list += "|新";
    SaveClass("0", list);
    EXPECT_EQ(state->CallPos, 2);
    Start();  // and through a restart
    const Names rest = Calls(4);
    EXPECT_EQ(BagOf(rest), (Bag{called[0] + "改", uncalled[1], uncalled[2], "新"}));
    EXPECT_EQ(state->CallPos, 0);
}

TEST_F(BookTest, ANameTwiceInTheClassIsCalledTwicePerKeptPass) {
    WriteFile("[set]\ndatanameone=0\nkeeppass=1\n[data]\n0=|A|A|B\n");
    Start();
    Names names = Calls(1);
    Start();
    const Names rest = Calls(2);
    names.insert(names.end(), rest.begin(), rest.end());
    EXPECT_EQ(BagOf(names), (Bag{"A", "A", "B"}));
}

// With the option the name that ended a pass never begins the next; without it, as always,
// the shuffle may put it first.
TEST_F(BookTest, NoKeptPassBeginsWithTheNameThatEndedTheLast) {
    for (bool keep : {true, false}) {
        WriteFile(std::string("[set]\ndatanameone=0\nkeeppass=") + (keep ? "1" : "0") +
                  "\n[data]\n0=|A|B|C\n");
        Start();
        int repeats = 0;
        std::string last;
        for (int pass = 0; pass < 200; ++pass) {
            const Names names = Calls(3);
            ASSERT_EQ(BagOf(names), (Bag{"A", "B", "C"})) << "pass " << pass;
            if (names.front() == last) ++repeats;
            last = names.back();
        }
        if (keep)
            EXPECT_EQ(repeats, 0);
        else
            EXPECT_GT(repeats, 0);
    }
}

TEST_F(BookTest, ConfirmingTheOtherSettingsKeepsWhoWasCalled) {
    WriteFile(kFive);
    Start();
    const Names called = Calls(2);
    state->Sequential = true;
    rc->BuildCallOrder();  // the other-settings dialog's OK
    const Names rest = Calls(3);
    EXPECT_THAT(rest, Each(Not(AnyOfArray(called))));
}

TEST_F(BookTest, SwitchingTheOptionOffForgetsEveryKeptPass) {
    WriteFile("[set]\ndatanameone=0\nkeeppass=1\n[pass]\n0=||A|\n1=||X|\n[data]\n0=|A|B|C\n");
    Start();
    EXPECT_EQ(state->CallPos, 1);
    rc->SetKeepPass(false);
    const std::string bytes = FileBytes();
    EXPECT_EQ(bytes.find("[pass]"), std::string::npos);
    EXPECT_NE(bytes.find("keeppass=0"), std::string::npos);
    Calls(1);
    EXPECT_EQ(FileBytes(), bytes);  // and keeps nothing more
    Start();
    EXPECT_EQ(state->CallPos, 0);
    rc->SetKeepPass(true);  // from here on: the pass under way is stored
    const std::string name = Call();
    EXPECT_EQ(SplitItems(IniFile(File()).ReadString("pass", "0", "")), (Names{"", name}));
}

// ---- absent today ----

TEST_F(BookTest, AbsentNamesAreNeverCalledNorCounted) {
    WriteFile("[set]\ndatanameone=0\n[data]\n0=|A|B|C|D|E\n");
    Start();
    rc->SetAbsent({"B", "D"});
    const Names names = Calls(3);
    EXPECT_EQ(BagOf(names), (Bag{"A", "C", "E"}));
    EXPECT_EQ(state->CallPos, 0);  // everyone here was called: the pass is complete
    EXPECT_EQ(BagOf(Calls(3)), (Bag{"A", "C", "E"}));
    Bag recorded;
    for (const RecordEntry& e : rc->Book.Record()) recorded.insert(e.name);
    EXPECT_EQ(recorded, (Bag{"A", "A", "C", "C", "E", "E"}));
}

TEST_F(BookTest, AutomaticCallingAndTheFlashPassOverAbsentNames) {
    WriteFile("[set]\ndatanameone=0\nshunxu=1\nshunxuall=1\ncanrun=1\n[data]\n0=|A|B|C|D|E\n");
    Start();
    rc->SetAbsent({"B", "D"});
    rc->N11Click();
    clock.AdvanceBy(60000);
    Names called;
    std::set<std::string> flashed;
    for (const auto& [at, text] : view->Of("name")) flashed.insert(text);
    EXPECT_EQ(flashed.count("B") + flashed.count("D"), 0u);
    for (const RecordEntry& e : rc->Book.Record()) called.push_back(e.name);
    EXPECT_EQ(called, (Names{"A", "C", "E"}));  // in stored order, and automatic calling ends
    EXPECT_FALSE(rc->Timer5.Running());
}

TEST_F(BookTest, AClassAllAwaySaysSoAndStops) {
    WriteFile("[set]\ndatanameone=0\nshunxu=1\nshunxuall=1\ncanrun=1\ncantts=1\n[data]\n0=|A|B\n");
    Start();
    state->SpeechReady = true;
    rc->SetAbsent({"A", "B"});
    rc->N11Click();
    EXPECT_FALSE(rc->Timer3.Running());  // nothing to flash
    EXPECT_EQ(view->name, kAllAbsentText);
    EXPECT_FALSE(rc->Timer5.Running());
    EXPECT_TRUE(Spoken().empty());
    EXPECT_TRUE(rc->Book.Record().empty());
    // One back: called at once.
    rc->SetAbsent({"A"});
    EXPECT_EQ(Call(), "B");
}

TEST_F(BookTest, MarksMadeMidPassLetTheNextPassBegin) {
    WriteFile("[set]\ndatanameone=0\nshunxu=1\n[data]\n0=|A|B|C\n");
    Start();
    EXPECT_EQ(Call(), "A");
    rc->SetAbsent({"B", "C"});
    EXPECT_EQ(Call(), "A");  // the rest of the pass is away: A begins the next
    // That pass ended with A, everyone here called; with all back the next goes in order.
    rc->SetAbsent({});
    EXPECT_EQ(Calls(3), (Names{"A", "B", "C"}));
}

TEST_F(BookTest, TheMarksClearThemselvesTheNextDay) {
    WriteFile("[set]\ndatanameone=0\n[data]\n0=|A|B|C\n");
    Start();
    rc->SetAbsent({"B"});
    EXPECT_EQ(SplitItems(IniFile(File()).ReadString("absent", "0", "")), (Names{"20250901", "B"}));
    Start();  // the same day: still away
    EXPECT_EQ(BagOf(Calls(2)), (Bag{"A", "C"}));
    clock.AdvanceBy(kDay);
    EXPECT_EQ(BagOf(Calls(3)), (Bag{"A", "B", "C"}));  // a running program at its next call
    Start();  // and a new start, with yesterday's marks still in the file
    EXPECT_EQ(BagOf(Calls(3)), (Bag{"A", "B", "C"}));
}

// ---- the record and its undo ----

TEST_F(BookTest, UndoPutsTheLastNameBackIntoThePass) {
    WriteFile("[set]\ndatanameone=0\n[data]\n0=|A|B|C|D|E\n");
    Start();
    const Names two = Calls(2);
    EXPECT_EQ(rc->UndoLastCall(), two[1]);
    ASSERT_EQ(rc->Book.Record().size(), 1u);
    EXPECT_EQ(rc->Book.Record()[0].name, two[0]);
    EXPECT_EQ(view->name, kReadyText);
    const Names rest = Calls(4);
    Names all = {two[0]};
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(BagOf(all), (Bag{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(state->CallPos, 0);
}

TEST_F(BookTest, UndoOfTheCallThatEndedAPassOpensItAgain) {
    WriteFile("[set]\ndatanameone=0\n[data]\n0=|A|B|C\n");
    Start();
    const Names pass = Calls(3);
    ASSERT_EQ(state->CallPos, 0);
    EXPECT_EQ(rc->UndoLastCall(), pass[2]);
    EXPECT_EQ(state->CallPos, 2);
    EXPECT_EQ(Call(), pass[2]);
    EXPECT_EQ(state->CallPos, 0);
    // Undo walks back through the record.
    EXPECT_EQ(rc->UndoLastCall(), pass[2]);
    EXPECT_EQ(rc->UndoLastCall(), pass[1]);
    EXPECT_EQ(rc->UndoLastCall(), pass[0]);
    EXPECT_FALSE(rc->UndoLastCall().has_value());
    EXPECT_FALSE(rc->CanUndo());
}

TEST_F(BookTest, UndoIsKeptWithTheKeptPassAndRecord) {
    WriteFile("[set]\ndatanameone=0\nkeeppass=1\nkeeprecord=1\n[data]\n0=|A|B|C|D\n");
    Start();
    const Names two = Calls(2);
    rc->UndoLastCall();
    Start();
    ASSERT_EQ(rc->Book.Record().size(), 1u);
    EXPECT_EQ(rc->Book.Record()[0].name, two[0]);
    EXPECT_EQ(BagOf(Calls(3)), BagOf([&] {
                  Names rest;
                  for (const char* n : {"A", "B", "C", "D"})
                      if (n != two[0]) rest.push_back(n);
                  return rest;
              }()));
}

TEST_F(BookTest, TheRecordKeepsItsBound) {
    WriteFile("[set]\ndatanameone=0\n[data]\n0=|A|B|C\n");
    Start();
    Calls(static_cast<int>(kRecordLimit));
    ASSERT_EQ(rc->Book.Record().size(), kRecordLimit);
    rc->SetKeepRecord(true);  // the record there is goes into the file
    Calls(5);
    ASSERT_EQ(rc->Book.Record().size(), kRecordLimit);
    const StoredBook stored = ReadBook(IniFile(File()), "0");
    ASSERT_EQ(stored.record.size(), kRecordLimit);
    EXPECT_EQ(stored.record, rc->Book.Record());
    EXPECT_EQ(stored.record.back().name, view->name);
    Start();
    EXPECT_EQ(rc->Book.Record(), stored.record);
}

TEST_F(BookTest, EachCallIsRecordedWithItsLocalTime) {
    WriteFile("[set]\ndatanameone=0\nkeeprecord=1\n[data]\n0=|A\n");
    Start();
    clock.AdvanceBy(65 * 1000);
    Call();
    clock.AdvanceBy(kDay);
    Call();
    EXPECT_EQ(ReadBook(IniFile(File()), "0").record,
              (std::vector<RecordEntry>{{"20250901080105", "A"}, {"20250902080106", "A"}}));
}

// ---- readings ----

TEST_F(BookTest, ReadingsAreSpokenNeverShown) {
    WriteFile("[set]\ndatanameone=0\nshunxu=1\ncantts=1\n[data]\n0=|单田芳|单于|曾小贤|曾志|区\n");
    Start();
    state->SpeechReady = true;
    rc->SetReadings(
        {{"单", "善"}, {"单于", "缠于"}, {"曾小贤", "增小贤"}, {"", "x"}, {"区", "欧"}});
    Start();  // kept in set.ini
    state->SpeechReady = true;
    const Names shown = Calls(5);
    EXPECT_EQ(shown, (Names{"单田芳", "单于", "曾小贤", "曾志", "区"}));
    EXPECT_EQ(Spoken(), (Names{"善田芳", "缠于", "增小贤", "曾志", "欧"}));
}

// ---- set.ini ----

// A program that uses nothing of the book leaves set.ini as it was, whatever it calls.
TEST_F(BookTest, NothingUsedLeavesSetIniByteForByte) {
    const std::string utf8 =
        "[set]\r\ndatanameone=1\r\nshunxu=0\r\ncanrun=1\r\n[dataname]\r\n0=一班\r\n1=二班\r\n[data]"
        "\r\n"
        "0=|甲\r\n1=|张三|李四|王五|O'Brien\r\n";
    for (const std::string& file : {utf8, encoding::Utf8ToGb18030(utf8)}) {
        WriteFile(file);
        Start();
        rc->N11Click();
        clock.AdvanceBy(60000);
        Calls(7);
        state->Sequential = state->CallAll = true;
        rc->BuildCallOrder();
        rc->N11Click();
        clock.AdvanceBy(60000);
        rc->BeforeDialog();
        rc->AfterDialog();
        SaveClass("1", "|张三|李四|王五|O'Brien");
        rc->N11Click();
        EXPECT_EQ(FileBytes(), file);
        EXPECT_GT(view->Of("name").size(), 10u);
    }
}

// The book in a code-page-936 file: it stays in code page 936, the class lines are not
// touched, and a restart reads the book back.
TEST_F(BookTest, ACodePage936FileKeepsItsEncodingWithTheBook) {
    const std::string data = encoding::Utf8ToGb18030("0=|张三|李四|王五\r\n");
    WriteFile(encoding::Utf8ToGb18030(
                  "[set]\r\ndatanameone=0\r\nkeeppass=1\r\nkeeprecord=1\r\n[data]\r\n") +
              data);
    Start();
    rc->SetAbsent({"李四"});
    rc->SetReadings({{"张", "章"}});
    const std::string called = Call();
    const std::string bytes = FileBytes();
    EXPECT_TRUE(encoding::ReadsAsGb18030(bytes, encoding::SurveyUtf8(bytes)));
    EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(bytes.find("\r\n" + data), std::string::npos);
    EXPECT_NE(bytes.find(encoding::Utf8ToGb18030("|" + called + "|")), std::string::npos);
    Start();
    EXPECT_EQ(rc->Book.Absent(), (Names{"李四"}));
    EXPECT_EQ(rc->Book.Spoken("张三"), "章三");
    ASSERT_EQ(rc->Book.Record().size(), 1u);
    EXPECT_EQ(rc->Book.Record()[0].name, called);
    EXPECT_EQ(state->CallPos, 1);
}

// What an older copy of the program does with a file that holds the book: it reads the
// settings and the class as ever and, the book unknown to it, calls the same names.
TEST_F(BookTest, AnOlderCopyCallsTheSameNames) {
    const std::string plain = "[set]\ndatanameone=0\n[data]\n0=|A|B|C|D|E|F|G\n";
    const std::string withBook =
        "[set]\ndatanameone=0\nkeeppass=1\nkeeprecord=1\n[pass]\n0=|C|A|B|\n[absent]\n0=|20250901|"
        "D|\n"
        "[data]\n0=|A|B|C|D|E|F|G\n[record]\n0=|20250901080000A|20250901080100B|\n[reading]\ntable="
        "|A|a|\n";
    auto called = [this](const std::string& file) {
        WriteFile(file);
        RunState old;
        SharedText classList;
        ReadStartupSettings(IniFile(File()), old, classList);
        test::RecordingView oldView(clock);
        RollCall oldCopy(old, clock, oldView,
                         test::ZeroSeeds());  // no book: set.ini's classes only
        oldCopy.LoadClassNames(classList);
        for (int i = 0; i < 10; ++i) oldCopy.N11Click();
        return oldView.Of("name");
    };
    EXPECT_EQ(called(withBook), called(plain));
}

TEST_F(BookTest, ARefusedWriteIsToldOnceThenAgainAfterASuccess) {
    WriteFile("[set]\ndatanameone=0\nkeeprecord=1\n[data]\n0=|A|B\n");
    Start();
    std::filesystem::create_directory(dir.Path() / "folder");
    settingsAt = dir.Path() / "folder";  // a folder where set.ini should be: no write goes through
    EXPECT_THROW(rc->N11Click(), WriteError);
    const std::string shown = view->name;
    EXPECT_NE(shown, kReadyText);  // the name was called all the same
    EXPECT_NO_THROW(rc->N11Click());
    EXPECT_NO_THROW(rc->N11Click());
    settingsAt.clear();
    EXPECT_NO_THROW(rc->N11Click());
    EXPECT_EQ(ReadBook(IniFile(File()), "0").record.size(), 4u);
    settingsAt = dir.Path() / "folder";
    EXPECT_THROW(rc->N11Click(), WriteError);
    // The book's commands leave everything as it was when refused.
    EXPECT_THROW(rc->SetAbsent({"A"}), WriteError);
    EXPECT_TRUE(rc->Book.Absent().empty());
    EXPECT_THROW(rc->UndoLastCall(), WriteError);
    EXPECT_EQ(rc->Book.Record().size(), 5u);
}

}  // namespace
}  // namespace mivo
