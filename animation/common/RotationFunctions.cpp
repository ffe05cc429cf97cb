/*
 * Converts rotations between angle-axis, quaternion, matrix and Euler form and interpolates
 * quaternions, keeping no state between calls. Matrices for a caller's stride are built as nine
 * packed floats and spread out by SetRows, while the inner conversions use stride 3 and read
 * through At. QuatSlerp chooses between a linear blend and a true arc, the arc using the
 * polynomial asin, sine and cosine helpers. In the slerp, the inverse and the angle-axis
 * conversion a zero length ends in the identity, not in a division by zero.
 */
#include "animation/common/RotationFunctions.h"

#include "math/Matrix3f.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kMatrixStride = 3;
constexpr uint32_t kAxisCount = 3;
constexpr uint32_t kLastTolerance = 22;
constexpr uint32_t kGimbalTolerance = 8;
// For unit quaternions a dot of 0.95 is about 18 degrees of arc, a rotation of about 36 degrees;
// from there up the linear blend is used.
constexpr float kLinearSlerpDot = 0.95f;

// Element (row, column) of a stride-3 matrix.
float At(const float* m, uint32_t row, uint32_t column) { return m[row * kMatrixStride + column]; }

void SetIdentity(float* q) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

void SetRows(float* out, uint32_t stride, const float (&rows)[9]) {
    for (uint32_t r = 0; r < kAxisCount; ++r)
        for (uint32_t c = 0; c < kAxisCount; ++c) out[r * stride + c] = rows[r * kMatrixStride + c];
}

// a s + b u, component-wise over four floats.
void Blend(float* out, const float* a, float s, const float* b, float u) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] * s + b[i] * u;
}

float Length4(const float* q) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

// The sign goes on a, so for a negative dot the blend starts at -a, which is the same rotation,
// and ends at b. It is built in a local array, so out may be a or b.
void LinearSlerp(float* out, float t, float sign, const float* a, const float* b) {
    float blended[4];
    Blend(blended, a, sign * (1.0f - t), b, t);
    const float length = Length4(blended);
    if (length == 0.0f) return SetIdentity(out);
    for (int i = 0; i < 4; ++i) out[i] = blended[i] / length;
}

// asin(s) for s in [0, 0.5] as s + s u g(u), u = s²: g is a degree-5 fit (Chebyshev nodes)
// of (asin(s) - s) / s³, within 1e-9 of asin over the range. Inline arithmetic: the libm
// inverse functions cost several times a slerp's other work.
constexpr float kAsinFit[6] = {0.166666663f, 0.0750009877f, 0.0445980299f, 0.0311161781f, 0.0170777729f,
                               0.0338058741f};
constexpr float kHalfPi = 1.57079637f;
// π/2 - kHalfPi: a quarter turn taken from a float keeps this part.
constexpr float kHalfPiLow = -4.37113900e-8f;
constexpr float kQuarterPi = 0.785398163f;

float AsinToHalf(float s) {
    const float u = s * s;
    const float g =
        kAsinFit[0] +
        u * (kAsinFit[1] + u * (kAsinFit[2] + u * (kAsinFit[3] + u * (kAsinFit[4] + u * kAsinFit[5]))));
    return s + s * u * g;
}

// acos(c) for c in [0, 1]: above one half through acos(c) = 2 asin(sqrt((1 - c) / 2)),
// where 1 - c is exact.
float AcosUnit(float c) {
    // The fit holds only up to 0.5, and both branches stay within it: 0.92 becomes sqrt(0.04) =
    // 0.2, and 2 asin(0.2) is about 0.4027.
    if (c <= 0.5f) return kHalfPi - AsinToHalf(c);
    return 2.0f * AsinToHalf(std::sqrt((1.0f - c) * 0.5f));
}

// sin and cos of x in [0, π/2]: Taylor series on [0, π/4] (the first terms left out are
// below float precision there) and the quarter-turn symmetry above; kHalfPi - x is exact
// in that half.
void SinCosQuarterTurn(float x, float* sine, float* cosine) {
    const bool upper = x > kQuarterPi;
    const float y = upper ? (kHalfPi - x) + kHalfPiLow : x;
    const float y2 = y * y;
    const float s =
        y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f)))));
    const float c =
        1.0f +
        y2 * (-0.5f + y2 * (1.0f / 24.0f + y2 * (-1.0f / 720.0f + y2 * (1.0f / 40320.0f - y2 * (1.0f / 3628800.0f)))));
    *sine = upper ? c : s;
    *cosine = upper ? s : c;
}

void OutputAngles(float* out, float first, float second, float third, uint32_t code) {
    // Byte 3 is read as signed, so 0xff multiplies by -1. The formulas of MatrixToEuler yield
    // negated angles for orders such as x, z, y, and that multiplier turns them round.
    const float multiplier = float(int8_t(code >> 24));
    out[0] = first * multiplier;
    out[1] = second * multiplier;
    out[2] = third * multiplier;
    // The code's bits are copied, not converted, so a reader must copy them back out to get the
    // integer.
    std::memcpy(&out[3], &code, sizeof code);
}

}  // namespace

void QuatFromAngleAxis(float* out, const float* axis, uint32_t stride, float angle) {
    const float x = axis[0], y = axis[stride], z = axis[2 * stride];
    const float length = std::sqrt(x * x + y * y + z * z);
    // Squares that overflow make the length infinite, and that also ends in the identity.
    if (length == 0.0f || !std::isfinite(length)) return SetIdentity(out);
    const float scale = std::sin(angle * 0.5f) / length;
    out[0] = x * scale;
    out[1] = y * scale;
    out[2] = z * scale;
    out[3] = std::cos(angle * 0.5f);
}

void QuatInverse(float* out, const float* q) {
    const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (squared == 0.0f) return SetIdentity(out);
    out[0] = -q[0] / squared;
    out[1] = -q[1] / squared;
    out[2] = -q[2] / squared;
    out[3] = q[3] / squared;
}

void QuatMultiply(float* out, const float* a, const float* b) {
    const float ax = a[0], ay = a[1], az = a[2], aw = a[3];
    const float bx = b[0], by = b[1], bz = b[2], bw = b[3];
    out[3] = aw * bw - ax * bx - ay * by - az * bz;
    out[0] = aw * bx + ax * bw + ay * bz - az * by;
    out[1] = aw * by - ax * bz + ay * bw + az * bx;
    out[2] = aw * bz + ax * by - ay * bx + az * bw;
}

void QuatRotateVector(float* out, const float* v, const float* q) {
    float m[9];
    QuatToMatrix(m, kMatrixStride, q);
    const float x = v[0], y = v[1], z = v[2];
    for (uint32_t r = 0; r < kAxisCount; ++r) out[r] = At(m, r, 0) * x + At(m, r, 1) * y + At(m, r, 2) * z;
}

void QuatToMatrix(float* out, uint32_t stride, const float* q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    const float rows[9] = {
        ww + xx - yy - zz,       2.0f * (x * y - z * w), 2.0f * (x * z + y * w),
        2.0f * (x * y + z * w),  ww - xx + yy - zz,      2.0f * (y * z - x * w),
        2.0f * (x * z - y * w),  2.0f * (y * z + x * w), ww - xx - yy + zz,
    };
    SetRows(out, stride, rows);
}

void QuatSlerp(float* out, float t, const float* a, const float* b) {
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float sign = std::signbit(d) ? -1.0f : 1.0f;
    const float absD = std::fabs(d);
    // Written as a negated less-than so that a NaN dot takes this way out too.
    if (!(absD < kLinearSlerpDot)) return LinearSlerp(out, t, sign, a, b);
    float orthogonal[4];
    // The part of b at right angles to a gives the direction of the turn. For unit a and b with d
    // = -0.5 the angle is acos(0.5), 60 degrees: t = 0 gives -a, and t = 1 gives -0.5 a + (b + 0.5
    // a) = b.
    Blend(orthogonal, b, 1.0f, a, -d);
    const float orthogonalLength = Length4(orthogonal);
    // b along a (or zero) leaves no direction to turn towards.
    if (orthogonalLength == 0.0f) return LinearSlerp(out, t, sign, a, b);
    // The turn is t times the angle between a and b, at most a quarter turn for t in [0, 1];
    // other t (extrapolation) take the general functions.
    const float theta = t * AcosUnit(absD);
    float sine, cosine;
    if (t >= 0.0f && t <= 1.0f) {
        SinCosQuarterTurn(theta, &sine, &cosine);
    } else {
        sine = std::sin(theta);
        cosine = std::cos(theta);
    }
    float result[4];
    Blend(result, a, sign * cosine, orthogonal, sine / orthogonalLength);
    std::memcpy(out, result, sizeof result);
}

void QuatToEuler(float* out, const float* q, uint32_t orderCode) {
    float m[9];
    QuatToMatrix(m, kMatrixStride, q);
    MatrixToEuler(out, m, orderCode);
}

void MatrixRotationX(float* out, uint32_t stride, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetRows(out, stride, {1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c});
}

void MatrixRotationY(float* out, uint32_t stride, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetRows(out, stride, {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c});
}

void MatrixToEuler(float* out, const float* m, uint32_t orderCode) {
    const uint32_t i = orderCode & 0xff, j = (orderCode >> 8) & 0xff;
    const uint32_t k = (orderCode >> 16) & 3, h = (orderCode >> 20) & 3;
    // k and h are two bits wide, so 3 is their one invalid value, while i and j are whole bytes. h
    // is checked even for orders that do not use it.
    if (i >= kAxisCount || j >= kAxisCount || k >= kAxisCount || h >= kAxisCount)
        return OutputAngles(out, 0.0f, 0.0f, 0.0f, orderCode);
    const float eps = GetFloatTolerance(kGimbalTolerance);
    float first, second, third;
    if (i == k) {
        // With first and third on the same axis, r is the size of the second angle's sine. It is
        // not negative, so that angle comes out between 0 and π before the multiplier.
        const float r = std::sqrt(At(m, i, h) * At(m, i, h) + At(m, i, j) * At(m, i, j));
        second = std::atan2(r, At(m, i, i));
        if (r <= eps) {
            third = 0.0f;
            first = std::atan2(-At(m, j, h), At(m, j, j));
        } else {
            third = std::atan2(At(m, j, i), -At(m, h, i));
            first = std::atan2(At(m, i, j), At(m, i, h));
        }
    } else {
        // With three different axes, r is the size of the second angle's cosine, so that angle
        // stays within a quarter turn of zero. For x, y, z a turn of π/2 about y gives M(2, 0) =
        // -1 and r = 0, and second becomes π/2.
        const float r = std::sqrt(At(m, i, i) * At(m, i, i) + At(m, j, i) * At(m, j, i));
        second = std::atan2(-At(m, k, i), r);
        // Near r = 0 the first and third axes line up and only their combined turn can be read, so
        // the third angle is fixed at 0 and the first takes it whole.
        if (r <= eps) {
            third = 0.0f;
            first = std::atan2(-At(m, j, k), At(m, j, j));
        } else {
            third = std::atan2(At(m, j, i), At(m, i, i));
            first = std::atan2(At(m, k, j), At(m, k, k));
        }
    }
    OutputAngles(out, first, second, third, orderCode);
}

void Matrix3Multiply(float* out, const float* a, const float* b) {
    Matrix3f left, right, product;
    std::memcpy(left.m.data(), a, sizeof left.m);
    std::memcpy(right.m.data(), b, sizeof right.m);
    Matrix3f::Multiply(product, left, right);
    std::memcpy(out, product.m.data(), sizeof product.m);
}

float GetFloatTolerance(uint32_t n) {
    // The clamp keeps the shift below 32 bits, past which it would be undefined. Entry 0 is 0 and
    // entry 8 is 255 / 4194304.
    const uint32_t entry = std::min(n, kLastTolerance);
    return std::ldexp(float((1u << entry) - 1u), -int(kLastTolerance));
}
