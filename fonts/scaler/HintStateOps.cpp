// Instructions that set the interpreter's vectors, reference points, zones and graphics
// state, and those that report on the engine.
#include "fonts/scaler/HintEngine.h"

namespace nKRScaler {

namespace {

// Handlers here change the interpreter state that the point and rounding instructions read later:
// the projection, dual and freedom vectors, the reference points, the zones and the fields of
// in.gs. After a vector changes, VectorsChanged has to run before anything projects or moves a
// point. Zone numbers and zone pointers are kept as pairs, since other handlers test the number
// and index through the pointer. A few handlers push answers instead, about the vectors, the
// engine or the advance width.
constexpr Vector2 kAxisX = {kOne2Dot14, 0};
constexpr Vector2 kAxisY = {0, kOne2Dot14};
constexpr int32_t kEngineVersion = 1;
constexpr int32_t kGetInfoVersion = 1, kGetInfoRotated = 2, kGetInfoStretched = 4;
constexpr int32_t kRotatedFlag = 0x100, kStretchedFlag = 0x200;
// Dropout modes of SCANTYPE 0..7 (bit 0 on, bit 1 smart, bit 2 include stubs).
constexpr int32_t kDropoutModes[8] = {5, 1, 0, 0, 7, 3, 0, 0};

// Bit 0 set selects x and clear selects y: 0x00 gives y and 0x01 gives x.
Vector2 Axis(const HintInterpreter& in) { return (in.opcode & 1) ? kAxisX : kAxisY; }

void SetBothToAxis(HintInterpreter& in) {
    in.proj = in.dual = in.free = Axis(in);
    VectorsChanged(in);
}
void SetProjectionToAxis(HintInterpreter& in) {
    in.proj = in.dual = Axis(in);
    VectorsChanged(in);
}
void SetFreedomToAxis(HintInterpreter& in) {
    in.free = Axis(in);
    VectorsChanged(in);
}

// A quarter turn counterclockwise: (1, 0) becomes (0, 1), which gives the perpendicular to a line.
Vector2 Turned(Vector2 v, bool turn) { return turn ? Vector2{-v.y, v.x} : v; }

// Pops p1 then p2 and gives their vector from p1 (zp2) to p2 (zp1), current or original.
void LineVector(HintInterpreter& in, Vector2* current, Vector2* original) {
    const int32_t p1 = Pop(in);
    const int32_t p2 = Pop(in);
    CheckPoint(in.zp2, p1);
    CheckPoint(in.zp1, p2);
    const bool turn = in.opcode & 1;
    *current = Turned(VectorBetween(in.zp1->curX[p2] - in.zp2->curX[p1], in.zp1->curY[p2] - in.zp2->curY[p1]), turn);
    if (original)
        *original =
            Turned(VectorBetween(in.zp1->orgX[p2] - in.zp2->orgX[p1], in.zp1->orgY[p2] - in.zp2->orgY[p1]), turn);
}

void ProjectionToLine(HintInterpreter& in) {
    LineVector(in, &in.proj, nullptr);
    // With no separate original line the dual vector must follow proj, or original distances would
    // be measured along the old direction.
    in.dual = in.proj;
    VectorsChanged(in);
}
void FreedomToLine(HintInterpreter& in) {
    LineVector(in, &in.free, nullptr);
    VectorsChanged(in);
}
void DualProjectionToLine(HintInterpreter& in) {
    // proj gets the line through the current points and dual the one through the original points,
    // so original distances are measured against the original line.
    LineVector(in, &in.proj, &in.dual);
    VectorsChanged(in);
}

Vector2 PopVector(HintInterpreter& in) {
    // y was pushed last, so it comes off first; only the low 16 bits count, which makes 0xC000
    // read as -16384. GetProjection and GetFreedom push in the matching order.
    const int32_t y = Pop(in);
    const int32_t x = Pop(in);
    return {int16_t(x), int16_t(y)};
}
void ProjectionFromStack(HintInterpreter& in) {
    in.proj = in.dual = PopVector(in);
    VectorsChanged(in);
}
void FreedomFromStack(HintInterpreter& in) {
    in.free = PopVector(in);
    VectorsChanged(in);
}
void GetProjection(HintInterpreter& in) {
    Push(in, in.proj.x);
    Push(in, in.proj.y);
}
void GetFreedom(HintInterpreter& in) {
    Push(in, in.free.x);
    Push(in, in.free.y);
}
void FreedomToProjection(HintInterpreter& in) {
    in.free = in.proj;
    VectorsChanged(in);
    // A unit vector's product with itself is 1, so the exact value is set directly; it is written
    // after VectorsChanged so that the call cannot replace it.
    in.fDotP = kOne2Dot14;
}

// Reference numbers are stored unchecked, since the zone they count in may still change; the
// relative moves call CheckPoint before using rp0.
void SetRp0(HintInterpreter& in) { in.rp0 = Pop(in); }
void SetRp1(HintInterpreter& in) { in.rp1 = Pop(in); }
void SetRp2(HintInterpreter& in) { in.rp2 = Pop(in); }

HintZone* ZoneAt(HintInterpreter& in, int32_t n) {
    if (n != kTwilightZone && n != kGlyphZone) HintFail(kHintErrBadIndex);
    return in.zones + n;
}
void SetZp0(HintInterpreter& in) {
    in.gep0 = Pop(in);
    in.zp0 = ZoneAt(in, in.gep0);
}
void SetZp1(HintInterpreter& in) {
    in.gep1 = Pop(in);
    in.zp1 = ZoneAt(in, in.gep1);
}
void SetZp2(HintInterpreter& in) {
    in.gep2 = Pop(in);
    in.zp2 = ZoneAt(in, in.gep2);
}
void SetZones(HintInterpreter& in) {
    const int32_t n = Pop(in);
    in.zp0 = in.zp1 = in.zp2 = ZoneAt(in, n);
    in.gep0 = in.gep1 = in.gep2 = n;
}

// Holds one less than the popped count: 5 is stored as 4 and 1 as 0.
void SetLoop(HintInterpreter& in) { in.loop = Pop(in) - 1; }

void RoundToGrid(HintInterpreter& in) { in.gs->roundState = kRoundGrid; }
void RoundToHalfGrid(HintInterpreter& in) { in.gs->roundState = kRoundHalfGrid; }
void RoundToDoubleGrid(HintInterpreter& in) { in.gs->roundState = kRoundDoubleGrid; }
void RoundDownToGrid(HintInterpreter& in) { in.gs->roundState = kRoundDownGrid; }
void RoundUpToGrid(HintInterpreter& in) { in.gs->roundState = kRoundUpGrid; }
void RoundOff(HintInterpreter& in) { in.gs->roundState = kRoundOff; }
void SuperRound(HintInterpreter& in) { SetSuperRound(*in.gs, Pop(in), false); }
void SuperRound45(HintInterpreter& in) { SetSuperRound(*in.gs, Pop(in), true); }

void SetMinimumDistance(HintInterpreter& in) { in.gs->minimumDistance = Pop(in); }
void SetCvtCutIn(HintInterpreter& in) { in.gs->cvtCutIn = Pop(in); }
void SetSingleWidthCutIn(HintInterpreter& in) { in.gs->singleWidthCutIn = Pop(in); }
void SetSingleWidth(HintInterpreter& in) {
    const int32_t v = int16_t(Pop(in));
    in.gs->singleWidthFontUnits = v;
    in.gs->singleWidth = ScaleFontUnits(in.ctx, v);
}
void FlipOn(HintInterpreter& in) { in.gs->autoFlip = true; }
void FlipOff(HintInterpreter& in) { in.gs->autoFlip = false; }
void SetAngleWeight(HintInterpreter& in) { in.gs->angleWeight = int16_t(Pop(in)); }
void SetDeltaBase(HintInterpreter& in) { in.gs->deltaBase = int16_t(Pop(in)); }
void SetDeltaShift(HintInterpreter& in) { in.gs->deltaShift = int16_t(Pop(in)); }
void ScanControl(HintInterpreter& in) { in.gs->scanControl = Pop(in) & 0xFFFF; }
void ScanType(HintInterpreter& in) {
    const int32_t v = Pop(in);
    // Values outside 0..7 leave the mode as it was; 4 gives 7, dropout on, smart and with stubs.
    if (v >= 0 && v <= 7) in.gs->scanType = kDropoutModes[v];
}
void InstructControl(HintInterpreter& in) {
    const int32_t selector = Pop(in);
    const int32_t value = Pop(in);
    // Both operands are popped before this test, so an ignored call still leaves the stack
    // balanced.
    if (!in.ctx->inPreProgram || (selector != 1 && selector != 2)) return;
    const int32_t bit = 1 << (selector - 1);
    // The value has to carry the selector's own bit: selector 2 with value 2 sets bit 1, while
    // value 0 or 1 clears it.
    in.gs->instructControl = (in.gs->instructControl & ~bit) | (value & bit);
}

void GetInfo(HintInterpreter& in) {
    const int32_t selector = Pop(in);
    int32_t result = 0;
    if (selector & kGetInfoVersion) result = kEngineVersion;
    // The answer bits differ from the request bits: selector 6 with both rotatedStretched bits set
    // gives 0x100 | 0x200 = 0x300.
    if ((selector & kGetInfoRotated) && (in.ctx->rotatedStretched & 1)) result |= kRotatedFlag;
    if ((selector & kGetInfoStretched) && (in.ctx->rotatedStretched & 2)) result |= kStretchedFlag;
    Push(in, result);
}

void AdvanceWidth(HintInterpreter& in) {
    const HintZone& z = in.zones[kGlyphZone];
    const int32_t n = z.pointCount - kPhantomPointCount;
    // n is the first phantom point, and the width is the original x distance to the next one. A
    // zone with too few points pushes 0, so the program still finds one result.
    Push(in, n >= 0 ? z.orgX[n + 1] - z.orgX[n] : 0);
}

}  // namespace

void InstallStateInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x00] = h[0x01] = SetBothToAxis;
    h[0x02] = h[0x03] = SetProjectionToAxis;
    h[0x04] = h[0x05] = SetFreedomToAxis;
    h[0x06] = h[0x07] = ProjectionToLine;
    h[0x08] = h[0x09] = FreedomToLine;
    h[0x86] = h[0x87] = DualProjectionToLine;
    h[0x0A] = ProjectionFromStack;
    h[0x0B] = FreedomFromStack;
    h[0x0C] = GetProjection;
    h[0x0D] = GetFreedom;
    h[0x0E] = FreedomToProjection;
    h[0x10] = SetRp0;
    h[0x11] = SetRp1;
    h[0x12] = SetRp2;
    h[0x13] = SetZp0;
    h[0x14] = SetZp1;
    h[0x15] = SetZp2;
    h[0x16] = SetZones;
    h[0x17] = SetLoop;
    h[0x18] = RoundToGrid;
    h[0x19] = RoundToHalfGrid;
    h[0x3D] = RoundToDoubleGrid;
    h[0x7D] = RoundDownToGrid;
    h[0x7C] = RoundUpToGrid;
    h[0x7A] = RoundOff;
    h[0x76] = SuperRound;
    h[0x77] = SuperRound45;
    h[0x1A] = SetMinimumDistance;
    h[0x1D] = SetCvtCutIn;
    h[0x1E] = SetSingleWidthCutIn;
    h[0x1F] = SetSingleWidth;
    h[0x4D] = FlipOn;
    h[0x4E] = FlipOff;
    h[0x7E] = SetAngleWeight;
    h[0x5E] = SetDeltaBase;
    h[0x5F] = SetDeltaShift;
    h[0x85] = ScanControl;
    h[0x8D] = ScanType;
    h[0x8E] = InstructControl;
    h[0x88] = GetInfo;
    h[0x28] = AdvanceWidth;
}

}  // namespace nKRScaler
