#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"
#include "framework/com/KRUnknownOwned.h"
#include "materials/manager/KRSharedObjectPool.h"
#include "scenegraph/api/IGeometryParts.h"
#include "materials/manager/IKRMaterialUnloader.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class cIKRMaterialAttributeTable;
class cIMaterialDefinition;
namespace nKRGraphic4 {
class cIVertexFormat;
}

// The process-wide material table: names (lower-cased) to small indices, each behind an
// entry that holds the material's definition. A name is resolved on first request from
// its "_txmt" resource, the group-free name, or a logged stand-in definition. Releasable
// entries nobody references are removed ten updates after their last release. Main thread
// only: its entries assert it.
class cKRSceneGraphMaterialManager final : public cKRUnknownOwned<cIKRSceneGraphMaterialManager, cIKRMaterialUnloader> {
public:
    static constexpr uint32_t kDefinitionType = 0x49596978;
    static constexpr uint32_t kRemovalDelay = 10;
    // The flags of a definition loaded from its resource and of a stand-in.
    static constexpr uint32_t kLoadedFlags = kFlagFromResource | kFlagReleasable;
    static constexpr uint32_t kDummyFlags = kFlagFromResource | kFlagReleasable | kFlagStale;

    cKRSceneGraphMaterialManager();
    ~cKRSceneGraphMaterialManager();

    bool QueryInterface(uint32_t iid, void** out) override;

    // Listens to the device events and makes the validation buffers when a device is
    // usable already.
    void Init() override;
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
    // Removes a releasable material nobody holds at once instead of after its delay.
    bool UnloadMaterial(const char* name, uint32_t flags) override;
    // The float attributes of the material's attribute table as shape reference nodes lay
    // them out, described when the definition was registered; null without a table. A table
    // without attributes is excluded from the nodes' blocks.
    const sSGMaterialParameters* GetMaterialParameters(int32_t index) override;
    // The shader cache (KRMaterialShaderCache.cpp): one shader per render shader context,
    // built through the material parser, a shader that supports a new context reused,
    // variants precached within kBuildBudgetMs per Update.
    cIKRSceneGraphShader* GetShader(int32_t index, const cKRRenderShaderContext& context, bool precache,
                                    uint32_t transformCount, uint32_t morphTargetCount) override;
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t index) override;
    // name null: every material; flags bit 0: the shaders drop their device resources and
    // the textures are made again.
    void RebuildShaders(const char* name, uint32_t flags);
    void FlushShaders(const char* name, uint32_t flags);
    // A "CurrentDeviceEvent" of the kind: kind 1 makes the validation buffers and rebuilds.
    void OnDeviceEvent(int32_t kind);
    // The parser shaders are built with; null: the scene-graph system's.
    void SetMaterialParser(cIKRSceneGraphMaterialParser* parser) { mParser = parser; }
    // Milliseconds of a monotonic clock the build queue is timed with; empty: the stopwatch.
    void SetBuildClock(std::function<uint64_t()> clock) { mClock = std::move(clock); }
    size_t GetQueuedBuildCount() const { return mQueue.size(); }
    // The 34 validation buffers; all null while they are not valid.
    nKRGraphic4::cIBuffer* const* GetValidationBuffers() const { return mBuffers.data(); }
    bool AreValidationBuffersValid() const { return mBuffersValid; }
    // The attribute table the definition's attribute run declared (no reference); null when
    // none or for an invalid index.
    cIKRMaterialAttributeTable* GetAttributeTable(int32_t index) const;
    // The contexts of the index's shader map, in ascending byte order.
    std::vector<cKRRenderShaderContext> GetShaderContexts(int32_t index) const;

    static constexpr uint64_t kBuildBudgetMs = 25;
    static constexpr uint32_t kValidationVertexBytes = 16384;
    static constexpr uint32_t kValidationIndexBytes = 6;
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
    // Render shader contexts ordered by their 12 bytes as stored.
    struct sContextLess {
        bool operator()(const cKRRenderShaderContext& a, const cKRRenderShaderContext& b) const;
    };
    using tShaderMap = std::map<cKRRenderShaderContext, cKRAutoRef<cIKRSceneGraphShader>, sContextLess>;
    struct sEntry {
        int32_t index = -1;
        cSGNameHandle name;
        cKRAutoRef<cIMaterialDefinition> definition;
        uint32_t flags = kFlagFromResource | kFlagStale;
        int32_t referenceCount = 0;
        int32_t countdown = 0;
        tShaderMap shaders;
        // Ordered by id: the same order from run to run.
        std::map<uint32_t, cKRAutoRef<nKRGraphic4::cIVertexFormat>> vertexFormats;
        // What the definition's attribute run declared (read at the first shader).
        bool attributesRead = false;
        cKRAutoRef<cIKRMaterialAttributeTable> attributes;
        sSGMaterialParameters parameters;  // what the table declares; meaningful with a table
        std::vector<int32_t> renderTypes;
        std::vector<int32_t> lightCountSets;  // 12 counts a set
        bool deformations = false;
    };
    // Pending entries in index order: removals free their indices in the same order every
    // run (ordered by address, the reuse order followed the heap).
    struct sByIndex {
        bool operator()(const sEntry* a, const sEntry* b) const { return a->index < b->index; }
    };
    struct sBuildRequest {
        cSGNameHandle name;
        cKRRenderShaderContext context;
        cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    };
    class cDeviceListener final : public cKRConnectable {
    public:
        explicit cDeviceListener(cKRSceneGraphMaterialManager* owner) : mOwner(owner) {}
        void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    private:
        cKRSceneGraphMaterialManager* mOwner;
    };

    // The live entry of an index; null outside the table or for a removed index.
    sEntry* Live(int32_t index) const;
    // The entry of a lower-cased name; null when none.
    sEntry* Find(const char* name);
    bool LoadDefinition(const char* name);
    int32_t RegisterDummy(const char* name);
    void Remove(sEntry* entry);

    // The shader cache's steps.
    cIKRSceneGraphMaterialParser* Parser() const;
    void ReadAttributes(sEntry* entry);
    void BuildShader(sEntry* entry, const cKRRenderShaderContext& context, bool errorShaderAllowed);
    void QueueCandidates(sEntry* entry, const cKRRenderShaderContext& context, uint32_t transforms, uint32_t morphs);
    void RunBuildQueue();
    void ResetShaders(sEntry* entry);
    void RebuildEntry(sEntry* entry);
    void DropAllShaders();
    void MakeValidationBuffers();
    void ListenToDevice();
    void StopListening();
    uint64_t Now() const;

    // Keyed by the name registry's index of the lower-cased name.
    std::map<int32_t, std::unique_ptr<sEntry>> mTable;
    cKRSharedObjectPool& PoolOf(cIKRShareableRenderObject* object);

    cKRSharedObjectPool mControllerPool;
    cKRSharedObjectPool mShaderPool;
    std::vector<sEntry*> mIndexTable;
    std::vector<int32_t> mFreeList;
    std::set<sEntry*, sByIndex> mPending;
    bool mInitialized = false;

    cIKRSceneGraphMaterialParser* mParser = nullptr;  // not counted
    std::function<uint64_t()> mClock;
    std::deque<sBuildRequest> mQueue;
    std::array<cKRAutoRef<nKRGraphic4::cIBuffer>, cIKRSceneGraphShader::kValidationBufferCount> mBufferObjects;
    std::array<nKRGraphic4::cIBuffer*, cIKRSceneGraphShader::kValidationBufferCount> mBuffers{};
    bool mBuffersValid = false;
    cKRAutoRef<cDeviceListener> mListener;
    cIKRConnectable* mDeviceSource = nullptr;  // not counted: the framework owns it
};

// The one material manager (constructed on first request; no reference).
cKRSceneGraphMaterialManager* GetKRSceneGraphMaterialManager();
