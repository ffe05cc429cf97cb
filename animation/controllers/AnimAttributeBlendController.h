#pragma once
#include "animation/controllers/AnimAttributeControllerBase.h"
#include "animation/controllers/IAnimAttributeBlendController.h"

// Drives node attributes from the targets of kind 10 of the host's animation, blended per
// owner: channels bind under their plain names whether or not the host plays mirrored,
// and a new outlet takes the name of the owner whose attribute row matched.
class cAnimAttributeBlendController final : public cAnimAttributeControllerBase,
                                            public cIAnimAttributeBlendController {
public:
    static constexpr uint32_t kCLSID = 0xcd332895;
    static constexpr int32_t kBlendTargetKind = 10;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimControllerBase::AddRef(); }
    uint32_t Release() override { return cAnimControllerBase::Release(); }

protected:
    bool BindsTarget(cIAnimTarget* target) override;
    bool AppliesMirroring() override { return false; }
    int32_t OutletCount(cIChannelType* type) override;
    const char* NewOutletPartName(const char*, const char* rowOwner) override { return rowOwner; }

private:
    cAnimAttributeBlendController() = default;
    ~cAnimAttributeBlendController() override = default;
};
