/*
 * Breaks lines, curves, ellipses, points, rectangles, quads and polygons down into flat x, y lists
 * of simpler shapes. The functions share no state and do not clear the output, so a caller that
 * wants one shape alone has to empty the vector first. Curves pass each of their segments through
 * TovThickLineQuad and so get the same two line styles as straight lines. Ellipses are first
 * reduced to a centre and two radii, and a box with a corner that is not finite adds nothing.
 */
#include "buffers2d/canvas/TovShapeConversion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318f;
// The control distance of a quarter ellipse as a cubic curve, per unit radius.
constexpr float kCurveKappa = 0.5522848f;
// Compared with dx * dx + dy * dy, so no root is needed for the test and the later division by the
// length stays away from zero.
constexpr float kMinSquaredLength = 1e-8f;
constexpr int32_t kFlattenSegments = 16;
// Radii past this give no more vertices: the count stays bounded for any input.
constexpr double kMaxVertexRadius = 16777216.0;

struct Ellipse {
    float cx, cy, rx, ry;
};

// The corners may come in either order, because the radii use absolute differences: (10, 0) and
// (4, 8) give centre (7, 4) and radii 3 and 4. On false, e is left unset and must not be read.
bool BoxOf(const float* corners, Ellipse& e) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(corners[i])) return false;
    e.cx = (corners[0] + corners[2]) / 2, e.cy = (corners[1] + corners[3]) / 2;
    e.rx = std::abs(corners[2] - corners[0]) / 2, e.ry = std::abs(corners[3] - corners[1]) / 2;
    return true;
}

// ceil(sqrt(r)), with r bounded.
int32_t RootSteps(float r) { return int32_t(std::ceil(std::sqrt(std::min<double>(r, kMaxVertexRadius)))); }

void Push(std::vector<float>& out, std::initializer_list<float> values) { out.insert(out.end(), values); }

}  // namespace

void TovThickLineQuad(float x0, float y0, float x1, float y1, bool antiAlias, float lineWidth, int32_t pixelWidth,
                      std::vector<float>& out) {
    const float dx = x1 - x0, dy = y1 - y0;
    if (antiAlias) {
        const float squared = dx * dx + dy * dy;
        // Negated so that a NaN length also returns here.
        if (!(squared > kMinSquaredLength)) return;
        // Half the width over the length: (dy * e, -dx * e) is then a perpendicular as long as
        // half the width. A line from (0, 0) to (10, 0) of width 2 has e = 0.1 and corners (0,
        // -1), (0, 1), (10, 1), (10, -1).
        const float e = lineWidth * 0.5f / std::sqrt(squared);
        Push(out, {x0 + dy * e, y0 - dx * e, x0 - dy * e, y0 + dx * e, x1 - dy * e, y1 + dx * e, x1 + dy * e,
                   y1 - dx * e});
        return;
    }
    const float h = float(pixelWidth) * 0.5f;
    if (std::abs(dy) > std::abs(dx)) {
        // The sign of the direction makes the half-pixel extension point away from the line at
        // both ends, whichever way it is drawn.
        const float s = dy > 0 ? 1.0f : -1.0f;
        Push(out, {x0 + s * h, y0 - s * 0.5f, x0 - s * h, y0 - s * 0.5f, x1 - s * h, y1 + s * 0.5f, x1 + s * h,
                   y1 + s * 0.5f});
    } else {
        // Exact diagonals and lines of no length come here too. With dx and dy both 0 and a pixel
        // width of 1, the quad is the one-pixel square around the point, so a dot does not vanish.
        const float s = dx > 0 ? 1.0f : -1.0f;
        Push(out, {x0 - s * 0.5f, y0 - s * h, x0 - s * 0.5f, y0 + s * h, x1 + s * 0.5f, y1 + s * h, x1 + s * 0.5f,
                   y1 - s * h});
    }
}

void TovFlattenCurve(const float* p, bool antiAlias, float lineWidth, int32_t pixelWidth, std::vector<float>& out) {
    float previous[2] = {p[0], p[1]};
    float a[2], b[2], c[2];
    // The coefficients of the curve as a polynomial a t^3 + b t^2 + c t + p0, worked out once so
    // that each step below needs three multiplications per axis.
    for (int k = 0; k < 2; ++k) {
        a[k] = p[6 + k] - p[k] - 3 * (p[4 + k] - p[2 + k]);
        b[k] = 3 * (p[k] + p[4 + k]) - 6 * p[2 + k];
        c[k] = 3 * (p[2 + k] - p[k]);
    }
    for (int32_t i = 1; i <= kFlattenSegments; ++i) {
        const float t = float(i) / kFlattenSegments;
        const float x = ((a[0] * t + b[0]) * t + c[0]) * t + p[0];
        const float y = ((a[1] * t + b[1]) * t + c[1]) * t + p[1];
        TovThickLineQuad(previous[0], previous[1], x, y, antiAlias, lineWidth, pixelWidth, out);
        previous[0] = x, previous[1] = y;
    }
}

void TovEllipsePolygon(const float* corners, std::vector<float>& out) {
    Ellipse e;
    if (!BoxOf(corners, e)) return;
    const float r = std::max(e.rx, e.ry);
    // A radius of 100 gives 4 * 10 = 40 vertices, and a radius of 1 or less gives 4. The capped
    // radius has the root 4096, which limits the polygon to 16384 vertices.
    const int32_t n = 4 * (r > 1 ? RootSteps(r) : 1);
    for (int32_t k = 1; k <= n; ++k) {
        const float angle = -float(k) * kTwoPi / float(n);
        Push(out, {e.cx + e.rx * std::cos(angle), e.cy + e.ry * std::sin(angle)});
    }
}

void TovEllipseCurves(const float* corners, std::vector<float>& out) {
    Ellipse e;
    if (!BoxOf(corners, e)) return;
    const float kx = e.rx * kCurveKappa, ky = e.ry * kCurveKappa;
    const float l = e.cx - e.rx, r = e.cx + e.rx, t = e.cy - e.ry, b = e.cy + e.ry;
    Push(out, {r, e.cy, r, e.cy + ky, e.cx + kx, b, e.cx, b});
    Push(out, {e.cx, b, e.cx - kx, b, l, e.cy + ky, l, e.cy});
    Push(out, {l, e.cy, l, e.cy - ky, e.cx - kx, t, e.cx, t});
    Push(out, {e.cx, t, e.cx + kx, t, r, e.cy - ky, r, e.cy});
}

void TovEllipseOutlineQuads(const float* corners, std::vector<float>& out) {
    Ellipse e;
    if (!BoxOf(corners, e)) return;
    const float r = std::max(e.rx, e.ry);
    const int32_t h = r > 1 ? RootSteps(r) + 1 : 2;
    // A multiple of 8, so that the diagonals where the offset turns fall exactly on vertices. A
    // radius of 100 gives h = 11, m = 40 and eighth = 5; the smallest h is 2, which keeps eighth
    // at 1 or more and the modulo below valid.
    const int32_t m = (h >> 1) * 8;
    const int32_t eighth = m / 8;
    const float step = kTwoPi / float(m);
    float ox = 1, oy = 0;  // the outward offset, along the axis nearest the normal
    float px = 0, py = 0, qx = 0, qy = 0;
    // Step 0 just records the starting point, and step m comes back to it to close the outline.
    for (int32_t k = 0; k <= m; ++k) {
        const float angle = float(k) * step;
        const float x = e.cx + e.rx * std::cos(angle), y = e.cy + e.ry * std::sin(angle);
        if (k > 0) Push(out, {qx, qy, px, py, x, y, x + ox, y + oy});
        px = x, py = y, qx = x + ox, qy = y + oy;
        // At 45, 135, 225 and 315 degrees the offset turns a quarter; a quad closes the corner.
        if (k % (2 * eighth) == eighth) {
            // The offset runs (1, 0), (0, 1), (-1, 0), (0, -1) and back to (1, 0) over the four
            // turns. The outer point q has to be moved along with it, or the next quad would start
            // from the old side.
            const float turnedX = -oy, turnedY = ox;
            ox = turnedX, oy = turnedY;
            Push(out, {qx, qy, px, py, px, py, px + ox, py + oy});
            qx = px + ox, qy = py + oy;
        }
    }
}

void TovPointRectangle(float x, float y, std::vector<float>& out) {
    // A pixel is named by its centre: (3.5, 2.5) becomes (3, 2) to (4, 3).
    Push(out, {x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f});
}

void TovPointQuad(float x, float y, std::vector<float>& out) {
    Push(out, {x - 0.5f, y - 0.5f, x + 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, x - 0.5f, y + 0.5f});
}

void TovRectangleQuad(const float* c, std::vector<float>& out) {
    Push(out, {c[0], c[1], c[2], c[1], c[2], c[3], c[0], c[3]});
}

void TovQuadTriangles(const float* q, std::vector<float>& out) {
    Push(out, {q[0], q[1], q[2], q[3], q[4], q[5], q[0], q[1], q[4], q[5], q[6], q[7]});
}

void TovPolygonTriangles(const float* p, uint32_t count, std::vector<float>& out) {
    // Fewer than three points add nothing; five points give three triangles. The test adds to i
    // instead of subtracting from the unsigned count, which would wrap at 0.
    for (uint32_t i = 1; i + 1 < count; ++i)
        Push(out, {p[0], p[1], p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]});
}
