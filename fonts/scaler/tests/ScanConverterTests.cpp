// The scan converter on small hand-made outlines whose pixels can be worked out exactly.
#include "fonts/scaler/ScanConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace nKRScaler;

namespace {

// Feeds closed outlines in 1/64 pixel units to the scan converter and checks the resulting pixels,
// the recorded crossings and the storage used. Convert flattens the contours into parallel arrays,
// builds a converter, copies its crossing lists, fills the bitmap and copies that out too, before
// the converter is released. Tests therefore look only at plain copies in Converted. Points are on
// the curve unless marked otherwise, and pixel n spans 64n to 64n + 64 with its centre at 64n +
// 32.
struct Pt {
    int32_t x, y;
    bool on = true;
};
using Contour = std::vector<Pt>;

struct Options {
    bool grey = false;
    bool horizontalDropout = false;
    bool verticalDropout = false;
    bool expandGrey = false;
    // Order 2 reads off-curve points as quadratic controls, and order 3 reads them in pairs as
    // cubic controls.
    int16_t curveOrder = 2;
};

// What one conversion produced: the bitmap as text rows ('#' set, '.' clear; grey as
// numbers), and the record's findings.
struct Converted {
    int32_t error = 0;
    // The right and top limits are exclusive: the width is right - left and the height is top -
    // bottom.
    int32_t left = 0, right = 0, bottom = 0, top = 0, bytesPerRow = 0;
    std::vector<std::string> rows;
    // Both this and the text rows get one entry per bitmap row, but only the one matching the mode
    // has content.
    std::vector<std::vector<int>> grey;
    bool rowDropoutAdded = false;
    bool rowHeadsInline = false;
    int32_t blockCount = 0;
    std::vector<int> crossingsPerRow;  // from the first row
    int32_t firstRow = 0;
    // Each value is twice the position along the line plus 1 if the edge runs upward, so an upward
    // edge at x = 22 is stored as 45.
    std::vector<std::vector<int32_t>> rowCrossings, columnCrossings;  // values, from the first line
    int32_t firstColumn = 0;
};

Converted Convert(const std::vector<Contour>& contours, Options o = {}) {
    std::vector<int16_t> starts, ends;
    std::vector<int32_t> xs, ys;
    std::vector<uint8_t> on;
    for (const Contour& c : contours) {
        // The start is taken before the contour's points are added and the end afterwards, as an
        // inclusive index: two four-point boxes give starts 0 and 4, ends 3 and 7.
        starts.push_back(int16_t(xs.size()));
        for (const Pt& p : c) {
            xs.push_back(p.x);
            ys.push_back(p.y);
            on.push_back(p.on);
        }
        ends.push_back(int16_t(xs.size() - 1));
    }
    Converted out;
    MemoryHandler* handler = CreateMemoryHandler(&out.error);
    const bool ok = ScalerCallVoid(handler, &out.error, [&] {
        ScanConverter* sc = CreateScanConverter(handler, int32_t(contours.size()), starts.data(), ends.data(),
                                                xs.data(), ys.data(), on.data(), o.grey, o.curveOrder,
                                                o.horizontalDropout, o.verticalDropout, 0);
        // Equal pointers mean that the row heads fit the array inside the converter itself and no
        // separate one was allocated.
        out.rowHeadsInline = sc->rowHeads == sc->inlineRowHeads;
        out.blockCount = sc->blockCount;
        out.firstRow = sc->firstRow;
        out.firstColumn = sc->firstColumn;
        // The lists are copied before the fill, so they show what building the converter recorded.
        // The last row is inclusive.
        for (int32_t r = sc->firstRow; r <= sc->lastRow; ++r) {
            out.rowCrossings.emplace_back();
            for (const Crossing* c = sc->rowHeads[r - sc->firstRow]; c; c = c->next)
                out.rowCrossings.back().push_back(c->value);
            out.crossingsPerRow.push_back(int(out.rowCrossings.back().size()));
        }
        // Without column lists the heads pointer is null; the loop then does not run and
        // columnCrossings stays empty.
        for (int32_t k = sc->firstColumn; sc->columnHeads && k <= sc->lastColumn; ++k) {
            out.columnCrossings.emplace_back();
            for (const Crossing* c = sc->columnHeads[k - sc->firstColumn]; c; c = c->next)
                out.columnCrossings.back().push_back(c->value);
        }
        // The return value is the length of a bitmap row in bytes, which the copying loop below
        // needs to step from row to row.
        out.bytesPerRow = FillScanConverter(sc, false, nullptr, nullptr, o.expandGrey, nullptr, false);
        out.left = sc->leftColumn;
        out.right = sc->rightColumn;
        out.bottom = sc->bottomRow;
        out.top = sc->topRow;
        out.rowDropoutAdded = sc->rowDropoutAdded;
        const int32_t width = out.right - out.left;
        for (int32_t j = 0; j < out.top - out.bottom; ++j) {
            // Row 0 of the bitmap is the topmost, so the first string in rows is the top of the
            // glyph.
            const uint8_t* row = sc->bitmap + size_t(j) * size_t(out.bytesPerRow);
            std::string text;
            std::vector<int> values;
            for (int32_t i = 0; i < width; ++i) {
                if (o.grey)
                    values.push_back(row[i]);
                else
                    text += (row[i >> 3] & (0x80 >> (i & 7))) ? '#' : '.';
            }
            out.rows.push_back(text);
            out.grey.push_back(values);
        }
        // The bitmap and lists are reached through the converter, so the release comes after all
        // copying and before the handler goes.
        ReleaseScanConverter(sc);
    });
    // On a failure the handler is left alone here, and the caller sees the cause in out.error.
    if (ok) DestroyMemoryHandler(handler);
    return out;
}

// The corners run up the left side and then clockwise, the direction used for solid shapes in
// these tests.
Contour Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }
// The same corners the other way round, so inside a Box the two windings cancel and leave a hole.
Contour ReversedBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(ScanConverter, EndpointOnCentreLineGivesOneCrossing) {
    // The left edge is split at y = 96, the centre of row 1.
    const Converted c = Convert({{{0, 0}, {0, 96}, {0, 192}, {128, 192}, {128, 0}}});
    ASSERT_EQ(c.error, 0);
    for (size_t r = 0; r < c.crossingsPerRow.size(); ++r) {
        const int32_t row = c.firstRow + int32_t(r);
        // Two edge pieces meet on row 1's centre line. Counting the shared point for both would
        // give 3 crossings there instead of 2. Rows outside the outline may have list heads too,
        // but those must be empty.
        EXPECT_EQ(c.crossingsPerRow[r], row >= 0 && row <= 2 ? 2 : 0) << "row " << row;
    }
    // The right edge lies on a pixel boundary: the bitmap keeps an empty column after it.
    EXPECT_EQ(c.rows, (std::vector<std::string>{"##.", "##.", "##."}));
}

TEST(ScanConverter, PixelCentredOnCrossingIsFilled) {
    // Slanted edges cross row 0's centre at x = 32 and x = 160, the centres of pixels 0 and 2.
    const Converted c = Convert({{{0, 0}, {64, 64}, {192, 64}, {128, 0}}});
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(c.left, 0);
    // Both boundary pixels count as inside, although the crossings fall exactly on their centres.
    EXPECT_EQ(c.rows, (std::vector<std::string>{"###"}));
}

TEST(ScanConverter, OverlapsFillTheirUnionAndReversedHolesStayEmpty) {
    // Both boxes run clockwise, so the pixel they share is wound twice. It must still be filled,
    // which an even-odd rule would not do.
    const Converted overlap = Convert({Box(0, 0, 192, 128), Box(128, 64, 320, 256)});
    ASSERT_EQ(overlap.error, 0);
    EXPECT_EQ(overlap.rows, (std::vector<std::string>{"..###.", "..###.", "#####.", "###..."}));

    // The inner box cuts a 3 x 3 hole and leaves a ring one pixel thick.
    const Converted hole = Convert({Box(0, 0, 320, 320), ReversedBox(64, 64, 256, 256)});
    ASSERT_EQ(hole.error, 0);
    EXPECT_EQ(hole.rows, (std::vector<std::string>{"#####.", "#...#.", "#...#.", "#...#.", "#####."}));
}

TEST(ScanConverter, ThinStemGetsDropoutPixelsOnlyOnInnerRows) {
    // 0.4 pixel wide, between the centres of pixels 0 and 1, over rows 0..4.
    const Converted plain = Convert({Box(70, 0, 95, 320)});
    ASSERT_EQ(plain.error, 0);
    // The stem spans x = 70 to 95 while the nearest centres are 32 and 96, so no pixel centre lies
    // inside it.
    EXPECT_EQ(plain.rows, (std::vector<std::string>{".", ".", ".", ".", "."}));
    EXPECT_FALSE(plain.rowDropoutAdded);

    Options dropout;
    dropout.horizontalDropout = true;
    const Converted fixed = Convert({Box(70, 0, 95, 320)}, dropout);
    // The first and last rows stay clear even with dropout on: a pixel is added only where the
    // stem carries on both above and below.
    EXPECT_EQ(fixed.rows, (std::vector<std::string>{".", "#", "#", "#", "."}));
    EXPECT_TRUE(fixed.rowDropoutAdded);
}

TEST(ScanConverter, DropoutOnPixelBoundaryLeansTowardTheGlyphCentre) {
    // A stem whose midpoint is exactly x = 128, with a wide block on one side.
    Options dropout;
    dropout.horizontalDropout = true;
    // The stem runs from 116 to 140, so its midpoint 128 is the border between pixels 1 and 2, and
    // neither is nearer. The block on the right moves the glyph's centre that way, which decides
    // for pixel 2.
    const Converted leftHalf = Convert({Box(116, 128, 140, 384), Box(400, 0, 640, 640)}, dropout);
    ASSERT_EQ(leftHalf.error, 0);
    EXPECT_EQ(leftHalf.left, 1);
    // Ten rows are drawn, so index 5 is row 4, well inside the stem's rows 2 to 5. The first
    // character is pixel 1, because the bitmap starts at column 1.
    EXPECT_EQ(leftHalf.rows[5].substr(0, 3), ".#.") << "the pixel right of the boundary";

    const Converted rightHalf = Convert({Box(116, 128, 140, 384), Box(-640, 0, -400, 640)}, dropout);
    ASSERT_EQ(rightHalf.error, 0);
    const std::string& row = rightHalf.rows[5];
    // The stem is now the rightmost shape and the last column is pixel 2, so the lit character
    // before it is pixel 1.
    EXPECT_EQ(row.substr(row.size() - 2), "#.") << "the pixel left of the boundary";
}

TEST(ScanConverter, GreyFullPixelsReadFullCoverage) {
    Options grey;
    grey.grey = true;
    const Converted plain = Convert({Box(0, 0, 192, 192)}, grey);
    ASSERT_EQ(plain.error, 0);
    ASSERT_EQ(plain.bytesPerRow, 4);
    // The middle pixel of the 3 x 3 box is read, as it lies fully inside and away from every edge.
    EXPECT_EQ(plain.grey[1][1], kMaxGreyCoverage);

    grey.expandGrey = true;
    const Converted expanded = Convert({Box(0, 0, 192, 192)}, grey);
    EXPECT_EQ(expanded.grey[1][1], 255);

    // Half a pixel of a box edge reads about half coverage.
    const Converted half = Convert({Box(32, 0, 192, 192)}, grey);
    // The edge at x = 32 cuts pixel 0 in half. Expansion is still on from above, so half coverage
    // is about 128 of 255.
    EXPECT_NEAR(half.grey[1][0], 128, 4);
}

TEST(ScanConverter, QuadraticAndCubicCurvesFillTheirInside) {
    // A circle of radius 4 pixels about (256, 256): four conic arcs with off-curve corners.
    const Contour conic = {{256, 0}, {0, 0, false}, {0, 256}, {0, 512, false}, {256, 512},
                           {512, 512, false}, {512, 256}, {512, 0, false}};
    const Converted q = Convert({conic});
    ASSERT_EQ(q.error, 0);
    ASSERT_EQ(q.rows.size(), 8u);
    EXPECT_EQ(q.rows[3], "########");
    EXPECT_EQ(q.rows[0].substr(0, 1), ".") << "corners stay clear";

    Options cubic;
    // Must match the contour below, which has two off-curve points between neighbouring on-curve
    // ones.
    cubic.curveOrder = 3;
    const Contour c = {{256, 0},   {115, 0, false},   {0, 115, false},   {0, 256},   {0, 397, false},
                       {115, 512, false}, {256, 512}, {397, 512, false}, {512, 397, false}, {512, 256},
                       {512, 115, false}, {397, 0, false}};
    const Converted k = Convert({c}, cubic);
    ASSERT_EQ(k.error, 0);
    // The two curves are not identical: midway along the first arc the quadratic passes through
    // (64, 64) and the cubic through about (75, 75). The gap is under a fifth of a pixel each way,
    // and the same pixels are filled.
    EXPECT_EQ(k.rows, q.rows);
}

// Every crossing of straight contours, worked out segment by segment as
// b0 + (centre - a0) * (b1 - b0) / (a1 - a0) in 64 bits, truncated toward zero, keyed by
// line; rows when rows is set, else columns.
std::map<int32_t, std::vector<int32_t>> ExpectedCrossings(const std::vector<Contour>& contours, bool rows) {
    std::map<int32_t, std::vector<int32_t>> lines;
    // Moves a coordinate lying exactly on a centre line down by one unit, 96 to 95, so no endpoint
    // sits on a line and a point shared by two segments is counted once. The mask works for
    // negative values too: -32 becomes -33.
    auto offCentre = [](int32_t v) { return (v & 63) == 32 ? v - 1 : v; };
    for (const Contour& contour : contours)
        for (size_t i = 0; i < contour.size(); ++i) {
            const Pt& p = contour[i];
            const Pt& q = contour[(i + 1) % contour.size()];
            int64_t a0 = offCentre(rows ? p.y : p.x), b0 = offCentre(rows ? p.x : p.y);
            int64_t a1 = offCentre(rows ? q.y : q.x), b1 = offCentre(rows ? q.x : q.y);
            // A segment parallel to the lines crosses none of them, and skipping it also avoids
            // dividing by zero below.
            if (a0 == a1) continue;
            // The direction is noted before the ends are swapped, as it would be lost afterwards.
            const int32_t up = a0 < a1 ? 1 : 0;
            if (a0 > a1) {
                std::swap(a0, a1);
                std::swap(b0, b1);
            }
            for (int64_t line = (a0 + 31) >> 6; line * 64 + 32 <= a1; ++line) {
                // For the edge from (0, 0) to (700, 1000), row 0 gives 32 * 700 / 1000 = 22.4, cut
                // to 22. The edge runs upward, so 45 is stored.
                const int64_t b = b0 + (line * 64 + 32 - a0) * (b1 - b0) / (a1 - a0);
                lines[int32_t(line)].push_back(int32_t(b * 2 + up));
            }
        }
    // Segments are visited in contour order, while the converter's lists are expected in ascending
    // order.
    for (auto& [line, values] : lines) std::sort(values.begin(), values.end());
    return lines;
}

// Leaves out lines without crossings, because the expected map has no keys for them and the
// comparison would otherwise fail on empty margins.
std::map<int32_t, std::vector<int32_t>> Recorded(const std::vector<std::vector<int32_t>>& heads, int32_t first) {
    std::map<int32_t, std::vector<int32_t>> lines;
    for (size_t i = 0; i < heads.size(); ++i)
        if (!heads[i].empty()) lines[first + int32_t(i)] = heads[i];
    return lines;
}

// Slopes of every sign and steepness, lines through pixel centres, and small slanted
// segments in an outline large enough to take the overflow-safe arithmetic for its
// long edges.
TEST(ScanConverter, CrossingsLieWhereSegmentsMeetTheCentreLines) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run tests
    // the same polygons.
    std::mt19937 random(2024);
    std::vector<std::vector<Contour>> outlines = {
        {{{0, 0}, {700, 1000}, {1500, 37}}},
        {{{5, 3}, {-900, 4000}, {-1800, -2500}, {3000, -700}}},
        {{{96, 32}, {96, 800}, {160, 800}, {1000, 32}}},
        {{{10, 10}, {4000, 75}, {4010, 140}}, {{2000, 2000}, {2001, 9000}, {2003, 2000}}},
        {{{0, 0}, {64 * 16, 64 * 3}, {64 * 17, 64 * 20}}, Box(-30000, -20000, 30000, 25000)},
    };
    for (int n = 0; n < 40; ++n) {
        Contour polygon;
        // Gives 3 to 8 corners with coordinates from -3000 to 2999. Sides may cross each other,
        // which does no harm because crossings are worked out for each segment alone.
        for (int k = 3 + int(random() % 6); k > 0; --k)
            polygon.push_back({int32_t(random() % 6000) - 3000, int32_t(random() % 6000) - 3000});
        outlines.push_back({polygon});
    }
    for (size_t i = 0; i < outlines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "outline " << i);
        Options grey;
        // Grey mode is used here because the test compares column crossings as well as row
        // crossings.
        grey.grey = true;
        const Converted out = Convert(outlines[i], grey);
        ASSERT_EQ(out.error, 0);
        EXPECT_EQ(Recorded(out.rowCrossings, out.firstRow), ExpectedCrossings(outlines[i], true));
        EXPECT_EQ(Recorded(out.columnCrossings, out.firstColumn), ExpectedCrossings(outlines[i], false));
    }
}

TEST(ScanConverter, SmallGlyphsUseInlineStorageLargeOnesAllocate) {
    const Converted small = Convert({Box(0, 0, 64 * 30, 64 * 30)});  // rows -1..31: 33 heads
    ASSERT_EQ(small.error, 0);
    EXPECT_FALSE(small.rowHeadsInline);
    const Converted smaller = Convert({Box(0, 0, 64 * 29, 64 * 29)});
    // One pixel less in height makes 32 heads, which still fit inside the converter; the 33 above
    // did not.
    EXPECT_TRUE(smaller.rowHeadsInline);
    EXPECT_EQ(smaller.blockCount, 1);

    // 600 rows of 2 crossings need a second block.
    const Converted tall = Convert({Box(0, 0, 64, 64 * 600)});
    ASSERT_EQ(tall.error, 0);
    // The tall box records 1200 crossings, two on each of 600 rows, which is more than one block
    // holds.
    EXPECT_GT(tall.blockCount, 1);
    EXPECT_EQ(tall.rows.size(), 600u);
}

TEST(ScanConverter, EmptyOutlineGivesEmptyBitmapAndHugeOneFails) {
    // With no contours all the arrays are empty. That is a valid glyph, such as a space, and not
    // an error.
    const Converted empty = Convert({});
    ASSERT_EQ(empty.error, 0);
    EXPECT_EQ(empty.bytesPerRow, 0);
    EXPECT_EQ(empty.right - empty.left, 0);
    EXPECT_EQ(empty.top - empty.bottom, 0);

    // Only one coordinate is past the limit, and by a single unit, so this tests the exact edge of
    // the accepted range.
    const Converted huge = Convert({Box(0, 0, kMaxScanCoordinate + 1, 64)});
    EXPECT_EQ(huge.error, kErrBadSize);
}

}  // namespace
