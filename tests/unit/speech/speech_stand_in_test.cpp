// SPDX-License-Identifier: GPL-3.0-or-later
// The speech-dispatcher client against stand-in services that hang, answer slowly or break
// off: every wait ends within the wait limit, and a called name never waits at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "platform/linux/ssip_channel.h"
#include "platform/speech_service.h"
#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "speech/speech_voice.h"
#include "support/speech_stand_in.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::SpeechStandIn;
using Mode = SpeechStandIn::Mode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Somewhat above the limit: the clock of a loaded machine.
constexpr auto kGiveUpBy = kSpeechWaitLimit + 600ms;

// For the printed timings only; the limits are checked on the durations themselves.
double Seconds(SpeechClock::duration d) { return std::chrono::duration<double>(d).count(); }

class Messages : public SpeechMessages {
public:
    std::vector<std::string> hints;
    void Hint(const std::string& text) override { hints.push_back(text); }
    // Kept in the same list as the hints, so a check on hints also catches an unexpected plain
    // message.
    void PlainMessage(const std::string& text) override { hints.push_back(text); }
};

// A set.ini with speaking switched on, in a folder of its own, so that tests running side by side
// do not share a file. The folder goes with the object.
class ScratchIni {
public:
    ScratchIni() {
        std::string pattern = (fs::temp_directory_path() / "mivo-stand-in-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so it needs the string's
        // own writable buffer.
        folder_ = ::mkdtemp(pattern.data());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test reads it.
        std::ofstream(folder_ / "set.ini", std::ios::binary) << "[set]\ncantts=1\n";
    }
    ~ScratchIni() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path Path() const { return folder_ / "set.ini"; }

private:
    fs::path folder_;
};

// The background failures an engine reports, waited for with a deadline.
class Failures {
public:
    void Attach(SpeechEngine& engine) {
        engine.SetBackgroundFailureHandler([this](const std::string& detail) {
            // The handler may run on another thread than the waiting test, so the list is touched
            // only under the lock.
            std::lock_guard guard(lock_);
            details_.push_back(detail);
            changed_.notify_all();
        });
    }
    std::vector<std::string> WaitFor(size_t count, SpeechClock::duration within) {
        std::unique_lock guard(lock_);
        // The predicate is tested before waiting, so failures that arrived earlier are not missed.
        // On a timeout the list is returned as it is, possibly shorter than count, and the caller
        // has to check its size.
        changed_.wait_for(guard, within, [&] { return details_.size() >= count; });
        return details_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> details_;
};

struct BadService {
    // Also becomes the last part of the test's name through CaseName, so it must be unique within
    // its list and hold only letters, digits or underscores.
    const char* name;
    Mode mode;
    std::chrono::milliseconds delay;
};

std::string CaseName(const ::testing::TestParamInfo<BadService>& info) { return info.param.name; }

const auto kBadServices = ::testing::Values(BadService{"Silent", Mode::Silent, 0ms},
                                            BadService{"Slow1500ms", Mode::Slow, 1500ms},
                                            BadService{"Slow5s", Mode::Slow, 5000ms},
                                            BadService{"ClosesMidReply", Mode::CloseMidReply, 0ms});

class BadServiceTest : public ::testing::TestWithParam<BadService> {
protected:
    // Declared before the engine, so it is built first and is still there while the engine is
    // being destroyed.
    SpeechStandIn service{GetParam().mode, GetParam().delay};
    std::unique_ptr<SpeechEngine> engine;
    void SetUp() override {
        service.Use();
        engine = CreateSpeechEngine();
    }
    void Took(const char* what, SpeechClock::duration d) {
        std::cout << "[ timing ] " << GetParam().name << ", " << what << ": " << Seconds(d)
                  << " s\n";
    }
};

TEST_P(BadServiceTest, StartUpCountsItAsNoServiceWithinTheLimit) {
    ScratchIni ini;
    RunState state;
    state.SpeechEnabled = true;
    state.VoiceName = "Chinese (Mandarin)";
    SpeechVoiceObject speechVoice(*engine);
    Messages messages;
    // The clock spans the whole selection, so the exchanges in it must share one limit; a limit
    // spent anew on each step would fail the check below.
    const auto start = SpeechClock::now();
    SelectVoice(state, speechVoice, ini.Path(), messages);
    const auto took = SpeechClock::now() - start;
    Took("voice selection", took);
    EXPECT_LT(took, kGiveUpBy);
    EXPECT_THAT(messages.hints, ElementsAre(NoSpeechServiceText()));
    EXPECT_FALSE(state.SpeechEnabled);
    EXPECT_FALSE(state.SpeechReady);
    // Read through a new IniFile, so this checks what was written to disk, not only the state in
    // memory.
    EXPECT_EQ(IniFile(ini.Path()).ReadString("set", "cantts", ""), "0");
}

TEST_P(BadServiceTest, TheDialogsVoiceListGivesUpWithinTheLimit) {
    SpeechVoiceObject testVoice(*engine);
    const auto start = SpeechClock::now();
    const std::vector<std::string> items = FillVoiceList(testVoice);
    const auto took = SpeechClock::now() - start;
    Took("voice list", took);
    EXPECT_LT(took, kGiveUpBy);
    // A failed listing looks like an empty one to the caller, and FillVoiceList is given no way to
    // show a message.
    EXPECT_THAT(items, IsEmpty());
}

TEST_P(BadServiceTest, TryingAVoiceGivesUpWithinTheLimit) {
    SpeechVoiceObject speechVoice(*engine), testVoice(*engine);
    Messages messages;
    const auto start = SpeechClock::now();
    TestVoiceAt(speechVoice, testVoice, 0, "Chinese (Mandarin)", messages);
    const auto took = SpeechClock::now() - start;
    Took("voice test", took);
    EXPECT_LT(took, kGiveUpBy);
    EXPECT_THAT(messages.hints, ElementsAre(kVoiceTestFailedText));
}

INSTANTIATE_TEST_SUITE_P(Services, BadServiceTest, kBadServices, CaseName);

// A service that answered at start-up and then goes bad while names are called.
class GoesBadTest : public ::testing::TestWithParam<BadService> {
protected:
    // Starts in Prompt mode so that SetUp can select a voice normally. The row's delay is given
    // here already because SetMode later passes only the mode.
    SpeechStandIn service{Mode::Prompt, GetParam().delay};
    std::unique_ptr<SpeechEngine> engine;
    // Held by pointer so that a test can destroy it while a name is still waiting.
    std::unique_ptr<SpeechVoiceObject> speechVoice;
    RunState state;
    Failures failures;

    void SetUp() override {
        service.Use();
        engine = CreateSpeechEngine();
        failures.Attach(*engine);
        speechVoice = std::make_unique<SpeechVoiceObject>(*engine);
        // Needed only while the voice is selected; the folder is gone once SetUp returns, and the
        // tests go on with the state in memory.
        ScratchIni ini;
        state.SpeechEnabled = true;
        state.VoiceName = "english";
        Messages messages;
        SelectVoice(state, *speechVoice, ini.Path(), messages);
        // A fatal failure in SetUp skips the test body, so the tests below can count on a ready
        // voice.
        ASSERT_TRUE(state.SpeechReady);
        ASSERT_THAT(messages.hints, IsEmpty());
    }
};

TEST_P(GoesBadTest, ACalledNameReturnsAtOnceAndTheFailureIsToldLater) {
    service.SetMode(GetParam().mode);
    const auto start = SpeechClock::now();
    SpeakCalledName(state, *speechVoice, "张三");
    SpeakCalledName(state, *speechVoice, "李四");  // while the first one still waits
    const auto took = SpeechClock::now() - start;
    std::cout << "[ timing ] " << GetParam().name << ", two calls: " << Seconds(took) << " s\n";
    // Both calls together must stay far below any wait on the service, which holds only if
    // speaking hands the name over and returns.
    EXPECT_LT(took, 50ms);
    // Allows two wait limits plus 600 ms, counted from the end of the calls. WaitFor returns as
    // soon as one failure is in.
    const auto details = failures.WaitFor(1, kGiveUpBy + kSpeechWaitLimit);
    std::cout << "[ timing ] " << GetParam().name << ", failure told after "
              << Seconds(SpeechClock::now() - start) << " s\n";
    ASSERT_FALSE(details.empty());
    EXPECT_THAT(details[0], HasSubstr("Speech Dispatcher"));
}

TEST_P(GoesBadTest, ClosingWhileANameWaitsDoesNotWait) {
    service.SetMode(GetParam().mode);
    SpeakCalledName(state, *speechVoice, "张三");
    std::this_thread::sleep_for(100ms);  // the name is on its way
    const auto start = SpeechClock::now();
    // Destroys the voice object in the middle of an exchange. Its destructor must abandon the
    // exchange, since waiting for the reply would break the 200 ms bound.
    speechVoice.reset();
    EXPECT_LT(SpeechClock::now() - start, 200ms);
}

INSTANTIATE_TEST_SUITE_P(Services, GoesBadTest,
                         ::testing::Values(BadService{"Silent", Mode::Silent, 0ms},
                                           BadService{"Slow5s", Mode::Slow, 5000ms},
                                           BadService{"ClosesMidReply", Mode::CloseMidReply, 0ms}),
                         CaseName);

TEST(PromptServiceTest, VoicesAreListedChosenAndSpoken) {
    SpeechStandIn service(Mode::Prompt);
    service.Use();
    auto engine = CreateSpeechEngine();
    SpeechVoiceObject speechVoice(*engine), testVoice(*engine);
    EXPECT_THAT(FillVoiceList(testVoice), ElementsAre("Chinese (Mandarin)", "English"));

    ScratchIni ini;
    RunState state;
    state.SpeechEnabled = true;
    state.VoiceName = "chinese (mandarin)";
    Messages messages;
    SelectVoice(state, speechVoice, ini.Path(), messages);
    ASSERT_TRUE(state.SpeechReady);
    SpeakCalledName(state, speechVoice, ".张三");  // a leading dot must not end the text
    for (int i = 0; i < 100 && service.Spoken().empty(); ++i) std::this_thread::sleep_for(10ms);
    // The voice appears in its listed spelling although it was asked for in lower case, and the
    // dot arrives single.
    EXPECT_THAT(service.Spoken(), ElementsAre("Chinese (Mandarin): .张三"));
}

TEST(PromptServiceTest, SpeakingComesBackOnceTheServiceAnswersAgain) {
    SpeechStandIn service(Mode::Prompt);
    service.Use();
    auto engine = CreateSpeechEngine();
    Failures failures;
    failures.Attach(*engine);
    SpeechVoiceObject speechVoice(*engine);
    ScratchIni ini;
    RunState state;
    state.SpeechEnabled = true;
    state.VoiceName = "English";
    Messages messages;
    SelectVoice(state, speechVoice, ini.Path(), messages);
    ASSERT_TRUE(state.SpeechReady);
    service.SetMode(Mode::CloseMidReply);
    SpeakCalledName(state, speechVoice, "张三");
    // The failure has to be in before the mode goes back to Prompt; otherwise the first name might
    // meet a healthy service and the test would prove nothing.
    ASSERT_EQ(failures.WaitFor(1, kGiveUpBy).size(), 1u);
    service.SetMode(Mode::Prompt);
    SpeakCalledName(state, speechVoice, "李四");
    // Waits for two texts because the first name counts as spoken too, although its exchange was
    // reported as failed.
    for (int i = 0; i < 100 && service.Spoken().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    // A new connection, still in the chosen voice.
    EXPECT_THAT(service.Spoken(), ElementsAre("English: 张三", "English: 李四"));
}

struct EscapeCase {
    const char* text;
    const char* sent;
};

class EscapeDataTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeDataTest, DotsThatStartALineAreDoubled) {
    EXPECT_EQ(ssip::EscapeData(GetParam().text), GetParam().sent);
}

// A line holding a single dot ends the data in this protocol, so a dot at the start of a line is
// sent twice. Only CR LF starts a new line here: the dot after a bare LF in "a\n.b" stays single.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeDataTest,
                         ::testing::Values(EscapeCase{"张三", "张三"}, EscapeCase{".", ".."},
                                           EscapeCase{"a.b", "a.b"},
                                           EscapeCase{"a\r\n.\r\nb", "a\r\n..\r\nb"},
                                           EscapeCase{"a\n.b", "a\n.b"}));

TEST(EscapeDataTest, StopsAtANulCharacter) {
    // The length of 3 is given explicitly; without it the string would already end at the NUL and
    // the test would not reach the rule.
    EXPECT_EQ(ssip::EscapeData(std::string("A\0B", 3)), "A");
}

}  // namespace
}  // namespace mivo
