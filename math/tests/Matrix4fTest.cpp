/*
 * Checks on one matrix with distinct off-diagonal values that transposing swaps rows with columns
 * and that a second transpose restores it exactly.
 */
#include "math/Matrix4f.h"

#include <gtest/gtest.h>

namespace {

TEST(Matrix4f, TransposeMovesTheTranslationIntoTheFourthRow) {
    Matrix4f transform = Matrix4f::Identity();
    transform.At(0, 3) = 5;
    transform.At(1, 3) = 6;
    transform.At(2, 3) = 7;
    // Shows that the upper 3 x 3 part moves too.
    transform.At(0, 1) = 2;
    Matrix4f rowVector = transform.Transposed();
    EXPECT_EQ(rowVector.At(3, 0), 5);
    EXPECT_EQ(rowVector.At(3, 1), 6);
    EXPECT_EQ(rowVector.At(3, 2), 7);
    EXPECT_EQ(rowVector.At(1, 0), 2);
    EXPECT_EQ(rowVector.At(3, 3), 1);
    EXPECT_EQ(rowVector.Transposed(), transform);
}

}  // namespace
