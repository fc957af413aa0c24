#include "call_order.h"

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

// Which of 0..n-1 are still to be drawn, with the r-th remaining one found in O(log n).
// Gives the same draw as deleting entry r from a list, without moving the entries behind it.
class RemainingIndices {
public:
    explicit RemainingIndices(size_t n) : tree_(n + 1, 0) {
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & -i);
            if (parent <= n) tree_[parent] += tree_[i];
        }
        top_ = 1;
        while (top_ * 2 <= n) top_ *= 2;
    }

    // Removes and returns the r-th (0-based) index still present; r < count left.
    size_t Take(uint32_t r) {
        size_t pos = 0;
        uint32_t rest = r;
        for (size_t step = top_; step > 0; step /= 2) {
            const size_t next = pos + step;
            if (next < tree_.size() && tree_[next] <= rest) {
                pos = next;
                rest -= tree_[next];
            }
        }
        for (size_t i = pos + 1; i < tree_.size(); i += i & -i) tree_[i] -= 1;
        return pos;  // 1-based position pos + 1 is index pos
    }

private:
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
