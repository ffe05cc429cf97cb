#pragma once
#include "animation/controllers/AnimAttributeControllerBase.h"
#include "animation/controllers/IAnimAttributeController.h"

// Drives node attributes from every target of the host's animation that is not a bone
// target. A mirrored host binds each channel under its mirrored name ("l_" and "r_"
// swapped); a new outlet takes the target's name as its part name ("*": every part).
class cAnimAttributeController final : public cAnimAttributeControllerBase, public cIAnimAttributeController {
public:
    static constexpr uint32_t kCLSID = 0x49f5f8ab;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimControllerBase::AddRef(); }
    uint32_t Release() override { return cAnimControllerBase::Release(); }

protected:
    bool BindsTarget(cIAnimTarget* target) override;
    bool AppliesMirroring() override { return true; }
    int32_t OutletCount(cIChannelType* type) override;
    const char* NewOutletPartName(const char* givenOwner, const char*) override { return givenOwner; }

private:
    cAnimAttributeController() = default;
    ~cAnimAttributeController() override = default;
};
