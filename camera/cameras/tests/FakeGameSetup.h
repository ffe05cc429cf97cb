/*
 * Stands in for the game set-up service, so that code which looks the service up finds a view and
 * an effects object chosen by the test. Those two pointers are handed back as given, and the other
 * queries report failure, null or zero.
 */
#pragma once
#include "framework/com/KRSystemService.h"
#include "resdb/packagesets/INQGameSetupService.h"

#include <vector>

// The game set-up service as far as the cameras use it: the game's view controller and
// its effects component (either may be null); everything else answers nothing.
class cFakeGameSetup final : public cKRSystemService, public cINQGameSetupService {
public:
    cFakeGameSetup(cIKRUnknown* view, cIKRUnknown* effects)
        : cKRSystemService(cINQGameSetupService::kServiceID, 0), mView(view), mEffects(effects) {}
    // A request with a null out pointer, or for another interface, goes on to the system service
    // base.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cINQGameSetupService::kIID) return KRAnswerInterface<cINQGameSetupService>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both bases declare reference counting. Forwarding to one of them gives the object a single
    // count, whichever interface is held.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    cIKRUnknown* GetViewController() override { return mView; }
    cIKRUnknown* GetEffectsComponent() override { return mEffects; }
    cIKRUnknown* GetRenderTargetTextureManager() override { return nullptr; }
    bool GetTextureKeys(cIKRUnknown*, std::vector<cKRResKey>*) override { return false; }
    uint32_t NextSerial() override { return 0; }
    bool IsIssuedSerial(uint32_t) override { return false; }
    bool ReadMachineDword(const char*, uint32_t*, const char*) override { return false; }
    bool ReadMachineString(const char*, cIKRString&, const char*) override { return false; }
    bool ReadUserString(const char*, cIKRString&, const char*) override { return false; }
    bool WriteUserString(const char*, const cIKRString&, const char*) override { return false; }
    bool GetRegion(cIKRString&) override { return false; }
    uint32_t GetEditionIndex() override { return 0; }
    bool GetPackVersions(cIKRString&) override { return false; }

private:
    // Plain pointers without a reference: the test must keep both objects alive while the service
    // can be asked.
    cIKRUnknown* mView;
    cIKRUnknown* mEffects;
};
