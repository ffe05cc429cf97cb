// The round states: each works on the magnitude and restores the sign; a non-zero value
// that would change sign rounds to 0 (to the phase for the super states). Magnitudes are
// 64-bit so that no stack value overflows them.
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"

namespace nKRScaler {

namespace {

constexpr int32_t kPeriodUnset = 999;  // the period a selector of 3 stores
// Half, one and two pixels times the square root of 2 over 2, in 2.30.
constexpr int32_t kDiagonalPeriods[3] = {0x16A09E66, 0x2D413CCD, 0x5A82799A};

int32_t WithSign(int32_t v, int64_t magnitude, int32_t whenFlipped) {
    if (v != 0 && magnitude < 0) return v < 0 ? -whenFlipped : whenFlipped;
    return Saturate(v < 0 ? -magnitude : magnitude);
}

int32_t SuperRound(const GraphicsState& gs, int32_t v, bool diagonal) {
    const int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
    int64_t r;
    if (diagonal) {
        // The period as 16.16 pixels keeps the fraction the 26.6 period would lose.
        const int32_t period = gs.superPeriod230 >> 14;
        if (period <= 0) return v;
        const int32_t steps = FixedDiv(Saturate(m + gs.threshold - gs.phase), period) & ~63;  // whole periods * 64
        r = int64_t(gs.phase) + FixedMul(steps, period);
    } else {
        r = gs.phase + ((m + gs.threshold - gs.phase) & int64_t(gs.superMask));
    }
    return WithSign(v, r, gs.phase);
}

}  // namespace

int32_t RoundWith(const GraphicsState& gs, int32_t state, int32_t v) {
    const int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
    switch (state) {
    case kRoundHalfGrid:
        return WithSign(v, (m & ~int64_t(63)) + 32, 32);
    case kRoundGrid:
        return WithSign(v, (m + 32) & ~int64_t(63), 0);
    case kRoundDoubleGrid:
        return WithSign(v, (m + 16) & ~int64_t(31), 0);
    case kRoundDownGrid:
        return WithSign(v, m & ~int64_t(63), 0);
    case kRoundUpGrid:
        return WithSign(v, (m + 63) & ~int64_t(63), 0);
    case kRoundSuper:
        return SuperRound(gs, v, false);
    case kRoundSuper45:
        return SuperRound(gs, v, true);
    default:
        return v;
    }
}

int32_t RoundValue(const GraphicsState& gs, int32_t v) { return RoundWith(gs, gs.roundState, v); }

void SetSuperRound(GraphicsState& gs, int32_t selector, bool diagonal) {
    const int32_t periodBits = (selector >> 6) & 3;
    int32_t period;
    if (diagonal) {
        gs.superPeriod230 = periodBits < 3 ? kDiagonalPeriods[periodBits] : kPeriodUnset;
        period = periodBits < 3 ? (gs.superPeriod230 + 0x800000) >> 24 : kPeriodUnset;
    } else {
        period = periodBits == 0 ? 32 : periodBits == 1 ? 64 : periodBits == 2 ? 128 : kPeriodUnset;
    }
    gs.period = period;
    switch ((selector >> 4) & 3) {
    case 0:
        gs.phase = 0;
        break;
    case 1:
        gs.phase = (period + 2) >> 2;
        break;
    case 2:
        gs.phase = (period + 1) >> 1;
        break;
    default:
        gs.phase = (3 * period + 2) >> 2;
        break;
    }
    const int32_t k = selector & 15;
    gs.threshold = k == 0 ? period - 1 : ((k - 4) * period + 4) >> 3;
    if (!diagonal) gs.superMask = -period;
    gs.roundState = diagonal ? kRoundSuper45 : kRoundSuper;
}

}  // namespace nKRScaler
