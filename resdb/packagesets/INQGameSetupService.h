#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <vector>

class cIKRString;

// The game set-up service: the game-side components without another owner, the game's
// registry settings (its own keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, the
// edition region, the installed packs' versions), serial numbers and the texture keys of a
// scene node, which the resource database prefetches with the node. Found through the
// framework with kServiceID. Every operation answers failure by its result.
class cINQGameSetupService : public cIKRUnknown {
public:
    static constexpr uint32_t kServiceID = 0x8af76dc8;
    static constexpr uint32_t kIID = 0x4af76d8c;

    // The components it set up, or null; no reference is added.
    virtual cIKRUnknown* GetViewController() = 0;
    virtual cIKRUnknown* GetEffectsComponent() = 0;
    virtual cIKRUnknown* GetRenderTargetTextureManager() = 0;
    // Appends the "_txtr" keys of the textures the scene-graph node uses; false when the
    // component is no node or uses none.
    virtual bool GetTextureKeys(cIKRUnknown* component, std::vector<cKRResKey>* keys) = 0;
    // 2, 3, ... (the counter starts at 1).
    virtual uint32_t NextSerial() = 0;
    // Whether n was answered by NextSerial (or is 1).
    virtual bool IsIssuedSerial(uint32_t n) = 0;
    // Values of the game's key; subKey (may be null) names a key below it.
    virtual bool ReadMachineDword(const char* name, uint32_t* value, const char* subKey) = 0;
    virtual bool ReadMachineString(const char* name, cIKRString& value, const char* subKey) = 0;
    virtual bool ReadUserString(const char* name, cIKRString& value, const char* subKey) = 0;
    virtual bool WriteUserString(const char* name, const cIKRString& value, const char* subKey) = 0;
    // The edition code of "Region"; false (and the default code) when it is missing or empty.
    virtual bool GetRegion(cIKRString& region) = 0;
    // 1 to 7: the place of "Region" among the edition codes; 0 for none.
    virtual uint32_t GetEditionIndex() = 0;
    // The versions of the installed packs (every product but the base game), "a.b.c,d.e.f".
    virtual bool GetPackVersions(cIKRString& versions) = 0;
};
