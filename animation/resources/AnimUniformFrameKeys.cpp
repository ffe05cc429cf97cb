/*
 * Turns a channel sampled once per frame into cubic keys, component by component.
 * UniformFramesToCubicKeys checks the first frame, creates the key channel, sets its type, and
 * hands it to one of two fillers chosen by the channel's type parameter. Rotations become Euler
 * keys at every frame; other values are keyed at every frame, given tangents from their
 * neighbours, then thinned. Until the thinning, a frame number doubles as the key index in each
 * component.
 */
#include "animation/resources/AnimUniformFrameKeys.h"

#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/IUniformFrames.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/common/RotationFunctions.h"
#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimKeyFormats.h"
#include "framework/com/KRCOM.h"

namespace {

constexpr float kFramesDegreesPerRadian = 57.29578f;
constexpr uint32_t kFramesQuaternionFloats = 4;
constexpr uint32_t kFramesEulerAngles = 3;
// Every third frame stays a key; the two between shape the segment through the tangents.
constexpr uint32_t kFramesFramesPerSegment = 3;
// A cubic Bezier curve leaves its end point with three times the step to the next control point:
// if frame 1 is a control point and lies 2 above frame 0, key 0 gets an out tangent of 6.
constexpr float kFramesControlPointScale = 3.0f;

float FramesFrameTime(uint32_t frame) { return float(int32_t(float(frame) * kAnimFrameMs)); }

// A frame without data, or with fewer than four floats, still gets its three keys, all with angle
// 0, so no frame is skipped.
void FramesAppendRotations(cISharedChannelCubicKeys* keys, cIUniformFrames* frames, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        cIChannelData* frame = frames->GetFrame(i);
        const float* data = frame ? frame->GetConstData() : nullptr;
        cIChannelType* type = frame ? frame->GetType() : nullptr;
        // The conversion writes the order code after the three angles.
        float angles[kFramesEulerAngles + 1] = {};
        if (data && type && type->GetFloatCount() >= kFramesQuaternionFloats) QuatToEuler(angles, data, kEulerOrderXYZ);
        for (uint32_t m = 0; m < kFramesEulerAngles; ++m)
            keys->AppendKey(FramesFrameTime(i), angles[m] * kFramesDegreesPerRadian, 0.0f, 0.0f, m, false);
    }
}

void FramesAppendControlPoints(cISharedChannelCubicKeys* keys, cIUniformFrames* frames, uint32_t count, uint32_t components) {
    for (uint32_t i = 0; i < count; ++i) {
        cIChannelData* frame = frames->GetFrame(i);
        cIChannelType* type = frame ? frame->GetType() : nullptr;
        // Zero floats for a missing frame or type also keeps GetComponent below from being called
        // on a null frame.
        const uint32_t floats = type ? type->GetFloatCount() : 0;
        for (uint32_t m = 0; m < components; ++m)
            keys->AppendKey(FramesFrameTime(i), m < floats ? frame->GetComponent(m) : 0.0f, 0.0f, 0.0f, m, false);
    }
    // Needs a count of at least 1, as count - 1 is unsigned; the caller turns 0 away. With 9
    // frames last is 8 / 3 * 3 = 6, so frames 0, 3 and 6 bound two segments while 7 and 8 stay
    // plain keys. Below 4 frames last is 0 and nothing is removed.
    const uint32_t last = (count - 1) / kFramesFramesPerSegment * kFramesFramesPerSegment;
    // Tangents are set before any removal because they read the neighbouring frames that the
    // removal takes away.
    for (uint32_t m = 0; m < components; ++m) {
        for (uint32_t j = 0; j < count; ++j) {
            const float value = keys->GetKeyValue(j, m);
            if (j > 0) {
                const float in = value - keys->GetKeyValue(j - 1, m);
                keys->SetKeyInTangent(j <= last ? in * kFramesControlPointScale : in, j, m);
            }
            // No segment starts at key last, so its out tangent is the plain step to the next
            // frame. With 9 frames key 6 has a scaled in tangent and an unscaled out tangent.
            if (j + 1 < count) {
                const float out = keys->GetKeyValue(j + 1, m) - value;
                keys->SetKeyOutTangent(j + 2 <= last ? out * kFramesControlPointScale : out, j, m);
            }
        }
        // Frames 3a + 1 and 3a + 2 inside the segmented run go, from the end back.
        for (int64_t a = int64_t(last) / kFramesFramesPerSegment - 1; a >= 0; --a) {
            if (3 * a + 2 > int64_t(last) - 1) continue;
            // The higher index goes first, since removing 3a + 1 would shift frame 3a + 2 down by
            // one. With 9 frames the order is 5, 4, 2, 1, which leaves 0, 3, 6, 7 and 8.
            keys->RemoveKey(uint32_t(3 * a + 2), m);
            keys->RemoveKey(uint32_t(3 * a + 1), m);
        }
    }
}

}  // namespace

cKRAutoRef<cISharedChannelCubicKeys> UniformFramesToCubicKeys(cISharedChannel* channel, cIUniformFrames* frames) {
    const uint32_t count = frames->GetFrameCount();
    cIChannelData* first = frames->GetFrame(0);
    cKRAutoRef<cISharedChannelCubicKeys> keys;
    if (count == 0 || !first || !first->GetType()) return keys;
    if (!KRCreateInstance(cSharedChannelCubicKeys::kCLSID, keys.Receive()) || !keys) return {};
    keys->SetChannelType(first->GetType(), channel->GetTypeParam());
    keys->SetValueFlag(first->GetFlag());
    const uint32_t components = first->GetType()->GetComponentCount();
    for (uint32_t m = 0; m < components; ++m) keys->Reserve(count, m);
    if (channel->GetTypeParam() == kBoneOrientationAttribute)
        FramesAppendRotations(keys, frames, count);
    else
        FramesAppendControlPoints(keys, frames, count, components);
    return keys;
}
