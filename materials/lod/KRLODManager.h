#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"
#include "scenegraph/api/SGLODInterfaces.h"

#include <cstdint>

class cIKRCommandFileParser;
class cIKRMessage2;
class cKRLODCommandParser;

// The level-of-detail policy: follows the "useLODs" and "lodOverride" properties (each
// change refreshes the shapes of every registered scene) and reads the LOD table from
// command files.
class cKRLODManager final : public cKRUnknownOf<cIKRLODManager> {
public:
    static constexpr uint32_t kUseLODsId = 0xcc6887ab;
    static constexpr uint32_t kLODOverrideId = 0x8c7df62a;
    // The override level "useLODs" switched on sets.
    static constexpr int32_t kUseLODsLevel = 30;
    // Flags of the queued command files: required, not watched.
    static constexpr uint32_t kConfigFileFlags = 5;

    cKRLODManager();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    cIKRMessageTarget2* GetPropertyListener() override { return &mListener; }
    bool Init() override;
    bool Shutdown() override;
    void LoadConfig(const char* path) override;
    void ReloadPendingConfig() override;
    int32_t GetLODLevel(float a, float b) override;
    bool IsLODTableActive() override;
    int32_t GetOverrideLevel() override { return mOverrideLevel; }
    void RefreshShapeLODs() override;

    // A property change (the message's type is the property id): false when not ours.
    bool OnPropertyChanged(cIKRMessage2* message);
    bool UsesLODs() const { return mUseLODs; }

private:
    // The property-listener face; its counts are the manager's.
    class cListener final : public cIKRMessageTarget2 {
    public:
        explicit cListener(cKRLODManager* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DoMessage(cIKRMessage2* message) override { return mOwner->OnPropertyChanged(message); }

    private:
        cKRLODManager* mOwner;
    };

    ~cKRLODManager() override;
    void ParseAndSort();

    cListener mListener;
    bool mUseLODs = true;
    int32_t mOverrideLevel = -1;
    cKRAutoRef<cIKRCommandFileParser> mFileParser;
    cKRAutoRef<cKRLODCommandParser> mCommandParser;
};
