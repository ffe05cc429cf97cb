#pragma once
#include <cstdint>

// Turning a float into an integer, by one rule: toward zero, saturated at the bounds of a
// named policy, NaN as the policy's own value. A float outside the range (an infinity, a
// huge value from a file, a scale gone wrong) never reaches an undefined conversion, and
// every caller answers the same at the edges.
struct sKRTruncation {
    int64_t low;
    int64_t high;
    int64_t nan;  // what a NaN becomes
};

// The whole int32 range, NaN as 0: the rule wherever no other edge is named.
inline constexpr sKRTruncation kKRTruncateToInt32{INT32_MIN, INT32_MAX, 0};

// value toward zero, kept within [policy.low, policy.high]; NaN gives policy.nan. The
// bounds are exact in double (no policy names one beyond 2^53).
constexpr int64_t KRTruncate(double value, const sKRTruncation& policy) {
    if (value != value) return policy.nan;
    if (value <= double(policy.low)) return policy.low;
    if (value >= double(policy.high)) return policy.high;
    return int64_t(value);
}

// value + 0.5 toward zero (a whole number "nearest" to a non-negative value), under the
// same policy.
constexpr int64_t KRTruncateHalfUp(double value, const sKRTruncation& policy) {
    return KRTruncate(value + 0.5, policy);
}

// The int32 rule: toward zero, saturated at INT32_MIN and INT32_MAX, NaN as 0.
constexpr int32_t KRTruncateToInt32(double value) { return int32_t(KRTruncate(value, kKRTruncateToInt32)); }
