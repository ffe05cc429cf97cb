#pragma once
#include <bit>
#include <cstdint>

// Floats compared by their ordered-integer forms: the bit pattern as a signed integer when
// the sign bit is clear, the negative of its low 31 bits when it is set, so neighbouring
// floats differ by 1 and +0 and -0 are both 0. Everything is unsigned wrap-around
// arithmetic, so the answer is the same on every compiler and at every optimisation.
inline uint32_t KRFloatOrderedInt(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t sign = bits >> 31;
    return (((0u - sign) >> 1) ^ bits) + sign;
}

// True when the ordered forms of a and b differ by -32 to 31 (d = k(a) - k(b)).
inline bool KRFloatsAlmostEqual(float a, float b) {
    uint32_t d = KRFloatOrderedInt(a) - KRFloatOrderedInt(b);
    // The arithmetic shift spreads the sign: a d in [-32, 31] leaves only the low five bits.
    uint32_t spread = static_cast<uint32_t>(static_cast<int32_t>(d) >> 26);
    return ((d ^ spread) & ~uint32_t{31}) == 0;
}
