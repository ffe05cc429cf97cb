/*
 * Tests the span maker against hand-worked spans and against slow per-pixel models, then the shape
 * conversions against expected vertex lists. The span maker tests share a fixture: each sets a
 * clip where it needs another one, feeds in shapes, and turns the resulting spans into a pixel set
 * or a run list for comparison. The random tests use fixed seeds and work out the expected pixels
 * independently, in double precision for filled shapes and in exact integers for lines. The
 * conversion tests need no maker and clear one output vector between calls.
 */
#include "buffers2d/canvas/TovShapeConversion.h"
#include "buffers2d/canvas/TovSpanMaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int64_t, int64_t>;  // column, row
// Keeps the products in the line model exact; __extension__ lets a pedantic build accept the
// non-standard type.
__extension__ using Int128 = __int128;

// The set drops span order and merges overlaps, so a pixel covered twice goes unnoticed here;
// RunsOf keeps both.
std::set<Pixel> PixelsOf(const std::vector<TovSpan>& spans) {
    std::set<Pixel> out;
    for (const TovSpan& s : spans)
        for (uint32_t x = s.FirstColumn(); x < s.EndColumn(); ++x) out.insert({x, s.Row()});
    return out;
}

struct RowRun {
    uint32_t row, first, end;
    friend bool operator==(const RowRun&, const RowRun&) = default;
};
// Keeps the order and the split into runs, so a row delivered in two pieces fails a comparison
// even when its pixels are right.
std::vector<RowRun> RunsOf(const std::vector<TovSpan>& spans) {
    std::vector<RowRun> out;
    for (const TovSpan& s : spans) out.push_back({s.Row(), s.FirstColumn(), s.EndColumn()});
    return out;
}

class SpanMakerTest : public ::testing::Test {
protected:
    void SetUp() override { maker.SetClip(cKRRect{0, 0, 64, 64}); }
    cTovSpanMaker maker;
};

// Both ends lie on pixel centres. Going right, column 2 is drawn and 6 is not; going left, 6 is
// drawn and 2 is not, so swapping the ends changes the pixels.
TEST_F(SpanMakerTest, HorizontalLineLeavesOutThePixelItEndsIn) {
    const float forward[4] = {2.5f, 3.5f, 6.5f, 3.5f};
    maker.Lines(forward, 2, 1);
    EXPECT_EQ(PixelsOf(maker.GetSpans()), (std::set<Pixel>{{2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    maker.Clear();
    const float backward[4] = {6.5f, 3.5f, 2.5f, 3.5f};
    maker.Lines(backward, 2, 1);
    EXPECT_EQ(PixelsOf(maker.GetSpans()), (std::set<Pixel>{{3, 3}, {4, 3}, {5, 3}, {6, 3}}));
}

TEST_F(SpanMakerTest, RectanglesKeepTheirCornerOrder) {
    const float rect[4] = {0, 0, 4, 2};
    maker.Rectangles(rect, 2);
    EXPECT_EQ(RunsOf(maker.GetSpans()), (std::vector<RowRun>{{0, 0, 4}, {1, 0, 4}}));
    maker.Clear();
    // With left 4 and right 0 no column satisfies left <= x < right, so swapped corners give
    // nothing rather than being sorted.
    const float reversed[4] = {4, 2, 0, 0};
    maker.Rectangles(reversed, 2);
    EXPECT_TRUE(maker.GetSpans().empty());
}

TEST_F(SpanMakerTest, FlatEllipseGivesNothing) {
    const float box[4] = {2, 5, 20, 5};
    maker.FilledEllipses(box, 2);
    EXPECT_TRUE(maker.GetSpans().empty());
}

TEST_F(SpanMakerTest, StraightCurveIsOneSegment) {
    // The control points are evenly spaced, (6, 4) apart, so the curve is exactly the straight
    // line between its end points.
    const float curve[8] = {1.2f, 2.3f, 7.2f, 6.3f, 13.2f, 10.3f, 19.2f, 14.3f};
    maker.Curves(curve, 4, 1);
    cTovSpanMaker line;
    line.SetClip(cKRRect{0, 0, 64, 64});
    line.LineFixed(TovToFixed248(1.2f), TovToFixed248(2.3f), TovToFixed248(19.2f), TovToFixed248(14.3f), 1);
    EXPECT_EQ(RunsOf(maker.GetSpans()), RunsOf(line.GetSpans()));
    // Two empty lists would also compare equal, so this makes sure something was drawn.
    EXPECT_FALSE(maker.GetSpans().empty());
}

TEST_F(SpanMakerTest, WideYMajorLineIsCentred) {
    const float line[4] = {5.5f, 1.5f, 5.5f, 8.5f};
    maker.Lines(line, 2, 3);
    const std::vector<RowRun> runs = RunsOf(maker.GetSpans());
    ASSERT_EQ(runs.size(), 7u);
    // Width 3 around column 5 is columns 4 to 6. Rows run from 1 to 7, as row 8 holds the end
    // point and is left out.
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], (RowRun{uint32_t(1 + i), 4, 7}));
}

TEST_F(SpanMakerTest, WideXMajorLineCoversItsRowsAndStopsAtTheClip) {
    // The clip's bottom, 5, is exclusive and lies right below row 4, the last of the three rows
    // the line covers.
    maker.SetClip(cKRRect{0, 0, 64, 5});
    const float line[4] = {1.5f, 3.5f, 5.5f, 3.5f};
    maker.Lines(line, 2, 3);
    EXPECT_EQ(PixelsOf(maker.GetSpans()),
              (std::set<Pixel>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 4}, {2, 4}, {3, 4},
                               {4, 4}}));
}

// Rectangles and ellipses against the pixel-centre test in double precision; only pixels
// whose centre lies within a hair of the boundary may differ.
TEST_F(SpanMakerTest, RectanglesAndEllipsesMatchPixelCentres) {
    std::mt19937 random(113);
    // Reaches past the clip on all four sides, so many shapes are cut by it or miss it.
    std::uniform_real_distribution<float> coordinate(-8.0f, 72.0f);
    maker.SetClip(cKRRect{3, 2, 60, 57});
    for (int n = 0; n < 300; ++n) {
        float box[4];
        for (float& v : box) v = coordinate(random);
        const bool ellipse = n % 2 == 1;
        maker.Clear();
        if (ellipse)
            maker.FilledEllipses(box, 2);
        else
            maker.Rectangles(box, 2);
        const std::set<Pixel> got = PixelsOf(maker.GetSpans());
        const double cx = (double(box[0]) + box[2]) / 2, cy = (double(box[1]) + box[3]) / 2;
        // Absolute radii make an ellipse independent of its corner order, unlike a rectangle.
        const double rx = std::abs(double(box[2]) - box[0]) / 2, ry = std::abs(double(box[3]) - box[1]) / 2;
        for (int64_t y = 2; y < 57; ++y)
            for (int64_t x = 3; x < 60; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                bool inside, nearEdge;
                if (ellipse) {
                    // 0 at the centre and 1 on the outline, whatever the radii.
                    const double v = (px - cx) * (px - cx) / (rx * rx) + (py - cy) * (py - cy) / (ry * ry);
                    inside = v < 1;
                    nearEdge = std::abs(v - 1) < 1e-5;
                } else {
                    inside = px >= box[0] && px < box[2] && py >= box[1] && py < box[3];
                    // Rectangles get no tolerance: the half-open test must hold exactly, and a box
                    // with swapped corners contains no centre.
                    nearEdge = false;
                }
                if (!nearEdge) {
                    EXPECT_EQ(got.count({x, y}) == 1, inside) << n << " at " << x << "," << y;
                }
            }
    }
}

// Edge function of (a, b) at p; positive on the inside of a clockwise (y down) triangle.
double Edge(const float* a, const float* b, double px, double py) {
    // The size is p's distance from the line times the edge length: for a = (0, 0), b = (4, 0), p
    // = (1, 2) it is 4 * 2 = 8.
    return (double(b[0]) - a[0]) * (py - a[1]) - (double(b[1]) - a[1]) * (px - a[0]);
}

TEST_F(SpanMakerTest, TrianglesMatchPixelCentres) {
    std::mt19937 random(6113);
    std::uniform_real_distribution<float> coordinate(-8.0f, 72.0f);
    maker.SetClip(cKRRect{3, 2, 60, 57});
    for (int n = 0; n < 300; ++n) {
        float p[6];
        for (float& v : p) v = coordinate(random);
        maker.Clear();
        maker.Triangles(p, 3);
        const std::set<Pixel> got = PixelsOf(maker.GetSpans());
        // Twice the signed area; its sign gives the winding, so triangles of either direction are
        // expected to be filled.
        const double area = Edge(p, p + 2, p[4], p[5]);
        for (int64_t y = 2; y < 57; ++y)
            for (int64_t x = 3; x < 60; ++x) {
                const double e[3] = {Edge(p, p + 2, x + 0.5, y + 0.5), Edge(p + 2, p + 4, x + 0.5, y + 0.5),
                                     Edge(p + 4, p, x + 0.5, y + 0.5)};
                bool inside = true, nearEdge = false;
                for (int i = 0; i < 3; ++i) {
                    inside = inside && (area > 0 ? e[i] > 0 : e[i] < 0);
                    // The filler steps edges in single precision: centres within 1/1000
                    // pixel of an edge may go either way.
                    const float* a = p + 2 * i;
                    const float* b = p + 2 * ((i + 1) % 3);
                    // Scaling by the edge length turns the bound into a distance. It is measured
                    // to the endless line, so centres near an edge's extension are skipped too.
                    nearEdge = nearEdge || std::abs(e[i]) < 1e-3 * std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
                }
                if (!nearEdge) {
                    EXPECT_EQ(got.count({x, y}) == 1, inside) << n << " at " << x << "," << y;
                }
            }
    }
}

// The diamond-exit rule written out per pixel: the end pixels by where the end points lie
// in their pixels, every pixel between, and for each major pixel the minor pixel whose
// centre is nearest the ideal line at the major pixel's centre (on an exact tie, the one
// the line comes from).
std::set<Pixel> ReferenceLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const cKRRect& clip) {
    // The model makes each 24.8 coordinate odd, so no end point lies exactly on a pixel centre
    // (128) or a pixel border (0).
    x0 |= 1, y0 |= 1, x1 |= 1, y1 |= 1;
    // An exact diagonal counts as x-major, since the comparison is strict.
    const bool yMajor = std::llabs(x1 - x0) < std::llabs(y1 - y0);
    const int64_t ma = yMajor ? y0 : x0, mb = yMajor ? y1 : x1, na = yMajor ? x0 : y0, nb = yMajor ? x1 : y1;
    std::set<Pixel> out;
    // The major distance is the longer one, so if it is zero the line is a single point and draws
    // nothing.
    if (ma == mb) return out;
    // Inside means at most half a pixel from the centre, adding both axes: fractions (129, 129)
    // give 2 and are in, (1, 1) give 254 and are out.
    auto diamond = [](int64_t m, int64_t n) {
        return std::llabs((m & 255) - 128) + std::llabs((n & 255) - 128) <= 128;
    };
    const bool forward = mb > ma;
    // A start outside the diamond still counts if the centre lies ahead in the direction of
    // travel.
    const bool startIn = diamond(ma, na) || (forward ? (ma & 255) < 128 : (ma & 255) > 128);
    // The end pixel counts only once the line has left its diamond: an end at fraction 129 on both
    // axes is still inside, so that pixel is dropped.
    const bool endIn = !diamond(mb, nb) && (forward ? (mb & 255) > 128 : (mb & 255) < 128);
    // The shift rounds down for negative values too, so -1 falls in pixel -1 and not in pixel 0.
    const int64_t pa = ma >> 8, pb = mb >> 8;
    for (int64_t p = std::min(pa, pb); p <= std::max(pa, pb); ++p) {
        bool in = true;
        // A line that starts and ends in the same major pixel must pass both end tests.
        if (p == pa) in = in && startIn;
        if (p == pb) in = in && endIn;
        if (!in) continue;
        // Ideal minor (24.8) at the centre: na + (nb - na) (c - ma) / (mb - ma), kept as a fraction.
        const Int128 c = Int128(p) * 256 + 128;
        const Int128 den = mb - ma;
        const Int128 num = Int128(na) * den + Int128(nb - na) * (c - ma);
        // The rounded value only selects three candidates; the choice among them is made with
        // integers.
        const long double ideal = (long double)(num) / (long double)(den);
        int64_t best = 0;
        bool found = false;
        for (int64_t q = int64_t(std::floor(ideal / 256)) - 1; q <= int64_t(std::floor(ideal / 256)) + 1; ++q) {
            // |centre - ideal| compared exactly: (centre x den - num) against 128 x |den|.
            const Int128 diff = (Int128(q) * 256 + 128) * den - num;
            const Int128 absDiff = diff < 0 ? -diff : diff, limit = 128 * (den < 0 ? -den : den);
            if (absDiff > limit) continue;
            if (absDiff == limit) {
                // A tie: the side the line comes from along the minor axis.
                const bool minorRises = (nb - na) * (forward ? 1 : -1) > 0;
                // Dividing by a negative den flips the sign, hence the comparison with den's. With
                // the ideal at 256, centres 128 and 384 tie: a rising line takes 128, a falling
                // one 384.
                const bool centreBelow = (diff < 0) == (den > 0);
                if (minorRises != centreBelow) continue;
            }
            best = q, found = true;
            break;
        }
        // Checks the model itself: some candidate must lie within half a pixel of the ideal line.
        EXPECT_TRUE(found);
        const Pixel pixel = yMajor ? Pixel{best, p} : Pixel{p, best};
        if (pixel.first >= clip.left && pixel.first < clip.right && pixel.second >= clip.top &&
            pixel.second < clip.bottom)
            out.insert(pixel);
    }
    return out;
}

TEST_F(SpanMakerTest, LinesFollowTheDiamondExitRule) {
    std::mt19937 random(24);
    // In 24.8 units, from 10 pixels before the clip to 10 pixels past it.
    std::uniform_int_distribution<int64_t> coordinate(-10 * 256, 74 * 256);
    const cKRRect clip{0, 0, 64, 64};
    for (int n = 0; n < 4000; ++n) {
        int64_t p[4];
        for (int64_t& v : p) v = coordinate(random);
        if (n % 4 == 0) p[3] = p[1];  // axis-aligned lines too
        if (n % 4 == 1) p[2] = p[0];
        maker.Clear();
        maker.LineFixed(p[0], p[1], p[2], p[3], 1);
        EXPECT_EQ(PixelsOf(maker.GetSpans()), ReferenceLine(p[0], p[1], p[2], p[3], clip))
            << p[0] << "," << p[1] << " -> " << p[2] << "," << p[3];
    }
}

TEST_F(SpanMakerTest, FarLinesAreClippedIntoRange) {
    // Far beyond what 32-bit 24.8 coordinates can hold, yet exactly one span for each of the 64
    // visible columns must remain.
    const float line[4] = {-1e12f, 10.5f, 1e12f, 10.5f};
    maker.Lines(line, 2, 1);
    EXPECT_EQ(maker.GetSpans().size(), 64u);  // the whole clipped row, and no more reserved runs
    // One coordinate that is not a number discards the whole line.
    const float nan[4] = {NAN, 1, 2, 3};
    maker.Clear();
    maker.Lines(nan, 2, 1);
    EXPECT_TRUE(maker.GetSpans().empty());
}

TEST_F(SpanMakerTest, WideClipsAreFilledInBands) {
    maker.SetClip(cKRRect{0, 0, 65535, 4});
    // These columns exceed the signed 16-bit range, and each row must still come out as one run.
    const float quad[8] = {40000.0f, 0.0f, 40010.0f, 0.0f, 40010.0f, 2.0f, 40000.0f, 2.0f};
    maker.Quads(quad, 4);
    EXPECT_EQ(RunsOf(maker.GetSpans()), (std::vector<RowRun>{{0, 40000, 40010}, {1, 40000, 40010}}));
}

TEST(ShapeConversionTest, ThickLineQuads) {
    std::vector<float> out;
    // Thickness 3 gives x = 1 - 1.5 and 1 + 1.5, and both ends are pushed out by half a pixel, to
    // 0.5 and 5.5.
    TovThickLineQuad(1, 1, 1, 5, false, 0, 3, out);  // y-major, downwards
    EXPECT_EQ(out, (std::vector<float>{2.5f, 0.5f, -0.5f, 0.5f, -0.5f, 5.5f, 2.5f, 5.5f}));
    out.clear();
    // Here the thickness is 2, giving y = -1 and 1, and the ends stay at 0 and 4.
    TovThickLineQuad(0, 0, 4, 0, true, 2, 0, out);
    EXPECT_EQ(out, (std::vector<float>{0, -1, 0, 1, 4, 1, 4, -1}));
    out.clear();
    TovThickLineQuad(1, 1, 1, 1, true, 2, 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(ShapeConversionTest, EllipseShapes) {
    const float box[4] = {0, 0, 20, 10};
    std::vector<float> out;
    TovEllipsePolygon(box, out);
    EXPECT_EQ(out.size(), 2u * 4 * 4);  // r = 10: 4 ceil(sqrt(10)) vertices
    out.clear();
    TovEllipseCurves(box, out);
    // Four curves of four points; the first runs from the rightmost point (20, 5) to (10, 10).
    ASSERT_EQ(out.size(), 32u);
    EXPECT_FLOAT_EQ(out[0], 20);
    EXPECT_FLOAT_EQ(out[1], 5);
    EXPECT_FLOAT_EQ(out[6], 10);
    EXPECT_FLOAT_EQ(out[7], 10);
    out.clear();
    TovEllipseOutlineQuads(box, out);
    // h = 5, m = 16: 16 quads along the outline and 4 corner quads.
    EXPECT_EQ(out.size(), 20u * 8);
    for (size_t i = 0; i < out.size(); i += 2) {
        const double dx = (out[i] - 10) / 10, dy = (out[i + 1] - 5) / 5;
        EXPECT_GE(dx * dx + dy * dy, 1 - 1e-4);  // on or outside the ideal ellipse
    }
}

TEST(ShapeConversionTest, SplitsAndPoints) {
    std::vector<float> out;
    const float quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Both splits fan out from the first corner: 0, 1, 2 and then 0, 2, 3.
    TovQuadTriangles(quad, out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}));
    out.clear();
    TovPolygonTriangles(quad, 4, out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}));
    out.clear();
    const float rect[4] = {1, 2, 3, 4};
    TovRectangleQuad(rect, out);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 2, 3, 4, 1, 4}));
    out.clear();
    TovPointQuad(3, 4, out);
    EXPECT_EQ(out, (std::vector<float>{2.5f, 3.5f, 3.5f, 3.5f, 3.5f, 4.5f, 2.5f, 4.5f}));
    out.clear();
    TovPointRectangle(3, 4, out);
    EXPECT_EQ(out, (std::vector<float>{2.5f, 3.5f, 3.5f, 4.5f}));
    out.clear();
    const float straight[8] = {0, 0, 1, 0, 2, 0, 3, 0};
    TovFlattenCurve(straight, true, 2, 0, out);
    // Even a straight curve yields 16 quads here, whereas the span maker reduces one to a single
    // segment.
    ASSERT_EQ(out.size(), 16u * 8);
    EXPECT_FLOAT_EQ(out[out.size() - 4], 3);  // the last quad ends at P3
}

}  // namespace
