// SPDX-License-Identifier: GPL-3.0-or-later
#include "rollcall/scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Counts the ticks of one timer and when they came.
struct Ticks {
    explicit Ticks(Timer& t, const Scheduler& s) {
        t.SetHandler([this, &s] { at.push_back(s.NowMs()); });
    }
    std::vector<int64_t> at;
};

struct ChangeCase {
    const char* name;
    std::function<void(Timer&)> change;  // done at 300 ms on a timer of 1000 ms started at 0
    std::vector<int64_t> ticks;          // up to 2500 ms
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class TimerChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(TimerChangeTest, OnlyRealChangesRestartThePeriod) {
    VirtualScheduler clock;
    Timer t(clock, 1000);
    Ticks ticks(t, clock);
    t.Start();
    clock.AdvanceTo(300);
    GetParam().change(t);
    clock.AdvanceTo(2500);
    EXPECT_THAT(ticks.at, ElementsAreArray(GetParam().ticks));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TimerChangeTest,
    ::testing::Values(
        ChangeCase{"StartWhileRunning", [](Timer& t) { t.Start(); }, {1000, 2000}},
        ChangeCase{"SamePeriod", [](Timer& t) { t.SetPeriod(1000); }, {1000, 2000}},
        ChangeCase{"EnableWhileRunning", [](Timer& t) { t.SetEnabled(true); }, {1000, 2000}},
        ChangeCase{"NewPeriod", [](Timer& t) { t.SetPeriod(500); }, {800, 1300, 1800, 2300}},
        ChangeCase{"StopAndStart", [](Timer& t) { t.Stop(); t.Start(); }, {1300, 2300}},
        ChangeCase{"PeriodToZero", [](Timer& t) { t.SetPeriod(0); }, {}},
        ChangeCase{"PeriodNegative", [](Timer& t) { t.SetPeriod(-5); }, {}},
        ChangeCase{"PeriodZeroAndBack", [](Timer& t) { t.SetPeriod(0); t.SetPeriod(1000); }, {1300, 2300}},
        ChangeCase{"Stop", [](Timer& t) { t.Stop(); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimerTest, StoppingAStoppedTimerChangesNothing) {
    VirtualScheduler clock;
    Timer t(clock, 1000);
    Ticks ticks(t, clock);
    t.Stop();
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(clock.Armed(t));
    clock.AdvanceTo(500);
    t.SetPeriod(700);  // a stopped timer only takes the period
    EXPECT_FALSE(clock.Armed(t));
    t.Start();
    clock.AdvanceTo(2000);
    EXPECT_THAT(ticks.at, ElementsAre(1200, 1900));
}

TEST(TimerTest, PeriodZeroRunsButNeverTicks) {
    VirtualScheduler clock;
    Timer t(clock, 0);
    Ticks ticks(t, clock);
    t.Start();
    EXPECT_TRUE(t.Running());
    EXPECT_FALSE(clock.Armed(t));
    clock.AdvanceTo(600000);
    EXPECT_THAT(ticks.at, IsEmpty());
    t.SetPeriod(250);  // running all along, so the new period arms it from now
    clock.AdvanceBy(600);
    EXPECT_THAT(ticks.at, ElementsAre(600250, 600500));
}

// A scheduler that hands the tick to the timer whenever the test says, however late.
class LateScheduler : public Scheduler {
public:
    int64_t NowMs() const override { return now; }
    void Arm(Timer&, int64_t dueMs) override { due = dueMs; }
    void Disarm(Timer&) override { due = -1; }
    // Delivers ticks due up to `end`, each `lag` ms after it is due (the event loop was busy)
    // or when the previous handler is done, whichever is later.
    void RunUntil(Timer& t, int64_t end) {
        while (due >= 0 && due <= end) {
            if (now < due + lag) now = due + lag;
            t.Fire();
        }
    }
    int64_t now = 0;
    int64_t lag = 0;
    int64_t due = -1;
};

TEST(TimerTest, LateOrSlowTicksKeepTheRhythm) {
    LateScheduler clock;
    Timer t(clock, 1000);
    std::vector<int64_t> started;
    t.SetHandler([&] {
        started.push_back(clock.now);
        clock.now += 300;  // the handler takes time
    });
    t.Start();
    clock.lag = 250;
    clock.RunUntil(t, 4000);
    EXPECT_THAT(started, ElementsAre(1250, 2250, 3250, 4250));
}

TEST(TimerTest, MissedTicksAreSkippedNotQueued) {
    LateScheduler clock;
    Timer t(clock, 1000);
    int handled = 0;
    t.SetHandler([&] { ++handled; });
    t.Start();
    ASSERT_EQ(clock.due, 1000);
    clock.now = 3500;  // the tick due at 1000 is delivered only now
    t.Fire();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clock.due, 4000);  // 2000 and 3000 are gone, the rhythm stays on whole seconds
    EXPECT_EQ(t.DueMs(), 4000);
}

TEST(TimerTest, HandlerMayStopOrRePeriodItsTimer) {
    VirtualScheduler clock;
    Timer stops(clock, 100);
    Timer speeds(clock, 1000);
    std::vector<int64_t> a, b;
    stops.SetHandler([&] {
        a.push_back(clock.NowMs());
        if (a.size() == 2) stops.Stop();
    });
    speeds.SetHandler([&] {
        b.push_back(clock.NowMs());
        speeds.SetPeriod(400);
    });
    stops.Start();
    speeds.Start();
    clock.AdvanceTo(2000);
    EXPECT_THAT(a, ElementsAre(100, 200));
    EXPECT_THAT(b, ElementsAre(1000, 1400, 1800));
}

TEST(VirtualSchedulerTest, FiresInDueOrderTiesInArmingOrder) {
    VirtualScheduler clock;
    Timer late(clock, 500), first(clock, 300), second(clock, 300);
    std::vector<std::string> order;
    std::vector<int64_t> at;
    late.SetHandler([&] { order.push_back("late"); at.push_back(clock.NowMs()); });
    first.SetHandler([&] { order.push_back("first"); at.push_back(clock.NowMs()); });
    second.SetHandler([&] { order.push_back("second"); at.push_back(clock.NowMs()); });
    late.Start();
    first.Start();
    second.Start();
    clock.AdvanceTo(600);
    EXPECT_THAT(order, ElementsAre("first", "second", "late", "first", "second"));
    EXPECT_THAT(at, ElementsAre(300, 300, 500, 600, 600));
    EXPECT_EQ(clock.NowMs(), 600);
}

TEST(VirtualSchedulerTest, TimerArmedDuringAnAdvanceFiresInIt) {
    VirtualScheduler clock;
    Timer trigger(clock, 1000), follower(clock, 250);
    std::vector<int64_t> followed;
    trigger.SetHandler([&] {
        trigger.Stop();
        follower.Start();
    });
    follower.SetHandler([&] { followed.push_back(clock.NowMs()); });
    trigger.Start();
    clock.AdvanceTo(1600);
    EXPECT_THAT(followed, ElementsAre(1250, 1500));
    EXPECT_EQ(clock.NowMs(), 1600);
}

TEST(VirtualSchedulerTest, DestroyedTimerLeavesTheQueue) {
    VirtualScheduler clock;
    auto t = std::make_unique<Timer>(clock, 100);
    t->Start();
    t.reset();
    clock.AdvanceTo(1000);  // would touch the freed timer if it were still queued
    EXPECT_EQ(clock.NowMs(), 1000);
}

}  // namespace
}  // namespace mivo
