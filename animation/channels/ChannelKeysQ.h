#pragma once
#include "animation/channels/ChannelValueOpsBase.h"

// The value operations of rotations: quaternions (x, y, z, w) blended by powers and
// slerp; sampled from three Euler-angle key components (degrees, x then y then z).
class cChannelKeysQ final : public cChannelValueOpsBase {
public:
    static constexpr uint32_t kCLSID = 0x9b11af6f;
    static constexpr uint32_t kKindIID = 0xdb115e90;

    static cChannelKeysQ* Get();
    static cIKRUnknown* Create();

    void BlendWeighted(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights) override;
    void BlendProgressive(cIChannelData* out, uint32_t n, cIChannelData* const* values, const float* weights,
                          bool normalise) override;
    void Blend2(cIChannelData* out, cIChannelData* a, float weightA, cIChannelData* b, float weightB,
                bool normalise) override;
    void Invert(cIChannelData* out, cIChannelData* in) override;
    void SetIdentity(cIChannelData* out) override;
    bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation,
                      cISharedChannelCubicKeys* channel) override;
    bool Sample(float time, int32_t* hints, cIChannelData* out, cISharedChannelCubicKeys* channel) override;

private:
    cChannelKeysQ() : cChannelValueOpsBase(kKindIID) {}
};

// The rotation turning about x first, then y, then z, by angles in degrees.
void EulerDegreesToQuaternion(float* out, float x, float y, float z);
// The same rotation from angles in radians.
void EulerRadiansToQuaternion(float* out, float x, float y, float z);
// q^w for a unit quaternion: the identity for weight 0 or |w| = 1.
void QuaternionPower(float* out, const float* q, float weight);
