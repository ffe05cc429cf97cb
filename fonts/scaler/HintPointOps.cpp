// Instructions that place single points: the direct and indirect moves (MDAP, MIAP,
// MDRP, MIRP, MSIRP), alignment, intersection, and the instructions that read or flip
// points.
#include "fonts/scaler/HintEngine.h"

#include <cmath>
#include <cstdlib>

namespace nKRScaler {

namespace {

// Handlers here pop point numbers and distances off the interpreter stack, run CheckPoint against
// the zones in zp0, zp1 and zp2, measure along the projection vector and shift points through
// MovePoint. Opcodes of one instruction share a handler, which tells its variants apart by
// in.opcode; InstallPointInstructions enters them in the opcode table. The moves pass state on
// through rp0, rp1 and rp2, so the result of a relative move depends on the moves run before it.
constexpr int32_t kFlagSetRp0 = 0x10;
constexpr int32_t kFlagMinimumDistance = 0x08;
constexpr int32_t kFlagRound = 0x04;

int32_t ProjectCurrent(const HintInterpreter& in, const HintZone* a, int32_t p, const HintZone* b, int32_t q) {
    return Project(in, a->curX[p] - b->curX[q], a->curY[p] - b->curY[q]);
}

int32_t DualProjectOriginal(const HintInterpreter& in, const HintZone* a, int32_t p, const HintZone* b, int32_t q) {
    return DualProject(in, a->orgX[p] - b->orgX[q], a->orgY[p] - b->orgY[q]);
}

// The original distance of MDRP and MD[1]: outside the twilight zone it comes from the
// font units, so that earlier moves of the original points do not leak into it.
int32_t OriginalDistance(const HintInterpreter& in, const HintZone* a, int32_t p, const HintZone* b, int32_t q) {
    // PlaceInTwilight fills org and cur but no font units, so one twilight zone is enough to force
    // the measurement onto org.
    if (in.gep0 == kTwilightZone || in.gep1 == kTwilightZone) return DualProjectOriginal(in, a, p, b, q);
    return ScaleFontUnits(in.ctx, DualProject(in, a->fontX[p] - b->fontX[q], a->fontY[p] - b->fontY[q]));
}

int32_t SingleWidthTest(const HintInterpreter& in, int32_t distance) {
    if (in.gs->singleWidthCutIn == 0) return distance;
    const int32_t width = SingleWidth(in);
    const int64_t magnitude = distance < 0 ? -int64_t(distance) : distance;
    const int64_t difference = magnitude - width;
    // With width 100 and cut-in 20, distance -90 has magnitude 90, differs by 10 and becomes -100.
    // A difference of exactly 20 leaves the distance alone.
    if ((difference < 0 ? -difference : difference) < in.gs->singleWidthCutIn)
        return distance < 0 ? Saturate(-int64_t(width)) : width;
    return distance;
}

// The side comes from the original distance, not the rounded one: with minimum 64, an original of
// -20 rounded to 0 still ends at -64 instead of landing on the other side of the reference point.
int32_t ApplyMinimumDistance(const HintInterpreter& in, int32_t original, int32_t distance) {
    const int64_t minimum = in.gs->minimumDistance;
    if (original >= 0) return distance < minimum ? int32_t(minimum) : distance;
    return distance > -minimum ? Saturate(-minimum) : distance;
}

void PlaceInTwilight(HintInterpreter& in, HintZone* z, int32_t p, int32_t baseX, int32_t baseY, int32_t distance) {
    z->orgX[p] = ClampCoordinate(int64_t(baseX) + Mul14(distance, in.proj.x));
    z->orgY[p] = ClampCoordinate(int64_t(baseY) + Mul14(distance, in.proj.y));
    z->curX[p] = z->orgX[p];
    z->curY[p] = z->orgY[p];
}

void MoveDirectAbsolute(HintInterpreter& in) {
    const int32_t p = Pop(in);
    CheckPoint(in.zp0, p);
    int32_t distance = 0;
    if (in.opcode & 1) {
        const int32_t d = Project(in, in.zp0->curX[p], in.zp0->curY[p]);
        distance = RoundValue(*in.gs, d) - d;
    }
    MovePoint(in, in.zp0, p, distance);
    in.rp0 = in.rp1 = p;
}

void MoveIndirectAbsolute(HintInterpreter& in) {
    const int32_t cvtIndex = Pop(in);
    const int32_t p = Pop(in);
    CheckPoint(in.zp0, p);
    int32_t distance = ReadCvt(in, cvtIndex);
    // Has to run before current is measured, since it overwrites the cur position that Project
    // reads next.
    if (in.gep0 == kTwilightZone) PlaceInTwilight(in, in.zp0, p, 0, 0, distance);
    const int32_t current = Project(in, in.zp0->curX[p], in.zp0->curY[p]);
    if (in.opcode & 1) {
        // The cut-in test belongs to the rounding variant: a CVT value too far from the point's
        // present position is dropped for that position. With cut-in 68 and current 70, 128 is
        // kept and 140 is not.
        if (std::abs(int64_t(distance) - current) > in.gs->cvtCutIn) distance = current;
        distance = RoundValue(*in.gs, distance);
    }
    MovePoint(in, in.zp0, p, int64_t(distance) - current);
    in.rp0 = in.rp1 = p;
}

void UpdateReferences(HintInterpreter& in, int32_t p) {
    // rp1 must take the old rp0 before rp0 may change: rp0 = 3 and p = 7 with the flag set give
    // rp1 = 3, rp2 = 7 and rp0 = 7.
    in.rp1 = in.rp0;
    in.rp2 = p;
    if (in.opcode & kFlagSetRp0) in.rp0 = p;
}

void MoveDirectRelative(HintInterpreter& in) {
    const int32_t p = Pop(in);
    CheckPoint(in.zp1, p);
    CheckPoint(in.zp0, in.rp0);
    const int32_t original = SingleWidthTest(in, OriginalDistance(in, in.zp1, p, in.zp0, in.rp0));
    int32_t distance = (in.opcode & kFlagRound) ? RoundValue(*in.gs, original) : original;
    if (in.opcode & kFlagMinimumDistance) distance = ApplyMinimumDistance(in, original, distance);
    MovePoint(in, in.zp1, p, int64_t(distance) - ProjectCurrent(in, in.zp1, p, in.zp0, in.rp0));
    UpdateReferences(in, p);
}

void MoveIndirectRelative(HintInterpreter& in) {
    const int32_t cvtIndex = Pop(in);
    const int32_t p = Pop(in);
    CheckPoint(in.zp1, p);
    CheckPoint(in.zp0, in.rp0);
    int32_t cvt = SingleWidthTest(in, ReadCvt(in, cvtIndex));
    // A twilight target is created at the CVT distance from rp0's original position; original and
    // current below read the coordinates written here.
    if (in.gep1 == kTwilightZone)
        PlaceInTwilight(in, in.zp1, p, in.zp0->orgX[in.rp0], in.zp0->orgY[in.rp0], cvt);
    const int32_t original = DualProjectOriginal(in, in.zp1, p, in.zp0, in.rp0);
    const int32_t current = ProjectCurrent(in, in.zp1, p, in.zp0, in.rp0);
    // The sign bit of the XOR is set only when the signs differ: original -70 turns cvt 64 into
    // -64. This precedes the cut-in test, which would otherwise compare 64 with -70 and see 134
    // instead of 6.
    if (in.gs->autoFlip && ((original ^ cvt) < 0)) cvt = Saturate(-int64_t(cvt));
    int32_t distance = cvt;
    if (in.opcode & kFlagRound) {
        // Past the cut-in the point's original distance wins over the CVT; without the round flag
        // the CVT value is used whatever the difference.
        if (std::abs(int64_t(cvt) - original) > in.gs->cvtCutIn) distance = original;
        distance = RoundValue(*in.gs, distance);
    }
    if (in.opcode & kFlagMinimumDistance) distance = ApplyMinimumDistance(in, original, distance);
    MovePoint(in, in.zp1, p, int64_t(distance) - current);
    UpdateReferences(in, p);
}

void MoveStackIndirectRelative(HintInterpreter& in) {
    const int32_t distance = Pop(in);
    const int32_t p = Pop(in);
    CheckPoint(in.zp1, p);
    CheckPoint(in.zp0, in.rp0);
    if (in.gep1 == kTwilightZone)
        PlaceInTwilight(in, in.zp1, p, in.zp0->orgX[in.rp0], in.zp0->orgY[in.rp0], distance);
    MovePoint(in, in.zp1, p, int64_t(distance) - ProjectCurrent(in, in.zp1, p, in.zp0, in.rp0));
    in.rp1 = in.rp0;
    in.rp2 = p;
    // Tests bit 0 itself rather than calling UpdateReferences: 0x3A and 0x3B both contain 0x10, so
    // kFlagSetRp0 would read as set for either opcode.
    if (in.opcode & 1) in.rp0 = p;
}

void AlignToReference(HintInterpreter& in) {
    CheckPoint(in.zp0, in.rp0);
    ForEachLooped(in, [&] {
        const int32_t p = Pop(in);
        CheckPoint(in.zp1, p);
        MovePoint(in, in.zp1, p, -ProjectCurrent(in, in.zp1, p, in.zp0, in.rp0));
    });
}

void AlignPoints(HintInterpreter& in) {
    const int32_t p2 = Pop(in);
    const int32_t p1 = Pop(in);
    CheckPoint(in.zp0, p2);
    CheckPoint(in.zp1, p1);
    const int32_t d = ProjectCurrent(in, in.zp0, p2, in.zp1, p1);
    // The two shifts are split so that they close d exactly: d = 7 moves p1 by 3 and p2 by -4, and
    // d = -7 moves them by -4 and 3.
    MovePoint(in, in.zp1, p1, d >> 1);
    MovePoint(in, in.zp0, p2, (d >> 1) - d);
}

void Intersect(HintInterpreter& in) {
    // Declarators are initialised left to right, so b1 is the top of the stack and p lies deepest.
    const int32_t b1 = Pop(in), b0 = Pop(in), a1 = Pop(in), a0 = Pop(in), p = Pop(in);
    CheckPoint(in.zp0, b0);
    CheckPoint(in.zp0, b1);
    CheckPoint(in.zp1, a0);
    CheckPoint(in.zp1, a1);
    CheckPoint(in.zp2, p);
    const HintZone* za = in.zp1;
    const HintZone* zb = in.zp0;
    const int64_t dax = int64_t(za->curX[a1]) - za->curX[a0], day = int64_t(za->curY[a1]) - za->curY[a0];
    const int64_t dbx = int64_t(zb->curX[b1]) - zb->curX[b0], dby = int64_t(zb->curY[b1]) - zb->curY[b0];
    const int64_t dx = int64_t(zb->curX[b0]) - za->curX[a0], dy = int64_t(zb->curY[b0]) - za->curY[a0];
    const int64_t discriminant = day * dbx - dax * dby;
    HintZone* z = in.zp2;
    // Zero means parallel lines or a line whose two points coincide; the mean of the four end
    // points then stands in for the crossing.
    if (discriminant == 0) {
        z->curX[p] = ClampCoordinate((int64_t(za->curX[a0]) + za->curX[a1] + zb->curX[b0] + zb->curX[b1]) / 4);
        z->curY[p] = ClampCoordinate((int64_t(za->curY[a0]) + za->curY[a1] + zb->curY[b0] + zb->curY[b1]) / 4);
    } else {
        // The point a0 + t (a1 - a0) on line b: t = (dy dbx - dx dby) / discriminant.
        const int64_t numerator = dy * dbx - dx * dby;
        // For line a from (0,0) to (64,0) and line b from (32,-32) to (32,32), numerator -2048
        // over discriminant -4096 gives t = 0.5 and the point (32,0).
        const long double t = static_cast<long double>(numerator) / static_cast<long double>(discriminant);
        auto along = [&](int64_t delta) {
            const long double v = t * static_cast<long double>(delta);
            // Nearly parallel lines can give a huge v; limiting it first keeps llround within its
            // result range.
            const long double limit = 2.0L * kCoordinateLimit;
            return std::llround(static_cast<double>(v < -limit ? -limit : v > limit ? limit : v));
        };
        z->curX[p] = ClampCoordinate(za->curX[a0] + along(dax));
        z->curY[p] = ClampCoordinate(za->curY[a0] + along(day));
    }
    // The coordinates were written without MovePoint, so both axes are marked here whatever the
    // freedom vector.
    z->touch[p] |= kTouchX | kTouchY;
}

void SetCoordinateFromStack(HintInterpreter& in) {
    const int32_t value = Pop(in);
    const int32_t p = Pop(in);
    CheckPoint(in.zp2, p);
    HintZone* z = in.zp2;
    MovePoint(in, z, p, int64_t(value) - Project(in, z->curX[p], z->curY[p]));
    if (in.gep2 == kTwilightZone) {
        z->orgX[p] = z->curX[p];
        z->orgY[p] = z->curY[p];
    }
}

void GetCoordinate(HintInterpreter& in) {
    const int32_t p = Pop(in);
    CheckPoint(in.zp2, p);
    const HintZone* z = in.zp2;
    Push(in, (in.opcode & 1) ? DualProject(in, z->orgX[p], z->orgY[p]) : Project(in, z->curX[p], z->curY[p]));
}

void MeasureDistance(HintInterpreter& in) {
    const int32_t p2 = Pop(in);
    const int32_t p1 = Pop(in);
    CheckPoint(in.zp1, p2);
    CheckPoint(in.zp0, p1);
    Push(in, (in.opcode & 1) ? OriginalDistance(in, in.zp0, p1, in.zp1, p2)
                             : ProjectCurrent(in, in.zp0, p1, in.zp1, p2));
}

void FlipPoint(HintInterpreter& in) {
    ForEachLooped(in, [&] {
        const int32_t p = Pop(in);
        CheckPoint(in.zp0, p);
        in.zp0->onCurve[p] ^= 1;
    });
}

void FlipRange(HintInterpreter& in) {
    const int32_t high = Pop(in);
    const int32_t low = Pop(in);
    if (low > high) return;
    CheckPoint(in.zp0, low);
    CheckPoint(in.zp0, high);
    const uint8_t on = in.opcode == 0x81 ? 1 : 0;
    for (int32_t p = low; p <= high; ++p) in.zp0->onCurve[p] = on;
}

void Untouch(HintInterpreter& in) {
    const int32_t p = Pop(in);
    CheckPoint(in.zp0, p);
    // Only axes on which the freedom vector has a component lose their touch mark.
    if (in.free.x != 0) in.zp0->touch[p] &= ~kTouchX;
    if (in.free.y != 0) in.zp0->touch[p] &= ~kTouchY;
}

}  // namespace

void InstallPointInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x2E] = h[0x2F] = MoveDirectAbsolute;
    h[0x3E] = h[0x3F] = MoveIndirectAbsolute;
    for (int op = 0xC0; op <= 0xDF; ++op) h[op] = MoveDirectRelative;
    for (int op = 0xE0; op <= 0xFF; ++op) h[op] = MoveIndirectRelative;
    h[0x3A] = h[0x3B] = MoveStackIndirectRelative;
    h[0x3C] = AlignToReference;
    h[0x27] = AlignPoints;
    h[0x0F] = Intersect;
    h[0x48] = SetCoordinateFromStack;
    h[0x46] = h[0x47] = GetCoordinate;
    h[0x49] = h[0x4A] = MeasureDistance;
    h[0x80] = FlipPoint;
    h[0x81] = h[0x82] = FlipRange;
    h[0x29] = Untouch;
}

}  // namespace nKRScaler
