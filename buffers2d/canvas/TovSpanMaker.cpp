/*
 * Converts shapes given in floats into pixel runs cut to the clip and appended to one list.
 * Rectangles and ellipses are solved row by row at pixel centres, while polygons go through the
 * shared filler, in bands when the clip is too large for it. Lines are rounded to 24.8 and walked
 * with integers, and curves are split into short segments that take the same walk. The clip must
 * be set first, since runs already listed are not cut again.
 */
#include "buffers2d/canvas/TovSpanMaker.h"

#include "buffers2d/TovFloatSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The largest column or row a run can name.
constexpr int32_t kRunLimit = 0xFFFF;
// Bounds on float steps of geometry, far beyond any target.
constexpr int64_t kGeometryLimit = int64_t(1) << 40;
// 24.8 fixed point.
constexpr int kFixedShift = 8;
constexpr int64_t kFixedOne = int64_t(1) << kFixedShift;
constexpr int64_t kFixedHalf = kFixedOne / 2;
// Curves: at most this many segments, stepped with this many fraction bits below 24.8.
constexpr int64_t kMaxCurveSegments = 1024;
// This is 3 x 10 bits: at the cap of 1024 = 2^10 segments the cubic term is shifted right by 30,
// so the differences stay exact.
constexpr int kCurveFraction = 30;

__extension__ using Int128 = __int128;

// C++ division cuts towards zero, so a negative quotient with a remainder is lowered by one: -7 /
// 2 gives -3, and FloorDiv gives -4.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The first pixel whose centre lies at or past an edge.
int64_t PixelEdge(double edge) { return TovCeilClamped(edge - 0.5, kGeometryLimit); }

bool InsideBox(double x, double y, double limit) { return std::abs(x) < limit && std::abs(y) < limit; }

// Cuts the segment to the square |x|, |y| <= limit (Liang-Barsky); false when it misses.
bool ClipToSquare(double& x0, double& y0, double& x1, double& y1, double limit) {
    // With t running from 0 to 1 along the segment, each side i demands p[i] * t <= q[i]. A
    // negative p raises t0 and a positive one lowers t1. For x from -20 to 20 and limit 10, t is
    // cut to 0.25..0.75, giving -10 to 10.
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + limit, limit - x0, y0 + limit, limit - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are measured from the old start, which the next line overwrites.
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx, y0 = sy + t0 * dy;
    x1 = sx + t1 * dx, y1 = sy + t1 * dy;
    return true;
}

// Whether a 24.8 point lies inside the diamond |fx - 0.5| + |fy - 0.5| <= 0.5 of its pixel.
bool InsideDiamond(int64_t major, int64_t minor) {
    // The mask gives a fraction from 0 to 255 for negative coordinates too. Fractions (128, 0) are
    // on the diamond's edge and count as inside; (64, 32) sum to 64 + 96 = 160 and are outside.
    const int64_t fMajor = major & (kFixedOne - 1), fMinor = minor & (kFixedOne - 1);
    return std::abs(fMajor - kFixedHalf) + std::abs(fMinor - kFixedHalf) <= kFixedHalf;
}

}  // namespace

int64_t TovToFixed248(double v) { return TovFloorClamped(v * double(kFixedOne) + 0.5, kGeometryLimit << kFixedShift); }

void cTovSpanMaker::SetClip(const cKRRect& clip) {
    // Later casts of rows and columns to unsigned depend on these bounds never being negative.
    mClip = cKRRect{std::clamp(clip.left, 0, kRunLimit), std::clamp(clip.top, 0, kRunLimit),
                    std::clamp(clip.right, 0, kRunLimit), std::clamp(clip.bottom, 0, kRunLimit)};
}

void cTovSpanMaker::Rectangles(const float* points, uint32_t count) {
    for (uint32_t i = 0; i + 2 <= count; i += 2) {
        const float* p = points + 2 * i;
        // All four edges are rounded by the same rule, so rectangles sharing an edge neither
        // overlap nor leave a gap. Edges 0.6 and 2.4 become 1 and 2, which is column 1 alone.
        const int64_t left = std::max<int64_t>(PixelEdge(p[0]), mClip.left);
        const int64_t top = std::max<int64_t>(PixelEdge(p[1]), mClip.top);
        const int64_t right = std::min<int64_t>(PixelEdge(p[2]), mClip.right);
        const int64_t bottom = std::min<int64_t>(PixelEdge(p[3]), mClip.bottom);
        if (top >= bottom || left >= right) continue;
        mSpans.reserve(mSpans.size() + size_t(bottom - top));
        for (int64_t row = top; row < bottom; ++row)
            mSpans.push_back(TovMakeSpan(uint32_t(row), uint32_t(left), uint32_t(right - left)));
    }
}

void cTovSpanMaker::FilledEllipses(const float* points, uint32_t count) {
    for (uint32_t i = 0; i + 2 <= count; i += 2) {
        const float* p = points + 2 * i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(p[3])) continue;
        const double xMin = std::min(p[0], p[2]), xMax = std::max(p[0], p[2]);
        const double yMin = std::min(p[1], p[3]), yMax = std::max(p[1], p[3]);
        const double cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2, ry = (yMax - yMin) / 2;
        // A box without height would make k divide by zero.
        if (!(ry * ry > 0)) continue;
        // k scales the half chord of a circle of radius ry to the ellipse's width. In a box 8 wide
        // and 4 high at the origin, k is 2; row 0 has d = -1.5, t = 1.75 and h about 2.65, so
        // columns 1 to 6 are filled.
        const double k = (xMax - xMin) / 2 / ry;
        const int64_t top = std::max<int64_t>(PixelEdge(yMin), mClip.top);
        const int64_t bottom = std::min<int64_t>(PixelEdge(yMax), mClip.bottom);
        if (top >= bottom) continue;
        mSpans.reserve(mSpans.size() + 2 * size_t(bottom - top));
        for (int64_t row = top; row < bottom; ++row) {
            const double d = double(row) - (cy - 0.5);
            const double t = ry * ry - d * d;
            if (!(t > 0)) continue;
            const double h = std::sqrt(t) * k;
            const int64_t left = std::max<int64_t>(TovCeilClamped(cx - 0.5 - h, kGeometryLimit), mClip.left);
            const int64_t right = std::min<int64_t>(TovCeilClamped(cx - 0.5 + h, kGeometryLimit), mClip.right);
            if (left < right) mSpans.push_back(TovMakeSpan(uint32_t(row), uint32_t(left), uint32_t(right - left)));
        }
    }
}

void cTovSpanMaker::Triangles(const float* points, uint32_t count) {
    for (uint32_t i = 0; i + 3 <= count; i += 3) Polygon(points + 2 * i, 3);
}

void cTovSpanMaker::Quads(const float* points, uint32_t count) {
    for (uint32_t i = 0; i + 4 <= count; i += 4) Polygon(points + 2 * i, 4);
}

void cTovSpanMaker::Polygon(const float* points, uint32_t count) {
    if (count < 3 || mClip.IsEmpty()) return;
    // Clips inside the filler's range need no bands; wider ones are cut so each band's
    // columns and rows fit it.
    if (mClip.right <= kBandPixels && mClip.bottom <= kBandPixels) {
        PolygonBand(points, count, 0, 0);
        return;
    }
    for (int32_t left = mClip.left; left < mClip.right; left += kBandPixels)
        for (int32_t top = mClip.top; top < mClip.bottom; top += kBandPixels) PolygonBand(points, count, left, top);
}

void cTovSpanMaker::PolygonBand(const float* points, uint32_t count, int32_t left, int32_t top) {
    const float* moved = points;
    if (left != 0 || top != 0) {
        mMoved.resize(size_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i) {
            mMoved[2 * i] = float(double(points[2 * i]) - left);
            mMoved[2 * i + 1] = float(double(points[2 * i + 1]) - top);
        }
        moved = mMoved.data();
    }
    const int32_t bandLeft = std::max(left, mClip.left), bandTop = std::max(top, mClip.top);
    const int32_t bandRight = left == 0 ? mClip.right : std::min(left + kBandPixels, mClip.right);
    const int32_t bandBottom = top == 0 ? mClip.bottom : std::min(top + kBandPixels, mClip.bottom);
    mFiller.SetPolygon(moved, count);
    for (const KRPolygonSpan& span : mFiller.GetSpans()) {
        const int64_t row = int64_t(span.row) + top;
        if (row < bandTop) continue;
        // Stopping here relies on the filler listing spans by rising row.
        if (row >= bandBottom) break;
        const int64_t first = std::max<int64_t>(int64_t(span.first) + left, bandLeft);
        const int64_t end = std::min<int64_t>(int64_t(span.end) + left, bandRight);
        if (first < end) mSpans.push_back(TovMakeSpan(uint32_t(row), uint32_t(first), uint32_t(end - first)));
    }
}

void cTovSpanMaker::Lines(const float* points, uint32_t count, int32_t width) {
    for (uint32_t i = 0; i + 2 <= count; i += 2) {
        const float* p = points + 2 * i;
        Line(p[0], p[1], p[2], p[3], width);
    }
}

void cTovSpanMaker::Line(double x0, double y0, double x1, double y1, int32_t width) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    // Far end points are brought inside the 24.8 range along the line itself.
    if (!InsideBox(x0, y0, kMaxCoordinate) || !InsideBox(x1, y1, kMaxCoordinate)) {
        if (!ClipToSquare(x0, y0, x1, y1, kMaxCoordinate - 1)) return;
    }
    LineFixed(TovToFixed248(x0), TovToFixed248(y0), TovToFixed248(x1), TovToFixed248(y1), width);
}

// Picks the axis of greater extent, settles the end pixels by the diamond-exit rule, then walks
// pixel by pixel along that axis. Where two segments join and keep axis and direction, exactly one
// of them draws the shared pixel, because the tests for a first and a last pixel are opposites
// there.
void cTovSpanMaker::LineFixed(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t width) {
    width = std::max(width, 1);
    // Odd coordinates never sit on a half pixel, so no rule meets a tie there.
    x0 |= 1, y0 |= 1, x1 |= 1, y1 |= 1;
    const bool yMajor = std::abs(x1 - x0) < std::abs(y1 - y0);
    const int64_t majorA = yMajor ? y0 : x0, majorB = yMajor ? y1 : x1;
    int64_t minorA = yMajor ? x0 : y0, minorB = yMajor ? x1 : y1;
    if (majorA == majorB) return;  // no length: both deltas are 0
    if (width > 1) {
        // Moves the line to the first pixel of its thickness: width 3 gives 128 - 384 = -256, one
        // whole pixel.
        const int64_t shift = kFixedHalf - kFixedHalf * width;  // -(w - 1) / 2 pixel
        minorA += shift, minorB += shift;
    }
    const int64_t travel = majorB > majorA ? 1 : -1;
    const int64_t fractionA = majorA & (kFixedOne - 1), fractionB = majorB & (kFixedOne - 1);
    const bool firstDrawn =
        InsideDiamond(majorA, minorA) || (travel > 0 ? fractionA < kFixedHalf : fractionA > kFixedHalf);
    const bool lastDrawn =
        !InsideDiamond(majorB, minorB) && (travel > 0 ? fractionB > kFixedHalf : fractionB < kFixedHalf);
    // A line from (2.5, 0.5) to (5.5, 0.5) starts and ends inside diamonds, so pixel 2 is drawn
    // and 5 is not, leaving 2 to 4.
    const int64_t first = (majorA >> kFixedShift) + (firstDrawn ? 0 : travel);
    const int64_t last = (majorB >> kFixedShift) - (lastDrawn ? 0 : travel);
    // The excluded end pixels leave nothing, as when a short line starts and ends inside one
    // diamond.
    if ((last - first) * travel < 0) return;

    // Walked in increasing major coordinate from the lower end point.
    const int64_t majorS = travel > 0 ? majorA : majorB, minorS = travel > 0 ? minorA : minorB;
    const int64_t majorDelta = std::abs(majorB - majorA);
    const int64_t minorDelta = travel > 0 ? minorB - minorA : minorA - minorB;
    const int32_t majorClipLow = yMajor ? mClip.top : mClip.left, majorClipHigh = yMajor ? mClip.bottom : mClip.right;
    const int32_t minorClipLow = yMajor ? mClip.left : mClip.top, minorClipHigh = yMajor ? mClip.right : mClip.bottom;
    const int64_t low = std::max<int64_t>(std::min(first, last), majorClipLow);
    const int64_t high = std::min<int64_t>(std::max(first, last), int64_t(majorClipHigh) - 1);
    if (low > high || minorClipLow >= minorClipHigh) return;

    // The ideal minor coordinate at major pixel centre c is N / D pixels with
    // N = minorS x majorDelta + minorDelta x (c - majorS) and D = 256 x majorDelta. The
    // minor pixel is the one holding it; on a pixel edge, the one the line comes from.
    const int64_t denominator = majorDelta << kFixedShift;
    const int64_t step = minorDelta << kFixedShift;
    const bool rising = minorDelta > 0;
    // Evaluated straight at the first visible pixel, so a far start costs no steps.
    const int64_t numerator = minorS * majorDelta + minorDelta * ((low << kFixedShift) + kFixedHalf - majorS);
    int64_t minor = rising ? CeilDiv(numerator, denominator) - 1 : FloorDiv(numerator, denominator);
    // rest is the distance, in units of 1 / denominator, to the pixel edge the line is heading
    // for. At 3.25 a rising line has minor 3 and rest 0.75 x denominator; at exactly 3 it has
    // minor 2 and rest 0.
    int64_t rest = rising ? (minor + 1) * denominator - numerator : numerator - minor * denominator;

    mSpans.reserve(mSpans.size() + size_t(high - low + 1) * (yMajor ? 1 : size_t(width)));
    for (int64_t major = low; major <= high; ++major) {
        const int64_t from = std::max<int64_t>(minor, minorClipLow);
        const int64_t to = std::min<int64_t>(minor + width, minorClipHigh);
        if (from < to) {
            if (yMajor) {
                mSpans.push_back(TovMakeSpan(uint32_t(major), uint32_t(from), uint32_t(to - from)));
            } else {
                for (int64_t row = from; row < to; ++row)
                    mSpans.push_back(TovMakeSpan(uint32_t(row), uint32_t(major), 1));
            }
        } else if (rising ? minor >= minorClipHigh : minor + width <= minorClipLow) {
            break;  // past the clip for good
        }
        // The minor extent never exceeds the major one, so a step is at most one denominator and a
        // single carry brings rest back to 0 or more.
        if (rising) {
            rest -= step;
            if (rest < 0) ++minor, rest += denominator;
        } else {
            rest += step;
            if (rest < 0) --minor, rest += denominator;
        }
    }
}

void cTovSpanMaker::Curves(const float* points, uint32_t count, int32_t width) {
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
        const float* p = points + 2 * i;
        int64_t fixed[8];
        bool usable = true;
        for (int j = 0; j < 8; ++j) {
            usable = usable && std::isfinite(p[j]) && std::abs(p[j]) < kMaxCoordinate;
            fixed[j] = usable ? TovToFixed248(p[j]) : 0;
        }
        if (!usable) continue;  // beyond the 24.8 walk's range
        // The second derivative of a cubic is linear, so its largest size on each axis is at an
        // end of the curve; these are the two end values.
        int64_t bend = 0;
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t* v = fixed + axis;
            bend = std::max(bend, std::abs(6 * (v[0] - 2 * v[2] + v[4])));
            bend = std::max(bend, std::abs(6 * (v[2] - 2 * v[4] + v[6])));
        }
        // A chord strays by at most bend / (8 n^2) on an axis, so stopping at 4 n^2 >= bend keeps
        // it within half a 24.8 unit unless the cap is hit. For a bend of 1000, n becomes 16.
        // Powers of two let the divisions by n below be shifts.
        int64_t n = 1;
        int shift = 0;
        while (4 * n * n < bend && n < kMaxCurveSegments) n *= 2, ++shift;
        // Forward differences of each axis in 64.30 below the 24.8 position.
        Int128 position[2], first[2], second[2], third[2];
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t* v = fixed + axis;
            // The curve is a t^3 + b t^2 + c t + start; with t stepping by 1 / n, the differences
            // follow from these three.
            const Int128 a = Int128(v[6] - v[0] + 3 * (v[2] - v[4])) << kCurveFraction;
            const Int128 b = Int128(3 * (v[0] + v[4]) - 6 * v[2]) << kCurveFraction;
            const Int128 c = Int128(3 * (v[2] - v[0])) << kCurveFraction;
            position[axis] = Int128(v[0]) << kCurveFraction;
            first[axis] = (a >> (3 * shift)) + (b >> (2 * shift)) + (c >> shift);
            second[axis] = ((6 * a) >> (3 * shift)) + ((2 * b) >> (2 * shift));
            third[axis] = (6 * a) >> (3 * shift);
        }
        int64_t previous[2] = {fixed[0], fixed[1]};
        const Int128 half = Int128(1) << (kCurveFraction - 1);
        for (int64_t step = 1; step <= n; ++step) {
            int64_t next[2];
            for (int axis = 0; axis < 2; ++axis) {
                // The order matters: each sum needs the next difference as it was before this
                // step.
                position[axis] += first[axis];
                first[axis] += second[axis];
                second[axis] += third[axis];
                next[axis] = int64_t((position[axis] + half) >> kCurveFraction);
            }
            LineFixed(previous[0], previous[1], next[0], next[1], width);
            previous[0] = next[0], previous[1] = next[1];
        }
    }
}
