#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"
#include "framework/com/KRUnknownOwned.h"
#include "materials/textures/KRTextureDescription.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>
#include <map>
#include <vector>

// Every texture the scene graph draws with, by name (any case): an index per name behind
// which a texture initializer makes the device texture. Names are loaded from their
// "_txtr" image (retrying the default group) or stand in as a placeholder showing the
// name. A function-static object reached through GetKRSceneGraphTextureManager: the
// process owns it. Main thread only: its entries assert it.
class cKRSceneGraphTextureManager final : public cKRUnknownOwned<cIKRSceneGraphTextureManager> {
public:
    // Entry flags.
    static constexpr uint32_t kRemoveOnLastRelease = 1;
    static constexpr uint32_t kDefaultTexture = 2;
    static constexpr uint32_t kReinitialize = 4;
    static constexpr char kDefaultWhiteName[] = "DefaultWhiteA1Texture";
    static constexpr uint32_t kTextureType = 0x1c4a276c;
    static constexpr uint32_t kDefaultGroup = 0x1c0532fa;
    static constexpr uint32_t kPlaceholderSide = 128;

    cKRSceneGraphTextureManager();
    ~cKRSceneGraphTextureManager() override;
    cKRSceneGraphTextureManager(const cKRSceneGraphTextureManager&) = delete;
    cKRSceneGraphTextureManager& operator=(const cKRSceneGraphTextureManager&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    int32_t AcquireTexture(const char* name) override;
    void AddRefTexture(int32_t index) override;
    void ReleaseTexture(int32_t index) override;
    int32_t RegisterTexture(cIKRTextureInit* init, const char* name, uint32_t flags) override;
    void ReinitializeTextures() override;
    void SetTextureSettings(uint32_t formatFlags, int32_t filterQuality, float mipBias) override;
    cIKRTextureInit* GetTexture(int32_t index) override;
    void GetTextureInfo(int32_t index, const char** name, int32_t* refCount) override;
    bool HasTexture(const char* name) override;
    void GetTextureSettings(uint32_t* formatFlags, int32_t* filterQuality, float* mipBias) override;
    void GetSamplingStates(nKRGraphic4::cTextureFilterState* filter, nKRGraphic4::cTextureMipFilterState* mip,
                           cIKRTextureInit* init) override;
    std::vector<int32_t> EnumerateTextures() override;

    bool IsInitialized() const { return mInitialized; }
    // Follows the current graphics system's device events; nothing without one.
    void ListenToDevice();
    // Stops following them.
    void StopListening();

private:
    struct sEntry {
        cSGNameHandle name;
        cKRAutoRef<cIKRTextureInit> init;
        int32_t refCount = 0;
        int32_t index = -1;
        uint32_t flags = kRemoveOnLastRelease;
    };
    // Hears "CurrentDeviceEvent": kind 1 (a device became current and usable) makes the
    // flagged textures again.
    class cDeviceListener final : public cKRConnectable {
    public:
        explicit cDeviceListener(cKRSceneGraphTextureManager* owner) : mOwner(owner) {}
        void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    private:
        cKRSceneGraphTextureManager* mOwner;
    };

    sEntry* Live(int32_t index) const;
    void RegisterDefaultWhite();
    cKRAutoRef<cIKRTextureInit> LoadTexture(const char* name);
    cKRAutoRef<cIKRTextureInit> MakePlaceholder(const char* name);

    uint32_t mFormatFlags = kKRDefaultTextureFormatFlags;
    int32_t mFilterQuality = 3;
    float mMipBias = -0.2f;
    std::map<int32_t, sEntry> mTable;  // by interned lower-cased name index
    std::vector<sEntry*> mIndices;     // null: free
    std::vector<int32_t> mFreeList;    // last freed first
    bool mInitialized = false;
    cKRAutoRef<cDeviceListener> mListener;
    cIKRConnectable* mDeviceSource = nullptr;  // not counted: the framework owns it
};

// The process-wide manager, constructed on first request, destroyed at exit.
cKRSceneGraphTextureManager* GetKRSceneGraphTextureManager();
