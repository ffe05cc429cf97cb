/*
 * Zeroes a time range of a cubic-key channel, one component at a time, while keeping the curve
 * outside it. Stored tangents are scaled by the length of their key interval, so adding or
 * removing keys would bend the neighbouring curve. They are therefore turned into slopes per
 * millisecond before the edit and scaled to the new intervals after it. The values and slopes at
 * the range ends are sampled before that, while keys and tangents are still as stored.
 */
#include "animation/channels/CubicKeyRangeClear.h"

#include "animation/channels/IChannelType.h"
#include "animation/channels/ISharedChannelCubicKeys.h"

#include <cstdint>

namespace {

// At most four keys are inserted: two at the start of the range and two at its end.
constexpr uint32_t kRoomForNewKeys = 4;

float TimeOf(cISharedChannelCubicKeys* ch, uint32_t k, uint32_t c) { return ch->GetKeyTime(k, c); }

// Divides tangents by their interval's length (toSlopes) or multiplies them back.
void ScaleTangents(cISharedChannelCubicKeys* ch, uint32_t c, bool toSlopes) {
    const uint32_t count = ch->GetKeyCount(c);
    for (uint32_t k = 0; k < count; ++k) {
        if (k > 0) {
            // A tangent of 6 over a 200 ms gap becomes the slope 0.03, which turns into 3 if the
            // gap is 100 ms afterwards. Keys that share a time have gap 0 and are not divided.
            const float gap = TimeOf(ch, k, c) - TimeOf(ch, k - 1, c);
            const float in = ch->GetKeyInTangent(k, c);
            if (!toSlopes)
                ch->SetKeyInTangent(in * gap, k, c);
            else if (gap > 0.0f)
                ch->SetKeyInTangent(in / gap, k, c);
        }
        if (k + 1 < count) {
            const float gap = TimeOf(ch, k + 1, c) - TimeOf(ch, k, c);
            const float out = ch->GetKeyOutTangent(k, c);
            if (!toSlopes)
                ch->SetKeyOutTangent(out * gap, k, c);
            else if (gap > 0.0f)
                ch->SetKeyOutTangent(out / gap, k, c);
        }
    }
}

// The length of the key interval holding time, when time lies inside the keyed span;
// 0 otherwise.
float IntervalAt(cISharedChannelCubicKeys* ch, float time, uint32_t c) {
    const int32_t k = ch->FindKey(time, 0, c);
    if (k < 0 || uint32_t(k) + 1 >= ch->GetKeyCount(c)) return 0.0f;
    return TimeOf(ch, uint32_t(k) + 1, c) - TimeOf(ch, uint32_t(k), c);
}

// The value and slope (per millisecond) of the curve at the start of the range.
void StartValueAndSlope(cISharedChannelCubicKeys* ch, float start, uint32_t c, float* value, float* slope) {
    const uint32_t count = ch->GetKeyCount(c);
    for (uint32_t k = 0; k < count; ++k) {
        // The first key at exactly this time holds the side of a step that the earlier curve runs
        // into, hence its in tangent.
        if (TimeOf(ch, k, c) != start) continue;
        *value = ch->GetKeyValue(k, c);
        *slope = ch->GetKeyInTangent(k, c);
        const float gap = k > 0 ? start - TimeOf(ch, k - 1, c) : 0.0f;
        if (gap > 0.0f) *slope = *slope / gap;
        return;
    }
    int32_t hint = 0;
    ch->EvaluateWithDerivative(start, &hint, c, value, slope);
    const float length = IntervalAt(ch, start, c);
    if (length > 0.0f) *slope = *slope / length;
}

void ClearComponentRange(cISharedChannelCubicKeys* ch, float start, float end, float channelEnd, uint32_t c) {
    ch->Reserve(ch->GetKeyCount(c) + kRoomForNewKeys, c);
    if (start == 0.0f && end == channelEnd) {
        ch->ClearComponent(c);
        ch->AppendKey(0.0f, 0.0f, 0.0f, 0.0f, c, true);
        return;
    }
    float valueA = 0.0f, slopeA = 0.0f, valueB = 0.0f, slopeB = 0.0f;
    // A component without keys counts as 0 on both sides of the range.
    if (ch->GetKeyCount(c) > 0) {
        StartValueAndSlope(ch, start, c, &valueA, &slopeA);
        int32_t hint = 0;
        ch->EvaluateWithDerivative(end, &hint, c, &valueB, &slopeB);
        const float length = IntervalAt(ch, end, c);
        if (length > 0.0f) slopeB = slopeB / length;
    }
    ScaleTangents(ch, c, true);
    // Counting down keeps the indices still to be visited valid after a removal.
    for (uint32_t k = ch->GetKeyCount(c); k-- > 0;) {
        const float time = TimeOf(ch, k, c);
        if (time >= start && time <= end) ch->RemoveKey(k, c);
    }
    // The old value goes in ahead of the zero key to form the step. With start 100, end 300 and
    // channelEnd 1000 the new keys are valueA and 0 at 100, then 0 and valueB at 300. At start 0
    // no curve precedes the range, so valueA is left out.
    if (start != 0.0f) {
        ch->MarkModified();
        ch->InsertKey(start, valueA, slopeA, 0.0f, c, true);
    }
    ch->InsertKey(start, 0.0f, 0.0f, 0.0f, c, true);
    if (end < channelEnd) {
        ch->MarkModified();
        ch->InsertKey(end, 0.0f, 0.0f, 0.0f, c, true);
        ch->InsertKey(end, valueB, 0.0f, slopeB, c, true);
    }
    ScaleTangents(ch, c, false);
}

}  // namespace

void ClearCubicKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd, bool exclusive) {
    // The negated comparison also turns away NaN bounds.
    if (!channel || !(start <= end) || (exclusive && start == end)) return;
    cIChannelType* type = channel->GetChannelType();
    if (!type) return;
    for (uint32_t c = 0; c < type->GetComponentCount(); ++c) ClearComponentRange(channel, start, end, channelEnd, c);
}
