// SPDX-License-Identifier: GPL-3.0-or-later
// The real speech-dispatcher and sound server, heard on the test desktop's null sink.
// Run inside tests/env/with-session.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/event_sound.h"
#include "platform/speech_service.h"
#include "settings/run_state.h"
#include "speech/speech_voice.h"
#include "support/recording.h"

namespace mivo {
namespace {

using namespace test;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NoMessages : public SpeechMessages {
public:
    std::vector<std::string> hints;
    void Hint(const std::string& text) override { hints.push_back(text); }
    void PlainMessage(const std::string& text) override { hints.push_back(text); }
};

class SpeechServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<SpeechEngine> engine = CreateSpeechEngine();

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ExpectTestDesktop()); }

    static bool IsMandarin(const VoiceToken& v) {
        return v.language == "cmn" || v.language.rfind("zh", 0) == 0 ||
               v.language.rfind("cmn", 0) == 0;
    }
    // The Mandarin voice the README tells users to pick.
    VoiceToken Mandarin() {
        SpeechVoiceObject lister(*engine);
        for (const auto& v : lister.GetVoices())
            if (v.description == "Chinese (Mandarin, latin as English)") return v;
        ADD_FAILURE() << "no Mandarin voice";
        return {};
    }
    int IndexOf(const std::string& description) {
        SpeechVoiceObject lister(*engine);
        return FindVoice(Descriptions(lister.GetVoices()), description);
    }
    // SpeechVoice bound to `description` the way start-up does it.
    void Select(SpeechVoiceObject& speechVoice, RunState& state, const std::string& description) {
        state.SpeechEnabled = true;
        state.VoiceName = description;
        NoMessages messages;
        SelectVoice(state, speechVoice, fs::path(Env("MIVO_SESSION_DIR")) / "set.ini", messages);
        ASSERT_TRUE(state.SpeechReady) << description;
        ASSERT_TRUE(messages.hints.empty());
    }
};

TEST_F(SpeechServiceTest, ListsEachInstalledVoiceOnceInAStableOrder) {
    SpeechVoiceObject first(*engine), second(*engine);
    const auto voices = first.GetVoices();
    ASSERT_FALSE(voices.empty());
    // Voices joined with a variant ("English (America)+Annie") would run to thousands.
    EXPECT_LT(voices.size(), 1000u);
    for (const auto& v : voices) EXPECT_EQ(v.name.find('+'), std::string::npos) << v.name;

    const auto again = second.GetVoices();
    ASSERT_EQ(again.size(), voices.size());
    for (size_t i = 0; i < voices.size(); ++i) {
        EXPECT_EQ(again[i].module, voices[i].module);
        EXPECT_EQ(again[i].name, voices[i].name);
        EXPECT_EQ(again[i].language, voices[i].language);
        EXPECT_EQ(again[i].description, voices[i].description);
    }
    // Every voice can be chosen by its description.
    const auto descriptions = Descriptions(voices);
    for (size_t i = 0; i < descriptions.size(); ++i)
        EXPECT_EQ(FindVoice(descriptions, descriptions[i]), static_cast<int>(i)) << descriptions[i];
}

TEST_F(SpeechServiceTest, OffersAMandarinVoice) {
    SpeechVoiceObject lister(*engine);
    std::vector<std::string> mandarin;
    for (const auto& v : lister.GetVoices())
        if (IsMandarin(v)) mandarin.push_back(v.description);
    EXPECT_THAT(mandarin, ::testing::Contains("Chinese (Mandarin, latin as English)"));
}

TEST_F(SpeechServiceTest, SpeakingACalledNameIsHeard) {
    SpeechVoiceObject speechVoice(*engine);
    RunState state;
    ASSERT_NO_FATAL_FAILURE(Select(speechVoice, state, Mandarin().description));
    Recording recording("called-name", 2);
    SpeakCalledName(state, speechVoice, "张三");
    recording.Finish();
    EXPECT_GT(recording.Rms(), kAudible);
}

TEST_F(SpeechServiceTest, NextSpeakCutsOffWhatIsStillBeingSaid) {
    const std::string longText =
        "Every name of the class is called once in each pass, and the order of a pass is "
        "shuffled when it begins, unless the names are called in their stored order.";
    SpeechVoiceObject speechVoice(*engine);
    RunState state;
    ASSERT_NO_FATAL_FAILURE(Select(speechVoice, state, "English (America)"));
    {
        // Alone, the long text still sounds at the end of the window.
        Recording alone("long-alone", 2.5);
        speechVoice.Speak(longText);
        alone.Finish();
        EXPECT_GT(alone.Sound().last, 2.2);
    }
    speechVoice.Speak("");  // silence before the next recording
    Recording cut("long-then-short", 2.5);
    speechVoice.Speak(longText);
    std::this_thread::sleep_for(400ms);
    speechVoice.Speak("Zhang San");
    cut.Finish();
    const Span span = cut.Sound();
    ASSERT_GE(span.first, 0) << "nothing was heard";
    // The long text stops at the second request, 0.4 s in, and the short one follows.
    EXPECT_LT(span.last, 1.6);
    EXPECT_GT(span.last, 0.8) << "the short text was not heard";
}

TEST_F(SpeechServiceTest, TestVoiceSpeaksWithoutChangingSpeechVoice) {
    SpeechVoiceObject speechVoice(*engine), testVoice(*engine);
    RunState state;
    ASSERT_NO_FATAL_FAILURE(Select(speechVoice, state, Mandarin().description));
    const int english = IndexOf("English (America)");
    ASSERT_GE(english, 0);
    NoMessages messages;
    {
        Recording test("test-voice", 3);
        TestVoiceAt(speechVoice, testVoice, english, "English (America)", messages);
        test.Finish();
        EXPECT_GT(test.Rms(), kAudible);
        EXPECT_TRUE(messages.hints.empty());
    }
    // Read by the English voice these names take twice as long as in Mandarin.
    Recording names("names-after-test", 3.5);
    SpeakCalledName(state, speechVoice, "张三李四王五");
    names.Finish();
    const Span span = names.Sound();
    ASSERT_GE(span.first, 0) << "nothing was heard";
    EXPECT_LT(span.Length(), 3.0);
}

TEST_F(SpeechServiceTest, UnreachableServiceFailsToConnect) {
    // No daemon listens there, and the spawn command fails instead of starting one.
    ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speech-dispatcher/speechd.sock", 1);
    ::setenv("SPEECHD_CMD", "/bin/false", 1);
    SpeechVoiceObject speechVoice(*engine);
    try {
        speechVoice.Connect();
        ADD_FAILURE() << "connected";
    } catch (const SpeechError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("/nonexistent/speech-dispatcher/speechd.sock"));
    }
    ::unsetenv("SPEECHD_ADDRESS");
    ::unsetenv("SPEECHD_CMD");
    EXPECT_FALSE(speechVoice.Connected());
}

// A daemon of its own, in a runtime folder of its own, so that stopping it leaves the
// test desktop's one alone.
class RestartedServiceTest : public SpeechServiceTest {
protected:
    fs::path runtime = fs::path(Env("MIVO_SESSION_DIR")) / "restart-run";
    std::string savedRuntime = Env("XDG_RUNTIME_DIR");

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SpeechServiceTest::SetUp());
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        StopDaemon();
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    }
    // Stops the daemon that autospawn started in `runtime` and waits until it is gone.
    void StopDaemon() {
        std::ifstream pidFile(runtime / "speech-dispatcher/pid/speech-dispatcher.pid");
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    }
};

TEST_F(RestartedServiceTest, SpeakingGoesOnAfterTheServiceWasRestarted) {
    SpeechVoiceObject speechVoice(*engine);
    RunState state;
    ASSERT_NO_FATAL_FAILURE(Select(speechVoice, state, Mandarin().description));
    SpeakCalledName(state, speechVoice, "张三");
    StopDaemon();
    // The dead connection must neither end the program (SIGPIPE) nor fail the call.
    Recording recording("after-restart", 2);
    EXPECT_NO_THROW(SpeakCalledName(state, speechVoice, "李四"));
    recording.Finish();
    EXPECT_GT(recording.Rms(), kAudible);
}

// Plays the end sound in a child process, so that the rest of the six-second sound ends with
// the child, while the sink is recorded. `dataDirs`, when given, replaces XDG_DATA_DIRS,
// where the sound theme is looked up.
void PlayEndSoundAndRecord(Recording& recording, const std::string& dataDirs = "") {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!dataDirs.empty()) ::setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        PlayEndSound();
        const bool returnedAtOnce = std::chrono::steady_clock::now() - start < 500ms;
        std::this_thread::sleep_for(1500ms);
        ::_exit(returnedAtOnce ? 0 : 1);
    }
    recording.Finish();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "PlayEndSound waited";
}

constexpr const char* kThemeFolder = "/usr/share/sounds/freedesktop";

TEST(EndSoundTest, AlarmSoundIsHeard) {
    ASSERT_NO_FATAL_FAILURE(ExpectTestDesktop());
    ASSERT_TRUE(fs::exists(fs::path(kThemeFolder) / "stereo/alarm-clock-elapsed.oga"))
        << "install sound-theme-freedesktop";
    Recording recording("end-sound", 1.5);
    PlayEndSoundAndRecord(recording);
    EXPECT_GT(recording.Rms(), kAudible);
}

TEST(EndSoundTest, ThemeWithoutTheAlarmPlaysTheCompleteSound) {
    ASSERT_NO_FATAL_FAILURE(ExpectTestDesktop());
    const fs::path data = fs::path(Env("MIVO_SESSION_DIR")) / "theme-without-alarm";
    const fs::path theme = data / "sounds/freedesktop";
    fs::create_directories(theme / "stereo");
    fs::copy_file(fs::path(kThemeFolder) / "index.theme", theme / "index.theme",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(kThemeFolder) / "stereo/complete.oga", theme / "stereo/complete.oga",
                  fs::copy_options::overwrite_existing);
    Recording recording("end-sound-fallback", 3.0);  // room for a recorder slow to start under load
    PlayEndSoundAndRecord(recording, data.string());
    EXPECT_GT(recording.Rms(), kAudible);
}

}  // namespace
}  // namespace mivo
