#pragma once
#include "framework/com/KRAutoRef.h"
#include "materials/manager/KRSharedObjectPool.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/persist/SGMaterialsInterfaces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class cIMaterialDefinition;

// The process-wide material table: names (lower-cased) to small indices, each behind an
// entry that holds the material's definition. A name is resolved on first request from
// its "_txmt" resource, the group-free name, or a logged stand-in definition. Releasable
// entries nobody references are removed ten updates after their last release.
class cKRSceneGraphMaterialManager final : public cIKRSceneGraphMaterialManager {
public:
    static constexpr uint32_t kDefinitionType = 0x49596978;
    static constexpr uint32_t kRemovalDelay = 10;
    // The flags of a definition loaded from its resource and of a stand-in.
    static constexpr uint32_t kLoadedFlags = kFlagFromResource | kFlagReleasable;
    static constexpr uint32_t kDummyFlags = kFlagFromResource | kFlagReleasable | kFlagStale;

    cKRSceneGraphMaterialManager();
    ~cKRSceneGraphMaterialManager();

    // Lives for the process: the counts do nothing.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    void Init() override { mInitialized = true; }
    void Shutdown() override;
    void Update() override;
    void ReleasePendingMaterials() override;
    int32_t AcquireMaterial(const char* name) override;
    void AddRefMaterial(int32_t index) override;
    void ReleaseMaterial(int32_t index) override;
    int32_t RegisterDefinition(cIMaterialDefinition* definition, uint32_t flags) override;
    void InvalidateDefinitions() override;
    void ReloadInvalidDefinitions() override;
    bool IsDefinitionCurrent(const char* name) override;
    bool DefinitionExists(const char* name) override;
    std::vector<int32_t> EnumerateMaterials() override;
    cIMaterialDefinition* GetDefinition(int32_t index) override;
    const char* GetMaterialName(int32_t index) override;
    // Parameter values come with the shader cache: until it is built no material has any.
    const sSGMaterialParameters* GetMaterialParameters(int32_t) override { return nullptr; }
    // No shader is built until the shader cache is: no variant, none to enumerate.
    cIKRSceneGraphShader* GetShader(int32_t, const cKRRenderShaderContext&, bool, uint32_t, uint32_t) override {
        return nullptr;
    }
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t) override { return {}; }
    // Shaders (they answer the shader type test) and every other shareable object
    // (controllers, pass renderers) have a pool each.
    bool ShareObject(cIKRShareableRenderObject* object, uint32_t iid, void** out) override;
    void UnshareObject(cIKRShareableRenderObject* object) override;
    size_t GetSharedCount(bool shaders) const { return shaders ? mShaderPool.GetCount() : mControllerPool.GetCount(); }

    bool IsInitialized() const { return mInitialized; }
    // The entry's reference count and flags; -1 for an invalid index.
    int32_t GetReferenceCount(int32_t index) const;
    int32_t GetFlags(int32_t index) const;

private:
    struct sEntry {
        int32_t index = -1;
        cSGNameHandle name;
        cKRAutoRef<cIMaterialDefinition> definition;
        uint32_t flags = kFlagFromResource | kFlagStale;
        int32_t referenceCount = 0;
        int32_t countdown = 0;
    };

    // The live entry of an index; null outside the table or for a removed index.
    sEntry* Live(int32_t index) const;
    // The entry of a lower-cased name; null when none.
    sEntry* Find(const char* name);
    bool LoadDefinition(const char* name);
    int32_t RegisterDummy(const char* name);
    void Remove(sEntry* entry);

    // Keyed by the name registry's index of the lower-cased name.
    std::map<int32_t, std::unique_ptr<sEntry>> mTable;
    cKRSharedObjectPool& PoolOf(cIKRShareableRenderObject* object);

    cKRSharedObjectPool mControllerPool;
    cKRSharedObjectPool mShaderPool;
    std::vector<sEntry*> mIndexTable;
    std::vector<int32_t> mFreeList;
    std::set<sEntry*> mPending;
    bool mInitialized = false;
};

// The one material manager (constructed on first request; no reference).
cKRSceneGraphMaterialManager* GetKRSceneGraphMaterialManager();
