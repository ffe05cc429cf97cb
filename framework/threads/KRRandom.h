#pragma once
#include <cstdint>

// The framework's pseudo-random generator: a linear congruential generator for integers
// and a separate multiplicative generator for values in [0, 1). Not locked: one thread
// uses a generator at a time.
class cKRRandom {
public:
    static constexpr uint32_t kSeedFromClock = 0xFFFFFFFFu;

    explicit cKRRandom(uint32_t seed = kSeedFromClock) { Seed(seed); }

    // kSeedFromClock takes the time in seconds XOR (clock | clock << 16); both
    // generators start from the seed.
    void Seed(uint32_t seed);
    // Bits 16 to 47 of state * 1103515245 + 12345; the state keeps the low 32 bits.
    uint32_t Next();
    // In [0, n); 0 (without using the generator) when n is 0.
    uint32_t NextBelow(uint32_t n);
    // In [low, high).
    uint32_t NextInRange(uint32_t low, uint32_t high) { return low + NextBelow(high - low); }
    // In [0, 1); the multiplicative generator starts from the clock when its state is 0.
    double NextUnit();
    double NextUnitRange(double low, double high) { return low + NextUnit() * (high - low); }

    uint32_t GetState() const { return mState; }
    uint32_t GetUnitState() const { return mUnitState; }

private:
    uint32_t mState = 0;
    uint32_t mUnitState = 0;
};

// The process-wide generator, seeded from the clock on first use.
cKRRandom& KRGetGlobalRandom();
