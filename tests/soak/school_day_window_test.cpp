// SPDX-License-Identifier: GPL-3.0-or-later
// A school day, then a second one, with the real main window in virtual time: calls by
// hotkey and by click, automatic calling, countdowns and their extensions, the clock, both
// dialogs opened from the menu and closed again at once (saving or confirming now and then),
// the border, the see-through look and the tray; the window's menu and the label only while
// a person could reach them, hotkeys and timers at any time. The window's rules are checked after every
// step, the stored lists after the shutdown, and the heap is measured at the day's ends.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <malloc.h>
#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "settings/values.h"
#include "support/main_window_fixture.h"
#include "support/x11_frame.h"

namespace mivo {
namespace {


constexpr int64_t kDayMs = 8LL * 3600 * 1000;
constexpr uint16_t kF3 = 114, kF4 = 115, kF6 = 117;

// The heap in use (as the sanitizer's allocator counts it in a sanitizer build) and the
// resident size, in kB.
struct Heap {
    long usedKb, rssKb;
};
Heap MeasureHeap() {
#ifdef __SANITIZE_ADDRESS__
    const size_t used = __sanitizer_get_current_allocated_bytes();
#else
    malloc_trim(0);
    const size_t used = mallinfo2().uordblks;
#endif
    long rssKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
    return {static_cast<long>(used / 1024), rssKb};
}

class SchoolDayWindow : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The dialog's confirmation writes or removes the login entry: never the real one.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void StartTheDay() {
        const std::string first = RandomClass(0), second = RandomClass(1);
        WriteIni(
            "[set]\n"
            "formleft=150\nformtop=120\nformwidth=520\nformheight=170\n"
            "cantts=1\nttsname=Chinese (Mandarin)\n"
            "mintime=4\ncanautomin=0\ncanrun=1\nshunxu=0\nshunxuall=0\nshowtime=1\n"
            "shunxuallInterval=2500\n"
            "datanamegs=2\ndatanameone=0\n"
            "[dataname]\n0=一班\n1=二班\n"
            "[data]\n0=" + first + "\n1=" + second + "\n");
        StartShown();
        outer_ = window->OuterGeometry();
        for (std::string_view n : window->State().NameList) everCalled_.emplace(n);
    }

    void RunDay() {
        const int64_t end = clock->NowMs() + kDayMs;
        while (clock->NowMs() < end && !HasFailure()) {
            clock->AdvanceBy(1 + Pick(90000));
            Pump();
            Step();
            Pump();
            SCOPED_TRACE("step " + std::to_string(steps) + " at " + std::to_string(clock->NowMs()) +
                         " ms: " + last_);
            Check();
            ++steps;
        }
    }

    // Shuts the window down: the lists saved during the day are all in set.ini, with the
    // window's place, and the next start calls the class saved last.
    void EndAndCheckTheStore() {
        window->close();
        ASSERT_FALSE(window->isVisible());
        const std::string ini = ReadIni();
        for (const auto& [key, list] : stored_)
            EXPECT_NE(ini.find("\n" + std::to_string(key) + "=" + list + "\n"), std::string::npos)
                << "class " << key << " lost its list";
        EXPECT_NE(ini.find("formwidth=" + std::to_string(outer_.width()) + "\n"), std::string::npos);
        EXPECT_NE(ini.find("formleft=" + std::to_string(outer_.x()) + "\n"), std::string::npos);
        window.reset();
        Start();
        const auto it = stored_.find(current_);
        EXPECT_EQ(window->State().NameList,
                  it == stored_.end() ? std::vector<std::string>{} : SplitClassList(it->second));
    }

    std::map<std::string, int> seen;  // how often each path was taken
    void Did(const std::string& what) {
        ++seen[what];
        last_ = what;
    }
    int steps = 0;

private:
    uint32_t Pick(uint32_t n) { return script_() % n; }

    static void Pump() { QCoreApplication::processEvents(); }

    // Whether a person could click the window now: it is on screen, and the window manager
    // has put it in its place (which takes it a moment after a restore or a border switch,
    // far less than a person needs to aim).
    bool OnScreen() {
        TFrmMain_mivo& w = *window;
        if (!w.isVisible() || w.isMinimized() || w.AppMinimized() || w.HiddenToTray()) return false;
        return QTest::qWaitFor([&] {
            return w.windowHandle()->isExposed() && test::X11FrameRect(&w) == outer_;
        }, 1000);
    }

    std::string RandomClass(int key) {
        const uint32_t n = Pick(10) == 0 ? 0 : 1 + Pick(45);
        std::string list;
        for (uint32_t i = 0; i < n; ++i) list += "|学生" + std::to_string(Pick(60));
        if (n) stored_[key] = list;
        return list;
    }

    void Step() {
        last_ = "nothing";
        const uint32_t action = Pick(100);
        if (action < 25) {
            hotkeys->Press(kF4, 0);
            Did("call");
        } else if (action < 32) {
            // A double press, often inside the flash of the first.
            hotkeys->Press(kF4, 0);
            clock->AdvanceBy(Pick(1500));
            hotkeys->Press(kF4, 0);
            Did("double call");
        } else if (action < 38) {
            if (window->Label_sdtime->isHidden() && OnScreen()) {
                QTest::mouseClick(window->Label_tm, Qt::LeftButton, {}, QPoint(20, 20));
                Did("click");
            }
        } else if (action < 50) {
            hotkeys->Press(kF6, 0);
            if (Pick(3) == 0) {
                clock->AdvanceBy(Pick(70000));
                Pump();
                hotkeys->Press(kF6, 0);
                if (window->State().CountdownLeft > 60) Did("extended");
            }
            Did("countdown");
        } else if (action < 55) {
            hotkeys->Press(kF3, 0);  // show/hide
            Did("show/hide");
        } else if (action < 58) {
            if (OnScreen()) {
                QTest::keyClick(window.get(), Qt::Key_Escape);
                Did("esc");
            }
        } else if (action < 91 && window->HiddenToTray()) {
            window->MenuItem1->trigger();  // the tray icon
            Did("from tray");
        } else if (action < 91 && OnScreen()) {
            // The window's own menu.
            if (action < 68) {
                NameListEditor();
            } else if (action < 78) {
                OtherSettings();
            } else if (action < 83) {
                window->N5->trigger();
                Did("border");
            } else if (action < 88) {
                window->N7->trigger();
                Did("see-through");
            } else {
                window->N1->trigger();
                Did("to tray");
            }
        }
        if (window->Roll().Timer5.Running()) ++seen["automatic calling"];
        if (window->Roll().Timer6.Running()) ++seen["clock"];
    }

    // While a dialog is open its timers and the hotkeys go on; then it is closed at once.
    void WhileOpen() {
        clock->AdvanceBy(Pick(20000));
        if (Pick(3) == 0) hotkeys->Press(Pick(2) ? kF4 : kF6, 0);
        clock->AdvanceBy(Pick(3000));
    }

    void NameListEditor() {
        const bool save = Pick(3) == 0;
        const int key = int(Pick(2));
        std::string list;
        if (save) {
            do list = RandomClass(key);
            while (list.empty());
        }
        test::WhenDialogOpens([&](QDialog* d) {
            WhileOpen();
            if (!save) {
                d->reject();
                return;
            }
            auto* box = d->findChild<QComboBox*>("ComboBox1");
            box->setCurrentIndex(key);
            QMetaObject::invokeMethod(box, "activated", Q_ARG(int, key));
            QString memo = QString::fromStdString(list.substr(1)).replace('|', '\n');
            d->findChild<QPlainTextEdit*>("Memo1")->setPlainText(memo);
            d->findChild<QPushButton*>("Button1")->click();
        });
        window->N3->trigger();
        if (save) {
            current_ = key;
            for (std::string_view n : window->State().NameList) everCalled_.emplace(n);
            EXPECT_EQ(window->State().NameList, SplitClassList(list));
            Did("editor saved");
        }
        Did("editor");
    }

    void OtherSettings() {
        const bool confirm = Pick(2) == 0;
        test::WhenDialogOpens([&](QDialog* d) {
            WhileOpen();
            if (!confirm) {
                d->reject();
                return;
            }
            for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox4", "CheckBox5", "CheckBox6",
                                     "CheckBox7"})
                d->findChild<QCheckBox*>(name)->setChecked(Pick(2));
            d->findChild<QLineEdit*>("Edit1")->setText(QString::number(Pick(8)));
            d->findChild<QPushButton*>("Button1")->click();
        });
        window->N6->trigger();
        if (confirm) Did("settings confirmed");
        Did("settings");
    }

    void Check() {
        TFrmMain_mivo& w = *window;
        const RunState& s = w.State();
        RollCall& rc = w.Roll();
        // The pass.
        const size_t n = s.NameList.size();
        ASSERT_EQ(s.CallOrder.size(), n);
        std::vector<bool> present(n, false);
        for (int32_t i : s.CallOrder) {
            ASSERT_TRUE(i >= 0 && size_t(i) < n) << i;
            ASSERT_FALSE(present[size_t(i)]) << "twice: " << i;
            present[size_t(i)] = true;
        }
        ASSERT_TRUE(n == 0 ? s.CallPos == 0 : s.CallPos >= 0 && size_t(s.CallPos) < n) << s.CallPos;
        // The countdown and its label.
        if (rc.Timer4.Running()) {
            ASSERT_GE(s.CountdownLeft, 1);
            ASSERT_FALSE(w.Label_sdtime->isHidden());
            // An extension shows its new number only at the next tick.
            bool number = false;
            const int label = w.Label_sdtime->text().toInt(&number);
            ASSERT_TRUE(number && label >= 1 && label <= s.CountdownLeft) << label;
        } else {
            ASSERT_EQ(s.CountdownLeft, 0);
            ASSERT_TRUE(w.Label_sdtime->isHidden());
        }
        if (rc.Timer3.Running())
            ASSERT_TRUE(rc.Timer3.Tag >= 1 && rc.Timer3.Tag <= 5) << rc.Timer3.Tag;
        else
            ASSERT_EQ(rc.Timer3.Tag, 5);
        // What the big label shows.
        const std::string shown = w.Label_tm->text().toStdString();
        const bool clockText = shown.size() == 8 && shown[2] == ':' && shown[5] == ':';
        ASSERT_TRUE(everCalled_.count(shown) || clockText || shown.empty() || shown == kReadyText ||
                    shown == kEmptyClassText)
            << shown;
        ASSERT_EQ(w.Label_tm->textFormat(), Qt::PlainText);
        // (A hidden window gets its resize events when it is shown again.)
        if (w.isVisible()) {
            ASSERT_EQ(w.Label_tm->geometry(), w.rect());
        }
        // Looks and place: the outer bounds never drift.
        ASSERT_EQ(bool(w.windowFlags() & Qt::FramelessWindowHint), w.N5->isChecked());
        if (w.isVisible()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return test::X11BoundingShape(&w).has_value() == w.N7->isChecked(); }, 3000))
                << "the see-through shape does not follow the look";
        }
        // The window manager reframes and places the window in its own time: a border
        // switch or a restore just before may still be on its way. It must end in place.
        if (w.OuterGeometry() != outer_) {
            ++seen["waited for the window manager"];
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.OuterGeometry() == outer_; }, 3000))
                << "the window stays off its place: " << w.OuterGeometry().x() << "," << w.OuterGeometry().y()
                << " " << w.OuterGeometry().width() << "x" << w.OuterGeometry().height() << " visible "
                << w.isVisible() << " minimized " << w.isMinimized();
        }
        // The two visibility conditions.
        if (w.HiddenToTray()) {
            ASSERT_FALSE(w.isVisible());
        } else if (!w.AppMinimized()) {
            // Mapped again once the window manager has let go of it after a border switch.
            if (!w.isVisible()) ++seen["waited for the withdraw"];
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
        }
        // Spoken: only names, each as it was.
        for (; spokenChecked_ < speech->spoken.size(); ++spokenChecked_)
            ASSERT_TRUE(everCalled_.count(speech->spoken[spokenChecked_].second))
                << speech->spoken[spokenChecked_].second;
        ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    }

    QTemporaryDir config_;
    std::mt19937 script_{20240903};
    QRect outer_;
    std::set<std::string> everCalled_;
    std::map<int, std::string> stored_;  // class key -> list as it must be in set.ini
    int current_ = 0;                    // datanameone
    size_t spokenChecked_ = 0;
    std::string last_;
};

TEST_F(SchoolDayWindow, TwoDaysKeepTheRulesTheListsAndTheHeap) {
    QElapsedTimer real;
    real.start();
    StartTheDay();
    const Heap start = MeasureHeap();
    RunDay();
    const Heap day1 = MeasureHeap();
    const int stepsDay1 = steps;
    RunDay();
    const Heap day2 = MeasureHeap();
    ASSERT_FALSE(HasFailure());
    std::printf("school days: %d + %d steps in %lld ms; heap in use %ld -> %ld -> %ld kB, "
                "RSS %ld -> %ld -> %ld kB; %d end sounds, %zu names spoken\n",
                stepsDay1, steps - stepsDay1, static_cast<long long>(real.elapsed()), start.usedKb,
                day1.usedKb, day2.usedKb, start.rssKb, day1.rssKb, day2.rssKb, endSounds,
                speech->spoken.size());
    for (const auto& [what, count] : seen) std::printf("  %s: %d\n", what.c_str(), count);
    RecordProperty("heap_kb_day1", int(day1.usedKb - start.usedKb));
    RecordProperty("heap_kb_day2", int(day2.usedKb - day1.usedKb));

    // Every path worth soaking came up.
    for (const char* kind : {"call", "double call", "click", "countdown", "extended", "show/hide",
                             "esc", "editor saved", "settings confirmed", "border", "see-through",
                             "to tray", "from tray", "automatic calling", "clock"})
        EXPECT_GT(seen[kind], 0) << kind;
    EXPECT_GT(endSounds, 0);
    EXPECT_GT(speech->spoken.size(), 100u);
    // The first day fills Qt's caches; what a second one adds or frees stays within a few
    // hundred kB, as much as the window's pictures and caches hold at a given moment.
    EXPECT_LT(day2.usedKb - day1.usedKb, 4096);
    EndAndCheckTheStore();
}

}  // namespace
}  // namespace mivo
