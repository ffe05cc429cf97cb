#include "fonts/scaler/ScalerFixed.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace nKRScaler {

namespace {

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

int32_t WithSign(uint64_t magnitude, bool negative) {
    const uint32_t m = uint32_t(magnitude);
    return int32_t(negative ? 0u - m : m);
}

int32_t SaturateLength(int64_t length) { return int32_t(std::min<int64_t>(length, INT32_MAX)); }

}  // namespace

int32_t FixedMul(int32_t a, int32_t b) {
    return WithSign((uint64_t(Magnitude(a)) * Magnitude(b)) >> 16, (a < 0) != (b < 0));
}

int32_t Mul26Dot6(int32_t a, int32_t b) {
    return WithSign((uint64_t(Magnitude(a)) * Magnitude(b)) >> 6, (a < 0) != (b < 0));
}

int32_t Mul2Dot14(int32_t a, int32_t c) {
    return WithSign((uint64_t(Magnitude(a)) * Magnitude(c) + 8192) >> 14, (a < 0) != (c < 0));
}

int32_t FixedDiv(int32_t a, int32_t b) {
    const bool negative = (a < 0) != (b < 0);
    const uint32_t ua = Magnitude(a);
    uint32_t ub = Magnitude(b);
    if (ub == 0) return a < 0 ? INT32_MIN + 1 : INT32_MAX;
    const uint32_t quotient = ua / ub;
    uint32_t remainder = ua % ub;
    // Keeps remainder * 65536 within 32 bits, as the scaler has always computed it.
    while (remainder > 0xFFFF) {
        remainder >>= 1;
        ub >>= 1;
    }
    return WithSign((quotient << 16) + (remainder << 16) / ub, negative);
}

int32_t FixedSine(int32_t angle) {
    const int64_t a = std::clamp<int64_t>(angle, 0, int64_t(90) << 16);
    const int64_t x = a / 90 - 0x8000;
    const int64_t c = (x * x) >> 15;
    const int64_t xc = (x * c) >> 15;
    const int64_t result = 46343 + ((18198 * x) >> 14) - ((14284 * c) >> 15) - ((3742 * xc) >> 15) +
                           ((711 * ((c * c) >> 15)) >> 15) + ((114 * ((c * xc) >> 15)) >> 15);
    return int32_t(std::clamp<int64_t>(result, 0, kFixedOne));
}

// A length beyond the 16.16 range saturates at its largest value; below it, every estimate
// is held to that range, so no sum of the iteration overflows.
int32_t VectorLength(int32_t a, int32_t b) {
    if (a == 0) return SaturateLength(Magnitude(b));
    if (b == 0) return SaturateLength(Magnitude(a));
    const uint64_t ma = Magnitude(a), mb = Magnitude(b);
    // Each square is at most 2^62, so their sum fits.
    if (ma * ma + mb * mb >= uint64_t(INT32_MAX) * uint64_t(INT32_MAX)) return INT32_MAX;
    int32_t r = SaturateLength(int64_t(std::max(ma, mb) + std::min(ma, mb) / 2));
    for (int round = 0; round < 3; ++round)
        r = SaturateLength((int64_t(FixedMul(a, FixedDiv(a, r))) + FixedMul(b, FixedDiv(b, r)) + r + 1) / 2);
    return r;
}

}  // namespace nKRScaler
