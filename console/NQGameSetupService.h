#pragma once
#include "console/INQGameComponents.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/packagesets/INQGameSetupService.h"

#include <cstdint>
#include <string>

class cINQPackageMetadata;

// The edition codes "Region" may hold, in edition order, and the code answered without one.
inline constexpr const char* kNQEditionCodes[] = {"US", "EU", "UK", "AU", "JP", "KR", "CN"};
inline constexpr const char* kNQDefaultEditionCode = "US";
// The user key used when the first pack's App Paths entry names none.
inline constexpr const char* kNQFixedUserKey = "Software\\Zeb Games\\The Zums 2";
// Registry key paths, sub-key included, with their terminating zero fit this many bytes.
inline constexpr uint32_t kNQRegistryKeyBytes = 259;

// The game set-up service (started late in the first band, after the scene graph and the
// cheat system, before the package metadata service). At Init it registers the texture-
// recipe image class with the scene graph's resource factory, starts the view controller,
// sets up the effects component with the named collision shapes and initialises the
// render-target texture manager, each when its class exists.
class cNQGameSetupService final : public cKRSystemService, public cINQGameSetupService {
public:
    static constexpr uint32_t kCLSID = 0x4af76d96;
    static constexpr int32_t kPriority = -999999;
    // The image data built from a texture recipe, a scene-graph resource type.
    static constexpr uint32_t kTextureRecipeImageDataCLSID = 0x6aede879;
    // The registry value types the reads test.
    static constexpr uint32_t kRegString = 1;
    static constexpr uint32_t kRegDword = 4;

    cNQGameSetupService();
    // Class factory: the service through cIKRSystemService, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    // Copies "floorCollisions" and "wallCollisions" into the shapes' switches (only when
    // an owner puts the service on the tick list).
    bool OnTick(uint32_t tick) override;

    cIKRUnknown* GetViewController() override { return mViewController.Get(); }
    cIKRUnknown* GetEffectsComponent() override { return mEffects.Get(); }
    cIKRUnknown* GetRenderTargetTextureManager() override { return mRenderTargets.Get(); }
    bool GetTextureKeys(cIKRUnknown* component, std::vector<cKRResKey>* keys) override;
    uint32_t NextSerial() override;
    bool IsIssuedSerial(uint32_t n) override { return n != 0 && n < mSerial; }
    bool ReadMachineDword(const char* name, uint32_t* value, const char* subKey) override;
    bool ReadMachineString(const char* name, cIKRString& value, const char* subKey) override;
    bool ReadUserString(const char* name, cIKRString& value, const char* subKey) override;
    bool WriteUserString(const char* name, const cIKRString& value, const char* subKey) override;
    bool GetRegion(cIKRString& region) override;
    uint32_t GetEditionIndex() override;
    bool GetPackVersions(cIKRString& versions) override;

private:
    ~cNQGameSetupService() override = default;
    void RegisterTextureRecipeType();
    void SetUpEffects();
    // The "Game Registry" key of the first pack, else fallback (which may be null: empty).
    static std::string PackKeyPath(const char* fallback);

    cKRAutoRef<cINQViewController> mViewController;
    cKRAutoRef<cINQEffectsComponent> mEffects;
    cKRAutoRef<cINQRenderTargetTextureManager> mRenderTargets;
    cKRAutoRef<cIKRPropertySet> mProperties;
    // Looked up on first need, kept until shutdown.
    cKRAutoRef<cINQPackageMetadata> mPackages;
    uint32_t mSerial = 1;
};
