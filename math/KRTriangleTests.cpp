#include "math/KRTriangleTests.h"

#include <cmath>
#include <utility>

namespace {

float At(const Vector3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// x unless |y| is larger, then z when |z| exceeds the one chosen; ties keep the lower axis.
int LargestAxis(const Vector3f& v) {
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    int axis = ay > ax ? 1 : 0;
    if (az > (axis == 1 ? ay : ax)) axis = 2;
    return axis;
}

float Snap(float distance) { return std::fabs(distance) <= kKRPlaneDistanceTolerance ? 0.0f : distance; }

// Signed distances of the corners of t to the plane {n, w}, snapped to the plane.
void PlaneDistances(float out[3], const Vector3f& n, float w, const Vector3f t[3]) {
    for (int i = 0; i < 3; ++i) out[i] = Snap(Vector3fDot(n, t[i]) + w);
}

// One triangle's interval on the planes' common line, kept as a + b/x0, a + c/x1 so that no
// division is needed: the endpoints are later scaled by the product of the denominators.
struct sInterval {
    float a, b, c, x0, x1;
};

// False when all three distances are zero (the triangles are coplanar).
bool ComputeInterval(sInterval& out, const float v[3], const float d[3]) {
    const float d0d1 = d[0] * d[1], d0d2 = d[0] * d[2];
    auto take = [&](int lone, int other0, int other1) {
        out.a = v[lone];
        out.b = (v[other0] - v[lone]) * d[lone];
        out.c = (v[other1] - v[lone]) * d[lone];
        out.x0 = d[lone] - d[other0];
        out.x1 = d[lone] - d[other1];
    };
    if (d0d1 > 0.0f) take(2, 0, 1);
    else if (d0d2 > 0.0f) take(1, 0, 2);
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f) take(0, 1, 2);
    else if (d[1] != 0.0f) take(1, 0, 2);
    else if (d[2] != 0.0f) take(2, 0, 1);
    else return false;
    return true;
}

// Whether segment v0-v1 crosses edge u0-u1, in the projection on axes i0, i1.
bool EdgeCrossesEdge(const Vector3f& v0, const Vector3f& v1, const Vector3f& u0, const Vector3f& u1, int i0, int i1) {
    const float ax = At(v1, i0) - At(v0, i0), ay = At(v1, i1) - At(v0, i1);
    const float bx = At(u0, i0) - At(u1, i0), by = At(u0, i1) - At(u1, i1);
    const float cx = At(v0, i0) - At(u0, i0), cy = At(v0, i1) - At(u0, i1);
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)) {
        const float e = ax * cy - ay * cx;
        if (f > 0) return e >= 0 && e <= f;
        return e <= 0 && e >= f;
    }
    return false;
}

// Whether the triangle's projection on axis lies strictly beyond the box's radius r.
bool Separates(const Vector3f& axis, const Vector3f t[3], const Vector3f& h) {
    const float p0 = Vector3fDot(axis, t[0]), p1 = Vector3fDot(axis, t[1]), p2 = Vector3fDot(axis, t[2]);
    const float lo = std::fmin(p0, std::fmin(p1, p2));
    const float hi = std::fmax(p0, std::fmax(p1, p2));
    const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
    return lo > r || hi < -r;
}

}  // namespace

bool KRIsPointInTriangle2D(const Vector3f& point, const Vector3f t[3], int i0, int i1) {
    float d[3];
    for (int k = 0; k < 3; ++k) {
        const Vector3f& u0 = t[k];
        const Vector3f& u1 = t[(k + 1) % 3];
        const float a = At(u1, i1) - At(u0, i1);
        const float b = -(At(u1, i0) - At(u0, i0));
        const float c = -a * At(u0, i0) - b * At(u0, i1);
        d[k] = a * At(point, i0) + b * At(point, i1) + c;
    }
    return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
}

bool KRTestCoplanarTriangles(const Vector3f p[3], const Vector3f q[3]) {
    // A degenerate P (a segment or a point) has no normal of its own: project along Q's, so
    // the answer does not depend on the argument order.
    Vector3f n = Vector3fCross(p[2] - p[0], p[1] - p[0]);
    const Vector3f nq = Vector3fCross(q[2] - q[0], q[1] - q[0]);
    if (Vector3fDot(n, n) <= kKRPlaneDistanceTolerance * kKRPlaneDistanceTolerance) n = nq;
    const int k = LargestAxis(n);
    const int i0 = (k + 1) % 3, i1 = (k + 2) % 3;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (EdgeCrossesEdge(q[j], q[(j + 1) % 3], p[i], p[(i + 1) % 3], i0, i1)) return true;
        }
    }
    return KRIsPointInTriangle2D(q[0], p, i0, i1) || KRIsPointInTriangle2D(p[0], q, i0, i1);
}

bool KRTestTriangleTriangle(const Vector3f p[3], const Vector3f q[3]) {
    const Vector3f n1 = Vector3fCross(p[0] - p[2], p[1] - p[2]);
    const float w1 = -Vector3fDot(n1, p[2]);
    float dq[3];
    PlaneDistances(dq, n1, w1, q);
    if (dq[0] * dq[1] > 0.0f && dq[0] * dq[2] > 0.0f) return false;

    const Vector3f n2 = Vector3fCross(q[0] - q[2], q[1] - q[2]);
    const float w2 = -Vector3fDot(n2, q[2]);
    float dp[3];
    PlaneDistances(dp, n2, w2, p);
    if (dp[0] * dp[1] > 0.0f && dp[0] * dp[2] > 0.0f) return false;

    const int axis = LargestAxis(Vector3fCross(n1, n2));
    const float vp[3] = {At(p[0], axis), At(p[1], axis), At(p[2], axis)};
    const float vq[3] = {At(q[0], axis), At(q[1], axis), At(q[2], axis)};
    sInterval ip, iq;
    if (!ComputeInterval(ip, vp, dp)) return KRTestCoplanarTriangles(p, q);
    if (!ComputeInterval(iq, vq, dq)) return KRTestCoplanarTriangles(p, q);

    const float xx = ip.x0 * ip.x1, yy = iq.x0 * iq.x1, xxyy = xx * yy;
    float s1[2] = {ip.a * xxyy + ip.b * ip.x1 * yy, ip.a * xxyy + ip.c * ip.x0 * yy};
    float s2[2] = {iq.a * xxyy + iq.b * xx * iq.x1, iq.a * xxyy + iq.c * xx * iq.x0};
    if (s1[0] > s1[1]) std::swap(s1[0], s1[1]);
    if (s2[0] > s2[1]) std::swap(s2[0], s2[1]);
    return s1[1] >= s2[0] && s2[1] >= s1[0];
}

bool KRTestTriangleBox(const Vector3f t[3], const Vector3f& h) {
    const Vector3f edges[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
    const Vector3f boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vector3f& e : edges) {
        for (const Vector3f& b : boxAxes) {
            if (Separates(Vector3fCross(b, e), t, h)) return false;
        }
    }
    for (int k = 0; k < 3; ++k) {
        const float lo = std::fmin(At(t[0], k), std::fmin(At(t[1], k), At(t[2], k)));
        const float hi = std::fmax(At(t[0], k), std::fmax(At(t[1], k), At(t[2], k)));
        if (lo > At(h, k) || hi < -At(h, k)) return false;
    }
    const Vector3f n = Vector3fCross(t[0] - t[2], t[1] - t[2]);
    const float w = -Vector3fDot(n, t[2]);
    Vector3f vmin, vmax;
    float* lo[3] = {&vmin.x, &vmin.y, &vmin.z};
    float* hi[3] = {&vmax.x, &vmax.y, &vmax.z};
    for (int k = 0; k < 3; ++k) {
        const bool positive = At(n, k) > 0.0f;
        *lo[k] = positive ? -At(h, k) : At(h, k);
        *hi[k] = positive ? At(h, k) : -At(h, k);
    }
    return Vector3fDot(n, vmin) + w <= 0.0f && Vector3fDot(n, vmax) + w >= 0.0f;
}
