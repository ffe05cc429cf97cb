/*
 * Blends, inverts and samples channel values made of plain floats, treating each float on its own.
 * The blends check their arguments, settle the weights and hand over to WeightedSum, which also
 * decides the output flag; a progressive blend of one input is a plain copy instead. Sampling asks
 * the key channel for one component after another at the exact time given. These operations use no
 * member state, so Get and Create can hand out shared instances.
 */
#include "animation/channels/ChannelKeysF.h"

#include "animation/channels/ChannelValueAccess.h"
#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/ISharedChannelCubicKeys.h"

namespace {

constexpr uint32_t kMaxFloats = 4;

// out = sum of scale x weight[k] x value[k]; the flag from the inputs of positive weight.
void WeightedSum(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights, float scale) {
    const uint32_t count = ChannelValueFloatCount(out);
    float sum[kMaxFloats] = {};
    bool flag = false;
    for (uint32_t k = 0; k < n; ++k) {
        const float* value = ChannelValueFloats(values[k], count);
        // An input without usable floats is left out, and the other weights are not raised to make
        // up for it.
        if (!value) continue;
        const float weight = scale * weights[k];
        for (uint32_t i = 0; i < count && i < kMaxFloats; ++i) sum[i] = sum[i] + weight * value[i];
        if (weight > 0.0f && values[k]->GetFlag()) flag = true;
    }
    // Written only after the inputs have been read, so out may also be one of them.
    float* data = out->GetData();
    for (uint32_t i = 0; i < count && i < kMaxFloats; ++i) data[i] = sum[i];
    out->SetFlag(flag);
}

}  // namespace

cChannelKeysF* cChannelKeysF::Get() {
    static cChannelKeysF instance(0);
    return &instance;
}

cIKRUnknown* cChannelKeysF::Create() { return static_cast<cIChannelValueOps*>(Get()); }

cChannelKeysXYZ* cChannelKeysXYZ::Get() {
    static cChannelKeysXYZ instance;
    return &instance;
}

cIKRUnknown* cChannelKeysXYZ::Create() { return static_cast<cIChannelValueOps*>(Get()); }

void cChannelKeysF::BlendWeighted(cIChannelData* out, uint32_t n, cIChannelData* const* values,
                                  const float* weights) {
    if (!out || !out->GetData() || n == 0 || !values || !weights) return;
    WeightedSum(out, n, values, weights, 1.0f);
}

void cChannelKeysF::BlendProgressive(cIChannelData* out, uint32_t n, cIChannelData* const* values,
                                     const float* weights, bool normalise) {
    if (!out || !out->GetData() || n == 0 || !values || !weights) return;
    if (n == 1) {
        // A lone input is copied whole, whatever its weight.
        if (const float* value = ChannelValueFloats(values[0], ChannelValueFloatCount(out))) out->CopyFrom(value);
        return;
    }
    float scale = 1.0f;
    if (normalise) {
        float total = 0.0f;
        for (uint32_t k = 0; k < n; ++k) total = total + weights[k];
        // Weights 1 and 3 give a scale of 0.25, hence shares of 0.25 and 0.75. A zero total gives
        // scale 0, so the sum comes out as zeros instead of dividing by zero.
        scale = total == 0.0f ? 0.0f : 1.0f / total;
    }
    WeightedSum(out, n, values, weights, scale);
}

void cChannelKeysF::Blend2(cIChannelData* out, cIChannelData* a, float weightA, cIChannelData* b, float weightB,
                           bool normalise) {
    if (!out || !out->GetData()) return;
    if (normalise) {
        const float total = weightA + weightB;
        // Weights 2 and 6 become 0.25 and 0.75; a zero total leaves both as they are.
        if (total != 0.0f) {
            weightA = weightA / total;
            weightB = weightB / total;
        }
    }
    cIChannelData* const values[] = {a, b};
    const float weights[] = {weightA, weightB};
    WeightedSum(out, 2, values, weights, 1.0f);
}

void cChannelKeysF::Invert(cIChannelData* out, cIChannelData* in) {
    const uint32_t count = ChannelValueFloatCount(out);
    const float* source = ChannelValueFloats(in, count);
    if (!out || !out->GetData() || !source) return;
    float* data = out->GetData();
    // Each float is read before its own slot is written, so in and out may be the same value.
    for (uint32_t i = 0; i < count; ++i) data[i] = -source[i];
    out->SetFlag(in->GetFlag());
}

void cChannelKeysF::SetIdentity(cIChannelData* out) {
    if (!out || !out->GetData()) return;
    float* data = out->GetData();
    // Zero is the neutral value of a sum; the flag is not touched.
    for (uint32_t i = 0; i < ChannelValueFloatCount(out); ++i) data[i] = 0.0f;
}

bool cChannelKeysF::SampleCached(float, int32_t*, float*, float*, cISharedChannelCubicKeys*) { return false; }

bool cChannelKeysF::Sample(float time, int32_t* hints, cIChannelData* out, cISharedChannelCubicKeys* channel) {
    if (!out || !out->GetData() || !hints || !channel) return false;
    cIChannelType* type = out->GetType();
    const uint32_t components = type->GetComponentCount();
    float* data = out->GetData();
    for (uint32_t c = 0; c < components && c < type->GetFloatCount(); ++c) {
        float value = 0.0f;
        // Each component keeps its own hint, so hints needs one entry per component sampled.
        channel->Evaluate(time, &hints[c], c, &value);
        data[c] = value;
    }
    out->SetFlag(channel->GetValueFlag());
    return true;
}
