/*
 * Composes, rotates and scales in the plane.
 */
#include "math/Matrix2f.h"

#include <cmath>

void Matrix2f::Multiply(Matrix2f& out, const Matrix2f& a, const Matrix2f& b) {
    const float* x = a.m.data();
    const float* y = b.m.data();
    // A separate product keeps both inputs intact when out is one of them.
    Matrix2f product;
    product.m = {y[0] * x[0] + y[1] * x[2], y[0] * x[1] + y[1] * x[3],
                 y[2] * x[0] + y[3] * x[2], y[2] * x[1] + y[3] * x[3]};
    out = product;
}

void Matrix2f::Rotation(Matrix2f& out, float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    // A quarter turn gives (0, -1; 1, 0), taking (1, 0) to (0, 1).
    out.m = {c, -s, s, c};
}

void Matrix2f::Scale(Matrix2f& out, float sx, float sy) { out.m = {sx, 0.0f, 0.0f, sy}; }
