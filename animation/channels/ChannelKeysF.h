#pragma once
#include "animation/channels/ChannelValueOpsBase.h"

// The value operations of one to four plain floats, and of positions: componentwise
// weighted sums; sampling evaluates each key component.
class cChannelKeysF : public cChannelValueOpsBase {
public:
    static constexpr uint32_t kCLSID = 0xdbd60b2f;

    // The one instance (no reference added for the caller).
    static cChannelKeysF* Get();
    static cIKRUnknown* Create();

    void BlendWeighted(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights) override;
    void BlendProgressive(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights,
                          bool normalise) override;
    void Blend2(cIChannelData* out, cIChannelData* a, float weightA, cIChannelData* b, float weightB,
                bool normalise) override;
    void Invert(cIChannelData* out, cIChannelData* in) override;
    void SetIdentity(cIChannelData* out) override;
    // Not supported for floats: false, nothing touched.
    bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation,
                      cISharedChannelCubicKeys* channel) override;
    bool Sample(float time, int32_t* hints, cIChannelData* out, cISharedChannelCubicKeys* channel) override;

protected:
    explicit cChannelKeysF(uint32_t kindIID) : cChannelValueOpsBase(kindIID) {}
};

// Positions: the float operations unchanged, answering their own marker interface.
class cChannelKeysXYZ final : public cChannelKeysF {
public:
    static constexpr uint32_t kCLSID = 0x3b11af68;
    static constexpr uint32_t kKindIID = 0xbbd60393;

    static cChannelKeysXYZ* Get();
    static cIKRUnknown* Create();

private:
    cChannelKeysXYZ() : cChannelKeysF(kKindIID) {}
};
