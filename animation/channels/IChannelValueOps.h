#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannelData;
class cISharedChannelCubicKeys;

// The operations on values of one kind (floats, positions, rotations): blends, identity,
// inversion, and sampling of cubic-key shared channels. Stateless, one object per kind.
// Values are cIChannelData objects of the kind's type; n >= 1 (0 does nothing).
class cIChannelValueOps : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdb0170e7;
    // Floats of the rotation sample cache: per frame A and B three angles (radians), the
    // half-angle sine and cosine of each, the quaternion.
    static constexpr uint32_t kRotationCacheFloats = 26;

    virtual void BlendWeighted(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights) = 0;
    virtual void BlendProgressive(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights,
                                  bool normalise) = 0;
    virtual void Blend2(cIChannelData* out, cIChannelData* a, float weightA, cIChannelData* b, float weightB,
                        bool normalise) = 0;
    virtual void Invert(cIChannelData* out, cIChannelData* in) = 0;
    virtual void SetIdentity(cIChannelData* out) = 0;
    // hints: one key index per component, kept by the caller between calls.
    virtual bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation,
                              cISharedChannelCubicKeys* channel) = 0;
    virtual bool Sample(float time, int32_t* hints, cIChannelData* out, cISharedChannelCubicKeys* channel) = 0;
    // Sets the channel to the identity inside [start, end], keeping the curve outside.
    virtual void ClearKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd,
                               bool exclusive) = 0;
};
