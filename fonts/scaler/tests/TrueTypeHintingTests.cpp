// The hinting engine on small fonts of our own: program runs, the graphics state the
// instructions leave, glyph zone moves, and the errors that end bad programs.
#include "fonts/scaler/HintEngine.h"
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/TrueTypeHinting.h"
#include "fonts/scaler/tests/TrueTypeFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nKRScaler;
using namespace scalertest;

namespace {

constexpr uint16_t kStorage = 8;
constexpr uint16_t kFunctions = 4;
constexpr int32_t kCounterSlot = 1;  // the pre-program counts its runs here

// These limits bound the programs below: storage entries 0 to 7, functions 0 to 3, 64 stack
// elements and two zones. Tests that use storage index 8 or define function 200 step past them on
// purpose.
Bytes MaxpBytes10() {
    BigEndianWriter w;
    w.U32(0x00010000).U16(1).U16(16).U16(2).U16(0).U16(0).U16(2).U16(4);
    w.U16(kStorage).U16(kFunctions).U16(2).U16(64).U16(256).U16(0).U16(0);
    return w.bytes;
}

// storage[1] += 1
const Bytes kCountingPrep = {0xB0, 0x01, 0xB0, 0x01, 0x43, 0xB0, 0x01, 0x60, 0x42};

// One square glyph (0,0)-(500,500) at 1000 units per em, with the given programs.
Bytes HintedFont(const Bytes& fpgm, const Bytes& prep, const Bytes& glyphProgram = {}) {
    BigEndianWriter g;
    g.U16(1).U16(0).U16(0).U16(500).U16(500).U16(3).U16(uint32_t(glyphProgram.size())).Raw(glyphProgram);
    // Flag 1 is on curve with no short or repeated coordinate, so each delta is a signed word. The
    // x values run 0, 0, 500, 500 and the y values 0, 500, 500, 0.
    g.U8(1).U8(1).U8(1).U8(1);
    g.U16(0).U16(0).U16(500).U16(0);
    g.U16(0).U16(500).U16(0).U16(uint16_t(-500));
    Bytes glyph = g.bytes;
    while (glyph.size() % 4) glyph.push_back(0);
    std::vector<std::pair<std::string, Bytes>> tables{
        {"head", HeadTableBytes(1)},
        {"hhea", HheaBytes(1)},
        {"maxp", MaxpBytes10()},
        {"loca", LocaBytes({0, uint32_t(glyph.size())}, false)},
        {"glyf", glyph},
        {"hmtx", BigEndianWriter().U16(600).U16(0).bytes},
        {"cmap", CmapFormat4Bytes(0x41, 0x41, -0x41)},
        {"cvt ", BigEndianWriter().U16(100).U16(uint16_t(-50)).bytes}};
    // An empty program leaves its table out of the font altogether, rather than adding a table of
    // length zero.
    if (!fpgm.empty()) tables.push_back({"fpgm", fpgm});
    if (!prep.empty()) tables.push_back({"prep", prep});
    return BuildSfnt(tables);
}

// A font opened through the scaler, whose hint context the tests drive directly.
struct HintFixture {
    // The bytes are copied into data first, because the stream is opened on that memory and
    // callers pass temporaries.
    explicit HintFixture(const Bytes& bytes) : data(bytes) {
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
        if (!error) scaler = CreateScaler(handler, font, &error);
        if (!error) ctx = font->trueTypeHints;
    }
    ~HintFixture() {
        // After an error nothing is torn down. Otherwise the parts go in reverse order of their
        // making, and the first failing step stops the rest.
        if (error) return;
        int32_t e = 0;
        DestroyScaler(scaler, &e);
        if (!e) CloseScalerFont(font, &e);
        if (!e) CloseStream(stream);
        if (!e) DestroyMemoryHandler(handler);
    }
    // Runs code as the instructions of a four-point square glyph; the square stays in outline.
    int32_t RunGlyph(const Bytes& code) {
        // The outline is made on the first run and reused, so its unscaled points stay the same
        // for all later runs.
        if (!outline) {
            outline = CreateEmptyOutline(handler, 600, 0, 0);
            const int32_t xs[4] = {0, 0, 500, 500}, ys[4] = {0, 500, 500, 0};
            for (int i = 0; i < 4; ++i) AddPoint(outline, xs[i], ys[i], 1);
            CloseContour(outline);
        }
        // Scaled positions start again from the unscaled ones, phantom points included, so moves
        // do not add up from run to run. The numbers are taken as 26.6 pixels without scaling: a
        // move of 64 is one pixel.
        for (int i = 0; i < 4 + kPhantomPointCount; ++i) {
            outline->scaledX[i] = outline->x[i];
            outline->scaledY[i] = outline->y[i];
        }
        outline->instructions = const_cast<uint8_t*>(code.data());
        outline->instructionLength = int32_t(code.size());
        const int32_t result = HintGlyph(ctx, outline);
        // The outline only borrowed the caller's code, often a temporary, so the pointer is
        // cleared before that memory goes away.
        outline->instructions = nullptr;
        outline->instructionLength = 0;
        return result;
    }
    Bytes data;
    int32_t error = 0;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    ScalerRecord* scaler = nullptr;
    HintContext* ctx = nullptr;
    GlyphOutline* outline = nullptr;
};

// Uses the counting pre-program and no font program. This destructor runs before the base one, so
// the outline is released while its handler still exists.
struct Opened : HintFixture {
    Opened() : HintFixture(HintedFont({}, kCountingPrep)) {}
    ~Opened() {
        if (outline && !error) ReleaseOutline(outline);
    }
};

TEST(TrueTypeHinting, EveryOpcodeHasAHandler) {
    Opened f;
    ASSERT_EQ(f.error, 0);
    ASSERT_NE(f.ctx, nullptr);
    // Undefined opcodes need an entry too: 0x91 and 0x7B are expected to end in kHintErrBadOpcode,
    // not in a call through a null pointer.
    for (int op = 0; op < 256; ++op) EXPECT_NE(f.ctx->table->handlers[op], nullptr) << op;
}

// Each program leaves its answer in storage entry 0.
TEST(TrueTypeHinting, ProgramsComputeWhatTheInstructionsDefine) {
    struct Case {
        const char* what;
        Bytes code;
        int32_t stored;
    };
    // WS takes the value from the top of the stack and the entry number below it, so programs push
    // entry 0 first. DIV gives 0x60 * 64 / 0x20 = 0xC0 and MUL gives 0x60 * 0x80 / 64 = 0xC0.
    // Control value 0 is 100 units, which at 12 pixels per em is 76.8 in 26.6 and rounds to 77. In
    // the IF case, 0x1B and 0x59 are bytes pushed by NPUSHB; a skip that took them for ELSE and
    // EIF would go wrong.
    const Case cases[] = {
        {"RS -1 reads the last entry", {0xB1, 0x07, 0x63, 0x42, 0xB0, 0x00, 0xB8, 0xFF, 0xFF, 0x43, 0x42}, 99},
        {"RS maxStorage reads the last entry", {0xB1, 0x07, 0x58, 0x42, 0xB1, 0x00, 0x08, 0x43, 0x42}, 88},
        {"GETINFO 1 is version 1", {0xB0, 0x00, 0xB0, 0x01, 0x88, 0x42}, 1},
        // 1.5 pixels rounds to grid as 2 whatever the round state: even.
        {"ODD 0x60 under round to half grid", {0x19, 0xB1, 0x00, 0x60, 0x56, 0x42}, 0},
        {"ODD 0x60 under round off", {0x7A, 0xB1, 0x00, 0x60, 0x56, 0x42}, 0},
        {"EVEN 0x60 under round down", {0x7D, 0xB1, 0x00, 0x60, 0x57, 0x42}, 1},
        {"ODD 0x50 under round down", {0x7D, 0xB1, 0x00, 0x50, 0x56, 0x42}, 1},
        {"DIV is 26.6", {0xB0, 0x00, 0xB1, 0x60, 0x20, 0x62, 0x42}, 0xC0},
        {"MUL is 26.6", {0xB0, 0x00, 0xB1, 0x60, 0x80, 0x63, 0x42}, 0xC0},
        {"CINDEX copies the second", {0xB2, 0x05, 0x06, 0x00, 0xB0, 0x03, 0x25, 0x42}, 5},
        {"RCVT of a bad index reads entry 0", {0xB0, 0x00, 0xB0, 0x09, 0x45, 0x42}, 100 * 12 * 64 / 1000 + 1},
        {"IF skips push data equal to ELSE and EIF",
         {0xB0, 0x00, 0x58, 0x40, 0x02, 0x1B, 0x59, 0xB1, 0x00, 0x01, 0x42, 0x1B, 0xB1, 0x00, 0x07, 0x42, 0x59},
         7},
        {"IDEF defines an undefined opcode", {0xB0, 0x91, 0x89, 0xB1, 0x00, 0x05, 0x42, 0x2D, 0x91}, 5},
        {"LOOPCALL runs its count",
         {0xB0, 0x00, 0x2C, 0xB1, 0x00, 0x00, 0x43, 0xB0, 0x01, 0x60, 0x42, 0x2D, 0xB1, 0x03, 0x00, 0x2A},
         3},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh font, so functions, instruction definitions and storage left by
        // one program cannot help the next.
        Opened f;
        ASSERT_EQ(f.error, 0);
        SetHintSize(f.ctx, 12, 12);
        f.ctx->storage[0] = 0;
        EXPECT_EQ(f.RunGlyph(c.code), 0) << c.what;
        EXPECT_EQ(f.ctx->storage[0], c.stored) << c.what;
    }
}

TEST(TrueTypeHinting, RoundAndScanSelectorsSetTheGraphicsState) {
    Opened f;
    ASSERT_EQ(f.error, 0);
    SetHintSize(f.ctx, 12, 12);
    // SROUND reads the period from the top two bits of its operand. In 0xC0 they are 3, outside
    // the half, one and two pixel choices, and the period is then expected to be 999.
    ASSERT_EQ(f.RunGlyph({0xB0, 0xC0, 0x76}), 0);
    EXPECT_EQ(f.ctx->working.period, 999);
    ASSERT_EQ(f.RunGlyph({0xB0, 0x58, 0x76}), 0);  // one pixel, phase 1/4, threshold (8-4)/8
    EXPECT_EQ(f.ctx->working.period, 64);
    EXPECT_EQ(f.ctx->working.phase, 16);
    EXPECT_EQ(f.ctx->working.threshold, 32);
    // scanType does not simply hold the operand of SCANTYPE: 2 leaves 0, and 4 followed by 9
    // leaves 7.
    ASSERT_EQ(f.RunGlyph({0xB0, 0x02, 0x8D}), 0);
    EXPECT_EQ(f.ctx->working.scanType, 0);
    ASSERT_EQ(f.RunGlyph({0xB0, 0x04, 0x8D, 0xB0, 0x09, 0x8D}), 0);
    EXPECT_EQ(f.ctx->working.scanType, 7);
}

TEST(TrueTypeHinting, LoopAndInterpolationMovePoints) {
    Opened f;
    ASSERT_EQ(f.error, 0);
    SetHintSize(f.ctx, 12, 12);
    // SLOOP 0: the next SHPIX moves nothing and the loop is reset for the one after.
    ASSERT_EQ(f.RunGlyph({0xB0, 0x00, 0xB0, 0x00, 0x17, 0xB0, 0x40, 0x38, 0xB0, 0x40, 0x38, 0x24, 0x58, 0x7B, 0x59}), 0);
    // The program ends with DEPTH, IF, 0x7B, EIF. A value left on the stack would make IF run the
    // bad opcode, so the zero result also proves that the stack came out empty.
    EXPECT_EQ(f.outline->scaledX[0], 64);
    // One touched point: IUP shifts its whole contour by that point's move.
    ASSERT_EQ(f.RunGlyph({0xB0, 0x00, 0xB0, 0x40, 0x38, 0x31}), 0);
    // Only point 0 was moved, by 0x40, which is 64 or one pixel; the other three follow through
    // IUP.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.outline->scaledX[i], f.outline->x[i] + 64) << i;
    // DELTAP1 at 12 ppem (base 9: nibble 3), pairs not in order of size: both of size 3 apply.
    ASSERT_EQ(f.RunGlyph({0xB6, 0x3F, 0x02, 0x2F, 0x01, 0x3F, 0x00, 0x03, 0x5D}), 0);
    // The low nibble F means 8 steps of 1/8 pixel at the default delta shift, so 64. Points 0 and
    // 2 carry 0x3F and move; point 1 carries 0x2F, meant for 11 ppem, and stays.
    EXPECT_EQ(f.outline->scaledX[0], 64);
    EXPECT_EQ(f.outline->scaledX[1], 0);
    EXPECT_EQ(f.outline->scaledX[2], 564);
}

TEST(TrueTypeHinting, BadProgramsEndWithAnError) {
    struct Case {
        const char* what;
        Bytes code;
        int32_t error;
    };
    // Where the limits lie matters here: reading a control value out of range gives entry 0, as
    // tested above, but writing one is an error. The endless jump pushes -3 and jumps from offset
    // 3 back to offset 0, so only the instruction limit can end it. The recursion case defines
    // function 0 as a call of itself.
    const Case cases[] = {
        {"stack underflow", {0x21}, kHintErrStack},
        {"CINDEX beyond the stack", {0xB0, 0x05, 0x25}, kHintErrStack},
        {"point beyond the zone", {0xB0, 0x63, 0x2F}, kHintErrBadIndex},
        {"zone 5", {0xB0, 0x05, 0x13}, kHintErrBadIndex},
        {"undefined function", {0xB0, 0x02, 0x2B}, kHintErrBadIndex},
        {"function beyond maxp", {0xB0, 0xC8, 0x2C, 0x2D}, kHintErrBadIndex},
        {"control value written beyond the table", {0xB1, 0x09, 0x00, 0x44}, kHintErrBadIndex},
        {"division by zero", {0xB1, 0x40, 0x00, 0x62}, kHintErrDivideByZero},
        {"endless jump", {0xB8, 0xFF, 0xFD, 0x1C}, kHintErrTooManyInstructions},
        {"jump outside the program", {0xB0, 0x64, 0x1C}, kHintErrJump},
        {"endless recursion", {0xB0, 0x00, 0x2C, 0xB0, 0x00, 0x2B, 0x2D, 0xB0, 0x00, 0x2B}, kHintErrCallDepth},
        {"ENDF outside a function", {0x2D}, kHintErrBadOpcode},
        {"opcode 0x7B", {0x7B}, kHintErrBadOpcode},
        {"undefined opcode", {0x91}, kHintErrBadOpcode},
        {"push data past the end", {0x40, 0x05, 0x01}, kHintErrMissingData},
        {"IF without EIF", {0xB0, 0x00, 0x58, 0x21}, kHintErrJump},
    };
    for (const Case& c : cases) {
        Opened f;
        ASSERT_EQ(f.error, 0);
        SetHintSize(f.ctx, 12, 12);
        EXPECT_EQ(f.RunGlyph(c.code), c.error) << c.what;
    }
    // The moves made before the error stay.
    Opened f;
    ASSERT_EQ(f.error, 0);
    SetHintSize(f.ctx, 12, 12);
    // SHPIX uses up both pushed values after moving point 0 by one pixel, so the POP that follows
    // finds an empty stack.
    EXPECT_EQ(f.RunGlyph({0xB0, 0x00, 0xB0, 0x40, 0x38, 0x21}), kHintErrStack);
    EXPECT_EQ(f.outline->scaledX[0], 64);
}

TEST(TrueTypeHinting, PreProgramRunsOncePerSizeAndNotAtOnePixel) {
    Opened f;
    ASSERT_EQ(f.error, 0);
    // A 16.16 matrix of 12 at 72 dpi makes 12 pixels per em, the size that SetHintSize is given
    // again below.
    const int32_t m[4] = {12 << 16, 0, 0, 12 << 16};
    SetScalerTransform(f.scaler, true, 72, 72, m, false, &f.error);
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(f.ctx->storage[kCounterSlot], 1);
    // Drawing glyphs at an unchanged size must not run the pre-program again.
    for (int i = 0; i < 2; ++i) {
        ScalerRenderGlyph(f.scaler, 0, 0, 0, 0, kRenderGlyphIndex | kRenderHint | kRenderBitmap, &f.error);
        ASSERT_EQ(f.error, 0);
    }
    EXPECT_EQ(f.ctx->storage[kCounterSlot], 1);
    EXPECT_EQ(SetHintSize(f.ctx, 12, 12), 0);
    EXPECT_EQ(f.ctx->storage[kCounterSlot], 1);
    // At one pixel per em glyph programs are passed over as well: the run below reports success,
    // yet its SHPIX leaves point 0 at 0.
    SetHintSize(f.ctx, 1, 1);
    EXPECT_EQ(f.ctx->storage[kCounterSlot], 1);
    EXPECT_EQ(f.RunGlyph({0xB0, 0x00, 0xB0, 0x40, 0x38}), 0);
    EXPECT_EQ(f.outline->scaledX[0], 0);
    // The counter goes from 1 to 2, which shows both that a new size runs the pre-program and that
    // storage is carried over from the earlier size.
    SetHintSize(f.ctx, 13, 13);
    EXPECT_EQ(f.ctx->storage[kCounterSlot], 2);
}

TEST(TrueTypeHinting, FontProgramStateIsDroppedAndPreProgramStateKept) {
    const Bytes smd128 = {0xB1, 0x80, 0x00, 0x1A, 0x21};  // SMD 128, then a POP on an empty stack
    HintFixture f(HintedFont(smd128, {0xB0, 0x60, 0x1A}));
    ASSERT_EQ(f.error, 0);
    // 64 is the one pixel default, so what the font program did to the minimum distance is gone.
    // The pre-program's 0x60, 1.5 pixels, must instead reach the defaults.
    EXPECT_EQ(f.ctx->defaults.minimumDistance, 64);
    SetHintSize(f.ctx, 12, 12);
    EXPECT_EQ(f.ctx->defaults.minimumDistance, 0x60);
}

}  // namespace
