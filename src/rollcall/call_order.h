// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own random generator and the order of a pass.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "settings/name_list.h"

namespace mivo {

struct RunState;

// Where a fresh seed comes from. On Linux: the low 32 bits of CLOCK_MONOTONIC in
// nanoseconds (or, if that fails, milliseconds since boot) plus the process id halved,
// a half going to the even neighbour.
struct SeedSource {
    std::function<bool(uint32_t&)> counter;  // high-resolution counter; false when unavailable
    std::function<uint32_t()> tickCount;     // milliseconds since boot
    std::function<uint32_t()> processId;
};
SeedSource SystemSeedSource();
uint32_t HalfToEven(uint32_t pid);

class CallRandom {
public:
    explicit CallRandom(SeedSource seeds = SystemSeedSource()) : seeds_(std::move(seeds)) {}
    // Advances the state; floor(state * n / 2^32), 0 when n is 0.
    uint32_t RandomBelow(uint32_t n);
    void SeedRandom();
    uint32_t RandomState = 0;

private:
    SeedSource seeds_;
};

// Refills state.CallOrder for a new pass: 0..n-1 in stored order, or drawn without
// replacement by deletion (seeding the generator first). CallPos is not touched.
void BuildCallOrder(RunState& state, CallRandom& random, bool keepStoredOrder);

// Clears NameList, fills it by the split rule from `classList`, sets CallPos to 0 and
// builds a new pass with state.Sequential.
void LoadClassNames(RunState& state, CallRandom& random, std::string_view classList);
// The same with the text kept, not copied.
void LoadClassNames(RunState& state, CallRandom& random, SharedText classList);

}  // namespace mivo
