#include "math/Matrix4f.h"

#include "math/MatrixLU.h"

#include <xmmintrin.h>  // SSE, the x86-64 baseline

Matrix4f Matrix4f::Identity() {
    Matrix4f identity;
    for (int i = 0; i < 4; ++i) identity.At(i, i) = 1.0f;
    return identity;
}

Matrix4f Matrix4f::Transposed() const {
    Matrix4f out;
    Transpose(out, *this);
    return out;
}

void Matrix4f::Multiply(Matrix4f& out, const Matrix4f& a, const Matrix4f& b) {
    // Row r of the product is b(r, 0)·(row 0 of a) + ... + b(r, 3)·(row 3 of a), added in
    // that order: each lane does the scalar sum of the definition. All of a is loaded, and
    // row r of b read, before row r of out is written, so out may be a or b.
    const float* x = a.m.data();
    const float* y = b.m.data();
    const __m128 a0 = _mm_loadu_ps(x), a1 = _mm_loadu_ps(x + 4), a2 = _mm_loadu_ps(x + 8), a3 = _mm_loadu_ps(x + 12);
    float* o = out.m.data();
    for (int r = 0; r < 4; ++r) {
        const float* br = y + 4 * r;
        __m128 sum = _mm_mul_ps(_mm_set1_ps(br[0]), a0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(br[1]), a1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(br[2]), a2));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(br[3]), a3));
        _mm_storeu_ps(o + 4 * r, sum);
    }
}

Matrix4f& Matrix4f::MultiplyInPlace(const Matrix4f& other) {
    Multiply(*this, *this, other);
    return *this;
}

void Matrix4f::Transpose(Matrix4f& out, const Matrix4f& m) {
    Matrix4f t;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) t.At(column, row) = m.At(row, column);
    out = t;
}

void Matrix4f::Invert(Matrix4f& out, const Matrix4f& m) {
    KRInvertByLU4(m.m.data(), out.m.data());
}

void Matrix4f::Translation(Matrix4f& out, const Vector3f& t) {
    out = Identity();
    out.m[3] = t.x;
    out.m[7] = t.y;
    out.m[11] = t.z;
}
