#include "MathTestSupport.h"

#include "framework/files/KRMemoryStream.h"
#include "math/MathStreams.h"

#include <bit>
#include <limits>

namespace {

const Vector3f kForward{0, 1, 0};
const Vector3f kSide{1, 0, 0};

TEST(Quaternionf, MultiplyAppliesTheReceiverFirstAndNormalises) {
    Quaternionf identity{0, 0, 0, 2};  // not unit: the product is normalised
    Quaternionf q = AxisAngle({0, 0, 1}, 0.7f);
    identity.Multiply(q);
    EXPECT_FLOAT_EQ(identity.z, q.z);
    EXPECT_FLOAT_EQ(identity.w, q.w);

    Quaternionf quarter = AxisAngle({0, 0, 1}, kPi / 2);
    Quaternionf half = quarter;
    half.Multiply(quarter);
    Quaternionf expected = AxisAngle({0, 0, 1}, kPi);
    EXPECT_NEAR(half.z, expected.z, 1e-6f);
    EXPECT_NEAR(half.w, expected.w, 1e-6f);

    // Rotate about x, then about z: R(result) = Rz·Rx.
    Quaternionf product = AxisAngle({1, 0, 0}, kPi / 2);
    product.Multiply(quarter);
    Vector3f v{0, 1, 0};  // x-rotation lifts it to +z, the z-rotation leaves it
    ExpectNear(Quaternionf::RotateVector(v, product), {0, 0, 1});
    Vector3f w{0, 0, 1};
    ExpectNear(Quaternionf::InverseRotateVector(w, product), {0, 1, 0});
}

TEST(Quaternionf, FromMatrixBranches) {
    Quaternionf q;
    Quaternionf::FromMatrix3(q, Matrix3f::Identity());
    EXPECT_EQ(q, (Quaternionf{0, 0, 0, 1}));

    // Trace -1: the largest-diagonal branch with i = 0.
    Matrix3f flipX;
    flipX.m = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    Quaternionf::FromMatrix3(q, flipX);
    EXPECT_FLOAT_EQ(std::fabs(q.x), 1.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);

    // Each branch gives back the quaternion of the matrix (up to sign).
    for (Quaternionf source : {AxisAngle({0, 1, 0}, 3.0f), AxisAngle({0, 0, 1}, 2.9f), AxisAngle({0.6f, 0, 0.8f}, 0.4f)}) {
        Matrix3f r;
        Quaternionf::ToMatrix3(r, source);
        Quaternionf::FromMatrix3(q, r);
        float sign = q.w * source.w + q.x * source.x + q.y * source.y + q.z * source.z < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x * sign, source.x, 1e-6f);
        EXPECT_NEAR(q.y * sign, source.y, 1e-6f);
        EXPECT_NEAR(q.z * sign, source.z, 1e-6f);
        EXPECT_NEAR(q.w * sign, source.w, 1e-6f);
    }
}

TEST(Quaternionf, HeadingFollowsForwardUnlessItIsVertical) {
    EXPECT_FLOAT_EQ(Quaternionf::Heading({}, kForward, kSide), 0.0f);
    EXPECT_NEAR(Quaternionf::Heading(AxisAngle({0, 0, 1}, kPi / 2), kForward, kSide), kPi / 2, 1e-6f);
    EXPECT_NEAR(Quaternionf::Heading(AxisAngle({0, 0, 1}, -0.4f), kForward, kSide), -0.4f, 1e-6f);
    // Forward points up: the side axis (still +x) decides.
    EXPECT_NEAR(Quaternionf::Heading(AxisAngle({1, 0, 0}, kPi / 2), kForward, kSide), 0.0f, 1e-6f);
    // Forward tilted nearly up (its horizontal part under a tenth of the side's), then
    // turned about z: the side axis gives the turn, on the side forward still leans to.
    Quaternionf lean = AxisAngle({1, 0, 0}, kPi / 2 - 0.05f);
    lean.Multiply(AxisAngle({0, 0, 1}, 1.0f));
    EXPECT_NEAR(Quaternionf::Heading(lean, kForward, kSide), 1.0f, 1e-5f);
    Quaternionf over = AxisAngle({1, 0, 0}, kPi / 2 + 0.05f);
    over.Multiply(AxisAngle({0, 0, 1}, 1.0f));
    EXPECT_NEAR(Quaternionf::Heading(over, kForward, kSide), 1.0f - kPi, 1e-5f);
}

TEST(Quaternionf, EulerAnglesOfTheMatrix) {
    Matrix3f m;
    Matrix3f::FromEulerAngles(m, 0.1f, 0.2f, 0.3f);
    Quaternionf q;
    Quaternionf::FromMatrix3(q, m);
    Vector3f angles;
    Quaternionf::ToEulerAngles(angles, q);
    ExpectNear(angles, {0.1f, 0.2f, 0.3f}, 2e-6f);
}

TEST(MathStreams, VectorsAndQuaternionsRoundTripBitForBit) {
    for (bool native : {true, false}) {
        cKRMemoryStream stream(native);
        Vector3f v{1.5f, -0.0f, std::numeric_limits<float>::denorm_min()};
        Quaternionf q{0.1f, -0.2f, 0.3f, std::numeric_limits<float>::infinity()};
        WriteQuaternionf(WriteVector3f(stream, v), q);
        // Three floats then four, nothing else.
        EXPECT_EQ(stream.GetSize(), 7 * sizeof(float));
        Vector3f v2;
        Quaternionf q2;
        ReadQuaternionf(ReadVector3f(stream, v2), q2);
        EXPECT_FALSE(stream.HasFailed());
        EXPECT_EQ(std::bit_cast<uint32_t>(v2.y), std::bit_cast<uint32_t>(v.y));
        EXPECT_EQ(v2, v);
        EXPECT_EQ(q2, q);
    }
}

TEST(MathStreams, AShortStreamShowsItsFailure) {
    cKRMemoryStream stream;
    stream.WriteFloat(1.0f);
    Vector3f v;
    ReadVector3f(stream, v);
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_EQ(v.x, 1.0f);
}

}  // namespace
