#pragma once
#include <cstdint>

// Quaternion, rotation-matrix and Euler-angle conversions on plain float arrays, so that
// callers can pass matrices embedded in larger records with their own row stride.
// Quaternions are (x, y, z, w), w last. A matrix is 3 x 3 with element (r, c) at r s + c
// for row stride s (3: plain row-major) and acts on column vectors (v' = M v).
// Euler results are four floats: the angles about the first, second and third axis and
// the order code's bits. Order code: byte 0 first axis i, byte 1 second axis j, bits
// 16-17 third axis k, bits 20-21 axis h (used when first and third coincide), byte 3 a
// signed multiplier of the angles; axes 0 x, 1 y, 2 z. Angles are radians.
// Outputs may not overlap inputs unless said.

// The Euler order (x, y, z) with M = Rz(z) Ry(y) Rx(x).
inline constexpr uint32_t kEulerOrderXYZ = 0x01020100;

// w = cos(angle / 2), (x, y, z) = axis sin(angle / 2) / |axis|; the axis is read at 0, s
// and 2s. A zero-length axis gives the identity.
void QuatFromAngleAxis(float* out, const float* axis, uint32_t stride, float angle);
// (-x, -y, -z, w) / |q|^2; the zero quaternion gives the identity.
void QuatInverse(float* out, const float* q);
// The Hamilton product a b (b applies first), not normalised. out may be a or b.
void QuatMultiply(float* out, const float* a, const float* b);
// M(q) v with M(q) from QuatToMatrix: a non-unit q also scales by |q|^2. out may be v.
void QuatRotateVector(float* out, const float* v, const float* q);
// M(q) in the w^2 + x^2 - y^2 - z^2 form: a non-unit q scales by its squared length.
void QuatToMatrix(float* out, uint32_t stride, const float* q);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc; near-equal
// (|a.b| >= 0.95) or degenerate inputs blend linearly and normalise. The result may be
// the negated quaternion of the same rotation. out may be a or b.
void QuatSlerp(float* out, float t, const float* a, const float* b);
// MatrixToEuler of QuatToMatrix (stride 3).
void QuatToEuler(float* out, const float* q, uint32_t orderCode);
// Rotation matrices about x and about y.
void MatrixRotationX(float* out, uint32_t stride, float angle);
void MatrixRotationY(float* out, uint32_t stride, float angle);
// The Euler angles of a rotation matrix (stride 3) in the code's order; below the gimbal
// threshold (GetFloatTolerance(8)) the third angle is 0. An order code naming an axis
// above 2 gives zero angles.
void MatrixToEuler(float* out, const float* m, uint32_t orderCode);
// out = B A (A applies first), stride 3 each. out may be A or B.
void Matrix3Multiply(float* out, const float* a, const float* b);
// (2^n - 1) 2^-22; entry 8 (about 6.0797e-5) is the gimbal threshold. n above the
// table's last entry (22) answers the last entry.
float GetFloatTolerance(uint32_t n);
