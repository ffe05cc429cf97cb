#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Float-to-integer steps on coordinates that come from callers' layouts: the value is
// clamped to [-limit, limit] first (NaN gives 0), so no conversion or later fixed-point
// step overflows.
inline double TovClampForStep(double value, int64_t limit) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -double(limit), double(limit));
}
inline int64_t TovFloorClamped(double value, int64_t limit) {
    return int64_t(std::floor(TovClampForStep(value, limit)));
}
inline int64_t TovCeilClamped(double value, int64_t limit) {
    return int64_t(std::ceil(TovClampForStep(value, limit)));
}
// To the nearest integer, halves to even.
inline int64_t TovRoundClamped(double value, int64_t limit) {
    return int64_t(std::nearbyint(TovClampForStep(value, limit)));
}

constexpr int64_t kTovInt32Limit = std::numeric_limits<int32_t>::max();

inline int32_t TovClampToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, -kTovInt32Limit, kTovInt32Limit));
}
