#include "math/Matrix4f.h"

Matrix4f Matrix4f::Identity() {
    Matrix4f identity;
    for (int i = 0; i < 4; ++i) identity.At(i, i) = 1.0f;
    return identity;
}

Matrix4f Matrix4f::Transposed() const {
    Matrix4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) out.At(column, row) = At(row, column);
    return out;
}
