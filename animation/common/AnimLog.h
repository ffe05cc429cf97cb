#pragma once
#include <cstdint>

// Where the animation library's messages go: its log group, and the message and log
// levels of its errors.
inline constexpr char kAnimLogGroup[] = "KRAnim";
inline constexpr int32_t kAnimLogLevelError = 2;
inline constexpr int32_t kAnimMessageLevel = 8;
