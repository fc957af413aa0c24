// SPDX-License-Identifier: GPL-3.0-or-later
#include "rollcall/roll_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_view.h"
#include "settings/run_state.h"

namespace mivo {
namespace {

using test::RecordingView;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::pair<int64_t, std::string>>;

// What the clock shows at a virtual time (the recording view's day starts at 08:00:00).
std::string ClockAt(int64_t ms) {
    // Whole seconds count, so 6999 ms gives the same text as 6000 ms: 08:00:06. The hour is not
    // wrapped at 24, so this helper fits virtual times below 16 hours, which is where the
    // recording view's day ends.
    const int64_t s = ms / 1000;
    return ClockText({8 + int(s / 3600), int(s / 60 % 60), int(s % 60)});
}

// Keeps calls strictly later than the given time. A call made at exactly that moment drops out,
// which lets a test act at a time and then look at what followed.
Calls After(const Calls& calls, int64_t from) {
    Calls out;
    for (const auto& c : calls)
        if (c.first > from) out.push_back(c);
    return out;
}

// Shared ground for the tests: virtual time, run state, a recording view and one roll call built
// on them. A test sets its flags in the state first, then calls Make, then clicks and advances the
// clock.
class RollCallTest : public ::testing::Test {
protected:
    // Expected times below follow from these two: with no flash, automatic calls come at 0, 3000,
    // 6000 and so on, and the display time runs out 5000 ms after a call.
    RollCallTest() {
        state.DisplayMs = 5000;
        state.CallAllIntervalMs = 3000;
        state.EndSound = true;
    }
    // The returned reference is good until the next Make, which replaces the object it points to.
    // The default seeds make the shuffle repeatable from one run to the next.
    RollCall& Make(std::string_view classList, SeedSource seeds = test::ZeroSeeds()) {
        rc = std::make_unique<RollCall>(state, clock, view, std::move(seeds));
        rc->LoadClassNames(classList);
        return *rc;
    }
    void SpeechOn() { state.SpeechEnabled = state.SpeechReady = true; }
    // Both flags are needed: CallAll without Sequential does not start Timer5, as
    // CallAllNeedsSequential checks.
    void AutoCalling() { state.Sequential = state.CallAll = true; }
    Calls Names() const { return view.Of("name"); }
    Calls Spoken() const { return view.Of("speak"); }

    // The order of these members matters. The view binds a reference to the clock, so the clock
    // must be built first, and the roll call comes last so that it is destroyed while the objects
    // it was given still exist.
    VirtualScheduler clock;
    RunState state;
    RecordingView view{clock};
    std::unique_ptr<RollCall> rc;
};

// Timer1 takes its period from DisplayMs, here 7000 instead of the fixture's 5000, so the value
// has to be in the state before Make. The other periods are fixed.
TEST_F(RollCallTest, TimersStartStoppedWithTheirDesignValues) {
    state.DisplayMs = 7000;
    RollCall& r = Make("|A");
    struct Expect {
        const Timer& t;
        int32_t period, tag;
    };
    const Expect expected[] = {{r.Timer1, 7000, 0}, {r.Timer2, 5000, 0}, {r.Timer3, 200, 5},
                               {r.Timer4, 1000, 0}, {r.Timer5, 1000, 0}, {r.Timer6, 1000, 0}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("Timer" + std::to_string(i + 1));
        EXPECT_FALSE(expected[i].t.Running());
        EXPECT_EQ(expected[i].t.Period(), expected[i].period);
        EXPECT_EQ(expected[i].t.Tag, expected[i].tag);
    }
    // A stopped timer must not fire, and building the roll call and loading a class must not touch
    // the view, so a whole minute leaves no record.
    clock.AdvanceBy(60000);
    EXPECT_THAT(view.calls, IsEmpty());
}

TEST_F(RollCallTest, ShuffledClassOfThreeCallsEachOnceThenStartsANewPass) {
    int seeds = 0;
    // The seed source counts how often it is asked, which shows when a pass is drawn: one request
    // per shuffle.
    RollCall& r = Make("|A|B|C", {[&](uint32_t& v) {
                                      v = 7919u * uint32_t(++seeds);
                                      return true;
                                  },
                                  [] { return 0u; }, [] { return 0u; }});
    ASSERT_EQ(seeds, 1);
    std::multiset<std::string> called;
    for (int i = 0; i < 3; ++i) {
        r.N11Click();
        called.insert(view.name);
        // Loading drew the first pass, so the count stays at 1 for two calls. The third call uses
        // up the pass and draws the next one at once, not at the fourth click.
        EXPECT_EQ(seeds, i < 2 ? 1 : 2) << "call " << i + 1;
    }
    EXPECT_EQ(called, (std::multiset<std::string>{"A", "B", "C"}));
    EXPECT_EQ(state.CallPos, 0);
    std::vector<int32_t> order = state.CallOrder;
    std::sort(order.begin(), order.end());
    // The new order is a permutation of the indexes 0 to 2. It is sorted first because the shuffle
    // itself is not what is tested.
    EXPECT_THAT(order, ElementsAre(0, 1, 2));
}

// The click calls the first name at once and starts Timer5 for the rest. The call that finishes
// the pass also stops the timer, so nobody is called at 12000.
TEST_F(RollCallTest, AutomaticCallingCallsTheClassAndEndsWithThePass) {
    AutoCalling();
    RollCall& r = Make("|A|B|C|D");
    r.N11Click();
    clock.AdvanceTo(60000);
    EXPECT_EQ(Names(), (Calls{{0, "A"}, {3000, "B"}, {6000, "C"}, {9000, "D"}}));
    EXPECT_FALSE(r.Timer5.Running());
    EXPECT_EQ(state.CallPos, 0);
}

// The click at 4000 takes C out of the same pass but does not restart Timer5. The next automatic
// call therefore stays at 6000 instead of moving to 7000, and it gets D, the name after C.
TEST_F(RollCallTest, CallByHandDuringAutomaticCallingKeepsItsRhythm) {
    AutoCalling();
    RollCall& r = Make("|A|B|C|D");
    r.N11Click();
    clock.AdvanceTo(4000);
    r.N11Click();
    clock.AdvanceTo(60000);
    EXPECT_EQ(Names(), (Calls{{0, "A"}, {3000, "B"}, {4000, "C"}, {6000, "D"}}));
    EXPECT_FALSE(r.Timer5.Running());
}

TEST_F(RollCallTest, CallAllNeedsSequential) {
    state.CallAll = true;
    RollCall& r = Make("|A|B|C|D");
    r.N11Click();
    EXPECT_FALSE(r.Timer5.Running());
    clock.AdvanceTo(60000);
    EXPECT_EQ(Names().size(), 1u);
}

// The countdown starts at 1000 and would run to 61000. The automatic call at 3000 ends it the same
// way a click would.
TEST_F(RollCallTest, NextAutomaticCallCancelsACountdown) {
    AutoCalling();
    RollCall& r = Make("|A|B|C");
    r.N11Click();
    clock.AdvanceTo(1000);
    r.N9Click();
    clock.AdvanceTo(3000);
    EXPECT_EQ(view.name, "B");
    EXPECT_FALSE(r.Timer4.Running());
    EXPECT_FALSE(view.countdownVisible);
}

// A flash takes five ticks of 200 ms, so the call begun at 3000 speaks its name at 4000. Esc (27)
// at 3500 stops Timer5 alone: B is still spoken, C is not. Other keys leave the calling as it is.
TEST_F(RollCallTest, EscStopsAutomaticCallingButNotTheFlash) {
    AutoCalling();
    state.FlashEffect = true;
    SpeechOn();
    RollCall& r = Make("|A|B|C|D");
    r.N11Click();
    clock.AdvanceTo(3500);  // the automatic call at 3000 is flashing
    ASSERT_TRUE(r.Timer3.Running());
    r.FormKeyPress('a');
    r.FormKeyPress(13);
    EXPECT_TRUE(r.Timer5.Running());
    r.FormKeyPress(27);
    EXPECT_FALSE(r.Timer5.Running());
    clock.AdvanceTo(60000);
    EXPECT_EQ(Spoken(), (Calls{{1000, "A"}, {4000, "B"}}));
}

TEST_F(RollCallTest, FlashShowsFourDrawnNamesThenTheCalledOne) {
    state.FlashEffect = true;
    RollCall& r = Make("|A|B|C|D|E");
    // A second generator starts from the state the first one has after the shuffle, so it yields
    // the same draws the flash will make.
    CallRandom reference(test::ZeroSeeds());
    reference.RandomState = r.Random.RandomState;
    Calls expected;
    // The flash draws five names, at 200, 400, 600, 800 and 1000. The fifth is replaced by the
    // called name within the same tick, so four drawn names stay visible for 200 ms each.
    for (int64_t at = 200; at <= 1000; at += 200) expected.emplace_back(at, state.NameList[reference.RandomBelow(5)]);
    const std::string called(state.NameList[size_t(state.CallOrder[0])]);
    expected.emplace_back(1000, called);

    r.N11Click();
    clock.AdvanceTo(10000);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(view.name, called);
    // Equal states prove that the flash took exactly five draws and that the call itself took
    // none, since its name comes from the order drawn earlier.
    EXPECT_EQ(r.Random.RandomState, reference.RandomState);
    EXPECT_FALSE(r.Timer3.Running());
    // The tag is the count of ticks left in a flash. It must be back at 5 or the next flash would
    // be cut short.
    EXPECT_EQ(r.Timer3.Tag, 5);
}

// The second click falls in the middle of the first flash. It neither restarts the flash nor moves
// CallPos, so one name is spoken and the pass advances by one.
TEST_F(RollCallTest, CallDuringAFlashIsDroppedNotQueued) {
    state.Sequential = state.FlashEffect = true;
    SpeechOn();
    RollCall& r = Make("|A|B|C");
    r.N11Click();
    clock.AdvanceTo(500);
    r.N11Click();
    clock.AdvanceTo(10000);
    EXPECT_EQ(Spoken(), (Calls{{1000, "A"}}));
    EXPECT_EQ(state.CallPos, 1);
}

// Timer5 ticks every 400 ms, but ticks that meet a running flash are lost. A flashes from 0 to
// 1000, so the ticks at 400 and 800 do nothing and the one at 1200 starts B, spoken at 2200. Each
// name thus takes 1200 ms, and a skipped tick skips no name.
TEST_F(RollCallTest, AutomaticCallsFasterThanTheFlashAreSkipped) {
    AutoCalling();
    state.FlashEffect = true;
    state.CallAllIntervalMs = 400;
    SpeechOn();
    RollCall& r = Make("|A|B|C|D");
    r.N11Click();
    clock.AdvanceTo(60000);
    EXPECT_EQ(Spoken(), (Calls{{1000, "A"}, {2200, "B"}, {3400, "C"}, {4600, "D"}}));
    EXPECT_FALSE(r.Timer5.Running());
}

// A display time and the moment the clock first replaces the name, counted from a call at 0.
struct ClockCase {
    int32_t displayMs;
    int64_t firstClockAt;
};

// GoogleTest finds this by overload and prints it for a failing case in place of the raw bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << "DisplayMs " << c.displayMs; }

class ClockTest : public RollCallTest, public ::testing::WithParamInterface<ClockCase> {};

// Timer6 ticks once a second and counts in its tag until the seconds reach DisplayMs; the tick
// after that writes the clock. For 1500: the count reaches 2 at 2000 ms, and the clock appears at
// 3000. For 0 it appears on the first tick.
TEST_P(ClockTest, ClockFollowsTheDisplayTimeAndGoesWithTheNextCall) {
    const auto [displayMs, first] = GetParam();
    state.DisplayMs = displayMs;
    state.ShowClock = true;
    RollCall& r = Make("|A|B");
    r.N11Click();
    clock.AdvanceTo(first + 1000);
    EXPECT_EQ(Names(), (Calls{{0, "A"}, {first, ClockAt(first)}, {first + 1000, ClockAt(first + 1000)}}));
    clock.AdvanceTo(first + 1500);
    r.N11Click();
    EXPECT_EQ(view.name, "B");
    // The second call comes at first + 1500 and must restart the count from zero. B therefore
    // stays for the full wait, up to the last millisecond before 2 * first + 1500.
    clock.AdvanceTo(2 * first + 1499);
    EXPECT_EQ(view.name, "B");
    clock.AdvanceTo(2 * first + 1500);
    EXPECT_EQ(view.name, ClockAt(2 * first + 1500));
}

INSTANTIATE_TEST_SUITE_P(DisplayTimes, ClockTest,
                         ::testing::Values(ClockCase{5000, 6000}, ClockCase{1500, 3000}, ClockCase{0, 1000}),
                         [](const auto& info) { return "DisplayMs" + std::to_string(info.param.displayMs); });

// A timer with period 0 counts as running but is not armed, so it does not fire. This holds for
// both ways of starting Timer1 here, at start-up and after a call.
TEST_F(RollCallTest, DisplayTimeZeroNeverMinimizes) {
    state.DisplayMs = 0;
    state.AutoMinimize = true;
    RollCall& r = Make("|A|B");
    r.StartUpTimers();
    r.N11Click();
    EXPECT_TRUE(r.Timer1.Running());
    EXPECT_FALSE(clock.Armed(r.Timer1));
    clock.AdvanceTo(600000);
    EXPECT_THAT(view.TimesOf("minimize"), IsEmpty());
}

// The two timers run side by side from the call: the window goes at 5000, the clock is written
// from 6000 on. Writing the label must not bring the window back, hence a single change.
TEST_F(RollCallTest, AutoMinimizeThenClockOnTheHiddenWindow) {
    state.AutoMinimize = state.ShowClock = true;
    RollCall& r = Make("|A|B");
    r.N11Click();
    clock.AdvanceTo(7000);
    EXPECT_EQ(view.minimizedChanges, (std::vector<std::pair<int64_t, bool>>{{5000, true}}));
    EXPECT_EQ(Names(), (Calls{{0, "A"}, {6000, ClockAt(6000)}, {7000, ClockAt(7000)}}));
    EXPECT_FALSE(r.Timer1.Running());
}

// The tag times 1000 has to be compared in more than 32 bits. The second tick compares 2147484000
// with 2147483647; in 32 bits the product would not fit and the clock might not appear. Once the
// clock shows, the tag stops growing, so it cannot overflow either.
TEST_F(RollCallTest, ClockComparisonDoesNotOverflow) {
    state.DisplayMs = std::numeric_limits<int32_t>::max();
    state.ShowClock = true;
    RollCall& r = Make("|A");
    r.N11Click();
    r.Timer6.Tag = 2147483;  // 2147483000 < DisplayMs: one more second
    clock.AdvanceTo(1000);
    EXPECT_EQ(r.Timer6.Tag, 2147484);
    EXPECT_EQ(view.name, "A");
    clock.AdvanceTo(2000);
    EXPECT_EQ(view.name, ClockAt(2000));
    EXPECT_EQ(r.Timer6.Tag, 2147484);
}

// The click shows 60 at once and 59 follows a second later, so 0 comes at 60000, on the same tick
// that ends the countdown. The name label is emptied for the duration.
TEST_F(RollCallTest, CountdownRunsSixtySecondsThenReady) {
    RollCall& r = Make("|A");
    r.N9Click();
    EXPECT_EQ(view.countdownText, "60");
    EXPECT_TRUE(view.countdownVisible);
    clock.AdvanceTo(59999);
    EXPECT_TRUE(r.Timer4.Running());
    clock.AdvanceTo(70000);
    Calls expected{{0, "60"}};
    for (int left = 59; left >= 0; --left) expected.emplace_back((60 - left) * 1000, std::to_string(left));
    EXPECT_EQ(view.Of("countdown"), expected);
    EXPECT_EQ(view.Of("font"), (Calls{{0, "40"}}));
    EXPECT_EQ(Names(), (Calls{{0, ""}, {60000, kReadyText}}));
    EXPECT_EQ(view.TimesOf("sound"), std::vector<int64_t>{60000});
    EXPECT_EQ(view.TimesOf("hide"), std::vector<int64_t>{60000});
    // The order within the last tick is checked, not just its time: the window is restored before
    // the labels change, and the sound comes last.
    std::vector<std::string> lastTick;
    for (const auto& c : view.calls)
        if (c.at == 60000) lastTick.push_back(c.what + ":" + c.text);
    EXPECT_THAT(lastTick, ElementsAre("countdown:0", "restore:", "hide:", "name:ready", "sound:"));
    EXPECT_FALSE(r.Timer4.Running());
    EXPECT_EQ(state.CountdownLeft, 0);
}

TEST_F(RollCallTest, CountdownWithoutEndSoundIsSilent) {
    state.EndSound = false;
    RollCall& r = Make("|A");
    r.N9Click();
    clock.AdvanceTo(70000);
    EXPECT_EQ(view.name, kReadyText);
    EXPECT_THAT(view.TimesOf("sound"), IsEmpty());
}

// A second click during a countdown adds 60 seconds to what is left: 30 becomes 90. The text is
// not rewritten until the next tick, which shows 89, and the end moves from 60000 to 120000. Font
// and visibility are not set again.
TEST_F(RollCallTest, ExtensionShowsOnTheNextTick) {
    RollCall& r = Make("|A");
    r.N9Click();
    clock.AdvanceTo(30000);
    ASSERT_EQ(view.countdownText, "30");
    r.N9Click();
    EXPECT_EQ(state.CountdownLeft, 90);
    EXPECT_EQ(view.countdownText, "30");
    clock.AdvanceTo(31000);
    EXPECT_EQ(view.countdownText, "89");
    clock.AdvanceTo(119999);
    EXPECT_TRUE(r.Timer4.Running());
    clock.AdvanceTo(120000);
    EXPECT_FALSE(r.Timer4.Running());
    EXPECT_EQ(view.name, kReadyText);
    EXPECT_EQ(view.Of("font").size(), 1u);
    EXPECT_EQ(view.TimesOf("show").size(), 1u);
}

// Adding 60 to a value 10 below the limit must stop at the limit, as a signed overflow would be
// undefined. A further click at the limit changes nothing.
TEST_F(RollCallTest, ExtensionSaturates) {
    RollCall& r = Make("|A");
    r.N9Click();
    state.CountdownLeft = std::numeric_limits<int32_t>::max() - 10;
    r.N9Click();
    EXPECT_EQ(state.CountdownLeft, std::numeric_limits<int32_t>::max());
    r.N9Click();
    EXPECT_EQ(state.CountdownLeft, std::numeric_limits<int32_t>::max());
}

// Cancelling by a call is not the same as running out: there is neither a ready text nor an end
// sound, and the label goes straight from empty to the called name.
TEST_F(RollCallTest, CallDuringACountdownCancelsIt) {
    RollCall& r = Make("|A");
    r.N9Click();
    clock.AdvanceTo(10000);
    r.N11Click();
    EXPECT_EQ(state.CountdownLeft, 0);
    EXPECT_FALSE(view.countdownVisible);
    EXPECT_EQ(view.name, "A");
    clock.AdvanceTo(200000);
    EXPECT_FALSE(r.Timer4.Running());
    EXPECT_THAT(view.TimesOf("sound"), IsEmpty());
    EXPECT_EQ(Names(), (Calls{{0, ""}, {10000, "A"}}));
}

TEST_F(RollCallTest, CountdownCannotStartDuringAFlash) {
    state.FlashEffect = true;
    state.Sequential = true;
    RollCall& r = Make("|A|B");
    r.N11Click();
    clock.AdvanceTo(500);
    // The number of recorded calls proves that the refused click touched nothing in the view, not
    // even the font or the label.
    const auto before = view.calls.size();
    r.N9Click();
    EXPECT_EQ(view.calls.size(), before);
    EXPECT_FALSE(r.Timer4.Running());
    EXPECT_EQ(state.CountdownLeft, 0);
    clock.AdvanceTo(1000);
    EXPECT_EQ(view.name, "A");
}

// With display time 0 the clock is up from 1000. The countdown has to stop Timer6, or the next
// tick would write the time into the label that was just emptied.
TEST_F(RollCallTest, CountdownStopsTheClockAndEmptiesTheLabel) {
    state.ShowClock = true;
    state.DisplayMs = 0;
    RollCall& r = Make("|A");
    r.N11Click();
    clock.AdvanceTo(1500);
    ASSERT_EQ(view.name, ClockAt(1000));
    r.N9Click();
    EXPECT_FALSE(r.Timer6.Running());
    EXPECT_EQ(view.name, "");
    clock.AdvanceTo(30000);
    // The empty text written at 1500 itself is left out by After. The wait ends at 30000, well
    // before the ready text due at 61500.
    EXPECT_EQ(After(Names(), 1500), Calls{});
}

// A countdown shortens Timer1 to 2000 ms, so the window goes after two seconds. It comes back at
// 57000 with three seconds left, and is minimized again at 60000 once the countdown is over.
TEST_F(RollCallTest, CountdownWithAutoMinimize) {
    state.AutoMinimize = true;
    RollCall& r = Make("|A");
    r.N9Click();
    EXPECT_EQ(r.Timer1.Period(), 2000);
    clock.AdvanceTo(61000);
    EXPECT_EQ(view.minimizedChanges,
              (std::vector<std::pair<int64_t, bool>>{{2000, true}, {57000, false}, {60000, true}}));
    const auto& last = view.calls.back();
    EXPECT_EQ(last.what, "minimize");
    EXPECT_EQ(last.at, 60000);
    EXPECT_EQ(r.Timer1.Period(), 5000);  // its tick gave the display time back
    EXPECT_FALSE(r.Timer1.Running());
}

// A result below zero becomes 10, while 0 itself stays: 20 gives 0, but 19 gives 10. The smallest
// int is included because subtracting 20 from it would overflow.
TEST(CountdownFontSizeTest, TwentyPointsLess) {
    const std::vector<std::pair<int, int>> cases = {{60, 40}, {21, 1}, {20, 0}, {19, 10}, {12, 10},
                                                    {0, 10}, {std::numeric_limits<int>::min(), 10}};
    for (const auto& [big, small] : cases) EXPECT_EQ(CountdownFontSize(big), small) << big;
}

TEST_F(RollCallTest, CountdownFontFollowsTheBigLabel) {
    view.fontPoints = 12;
    Make("|A").N9Click();
    EXPECT_EQ(view.Of("font"), (Calls{{0, "10"}}));
}

TEST(ClockTextTest, TwoDigitsEach) {
    EXPECT_EQ(ClockText({0, 0, 0}), "00:00:00");
    EXPECT_EQ(ClockText({9, 5, 7}), "09:05:07");
    EXPECT_EQ(ClockText({23, 59, 59}), "23:59:59");
}

// A dialog drops the call that was still flashing. Its name was neither spoken nor taken from the
// pass, so the label keeps the last drawn name and the next click calls A.
TEST_F(RollCallTest, DialogDuringAFlashCallsNoName) {
    state.Sequential = state.FlashEffect = true;
    SpeechOn();
    RollCall& r = Make("|A|B|C");
    r.N11Click();
    clock.AdvanceTo(500);
    const std::string lastDrawn = view.name;
    r.BeforeDialog();
    EXPECT_FALSE(r.Timer3.Running());
    EXPECT_EQ(r.Timer3.Tag, 5);
    clock.AdvanceTo(3000);
    r.AfterDialog();
    EXPECT_EQ(view.name, lastDrawn);
    EXPECT_THAT(Spoken(), IsEmpty());
    EXPECT_EQ(state.CallPos, 0);

    r.N11Click();
    clock.AdvanceTo(10000);
    std::vector<int64_t> times;
    for (const auto& c : After(Names(), 3000)) times.push_back(c.first);
    // A full flash again, five ticks from the click at 3000. The time 4000 appears twice: the
    // fifth drawn name, then the called one.
    EXPECT_THAT(times, ElementsAre(3200, 3400, 3600, 3800, 4000, 4000));
    EXPECT_EQ(Spoken(), (Calls{{4000, "A"}}));
}

// Opening a dialog ends the countdown with the ready text, unlike a call, but also without the end
// sound. Closing the dialog does not resume it.
TEST_F(RollCallTest, DialogDuringACountdownCancelsItWithReady) {
    RollCall& r = Make("|A");
    r.N9Click();
    clock.AdvanceTo(5000);
    r.BeforeDialog();
    EXPECT_EQ(view.name, kReadyText);
    EXPECT_FALSE(view.countdownVisible);
    EXPECT_EQ(state.CountdownLeft, 0);
    EXPECT_FALSE(r.Timer4.Running());
    clock.AdvanceTo(120000);
    r.AfterDialog();
    EXPECT_THAT(view.TimesOf("sound"), IsEmpty());
}

// BeforeDialog leaves Timer5 and Timer6 alone, so B is called on time at 3000 while the dialog is
// still open.
TEST_F(RollCallTest, DialogLeavesAutomaticCallingAndTheClockRunning) {
    AutoCalling();
    state.ShowClock = true;
    RollCall& r = Make("|A|B|C");
    r.N11Click();
    r.BeforeDialog();
    EXPECT_TRUE(r.Timer5.Running());
    EXPECT_TRUE(r.Timer6.Running());
    clock.AdvanceTo(3000);
    EXPECT_EQ(view.name, "B");
    r.AfterDialog();
}

// AfterDialog starts Timer1 afresh for the full 5000 ms, so the window goes at 15000, not after
// the 4000 ms that were left. Timer2 stays off; had it been restarted too, there would be a second
// entry.
TEST_F(RollCallTest, DialogStopsTheStartUpTimersAndRearmsTheMinimize) {
    state.AutoMinimize = state.MinimizeAfterStart = true;
    RollCall& r = Make("|A");
    r.StartUpTimers();
    clock.AdvanceTo(1000);
    r.BeforeDialog();
    EXPECT_FALSE(r.Timer1.Running());
    EXPECT_FALSE(r.Timer2.Running());
    clock.AdvanceTo(10000);
    r.AfterDialog();
    clock.AdvanceTo(30000);
    EXPECT_EQ(view.TimesOf("minimize"), std::vector<int64_t>{15000});
    EXPECT_FALSE(r.Timer2.Running());
}

// The two start-up flags and the times at which a minimize is requested.
struct StartUpCase {
    bool autoMinimize, minimizeAfterStart;
    std::vector<int64_t> minimizedAt;
};

void PrintTo(const StartUpCase& c, std::ostream* os) {
    *os << "AutoMinimize " << c.autoMinimize << ", MinimizeAfterStart " << c.minimizeAfterStart;
}

class StartUpTest : public RollCallTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpTest, StartUpTimers) {
    state.AutoMinimize = GetParam().autoMinimize;
    state.MinimizeAfterStart = GetParam().minimizeAfterStart;
    state.DisplayMs = 3000;
    RollCall& r = Make("|A");
    r.StartUpTimers();
    clock.AdvanceTo(60000);
    // TimesOf counts requests, not changes of the window. With both flags set, Timer1 asks at 3000
    // and Timer2 at 5000, although the window is already down by then. Each asks once in the whole
    // minute.
    EXPECT_EQ(view.TimesOf("minimize"), GetParam().minimizedAt);
}

INSTANTIATE_TEST_SUITE_P(Flags, StartUpTest,
                         ::testing::Values(StartUpCase{false, true, {5000}}, StartUpCase{true, false, {3000}},
                                           StartUpCase{true, true, {3000, 5000}}, StartUpCase{false, false, {}}),
                         [](const auto& info) {
                             return std::string(info.param.autoMinimize ? "Auto" : "NoAuto") +
                                    (info.param.minimizeAfterStart ? "AfterStart" : "NoAfterStart");
                         });

// With no names the click shows a message in place of a name. It starts neither a flash nor
// automatic calls and speaks nothing, whatever the flags say.
TEST_F(RollCallTest, EmptyClassSaysSoAndNothingKeepsCalling) {
    AutoCalling();
    state.FlashEffect = state.AutoMinimize = state.ShowClock = true;
    SpeechOn();
    RollCall& r = Make("");
    ASSERT_NO_THROW(r.N11Click());
    EXPECT_EQ(view.name, kEmptyClassText);
    EXPECT_FALSE(r.Timer3.Running());
    EXPECT_FALSE(r.Timer5.Running());
    EXPECT_EQ(state.CallPos, 0);
    ASSERT_NO_THROW(clock.AdvanceTo(10 * 60000));
    EXPECT_THAT(Spoken(), IsEmpty());
    // The display time still runs out: minimized, then the clock.
    EXPECT_EQ(view.TimesOf("minimize"), std::vector<int64_t>{5000});
    // Entry 0 is the message, so entry 1 is the first clock text, at the same 6000 as after an
    // ordinary call.
    EXPECT_EQ(Names().at(1), (std::pair<int64_t, std::string>{6000, ClockAt(6000)}));
    ASSERT_NO_THROW(r.N11Click());
    EXPECT_EQ(view.name, kEmptyClassText);
}

// The flash that began with two names finds none on its next tick, at 600. That tick must not draw
// from the empty list: it shows the message, resets the flash and stops Timer5.
TEST_F(RollCallTest, ClassEmptiedDuringAFlash) {
    AutoCalling();
    state.FlashEffect = true;
    RollCall& r = Make("|A|B");
    r.N11Click();
    clock.AdvanceTo(500);
    r.LoadClassNames("");  // the editor saved an empty class while a hotkey call flashed
    clock.AdvanceTo(600);
    EXPECT_EQ(view.name, kEmptyClassText);
    EXPECT_FALSE(r.Timer3.Running());
    EXPECT_EQ(r.Timer3.Tag, 5);
    EXPECT_FALSE(r.Timer5.Running());
    ASSERT_NO_THROW(clock.AdvanceTo(10 * 60000));
    EXPECT_EQ(After(Names(), 600), Calls{});
}

// The order inside a call shows here: label and CallPos are set before the name is spoken, the
// display timers start after it. The exception leaves through the click, so the name counts as
// called but neither timer runs.
TEST_F(RollCallTest, SpeakErrorSkipsTheTimersOfThatCall) {
    state.AutoMinimize = state.ShowClock = state.Sequential = true;
    SpeechOn();
    RollCall& r = Make("|A|B");
    view.speakFails = true;
    EXPECT_THROW(r.N11Click(), std::runtime_error);
    EXPECT_EQ(view.name, "A");
    EXPECT_EQ(state.CallPos, 1);
    EXPECT_FALSE(r.Timer1.Running());
    EXPECT_FALSE(r.Timer6.Running());
    clock.AdvanceTo(60000);
    EXPECT_EQ(Names(), (Calls{{0, "A"}}));
    EXPECT_THAT(view.TimesOf("minimize"), IsEmpty());
}

// The flash is stopped and its tag reset before the name is spoken, so an exception there cannot
// leave it half done. The error comes out of AdvanceTo with the clock standing at the failing
// tick.
TEST_F(RollCallTest, SpeakErrorAtTheEndOfAFlashLeavesTheFlashReady) {
    state.FlashEffect = state.Sequential = true;
    SpeechOn();
    RollCall& r = Make("|A|B|C");
    view.speakFails = true;
    r.N11Click();
    EXPECT_THROW(clock.AdvanceTo(5000), std::runtime_error);
    EXPECT_EQ(clock.NowMs(), 1000);
    EXPECT_EQ(view.name, "A");
    EXPECT_FALSE(r.Timer3.Running());
    EXPECT_EQ(r.Timer3.Tag, 5);
    view.speakFails = false;
    clock.AdvanceTo(5000);
    r.N11Click();
    clock.AdvanceTo(7000);
    // A is listed although speaking it failed, because the view records before it throws. The
    // click at 5000 goes on with B, so the failed call is not repeated.
    EXPECT_EQ(Spoken(), (Calls{{1000, "A"}, {6000, "B"}}));
}

// A position past the end or below zero must not be used as an index. The call begins the pass
// again at its first name and leaves CallPos at 1.
TEST_F(RollCallTest, CallOutsideThePassStartsItOver) {
    state.Sequential = true;
    RollCall& r = Make("|A|B|C");
    for (int32_t pos : {7, -1}) {
        state.CallPos = pos;
        r.N11Click();
        EXPECT_EQ(view.name, "A") << pos;
        EXPECT_EQ(state.CallPos, 1) << pos;
    }
    // An empty order with a position inside the class is the other bad state: the order has to be
    // rebuilt before it is read.
    state.CallOrder.clear();
    state.CallPos = 2;
    r.N11Click();
    EXPECT_EQ(view.name, "A");
    EXPECT_THAT(state.CallOrder, ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// The start's class. A large one gets its first pass after the first frame (EnsurePass);
// a call that comes before still draws from the whole class, each name once a pass, and so
// does a flash. A small class has its pass at once, as before.
class StartClassTest : public RollCallTest {
protected:
    // Loads through LoadStartClass instead of Make's LoadClassNames, since the delayed pass
    // belongs to that path. The names n0, n1 and so on are all different, so a repeat can be
    // noticed.
    RollCall& MakeStart(std::size_t names) {
        std::string list;
        for (std::size_t i = 0; i < names; ++i) list += "|n" + std::to_string(i);
        rc = std::make_unique<RollCall>(state, clock, view, test::ZeroSeeds());
        rc->LoadStartClass(SharedText(std::move(list)));
        return *rc;
    }
    // Calls the whole pass; true when every name came exactly once.
    bool CallsEveryNameOnce(RollCall& r, std::size_t names) {
        // Counts every name written since the view was made, so flash and clock must be off and
        // nobody called before.
        for (std::size_t i = 0; i < names; ++i) {
            r.N11Click();
            clock.AdvanceBy(1000);
        }
        std::set<std::string> seen;
        const Calls called = Names();
        for (const auto& c : called) seen.insert(c.second);
        // Both sizes are needed: the set shows that no name is missing or doubled, the list that
        // nothing else was written to the label.
        return seen.size() == names && called.size() == names;
    }
};

TEST_F(StartClassTest, LargeClassCalledBeforeItsPassIsBuiltCallsTheWholeClass) {
    // The smallest class whose pass is put off; one name fewer has it at once.
    const std::size_t n = RollCall::kPassLaterFrom;
    RollCall& r = MakeStart(n);
    EXPECT_EQ(state.NameList.size(), n);
    EXPECT_TRUE(state.CallOrder.empty());
    EXPECT_TRUE(CallsEveryNameOnce(r, n));
    EXPECT_EQ(state.CallOrder.size(), n);  // the next pass, drawn as the last one ended
}

TEST_F(StartClassTest, LargeClassWithAFlashFirst) {
    state.FlashEffect = true;
    const std::size_t n = RollCall::kPassLaterFrom;
    RollCall& r = MakeStart(n);
    r.N11Click();
    // The click builds the pass before the first flash tick, not when the name is finally called.
    EXPECT_EQ(state.CallOrder.size(), n);
    clock.AdvanceBy(1200);  // five flashed names, then the call
    ASSERT_EQ(Names().size(), 6u);
    EXPECT_EQ(state.CallPos, 1);
}

// EnsurePass does its work once. Called again in the middle of a pass it must leave the order
// alone, or names already called could come again.
TEST_F(StartClassTest, PassBuiltAfterTheFirstFrameIsNotBuiltAgain) {
    const std::size_t n = RollCall::kPassLaterFrom;
    RollCall& r = MakeStart(n);
    r.EnsurePass();
    const std::vector<int32_t> pass = state.CallOrder;
    ASSERT_EQ(pass.size(), n);
    r.N11Click();
    r.EnsurePass();
    EXPECT_EQ(state.CallOrder, pass);
    EXPECT_EQ(Names().back().second, std::string(state.NameList[std::size_t(pass[0])]));
}

TEST_F(StartClassTest, SmallClassHasItsPassAtOnce) {
    MakeStart(RollCall::kPassLaterFrom - 1);
    EXPECT_EQ(state.CallOrder.size(), RollCall::kPassLaterFrom - 1);
}

}  // namespace
}  // namespace mivo
