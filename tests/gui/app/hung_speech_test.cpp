// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the real speech-dispatcher client and a stand-in service that hangs:
// start-up and the settings dialog wait at most the wait limit, and calling names never
// waits for the service.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

#include "app/main_window.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/speech_stand_in.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

using test::SpeechStandIn;
using Mode = SpeechStandIn::Mode;

constexpr const char* kNames = "[data]\n0=|张三|李四|王五\n";
// The wait limit and a little more for a loaded machine.
constexpr qint64 kGiveUpByMs = 2600;

class HungSpeechTest : public test::IniFixture {
protected:
    void SetUp() override {
        SetMessageRecorder([this](MessageKind k, const QString& c, const QString& t) {
            messages.push_back({k, c, t});
        });
    }
    void TearDown() override {
        if (window) {
            window->close();
            window.reset();
        }
        SetMessageRecorder({});
        RemoveIni();
    }
    // Returns how long the window took from its creation until it was on the screen.
    qint64 StartShown(SpeechStandIn& service, const std::string& settings) {
        service.Use();
        WriteIni("[set]\ndatanameone=0\nshunxu=1\n" + settings + kNames);
        MainWindowServices s = MainWindowServices::System(Settings());
        s.hotkeys = std::make_unique<test::FakeHotkeys>();
        s.endSound = [] {};
        QElapsedTimer clock;
        clock.start();
        window = std::make_unique<TFrmMain_mivo>(std::move(s));
        window->ShowAtStart();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return clock.elapsed();
    }

    std::vector<test::RecordedBox> messages;
    std::unique_ptr<TFrmMain_mivo> window;
};

TEST_F(HungSpeechTest, StartUpShowsTheWindowWithinTheWaitLimit) {
    SpeechStandIn service(Mode::Silent);
    // The same start without speaking: what the window takes anyway on this machine.
    const qint64 plain = StartShown(service, "cantts=0\n");
    window->close();
    window.reset();
    const qint64 took = StartShown(service, "cantts=1\nttsname=English\n");
    std::cout << "[ timing ] start-up with a service that never answers: window after " << took
              << " ms (" << plain << " ms without speaking)\n";
    EXPECT_LT(took, plain + kGiveUpByMs);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "提示");
    EXPECT_EQ(messages[0].text.toStdString(), NoSpeechServiceText());
    EXPECT_NE(ReadIni().find("cantts=0"), std::string::npos);
    EXPECT_FALSE(window->State().SpeechEnabled);
}

TEST_F(HungSpeechTest, OtherSettingsOpensWithinTheWaitLimit) {
    SpeechStandIn service(Mode::Silent);
    StartShown(service, "cantts=0\n");
    QElapsedTimer clock;
    qint64 opened = -1;
    int voices = -1;
    test::WhenDialogOpens([&](QDialog* d) {
        opened = clock.elapsed();
        if (auto* box = d->findChild<QComboBox*>("ComboBox1")) voices = box->count();
        d->reject();
    });
    clock.start();
    window->N6->trigger();
    std::cout << "[ timing ] 其它设置 with a service that never answers: open after " << opened
              << " ms\n";
    ASSERT_GE(opened, 0);
    EXPECT_LT(opened, kGiveUpByMs);
    EXPECT_EQ(voices, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HungSpeechTest, CallsAndTimersGoOnWhileTheServiceHangs) {
    SpeechStandIn service(Mode::Prompt);
    StartShown(service, "cantts=1\nttsname=English\nshunxuall=1\nshunxuallInterval=100\n");
    ASSERT_TRUE(window->State().SpeechReady);
    service.SetMode(Mode::Silent);
    QElapsedTimer clock;
    clock.start();
    window->N11Click();  // then the automatic calls, every 100 ms
    const qint64 callTook = clock.elapsed();
    QTest::qWait(400);
    std::cout << "[ timing ] a call with a service that never answers: " << callTook << " ms\n";
    EXPECT_LT(callTook, 100);
    EXPECT_EQ(window->Label_tm->text(), "王五");  // the timer called the whole class meanwhile
    EXPECT_TRUE(messages.empty());
    // The name the service never took is reported once it has had its time.
    QTest::qWait(kGiveUpByMs);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages[0].text.startsWith("未能朗读点到的名字。\nSpeech Dispatcher"))
        << messages[0].text.toStdString();
}

}  // namespace
}  // namespace mivo
