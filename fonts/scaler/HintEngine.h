#pragma once
// The hinting engine's own records: zones, graphics state, the hint context and the
// interpreter state of one program run, and the primitives the instruction handlers share.
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/TrueTypeHinting.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int32_t kOne2Dot14 = 0x4000;
inline constexpr int32_t kTouchX = 1;
inline constexpr int32_t kTouchY = 2;
inline constexpr int32_t kTwilightZone = 0;
inline constexpr int32_t kGlyphZone = 1;
// Bounds on what one program run may do: the longest DejaVu glyph runs a few thousand
// instructions, so this leaves room for any honest font and ends endless loops quickly.
inline constexpr int32_t kMaxInstructionsPerRun = 1 << 20;
inline constexpr int32_t kMaxCallDepth = 64;
// Fonts often declare a slightly too small stack; this much is added to maxStackElements.
inline constexpr int32_t kStackMargin = 32;
inline constexpr int32_t kProgramPre = 0;
inline constexpr int32_t kProgramFont = 1;
inline constexpr int32_t kProgramGlyph = 2;  // functions defined by a glyph die with its run
inline constexpr int32_t kProgramNone = -1;
inline constexpr int32_t kDirectionCheckWord = 0x2D413CCD;
// Coordinates stay within this (26.6), so that differences and projections of any two
// points fit in 32 bits whatever a program asks.
inline constexpr int32_t kCoordinateLimit = 1 << 26;

inline int32_t ClampCoordinate(int64_t v) {
    return int32_t(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}
// Values of the stack and the control values are any 32-bit number; arithmetic on them
// is done in 64 bits and brought back with this.
inline int32_t Saturate(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

enum RoundState : int32_t {
    kRoundHalfGrid = 0,
    kRoundGrid = 1,
    kRoundDoubleGrid = 2,
    kRoundDownGrid = 3,
    kRoundUpGrid = 4,
    kRoundOff = 5,
    kRoundSuper = 6,
    kRoundSuper45 = 7,
};

struct HintZone {
    int32_t* curX;
    int32_t* curY;
    int32_t* orgX;
    int32_t* orgY;
    int16_t* fontX;
    int16_t* fontY;
    uint8_t* onCurve;
    int32_t contourCount;
    int16_t* contourStarts;
    int16_t* contourEnds;
    uint8_t* touch;
    int32_t pointCount;  // including phantom points in the glyph zone
};

struct GraphicsState {
    int32_t cvtCutIn;
    int32_t singleWidthCutIn;
    int32_t singleWidth;  // 26.6
    int32_t scanControl;
    int32_t scanType;
    int32_t instructControl;
    int32_t minimumDistance;
    int32_t roundState;
    int32_t superMask;
    int32_t superPeriod230;
    int32_t period;
    int32_t phase;
    int32_t threshold;
    int32_t deltaBase;
    int32_t deltaShift;
    int32_t angleWeight;
    int32_t singleWidthFontUnits;
    bool autoFlip;
};

struct Definition {
    int32_t start;   // offset within its program
    int32_t length;  // up to, not including, ENDF
    int32_t program;
    int32_t opcode;  // instruction definitions only
};

struct AngleEntry {
    int32_t normal[2];  // 2.30
};

struct HintInterpreter;
using InstructionHandler = void (*)(HintInterpreter& in);

// The instruction table record: one handler per opcode and the AA tables.
struct InstructionTable {
    InstructionHandler handlers[256];
    AngleEntry directions[20];
    int16_t costs[20];
};

struct HintContext {
    MemoryHandler* handler;
    int32_t lastXPpem, lastYPpem;
    int16_t* fontCvt;
    int32_t cvtCount;
    int32_t* storeOrgX;  // glyph zone store: original x, y and touch flags
    int32_t* storeOrgY;
    uint8_t* storeTouch;
    int32_t storeCapacity;
    int32_t unitsPerEm;
    int32_t twilightCount;
    HintZone zones[2];  // twilight, glyph
    uint8_t* twilightBlock;
    int16_t twilightContour[2];
    // Global graphics state.
    int32_t* stack;
    int32_t stackSize;
    int32_t* storage;
    int32_t storageCount;
    int32_t* cvt;  // scaled, 26.6
    int32_t ppem, ppemCopy, ppemFixed;
    GraphicsState defaults;
    GraphicsState working;
    InstructionTable* table;
    Definition* functions;
    int32_t functionCount;
    Definition* idefs;
    int32_t idefCapacity;
    int32_t idefCount;
    ScaleDescriptor scale;
    uint8_t* prep;
    int32_t prepLength;
    uint8_t* fpgm;
    int32_t fpgmLength;
    const uint8_t* glyphProgram;  // during a glyph run only
    bool inPreProgram;
    int32_t currentProgram;
    bool square;
    int32_t rotatedStretched;
    int32_t xRatio, yRatio;  // 16.16
    MaxpTable maxp;
};

struct Vector2 {
    int32_t x, y;  // 2.14
};

// Thrown inside a run; Execute catches it and returns the code.
struct HintFault {
    int32_t code;
};

struct HintInterpreter {
    HintContext* ctx;
    GraphicsState* gs;
    const uint8_t* ip;
    const uint8_t* rangeStart;
    const uint8_t* rangeEnd;
    int32_t opcode;
    int32_t gep0, gep1, gep2;
    HintZone* zp0;
    HintZone* zp1;
    HintZone* zp2;
    Vector2 proj, free, dual;
    int32_t sp;
    HintZone* zones;
    int32_t rp0, rp1, rp2;
    int32_t loop;  // loop count minus one
    int32_t fDotP;
    int32_t (*project)(const HintInterpreter& in, int32_t dx, int32_t dy);
    int32_t (*dualProject)(const HintInterpreter& in, int32_t dx, int32_t dy);
    void (*move)(HintInterpreter& in, HintZone* zone, int32_t point, int32_t distance);
    bool stretched;
    int32_t budget;
    int32_t depth;
    const uint8_t* programBase;  // of the program the running code belongs to
    int32_t program;
};

[[noreturn]] void HintFail(int32_t code);

// Stack access, every one checked.
inline int32_t Pop(HintInterpreter& in) {
    if (in.sp <= 0) HintFail(kHintErrStack);
    return in.ctx->stack[--in.sp];
}
inline void Push(HintInterpreter& in, int32_t v) {
    if (in.sp >= in.ctx->stackSize) HintFail(kHintErrStack);
    in.ctx->stack[in.sp++] = v;
}
inline void NeedStack(HintInterpreter& in, int32_t count) {
    if (in.sp < count) HintFail(kHintErrStack);
}

// Runs body loop + 1 times (not at all for SLOOP 0 or below) and resets the loop.
template <typename Body>
void ForEachLooped(HintInterpreter& in, Body&& body) {
    const int32_t count = in.loop + 1;
    in.loop = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (--in.budget < 0) HintFail(kHintErrTooManyInstructions);
        body();
    }
}

// Checked indices.
void CheckPoint(const HintZone* zone, int32_t point);
int32_t CvtIndex(const HintInterpreter& in, int32_t index);

// Geometry (HintGeometry.cpp).
int32_t Mul14(int32_t v, int32_t c);
// a * b / c rounded to nearest, on magnitudes with the sign restored, saturated; c != 0.
int32_t MulDivRounded(int64_t a, int64_t b, int64_t c);
inline int32_t Project(const HintInterpreter& in, int32_t dx, int32_t dy) { return in.project(in, dx, dy); }
inline int32_t DualProject(const HintInterpreter& in, int32_t dx, int32_t dy) { return in.dualProject(in, dx, dy); }
// Recomputes the dot product and installs the movers and projections for the vectors.
void VectorsChanged(HintInterpreter& in);
inline void MovePoint(HintInterpreter& in, HintZone* zone, int32_t point, int64_t distance) {
    in.move(in, zone, point, int32_t(distance < -2 * int64_t(kCoordinateLimit) ? -2 * kCoordinateLimit
                                      : distance > 2 * kCoordinateLimit  ? 2 * kCoordinateLimit
                                                                         : distance));
}
// The freedom-vector shift for a projected distance, as the mover applies it.
void ShiftFor(const HintInterpreter& in, int32_t distance, int32_t* dx, int32_t* dy);
Vector2 VectorBetween(int32_t dx, int32_t dy);
int32_t ScaleFontUnits(const HintContext* ctx, int32_t v);
int32_t StretchAlongProjection(const HintInterpreter& in);
int32_t ReadCvt(const HintInterpreter& in, int32_t index);
int32_t SingleWidth(const HintInterpreter& in);
int32_t CurrentPpem(const HintInterpreter& in);

// Rounding (HintRounding.cpp).
int32_t RoundValue(const GraphicsState& gs, int32_t v);
int32_t RoundWith(const GraphicsState& gs, int32_t state, int32_t v);
void SetSuperRound(GraphicsState& gs, int32_t selector, bool diagonal);

// The dispatch loop over [start, end), also used by CALL, LOOPCALL and IDEF bodies.
void ExecuteRange(HintInterpreter& in, const uint8_t* start, const uint8_t* end);
// Steps over one instruction with its inline data (IF skipping, FDEF bodies).
const uint8_t* NextInstruction(const HintInterpreter& in, const uint8_t* at);
const uint8_t* ProgramBase(const HintContext* ctx, int32_t program);

// The instruction families fill their entries of the handler table.
void InstallStackInstructions(InstructionTable* t);
void InstallFlowInstructions(InstructionTable* t);
void InstallStateInstructions(InstructionTable* t);
void InstallPointInstructions(InstructionTable* t);
void InstallInterpolationInstructions(InstructionTable* t);
void InstallDeltaInstructions(InstructionTable* t);

// Runs one program with the working state reset from the defaults; returns 0 or the error.
int32_t Execute(HintContext* ctx, const uint8_t* start, const uint8_t* end);

}  // namespace nKRScaler
