// Outline records: contours, phantom points, merged components and compressed glyphs.
#include "fonts/scaler/GlyphOutline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nKRScaler;

namespace {

// Builds outlines point by point, from merged components or from compressed bytes, and checks the
// resulting arrays. Work on the handler goes through Call, which turns a raised error into a
// return code and drops the handler. Read decodes a byte string with fixed metrics, while Square
// supplies ready-scaled components for merging. Each step releases its outlines before it ends,
// since TearDown counts what is still live. After a step that raises, Reset is needed before the
// handler can be used again.
struct OutlineTest : ::testing::Test {
    void SetUp() override {
        int32_t error = 0;
        handler = CreateMemoryHandler(&error);
    }
    void TearDown() override {
        if (handler) {
            // Buffers the handler caches for reuse still count as live, so they are subtracted;
            // what remains is what a test failed to release.
            EXPECT_EQ(handler->liveBlocks - CachedLive(), 0) << "blocks left over";
            DestroyMemoryHandler(handler);
            handler = nullptr;
        }
    }
    // A fresh handler for a test's next step.
    void Reset() {
        // The old handler goes first, because SetUp overwrites the pointer. This also works after
        // a raised error, when the pointer is already null.
        TearDown();
        SetUp();
    }
    int CachedLive() const {
        int n = 0;
        for (void* b : handler->cachedBuffers) n += b != nullptr;
        return n;
    }
    template <typename Body>
    int32_t Call(Body&& body) {
        int32_t error = 0;
        // The handler is given up after a raised error. Outlines the body had not released need no
        // cleanup then, as TearDown skips its count for null.
        if (!ScalerCallVoid(handler, &error, body)) handler = nullptr;
        return error;
    }
    GlyphOutline* Read(const std::vector<uint8_t>& bytes) {
        int32_t error = 0;
        InputStream* s = OpenMemoryStream(handler, bytes.data(), int64_t(bytes.size()), &error);
        // The four numbers are left bearing, advance width, top bearing and advance height. If
        // decoding raises, control leaves before CloseStream, and Call drops the handler.
        GlyphOutline* outline = ReadCompressedGlyph(handler, s, 10, 500, 20, 1000);
        CloseStream(s);
        return outline;
    }
    MemoryHandler* handler = nullptr;
};

// Needs a contour count of zero or more. A composite read from compressed data has a negative
// count, which would turn the range around.
std::vector<int> Ends(const GlyphOutline* o) { return {o->contourEnds, o->contourEnds + o->contourCount}; }

TEST_F(OutlineTest, EmptyOutlineCarriesMetricsInPhantomPoints) {
    EXPECT_EQ(Call([&] {
        GlyphOutline* o = CreateEmptyOutline(handler, 600, 80, 1000);
        EXPECT_EQ(o->pointCount, 0);
        EXPECT_EQ(o->curveOrder, kCurveQuadratic);
        // The four phantom points follow the last real point and are not in pointCount, so here
        // they start at index 0. The last one lies at 80 - 1000 = -920.
        const int xs[4] = {0, 600, 0, 0}, ys[4] = {0, 0, 80, -920};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(o->x[i], xs[i]) << i;
            EXPECT_EQ(o->y[i], ys[i]) << i;
        }
        ReleaseOutline(o);
    }), 0);
}

TEST_F(OutlineTest, ClosingContoursDropsRepeatedEndsOnlyWhenFlagsMatch) {
    EXPECT_EQ(Call([&] {
        GlyphOutline* o = CreateEmptyOutline(handler, 0, 0, 0);
        CloseContour(o);  // no points: nothing
        EXPECT_EQ(o->contourCount, 0);
        AddPoint(o, 0, 0, 1);
        AddPoint(o, 10, 0, 1);
        AddPoint(o, 0, 0, 1);  // repeats the first point
        CloseContour(o);
        CloseContour(o);  // twice in a row: no empty contour
        // The third point equals the first in place and flag, so closing drops it and the contour
        // ends at index 1.
        EXPECT_EQ(Ends(o), (std::vector<int>{1}));
        EXPECT_EQ(o->pointCount, 2);
        AddPoint(o, 5, 5, 1);
        AddPoint(o, 9, 9, 0);
        AddPoint(o, 5, 5, 0);  // same place, other flag: kept
        CloseContour(o);
        AddPoint(o, 7, 7, 1);  // a one-point contour is kept
        CloseContour(o);
        // Ends are inclusive: the second contour holds points 2 to 4, and the single point 5 is
        // both start and end of the third.
        EXPECT_EQ(Ends(o), (std::vector<int>{1, 4, 5}));
        EXPECT_EQ(o->contourStarts[1], 2);
        EXPECT_EQ(o->contourStarts[2], 5);
        // The previous point counts even though its contour is already closed, so nothing is
        // added.
        AddOnCurvePointUnlessRepeated(o, 7, 7);
        EXPECT_EQ(o->pointCount, 6);
        ReleaseOutline(o);
    }), 0);
}

TEST_F(OutlineTest, PointsAndContoursGrowPastInlineAndInitialCapacity) {
    EXPECT_EQ(Call([&] {
        GlyphOutline* o = CreateEmptyOutline(handler, 0, 0, 0);
        for (int c = 0; c < 20; ++c) {
            for (int i = 0; i < 30; ++i) AddPoint(o, c * 100 + i, i, uint8_t(i & 1));
            CloseContour(o);
        }
        EXPECT_EQ(o->contourCount, 20);
        EXPECT_EQ(o->pointCount, 600);
        // Contour 19 starts at 19 * 30 = 570, and its last point has x = 19 * 100 + 29 = 1929.
        EXPECT_EQ(o->x[599], 1929);
        EXPECT_EQ(o->contourStarts[19], 570);
        // Reversal keeps each contour's first point and turns the order of the rest, so index 571
        // receives what was at 599. Only the font-unit arrays are named here.
        ReverseContours(o, OutlineArrays::kFontUnits);
        EXPECT_EQ(o->x[570], 1900);  // the first point stays
        EXPECT_EQ(o->x[571], 1929);
        EXPECT_EQ(o->onCurve[571], 1);
        ReleaseOutline(o);
    }), 0);
}

// A square contour of 4 points at (x, y) .. (x + 64 s, y + 64 s) in the scaled arrays.
GlyphOutline* Square(MemoryHandler* handler, int32_t x, int32_t y, int32_t advance) {
    GlyphOutline* o = CreateEmptyOutline(handler, advance, 0, 0);
    const int32_t px[4] = {0, 64, 64, 0}, py[4] = {0, 0, 64, 64};
    for (int i = 0; i < 4; ++i) AddPoint(o, px[i], py[i], 1);
    CloseContour(o);
    // Set after the points are in, because the phantoms sit directly behind the last one.
    SetPhantomPoints(o, 0, 64, 0, advance, 0, 0);
    // Eight entries are the four corners and the four phantoms; merging reads the scaled phantoms
    // too, so they move with the square.
    for (int i = 0; i < 8; ++i) {
        o->scaledX[i] = o->x[i] + x;
        o->scaledY[i] = o->y[i] + y;
    }
    return o;
}

TEST_F(OutlineTest, MergeByPointNumbersAlignsThePoints) {
    EXPECT_EQ(Call([&] {
        GlyphOutline* composite = nullptr;
        // Merging into null makes this outline the composite, so it is not released separately.
        // Later components stay with the caller, as the release of the second one shows.
        MergeComponent(&composite, Square(handler, 0, 0, 100), kComponentArgsAreXY, 0, 0);
        GlyphOutline* second = Square(handler, 1000, 1000, 300);
        // Component point 0 onto composite point 2 (64, 64).
        MergeComponent(&composite, second, kComponentUseMyMetrics, 2, 0);
        EXPECT_EQ(composite->pointCount, 8);
        EXPECT_EQ(Ends(composite), (std::vector<int>{3, 7}));
        // The component is moved by 64 - 1000 = -936 in both directions. Its advance phantom at
        // 1000 + 300 must not take that move, or index 9 would hold 364.
        EXPECT_EQ(composite->scaledX[4], 64);
        EXPECT_EQ(composite->scaledY[4], 64);
        // Use-my-metrics: the component's horizontal phantom pair, not moved.
        EXPECT_EQ(composite->scaledX[9], 1300);
        ReleaseOutline(second);
        ReleaseOutline(composite);
    }), 0);
}

TEST_F(OutlineTest, MergeOffsetsRoundToGridAndBadPointNumbersRaise) {
    EXPECT_EQ(Call([&] {
        GlyphOutline* composite = nullptr;
        MergeComponent(&composite, Square(handler, 0, 0, 100), kComponentArgsAreXY, 0, 0);
        GlyphOutline* second = Square(handler, 0, 0, 100);
        MergeComponent(&composite, second, kComponentArgsAreXY | kComponentRoundToGrid, 31, 33);
        // Offsets are in 1/64 pixel and round to whole pixels: 31 goes down to 0 and 33 up to 64.
        EXPECT_EQ(composite->scaledX[4], 0);
        EXPECT_EQ(composite->scaledY[4], 64);
        EXPECT_EQ(composite->scaledX[9], 100);  // the composite's own advance
        ReleaseOutline(second);
        ReleaseOutline(composite);
    }), 0);
    Reset();
    EXPECT_EQ(Call([&] {
        GlyphOutline* composite = nullptr;
        MergeComponent(&composite, Square(handler, 0, 0, 100), kComponentArgsAreXY, 0, 0);
        // Without the XY flag the arguments are point numbers. The composite has points 0 to 3, so
        // 4 is the first number that must be refused.
        MergeComponent(&composite, Square(handler, 0, 0, 100), 0, 4, 0);
    }), kErrBadFontData);
}

TEST_F(OutlineTest, CompressedPointRecords) {
    // The first two bytes of a record hold q in the top two bits and d in the low 14. Outside the
    // escapes, the lowest bit of the decoded X is the off-curve flag and the rest is dx, so X = 7
    // gives 3 off the curve. In the escapes, q 0 means on and q 1 off, and two signed 16-bit
    // values follow. For the two-extra-byte case, 65536 + 16 = 65552 = 6 * 10650 + 1652, so X is 6
    // and y is 1652.
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int dx, dy, onCurve;
    } cases[] = {
        {"escape, q 1", {0x40, 0x00, 0x00, 0x05, 0xFF, 0xFB}, 5, -5, 0},
        {"escape, q 0", {0x00, 0x00, 0x01, 0x00, 0x00, 0x02}, 256, 2, 1},
        {"q 1, d 3: X = -0 is even", {0x40, 0x03}, 0, 3, 1},
        {"q 0, d 7: odd X is off-curve", {0x00, 0x07}, 3, 0, 0},
        {"q 2, d 0 is no escape", {0x80, 0x00}, 0, 0, 1},
        {"two small, d 2200", {0x08, 0x98}, 0, 1, 0},
        {"two small, d 2200 + 102 * 3 + 4", {0x09, 0xCE}, 2, 5, 1},
        {"one more byte, d 12604, c 5", {0x31, 0x3C, 0x05}, 0, 6, 0},
        {"two more bytes, d 14652 + 1", {0x39, 0x3D, 0x00, 0x10}, 3, 65552 % 10650, 1},
        {"q 3 turns (A, B) to (B, -A)", {0xC0, 0x04}, 0, -4, 1},
    };
    for (const Case& c : cases) {
        // The third byte is the contour's point count minus one, so 0 announces one point. The
        // point starts from the origin, which makes its coordinates equal to the deltas.
        std::vector<uint8_t> glyph{0x00, 0x01, 0x00};  // one contour of one point
        glyph.insert(glyph.end(), c.record.begin(), c.record.end());
        EXPECT_EQ(Call([&] {
            GlyphOutline* o = Read(glyph);
            ASSERT_EQ(o->pointCount, 1);
            EXPECT_EQ(o->x[0], c.dx) << c.name;
            EXPECT_EQ(o->y[0], c.dy) << c.name;
            EXPECT_EQ(o->onCurve[0], c.onCurve) << c.name;
            ReleaseOutline(o);
        }), 0) << c.name;
    }
}

TEST_F(OutlineTest, CompressedGlyphContoursBoundsAndPhantoms) {
    // Contours of 2 and 3 points; points at (2,0), (2,3), (0,3), (0,0), (0,5).
    const std::vector<uint8_t> glyph{0x00, 0x02, 0x01, 0x02, 0x00, 0x04, 0x40, 0x03, 0x80, 0x04,
                                     0xC0, 0x03, 0x40, 0x05};
    EXPECT_EQ(Call([&] {
        GlyphOutline* o = Read(glyph);
        // The count bytes 1 and 2 stand for 2 and 3 points, so the inclusive ends are 1 and 1 + 3
        // = 4.
        EXPECT_EQ(Ends(o), (std::vector<int>{1, 4}));
        EXPECT_EQ(o->pointCount, 5);
        EXPECT_EQ(o->x[2], 0);
        EXPECT_EQ(o->y[3], 0);
        EXPECT_EQ(o->y[4], 5);
        EXPECT_EQ(o->xMin, 0);
        EXPECT_EQ(o->yMax, 5);
        EXPECT_EQ(o->xMax, 0);  // not set by this format
        // Phantoms from lsb 10, advance 500, top bearing 20, advance height 1000.
        EXPECT_EQ(o->x[5], -10);
        EXPECT_EQ(o->x[6], 490);
        // The vertical pair is centred on the advance: -10 + 500 / 2 = 240. Its top is yMax plus
        // the bearing, 5 + 20 = 25, and its bottom 25 - 1000 = -975.
        EXPECT_EQ(o->x[7], 240);
        EXPECT_EQ(o->y[7], 25);
        EXPECT_EQ(o->y[8], -975);
        ReleaseOutline(o);
    }), 0);
    Reset();
    // The count byte 5 announces six points, but only one byte follows, less than a single record.
    EXPECT_EQ(Call([&] { Read({0x00, 0x01, 0x05, 0x00}); }), kErrBadFontData);  // cut short
}

TEST_F(OutlineTest, CompressedCompositeKeepsItsWordsAndHasNoPoints) {
    const std::vector<uint16_t> words{0x0021, 7, 0x0102, 0x4000,  // more, args, scale 1.0
                                      0x0043, 9, 0x0010, 0x0020, 0x2000, 0x2000};
    // A contour count of 0xFFFF, read as -1, marks a composite. The reader must then find the end
    // of the list itself: bit 0x20 in the first flags announces another component, and the second
    // flags lack it.
    std::vector<uint8_t> glyph{0xFF, 0xFF};
    for (uint16_t w : words) {
        glyph.push_back(uint8_t(w >> 8));
        glyph.push_back(uint8_t(w));
    }
    EXPECT_EQ(Call([&] {
        GlyphOutline* o = Read(glyph);
        EXPECT_EQ(o->pointCount, 0);
        EXPECT_LT(o->contourCount, 0);
        EXPECT_EQ(std::vector<uint16_t>(o->componentWords, o->componentWords + o->componentWordCount), words);
        ReleaseOutline(o);
    }), 0);
}

}  // namespace
