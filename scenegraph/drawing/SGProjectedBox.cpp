#include "scenegraph/drawing/SGProjectedBox.h"

#include <array>
#include <cmath>

namespace {

constexpr int kCornerCount = 8;
// The crossing point lies at w' = kProjectedMinW: dividing by it multiplies by this.
constexpr float kCrossingScale = 1.0f / kProjectedMinW;
// Box edges as corner pairs, in the order they are walked.
constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                               {7, 6}, {6, 4}, {4, 0}, {5, 1}, {7, 3}, {6, 2}};
// Row 3's y and z coefficients (elements 13 and 14): both 0 marks an orthographic matrix.
constexpr int kRow3Y = 13;
constexpr int kRow3Z = 14;

struct sClipPoint {
    float x, y, z, w;
};

// One row of the matrix applied to the eight corners: per-axis terms for the minimum and
// maximum, summed by the corner's bits (bit 0 x, bit 1 y, bit 2 z from the maximum).
struct sRowTerms {
    float x[2], y[2], z[2], constant;

    sRowTerms(const Matrix4f& matrix, int row, const cKRBoundingBox& box)
        : x{matrix.m[row * 4] * box.min.x, matrix.m[row * 4] * box.max.x},
          y{matrix.m[row * 4 + 1] * box.min.y, matrix.m[row * 4 + 1] * box.max.y},
          z{matrix.m[row * 4 + 2] * box.min.z, matrix.m[row * 4 + 2] * box.max.z},
          constant(matrix.m[row * 4 + 3]) {}

    float At(int corner) const { return x[corner & 1] + y[(corner >> 1) & 1] + z[(corner >> 2) & 1] + constant; }
};

float DepthOf(float z, float w) { return w > kProjectedMinW ? z / w : 0.0f; }

std::array<sClipPoint, kCornerCount> ProjectCorners(const cKRBoundingBox& box, const Matrix4f& matrix) {
    const sRowTerms rx(matrix, 0, box), ry(matrix, 1, box), rz(matrix, 2, box), rw(matrix, 3, box);
    std::array<sClipPoint, kCornerCount> corners;
    for (int k = 0; k < kCornerCount; ++k) corners[k] = {rx.At(k), ry.At(k), rz.At(k), rw.At(k)};
    return corners;
}

// Running extents; a NaN component never replaces a value (both comparisons are false).
struct sExtents {
    Vector3f min{kProjectedLimit, kProjectedLimit, kProjectedLimit};
    Vector3f max{-kProjectedLimit, -kProjectedLimit, -kProjectedLimit};

    void Take(float x, float y, float z) {
        if (x < min.x) min.x = x;
        if (y < min.y) min.y = y;
        if (z < min.z) min.z = z;
        if (x > max.x) max.x = x;
        if (y > max.y) max.y = y;
        if (z > max.z) max.z = z;
    }
    // One division per point: the reciprocal scales all three coordinates.
    void TakeDivided(const sClipPoint& p) {
        const float r = 1.0f / p.w;
        Take(p.x * r, p.y * r, p.z * r);
    }
};

bool InFront(const sClipPoint& p) { return p.w > kProjectedMinW; }

// Where the edge a-b crosses w' = kProjectedMinW (exactly one of them in front).
void TakeCrossing(sExtents& extents, const sClipPoint& a, const sClipPoint& b) {
    const float dw = b.w - a.w;
    float t;
    if (std::fabs(dw) > kProjectedMinW) {
        t = (kProjectedMinW - a.w) / dw;
    } else {
        t = InFront(a) ? 0.0f : 1.0f;
    }
    extents.Take((a.x + (b.x - a.x) * t) * kCrossingScale, (a.y + (b.y - a.y) * t) * kCrossingScale,
                 (a.z + (b.z - a.z) * t) * kCrossingScale);
}

void TakePerspective(sExtents& extents, const std::array<sClipPoint, kCornerCount>& corners) {
    int inFront = 0;
    for (const sClipPoint& p : corners) inFront += InFront(p) ? 1 : 0;
    if (inFront == 0) return;
    if (inFront == kCornerCount) {
        for (const sClipPoint& p : corners) extents.TakeDivided(p);
        return;
    }
    for (const auto& edge : kEdges) {
        const sClipPoint& a = corners[edge[0]];
        const sClipPoint& b = corners[edge[1]];
        if (InFront(a)) extents.TakeDivided(a);
        if (InFront(a) != InFront(b)) TakeCrossing(extents, a, b);
    }
}

float ClampToLimit(float v) {
    if (v < -kProjectedLimit) return -kProjectedLimit;
    if (v > kProjectedLimit) return kProjectedLimit;
    return v;
}

}  // namespace

float GetBoxMinProjectedDepth(const cKRBoundingBox& box, const Matrix4f& matrix) {
    const sRowTerms rz(matrix, 2, box), rw(matrix, 3, box);
    float nearest = kProjectedLimit;
    for (int k = 0; k < kCornerCount; ++k) {
        const float depth = DepthOf(rz.At(k), rw.At(k));
        if (depth < nearest) nearest = depth;
    }
    return nearest;
}

float GetBoxCentreProjectedDepth(const cKRBoundingBox& box, const Matrix4f& matrix) {
    const float cx = (box.min.x + box.max.x) * 0.5f;
    const float cy = (box.min.y + box.max.y) * 0.5f;
    const float cz = (box.min.z + box.max.z) * 0.5f;
    const float* m = matrix.m.data();
    const float z = m[8] * cx + m[9] * cy + m[10] * cz + m[11];
    const float w = m[12] * cx + m[13] * cy + m[14] * cz + m[15];
    return DepthOf(z, w);
}

void GetProjectedBoxExtents(Vector3f* outMin, Vector3f* outMax, const cKRBoundingBox& box, const Matrix4f& matrix) {
    const std::array<sClipPoint, kCornerCount> corners = ProjectCorners(box, matrix);
    sExtents extents;
    if (matrix.m[kRow3Y] == 0.0f && matrix.m[kRow3Z] == 0.0f) {
        for (const sClipPoint& p : corners) extents.Take(p.x, p.y, p.z);
    } else {
        TakePerspective(extents, corners);
    }
    if (extents.min.x <= extents.max.x) {
        *outMin = {ClampToLimit(extents.min.x), ClampToLimit(extents.min.y), ClampToLimit(extents.min.z)};
        *outMax = {ClampToLimit(extents.max.x), ClampToLimit(extents.max.y), ClampToLimit(extents.max.z)};
    } else {
        *outMin = {-1.0f, -1.0f, -1.0f};
        *outMax = {-1.0f, -1.0f, -1.0f};
    }
}
