// Value followers: the share of the gap per update, the minimum change, the snap, the
// angle's short way round and the vector's minimum-change length.
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQValueFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The order of the two SetTarget calls matters: the first is taken at once and becomes the current
// value, the second leaves a gap to close.
cNQValueFollower Scalar(float current, float target, uint32_t steps, float minChange) {
    cNQValueFollower follower;
    follower.SetTarget(current);
    follower.SetTarget(target);
    follower.SetSmoothing(steps, minChange);
    return follower;
}

// With 10 steps, an elapsed time of 50 closes a tenth of the gap. At 600 that would be twelve
// tenths, 12 for a gap of 10, so the value stops at the target. A gap of 0.2 under a minimum
// change of 0.25 snaps whatever the elapsed time.
TEST(ValueFollower, ScalarStepsFollowTheTable) {
    struct sCase {
        const char* what;
        float current, target;
        uint32_t steps;
        float minChange;
        uint32_t elapsed;
        float expected;
    } cases[] = {
        {"elapsed 0 moves exactly minChange", 0.0f, 5.0f, 10, 0.25f, 0, 0.25f},
        {"elapsed 0 moves down by minChange", 5.0f, 0.0f, 10, 0.25f, 0, 4.75f},
        {"within minChange snaps", 1.0f, 1.2f, 10, 0.25f, 1000, 1.2f},
        {"steps 10, elapsed 50: a gap of 10 becomes 9", 0.0f, 10.0f, 10, 1.0f, 50, 1.0f},
        {"a step past the target snaps", 0.0f, 10.0f, 10, 0.01f, 600, 10.0f},
        {"steps 0 snaps", 0.0f, 10.0f, 0, 0.01f, 50, 10.0f},
    };
    for (const sCase& c : cases) {
        cNQValueFollower follower = Scalar(c.current, c.target, c.steps, c.minChange);
        follower.Step(c.elapsed);
        EXPECT_FLOAT_EQ(follower.current, c.expected) << c.what;
    }
}

TEST(ValueFollower, TheFirstTargetIsTakenAtOnceLaterOnesAreApproached) {
    cNQValueFollower follower;
    // The default lets a follower approach its target gradually even if SetSmoothing is not
    // called.
    EXPECT_EQ(follower.steps, 10u);
    follower.SetTarget(3.0f);
    EXPECT_TRUE(follower.initialised);
    EXPECT_EQ(follower.current, 3.0f);
    follower.SetTarget(8.0f);
    EXPECT_EQ(follower.current, 3.0f);
    EXPECT_EQ(follower.target, 8.0f);
}

TEST(ValueFollower, AngleTakesTheShortWayAndWrapsOnlyAtTheNextStep) {
    cNQAngleFollower follower;
    follower.SetTarget(6.2f);
    follower.SetTarget(0.1f);
    // The minimum change of 0.15 is less than the gap of 0.1832 but more than the 0.0832 left up
    // to 2π, so one step crosses 2π without snapping.
    follower.SetSmoothing(10, 0.15f);
    // The gap is 0.1832 upwards; elapsed 0 moves by the minimum change past 2π.
    follower.Step(0);
    EXPECT_FLOAT_EQ(follower.current, 6.35f);
    // Between steps the current angle can lie outside one turn, so code that reads it must not
    // assume a wrapped value.
    EXPECT_GT(follower.current, kNQTwoPi);
    // The next step wraps it to just above 0 and goes on to 0.1 (within minChange: snap).
    follower.Step(0);
    // Wrapping gives 6.35 - 6.2832 = 0.0668, which leaves a gap of 0.0332.
    EXPECT_FLOAT_EQ(follower.current, 0.1f);
}

TEST(ValueFollower, ANegativeAngleIsWrappedBeforeItMoves) {
    cNQAngleFollower follower;
    follower.SetTarget(-0.5f);
    follower.SetTarget(0.0f);
    follower.SetSmoothing(10, 0.01f);
    // Wrapped to 2π - 0.5 first, the gap to 0 is 0.5 upwards: a tenth of it.
    follower.Step(50);
    // Without the wrap the result would be -0.45, the same direction but another number.
    EXPECT_FLOAT_EQ(follower.current, kNQTwoPi - 0.45f);
}

TEST(ValueFollower, VectorSnapsWithinMinChangeAndOtherwiseMovesAlongTheGap) {
    cNQVectorFollower near;
    near.SetTarget({1.0f, 1.0f, 1.0f});
    near.SetTarget({1.003f, 1.004f, 1.0f});
    near.SetSmoothing(10, 0.01f);
    near.Step(0);
    // The gap (0.003, 0.004, 0) has length 0.005, below 0.01. Exact equality holds because the
    // target itself is taken.
    EXPECT_EQ(near.current, (Vector3f{1.003f, 1.004f, 1.0f}));

    cNQVectorFollower far;
    far.SetTarget({0.0f, 0.0f, 0.0f});
    far.SetTarget({0.0f, 0.6f, 0.8f});
    far.SetSmoothing(10, 0.01f);
    far.Step(0);
    // The gap has length 1, so the minimum change of 0.01 is spread along it as 0.01 * 0.6 and
    // 0.01 * 0.8, not added to each component.
    EXPECT_FLOAT_EQ(far.current.y, 0.006f);
    EXPECT_FLOAT_EQ(far.current.z, 0.008f);

    cNQVectorFollower none;
    none.SetTarget({0.0f, 0.0f, 0.0f});
    none.SetTarget({4.0f, 5.0f, 6.0f});
    none.SetSmoothing(0, 0.01f);
    none.Step(50);
    EXPECT_EQ(none.current, (Vector3f{4.0f, 5.0f, 6.0f}));
}

// Subtracting 2π in a loop would never end for infinity, nor for 1e30, where the subtraction is
// lost to rounding. Values that are not finite give 0.
TEST(ValueFollower, AngleHelpersEndForEveryFloat) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(NQWrapAngle(kInfinity), 0.0f);
    EXPECT_EQ(NQWrapAngle(-kInfinity), 0.0f);
    EXPECT_EQ(NQWrapAngle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Neighbouring floats of this size lie much further apart than 2π, so the range is checked and
    // not a particular angle.
    for (float huge : {1e30f, -1e30f, 3.4e38f}) {
        const float wrapped = NQWrapAngle(huge);
        EXPECT_GE(wrapped, 0.0f) << huge;
        EXPECT_LT(wrapped, kNQTwoPi) << huge;
    }
    EXPECT_FLOAT_EQ(NQWrapAngle(-0.5f), kNQTwoPi - 0.5f);
    EXPECT_FLOAT_EQ(NQWrapAngle(7.0f), 7.0f - kNQTwoPi);
    EXPECT_EQ(NQAngleDifference(0.0f, kInfinity), 0.0f);
    const float difference = NQAngleDifference(0.0f, 1e30f);
    // The range is half open: -π is allowed and π is not.
    EXPECT_GE(difference, -kNQPi);
    EXPECT_LT(difference, kNQPi);
    EXPECT_FLOAT_EQ(NQAngleDifference(6.2f, 0.1f), 0.1f - 6.2f + kNQTwoPi);
    EXPECT_EQ(NQSignOf(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(NQSignOf(-3.0f), -1.0f);

    // A follower whose target came from damaged state ends its step and stays put.
    cNQAngleFollower follower;
    follower.SetTarget(1.0f);
    follower.SetTarget(kInfinity);
    follower.SetSmoothing(10, 0.01f);
    follower.Step(50);
    // The difference to an infinite angle counts as 0, so there is no gap to close and infinity is
    // not copied into the current value.
    EXPECT_EQ(follower.current, 1.0f);
}

}  // namespace
