#include "animation/common/QuatSlerpMemo.h"
#include "animation/common/RotationFunctions.h"
#include "scenegraph/tests/PythonScript.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The difference of two angles, taken the short way round.
double AngleDifference(double a, double b) {
    const double d = std::remainder(a - b, 2.0 * std::numbers::pi);
    return std::fabs(d);
}

uint32_t CodeOf(const float* euler) {
    uint32_t code = 0;
    std::memcpy(&code, &euler[3], sizeof code);
    return code;
}

TEST(RotationFunctionsTest, QuatToEulerMatchesScipyOnRandomRotations) {
    const std::string out = RunSourceScript("animation/tests/anim_euler.py", {"10000", "7"});
    ASSERT_FALSE(out.empty()) << "anim_euler.py failed (python3-scipy missing?)";
    std::istringstream lines(out);
    float q[4];
    double expected[3];
    int count = 0;
    while (lines >> q[0] >> q[1] >> q[2] >> q[3] >> expected[0] >> expected[1] >> expected[2]) {
        float euler[4];
        QuatToEuler(euler, q, kEulerOrderXYZ);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LT(AngleDifference(euler[axis], expected[axis]), 1e-5)
                << "line " << count << " axis " << axis << ": " << euler[axis] << " vs " << expected[axis];
        EXPECT_EQ(CodeOf(euler), kEulerOrderXYZ);
        ++count;
    }
    EXPECT_EQ(count, 10000);
}

TEST(RotationFunctionsTest, GimbalTurnsAboutYPutTheTurnInTheFirstAngle) {
    const float half = kPi / 4.0f;
    const struct {
        float q[4];
        float expected[3];
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}},
        // 90 degrees about y: the second angle is pi/2, the third 0.
        {{0, std::sin(half), 0, std::cos(half)}, {0, kPi / 2, 0}},
        // The same after 0.3 about x: r is below the threshold, the first angle takes it.
        {{std::cos(half) * std::sin(0.15f), std::sin(half) * std::cos(0.15f), -std::sin(half) * std::sin(0.15f),
          std::cos(half) * std::cos(0.15f)},
         {0.3f, kPi / 2, 0}},
    };
    for (const auto& c : cases) {
        float euler[4];
        QuatToEuler(euler, c.q, kEulerOrderXYZ);
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(euler[axis], c.expected[axis], 1e-5) << axis;
        EXPECT_EQ(euler[2], 0.0f);
    }
}

TEST(RotationFunctionsTest, OrderCodesScaleByTheirMultiplierAndBadAxesGiveZeroAngles) {
    float m[9];
    MatrixRotationX(m, 3, 0.4f);
    float euler[4];
    MatrixToEuler(euler, m, 0xff020100);  // multiplier -1
    EXPECT_NEAR(euler[0], -0.4f, 1e-6);
    for (uint32_t code : {0x01020103u, 0x01020300u, 0x01030100u, 0x01320100u}) {
        MatrixToEuler(euler, m, code);
        EXPECT_EQ(euler[0], 0.0f);
        EXPECT_EQ(euler[1], 0.0f);
        EXPECT_EQ(euler[2], 0.0f);
        EXPECT_EQ(CodeOf(euler), code);
    }
    // First and third axis the same (x y x, h = z): the middle turn about y.
    MatrixRotationY(m, 3, 0.7f);
    MatrixToEuler(euler, m, 0x01200100);
    EXPECT_NEAR(euler[1], 0.7f, 1e-6);
}

TEST(RotationFunctionsTest, ANonUnitQuaternionScalesByItsSquaredLength) {
    const float unit[4] = {0.5f, -0.5f, 0.5f, 0.5f}, twice[4] = {1.0f, -1.0f, 1.0f, 1.0f};
    float a[12], b[12];
    QuatToMatrix(a, 4, unit);  // stride 4: a matrix inside a wider record
    QuatToMatrix(b, 4, twice);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(b[r * 4 + c], 4.0f * a[r * 4 + c]);
    const float v[3] = {1.0f, 2.0f, 3.0f};
    float turned[3], scaled[3];
    QuatRotateVector(turned, v, unit);
    QuatRotateVector(scaled, v, twice);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(scaled[i], 4.0f * turned[i]);
}

TEST(RotationFunctionsTest, ProductsInverseAndAngleAxisFollowTheirDefinitions) {
    // Matrix3Multiply gives B A.
    float a[9], b[9], out[9];
    MatrixRotationX(a, 3, 0.3f);
    MatrixRotationY(b, 3, 0.5f);
    Matrix3Multiply(out, a, b);
    float largestFromAB = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float ba = 0.0f, ab = 0.0f;
            for (int k = 0; k < 3; ++k) {
                ba += b[r * 3 + k] * a[k * 3 + c];
                ab += a[r * 3 + k] * b[k * 3 + c];
            }
            EXPECT_NEAR(out[r * 3 + c], ba, 1e-6) << r << c;
            largestFromAB = std::max(largestFromAB, std::fabs(out[r * 3 + c] - ab));
        }
    EXPECT_GT(largestFromAB, 0.1f) << "not A B";

    // Angle-axis against Eigen, the axis read with a stride; a zero axis is the identity.
    const float axis[6] = {1.0f, 0.0f, 2.0f, 0.0f, 2.0f, 0.0f};
    float q[4];
    QuatFromAngleAxis(q, axis, 2, 0.8f);
    const Eigen::Quaternionf e(Eigen::AngleAxisf(0.8f, Eigen::Vector3f(1, 2, 2).normalized()));
    EXPECT_NEAR(q[0], e.x(), 1e-6);
    EXPECT_NEAR(q[1], e.y(), 1e-6);
    EXPECT_NEAR(q[2], e.z(), 1e-6);
    EXPECT_NEAR(q[3], e.w(), 1e-6);
    const float zero[3] = {0, 0, 0};
    QuatFromAngleAxis(q, zero, 1, 1.0f);
    EXPECT_EQ(q[3], 1.0f);
    EXPECT_EQ(q[0], 0.0f);

    // Multiply is the unnormalised Hamilton product; q^-1 q is the identity.
    const float p[4] = {1.0f, 2.0f, 3.0f, 4.0f}, r[4] = {-2.0f, 0.5f, 1.0f, 3.0f};
    float pr[4], inverse[4], identity[4];
    QuatMultiply(pr, p, r);
    const Eigen::Quaternionf ep(4, 1, 2, 3), er(3, -2, 0.5f, 1), epr = ep * er;
    EXPECT_FLOAT_EQ(pr[0], epr.x());
    EXPECT_FLOAT_EQ(pr[1], epr.y());
    EXPECT_FLOAT_EQ(pr[2], epr.z());
    EXPECT_FLOAT_EQ(pr[3], epr.w());
    QuatInverse(inverse, p);
    QuatMultiply(identity, inverse, p);
    EXPECT_NEAR(identity[3], 1.0f, 1e-6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(identity[i], 0.0f, 1e-6);
    const float nothing[4] = {0, 0, 0, 0};
    QuatInverse(inverse, nothing);
    EXPECT_EQ(inverse[3], 1.0f);
}

TEST(RotationFunctionsTest, SlerpMatchesEigenAwayFromTheLinearBand) {
    std::mt19937 rng(5);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int compared = 0;
    while (compared < 10000) {
        Eigen::Quaternionf ea(normal(rng), normal(rng), normal(rng), normal(rng));
        Eigen::Quaternionf eb(normal(rng), normal(rng), normal(rng), normal(rng));
        ea.normalize();
        eb.normalize();
        if (std::fabs(ea.dot(eb)) >= 0.9f) continue;
        const float t = unit(rng);
        const float a[4] = {ea.x(), ea.y(), ea.z(), ea.w()}, b[4] = {eb.x(), eb.y(), eb.z(), eb.w()};
        float out[4];
        QuatSlerp(out, t, a, b);
        const Eigen::Quaternionf expected = ea.slerp(t, eb);
        // The same rotation: equal up to sign.
        const float sign = std::signbit(expected.dot(Eigen::Quaternionf(out[3], out[0], out[1], out[2]))) ? -1.0f : 1.0f;
        EXPECT_NEAR(out[0], sign * expected.x(), 2e-6);
        EXPECT_NEAR(out[1], sign * expected.y(), 2e-6);
        EXPECT_NEAR(out[2], sign * expected.z(), 2e-6);
        EXPECT_NEAR(out[3], sign * expected.w(), 2e-6);
        ++compared;
    }
}

// The turn is computed one way for t in [0, 1] and another outside (extrapolation): both
// against Eigen, which extrapolates with the same formula, over the whole angle range and
// at the ends of the unit range and the two halves of the inverse cosine.
TEST(RotationFunctionsTest, SlerpMatchesEigenInsideAndOutsideTheUnitRange) {
    const float ts[] = {0.0f, 1e-6f, 0.5f, 0.999999f, 1.0f, -0.25f, -1.0f, 1.5f, 2.0f};
    const float dots[] = {0.0f, 0.1f, 0.4999f, 0.5f, 0.5001f, 0.8f, 0.9499f, -0.3f, -0.75f};
    for (float dot : dots) {
        // a = (0, 0, 0, 1), b at the given dot in the x-w plane (and a little y).
        const float rest = std::sqrt(1.0f - dot * dot);
        const Eigen::Quaternionf ea(1.0f, 0.0f, 0.0f, 0.0f);
        const Eigen::Quaternionf eb = Eigen::Quaternionf(dot, rest * 0.8f, rest * 0.6f, 0.0f).normalized();
        const float a[4] = {ea.x(), ea.y(), ea.z(), ea.w()}, b[4] = {eb.x(), eb.y(), eb.z(), eb.w()};
        for (float t : ts) {
            SCOPED_TRACE(::testing::Message() << "dot " << dot << " t " << t);
            float out[4];
            QuatSlerp(out, t, a, b);
            const Eigen::Quaternionf expected = ea.slerp(t, eb);
            const float sign =
                std::signbit(expected.dot(Eigen::Quaternionf(out[3], out[0], out[1], out[2]))) ? -1.0f : 1.0f;
            EXPECT_NEAR(out[0], sign * expected.x(), 2e-6);
            EXPECT_NEAR(out[1], sign * expected.y(), 2e-6);
            EXPECT_NEAR(out[2], sign * expected.z(), 2e-6);
            EXPECT_NEAR(out[3], sign * expected.w(), 2e-6);
        }
    }
}

TEST(RotationFunctionsTest, SlerpOfAWithMinusATakesTheShortWayAndDegenerateInputsStayFinite) {
    const float a[4] = {0.5f, 0.5f, -0.5f, 0.5f}, minusA[4] = {-0.5f, -0.5f, 0.5f, -0.5f};
    float out[4];
    QuatSlerp(out, 0.5f, a, minusA);
    const float dot = out[0] * a[0] + out[1] * a[1] + out[2] * a[2] + out[3] * a[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6);
    const float zero[4] = {0, 0, 0, 0};
    for (const float* b : {zero, a}) {
        QuatSlerp(out, 0.25f, zero, b);
        for (float v : out) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(GetFloatTolerance(8), 255.0f / 4194304.0f);
    EXPECT_EQ(GetFloatTolerance(0), 0.0f);
    EXPECT_EQ(GetFloatTolerance(99), GetFloatTolerance(22));
}

// The memo answers QuatSlerp's own bits: a repeat of the last inputs reuses them, and a
// change of any input (a sign of zero included) recomputes, also when out is a.
TEST(RotationFunctionsTest, SlerpMemoAnswersQuatSlerpBitForBit) {
    std::mt19937 rng(11);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    sQuatSlerpMemo memo;
    // Edge pairs first: identical, opposite, near-opposite, a tiny angle, the linear band's
    // edge and the zero quaternion, each twice in a row.
    const float h = 0.5f, tiny = 1e-6f;
    const float edges[][2][4] = {
        {{h, h, -h, h}, {h, h, -h, h}},
        {{h, h, -h, h}, {-h, -h, h, -h}},
        {{h, h, -h, h}, {-h, -h, h + tiny, -h}},
        {{0, 0, 0, 1}, {tiny, 0, 0, 1}},
        {{0, 0, 0, 1}, {0.3122499f, 0, 0, 0.95f}},
        {{0, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const auto& edge : edges) {
        for (float t : {0.0f, 0.25f, 1.0f}) {
            for (int again = 0; again < 2; ++again) {
                float expected[4], viaMemo[4];
                QuatSlerp(expected, t, edge[0], edge[1]);
                memo.Slerp(viaMemo, t, edge[0], edge[1]);
                ASSERT_EQ(std::memcmp(viaMemo, expected, sizeof expected), 0) << "edge pair, t " << t;
            }
        }
    }
    float a[4] = {0, 0, 0, 1}, b[4] = {0, 0, 0, 1}, t = 0.5f;
    for (int step = 0; step < 20000; ++step) {
        switch (step % 7) {
            case 0: for (float& v : a) v = normal(rng); break;
            case 1: for (float& v : b) v = normal(rng); break;
            case 2: t = unit(rng); break;
            case 3: t = -t; break;
            case 4: b[step % 4] = -b[step % 4]; break;
            case 5: a[(step / 7) % 4] = 0.0f; b[(step / 7) % 4] = (step / 7) % 2 ? -0.0f : 0.0f; break;
            default: break;  // the same inputs again
        }
        float expected[4], viaMemo[4], inPlace[4];
        QuatSlerp(expected, t, a, b);
        memo.Slerp(viaMemo, t, a, b);
        ASSERT_EQ(std::memcmp(viaMemo, expected, sizeof expected), 0) << "step " << step;
        std::copy_n(a, 4, inPlace);
        memo.Slerp(inPlace, t, inPlace, b);
        ASSERT_EQ(std::memcmp(inPlace, expected, sizeof expected), 0) << "in place, step " << step;
    }
}

}  // namespace
