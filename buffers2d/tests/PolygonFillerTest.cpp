/*
 * Checks the runs that the polygon filler makes, one per pixel row, against three references:
 * hand-written runs, a double-precision cut through the row centres, and cairo's fill. A polygon
 * or ellipse is set on a filler, its runs are read back with GetSpans, and the buffer tests then
 * draw them into an 8-bit buffer and read the pixels. The random polygons come from fixed seeds,
 * so a failing polygon number names the same shape on the next run. Disagreement is forgiven only
 * close to an edge, and the totals of forgiven pixels are limited too.
 */
#include "buffers2d/KRDrawRoutines.h"
#include "buffers2d/KRPolygonFiller.h"
#include "buffers2d/tests/BufferTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A small deterministic generator (xorshift), the same on every machine.
class Random {
public:
    // The seed must not be zero: shifts and exclusive-ors of 0 give 0 again, so the generator
    // would return nothing else.
    explicit Random(uint32_t seed) : mState(seed) {}
    uint32_t Next() {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    // In [low, high).
    float Uniform(float low, float high) { return low + (high - low) * float(Next() >> 8) * (1.0f / 16777216.0f); }

private:
    uint32_t mState;
};

// A convex polygon of n points round an ellipse, as (x, y) pairs in one winding.
std::vector<float> RandomConvexPolygon(Random& random, int n, float size) {
    // With radii below 20 the points stay within 0 to 96, since 20 - 20 = 0 and 76 + 20 = 96. That
    // fits the 96-pixel picture and the 100 by 100 scan below; a wider range needs both enlarged.
    const float cx = random.Uniform(20, 76), cy = random.Uniform(20, 76);
    const float rx = random.Uniform(1, size), ry = random.Uniform(1, size);
    std::vector<float> angles(n);
    for (float& a : angles) a = random.Uniform(0, 6.2831853f);
    // Taking the angles in rising order is what makes the outline convex and gives it one winding.
    // In random order the edges could cross.
    std::sort(angles.begin(), angles.end());
    std::vector<float> points;
    for (float a : angles) {
        points.push_back(cx + rx * std::cos(a));
        points.push_back(cy + ry * std::sin(a));
    }
    return points;
}

std::vector<float> Reversed(const std::vector<float>& points) {
    std::vector<float> out;
    // Steps back a pair at a time and keeps x before y within the pair. The test i >= 2 ends the
    // loop at 0, before the unsigned index could wrap.
    for (size_t i = points.size(); i >= 2; i -= 2) {
        out.push_back(points[i - 2]);
        out.push_back(points[i - 1]);
    }
    return out;
}

// Whether the runs (one a row, rows in order) cover a pixel.
bool Covers(const std::vector<KRPolygonSpan>& spans, int32_t x, int32_t row) {
    // The empty test comes first because front() and back() need an element.
    if (spans.empty() || row < spans.front().row || row > spans.back().row) return false;
    // The row offset is the index, so with rows starting at 3, row 5 is looked up at index 2. The
    // comparison with s.row below rejects the answer if the rows have a gap.
    const KRPolygonSpan& s = spans[size_t(row - spans.front().row)];
    return s.row == row && s.first <= x && x < s.end;
}

// Centres this close to an edge or a vertex row are decided by the filler's 16.16 rounding.
constexpr double kUndecided = 1.0 / 1024;

// The independent reference: the horizontal line through a row's centres cuts the convex
// polygon in [left, right) (double precision); a centre is inside when left <= x < right.
struct RowCut {
    bool hit = false;
    bool undecided = false;  // a vertex lies within kUndecided of the line
    double left = 0, right = 0;
};

// Intersects the edges with the line at y and keeps the outermost crossings. Fewer than two
// crossings leave hit false.
RowCut CutRow(const std::vector<float>& p, double y) {
    RowCut cut;
    std::vector<double> xs;
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const double ax = p[2 * i], ay = p[2 * i + 1];
        const double bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
        if (std::fabs(ay - y) < kUndecided) cut.undecided = true;
        // The lower end counts and the upper does not, so a vertex where the outline passes
        // through the line is counted once, and a horizontal edge never gets here to divide by
        // zero. An edge from (0, 0) to (10, 10) at y = 2.5 gives x = 0 + 2.5 * 10 / 10 = 2.5.
        if (std::min(ay, by) <= y && y < std::max(ay, by)) xs.push_back(ax + (y - ay) * (bx - ax) / (by - ay));
    }
    if (xs.size() >= 2) {
        cut.hit = true;
        cut.left = *std::min_element(xs.begin(), xs.end());
        cut.right = *std::max_element(xs.begin(), xs.end());
    }
    return cut;
}

TEST(PolygonFillerTest, ASquareCoversItsPixelsInEitherWinding) {
    // The centres 0.5 to 3.5 lie inside in both directions, hence four rows, each running from 0
    // up to but not including 4.
    const std::vector<float> square = {0, 0, 0, 4, 4, 4, 4, 0};
    for (const auto& points : {square, Reversed(square)}) {
        cKRPolygonFiller filler;
        filler.SetPolygon(points.data(), 4);
        std::vector<KRPolygonSpan> expected;
        for (int32_t row = 0; row < 4; ++row) expected.push_back({row, 0, 4});
        EXPECT_EQ(filler.GetSpans(), expected);
    }
}

TEST(PolygonFillerTest, AReversedTriangleFillsTheSameTriangle) {
    const float given[6] = {0, 0, 0, 10, 10, 10};
    const float reversed[6] = {0, 0, 10, 10, 0, 10};
    cKRPolygonFiller a, b;
    a.SetPolygon(given, 3);
    b.SetPolygon(reversed, 3);
    // In row r the slanted edge passes through x = r + 0.5, exactly the centre of pixel r, which
    // the right-hand rule leaves out. So row 3 runs 0 to 3, and row 0 has an empty run that still
    // counts among the ten.
    ASSERT_EQ(a.GetSpans().size(), 10u);
    EXPECT_EQ(a.GetSpans(), b.GetSpans());
    for (const KRPolygonSpan& s : a.GetSpans()) {
        EXPECT_EQ(s.first, 0);
        EXPECT_EQ(s.end, s.row) << "the diagonal is the right edge, excluded";
    }
}

TEST(PolygonFillerTest, RandomConvexPolygonsCoverExactlyTheCentresInside) {
    Random random(0x2545f491);
    int undecidedDifferences = 0;
    for (int k = 0; k < 2000; ++k) {
        // Even k gives 3, 5 or 7 points with radii below 4, and odd k gives 4, 6 or 8 points with
        // radii below 20.
        const int n = 3 + k % 6;
        const std::vector<float> points = RandomConvexPolygon(random, n, k % 2 ? 20.0f : 4.0f);
        cKRPolygonFiller forwards, backwards;
        forwards.SetPolygon(points.data(), uint32_t(n));
        // The reversed vector is a temporary that lives until the end of this statement, so its
        // pointer is good for this call only.
        backwards.SetPolygon(Reversed(points).data(), uint32_t(n));
        ASSERT_EQ(forwards.GetSpans(), backwards.GetSpans()) << "polygon " << k;
        for (int32_t row = 0; row < 100; ++row) {
            const RowCut cut = CutRow(points, row + 0.5);
            const auto& spans = forwards.GetSpans();
            // Runs can be empty, so a row counts as having one only if first < end. A row is
            // skipped when both sides agree that it is blank; if only one of them claims pixels it
            // is still scanned.
            const bool hasRun = std::any_of(spans.begin(), spans.end(), [row](const KRPolygonSpan& s) {
                return s.row == row && s.first < s.end;
            });
            if (!cut.hit && !hasRun) continue;
            for (int32_t x = 0; x < 100; ++x) {
                const double cx = x + 0.5;
                const bool inside = cut.hit && cut.left <= cx && cx < cut.right;
                const bool filled = Covers(forwards.GetSpans(), x, row);
                if (inside == filled) continue;
                // A mismatch is excused when a vertex lies near the row's line, or when the
                // pixel's centre lies near one of the two crossings.
                const bool undecided = cut.undecided || (cut.hit && (std::fabs(cx - cut.left) < kUndecided ||
                                                                     std::fabs(cx - cut.right) < kUndecided));
                ASSERT_TRUE(undecided) << "polygon " << k << " pixel " << x << ", " << row << (filled ? " filled" : " missed");
                ++undecidedDifferences;
            }
        }
    }
    std::printf("pixels within 1/1024 of an edge decided otherwise than exactly: %d\n", undecidedDifferences);
    // Caps the excused pixels over all 2000 polygons, so a systematic shift at the edges cannot
    // hide behind the tolerance.
    EXPECT_LT(undecidedDifferences, 50);
}

TEST(PolygonFillerTest, EllipsesAndDegenerateInputGiveNoRunsOutsideTheShape) {
    cKRPolygonFiller filler;
    // One filler takes all the inputs in turn, and each unusable one must leave it with no runs.
    filler.SetEllipse(0, 10, 10, 5);
    EXPECT_TRUE(filler.GetSpans().empty()) << "bottom above top";
    filler.SetEllipse(0, 0, 0, 10);
    EXPECT_TRUE(filler.GetSpans().empty()) << "no width";
    const float two[4] = {0, 0, 5, 5};
    filler.SetPolygon(two, 2);
    EXPECT_TRUE(filler.GetSpans().empty());
    // A single NaN coordinate empties the whole polygon, not just the edges that touch it.
    const float nan[6] = {0, 0, NAN, 5, 5, 5};
    filler.SetPolygon(nan, 3);
    EXPECT_TRUE(filler.GetSpans().empty());
    filler.SetEllipse(0, 0, INFINITY, 5);
    EXPECT_TRUE(filler.GetSpans().empty());
}

TEST(PolygonFillerTest, HugeCoordinatesStayInTheRunFields) {
    // The corners lie far beyond the filler's coordinate range, so rows must be limited to it; the
    // first row is then the lowest coordinate itself.
    const float huge[6] = {-1e30f, -1e30f, 1e30f, 3e38f, -3e38f, 1e30f};
    cKRPolygonFiller filler;
    filler.SetPolygon(huge, 3);
    const auto& spans = filler.GetSpans();
    ASSERT_FALSE(spans.empty());
    EXPECT_LE(spans.size(), 65536u);
    EXPECT_EQ(spans.front().row, cKRPolygonFiller::kMinCoordinate);
    for (const KRPolygonSpan& s : spans) {
        ASSERT_GE(s.row, cKRPolygonFiller::kMinCoordinate);
        ASSERT_LE(s.row, cKRPolygonFiller::kMaxCoordinate);
    }
    filler.SetEllipse(-1e9f, -1e9f, 1e9f, 1e9f);
    ASSERT_EQ(filler.GetSpans().size(), 65536u);
    // Index 32768 is the middle of the 65536 rows, where the ellipse is widest and its run reaches
    // both limits.
    EXPECT_EQ(filler.GetSpans()[32768].first, cKRPolygonFiller::kMinCoordinate);
    EXPECT_EQ(filler.GetSpans()[32768].end, cKRPolygonFiller::kMaxCoordinate);
}

class PolygonFillerBufferTest : public BufferFixture {};

TEST_F(PolygonFillerBufferTest, DrawSpansCutsRunsToTheBuffer) {
    auto b = Make(8, 6, kTovFormat8);
    // The rectangle spans -3 to 5 across and -2 to 20 down, so it overhangs the 8 by 6 buffer on
    // the left, top and bottom. Columns 0 to 4 remain in all six rows.
    const float points[8] = {-3, -2, -3, 20, 5, 20, 5, -2};
    cKRPolygonFiller filler;
    filler.SetPolygon(points, 4);
    EXPECT_TRUE(filler.DrawSpans(b.Get(), 9));
    EXPECT_FALSE(b->IsLocked());
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(b->GetPixel(x, y), x < 5 ? 9u : 0u) << x << ", " << y;
    cKRAutoRef<cITovBuffer> empty;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, empty.Receive()));
    EXPECT_FALSE(filler.DrawSpans(empty.Get(), 9)) << "a buffer without pixels cannot be locked";
}

// The distance from a point to the polygon's outline.
double DistanceToOutline(const std::vector<float>& p, double x, double y) {
    double best = INFINITY;
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const double ax = p[2 * i], ay = p[2 * i + 1];
        const double bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
        const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
        // Projects the point on the edge and holds the result between its ends; an edge of no
        // length counts as its first point. For the edge (0, 0) to (4, 0) and the point (5, 1), t
        // = 20 / 16 is held to 1 and the distance is the square root of 2.
        const double t = length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}

// A picture check against cairo's non-antialiased fill: cairo decides pixels on edges by
// its own sampling, so a few edge pixels differ; every difference must lie on an edge.
TEST_F(PolygonFillerBufferTest, TrianglesMatchCairoExceptOnEdges) {
    constexpr int kSize = 96;
    // Centres of differing pixels lie at most this far from the outline.
    constexpr double kEdgeDistance = 0.75;
    auto ours = Make(kSize, kSize, kTovFormat8);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize), cairo_surface_destroy);
    // Declared after the surface, so a failed assertion that leaves the test early destroys the
    // context first.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    // Without antialiasing a pixel is either fully set or clear, so comparing with zero below is
    // enough.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const int stride = cairo_image_surface_get_stride(surface.get());
    Random random(0x9e3779b9);
    int64_t covered = 0, differing = 0;
    for (int k = 0; k < 500; ++k) {
        const std::vector<float> p = RandomConvexPolygon(random, 3, 20.0f);
        ours->Clear(0, nullptr);
        ASSERT_TRUE(KRFillTriangle(ours.Get(), p[0], p[1], p[2], p[3], p[4], p[5], 0xff));
        // Wipes the previous triangle; left in place, it would show up as differences in this one.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_move_to(cr, p[0], p[1]);
        cairo_line_to(cr, p[2], p[3]);
        cairo_line_to(cr, p[4], p[5]);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Pending drawing has to be finished before the pixel memory is read directly.
        cairo_surface_flush(surface.get());
        const uint8_t* reference = cairo_image_surface_get_data(surface.get());
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const bool a = ours->GetPixel(x, y) != 0, b = reference[y * stride + x] != 0;
                covered += a;
                if (a == b) continue;
                ++differing;
                const double distance = DistanceToOutline(p, x + 0.5, y + 0.5);
                ASSERT_LE(distance, kEdgeDistance) << "triangle " << k << " pixel " << x << ", " << y;
            }
        }
    }
    // Cairo allows its static data to be reset only when no cairo objects are left, so both are
    // destroyed by hand first.
    context.reset();
    surface.reset();
    cairo_debug_reset_static_data();  // cairo's caches would count as leaks
    std::printf("pixels differing from cairo: %lld of %lld covered\n", static_cast<long long>(differing),
                static_cast<long long>(covered));
    EXPECT_LT(double(differing), 0.005 * double(covered));
}

}  // namespace
