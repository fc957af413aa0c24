// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile names through the real speech service: each is taken as text (nothing
// throws, the connection is not lost), and a plain name said after them all is heard.
// Run inside tests/env/with-session.sh.
#include <gtest/gtest.h>

#include "hostile_names.h"
#include "platform/speech_service.h"
#include "settings/run_state.h"
#include "speech/speech_voice.h"
#include "support/recording.h"

namespace mivo {
namespace {

class NoMessages : public SpeechMessages {
public:
    std::vector<std::string> texts;
    void Hint(const std::string& text) override { texts.push_back(text); }
    void PlainMessage(const std::string& text) override { texts.push_back(text); }
};

TEST(HostileSpeech, EveryNameIsTakenAndTheServiceStillSpeaksAfterThem) {
    ASSERT_NO_FATAL_FAILURE(test::ExpectTestDesktop());
    const auto engine = CreateSpeechEngine();
    SpeechVoiceObject speechVoice(*engine);
    RunState state;
    state.SpeechEnabled = true;
    state.VoiceName = "Chinese (Mandarin, latin as English)";
    NoMessages messages;
    SelectVoice(state, speechVoice, test::fs::path(test::Env("MIVO_SESSION_DIR")) / "set.ini", messages);
    ASSERT_TRUE(state.SpeechReady);
    ASSERT_TRUE(messages.texts.empty());
    // Each one waits for the service to take it, so none is dropped for a newer one.
    for (const test::Hostile& h : test::kHostile)
        EXPECT_NO_THROW(speechVoice.Speak(h.name)) << h.label;
    std::vector<std::string> failures;
    engine->SetBackgroundFailureHandler([&](const std::string& detail) { failures.push_back(detail); });
    test::Recording recording("after-hostile-names", 2);
    SpeakCalledName(state, speechVoice, "张三");
    recording.Finish();
    EXPECT_GT(recording.Rms(), test::kAudible);
    speechVoice.Disconnect();  // the speaking thread is done before the failures are read
    EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace
}  // namespace mivo
