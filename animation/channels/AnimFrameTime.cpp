#include "animation/channels/AnimFrameTime.h"

#include "math/KRTruncation.h"

#include <climits>

// Times from records may be anything: the int32 rule keeps a huge one or a NaN from an
// undefined conversion.
int32_t AnimTruncatedFrame(float time) { return KRTruncateToInt32(time * kAnimFramesPerTick); }

int32_t AnimFrameOfTime(float time) {
    const int32_t frame = AnimTruncatedFrame(time);
    // The lowest frame has none below it.
    return time < 0.0f && frame > INT32_MIN ? frame - 1 : frame;
}

float AnimFrameTime(int32_t frame) { return static_cast<float>(frame) * kAnimTicksPerFrame; }

int32_t AnimFrameMilliseconds(int32_t frame) {
    const float time = AnimFrameTime(frame) + kAnimFrameTickRounding;
    return KRTruncateToInt32(time);
}
