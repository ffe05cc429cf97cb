#pragma once
#include "animation/common/QuatSlerpMemo.h"
#include "animation/outlets/ChannelUberOutlet.h"

#include <vector>

// The rotation outlet ("outlet_uber_Q"): slerps the blended rotations in band order, adds
// the additive rotations scaled by their weights, takes in the lead channel's share, and
// writes the result as its node's local rotation.
class cChannelUberOutletQ final : public cChannelUberOutlet, public cIChannelUberOutletQ {
public:
    static constexpr uint32_t kCLSID = 0x2bb6bfb3;
    static constexpr char kClassName[] = "cChannelUberOutletQ";

    cChannelUberOutletQ() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cChannelUberOutlet::AddRef(); }
    uint32_t Release() override { return cChannelUberOutlet::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    cIExtension* Clone() override;
    const char* GetTypeName() override { return "outlet_uber_Q"; }

    void Apply(int32_t time) override;
    void SetAdditiveWhenIdle(bool on) override { mAdditiveWhenIdle = on; }
    bool GetAdditiveWhenIdle() const { return mAdditiveWhenIdle; }
    bool Evaluate(int32_t time, float* outRotation) override;

protected:
    void GetOwnClassInfo(cKRSerialClassInfo* out) override;

private:
    ~cChannelUberOutletQ() override = default;
    // The sum of the effective weights blended into out.
    float BlendRotations(float* out);
    // The product of the additive rotations, each scaled by its weight.
    void AdditiveRotation(int32_t time, float* out);

    float mBlendedRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool mAdditiveWhenIdle = false;
    // One per blended record's step (indexed as the records) and one for the lead's share.
    std::vector<sQuatSlerpMemo> mBlendMemos;
    sQuatSlerpMemo mLeadMemo;
};
