// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the real speech service and event sound, heard on the test desktop's
// null sink. Run inside tests/env/with-session.sh.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "support/recording.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

// Runs the main window on the system's speech and sound, and judges the result by the loudness of
// what was recorded. Each test writes its settings and opens the window through Start, begins a
// recording before the click that should or should not sound, and compares the level with kAudible
// after Finish. Hotkeys are faked and time is virtual, so a countdown passes in steps of the clock
// while the recordings take real time.
constexpr double kAudible = 0.005;

class SpeechAppTest : public test::IniFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::ExpectTestDesktop());
        SetMessageRecorder([this](MessageKind, const QString& caption, const QString& text) {
            messages << caption + ": " + text;
            // The window pointer is set only once the constructor has returned, so a message
            // during construction finds it null. The flag then stays true.
            shownBeforeWindow = shownBeforeWindow || !window;
        });
    }
    void TearDown() override {
        // The window goes while the recorder is still set, so a message shown on closing is
        // recorded too.
        if (window) window->close();
        window.reset();
        SetMessageRecorder({});
        RemoveIni();
    }
    void Start(const std::string& settings) {
        // The settings land inside the [set] section, so they must be whole lines ending in a
        // newline, or [data] would run into the last one.
        WriteIni("[set]\ndatanameone=0\nshunxu=1\n" + settings + "[data]\n0=|张三|李四\n");
        MainWindowServices s = MainWindowServices::System(Settings());
        s.hotkeys = std::make_unique<test::FakeHotkeys>();
        auto sch = std::make_unique<VirtualScheduler>();
        // The pointer is taken before the move empties sch. It does not own the scheduler, so the
        // tests use it only while the window lives.
        clock = sch.get();
        s.scheduler = std::move(sch);
        window = std::make_unique<TFrmMain_mivo>(std::move(s));
        window->ShowAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QStringList messages;
    bool shownBeforeWindow = false;
    std::unique_ptr<TFrmMain_mivo> window;
    VirtualScheduler* clock = nullptr;
};

TEST_F(SpeechAppTest, ACalledNameIsHeardInTheChosenVoice) {
    // The stored description differs from the service's in letter case only.
    Start("cantts=1\nttsname=chinese (mandarin, latin as english)\n");
    ASSERT_TRUE(window->State().SpeechReady) << messages.join("; ").toStdString();
    test::Recording recording("call", 3.0);
    window->N11Click();
    recording.Finish();
    EXPECT_EQ(window->Label_tm->text(), "张三");
    EXPECT_GT(recording.Rms(), kAudible);
}

TEST_F(SpeechAppTest, AnUnknownVoiceLeavesSpeakingSilentAndSwitchedOn) {
    Start("cantts=1\nttsname=No Such Voice\n");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(window->State().SpeechReady);
    EXPECT_NE(ReadIni().find("cantts=1"), std::string::npos);
    // The sink may still carry sound from before, which would spoil a check for silence.
    ASSERT_TRUE(test::WaitForSilence(kAudible));
    test::Recording recording("unknown", 2.0);
    window->N11Click();
    recording.Finish();
    EXPECT_LT(recording.Rms(), kAudible);
}

TEST_F(SpeechAppTest, NoReachableServiceSwitchesSpeakingOffBeforeTheWindowShows) {
    // Nowhere to connect, and nothing that could start the service.
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock");
    // Both variables must be set before Start, since the failure is expected while the window is
    // being built. They are removed afterwards so that later tests reach the real service.
    qputenv("SPEECHD_CMD", "/bin/false");
    Start("cantts=1\nttsname=Chinese (Mandarin, latin as English)\n");
    qunsetenv("SPEECHD_ADDRESS");
    qunsetenv("SPEECHD_CMD");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("提示: 您勾选了“启用语音点名”")) << messages[0].toStdString();
    EXPECT_TRUE(shownBeforeWindow);
    EXPECT_NE(ReadIni().find("cantts=0"), std::string::npos);
    EXPECT_FALSE(window->State().SpeechEnabled);
}

TEST_F(SpeechAppTest, TheCountdownsEndIsHeardAndACancelledOneIsNot) {
    Start("");
    ASSERT_TRUE(test::WaitForSilence(kAudible));
    {
        test::Recording recording("cancelled", 2.0);
        window->N9Click();
        clock->AdvanceBy(30000);
        window->N11Click();  // a call cancels the countdown
        // Time moves on to 90 seconds after the start of the countdown, well past its end at 60,
        // so one that was still running would have been heard.
        clock->AdvanceBy(60000);
        recording.Finish();
        EXPECT_LT(recording.Rms(), kAudible);
    }
    test::Recording recording("ended", 2.0);
    window->N9Click();
    // Exactly the full length: the label shows the end at once, while the recording goes on to
    // catch the sound.
    clock->AdvanceBy(60000);
    EXPECT_EQ(window->Label_tm->text(), "ready");
    recording.Finish();
    EXPECT_GT(recording.Rms(), kAudible);
}

}  // namespace
}  // namespace mivo
