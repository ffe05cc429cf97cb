#include "math/Quaternionf.h"

#include <cmath>

namespace {

// The heading follows the forward axis unless the side axis's horizontal part is more than
// ten times longer (squared: 100 times).
constexpr float kSideDominance = 100.0f;

}  // namespace

void Quaternionf::FromMatrix3(Quaternionf& out, const Matrix3f& m) {
    float q[4];  // x, y, z, w
    float trace = m.At(0, 0) + m.At(1, 1) + m.At(2, 2);
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q[3] = s / 2.0f;
        q[0] = (m.At(2, 1) - m.At(1, 2)) * 0.5f / s;
        q[1] = (m.At(0, 2) - m.At(2, 0)) * 0.5f / s;
        q[2] = (m.At(1, 0) - m.At(0, 1)) * 0.5f / s;
    } else {
        // Build from the largest diagonal element, where the square root is best conditioned.
        int i = m.At(1, 1) > m.At(0, 0) ? 1 : 0;
        if (m.At(2, 2) > m.At(i, i)) i = 2;
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(m.At(i, i) - (m.At(k, k) + m.At(j, j)) + 1.0f);
        q[i] = s / 2.0f;
        q[3] = (m.At(k, j) - m.At(j, k)) * 0.5f / s;
        q[j] = (m.At(i, j) + m.At(j, i)) * 0.5f / s;
        q[k] = (m.At(i, k) + m.At(k, i)) * 0.5f / s;
    }
    float scale = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    out = {q[0] * scale, q[1] * scale, q[2] * scale, q[3] * scale};
}

void Quaternionf::ToEulerAngles(Vector3f& out, const Quaternionf& q) {
    Matrix3f r;
    ToMatrix3(r, q);
    Matrix3f::ToEulerAngles(out, r);
}

float Quaternionf::Heading(const Quaternionf& q, const Vector3f& forwardAxis, const Vector3f& sideAxis) {
    Matrix3f r;
    ToMatrix3(r, q);
    Vector3f f = r.Apply(forwardAxis);
    Vector3f s = r.Apply(sideAxis);
    float forwardSquared = f.x * f.x + f.y * f.y;
    float sideSquared = s.x * s.x + s.y * s.y;
    float gx, gy;
    if (sideSquared <= kSideDominance * forwardSquared) {
        float length = std::sqrt(forwardSquared);
        gx = f.x / length;
        gy = f.y / length;
    } else {
        // The side axis turned by +90° about z stands in for the forward axis, on its side.
        float length = std::sqrt(sideSquared);
        gx = -s.y / length;
        gy = s.x / length;
        if (f.x * gx + f.y * gy < 0.0f) {
            gx = -gx;
            gy = -gy;
        }
    }
    return std::atan2(-gx, gy);
}
