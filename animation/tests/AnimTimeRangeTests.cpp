/*
 * Checks a value that runs linearly from a start to an end over a duration: sampling it,
 * integrating it, and solving for the time at which a given area is reached. Every test builds its
 * segments through one helper, which sets both values and the duration on a new object.
 */
#include "animation/time/AnimTimeRange.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

namespace {

cKRAutoRef<cIAnimTimeRange> Range(float start, float end, float duration) {
    cKRAutoRef<cIAnimTimeRange> range(static_cast<cIAnimTimeRange*>(cAnimTimeRange::Create()));
    range->SetStartValue(start);
    range->SetEndValue(end);
    range->SetDuration(duration);
    return range;
}

TEST(AnimTimeRange, StartsAsKindOneWithZeroValues) {
    cKRAutoRef<cIAnimTimeRange> range = Range(0, 0, 0);
    cKRAutoRef<cIAnimTimeRange> fresh(static_cast<cIAnimTimeRange*>(cAnimTimeRange::Create()));
    EXPECT_EQ(fresh->GetKind(), 1);
    EXPECT_EQ(fresh->GetDuration(), 0.0f);
    EXPECT_TRUE(fresh->IsConstant());
    EXPECT_FALSE(fresh->HasNegativeValue());
    EXPECT_TRUE(Range(0, -1, 5)->HasNegativeValue());
    EXPECT_EQ(range->GetValueAt(0.0f), 0.0f);
    EXPECT_EQ(Range(2, 3, 0)->GetValueAt(1.0f), 3.0f) << "a zero-length segment gives its end value after 0";
    EXPECT_EQ(Range(2, 3, 0)->Integrate(-5.0f, 5.0f), 0.0f);
}

TEST(AnimTimeRange, ValuesAndAreasOfARamp) {
    cKRAutoRef<cIAnimTimeRange> ramp = Range(0, 1, 100);
    const struct {
        float t;
        float value;
    } values[] = {{-5, 0}, {25, 0.25f}, {100, 1}, {250, 1}};
    for (const auto& c : values) EXPECT_EQ(ramp->GetValueAt(c.t), c.value) << c.t;
    EXPECT_EQ(ramp->Integrate(80, 20), 0.0f);
    // Time before 0 adds no area. From 0 to 50 the value climbs to 0.5, so the area is 50 * 0.5 /
    // 2 = 12.5, the same as when starting at 0.
    EXPECT_EQ(ramp->Integrate(-10, 50), 12.5f);
    EXPECT_EQ(ramp->Integrate(0, 50), 12.5f);
}

TEST(AnimTimeRange, SolvesTheTimeAtWhichAnAreaIsCovered) {
    const struct {
        float start, end, duration, t0, amount, time, left;
    } cases[] = {
        {0, 1, 100, 150, 3, 150, 3},      // past the end: nothing covered
        {1, 1, 100, 0, 60, 60, 0},        // constant rate
        {1, 1, 100, 0, 120, 100, 20},     // beyond the end: the rest is left over
        {0, 1, 100, 0, 12.5f, 50, 0},     // on the ramp
        {1, 0, 100, -20, 37.5f, 50, 0},   // a falling ramp from before its start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.amount);
        // No case expects -1, so a call that leaves the time unwritten fails. In the falling case
        // the value is 0.5 at 50, and (1 + 0.5) / 2 * 50 gives 37.5.
        float time = -1;
        EXPECT_FLOAT_EQ(Range(c.start, c.end, c.duration)->SolveIntegral(c.t0, c.amount, &time), c.left);
        EXPECT_FLOAT_EQ(time, c.time);
    }
}

}  // namespace
