// SPDX-License-Identifier: GPL-3.0-or-later
// A school day of use in virtual time, checking the rules of the pass and the countdown
// after every event.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_view.h"
#include "rollcall/roll_call.h"
#include "settings/run_state.h"

namespace mivo {
namespace {

using test::RecordingView;

// 28,800,000 ms. Run compares the clock with it only between rounds, so the last round may end
// past it.
constexpr int64_t kSchoolDayMs = 8LL * 3600 * 1000;

// Plays a random but repeatable script against a RollCall in virtual time. Clicks, timer ticks and
// dialog steps go through Event, so Check sees the state after each handler, whether it returned
// or threw.
class SchoolDay {
public:
    SchoolDay()
        : rc_(Defaults(state_), clock_, view_,
              {[this](uint32_t& v) {
                   // Multiplying a counter by an odd number modulo 2^32 gives a new value until
                   // the counter wraps: 2654435761 first, then 1013904226. Each run therefore sees
                   // the same values.
                   v = 2654435761u * ++seeds_;
                   return true;
               },
               [] { return 0u; }, [] { return 4242u; }}) {
        // Every tick goes through the window's edge: a reported error ends the handler only.
        rc_.Timer1.SetHandler([this] { Event([this] { rc_.Timer1Timer(); }); });
        rc_.Timer2.SetHandler([this] { Event([this] { rc_.Timer2Timer(); }); });
        rc_.Timer3.SetHandler([this] { Event([this] { rc_.Timer3Timer(); }); });
        rc_.Timer4.SetHandler([this] { Event([this] { rc_.Timer4Timer(); }); });
        rc_.Timer5.SetHandler([this] { Event([this] { rc_.Timer5Timer(); }); });
        rc_.Timer6.SetHandler([this] { Event([this] { rc_.Timer6Timer(); }); });
    }

    // The class is loaded before the timers start. Assertions in Check return only from Check, so
    // this loop looks at HasFailure itself to end the day soon after a broken rule.
    void Run() {
        Event([this] { rc_.LoadClassNames(RandomClass()); });
        Event([this] { rc_.StartUpTimers(); });
        while (clock_.NowMs() < kSchoolDayMs && !::testing::Test::HasFailure()) {
            // At least 1 ms, so the clock moves in every round and the loop ends. Steps average
            // about 45 s, which makes roughly 640 rounds or fewer.
            clock_.AdvanceBy(1 + Pick(90000));
            // One draw decides the round: out of 100, 35 single presses, 10 double, 15 N9, 5 keys,
            // 20 dialogs, 5 redraws of speakFails, and 10 in which only time passes.
            const uint32_t action = Pick(100);
            if (action < 35) {
                Event([this] { rc_.N11Click(); });
            } else if (action < 45) {
                // A double press of the hotkey, often inside the flash of the first.
                Event([this] { rc_.N11Click(); });
                clock_.AdvanceBy(Pick(1500));
                Event([this] { rc_.N11Click(); });
            } else if (action < 60) {
                Event([this] { rc_.N9Click(); });
                if (Pick(3) == 0) {
                    clock_.AdvanceBy(Pick(70000));
                    Event([this] { rc_.N9Click(); });
                }
            } else if (action < 65) {
                Event([this] { rc_.FormKeyPress(Pick(2) ? 27 : 'x'); });
            } else if (action < 85) {
                Dialog();
            } else if (action < 90) {
                // One in four of these draws turns speakFails on, and it stays so until the next
                // draw, so errors come in runs.
                view_.speakFails = Pick(4) == 0;
            }
            Tally();
        }
    }

    std::map<std::string, int> seen;  // how often each kind of outcome came up
    int reportedErrors = 0;

private:
    static RunState& Defaults(RunState& s) {
        s.DisplayMs = 5000;
        s.CallAllIntervalMs = 2000;
        s.EndSound = true;
        s.MinimizeAfterStart = true;
        return s;
    }

    uint32_t Pick(uint32_t n) { return script_() % n; }

    std::string RandomClass() {
        // One class in eight is empty. The others hold 1 to 40 entries drawn from 30 names, so
        // more than 30 entries must repeat some.
        const uint32_t n = Pick(8) == 0 ? 0 : 1 + Pick(40);
        std::string list;
        for (uint32_t i = 0; i < n; ++i) list += "|s" + std::to_string(Pick(30));  // duplicates too
        return list;
    }

    // A dialog: opened from the menu, timers and hotkeys go on while it is open, then closed.
    void Dialog() {
        Event([this] { rc_.BeforeDialog(); });
        clock_.AdvanceBy(Pick(30000));
        if (Pick(3) == 0) Event([this] { Pick(2) ? rc_.N11Click() : rc_.N9Click(); });  // hotkeys act
        clock_.AdvanceBy(Pick(5000));
        if (Pick(2) == 0) {
            Event([this] { rc_.LoadClassNames(RandomClass()); });  // the editor saved
        } else {
            Event([this] {  // the other settings were confirmed
                state_.Sequential = Pick(2);
                state_.CallAll = Pick(2);
                state_.FlashEffect = Pick(2);
                state_.ShowClock = Pick(2);
                state_.AutoMinimize = Pick(2);
                state_.SpeechEnabled = state_.SpeechReady = Pick(2);
                state_.DisplayMs = int32_t(Pick(8)) * 1000;
                rc_.Timer1.SetPeriod(state_.DisplayMs);
                rc_.BuildCallOrder();
            });
        }
        Event([this] { rc_.AfterDialog(); });
    }

    // Other exception types pass through and fail the test. Check runs after an error as well, so
    // a handler that throws must leave the state consistent.
    template <typename F>
    void Event(F handler) {
        try {
            handler();
        } catch (const std::runtime_error&) {
            ++reportedErrors;  // only the speak step may fail
        }
        Check();
    }

    // The order must be a permutation of 0 to n-1: the right size, each index in range, none
    // twice. With n = 3, {2, 0, 1} passes and {2, 0, 2} stops at the second 2.
    void Check() {
        const size_t n = state_.NameList.size();
        ASSERT_EQ(state_.CallOrder.size(), n);
        std::vector<bool> present(n, false);
        for (int32_t i : state_.CallOrder) {
            ASSERT_TRUE(i >= 0 && size_t(i) < n) << i;
            ASSERT_FALSE(present[size_t(i)]) << "twice: " << i;
            present[size_t(i)] = true;
        }
        if (n == 0)
            ASSERT_EQ(state_.CallPos, 0);
        else
            ASSERT_TRUE(state_.CallPos >= 0 && size_t(state_.CallPos) < n) << state_.CallPos;
        // Timer4, CountdownLeft and the visible countdown must change together within one handler,
        // since this runs right after it.
        if (rc_.Timer4.Running()) {
            ASSERT_GE(state_.CountdownLeft, 1);
            ASSERT_TRUE(view_.countdownVisible);
        } else {
            ASSERT_EQ(state_.CountdownLeft, 0);
            ASSERT_FALSE(view_.countdownVisible);
        }
        if (rc_.Timer3.Running())
            ASSERT_TRUE(rc_.Timer3.Tag >= 1 && rc_.Timer3.Tag <= 5) << rc_.Timer3.Tag;
        else
            ASSERT_EQ(rc_.Timer3.Tag, 5);
    }

    // Counts what the day showed, then forgets it so the record stays small.
    void Tally() {
        for (const auto& c : view_.calls) {
            if (c.what != "name") {
                ++seen[c.what];
            } else if (c.text == kReadyText || c.text == kEmptyClassText || c.text.empty()) {
                ++seen["name:" + c.text];
            } else if (c.text.size() == 8 && c.text[2] == ':') {
                ++seen["clock"];
            } else {
                ++seen["name"];
            }
        }
        // Read once per round, so these two count rounds, not events.
        if (rc_.Timer5.Running()) ++seen["automatic calling"];
        if (state_.CountdownLeft > 60) ++seen["extended"];
        view_.Clear();
    }

    // Declared in order of need: view_ refers to clock_, and rc_, built last from the clock, state
    // and view, is destroyed first.
    VirtualScheduler clock_;
    RunState state_;
    RecordingView view_{clock_};
    uint32_t seeds_ = 0;
    std::mt19937 script_{20240902};
    RollCall rc_;
};

TEST(RollCallSoakTest, SchoolDayKeepsThePassAndTheCountdownConsistent) {
    SchoolDay day;
    day.Run();
    // Checked first, because a day cut short by a broken rule could also fail the counts below.
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The script must have reached every path worth soaking.
    for (const char* kind : {"name", "clock", "name:ready", "name:" /* countdown start */, "sound", "speak",
                             "minimize", "restore", "hide", "automatic calling", "extended"})
        EXPECT_GT(day.seen[kind], 0) << kind;
    EXPECT_GT(day.seen[std::string("name:") + kEmptyClassText], 0);
    EXPECT_GT(day.reportedErrors, 0);
}

}  // namespace
}  // namespace mivo
