// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window on the X server with stand-ins for hotkeys, speech and the end sound
// and its timers in virtual time, and a set.ini of the test's own; every message box is
// recorded instead of shown.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/main_window.h"
#include "support/fake_window_state.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "toolkit/messages.h"

namespace mivo::test {

struct RecordedBox {
    MessageKind kind;
    QString caption, text;
};

class MainWindowFixture : public IniFixture {
protected:
    void SetUp() override {
        SetMessageRecorder([this](MessageKind k, const QString& c, const QString& t) {
            messages.push_back({k, c, t});
        });
    }
    void TearDown() override {
        if (window) {
            // Closed for real, so nothing of one test reaches the next.
            RemoveIni();
            window->close();
            window.reset();
        }
        SetMessageRecorder({});
        RemoveIni();
    }

    void Start() {
        MainWindowServices s;
        s.settings = Settings();
        if (otherHotkeys) {
            s.hotkeys = std::move(otherHotkeys);
        } else {
            auto hk = std::make_unique<FakeHotkeys>();
            hotkeys = hk.get();
            hotkeys->taken = takenHotkeys;
            s.hotkeys = std::move(hk);
        }
        s.x11OnlyInWayland = x11OnlyInWayland;
        auto sp = std::make_unique<FakeSpeech>();
        speech = sp.get();
        speech->available = speechAvailable;
        s.speech = std::move(sp);
        s.endSound = [this] { ++endSounds; };
        if (!realTime) {
            auto sch = std::make_unique<VirtualScheduler>();
            clock = sch.get();
            s.scheduler = std::move(sch);
        }
        if (fakeManager) {
            auto f = std::make_unique<FakeWindowState>();
            wm = f.get();
            s.windowState = std::move(f);
        }
        window = std::make_unique<TFrmMain_mivo>(std::move(s));
    }
    void StartShown() {
        Start();
        window->ShowAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Settle();
        // On a loaded machine the manager may take longer than that to answer the start's
        // request; a move the test makes before it would cross the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Manager().AnswerAwaited(); }, 3000))
            << "the manager never answered the start's request";
    }
    // Lets the window manager frame and place the window, and the posted work run.
    static void Settle(int ms = 300) { QTest::qWait(ms); }

    // Set before Start: combinations "another program" holds, whether the speech service
    // answers, and the program's own timers instead of virtual time.
    std::set<std::pair<uint16_t, uint16_t>> takenHotkeys;
    bool speechAvailable = true;
    bool realTime = false;
    // Another hotkey service than the recording one (`hotkeys` then stays null), and the
    // Wayland session without a shortcut portal.
    std::unique_ptr<HotkeyService> otherHotkeys;
    bool x11OnlyInWayland = false;
    // A window manager that answers at the test's word (`wm`) instead of the real one.
    bool fakeManager = false;

    std::vector<RecordedBox> messages;
    std::unique_ptr<TFrmMain_mivo> window;
    FakeHotkeys* hotkeys = nullptr;
    FakeSpeech* speech = nullptr;
    VirtualScheduler* clock = nullptr;
    FakeWindowState* wm = nullptr;
    int endSounds = 0;
};

// Runs `act` on the modal dialog as soon as it is open (call it just before opening).
inline void WhenDialogOpens(std::function<void(QDialog*)> act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

}  // namespace mivo::test
