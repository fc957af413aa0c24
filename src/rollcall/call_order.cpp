// SPDX-License-Identifier: GPL-3.0-or-later
#include "call_order.h"

#include <array>
#include <bit>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>
#endif

#include "settings/run_state.h"
#include "settings/values.h"

namespace mivo {

#ifdef _WIN32
SeedSource SystemSeedSource() {
    SeedSource s;
    s.counter = [](uint32_t& value) {
        LARGE_INTEGER count{};
        if (!QueryPerformanceCounter(&count)) return false;
        value = static_cast<uint32_t>(count.QuadPart);
        return true;
    };
    s.tickCount = [] { return static_cast<uint32_t>(GetTickCount()); };
    s.processId = [] { return static_cast<uint32_t>(GetCurrentProcessId()); };
    return s;
}
#else
SeedSource SystemSeedSource() {
    SeedSource s;
    s.counter = [](uint32_t& value) {
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
        value = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000000u +
                                      static_cast<uint64_t>(ts.tv_nsec));
        return true;
    };
    s.tickCount = [] {
        timespec ts{};
        if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
            return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                         static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
        struct sysinfo info {};
        if (sysinfo(&info) == 0) return static_cast<uint32_t>(static_cast<uint64_t>(info.uptime) * 1000u);
        return 0u;
    };
    s.processId = [] { return static_cast<uint32_t>(getpid()); };
    return s;
}
#endif

uint32_t HalfToEven(uint32_t pid) {
    const uint32_t half = pid / 2;
    // An odd pid lies half-way between half and half + 1: take the even one.
    return (pid & 1u) && (half & 1u) ? half + 1 : half;
}

uint32_t CallRandom::RandomBelow(uint32_t n) {
    RandomState = RandomState * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(RandomState) * n) >> 32);
}

void CallRandom::SeedRandom() {
    uint32_t value = 0;
    if (!seeds_.counter || !seeds_.counter(value)) value = seeds_.tickCount ? seeds_.tickCount() : 0u;
    RandomState = value + HalfToEven(seeds_.processId ? seeds_.processId() : 0u);
}

namespace {

// Which of 0..n-1 are still to be drawn: one bit per index, above them a tree of nodes
// of 16 children, each node holding the running counts of its children. The r-th
// remaining index is found through one cache line per level (four levels for half a
// million names), the same draw as deleting entry r from a list without moving the
// entries behind it.
class RemainingIndices {
public:
    explicit RemainingIndices(size_t n) : words_((n + 63) / 64, ~uint64_t{0}) {
        if (n % 64) words_.back() = (uint64_t{1} << (n % 64)) - 1;
        std::vector<uint32_t> counts(words_.size());
        for (size_t i = 0; i < words_.size(); ++i) counts[i] = PopCount(words_[i]);
        do {  // bottom up, until one node holds everything
            std::vector<Node> level((counts.size() + kFan - 1) / kFan);
            std::vector<uint32_t> totals(level.size());
            for (size_t i = 0; i < level.size(); ++i) {
                uint32_t sum = 0;
                for (size_t j = 0; j < kFan; ++j) {
                    const size_t child = i * kFan + j;
                    // Past the last child: a count no draw ever reaches.
                    if (child < counts.size()) sum += counts[child];
                    level[i].running[j / 4][j % 4] = child < counts.size() ? sum : UINT32_MAX;
                }
                totals[i] = sum;
            }
            levels_.push_back(std::move(level));
            counts = std::move(totals);
        } while (counts.size() > 1);
    }

    // Removes and returns the r-th (0-based) index still present; r < count left.
    size_t Take(uint32_t r) {
        size_t at = 0;  // the node on the current level, at the end the word
        uint32_t rest = r;
        for (size_t k = levels_.size(); k-- > 0;) {
            Node& node = levels_[k][at];
            // The child holding it: how many running counts are <= rest. Each compare
            // gives -1 per lane; the sums are counts of children passed. No branches: which
            // way a draw goes is a coin toss, which a branch predictor loses.
            const Lanes want = {rest, rest, rest, rest};
            Lanes* run = node.running;
            const auto passed = (run[0] <= want) + (run[1] <= want) + (run[2] <= want) + (run[3] <= want);
            const uint32_t child = -static_cast<uint32_t>(passed[0] + passed[1] + passed[2] + passed[3]);
            const uint32_t before = (child - 1) % kFan;
            rest -= run[before / 4][before % 4] & -static_cast<uint32_t>(child != 0);
            // One fewer below this child, so one fewer in its running count and the later ones.
            const Lanes from = {child, child, child, child};
            for (uint32_t q = 0; q < 4; ++q) run[q] += kIndex[q] >= from;
            at = at * kFan + child;
        }
        const unsigned bit = SetBit(words_[at], rest);
        words_[at] &= ~(uint64_t{1} << bit);
        return at * 64 + bit;
    }

private:
    static constexpr size_t kFan = 16;
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    struct alignas(64) Node {
        Lanes running[kFan / 4];  // lane j: children 0..j together
    };
    static constexpr Lanes kIndex[4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};

    static constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    // The set bits of each byte, in that byte (no popcount instruction in a baseline build).
    static uint64_t ByteCounts(uint64_t w) {
        w -= (w >> 1) & 0x5555555555555555ull;
        w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
        return (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    }
    static uint32_t PopCount(uint64_t w) { return static_cast<uint32_t>((ByteCounts(w) * kOnes) >> 56); }
    // Position of the k-th (0-based) set bit of w; k < the bits set. Without branches: the
    // byte it is in from the bytes' running counts, the bit from a table of each byte value.
    static unsigned SetBit(uint64_t w, uint32_t k) {
        static constexpr auto kSelect = [] {
            std::array<std::array<uint8_t, 8>, 256> select{};
            for (unsigned b = 0; b < 256; ++b)
                for (unsigned bit = 0, n = 0; bit < 8; ++bit)
                    if (b >> bit & 1) select[b][n++] = static_cast<uint8_t>(bit);
            return select;
        }();
        const uint64_t running = ByteCounts(w) * kOnes;  // byte i: bits set in bytes 0..i, <= 64
        // High bit of byte i set where running_i <= k: the bytes wholly before it.
        const uint64_t before = ((k * kOnes | kHighs) - running) & kHighs;
        const unsigned byte = static_cast<unsigned>(((before >> 7) * kOnes) >> 56);
        const uint32_t passed = static_cast<uint32_t>(((running << 8) >> (8 * byte)) & 0xFF);
        return 8 * byte + kSelect[(w >> (8 * byte)) & 0xFF][k - passed];
    }

    std::vector<uint64_t> words_;
    std::vector<std::vector<Node>> levels_;  // levels_[0] above the words, the last one the root
};

}  // namespace

void BuildCallOrder(RunState& state, CallRandom& random, bool keepStoredOrder) {
    const size_t n = state.NameList.size();
    state.CallOrder.clear();
    state.CallOrder.reserve(n);
    if (keepStoredOrder) {
        for (size_t i = 0; i < n; ++i) state.CallOrder.push_back(static_cast<int32_t>(i));
        return;
    }
    random.SeedRandom();
    RemainingIndices remaining(n);
    for (size_t k = n; k > 0; --k)
        state.CallOrder.push_back(static_cast<int32_t>(remaining.Take(random.RandomBelow(static_cast<uint32_t>(k)))));
}

void LoadClassNames(RunState& state, CallRandom& random, std::string_view classList) {
    LoadClassNames(state, random, SharedText(std::string(classList)));
}

void LoadClassNames(RunState& state, CallRandom& random, SharedText classList) {
    state.NameList = NameList::Split(std::move(classList));
    state.CallPos = 0;
    BuildCallOrder(state, random, state.Sequential);
}

}  // namespace mivo
