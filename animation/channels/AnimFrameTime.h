#pragma once
#include <cstdint>

// The animation time base: times are float milliseconds, 30 frames a second. All of it is
// single precision with every product and sum rounded to float (the library is built
// without contracted multiply-adds), so that frame boundaries fall where stored frame
// times put them: a double reading would drop a frame at each multiple of 100 ms.

inline constexpr float kAnimFramesPerTick = 0.03f;
inline constexpr float kAnimTicksPerFrame = 33.333332f;
// Added before truncating a frame's time to whole milliseconds.
inline constexpr float kAnimFrameTickRounding = 0.16666667f;

// trunc(t x 0.03), saturated into int32 (NaN gives 0).
int32_t AnimTruncatedFrame(float time);
// The frame of time t: trunc(t x 0.03), one lower when t is negative (but not below
// INT32_MIN).
int32_t AnimFrameOfTime(float time);
// The time of frame n: n x 33.333332.
float AnimFrameTime(int32_t frame);
// The whole-millisecond time of frame n: trunc(n x 33.333332 + 0.16666667), so frames 1 to 6
// lie at 33, 66, 100, 133, 166, 200.
int32_t AnimFrameMilliseconds(int32_t frame);
