#include "math/Matrix4f.h"

#include "math/MatrixLU.h"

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
    // Row r of the product is the sum over k of b(r, k) times row k of a, added in the
    // order k = 0 to 3: written out so the compiler keeps each row in one register.
    const float* x = a.m.data();
    const float* y = b.m.data();
    Matrix4f p;
    for (int r = 0; r < 4; ++r) {
        const float* br = y + 4 * r;
        float* pr = p.m.data() + 4 * r;
        for (int c = 0; c < 4; ++c) pr[c] = br[0] * x[c] + br[1] * x[4 + c] + br[2] * x[8 + c] + br[3] * x[12 + c];
    }
    out = p;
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
