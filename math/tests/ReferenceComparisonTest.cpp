// Random products, inverses and conversions against Eigen and glm, two independent
// implementations, within the bounds stated at each comparison.
#include "MathTestSupport.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cfloat>
#include <functional>
#include <random>

namespace {

constexpr int kSamples = 10000;

template <int N>
using RowMatrixD = Eigen::Matrix<double, N, N, Eigen::RowMajor>;
template <int N>
using RowMatrixF = Eigen::Matrix<float, N, N, Eigen::RowMajor>;

class ReferenceComparison : public ::testing::Test {
protected:
    std::mt19937 mRandom{20261214};
    std::uniform_real_distribution<float> mUnit{-1.0f, 1.0f};

    template <class Matrix>
    Matrix RandomMatrix(float scale = 1.0f) {
        Matrix m;
        for (float& e : m.m) e = mUnit(mRandom) * scale;
        return m;
    }
    Quaternionf RandomUnitQuaternion() {
        Eigen::Vector4f v;
        do v = Eigen::Vector4f(mUnit(mRandom), mUnit(mRandom), mUnit(mRandom), mUnit(mRandom));
        while (v.norm() < 0.1f);
        v.normalize();
        return {v.x(), v.y(), v.z(), v.w()};
    }
};

// The exact product of the float operands, in double: a float product of n terms is within
// n·ε of the sum of the terms' magnitudes.
template <int N, class Matrix>
void ExpectProductNear(const Matrix& ours, const Matrix& a, const Matrix& b) {
    Eigen::Map<const RowMatrixF<N>> fa(a.m.data()), fb(b.m.data());
    RowMatrixD<N> exact = fb.template cast<double>() * fa.template cast<double>();
    RowMatrixD<N> magnitude = fb.template cast<double>().cwiseAbs() * fa.template cast<double>().cwiseAbs();
    // The float reference, as an application would call it.
    RowMatrixF<N> eigenFloat = fb * fa;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            double bound = N * FLT_EPSILON * magnitude(r, c);
            ASSERT_LE(std::fabs(ours.m[r * N + c] - exact(r, c)), bound) << "element " << r << ", " << c;
            ASSERT_LE(std::fabs(ours.m[r * N + c] - eigenFloat(r, c)), 2 * bound) << "element " << r << ", " << c;
        }
}

TEST_F(ReferenceComparison, ProductsAgreeWithEigen) {
    for (int i = 0; i < kSamples; ++i) {
        Matrix4f a = RandomMatrix<Matrix4f>(10), b = RandomMatrix<Matrix4f>(10), p4;
        Matrix4f::Multiply(p4, a, b);
        ExpectProductNear<4>(p4, a, b);
        Matrix3f c = RandomMatrix<Matrix3f>(10), d = RandomMatrix<Matrix3f>(10), p3;
        Matrix3f::Multiply(p3, c, d);
        ExpectProductNear<3>(p3, c, d);
        if (HasFatalFailure()) return;
    }
}

// The float LU's error grows with the condition number κ: each element of the inverse is
// within 8·n·ε·κ of the largest element of the exact inverse (double Eigen). Samples with
// κ above 1e4 are drawn again, so the bound stays meaningful.
template <int N, class Matrix>
void CompareInverses(std::function<Matrix()> draw) {
    int compared = 0;
    while (compared < kSamples) {
        Matrix m = draw();
        Eigen::Map<const RowMatrixF<N>> fm(m.m.data());
        RowMatrixD<N> exact = fm.template cast<double>();
        RowMatrixD<N> inverse = exact.inverse();
        double kappa = exact.norm() * inverse.norm();
        if (!(kappa < 1e4)) continue;
        Matrix ours;
        Matrix::Invert(ours, m);
        RowMatrixF<N> eigenFloat = fm.inverse();
        double bound = 8 * N * FLT_EPSILON * kappa * inverse.cwiseAbs().maxCoeff();
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                ASSERT_LE(std::fabs(ours.m[r * N + c] - inverse(r, c)), bound) << "sample " << compared;
                ASSERT_LE(std::fabs(ours.m[r * N + c] - eigenFloat(r, c)), 2 * bound) << "sample " << compared;
            }
        ++compared;
    }
}

TEST_F(ReferenceComparison, InversesAgreeWithEigen) {
    CompareInverses<4, Matrix4f>([this] { return RandomMatrix<Matrix4f>(100); });
    CompareInverses<3, Matrix3f>([this] { return RandomMatrix<Matrix3f>(100); });
    // Affine transforms, the common case: rotation, scale and translation.
    CompareInverses<4, Matrix4f>([this] {
        Quaternionf q = RandomUnitQuaternion();
        Matrix3f r;
        Quaternionf::ToMatrix3(r, q);
        Matrix4f m = Matrix4f::Identity();
        for (int row = 0; row < 3; ++row) {
            float scale = 0.5f + std::fabs(mUnit(mRandom)) * 4;
            for (int column = 0; column < 3; ++column) m.At(row, column) = r.At(row, column) * scale;
            m.At(row, 3) = mUnit(mRandom) * 100;
        }
        return m;
    });
}

TEST_F(ReferenceComparison, QuaternionConversionsAgreeWithGlmAndEigen) {
    constexpr float kTolerance = 4 * FLT_EPSILON * 4;  // a few roundings of unit-sized terms
    for (int i = 0; i < kSamples; ++i) {
        Quaternionf q = RandomUnitQuaternion();
        Matrix3f ours;
        Quaternionf::ToMatrix3(ours, q);
        glm::mat3 theirs = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));  // columns first
        Eigen::Matrix3f eigen = Eigen::Quaternionf(q.w, q.x, q.y, q.z).toRotationMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(ours.At(r, c), theirs[c][r], kTolerance) << "sample " << i;
                ASSERT_NEAR(ours.At(r, c), eigen(r, c), kTolerance) << "sample " << i;
            }

        // Back to a quaternion: the same rotation, up to sign.
        Quaternionf back;
        Quaternionf::FromMatrix3(back, ours);
        glm::quat glmBack = glm::quat_cast(theirs);
        float sign = back.w * glmBack.w + back.x * glmBack.x + back.y * glmBack.y + back.z * glmBack.z < 0 ? -1.0f : 1.0f;
        ASSERT_NEAR(back.x * sign, glmBack.x, 8 * kTolerance) << "sample " << i;
        ASSERT_NEAR(back.y * sign, glmBack.y, 8 * kTolerance) << "sample " << i;
        ASSERT_NEAR(back.z * sign, glmBack.z, 8 * kTolerance) << "sample " << i;
        ASSERT_NEAR(back.w * sign, glmBack.w, 8 * kTolerance) << "sample " << i;

        // Products: this, then other is other ⊗ this.
        Quaternionf other = RandomUnitQuaternion();
        Quaternionf product = q;
        product.Multiply(other);
        glm::quat glmProduct = glm::normalize(glm::quat(other.w, other.x, other.y, other.z) * glm::quat(q.w, q.x, q.y, q.z));
        ASSERT_NEAR(product.x, glmProduct.x, kTolerance) << "sample " << i;
        ASSERT_NEAR(product.y, glmProduct.y, kTolerance) << "sample " << i;
        ASSERT_NEAR(product.z, glmProduct.z, kTolerance) << "sample " << i;
        ASSERT_NEAR(product.w, glmProduct.w, kTolerance) << "sample " << i;

        // Rotating a vector.
        Vector3f v{mUnit(mRandom), mUnit(mRandom), mUnit(mRandom)};
        glm::vec3 glmV = glm::quat(q.w, q.x, q.y, q.z) * glm::vec3(v.x, v.y, v.z);
        Quaternionf::RotateVector(v, q);
        ASSERT_NEAR(v.x, glmV.x, 2 * kTolerance) << "sample " << i;
        ASSERT_NEAR(v.y, glmV.y, 2 * kTolerance) << "sample " << i;
        ASSERT_NEAR(v.z, glmV.z, 2 * kTolerance) << "sample " << i;
    }
}

TEST_F(ReferenceComparison, EulerAnglesAgreeWithEigen) {
    for (int i = 0; i < kSamples; ++i) {
        float x = mUnit(mRandom) * kPi, y = mUnit(mRandom) * (kPi / 2) * 0.99f, z = mUnit(mRandom) * kPi;
        Matrix3f ours;
        Matrix3f::FromEulerAngles(ours, x, y, z);
        Eigen::Matrix3f eigen = (Eigen::AngleAxisf(z, Eigen::Vector3f::UnitZ()) * Eigen::AngleAxisf(y, Eigen::Vector3f::UnitY()) *
                                 Eigen::AngleAxisf(x, Eigen::Vector3f::UnitX()))
                                    .toRotationMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(ours.At(r, c), eigen(r, c), 1e-6f) << "sample " << i;
        Vector3f angles;
        Matrix3f::ToEulerAngles(angles, ours);
        // Away from the gimbal lock the angles come back; near it they lose precision.
        ExpectNear(angles, {x, y, z}, 2e-4f);
    }
}

}  // namespace
