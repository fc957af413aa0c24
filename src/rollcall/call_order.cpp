#include "call_order.h"

#include <array>
#include <bit>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include "settings/run_state.h"
#include "settings/values.h"

namespace mivo {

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

// Which of 0..n-1 are still to be drawn: one bit per index, and a Fenwick tree of the
// counts of the 64-index words, small enough to stay in the cache for large classes.
// The r-th remaining one is found in O(log n), the same draw as deleting entry r from a
// list, without moving the entries behind it.
class RemainingIndices {
public:
    explicit RemainingIndices(size_t n) : words_((n + 63) / 64, ~uint64_t{0}), tree_(words_.size() + 1, 0) {
        if (n % 64) words_.back() = (uint64_t{1} << (n % 64)) - 1;
        for (size_t i = 1; i < tree_.size(); ++i) {
            tree_[i] += static_cast<uint32_t>(std::popcount(words_[i - 1]));
            const size_t parent = i + (i & -i);
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
        while (top_ * 2 <= words_.size()) top_ *= 2;
    }

    // Removes and returns the r-th (0-based) index still present; r < count left.
    size_t Take(uint32_t r) {
        size_t word = 0;  // words before the one holding it
        uint32_t rest = r;
        // Without branches: which way each step goes is a coin toss, which a branch
        // predictor loses.
        for (size_t step = top_; step > 0; step /= 2) {
            const size_t next = word + step;
            const uint32_t count = next < tree_.size() ? tree_[next] : UINT32_MAX;
            const bool on = count <= rest;
            word += on ? step : 0;
            rest -= on ? count : 0;
        }
        const unsigned bit = SetBit(words_[word], rest);
        words_[word] &= ~(uint64_t{1} << bit);
        for (size_t i = word + 1; i < tree_.size(); i += i & -i) tree_[i] -= 1;
        return word * 64 + bit;
    }

private:
    // Position of the k-th (0-based) set bit of w, a byte at a time (a table, since a
    // baseline x86-64 build has no popcount instruction).
    static unsigned SetBit(uint64_t w, uint32_t k) {
        static constexpr auto kBits = [] {
            std::array<uint8_t, 256> bits{};
            for (unsigned b = 0; b < 256; ++b) bits[b] = static_cast<uint8_t>(std::popcount(b));
            return bits;
        }();
        unsigned base = 0;
        for (unsigned c; k >= (c = kBits[w & 0xFF]); w >>= 8, base += 8) k -= c;
        for (; k > 0; --k) w &= w - 1;
        return base + static_cast<unsigned>(std::countr_zero(w));
    }

    std::vector<uint64_t> words_;
    std::vector<uint32_t> tree_;
    size_t top_ = 1;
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
    state.NameList = SplitClassList(classList);
    state.CallPos = 0;
    BuildCallOrder(state, random, state.Sequential);
}

}  // namespace mivo
