/*
 * Holds the parts of a read-only channel that do not depend on how its keys are packed. Sampling
 * goes to the value operations of the channel's type, which get the channel back as an argument
 * and can read its keys through it. EvaluateWithDerivative needs only the virtual key getters and
 * FindKey, so a packed format supplies those and inherits the evaluation.
 */
#include "animation/packed/PackedChannelBase.h"

#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelValueOps.h"
#include "animation/packed/AnimBlobViews.h"

bool cPackedChannelBase::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cISharedChannel::kIID || iid == cISharedChannelCubicKeys::kIID)
        return KRAnswerInterface<cISharedChannelCubicKeys>(this, out);
    return false;
}

cIKRPersistObject* cPackedChannelBase::GetIdentity() { return ViewOwner(); }

// A channel without a type, or a type without value operations, answers false and leaves the
// outputs alone.
bool cPackedChannelBase::SampleCached(float time, int32_t* hints, float* cache, float* outRotation) {
    cIChannelType* type = GetChannelType();
    cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr;
    return ops && ops->SampleCached(time, hints, cache, outRotation, this);
}

bool cPackedChannelBase::Sample(float time, int32_t* hints, cIChannelData* out) {
    cIChannelType* type = GetChannelType();
    cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr;
    return ops && ops->Sample(time, hints, out, this);
}

cIIKChain* cPackedChannelBase::FindLinkedChain() {
    const int32_t index = FindLinkedChainIndex();
    return index < 0 ? nullptr : Views().Chain(uint32_t(index));
}

float PackedHermite(float y0, float y1, float m0, float m1, float u) {
    return y0 + u * (m0 + u * ((3.0f * (y1 - y0) - 2.0f * m0 - m1) + u * (2.0f * (y0 - y1) + m0 + m1)));
}

bool cPackedChannelBase::EvaluateWithDerivative(float time, int32_t* hint, uint32_t c, float* value,
                                                float* derivative) {
    const int32_t count = int32_t(GetKeyCount(c));
    float result = 0.0f, slope = 0.0f;
    bool inside = false;
    // A component without keys has nothing to read: 0.
    if (count > 0) {
        const int32_t k = FindKey(time, hint ? *hint : 0, c);
        int32_t found = k;
        // Before the first key its value holds, with its outgoing tangent as the slope.
        if (k < 0) {
            result = GetKeyValue(0, c);
            slope = GetKeyOutTangent(0, c);
            found = 0;
        } else if (k >= count - 1) {
            // A time exactly on the last key also lands here, so it counts as outside and the
            // method answers false.
            result = GetKeyValue(uint32_t(count - 1), c);
            slope = GetKeyInTangent(uint32_t(count - 1), c);
            found = count - 1;
        } else {
            float y0 = 0.0f, y1 = 0.0f, m0 = 0.0f, m1 = 0.0f, unused = 0.0f;
            const float t0 = GetKey(uint32_t(k), c, &y0, &unused, &m0);
            const float t1 = GetKey(uint32_t(k + 1), c, &y1, &m1, &unused);
            // Two keys may share a time; u = 0 then avoids a division by zero.
            const float u = t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f;
            result = PackedHermite(y0, y1, m0, m1, u);
            // The derivative of PackedHermite by u, in the same per-segment unit as the tangents
            // answered at the ends.
            slope = m0 + u * ((6.0f * (y1 - y0) - 4.0f * m0 - 2.0f * m1) + u * (3.0f * (m0 + m1) + 6.0f * (y0 - y1)));
            inside = true;
        }
        // Stored as a valid key index even when the search gave -1, so that the next search can
        // start from it.
        if (hint) *hint = found;
    }
    if (value) *value = result;
    if (derivative) *derivative = slope;
    return inside;
}
