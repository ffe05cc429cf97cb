/*
 * Checks the conversion of floating-point values to integers under a policy of low bound, high
 * bound and answer for NaN. One table drives both the truncating and the half-up form, and the
 * rows that use the int32 policy also go through its short form. Values outside the bounds,
 * infinities included, end at the nearer bound.
 */
#include "math/KRTruncation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Bounds narrower than int32 with NaN at the low end (as time sentinels are), and a range
// wider than int32 that starts at 1 (as loop counts do).
constexpr sKRTruncation kNarrow{-2147483392, 2147483392, -2147483392};
// The top bound is 2^32 - 2, which is why the expected results are held in 64 bits.
constexpr sKRTruncation kWide{1, 4294967294, 1};

struct sTruncationCase {
    const char* name;
    double value;
    const sKRTruncation* policy;
    int64_t expected;
    // Half up adds 0.5 and then cuts toward zero, so 2.5 gives 3, but -2.7 becomes -2.2 and gives
    // -2, not -3. The bounds still hold: 2147483391.9 becomes 2147483392.4 and ends at the narrow
    // top, 2147483392.
    int64_t expectedHalfUp;
};

// Floats just below 2^31 lie 128 apart and those above it 256 apart, hence the neighbours
// 2147483520 and -2147483904.
const sTruncationCase kCases[] = {
    {"NaN", kNaN, &kKRTruncateToInt32, 0, 0},
    {"plus infinity", kInfinity, &kKRTruncateToInt32, INT32_MAX, INT32_MAX},
    {"minus infinity", -kInfinity, &kKRTruncateToInt32, INT32_MIN, INT32_MIN},
    {"3e9", 3e9, &kKRTruncateToInt32, INT32_MAX, INT32_MAX},
    {"-3e9", -3e9, &kKRTruncateToInt32, INT32_MIN, INT32_MIN},
    {"the largest float below 2^31", double(2147483520.0f), &kKRTruncateToInt32, 2147483520, 2147483520},
    {"2^31", double(2147483648.0f), &kKRTruncateToInt32, INT32_MAX, INT32_MAX},
    {"-2^31", double(-2147483648.0f), &kKRTruncateToInt32, INT32_MIN, -2147483647},
    {"the first float below -2^31", double(-2147483904.0f), &kKRTruncateToInt32, INT32_MIN, INT32_MIN},
    {"INT32_MAX - 0.5", 2147483646.5, &kKRTruncateToInt32, 2147483646, INT32_MAX},
    {"INT32_MIN + 0.5", -2147483647.5, &kKRTruncateToInt32, -2147483647, -2147483647},
    {"2.7", 2.7, &kKRTruncateToInt32, 2, 3},
    {"-2.7", -2.7, &kKRTruncateToInt32, -2, -2},
    {"-0.7 (half up is toward zero too)", -0.7, &kKRTruncateToInt32, 0, 0},
    {"2.5", 2.5, &kKRTruncateToInt32, 2, 3},
    {"the largest double", std::numeric_limits<double>::max(), &kKRTruncateToInt32, INT32_MAX, INT32_MAX},
    {"narrow: NaN", kNaN, &kNarrow, -2147483392, -2147483392},
    {"narrow: 3e9", 3e9, &kNarrow, 2147483392, 2147483392},
    {"narrow: minus infinity", -kInfinity, &kNarrow, -2147483392, -2147483392},
    {"narrow: inside", 2147483391.9, &kNarrow, 2147483391, 2147483392},
    {"wide: NaN", kNaN, &kWide, 1, 1},
    {"wide: 0.4", 0.4, &kWide, 1, 1},
    {"wide: 3e9", 3e9, &kWide, 3000000000, 3000000000},
    {"wide: plus infinity", kInfinity, &kWide, 4294967294, 4294967294},
    {"wide: minus infinity", -kInfinity, &kWide, 1, 1},
};

TEST(TruncationTest, EveryPolicyAnswersItsEdges) {
    for (const sTruncationCase& c : kCases) {
        EXPECT_EQ(KRTruncate(c.value, *c.policy), c.expected) << c.name;
        EXPECT_EQ(KRTruncateHalfUp(c.value, *c.policy), c.expectedHalfUp) << c.name;
        // Policies are told apart by address, so a row must point at kKRTruncateToInt32 itself,
        // not at a copy, to reach the short form.
        if (c.policy == &kKRTruncateToInt32) {
            EXPECT_EQ(KRTruncateToInt32(c.value), c.expected) << c.name;
        }
    }
}

// A float argument reaches the rule unchanged: the float edges are those of their doubles.
TEST(TruncationTest, FloatsConvertExactly) {
    // 3e9 is a multiple of 256, the float spacing at that size, so the literal holds it exactly.
    EXPECT_EQ(KRTruncateToInt32(3e9f), INT32_MAX);
    EXPECT_EQ(KRTruncateToInt32(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(KRTruncateToInt32(2147483520.0f), 2147483520);
    EXPECT_EQ(KRTruncateToInt32(-std::numeric_limits<float>::infinity()), INT32_MIN);
}

}  // namespace
