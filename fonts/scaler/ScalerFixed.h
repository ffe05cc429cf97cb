#pragma once
// Fixed-point arithmetic shared by every stage of the scaler: 16.16 for scales, ratios
// and PostScript values, 26.6 for device coordinates, 2.14 for unit vectors. Each
// operation works on magnitudes and restores the sign, so results truncate toward zero
// unless rounding is stated.
#include <cstdint>

namespace nKRScaler {

inline constexpr int32_t kFixedOne = 0x10000;   // 1.0 in 16.16
inline constexpr int32_t kPixelOne = 64;        // one pixel in 26.6
inline constexpr int32_t kUnitVectorOne = 0x4000;  // 1.0 in 2.14

int32_t FixedMul(int32_t a, int32_t b);       // a * b / 65536
int32_t Mul26Dot6(int32_t a, int32_t b);      // a * b / 64
int32_t Mul2Dot14(int32_t a, int32_t c);      // (a * c + 8192) / 16384, rounded
// a / b in 16.16. Division by zero saturates to the largest magnitude with a's sign.
int32_t FixedDiv(int32_t a, int32_t b);
// Sine of a 16.16 angle in degrees clamped to 0..90, in 16.16 at most 1.0.
int32_t FixedSine(int32_t angle);
// Length of the vector (a, b) in the units of a and b.
int32_t VectorLength(int32_t a, int32_t b);
// Sums and negations of values taken from font programs wrap instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }

}  // namespace nKRScaler
