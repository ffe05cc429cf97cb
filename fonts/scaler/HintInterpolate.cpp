// Instructions that move groups of points from references: the shifts (SHP, SHC, SHZ,
// SHPIX), interpolation between reference points (IP) and of untouched points (IUP).
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"

#include <utility>

namespace nKRScaler {

namespace {

void ShiftPoint(const HintInterpreter& in, HintZone* z, int32_t p, int32_t dx, int32_t dy, bool touch) {
    if (in.free.x != 0) {
        z->curX[p] = ClampCoordinate(int64_t(z->curX[p]) + dx);
        if (touch) z->touch[p] |= kTouchX;
    }
    if (in.free.y != 0) {
        z->curY[p] = ClampCoordinate(int64_t(z->curY[p]) + dy);
        if (touch) z->touch[p] |= kTouchY;
    }
}

struct Reference {
    HintZone* zone;
    int32_t point;
};

// The reference point of the shifts and its displacement turned into an x and y shift.
Reference ShiftReference(HintInterpreter& in, int32_t* dx, int32_t* dy) {
    const Reference r = (in.opcode & 1) ? Reference{in.zp0, in.rp1} : Reference{in.zp1, in.rp2};
    CheckPoint(r.zone, r.point);
    const int32_t d = Project(in, r.zone->curX[r.point] - r.zone->orgX[r.point],
                              r.zone->curY[r.point] - r.zone->orgY[r.point]);
    ShiftFor(in, d, dx, dy);
    return r;
}

void ShiftPoints(HintInterpreter& in) {
    int32_t dx, dy;
    ShiftReference(in, &dx, &dy);
    ForEachLooped(in, [&] {
        const int32_t p = Pop(in);
        CheckPoint(in.zp2, p);
        ShiftPoint(in, in.zp2, p, dx, dy, true);
    });
}

void CheckContour(const HintZone* z, int32_t c) {
    const int32_t start = z->contourStarts[c], end = z->contourEnds[c];
    if (start < 0 || end < start || end >= z->pointCount) HintFail(kHintErrBadIndex);
}

void ShiftContour(HintInterpreter& in) {
    const int32_t c = Pop(in);
    int32_t dx, dy;
    const Reference r = ShiftReference(in, &dx, &dy);
    HintZone* z = in.zp2;
    if (c < 0 || c >= z->contourCount) return;
    CheckContour(z, c);
    for (int32_t p = z->contourStarts[c]; p <= z->contourEnds[c]; ++p)
        if (!(z == r.zone && p == r.point)) ShiftPoint(in, z, p, dx, dy, true);
}

void ShiftZone(HintInterpreter& in) {
    const int32_t e = Pop(in);
    if (e != kTwilightZone && e != kGlyphZone) HintFail(kHintErrBadIndex);
    int32_t dx, dy;
    const Reference r = ShiftReference(in, &dx, &dy);
    HintZone* z = in.zones + e;
    if (z->contourCount <= 0) return;
    const int32_t first = z->contourStarts[0], last = z->contourEnds[z->contourCount - 1];
    if (first < 0 || last >= z->pointCount) HintFail(kHintErrBadIndex);
    const uint8_t touch = in.free.y == 0 ? 0 : uint8_t(kTouchY | (in.free.x != 0 ? kTouchX : 0));
    for (int32_t p = first; p <= last; ++p) {
        if (z == r.zone && p == r.point) continue;
        ShiftPoint(in, z, p, dx, dy, false);
        z->touch[p] |= touch;
    }
}

void ShiftByPixels(HintInterpreter& in) {
    const int32_t amount = Pop(in);
    const int32_t dx = Mul14(amount, in.free.x), dy = Mul14(amount, in.free.y);
    ForEachLooped(in, [&] {
        const int32_t p = Pop(in);
        CheckPoint(in.zp2, p);
        ShiftPoint(in, in.zp2, p, dx, dy, true);
    });
}

// Distances along the dual vector in the original outline: in font units outside the
// twilight zone (only their ratio matters, and unscaled units keep it exact), in the
// original 26.6 coordinates inside it.
int32_t OriginalProjection(const HintInterpreter& in, bool twilight, const HintZone* z, int32_t p, const HintZone* r,
                           int32_t q) {
    if (twilight) return DualProject(in, z->orgX[p] - r->orgX[q], z->orgY[p] - r->orgY[q]);
    return DualProject(in, z->fontX[p] - r->fontX[q], z->fontY[p] - r->fontY[q]);
}

void InterpolatePoints(HintInterpreter& in) {
    CheckPoint(in.zp0, in.rp1);
    CheckPoint(in.zp1, in.rp2);
    const HintZone* a = in.zp0;
    const HintZone* b = in.zp1;
    const int32_t r1 = in.rp1, r2 = in.rp2;
    const bool twilight = in.gep0 == kTwilightZone || in.gep1 == kTwilightZone || in.gep2 == kTwilightZone;
    const int32_t currentRange = Project(in, b->curX[r2] - a->curX[r1], b->curY[r2] - a->curY[r1]);
    const int32_t originalRange = OriginalProjection(in, twilight, b, r2, a, r1);
    ForEachLooped(in, [&] {
        const int32_t p = Pop(in);
        CheckPoint(in.zp2, p);
        const HintZone* z = in.zp2;
        const int32_t original = OriginalProjection(in, twilight, z, p, a, r1);
        const int32_t current = Project(in, z->curX[p] - a->curX[r1], z->curY[p] - a->curY[r1]);
        // The ratio of the ranges applied in one rounded step; with an empty original range
        // the point keeps its original distance.
        int32_t target = 0;
        if (original != 0)
            target = originalRange ? MulDivRounded(original, currentRange, originalRange)
                                   : (twilight ? original : ScaleFontUnits(in.ctx, original));
        MovePoint(in, in.zp2, p, int64_t(target) - current);
    });
}

// One axis of a zone, as IUP sees it.
struct Axis {
    int32_t* cur;
    const int32_t* org;
    const int16_t* font;
};

// Moves the untouched points from..to (exclusive, wrapping inside the contour) between
// the touched references: points outside the references' original span shift with the
// nearer one, points inside are interpolated by their font units.
void InterpolateRun(const Axis& a, int32_t from, int32_t to, int32_t start, int32_t end, int32_t ref1,
                    int32_t ref2) {
    if (a.font[ref1] > a.font[ref2]) std::swap(ref1, ref2);
    const int32_t o1 = a.org[ref1], c1 = a.cur[ref1], f1 = a.font[ref1];
    const int32_t o2 = a.org[ref2], c2 = a.cur[ref2], f2 = a.font[ref2];
    const bool shiftOnly = c1 == c2 || f1 == f2;
    const int32_t ratio = shiftOnly ? 0 : MulDivRounded(int64_t(c2) - c1, kFixedOne, int64_t(f2) - f1);
    for (int32_t i = from; i != to; i = i == end ? start : i + 1) {
        const int32_t o = a.org[i];
        int64_t v;
        if (o <= o1)
            v = int64_t(o) + c1 - o1;
        else if (o >= o2)
            v = int64_t(o) + c2 - o2;
        else if (shiftOnly)
            v = c1;
        else
            v = c1 + int64_t(MulDivRounded(int64_t(a.font[i]) - f1, ratio, kFixedOne));
        a.cur[i] = ClampCoordinate(v);
    }
}

void InterpolateUntouched(HintInterpreter& in) {
    HintZone* z = in.zp2;
    const bool xAxis = in.opcode & 1;
    const uint8_t bit = xAxis ? kTouchX : kTouchY;
    const Axis a = xAxis ? Axis{z->curX, z->orgX, z->fontX} : Axis{z->curY, z->orgY, z->fontY};
    for (int32_t c = 0; c < z->contourCount; ++c) {
        CheckContour(z, c);
        const int32_t start = z->contourStarts[c], end = z->contourEnds[c];
        int32_t first = start;
        while (first <= end && !(z->touch[first] & bit)) ++first;
        if (first > end) continue;
        int32_t ref = first;
        for (;;) {
            int32_t next = ref == end ? start : ref + 1;
            const int32_t runStart = next;
            while (!(z->touch[next] & bit)) next = next == end ? start : next + 1;
            if (runStart != next) InterpolateRun(a, runStart, next, start, end, ref, next);
            if (next == first) break;
            ref = next;
        }
    }
}

}  // namespace

void InstallInterpolationInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x32] = h[0x33] = ShiftPoints;
    h[0x34] = h[0x35] = ShiftContour;
    h[0x36] = h[0x37] = ShiftZone;
    h[0x38] = ShiftByPixels;
    h[0x39] = InterpolatePoints;
    h[0x30] = h[0x31] = InterpolateUntouched;
}

}  // namespace nKRScaler
