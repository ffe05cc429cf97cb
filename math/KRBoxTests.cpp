#include "math/KRBoxTests.h"

#include "math/KRTransform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace {

// A box's half extents and rotation once a scaled transform's scale is moved into the
// extents.
struct sRotatedBox {
    Vector3f half;
    Matrix3f rotation;
};

sRotatedBox WithoutScale(const Vector3f& half, const cKRTransform& place) {
    sRotatedBox box{half, place.matrix};
    if (place.flags & cKRTransform::kScaled) {
        Vector3f s;
        place.GetScaleVector(s);
        box.half = {half.x * s.x, half.y * s.y, half.z * s.z};
        const float scale[3] = {s.x, s.y, s.z};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) box.rotation.At(row, column) /= scale[column];
    }
    return box;
}

// The bits of 1.0f, and all bits but the sign: an entry equals 1.0f exactly when its bits
// are those of 1.0f, and 0.0f when its bits are zero but for the sign (NaN equals neither).
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kMagnitudeBits = 0x7FFFFFFFu;

// Each entry compared with the identity's as a float compare would, on the entries' bits
// and without a branch per entry: it runs for every pair.
bool IsIdentityRotation(const Matrix3f& m) {
    const auto& e = m.m;
    auto bits = [&e](size_t i) { return std::bit_cast<uint32_t>(e[i]); };
    const uint32_t diagonal = (bits(0) ^ kOneBits) | (bits(4) ^ kOneBits) | (bits(8) ^ kOneBits);
    const uint32_t offDiagonal = (bits(1) | bits(2) | bits(3) | bits(5) | bits(6) | bits(7)) & kMagnitudeBits;
    return (diagonal | offDiagonal) == 0;
}

bool IsFinite(const Vector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The absolute rotation entries of the general test below for r = identity.
constexpr float kAlignedOn = 1.0f + kKRSeparatingAxisTolerance;
constexpr float kAlignedOff = kKRSeparatingAxisTolerance;
constexpr float kAlignedAbsR[3][3] = {
    {kAlignedOn, kAlignedOff, kAlignedOff}, {kAlignedOff, kAlignedOn, kAlignedOff}, {kAlignedOff, kAlignedOff, kAlignedOn}};

// Face axis k of B and face axis k of A, radii summed as in the general test.
template <int k>
bool AlignedFaceAxesPart(const float* a, const float* b, const float* t) {
    const auto& absR = kAlignedAbsR;
    return t[k] > b[k] + a[0] * absR[k][0] + a[1] * absR[k][1] + a[2] * absR[k][2] ||
           t[k] > a[k] + b[0] * absR[0][k] + b[1] * absR[1][k] + b[2] * absR[2][k];
}

// Edge axis (A's j) x (B's k). With r the identity and t finite, u equals t and the
// distance reduces to |t[j2]| when k = j1, |t[j1]| when k = j2 and 0 when k = j.
template <int j, int k>
bool AlignedEdgeAxisParts(const float* a, const float* b, const float* t) {
    constexpr int j1 = (j + 1) % 3, j2 = (j + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    const auto& absR = kAlignedAbsR;
    const float distance = k == j1 ? t[j2] : k == j2 ? t[j1] : 0.0f;
    return distance > a[j1] * absR[k][j2] + a[j2] * absR[k][j1] + b[k1] * absR[k2][j] + b[k2] * absR[k1][j];
}

// The separating-axis test below for r = identity, axis for axis with the same radii summed
// in the same order, so it answers exactly as the general one; only the rotation products
// are left out.
bool AlignedBoxesMeet(const Vector3f& a3, const Vector3f& b3, const Vector3f& t3) {
    const float a[3] = {a3.x, a3.y, a3.z};
    const float b[3] = {b3.x, b3.y, b3.z};
    const float t[3] = {std::fabs(t3.x), std::fabs(t3.y), std::fabs(t3.z)};
    if (AlignedFaceAxesPart<0>(a, b, t) || AlignedFaceAxesPart<1>(a, b, t) || AlignedFaceAxesPart<2>(a, b, t))
        return false;
    return !(AlignedEdgeAxisParts<0, 0>(a, b, t) || AlignedEdgeAxisParts<0, 1>(a, b, t) ||
             AlignedEdgeAxisParts<0, 2>(a, b, t) || AlignedEdgeAxisParts<1, 0>(a, b, t) ||
             AlignedEdgeAxisParts<1, 1>(a, b, t) || AlignedEdgeAxisParts<1, 2>(a, b, t) ||
             AlignedEdgeAxisParts<2, 0>(a, b, t) || AlignedEdgeAxisParts<2, 1>(a, b, t) ||
             AlignedEdgeAxisParts<2, 2>(a, b, t));
}

int Classify(float radius, float distance) {
    if (radius - distance < 0.0f) return 1;
    if (distance + radius < 0.0f) return -1;
    return 0;
}

}  // namespace

bool KRTestBoxBoxSeparatingAxes(const Vector3f& a3, const Vector3f& b3, const Matrix3f& r, const Vector3f& t3) {
    const float a[3] = {a3.x, a3.y, a3.z};
    const float b[3] = {b3.x, b3.y, b3.z};
    const float t[3] = {t3.x, t3.y, t3.z};
    float absR[3][3];
    float u[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) absR[i][j] = std::fabs(r.At(i, j)) + kKRSeparatingAxisTolerance;
    for (int j = 0; j < 3; ++j) u[j] = t[0] * r.At(0, j) + t[1] * r.At(1, j) + t[2] * r.At(2, j);

    // The face axes separate most often, so they come first.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(t[k]) > b[k] + a[0] * absR[k][0] + a[1] * absR[k][1] + a[2] * absR[k][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(u[j]) > a[j] + b[0] * absR[0][j] + b[1] * absR[1][j] + b[2] * absR[2][j]) return false;
    for (int j = 0; j < 3; ++j) {
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        for (int k = 0; k < 3; ++k) {
            const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            float distance = std::fabs(u[j2] * r.At(k, j1) - u[j1] * r.At(k, j2));
            float radius = a[j1] * absR[k][j2] + a[j2] * absR[k][j1] + b[k1] * absR[k2][j] + b[k2] * absR[k1][j];
            if (distance > radius) return false;
        }
    }
    return true;
}

bool KRTestBoxBox(const Vector3f& halfA, const cKRTransform& placeA, const Vector3f& halfB, const cKRTransform& placeB) {
    // Unturned boxes are the common case of queries; a non-finite offset would turn the
    // general test's products with zero into NaN, so it keeps that path. Without scale
    // the boxes are taken as given, before any copy of their rotations.
    const Vector3f offset = placeA.translation - placeB.translation;
    const bool scaled = ((placeA.flags | placeB.flags) & cKRTransform::kScaled) != 0;
    if (!scaled && IsIdentityRotation(placeA.matrix) && IsIdentityRotation(placeB.matrix) && IsFinite(offset))
        return AlignedBoxesMeet(halfA, halfB, offset);
    sRotatedBox a = WithoutScale(halfA, placeA);
    sRotatedBox b = WithoutScale(halfB, placeB);
    if (scaled && IsIdentityRotation(a.rotation) && IsIdentityRotation(b.rotation) && IsFinite(offset))
        return AlignedBoxesMeet(a.half, b.half, offset);
    Matrix3f bTransposed, r;
    Matrix3f::Transpose(bTransposed, b.rotation);
    Matrix3f::Multiply(r, a.rotation, bTransposed);  // M_Bᵀ·M_A
    Vector3f t = bTransposed.Apply(offset);
    return KRTestBoxBoxSeparatingAxes(a.half, b.half, r, t);
}

int KRClassifyBoxAgainstPlane(const Planef& plane, const Vector3f& e, const Vector3f& centre) {
    const Vector3f& n = plane.normal;
    float radius = std::fabs(n.x * e.x) + std::fabs(n.y * e.y) + std::fabs(n.z * e.z);
    float distance = Vector3fDot(n, centre) + plane.d;
    return Classify(radius, distance);
}

int KRClassifyTransformedBoxAgainstPlane(const Planef& plane, const Vector3f& e, const cKRTransform& place) {
    Vector3f n;
    place.TransposeTransformVector(n, plane.normal);
    float radius = std::fabs(n.x * e.x) + std::fabs(n.y * e.y) + std::fabs(n.z * e.z);
    float distance = Vector3fDot(plane.normal, place.translation) + plane.d;
    return Classify(radius, distance);
}

float KRPointBoxDistanceSquared(const Vector3f& half, const Vector3f& p) {
    const float e[3] = {half.x, half.y, half.z};
    const float q[3] = {p.x, p.y, p.z};
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (q[k] < -e[k])
            sum += (q[k] + e[k]) * (q[k] + e[k]);
        else if (q[k] > e[k])
            sum += (q[k] - e[k]) * (q[k] - e[k]);
    }
    return sum;
}

cKRBoundingBox KRGetTriangleBounds(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
    return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
}
