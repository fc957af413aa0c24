// SPDX-License-Identifier: GPL-3.0-or-later
#include "rollcall/call_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "recording_view.h"
#include "settings/run_state.h"

namespace mivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The counter always succeeds here, so the tick count of 0 is never needed. Seeding gives the
// counter plus half the pid: with pid 0 that is the counter itself, and (77, 3) gives 77 + 2 = 79.
SeedSource FixedSeeds(uint32_t counter, uint32_t pid) {
    return {[counter](uint32_t& v) {
                v = counter;
                return true;
            },
            [] { return 0u; }, [pid] { return pid; }};
}

RunState ClassOf(size_t n) {
    RunState state;
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back("n" + std::to_string(i));
    state.NameList = names;
    return state;
}

// Comparing a sorted copy with 0..n-1 catches a repeated, absent or out-of-range index and a wrong
// length in one step.
bool IsPermutation(const std::vector<int32_t>& order, size_t n) {
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    return sorted == expected;
}

TEST(CallRandomTest, FiveDrawsFromStateZero) {
    CallRandom random(FixedSeeds(0, 0));
    std::vector<uint32_t> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(random.RandomBelow(10));
    // The first two states are 1 and 134775814. Remainders by 10 would give 1 and 4, so the
    // expected zeros pin a draw that scales the whole state down to the range.
    EXPECT_THAT(draws, ElementsAre(0, 0, 8, 2, 2));
}

TEST(CallRandomTest, DrawBelowZeroIsZeroAndStillAdvances) {
    CallRandom random(FixedSeeds(0, 0));
    random.RandomState = 0xFFFFFFFFu;
    EXPECT_EQ(random.RandomBelow(0), 0u);
    // 0xFFFFFFFF is -1 modulo 2^32, so the unsigned product wraps and the next state is 1 -
    // 134775813, that is 4160191484. An empty range must still cost one step, or every later draw
    // would shift.
    EXPECT_EQ(random.RandomState, 0xFFFFFFFFu * 134775813u + 1u);
}

TEST(HalfToEvenTest, HalvesRoundToTheEvenNeighbour) {
    // Odd pids fall exactly between two integers: 5 gives 2.5 and goes down to 2, 7 gives 3.5 and
    // goes up to 4. The last row shows the top of the range: 0xFFFFFFFF rounds up to 0x80000000
    // without overflowing.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 4}, {9, 4}, {11, 6},
        {0xFFFFFFFEu, 0x7FFFFFFFu}, {0xFFFFFFFFu, 0x80000000u}, {0xFFFFFFFDu, 0x7FFFFFFEu}};
    for (const auto& [pid, half] : cases) EXPECT_EQ(HalfToEven(pid), half) << "pid " << pid;
}

// `state` is the expected seed: the counter, or the tick count when `counterWorks` is false, plus
// half the pid rounded to even. For example 100 + 2 = 102, and with a failed counter 7 + 2 = 9.
struct SeedCase {
    bool counterWorks;
    uint32_t counter, tick, pid, state;
};

TEST(CallRandomTest, SeedIsCounterOrTickCountPlusHalfThePid) {
    const std::vector<SeedCase> cases = {
        {true, 100, 7, 5, 102},
        {false, 100, 7, 5, 9},
        {true, 0xFFFFFFFFu, 0, 4, 1},  // wraps modulo 2^32
        {false, 0, 0xFFFFFFFEu, 7, 2},
        {true, 0, 999, 0, 0},
    };
    for (const auto& c : cases) {
        CallRandom random({[c](uint32_t& v) {
                               // The value is written even when the counter reports failure, so a
                               // seeding that ignored the return value would give 102 instead of 9
                               // in the second case.
                               v = c.counter;
                               return c.counterWorks;
                           },
                           [c] { return c.tick; }, [c] { return c.pid; }});
        // A non-zero start shows that seeding replaces the state and does not add to it; the last
        // case must end at exactly 0.
        random.RandomState = 12345;
        random.SeedRandom();
        EXPECT_EQ(random.RandomState, c.state) << c.counter << " " << c.tick << " " << c.pid;
    }
}

// The machine's own clocks, read straight: the low 32 bits of the high-resolution counter and
// the milliseconds since boot.
uint32_t MachineCounter() {
#ifdef _WIN32
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<uint32_t>(count.QuadPart);
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // In nanoseconds the low 32 bits wrap about every 4.3 seconds, so two readings can only be
    // ordered when they lie less than half of that apart.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec));
#endif
}
uint32_t MachineTicks() {
#ifdef _WIN32
    return static_cast<uint32_t>(GetTickCount());
#else
    timespec ts{};
    // On Linux this clock also counts time spent suspended, which CLOCK_MONOTONIC leaves out; the
    // bracketing test needs the same clock as the seed source.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
#endif
}
// b is a or comes after it on a 32-bit clock that wraps.
bool NotBefore(uint32_t b, uint32_t a) { return b - a < 0x80000000u; }

// Each value is what the machine's clock said at that moment: between a read of the clock
// before and one after. (Two reads of the counter may well be equal: Windows counts in
// 100 ns steps.)
TEST(SystemSeedSourceTest, ReadsTheMachineClocksAndPid) {
    SeedSource s = SystemSeedSource();
    for (int round = 0; round < 3; ++round) {
        const uint32_t before = MachineCounter();
        uint32_t value = 0;
        ASSERT_TRUE(s.counter(value));
        const uint32_t after = MachineCounter();
        // The wrapped difference keeps this right across a wrap: from 0xFFFFFFF0 to 0x10 is 0x20,
        // well below 0x80000000, while a plain comparison would fail.
        EXPECT_TRUE(NotBefore(value, before) && NotBefore(after, value))
            << before << " <= " << value << " <= " << after;
        const uint32_t ticksBefore = MachineTicks();
        const uint32_t ticks = s.tickCount();
        const uint32_t ticksAfter = MachineTicks();
        EXPECT_TRUE(NotBefore(ticks, ticksBefore) && NotBefore(ticksAfter, ticks))
            << ticksBefore << " <= " << ticks << " <= " << ticksAfter;
    }
    EXPECT_EQ(s.processId(), static_cast<uint32_t>(getpid()));
}

TEST(BuildCallOrderTest, ClassOfFiveFromStateZero) {
    RunState state = ClassOf(5);
    CallRandom random(FixedSeeds(0, 0));
    BuildCallOrder(state, random, false);
    // Drawn by deletion, the ranks are 0, 0, 2, 0, 0: 0 leaves {1,2,3,4}, 1 leaves {2,3,4}, rank 2
    // takes 4, then 2 and 3 follow.
    EXPECT_THAT(state.CallOrder, ElementsAre(0, 1, 4, 2, 3));
}

// The order drawn by deleting entries from a list, one at a time.
std::vector<int32_t> OrderByDeletion(size_t n, uint32_t state) {
    CallRandom random(FixedSeeds(0, 0));
    random.RandomState = state;
    std::vector<int32_t> scratch(n);
    std::iota(scratch.begin(), scratch.end(), 0);
    std::vector<int32_t> order;
    // The last draw, below 1, can only be 0 but is still made, so the generator takes exactly n
    // steps.
    for (size_t k = n; k > 0; --k) {
        const uint32_t r = random.RandomBelow(static_cast<uint32_t>(k));
        order.push_back(scratch[r]);
        // Erasing keeps the remaining indices ascending, so r is a rank among those left. Swapping
        // in the last entry would be faster but give another order.
        scratch.erase(scratch.begin() + r);
    }
    return order;
}

TEST(BuildCallOrderTest, SameOrderAsDrawingByDeletion) {
    // The fixed seed makes every run try the same classes, so a failure can be repeated.
    std::mt19937 pick(20240901);
    for (int round = 0; round < 400; ++round) {
        const uint32_t seed = static_cast<uint32_t>(pick());
        // The first 40 rounds cover every size from 0 to 39; later ones go up to 299, and each
        // tenth up to 4,999, since deletion from a list costs quadratic time.
        const size_t n = round < 40 ? size_t(round) : pick() % (round % 10 == 0 ? 5000 : 300);
        RunState state = ClassOf(n);
        // With pid 0 the seeded state is exactly `seed`, the state that OrderByDeletion starts
        // from.
        CallRandom random(FixedSeeds(seed, 0));
        BuildCallOrder(state, random, false);
        ASSERT_EQ(state.CallOrder, OrderByDeletion(n, seed)) << "n " << n << " seed " << seed;
    }
}

// The same draws for classes too large for a list, through an order-statistics tree of the
// standard library's extensions.
std::vector<int32_t> OrderByRank(size_t n, uint32_t state) {
    using Tree = __gnu_pbds::tree<int32_t, __gnu_pbds::null_type, std::less<int32_t>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    CallRandom random(FixedSeeds(0, 0));
    random.RandomState = state;
    Tree left;
    for (size_t i = 0; i < n; ++i) left.insert(static_cast<int32_t>(i));
    std::vector<int32_t> order;
    for (size_t k = n; k > 0; --k) {
        // find_by_order counts from 0 and finds the r-th smallest index left, the same entry as
        // scratch[r] in OrderByDeletion, but in logarithmic time.
        auto it = left.find_by_order(random.RandomBelow(static_cast<uint32_t>(k)));
        order.push_back(*it);
        left.erase(it);
    }
    return order;
}

// Sizes at the edges of a 64-name word and of each 16-way level above it (1,024, 16,384 and
// 262,144 names), where an off-by-one in the tree would show.
TEST(BuildCallOrderTest, SameOrderAsDrawingByRankAtTheTreesEdges) {
    for (size_t n : {63u, 64u, 65u, 1023u, 1024u, 1025u, 16383u, 16384u, 16385u, 262143u, 262144u, 262145u,
                     300001u}) {
        // The cast keeps the low 32 bits of the product, which gives each size its own repeatable
        // seed.
        const uint32_t seed = static_cast<uint32_t>(n * 2654435761u);
        RunState state = ClassOf(n);
        CallRandom random(FixedSeeds(seed, 0));
        BuildCallOrder(state, random, false);
        ASSERT_EQ(state.CallOrder, OrderByRank(n, seed)) << "n " << n;
    }
}

TEST(BuildCallOrderTest, HundredThousandNames) {
    RunState state = ClassOf(100000);
    CallRandom random(FixedSeeds(77, 3));
    BuildCallOrder(state, random, false);
    EXPECT_TRUE(IsPermutation(state.CallOrder, 100000));
    EXPECT_NE(state.CallOrder.front(), 0);  // actually shuffled
}

TEST(BuildCallOrderTest, StoredOrderLeavesTheGeneratorAlone) {
    for (size_t n : {0u, 1u, 4u}) {
        RunState state = ClassOf(n);
        // Leftovers of the wrong length and values must be replaced, even by an empty order when
        // there are no names.
        state.CallOrder = {9, 9};
        state.CallPos = 3;
        CallRandom random(FixedSeeds(0, 0));
        random.RandomState = 4242;
        BuildCallOrder(state, random, true);
        std::vector<int32_t> expected(n);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(state.CallOrder, expected);
        // Seeding would have set 0 and a draw would have stepped the state, so 4242 shows that
        // neither happened.
        EXPECT_EQ(random.RandomState, 4242u);
        // Building the order leaves the position to the caller; LoadClassNames is what sets it
        // back to 0.
        EXPECT_EQ(state.CallPos, 3);
    }
}

TEST(BuildCallOrderTest, ShuffleOfNoneOrOneStillSeeds) {
    for (size_t n : {0u, 1u}) {
        RunState state = ClassOf(n);
        state.CallOrder = {5};
        CallRandom random(FixedSeeds(1000, 0));
        BuildCallOrder(state, random, false);
        EXPECT_EQ(state.CallOrder, std::vector<int32_t>(n, 0));
        // No names means a seed and no draw; one name adds the single draw below 1, which advances
        // the state once.
        EXPECT_EQ(random.RandomState, n == 0 ? 1000u : 1000u * 134775813u + 1u);
    }
}

TEST(LoadClassNamesTest, ReplacesTheClassAndStartsAPass) {
    RunState state;
    state.NameList = {"old"};
    state.CallOrder = {0};
    state.CallPos = 3;
    state.Sequential = true;
    CallRandom random(test::ZeroSeeds());
    LoadClassNames(state, random, "|Ann|Bo|Ann|Cy");
    // The leading separator yields no empty name, and the repeated "Ann" stays as two entries
    // because the order holds indices, not names.
    EXPECT_THAT(state.NameList, ElementsAre("Ann", "Bo", "Ann", "Cy"));
    EXPECT_THAT(state.CallOrder, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(state.CallPos, 0);

    state.Sequential = false;
    state.CallPos = 2;
    LoadClassNames(state, random, "|A|B|C|D|E");
    // Zero seeds give the same shuffle as ClassOfFiveFromStateZero.
    EXPECT_THAT(state.CallOrder, ElementsAre(0, 1, 4, 2, 3));
    EXPECT_EQ(state.CallPos, 0);

    // An empty list means no names at all, not one empty name, and the old order and position must
    // go with it.
    LoadClassNames(state, random, "");
    EXPECT_THAT(state.NameList, IsEmpty());
    EXPECT_THAT(state.CallOrder, IsEmpty());
    EXPECT_EQ(state.CallPos, 0);
}

}  // namespace
}  // namespace mivo
