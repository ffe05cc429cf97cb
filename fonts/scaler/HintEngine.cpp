// The hint context's life (create, set size, hint glyph, release) and Execute, which runs
// one program: the interpreter state, its error exit and the dispatch loop.
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/SfntDirectory.h"
#include "fonts/scaler/TrueTypeReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nKRScaler {

namespace {

// SetHintSize returns early on a repeated size, so the starting sizes must not match the first
// request.
constexpr int32_t kUnsetXPpem = -1;
constexpr int32_t kUnsetYPpem = 0x7FFFA55A;
// Four 32-bit and two 16-bit coordinates, then a flag byte and a touch byte: 16 + 4 + 2.
constexpr int32_t kTwilightBytesPerPoint = 22;
constexpr int32_t kDefaultCvtCutIn = 68;
constexpr int32_t kDefaultScanControl = 0x07C0;
constexpr int32_t kDefaultScanType = 3;
constexpr int32_t kDefaultDeltaBase = 9;
constexpr int32_t kDefaultDeltaShift = 3;
constexpr int32_t kDefaultAngleWeight = 128;
// The preferred directions of AA, as (a, b) pairs, and their costs.
constexpr int32_t kAngleSteps[20][2] = {{0, 1}, {1, 1}, {1, 2}, {1, 3}, {2, 3}, {1, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5},
                                        {1, 6}, {4, 5}, {1, 7}, {2, 7}, {3, 7}, {5, 6}, {4, 7}, {1, 8}, {3, 8}, {5, 7}};
// Costs must not fall from one entry to the next: PreferredNormal ends its search at the first
// cost that is not under the best score so far.
constexpr int16_t kAngleCosts[20] = {64, 91, 143, 202, 231, 264, 320, 326, 345, 373,
                                     389, 410, 453, 466, 487, 500, 516, 516, 547, 551};

void* AllocZeroed(MemoryHandler* handler, int64_t bytes) {
    void* p = ScalerAlloc(handler, std::max<int64_t>(bytes, 1));
    std::memset(p, 0, size_t(std::max<int64_t>(bytes, 1)));
    return p;
}

// Reads a whole table into a block; null (and length 0) when the font has none.
uint8_t* LoadTable(ScalerFontRecord* font, InputStream* stream, uint32_t tag, int32_t* length) {
    *length = 0;
    const TableRecord* table = FindTable(font, tag);
    if (!table || table->length == 0) return nullptr;
    InputStream* s = OpenSubStream(font->handler, stream, table->offset, table->length, false);
    auto* bytes = static_cast<uint8_t*>(ScalerAlloc(font->handler, table->length));
    ReadBytes(s, bytes, table->length);
    CloseStream(s);
    *length = int32_t(table->length);
    return bytes;
}

void FillInstructionTable(InstructionTable* t) {
    InstallStackInstructions(t);
    InstallFlowInstructions(t);
    InstallStateInstructions(t);
    InstallPointInstructions(t);
    InstallInterpolationInstructions(t);
    InstallDeltaInstructions(t);
    for (int i = 0; i < 20; ++i) {
        // Each pair is a slope of a over b, with a no greater than b, stored as its unit normal in
        // 2.30. The pair (0, 1) gives (0, 1 << 30), which PreferredNormal reads as 16384 in 2.14
        // after folding the line into this range.
        const double a = kAngleSteps[i][0], b = kAngleSteps[i][1];
        const double length = std::sqrt(a * a + b * b);
        t->directions[i].normal[0] = int32_t(std::lround(-a / length * double(1 << 30)));
        t->directions[i].normal[1] = int32_t(std::lround(b / length * double(1 << 30)));
        t->costs[i] = kAngleCosts[i];
    }
    // (1, 1) normalised: its second word is the check Execute makes.
    t->directions[1].normal[1] = kDirectionCheckWord;
}

void SetDefaultGraphicsState(GraphicsState* gs) {
    *gs = {};
    gs->cvtCutIn = kDefaultCvtCutIn;
    gs->scanControl = kDefaultScanControl;
    gs->scanType = kDefaultScanType;
    gs->minimumDistance = kPixelOne;
    gs->roundState = kRoundGrid;
    // The first group of delta instructions then covers sizes 9 to 24, and a shift of 3 makes one
    // step 64 >> 3 = 8, an eighth of a pixel.
    gs->deltaBase = kDefaultDeltaBase;
    gs->deltaShift = kDefaultDeltaShift;
    gs->angleWeight = kDefaultAngleWeight;
    gs->autoFlip = true;
}

// Cuts one block into eight arrays, widest type first to keep them aligned. With 16 points they
// start at bytes 0, 64, 128, 192, 256, 288, 320 and 336 and end at 352. ClearTwilight wipes only
// the values, so these pointers last as long as the context.
void SetUpTwilight(HintContext* ctx) {
    const int32_t n = ctx->twilightCount;
    ctx->twilightBlock = static_cast<uint8_t*>(AllocZeroed(ctx->handler, int64_t(n) * kTwilightBytesPerPoint));
    uint8_t* p = ctx->twilightBlock;
    HintZone& z = ctx->zones[kTwilightZone];
    z = {};
    z.curX = reinterpret_cast<int32_t*>(p);
    z.curY = z.curX + n;
    z.orgX = z.curY + n;
    z.orgY = z.orgX + n;
    z.fontX = reinterpret_cast<int16_t*>(z.orgY + n);
    z.fontY = z.fontX + n;
    z.onCurve = reinterpret_cast<uint8_t*>(z.fontY + n);
    z.touch = z.onCurve + n;
    z.pointCount = n;
    ctx->twilightContour[0] = ctx->twilightContour[1] = 0;
    z.contourCount = n > 0 ? 1 : 0;
    z.contourStarts = &ctx->twilightContour[0];
    z.contourEnds = &ctx->twilightContour[1];
}

void ClearTwilight(HintContext* ctx) {
    std::memset(ctx->twilightBlock, 0, size_t(ctx->twilightCount) * kTwilightBytesPerPoint);
}

// Growing loses the old contents, which HintGlyph refills for each glyph it runs. One block holds
// both original coordinates and the touch flags, 4 + 4 + 1 bytes a point.
void GrowGlyphStore(HintContext* ctx, int32_t points) {
    if (points <= ctx->storeCapacity) return;
    ScalerFree(ctx->handler, ctx->storeOrgX);
    ctx->storeOrgX = nullptr;
    ctx->storeOrgX = static_cast<int32_t*>(AllocZeroed(ctx->handler, int64_t(points) * 9));
    ctx->storeOrgY = ctx->storeOrgX + points;
    ctx->storeTouch = reinterpret_cast<uint8_t*>(ctx->storeOrgY + points);
    ctx->storeCapacity = points;
}

int32_t RoundToPixel(int32_t v) { return (v + 32) & ~63; }

// Rounds the origin, then adds the separately rounded advance, so the width does not depend on
// where the origin lands. Points at 40 and 660 become 64 and 704, because the advance of 620
// rounds to 640; rounding 660 by itself would give 640.
void RoundPhantomPoints(HintZone& z, int32_t n) {
    const int32_t origin = RoundToPixel(z.curX[n]);
    z.curX[n + 1] = origin + RoundToPixel(z.orgX[n + 1] - z.orgX[n]);
    z.curX[n] = origin;
    const int32_t top = RoundToPixel(z.curY[n + 2]);
    z.curY[n + 3] = top + RoundToPixel(z.orgY[n + 3] - z.orgY[n + 2]);
    z.curY[n + 2] = top;
}

// Works in place, so hinting one outline twice at a non-square size would shrink it twice. At 12
// by 24 ppem an x of 1000 becomes 500, to suit the single scale made for 24.
void StretchFontUnits(const HintContext* ctx, GlyphOutline* o, int32_t count) {
    if (ctx->xRatio != kFixedOne)
        for (int32_t i = 0; i < count; ++i) o->x[i] = int16_t(FixedMul(o->x[i], ctx->xRatio));
    if (ctx->yRatio != kFixedOne)
        for (int32_t i = 0; i < count; ++i) o->y[i] = int16_t(FixedMul(o->y[i], ctx->yRatio));
}

}  // namespace

// Loads the hinting tables, sizes the work areas from maxp and runs the font program once. If that
// program fails, its code goes to fontProgramError and the context is still returned, for the
// caller to release.
HintContext* CreateHintContext(MemoryHandler* handler, InputStream* stream, ScalerFontRecord* font,
                               int32_t* fontProgramError) {
    auto* ctx = static_cast<HintContext*>(AllocZeroed(handler, sizeof(HintContext)));
    ctx->handler = handler;
    ctx->lastXPpem = kUnsetXPpem;
    ctx->lastYPpem = kUnsetYPpem;
    ctx->maxp = *font->maxp;
    const MaxpTable& m = ctx->maxp;
    ctx->unitsPerEm = FontUnitsPerEm(font);

    int32_t cvtBytes = 0;
    uint8_t* cvtRaw = LoadTable(font, stream, MakeTag('c', 'v', 't', ' '), &cvtBytes);
    // An odd last byte is dropped. fontCvt keeps the font units; cvt gets its scaled values in
    // SetHintSize.
    ctx->cvtCount = cvtBytes / 2;
    ctx->fontCvt = static_cast<int16_t*>(AllocZeroed(handler, int64_t(ctx->cvtCount) * 2));
    for (int32_t i = 0; i < ctx->cvtCount; ++i) ctx->fontCvt[i] = int16_t((cvtRaw[2 * i] << 8) | cvtRaw[2 * i + 1]);
    ScalerFree(handler, cvtRaw);
    ctx->cvt = static_cast<int32_t*>(AllocZeroed(handler, int64_t(ctx->cvtCount) * 4));

    GrowGlyphStore(ctx, std::max(m.maxPoints, m.maxCompositePoints) + kPhantomPointCount);
    ctx->twilightCount = m.maxTwilightPoints;
    SetUpTwilight(ctx);

    ctx->stackSize = int32_t(m.maxStackElements) + kStackMargin;
    ctx->stack = static_cast<int32_t*>(AllocZeroed(handler, int64_t(ctx->stackSize) * 4));
    ctx->storageCount = m.maxStorage;
    ctx->storage = static_cast<int32_t*>(AllocZeroed(handler, int64_t(ctx->storageCount) * 4));
    ctx->functionCount = m.maxFunctionDefs;
    ctx->functions = static_cast<Definition*>(AllocZeroed(handler, int64_t(ctx->functionCount) * sizeof(Definition)));
    for (int32_t i = 0; i < ctx->functionCount; ++i) ctx->functions[i].program = kProgramNone;
    ctx->idefCapacity = m.maxInstructionDefs;
    ctx->idefs = static_cast<Definition*>(AllocZeroed(handler, int64_t(ctx->idefCapacity) * sizeof(Definition)));
    ctx->table = static_cast<InstructionTable*>(AllocZeroed(handler, sizeof(InstructionTable)));
    FillInstructionTable(ctx->table);
    SetDefaultGraphicsState(&ctx->defaults);
    ctx->prep = LoadTable(font, stream, MakeTag('p', 'r', 'e', 'p'), &ctx->prepLength);
    ctx->fpgm = LoadTable(font, stream, MakeTag('f', 'p', 'g', 'm'), &ctx->fpgmLength);
    ctx->xRatio = ctx->yRatio = kFixedOne;
    ctx->square = true;

    int32_t error = 0;
    // Comes last because Execute needs the table, the default state and the zones set up above.
    if (ctx->fpgm) {
        ctx->inPreProgram = true;
        ctx->currentProgram = kProgramFont;
        error = Execute(ctx, ctx->fpgm, ctx->fpgm + ctx->fpgmLength);
    }
    if (fontProgramError) *fontProgramError = error;
    return ctx;
}

int32_t SetHintSize(HintContext* ctx, int32_t xPpem, int32_t yPpem) {
    if (xPpem == ctx->lastXPpem && yPpem == ctx->lastYPpem) return 0;
    ctx->lastXPpem = xPpem;
    ctx->lastYPpem = yPpem;
    const int32_t ppem = std::max(xPpem, yPpem);
    ctx->ppem = ctx->ppemCopy = ppem;
    ctx->ppemFixed = ppem * kFixedOne;
    ctx->square = xPpem == yPpem;
    ctx->xRatio = ctx->yRatio = kFixedOne;
    // The larger side keeps ratio 1 and the other shrinks: 12 by 24 gives ppem 24, xRatio 0.5 and
    // yRatio 1.
    if (!ctx->square && ppem > 0) {
        if (xPpem < yPpem)
            ctx->xRatio = FixedDiv(xPpem, yPpem);
        else
            ctx->yRatio = FixedDiv(yPpem, xPpem);
    }
    ctx->scale = MakeScaleDescriptor(ppem, std::max(ctx->unitsPerEm, 1));
    // Starts again from the font units, so changes that programs made to cvt at the last size are
    // lost.
    for (int32_t i = 0; i < ctx->cvtCount; ++i) ctx->cvt[i] = ScaleFontUnits(ctx, ctx->fontCvt[i]);
    ClearTwilight(ctx);
    SetDefaultGraphicsState(&ctx->defaults);
    ctx->inPreProgram = true;
    ctx->currentProgram = kProgramPre;
    const int32_t error = ctx->prep ? Execute(ctx, ctx->prep, ctx->prep + ctx->prepLength) : 0;
    // The pre-program's settings hold for every glyph of the size.
    ctx->defaults = ctx->working;
    // Without a pre-program, working still holds the state of an earlier run, so the copy just
    // made is replaced by the defaults.
    if (!ctx->prep) SetDefaultGraphicsState(&ctx->defaults);
    return error;
}

// Hints the outline in place, as curX and curY are its own scaled arrays. After an error, points
// that the program has already moved stay moved.
int32_t HintGlyph(HintContext* ctx, GlyphOutline* o) {
    if (!o->instructions || o->instructionLength <= 0) return 0;
    const int32_t n = o->pointCount;
    const int32_t total = n + kPhantomPointCount;
    // Checked before anything is written, so an outline that is too large is handed back
    // unchanged.
    for (int32_t i = 0; i < total; ++i)
        if (o->scaledX[i] < -kCoordinateLimit || o->scaledX[i] > kCoordinateLimit ||
            o->scaledY[i] < -kCoordinateLimit || o->scaledY[i] > kCoordinateLimit)
            return kHintErrOutlineTooLarge;
    GrowGlyphStore(ctx, total);
    HintZone& z = ctx->zones[kGlyphZone];
    z.curX = o->scaledX;
    z.curY = o->scaledY;
    z.orgX = ctx->storeOrgX;
    z.orgY = ctx->storeOrgY;
    z.touch = ctx->storeTouch;
    z.fontX = o->x;
    z.fontY = o->y;
    z.onCurve = o->onCurve;
    z.contourCount = std::max<int32_t>(o->contourCount, 0);
    z.contourStarts = o->contourStarts;
    z.contourEnds = o->contourEnds;
    // Counts the phantom points, so programs can address n to n + 3 and CheckPoint accepts them.
    z.pointCount = total;
    if (!ctx->square) StretchFontUnits(ctx, o, total);
    // The originals are copied before RoundPhantomPoints runs, because it needs the unrounded
    // advance.
    std::memcpy(z.orgX, z.curX, size_t(total) * 4);
    std::memcpy(z.orgY, z.curY, size_t(total) * 4);
    std::memset(z.touch, 0, size_t(total));
    RoundPhantomPoints(z, n);
    ctx->inPreProgram = false;
    ctx->currentProgram = kProgramGlyph;
    ctx->glyphProgram = o->instructions;
    const int32_t error = Execute(ctx, o->instructions, o->instructions + o->instructionLength);
    // Functions a glyph defines point into its own instructions, which go with it.
    for (int32_t i = 0; i < ctx->functionCount; ++i)
        if (ctx->functions[i].program == kProgramGlyph) ctx->functions[i] = {0, 0, kProgramNone, 0};
    ctx->glyphProgram = nullptr;
    return error;
}

void ReleaseHintContext(HintContext* ctx) {
    if (!ctx) return;
    MemoryHandler* h = ctx->handler;
    // One entry per block: storeOrgY, storeTouch and the twilight arrays point into blocks listed
    // here and must not be freed themselves.
    for (void* p : {static_cast<void*>(ctx->table), static_cast<void*>(ctx->stack), static_cast<void*>(ctx->storage),
                    static_cast<void*>(ctx->cvt), static_cast<void*>(ctx->functions), static_cast<void*>(ctx->idefs),
                    static_cast<void*>(ctx->prep), static_cast<void*>(ctx->fpgm), static_cast<void*>(ctx->storeOrgX),
                    static_cast<void*>(ctx->fontCvt), static_cast<void*>(ctx->twilightBlock)})
        if (p) ScalerFree(h, p);
    ScalerFree(h, ctx);
}

// Reads the state left by the pre-program; what a single glyph's program sets does not show here.
int32_t HintScanControl(const HintContext* ctx) { return ctx->defaults.scanControl; }

const uint8_t* ProgramBase(const HintContext* ctx, int32_t program) {
    switch (program) {
    case kProgramPre:
        return ctx->prep;
    case kProgramFont:
        return ctx->fpgm;
    case kProgramGlyph:
        return ctx->glyphProgram;
    default:
        return nullptr;
    }
}

// Unwinds through nested ExecuteRange calls to the catch in Execute, so handlers must run only
// under Execute.
[[noreturn]] void HintFail(int32_t code) { throw HintFault{code}; }

// Puts the outer range back at the end, so a handler can enter it again for a nested range. A
// fault skips that step, which is not needed then because Execute drops the interpreter.
void ExecuteRange(HintInterpreter& in, const uint8_t* start, const uint8_t* end) {
    if (++in.depth > kMaxCallDepth) HintFail(kHintErrCallDepth);
    const uint8_t* savedIp = in.ip;
    const uint8_t* savedStart = in.rangeStart;
    const uint8_t* savedEnd = in.rangeEnd;
    in.ip = start;
    in.rangeStart = start;
    in.rangeEnd = end;
    const InstructionHandler* handlers = in.ctx->table->handlers;
    while (in.ip < in.rangeEnd) {
        // Nested ranges draw on the same budget, so a program that loops forever still ends.
        if (--in.budget < 0) HintFail(kHintErrTooManyInstructions);
        // ip is already past the opcode when the handler runs, so inline bytes are read from there
        // and a jump sets ip.
        in.opcode = *in.ip++;
        handlers[in.opcode](in);
    }
    in.ip = savedIp;
    in.rangeStart = savedStart;
    in.rangeEnd = savedEnd;
    --in.depth;
}

int32_t Execute(HintContext* ctx, const uint8_t* start, const uint8_t* end) {
    // Each run starts from a copy of the defaults, so graphics state set by one glyph does not
    // reach the next. The control values, storage and twilight zone are shared and do carry over.
    ctx->working = ctx->defaults;
    HintInterpreter in{};
    in.ctx = ctx;
    in.gs = &ctx->working;
    in.proj = in.free = in.dual = {kOne2Dot14, 0};
    in.fDotP = kOne2Dot14;
    in.zones = ctx->zones;
    // The font program and the pre-program have no glyph to work on, so their zone pointers start
    // at the twilight zone.
    const int32_t zone = ctx->inPreProgram ? kTwilightZone : kGlyphZone;
    in.gep0 = in.gep1 = in.gep2 = zone;
    in.zp0 = in.zp1 = in.zp2 = &ctx->zones[zone];
    in.budget = kMaxInstructionsPerRun;
    in.programBase = start;
    in.program = ctx->currentProgram;
    VectorsChanged(in);
    if (ctx->currentProgram != kProgramFont) {
        // A size too small to hint is no error: the program is skipped and the result is 0. The
        // font program is exempt because it runs before a size is set.
        if (ctx->ppem < 2) return 0;
        if (!ctx->square) {
            if (FixedMul(ctx->ppemFixed, ctx->xRatio) <= kFixedOne || FixedMul(ctx->ppemFixed, ctx->yRatio) <= kFixedOne)
                return 0;
            in.stretched = true;
        }
    }
    if (ctx->currentProgram == kProgramGlyph && ctx->working.singleWidthFontUnits != 0)
        ctx->working.singleWidth = ScaleFontUnits(ctx, ctx->working.singleWidthFontUnits);
    ctx->idefCount = 0;
    try {
        // Stands inside the try block so that a damaged table comes back as an error code, before
        // a handler is called through it.
        if (ctx->table->directions[1].normal[1] != kDirectionCheckWord) HintFail(kHintErrBadTable);
        ExecuteRange(in, start, end);
    } catch (const HintFault& fault) {
        return fault.code;
    }
    return 0;
}

// --- Checked access shared by the handlers ---

void CheckPoint(const HintZone* zone, int32_t point) {
    if (point < 0 || point >= zone->pointCount) HintFail(kHintErrBadIndex);
}

int32_t CvtIndex(const HintInterpreter& in, int32_t index) {
    if (index < 0 || index >= in.ctx->cvtCount) HintFail(kHintErrBadIndex);
    return index;
}

}  // namespace nKRScaler
