#include "MathTestSupport.h"

#include "math/Matrix2f.h"
#include "math/MatrixLU.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

namespace {

Matrix3f Make3(std::array<float, 9> elements) {
    Matrix3f m;
    m.m = elements;
    return m;
}

float Bits(uint32_t pattern) { return std::bit_cast<float>(pattern); }

TEST(Matrix4f, ProductAppliesTheFirstOperandFirst) {
    Matrix4f translate, rotate, product;
    Matrix4f::Translation(translate, {1, 0, 0});
    rotate = Matrix4f::Identity();
    Matrix3f r = RotationZ(kPi / 2);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) rotate.At(row, column) = r.At(row, column);
    Matrix4f::Multiply(product, translate, rotate);
    // The origin's image is the fourth column.
    ExpectNear(Vector3f{product.At(0, 3), product.At(1, 3), product.At(2, 3)}, {0, 1, 0});
    EXPECT_EQ(product.At(3, 3), 1.0f);

    // The result may be an operand, and MultiplyInPlace puts the other operand last.
    Matrix4f inPlace = translate;
    inPlace.MultiplyInPlace(rotate);
    EXPECT_EQ(inPlace, product);
    Matrix4f::Multiply(translate, translate, rotate);
    EXPECT_EQ(translate, product);
}

TEST(Matrix3f, ProductsOfTwoAndThreeAgreeWithTheRotationAngles) {
    Matrix2f a, b, product;
    Matrix2f::Rotation(a, 0.25f);
    Matrix2f::Scale(b, 2, 3);
    Matrix2f::Multiply(product, a, b);  // rotate, then scale
    EXPECT_FLOAT_EQ(product.At(0, 0), 2 * std::cos(0.25f));
    EXPECT_FLOAT_EQ(product.At(1, 0), 3 * std::sin(0.25f));
    EXPECT_FLOAT_EQ(product.At(0, 1), -2 * std::sin(0.25f));

    Matrix3f twice;
    Matrix3f::Multiply(twice, RotationZ(0.25f), RotationZ(0.5f));
    ExpectNear(twice, RotationZ(0.75f));
    Matrix3f self = RotationZ(0.25f);
    self.MultiplyInPlace(self);
    ExpectNear(self, RotationZ(0.5f));
}

TEST(Matrix3f, InverseCases) {
    struct Case {
        const char* name;
        Matrix3f m;
        Matrix3f inverse;
    } cases[] = {
        {"diagonal", Make3({2, 0, 0, 0, 4, 0, 0, 0, 8}), Make3({0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f})},
        {"zero row", Make3({1, 2, 3, 0, 0, 0, 4, 5, 6}), Matrix3f{}},
        {"zero matrix", Matrix3f{}, Matrix3f{}},
        {"permutation", Make3({0, 1, 0, 0, 0, 1, 1, 0, 0}), Make3({0, 0, 1, 1, 0, 0, 0, 1, 0})},
        // The first two pivots overflow the determinant to infinity before the third
        // pivot is exactly zero: still singular, still no division by zero.
        {"overflowing singular", Make3({1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 0}), Matrix3f{}},
        {"general", Make3({2, 1, 0, 1, 3, 1, 0, 1, 4}),
         Make3({11 / 18.f, -4 / 18.f, 1 / 18.f, -4 / 18.f, 8 / 18.f, -2 / 18.f, 1 / 18.f, -2 / 18.f, 5 / 18.f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3f out;
        Matrix3f::Invert(out, c.m);
        ExpectNear(out, c.inverse);
        Matrix3f aliased = c.m;
        Matrix3f::Invert(aliased, aliased);
        EXPECT_EQ(aliased, out);
    }
}

TEST(Matrix4f, SingularInversesAreZeroWithoutDividingByZero) {
    Matrix4f zeroRow = Matrix4f::Identity();
    zeroRow.At(2, 2) = 0;
    Matrix4f overflowing = Matrix4f::Identity();
    overflowing.At(0, 0) = 1e30f;
    overflowing.At(1, 1) = 1e30f;
    overflowing.At(2, 2) = 0;
    for (const Matrix4f& m : {zeroRow, overflowing}) {
        Matrix4f out = Matrix4f::Identity();
        Matrix4f::Invert(out, m);
        EXPECT_EQ(out, Matrix4f{});
    }
    // The record shows why: a zero pivot ends the elimination with determinant 0.
    Matrix4fLU lu;
    lu.Decompose(overflowing.m.data());
    EXPECT_EQ(lu.determinant, 0.0f);
}

TEST(Matrix4f, LUKeepsTheEarlierColumnOnATieAndTracksTheDeterminantSign) {
    Matrix4f m = Matrix4f::Identity();
    m.At(0, 0) = 1;
    m.At(0, 1) = -1;  // same magnitude: column 0 stays the pivot
    Matrix4fLU lu;
    lu.Decompose(m.m.data());
    EXPECT_EQ(lu.columnOrder[0], 0);
    EXPECT_FLOAT_EQ(lu.determinant, 1.0f);

    Matrix3f swapped = Make3({0, 1, 0, 1, 0, 0, 0, 0, 1});
    Matrix3fLU lu3;
    lu3.Decompose(swapped.m.data());
    EXPECT_EQ(lu3.columnOrder[0], 1);
    EXPECT_FLOAT_EQ(lu3.determinant, -1.0f);
}

// The inverse solves all unit vectors at once; the record's Solve takes them one at a time
// as the algorithm states it. Both must give the same bits, including for matrices whose
// rows tie in magnitude (small integers) and for which pivots are swapped.
template <class Matrix, int N>
void ExpectSolveMatchesInverse(std::mt19937& random, bool integers) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> small(-2, 2);
    for (int sample = 0; sample < 2000; ++sample) {
        Matrix m;
        for (float& e : m.m) e = integers ? float(small(random)) : unit(random);
        Matrix inverse;
        Matrix::Invert(inverse, m);
        tMatrixLU<N> lu;
        lu.Decompose(m.m.data());
        for (int k = 0; k < N; ++k) {
            float unitVector[N] = {}, row[N];
            unitVector[k] = 1.0f;
            if (lu.determinant == 0.0f)
                for (float& e : row) e = 0.0f;
            else
                lu.Solve(unitVector, row);
            for (int c = 0; c < N; ++c)
                ASSERT_EQ(std::bit_cast<uint32_t>(inverse.m[k * N + c]), std::bit_cast<uint32_t>(row[c]))
                    << "sample " << sample << " row " << k;
        }
    }
}

TEST(MatrixLU, AllUnitVectorsAtOnceMatchOneAtATime) {
    std::mt19937 random(5);
    for (bool integers : {false, true}) {
        ExpectSolveMatchesInverse<Matrix4f, 4>(random, integers);
        ExpectSolveMatchesInverse<Matrix3f, 3>(random, integers);
    }
}

TEST(Matrix3f, IsEqualAllowsThirtyTwoStepsOneWay) {
    uint32_t one = std::bit_cast<uint32_t>(1.0f);
    Matrix3f ones = Make3({1, 1, 1, 1, 1, 1, 1, 1, 1});
    auto filled = [](float v) { return Make3({v, v, v, v, v, v, v, v, v}); };
    EXPECT_TRUE(Matrix3f::IsEqual(ones, filled(Bits(one + 32))));    // d = -32
    EXPECT_TRUE(Matrix3f::IsEqual(ones, filled(Bits(one - 31))));    // d = +31
    EXPECT_FALSE(Matrix3f::IsEqual(ones, filled(Bits(one - 32))));   // d = +32
    EXPECT_FALSE(Matrix3f::IsEqual(ones, filled(Bits(one + 33))));   // d = -33
    EXPECT_TRUE(Matrix3f::IsEqual(filled(0.0f), filled(-0.0f)));
    // Across zero the ordered forms are neighbours: the smallest denormals of both signs.
    EXPECT_TRUE(Matrix3f::IsEqual(filled(Bits(1)), filled(Bits(0x80000001u))));
    // One differing element is enough.
    Matrix3f one_off = ones;
    one_off.m[8] = 2.0f;
    EXPECT_FALSE(Matrix3f::IsEqual(ones, one_off));
}

TEST(Matrix3f, EulerAnglesRoundTripAndTheGimbalCase) {
    Matrix3f m;
    Vector3f angles;
    Matrix3f::FromEulerAngles(m, 0.1f, 0.2f, 0.3f);
    Matrix3f::ToEulerAngles(angles, m);
    ExpectNear(angles, {0.1f, 0.2f, 0.3f}, 2e-6f);

    // y = π/2: z becomes 0 and x carries the whole remaining rotation (x - z).
    Matrix3f::FromEulerAngles(m, 0.5f, kPi / 2, 0.2f);
    Matrix3f::ToEulerAngles(angles, m);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_NEAR(angles.y, kPi / 2, 1e-3f);
    Matrix3f back;
    Matrix3f::FromEulerAngles(back, angles.x, angles.y, angles.z);
    ExpectNear(back, m, 1e-5f);
}

TEST(Matrix3f, FromForwardAndUp) {
    Matrix3f m;
    Matrix3f::FromForwardAndUp(m, {0, 1, 0}, {0, 0, 1});
    ExpectNear(m, Matrix3f::Identity());

    // Parallel forward and up: the replacement up is (f.z, 0, -f.x), here +x.
    Matrix3f::FromForwardAndUp(m, {0, 0, 1}, {0, 0, 1});
    ExpectNear(Vector3f{m.At(0, 1), m.At(1, 1), m.At(2, 1)}, {0, 0, 1});
    ExpectNear(Vector3f{m.At(0, 2), m.At(1, 2), m.At(2, 2)}, {1, 0, 0});

    // An up that leans towards forward is straightened; the basis stays right-handed.
    Matrix3f::FromForwardAndUp(m, {1, 0, 0}, {1, 0, 1});
    ExpectNear(Vector3f{m.At(0, 2), m.At(1, 2), m.At(2, 2)}, {0, 0, 1});
    ExpectNear(Vector3f{m.At(0, 0), m.At(1, 0), m.At(2, 0)}, {0, -1, 0});
}

}  // namespace
