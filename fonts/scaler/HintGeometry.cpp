// The interpreter's geometry: projections on the projection and dual vectors, the point
// mover along the freedom vector, vectors between points, the font-unit scaling and the
// stretch of non-square sizes.
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"

#include <cmath>
#include <cstdlib>

namespace nKRScaler {

namespace {

// Below this the dot product is taken as 1.0, so that a freedom vector nearly
// perpendicular to the projection vector still moves points.
constexpr int32_t kSmallestDotProduct = 1024;

int32_t ProjectX(const HintInterpreter&, int32_t dx, int32_t) { return dx; }
int32_t ProjectY(const HintInterpreter&, int32_t, int32_t dy) { return dy; }
// The 2.14 dot product rounded once over the whole sum: rounding each term apart drifts
// by a unit on diagonal vectors.
int32_t Dot14(int32_t dx, int32_t dy, int32_t px, int32_t py) {
    const int64_t sum = int64_t(dx) * px + int64_t(dy) * py;
    return int32_t((sum + 0x2000 + (sum < 0 ? -1 : 0)) >> 14);
}
int32_t ProjectGeneral(const HintInterpreter& in, int32_t dx, int32_t dy) { return Dot14(dx, dy, in.proj.x, in.proj.y); }
int32_t DualProjectGeneral(const HintInterpreter& in, int32_t dx, int32_t dy) {
    return Dot14(dx, dy, in.dual.x, in.dual.y);
}

void MoveX(HintInterpreter&, HintZone* z, int32_t p, int32_t d) {
    z->curX[p] = ClampCoordinate(int64_t(z->curX[p]) + d);
    z->touch[p] |= kTouchX;
}
void MoveY(HintInterpreter&, HintZone* z, int32_t p, int32_t d) {
    z->curY[p] = ClampCoordinate(int64_t(z->curY[p]) + d);
    z->touch[p] |= kTouchY;
}
void MoveGeneral(HintInterpreter& in, HintZone* z, int32_t p, int32_t d) {
    int32_t dx, dy;
    ShiftFor(in, d, &dx, &dy);
    if (in.free.x != 0) {
        z->curX[p] = ClampCoordinate(int64_t(z->curX[p]) + dx);
        z->touch[p] |= kTouchX;
    }
    if (in.free.y != 0) {
        z->curY[p] = ClampCoordinate(int64_t(z->curY[p]) + dy);
        z->touch[p] |= kTouchY;
    }
}

}  // namespace

int32_t Mul14(int32_t v, int32_t c) { return Mul2Dot14(v, c); }

int32_t MulDivRounded(int64_t a, int64_t b, int64_t c) {
    const bool negative = (a < 0) != (b < 0) ? c > 0 : c < 0;
    const uint64_t ma = a < 0 ? 0 - uint64_t(a) : uint64_t(a), mb = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
    const uint64_t mc = c < 0 ? 0 - uint64_t(c) : uint64_t(c);
    if (ma <= UINT32_MAX && mb <= UINT32_MAX && mc <= UINT32_MAX) {  // the usual case, without 128-bit division
        const uint64_t q = (ma * mb + mc / 2) / mc;
        const int64_t r = negative ? -int64_t(q) : int64_t(q);
        return int32_t(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
    }
    const __int128 ua = a < 0 ? -__int128(a) : a, ub = b < 0 ? -__int128(b) : b, uc = c < 0 ? -__int128(c) : c;
    const __int128 q = (ua * ub + uc / 2) / uc;
    const __int128 r = negative ? -q : q;
    return int32_t(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

void VectorsChanged(HintInterpreter& in) {
    int32_t dot = int32_t((int64_t(in.proj.x) * in.free.x + int64_t(in.proj.y) * in.free.y) >> 14);
    if (dot > -kSmallestDotProduct && dot < kSmallestDotProduct) dot = dot < 0 ? -kOne2Dot14 : kOne2Dot14;
    in.fDotP = dot;
    const bool projX = in.proj.x == kOne2Dot14 && in.proj.y == 0;
    const bool projY = in.proj.x == 0 && in.proj.y == kOne2Dot14;
    in.project = projX ? ProjectX : projY ? ProjectY : ProjectGeneral;
    const bool dualX = in.dual.x == kOne2Dot14 && in.dual.y == 0;
    const bool dualY = in.dual.x == 0 && in.dual.y == kOne2Dot14;
    in.dualProject = dualX ? ProjectX : dualY ? ProjectY : DualProjectGeneral;
    const bool freeX = in.free.x == kOne2Dot14 && in.free.y == 0;
    const bool freeY = in.free.x == 0 && in.free.y == kOne2Dot14;
    in.move = freeX && projX ? MoveX : freeY && projY ? MoveY : MoveGeneral;
}

void ShiftFor(const HintInterpreter& in, int32_t d, int32_t* dx, int32_t* dy) {
    // d f / (p . f) in one rounded step; a 16.16 ratio first loses a unit on long moves.
    *dx = MulDivRounded(d, in.free.x, in.fDotP);
    *dy = MulDivRounded(d, in.free.y, in.fDotP);
}

Vector2 VectorBetween(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return {0, 0};
    // The unit vector to 16.16 precision, then truncated to 2.14.
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    return {int32_t(std::lround(dx / length * kFixedOne) / 4), int32_t(std::lround(dy / length * kFixedOne) / 4)};
}

// Scales the magnitude and restores the sign, so that a distance and its mirror image
// round alike: -31.5 pixels must not become -31 while 31.5 becomes 32.
// The same scaling as the outline's, in 64 bits, since programs hand it any value.
int32_t ScaleFontUnits(const HintContext* ctx, int32_t v) {
    const ScaleDescriptor& d = ctx->scale;
    const int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
    int64_t r;
    switch (d.kind) {
    case 0:
        r = (d.rounding + d.multiplier * m) >> d.shift;
        break;
    case 1:
        r = d.divisor ? (d.rounding + d.multiplier * m) / d.divisor : 0;
        break;
    default:
        r = FixedMul(d.factor, Saturate(m));
        break;
    }
    return Saturate(v < 0 ? -r : r);
}

int32_t StretchAlongProjection(const HintInterpreter& in) {
    const HintContext* c = in.ctx;
    if (in.proj.y == 0) return c->xRatio;
    if (in.proj.x == 0) return c->yRatio;
    const int32_t px = Mul14(in.proj.x, in.proj.x), py = Mul14(in.proj.y, in.proj.y);  // 2.14 squares
    return Mul14(c->xRatio, px) + Mul14(c->yRatio, py);
}

namespace {
int32_t StretchValue(const HintInterpreter& in, int32_t v) {
    return Saturate((int64_t(FixedMul(Saturate(2 * int64_t(v)), StretchAlongProjection(in))) + 1) >> 1);
}
}  // namespace

int32_t ReadCvt(const HintInterpreter& in, int32_t index) {
    const HintContext* c = in.ctx;
    if (index < 0 || index >= c->cvtCount) index = 0;
    if (c->cvtCount == 0) return 0;
    return in.stretched ? StretchValue(in, c->cvt[index]) : c->cvt[index];
}

int32_t SingleWidth(const HintInterpreter& in) {
    return in.stretched ? StretchValue(in, in.gs->singleWidth) : in.gs->singleWidth;
}

int32_t CurrentPpem(const HintInterpreter& in) {
    if (!in.stretched) return in.ctx->ppem;
    return (FixedMul(2 * in.ctx->ppem, StretchAlongProjection(in)) + 1) >> 1;
}

}  // namespace nKRScaler
