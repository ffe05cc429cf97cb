#include "animation/channels/AnimFrameTime.h"

#include <cmath>

namespace {

// The largest float below 2^31: times from records may be anything, and a float outside
// int32 must not reach the conversion. NaN counts as 0.
constexpr float kLargestFrame = 2147483520.0f;

int32_t TruncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value > kLargestFrame) return static_cast<int32_t>(kLargestFrame);
    if (value < -kLargestFrame) return -static_cast<int32_t>(kLargestFrame);
    return static_cast<int32_t>(std::trunc(value));
}

}  // namespace

int32_t AnimTruncatedFrame(float time) { return TruncateToInt(time * kAnimFramesPerTick); }

int32_t AnimFrameOfTime(float time) {
    const int32_t frame = AnimTruncatedFrame(time);
    return time < 0.0f ? frame - 1 : frame;
}

float AnimFrameTime(int32_t frame) { return static_cast<float>(frame) * kAnimTicksPerFrame; }

int32_t AnimFrameMilliseconds(int32_t frame) {
    const float time = AnimFrameTime(frame) + kAnimFrameTickRounding;
    return TruncateToInt(time);
}
