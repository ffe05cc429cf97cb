/*
 * Two separate generators set from one seed: Next and NextBelow advance one state, NextUnit the
 * other.
 */
#include "framework/threads/KRRandom.h"

#include "platform/Clock.h"

#include <ctime>

namespace {

// The run-time's millisecond clock.
uint32_t ClockValue() { return static_cast<uint32_t>(platform::MonotonicMilliseconds()); }

}  // namespace

void cKRRandom::Seed(uint32_t seed) {
    if (seed == kSeedFromClock) {
        uint32_t clock = ClockValue();
        // Copies the clock's low half into the high half: 0x1234 becomes 0x12341234.
        seed = static_cast<uint32_t>(std::time(nullptr)) ^ (clock | (clock << 16));
    }
    mState = seed;
    mUnitState = seed;
}

uint32_t cKRRandom::Next() {
    uint64_t full = uint64_t(mState) * 1103515245u + 12345u;
    mState = static_cast<uint32_t>(full);
    // Returns bits 16 to 47, including carry the stored state drops.
    return static_cast<uint32_t>(full >> 16);
}

uint32_t cKRRandom::NextBelow(uint32_t n) {
    if (n == 0) return 0;
    // Scales instead of taking a remainder: 0x80000000 with n = 10 gives 5, and the result stays
    // below n.
    return static_cast<uint32_t>((uint64_t(Next()) * n) >> 32);
}

double cKRRandom::NextUnit() {
    // Zero times anything stays zero, which would repeat 0.5 forever.
    if (mUnitState == 0) mUnitState = ClockValue();
    mUnitState *= 663608941u;
    // A signed 32-bit value scaled to [-0.5, 0.5) and moved up: never reaches 1.
    return static_cast<int32_t>(mUnitState) * (1.0 / 4294967296.0) + 0.5;
}

cKRRandom& KRGetGlobalRandom() {
    static cKRRandom random(cKRRandom::kSeedFromClock);
    return random;
}
