// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_voice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "../settings/temp_folder.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Tests choosing, trying and using a voice against a fake service held in memory. FakeEngine hands
// out numbered FakeConnections, which write their requests to one log on the engine, so the log
// shows both the order of requests and the connection that carried them. The code under test
// reaches the engine through SpeechVoiceObject, and results are read from that log, the recorded
// messages, RunState and a scratch set.ini. The engine's switches are read at each call, so a test
// can break the service at any point after the fixture is built.
VoiceToken Voice(std::string name, std::string description) {
    return {"fake", std::move(name), "xx", std::move(description)};
}

// A speech service that writes down what each connection is asked to do, numbered by
// connection: "2:voice cmn", "2:say 张三".
class FakeEngine : public SpeechEngine {
public:
    std::vector<VoiceToken> voices;
    // Once set, it replaces voices from the second listing on, counted over the whole engine and
    // not per connection. That lets a voice vanish between two listings of one selection.
    std::optional<std::vector<VoiceToken>> voicesAfterFirstListing;
    bool noService = false;
    bool failList = false;
    bool failSetVoice = false;
    bool failSpeak = false;
    // Stands for a platform on which a stored voice that is not installed gives way to another;
    // off, a missing voice stays missing.
    bool replacesMissing = false;
    // Matched against a token's name, such as "david", not against its description.
    std::optional<std::string> defaultName;
    // Raised only by a successful connect, so the first connection is number 1 and failed attempts
    // leave no gap in the numbering.
    int connections = 0;
    int listings = 0;
    std::vector<std::string> log;

    // Defined after FakeConnection, because creating one needs the complete class.
    std::unique_ptr<SpeechConnection> Connect() override;
    bool ReplacesAMissingVoice() const override { return replacesMissing; }
};

class FakeConnection : public SpeechConnection {
public:
    FakeConnection(FakeEngine& engine, int id) : engine_(engine), id_(std::to_string(id)) {}
    std::vector<VoiceToken> ListVoices() override {
        // Logged before the failure check, here and in the two requests below, so a refused
        // request still shows in the log.
        engine_.log.push_back(id_ + ":list");
        if (engine_.failList) throw SpeechError("listing failed");
        // The old count is compared, so the first listing sees 0 and gets voices. A listing that
        // throws above does not count.
        const bool later = engine_.listings++ > 0;
        return later && engine_.voicesAfterFirstListing ? *engine_.voicesAfterFirstListing
                                                        : engine_.voices;
    }
    void SetVoice(const VoiceToken& voice) override {
        engine_.log.push_back(id_ + ":voice " + voice.name);
        if (engine_.failSetVoice) throw SpeechError("voice refused");
    }
    void Speak(const std::string& utf8) override {
        engine_.log.push_back(id_ + ":say " + utf8);
        if (engine_.failSpeak) throw SpeechError("speaking failed");
    }
    std::optional<std::string> DefaultVoiceName() override { return engine_.defaultName; }

private:
    // A reference to the shared engine, which therefore has to outlive its connections.
    FakeEngine& engine_;
    std::string id_;
};

std::unique_ptr<SpeechConnection> FakeEngine::Connect() {
    // Thrown before the counter moves, so a failed attempt uses up no connection number.
    if (noService) throw SpeechError("no speech service");
    return std::make_unique<FakeConnection>(*this, ++connections);
}

// Hints and plain messages are kept apart so that a test can require one kind and rule out the
// other.
class RecordingMessages : public SpeechMessages {
public:
    std::vector<std::string> hints;
    std::vector<std::string> plain;
    void Hint(const std::string& text) override { hints.push_back(text); }
    void PlainMessage(const std::string& text) override { plain.push_back(text); }
};

class ScratchIni {
public:
    explicit ScratchIni(const std::string& text) { testing::WriteBytes(folder_ / "set.ini", text); }
    fs::path Path() const { return folder_ / "set.ini"; }
    // Opens the file anew on each call and so sees what is on disk. The default text tells a
    // missing key from an empty value.
    std::string Cantts() const { return IniFile(Path()).ReadString("set", "cantts", "<missing>"); }

private:
    testing::TempFolder folder_;
};

// The stored voice is one the SelectVoiceTest fixture lists, so a plain selection succeeds.
constexpr const char* kSetIni = "[set]\ncantts=1\nttsname=Chinese (Mandarin)\n";

class SelectVoiceTest : public ::testing::Test {
protected:
    FakeEngine engine;
    // Holds on to the engine, so the engine has to be declared before it.
    SpeechVoiceObject speechVoice{engine};
    RecordingMessages messages;
    ScratchIni ini{kSetIni};
    RunState state;

    void SetUp() override {
        // The wanted voice is in the middle, so taking simply the first or the last one would
        // fail.
        engine.voices = {Voice("en", "English (America)"), Voice("cmn", "Chinese (Mandarin)"),
                         Voice("yue", "Chinese (Cantonese)")};
        state.SpeechEnabled = true;
        state.VoiceName = "Chinese (Mandarin)";
    }
    void Select() { SelectVoice(state, speechVoice, ini.Path(), messages); }
};

TEST(SpeechVoiceObjectTest, EachOperationConnectsOnFirstUseAndReusesTheConnection) {
    const std::vector<std::function<void(SpeechVoiceObject&)>> operations = {
        [](SpeechVoiceObject& v) { v.GetVoices(); },
        [](SpeechVoiceObject& v) { v.SetVoice(Voice("en", "English")); },
        [](SpeechVoiceObject& v) { v.Speak("张三"); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        FakeEngine engine;
        SpeechVoiceObject voice(engine);
        EXPECT_FALSE(voice.Connected());
        EXPECT_EQ(engine.connections, 0);
        // The operation runs twice: the first call must connect by itself and the second must
        // reuse that connection. Exactly two log entries also show that neither call sends
        // requests of its own beside the one asked for.
        operations[i](voice);
        operations[i](voice);
        EXPECT_TRUE(voice.Connected());
        EXPECT_EQ(engine.connections, 1);
        ASSERT_EQ(engine.log.size(), 2u);
        EXPECT_EQ(engine.log[0][0], '1');
        EXPECT_EQ(engine.log[1][0], '1');
    }
}

TEST(SpeechVoiceObjectTest, FailedConnectLeavesItDisconnectedAndTheNextUseTriesAgain) {
    FakeEngine engine;
    engine.noService = true;
    SpeechVoiceObject voice(engine);
    EXPECT_THROW(voice.Speak("张三"), SpeechError);
    EXPECT_FALSE(voice.Connected());
    engine.noService = false;
    voice.Speak("张三");
    // The failed attempt took no number, so the retry is connection 1. The entry appears once
    // because the first Speak never got a connection to log on.
    EXPECT_THAT(engine.log, ElementsAre("1:say 张三"));
}

TEST(SpeechVoiceObjectTest, DisconnectMakesTheNextUseOpenAFreshConnection) {
    FakeEngine engine;
    SpeechVoiceObject voice(engine);
    voice.Connect();
    // Connecting while connected must change nothing. If this call opened a second connection, the
    // Speak after Disconnect would be logged as 3 rather than 2.
    voice.Connect();
    voice.Disconnect();
    EXPECT_FALSE(voice.Connected());
    voice.Speak("a");
    EXPECT_THAT(engine.log, ElementsAre("2:say a"));
}

TEST_F(SelectVoiceTest, FoundVoiceIsSetOnAFreshConnectionFromItsOwnListing) {
    Select();
    EXPECT_TRUE(state.SpeechReady);
    EXPECT_TRUE(state.SpeechEnabled);
    EXPECT_TRUE(speechVoice.Connected());
    // The first connection only serves to find the voice. It is then replaced by a fresh one,
    // which lists again, and the voice is set from that second listing.
    EXPECT_THAT(engine.log, ElementsAre("1:list", "2:list", "2:voice cmn"));
    EXPECT_THAT(messages.hints, IsEmpty());
    EXPECT_EQ(ini.Cantts(), "1");

    SpeakCalledName(state, speechVoice, "张三");
    // Names are spoken on the connection that had the voice set; on another one the choice would
    // not apply.
    EXPECT_EQ(engine.log.back(), "2:say 张三");
}

struct MatchCase {
    std::vector<std::string> descriptions;
    std::string name;
    // Index of the matching description, or -1 when there is none.
    int expected;
};

class FindVoiceTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindVoiceTest, MatchesTheWholeDescriptionWithoutRegardToCase) {
    EXPECT_EQ(FindVoice(GetParam().descriptions, GetParam().name), GetParam().expected);
}

// The whole description has to match, so "Chinese" and "Chinese (Mandarin)" do not find each other
// in either direction. Among equal matches the lowest index wins. Bytes that are not UTF-8 are
// compared as U+FFFD marks: \xC4\xE3 becomes two and equals the six bytes of two such marks, while
// \xC4 alone becomes one and does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindVoiceTest,
    ::testing::Values(
        MatchCase{{"English (America)", "Chinese (Mandarin)"}, "chinese (MANDARIN)", 1},
        MatchCase{{"Microsoft Simplified Chinese"}, "MICROSOFT SIMPLIFIED CHINESE", 0},
        // The first of two descriptions that differ only in case wins, even over an exact one.
        MatchCase{{"Voice X", "VOICE X"}, "VOICE X", 0},
        MatchCase{{"Other", "voice x", "Voice X"}, "VOICE x", 1},
        MatchCase{{"Chinese (Mandarin)"}, "Chinese", -1},
        MatchCase{{"Chinese"}, "Chinese (Mandarin)", -1},
        // Blanks at the ends count for nothing, as set.ini drops them when it reads the name.
        MatchCase{{"Chinese (Mandarin)"}, "Chinese (Mandarin) ", 0},
        MatchCase{{"Cherokee ", "Chinese"}, "Cherokee", 0},
        MatchCase{{"Chinese", "Cherokee "}, "Cherokee ", 1},
        MatchCase{{"Cherokee  x"}, "Cherokee x", -1},
        MatchCase{{}, "Chinese (Mandarin)", -1},
        MatchCase{{"", "x"}, "", 0},
        // Latin letters beyond ASCII: Latin-1, Extended-A, Pinyin tones, Vietnamese.
        MatchCase{{"Français (École)"}, "FRANÇAIS (ÉCOLE)", 0},
        MatchCase{{"Polski (Łódź)"}, "POLSKI (ŁÓDŹ)", 0},
        MatchCase{{"Dansk Æble Ørn Åen"}, "dansk æble ørn åen", 0},
        MatchCase{{"lǚ xíng"}, "LǙ XÍNG", 0},
        MatchCase{{"Tiếng Việt"}, "TIẾNG VIỆT", 0},
        MatchCase{{"Русский"}, "РУССКИЙ", 0},
        // Folding never makes different letters equal.
        MatchCase{{"é"}, "e", -1},
        MatchCase{{"ı"}, "I", -1},
        MatchCase{{"普通话"}, "普通話", -1},
        MatchCase{{"中文 (普通话)"}, "中文 (普通话)", 0},
        // Bytes that are not UTF-8 come back from set.ini as U+FFFD, one for each.
        MatchCase{{"\xC4\xE3"}, "\xC4\xE3", 0},
        MatchCase{{"\xC4\xE3"}, "\xEF\xBF\xBD\xEF\xBF\xBD", 0},
        MatchCase{{"\xC4"}, "\xC4\xE3", -1}));

// The dialog stores the description as listed; the next start reads it back trimmed.
TEST_F(SelectVoiceTest, VoiceWhoseNameEndsInABlankIsFoundAfterARestart) {
    engine.voices = {Voice("en", "English (America)"), Voice("chr", "Cherokee ")};
    IniFile(ini.Path()).WriteString("set", "ttsname", "Cherokee ");
    state.VoiceName = IniFile(ini.Path()).ReadString("set", "ttsname", "");
    // Makes sure the blank was really lost on the way through the file; without that, the match
    // below would need no special rule.
    ASSERT_EQ(state.VoiceName, "Cherokee");
    Select();
    EXPECT_TRUE(state.SpeechReady);
    EXPECT_EQ(engine.log.back(), "2:voice chr");
}

TEST_F(SelectVoiceTest, TakesTheFirstOfTwoDescriptionsThatDifferOnlyInCase) {
    engine.voices = {Voice("first", "Chinese (MANDARIN)"), Voice("second", "Chinese (Mandarin)")};
    Select();
    EXPECT_TRUE(state.SpeechReady);
    // The stored name equals the second description exactly, but the first one that matches
    // without regard to case is taken.
    EXPECT_EQ(engine.log.back(), "2:voice first");
}

TEST_F(SelectVoiceTest, UnknownVoiceIsSilentAndKeepsSpeakingSwitchedOn) {
    state.VoiceName = "Microsoft Simplified Chinese";
    // Starts as true to show that an unsuccessful selection clears it and does not leave an old
    // value standing.
    state.SpeechReady = true;
    Select();
    EXPECT_FALSE(state.SpeechReady);
    EXPECT_TRUE(state.SpeechEnabled);
    EXPECT_THAT(messages.hints, IsEmpty());
    EXPECT_THAT(messages.plain, IsEmpty());
    // A single listing: with no match there is no second connection and no voice is set.
    EXPECT_THAT(engine.log, ElementsAre("1:list"));
    EXPECT_EQ(ini.Cantts(), "1");
}

struct RankCase {
    const char* language;
    // 2 for simplified Chinese, 1 for other Chinese, 0 for anything else; a higher rank is
    // preferred.
    int rank;
};

class ChineseRankTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(ChineseRankTest, SimplifiedOverOtherChinese) {
    EXPECT_EQ(ChineseRank(GetParam().language), GetParam().rank) << GetParam().language;
}

// Languages come either as hexadecimal Windows numbers or as language tags, and case does not
// matter in either. A list separated by semicolons takes its best entry, so "409;804" ranks 2. An
// underscore works like a hyphen in zh_cn. Chinese without a region, such as "zh", "4" or "cmn",
// counts as simplified, while "yue" is other Chinese.
INSTANTIATE_TEST_SUITE_P(
    Languages, ChineseRankTest,
    ::testing::Values(RankCase{"804", 2}, RankCase{"409;804", 2}, RankCase{"1004", 2}, RankCase{"4", 2},
                      RankCase{"404", 1}, RankCase{"C04", 1}, RankCase{"c04;404", 1}, RankCase{"1404", 1},
                      RankCase{"409", 0}, RankCase{"411", 0}, RankCase{"zh-CN", 2}, RankCase{"zh_cn", 2},
                      RankCase{"zh", 2}, RankCase{"zh-Hans", 2}, RankCase{"cmn", 2}, RankCase{"zh-TW", 1},
                      RankCase{"zh-Hant-HK", 1}, RankCase{"yue", 1}, RankCase{"en-US", 0}, RankCase{"", 0},
                      RankCase{"xx", 0}));

// The id goes into the token's name, which is what the engine's log and the default voice refer
// to.
VoiceToken Sapi(std::string id, std::string language, std::string description) {
    return {"sapi", std::move(id), std::move(language), std::move(description)};
}

// A Windows 10 machine's voices: the desktop ones, then the OneCore ones.
const VoiceToken kDavid = Sapi("david", "409", "Microsoft David Desktop - English (United States)");
const VoiceToken kHuihui = Sapi("huihui", "804", "Microsoft Huihui - Chinese (Simplified, PRC)");
// Ranks the same as kHuihui, so between these two only the list order or the default voice
// decides.
const VoiceToken kYaoyao = Sapi("yaoyao", "804", "Microsoft Yaoyao - Chinese (Simplified, PRC)");
const VoiceToken kHanhan = Sapi("hanhan", "404", "Microsoft Hanhan - Chinese (Traditional, Taiwan)");
const VoiceToken kTracy = Sapi("tracy", "C04", "Microsoft Tracy - Chinese (Traditional, Hong Kong S.A.R.)");
const VoiceToken kHedda = Sapi("hedda", "407", "Microsoft Hedda Desktop - German");

struct FallbackCase {
    const char* name;
    std::vector<VoiceToken> voices;
    std::optional<std::string> defaultName;
    // Index into voices, or no value when nothing is suitable.
    std::optional<std::size_t> chosen;
};

class FallbackVoiceTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackVoiceTest, TheBestChineseVoiceElseTheDefault) {
    EXPECT_EQ(FallbackVoice(GetParam().voices, GetParam().defaultName), GetParam().chosen);
}

// The highest rank wins, and a tie goes to the default voice if it shares that rank, else to the
// first in the list. For David, Huihui and Yaoyao the ranks are 0, 2 and 2: with "david" as
// default the result is index 1, with "yaoyao" it is 2. A traditional default of rank 1 still
// loses to a simplified voice. When no Chinese voice is listed the default is taken, but only if
// it is itself in the list.
INSTANTIATE_TEST_SUITE_P(
    Voices, FallbackVoiceTest,
    ::testing::Values(
        FallbackCase{"first_simplified", {kDavid, kHuihui, kYaoyao}, "david", 1},
        FallbackCase{"the_default_when_simplified", {kDavid, kHuihui, kYaoyao}, "yaoyao", 2},
        FallbackCase{"simplified_over_a_traditional_default", {kTracy, kHuihui}, "tracy", 1},
        FallbackCase{"traditional_over_a_default_of_another_language", {kDavid, kHanhan}, "david", 1},
        FallbackCase{"the_default_without_chinese", {kDavid, kHedda}, "hedda", 1},
        FallbackCase{"the_first_chinese_without_a_default", {kHedda, kHanhan, kTracy}, std::nullopt, 1},
        FallbackCase{"nothing_without_chinese_or_default", {kDavid, kHedda}, std::nullopt, std::nullopt},
        FallbackCase{"a_default_not_listed", {kDavid}, "gone", std::nullopt},
        FallbackCase{"no_voice", {}, "david", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// On Windows a stored voice that is not installed (the old default name, or another
// machine's voice) gives way to the best Chinese voice, which is stored and named once.
TEST_F(SelectVoiceTest, MissingVoiceIsReplacedStoredAndNamedOnce) {
    engine.replacesMissing = true;
    engine.voices = {kDavid, kHedda, kHuihui, kYaoyao};
    engine.defaultName = "david";
    state.VoiceName = "Microsoft Simplified Chinese";
    Select();
    EXPECT_TRUE(state.SpeechReady);
    EXPECT_TRUE(state.SpeechEnabled);
    // Huihui and Yaoyao rank the same and the default is English, so the earlier of the two is
    // taken.
    EXPECT_EQ(engine.log.back(), "2:voice huihui");
    // The description is stored, not the token's name, because the next start looks the voice up
    // by description.
    EXPECT_EQ(state.VoiceName, kHuihui.description);
    EXPECT_THAT(messages.hints, ElementsAre(VoiceReplacedText("Microsoft Simplified Chinese", kHuihui.description)));
    EXPECT_EQ(IniFile(ini.Path()).ReadString("set", "ttsname", ""), kHuihui.description);
    EXPECT_EQ(ini.Cantts(), "1");
    // The next start reads the stored voice and finds it: no message.
    RunState next;
    next.SpeechEnabled = true;
    next.VoiceName = IniFile(ini.Path()).ReadString("set", "ttsname", "");
    SelectVoice(next, speechVoice, ini.Path(), messages);
    EXPECT_TRUE(next.SpeechReady);
    // The message list was not cleared, so a count still at 1 shows that the second selection
    // added nothing.
    EXPECT_EQ(messages.hints.size(), 1u);
}

TEST_F(SelectVoiceTest, MissingVoiceWithNoneToReplaceItIsSilent) {
    engine.replacesMissing = true;
    state.VoiceName = "Microsoft Simplified Chinese";
    // Both lists leave nothing to choose: one is empty, the other has no Chinese voice and the
    // fake engine names no default.
    for (const auto& voices : {std::vector<VoiceToken>{}, std::vector<VoiceToken>{kDavid}}) {
        engine.voices = voices;
        Select();
        EXPECT_FALSE(state.SpeechReady);
        EXPECT_TRUE(state.SpeechEnabled);
        EXPECT_THAT(messages.hints, IsEmpty());
        // The file still holds its original voice, which differs from the name in state, so any
        // write of the wanted name would show here.
        EXPECT_EQ(IniFile(ini.Path()).ReadString("set", "ttsname", ""), "Chinese (Mandarin)");
    }
}

TEST_F(SelectVoiceTest, ReplacedVoiceIsUsedWhenSetIniCannotBeWritten) {
    engine.replacesMissing = true;
    engine.voices = {kDavid, kHuihui};
    state.VoiceName = "Microsoft Simplified Chinese";
    // The folder does not exist, so storing the new name fails. The selection must go on
    // regardless, with the voice set and the replacement still announced.
    SelectVoice(state, speechVoice, ini.Path().parent_path() / "no-such-folder" / "set.ini", messages);
    EXPECT_TRUE(state.SpeechReady);
    EXPECT_EQ(engine.log.back(), "2:voice huihui");
    EXPECT_EQ(messages.hints.size(), 1u);
}

TEST_F(SelectVoiceTest, ServiceWithoutVoicesShowsNoMessage) {
    engine.voices.clear();
    Select();
    // An empty list is not a service failure: speaking is not ready, yet the user's switch stays
    // on in memory and in the file.
    EXPECT_FALSE(state.SpeechReady);
    EXPECT_TRUE(state.SpeechEnabled);
    EXPECT_THAT(messages.hints, IsEmpty());
    EXPECT_EQ(ini.Cantts(), "1");
}

struct FailureCase {
    const char* what;
    // Run after SetUp, so it changes an engine that would otherwise let the selection succeed.
    std::function<void(FakeEngine&)> breakIt;
};

// SelectVoiceTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SelectVoiceFailureTest : public SelectVoiceTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SelectVoiceFailureTest, SwitchesSpeakingOffInTheFileAndInMemoryWithTheMessage) {
    GetParam().breakIt(engine);
    Select();
    EXPECT_EQ(ini.Cantts(), "0");
    EXPECT_FALSE(state.SpeechEnabled);
    EXPECT_FALSE(state.SpeechReady);
    EXPECT_THAT(messages.hints, ElementsAre(NoSpeechServiceText()));
    EXPECT_THAT(messages.plain, IsEmpty());
    // The rest of set.ini is left alone.
    EXPECT_EQ(IniFile(ini.Path()).ReadString("set", "ttsname", ""), "Chinese (Mandarin)");
}

// The first three cases fail at connecting, listing and setting the voice. In the last, the first
// listing still has the wanted voice but the second holds only English, because emplace(1, ...)
// builds a list of one. A voice lost between the two is treated as a failing service, not quietly
// like a voice that was never found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectVoiceFailureTest,
    ::testing::Values(
        FailureCase{"NoService", [](FakeEngine& e) { e.noService = true; }},
        FailureCase{"ListingFails", [](FakeEngine& e) { e.failList = true; }},
        FailureCase{"VoiceRefused", [](FakeEngine& e) { e.failSetVoice = true; }},
        FailureCase{"VoiceGoneOnSecondListing",
                    [](FakeEngine& e) { e.voicesAfterFirstListing.emplace(1, Voice("en", "English")); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SelectVoiceTest, UnwritableFileEndsTheFailurePathWithWriteError) {
    engine.noService = true;
    const fs::path missing = ini.Path().parent_path() / "no-such-folder" / "set.ini";
    // With no service, speaking has to be switched off in the file, and that write fails here.
    // Unlike a failed store of a replacement voice, this error reaches the caller.
    EXPECT_THROW(SelectVoice(state, speechVoice, missing, messages), WriteError);
    // The file is written before the message is shown, so the failed write leaves no hint behind.
    EXPECT_THAT(messages.hints, IsEmpty());
}

TEST(NoSpeechServiceTextTest, PutsTheSupportAddressBetweenTheTwoParts) {
    EXPECT_EQ(NoSpeechServiceText("https://example.org/"),
              "您勾选了“启用语音点名”，但windowns系统没有安装有语音库或语音引擎。可到官网："
              "https://example.org/中的“技术支持”中下载语音库。");
}

TEST(NoSpeechServiceTextTest, WithoutAnAddressTellsWhatToInstall) {
    const std::string text = NoSpeechServiceText("");
    EXPECT_THAT(text, StartsWith("您勾选了“启用语音点名”"));
    EXPECT_THAT(text, Not(HasSubstr("官网：中")));  // no hole where the address would be
    EXPECT_THAT(text, Not(HasSubstr("windowns")));
    EXPECT_THAT(text, HasSubstr("speech-dispatcher"));
    EXPECT_THAT(text, HasSubstr("espeak-ng"));
    EXPECT_THAT(text, EndsWith("。"));
}

TEST(NoSpeechServiceTextTest, TheBuildsAddressDecidesWhichTextIsShown) {
    // Compares against the build's own setting instead of a fixed text, so it holds whichever
    // address a build is given.
    EXPECT_EQ(NoSpeechServiceText(), NoSpeechServiceText(MIVO_SUPPORT_URL));
}

struct FlagsCase {
    bool enabled, ready, spoken;
};

class SpeakCalledNameTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(SpeakCalledNameTest, SpeaksOnlyWhenEnabledAndReady) {
    FakeEngine engine;
    SpeechVoiceObject speechVoice(engine);
    RunState state;
    state.SpeechEnabled = GetParam().enabled;
    state.SpeechReady = GetParam().ready;
    SpeakCalledName(state, speechVoice, "李四");
    if (GetParam().spoken) {
        EXPECT_THAT(engine.log, ElementsAre("1:say 李四"));
    } else {
        EXPECT_THAT(engine.log, IsEmpty());
        // Beyond not speaking, the call must not open a connection either.
        EXPECT_FALSE(speechVoice.Connected());
    }
}

// The four combinations of the two flags; only both together lead to speech.
INSTANTIATE_TEST_SUITE_P(Cases, SpeakCalledNameTest,
                         ::testing::Values(FlagsCase{true, true, true}, FlagsCase{true, false, false},
                                           FlagsCase{false, true, false},
                                           FlagsCase{false, false, false}));

TEST(SpeakCalledNameTest, SpeakErrorReachesTheCaller) {
    FakeEngine engine;
    engine.failSpeak = true;
    SpeechVoiceObject speechVoice(engine);
    RunState state;
    // Both flags are set by hand, so the name goes straight to the failing Speak without a voice
    // selection first.
    state.SpeechEnabled = state.SpeechReady = true;
    try {
        SpeakCalledName(state, speechVoice, "李四");
        ADD_FAILURE() << "no error";
    } catch (const SpeechError& e) {
        // A short sentence of ours first, the service's own words after it.
        EXPECT_EQ(std::string(e.what()), "未能朗读点到的名字。\nspeaking failed");
    }
}

class VoiceDialogTest : public ::testing::Test {
protected:
    FakeEngine engine;
    SpeechVoiceObject speechVoice{engine};
    // A second object on the same engine with a connection of its own, so a voice tried in the
    // dialog does not change the one used for calling names.
    SpeechVoiceObject testVoice{engine};
    RecordingMessages messages;

    void SetUp() override {
        engine.voices = {Voice("en", "English (America)"), Voice("cmn", "Chinese (Mandarin)")};
    }
};

TEST_F(VoiceDialogTest, FillVoiceListListsDescriptionsInOrderThroughTestVoice) {
    EXPECT_THAT(FillVoiceList(testVoice), ElementsAre("English (America)", "Chinese (Mandarin)"));
    EXPECT_TRUE(testVoice.Connected());
    // Listing for the dialog must not connect the voice that calls names.
    EXPECT_FALSE(speechVoice.Connected());
}

TEST_F(VoiceDialogTest, FillVoiceListEndsSilentlyOnErrors) {
    engine.failList = true;
    EXPECT_THAT(FillVoiceList(testVoice), IsEmpty());
    engine.failList = false;
    engine.noService = true;
    // The missing service is noticed only while connecting, so this part needs an object that has
    // not connected yet.
    SpeechVoiceObject fresh(engine);
    EXPECT_THAT(FillVoiceList(fresh), IsEmpty());
}

TEST_F(VoiceDialogTest, TestVoiceAtSpeaksThroughAFreshTestVoiceAndLeavesSpeechVoiceAlone) {
    RunState state;
    state.SpeechEnabled = true;
    state.VoiceName = "English (America)";
    ScratchIni ini(kSetIni);
    SelectVoice(state, speechVoice, ini.Path(), messages);  // connections 1 and 2
    FillVoiceList(testVoice);                                // connection 3
    // Clears the entries but not the connection counter, so the next new connection is number 4.
    engine.log.clear();

    TestVoiceAt(speechVoice, testVoice, 1, "Chinese (Mandarin)", messages);
    // The pick is looked up in a listing made on speechVoice's existing connection 2. The test
    // voice then drops connection 3 and opens 4, where the voice is set and the sample spoken.
    EXPECT_THAT(engine.log, ElementsAre("2:list", "4:voice cmn", "4:say 语音库"));
    EXPECT_THAT(messages.hints, IsEmpty());

    SpeakCalledName(state, speechVoice, "王五");
    // Still connection 2, where the chosen voice was set and which the trial did not replace.
    EXPECT_EQ(engine.log.back(), "2:say 王五");
}

TEST_F(VoiceDialogTest, TestVoiceAtIgnoresABlankPick) {
    // No selection, an empty text and a text of blanks only: each is enough to stop before a
    // connection is made.
    for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{
             {-1, "English (America)"}, {0, ""}, {0, " \t\r\n"}}) {
        TestVoiceAt(speechVoice, testVoice, index, text, messages);
    }
    EXPECT_THAT(engine.log, IsEmpty());
    EXPECT_EQ(engine.connections, 0);
    EXPECT_THAT(messages.hints, IsEmpty());
}

struct PickFailureCase {
    const char* what;
    // Position in the fixture's list of two voices, so 1 is Mandarin and 2 is just past the end.
    int index;
    std::function<void(FakeEngine&)> breakIt;
};

class TestVoiceFailureTest : public VoiceDialogTest,
                             public ::testing::WithParamInterface<PickFailureCase> {};

TEST_P(TestVoiceFailureTest, ShowsTheVoiceTestMessage) {
    GetParam().breakIt(engine);
    TestVoiceAt(speechVoice, testVoice, GetParam().index, "Chinese (Mandarin)", messages);
    // One and the same message for each cause, shown once; the error's own words are not passed
    // on.
    EXPECT_THAT(messages.hints, ElementsAre(kVoiceTestFailedText));
}

// The first four cases break the service at one step each and pick a valid index. The last leaves
// the service working and fails only because index 2 lies beyond the two listed voices, as can
// happen when the dialog's list is older than the service's.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestVoiceFailureTest,
    ::testing::Values(
        PickFailureCase{"NoService", 1, [](FakeEngine& e) { e.noService = true; }},
        PickFailureCase{"ListingFails", 1, [](FakeEngine& e) { e.failList = true; }},
        PickFailureCase{"VoiceRefused", 1, [](FakeEngine& e) { e.failSetVoice = true; }},
        PickFailureCase{"SpeakFails", 1, [](FakeEngine& e) { e.failSpeak = true; }},
        PickFailureCase{"IndexBeyondList", 2, [](FakeEngine&) {}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace mivo
