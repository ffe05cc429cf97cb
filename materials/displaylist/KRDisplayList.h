#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"
#include "materials/displaylist/KRDisplayListBuffers.h"
#include "materials/displaylist/KRDisplayListDump.h"
#include "materials/displaylist/KRDisplayListEntries.h"
#include "materials/displaylist/KRDisplayListLighting.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/displaylist/KRDisplayListSlots.h"
#include "materials/displaylist/KRDisplayListViewStack.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class cIKRMessage2;
class cIKRSceneGraphMaterialManager;
class cKRFileOStream;
namespace nKRGraphic4 {
class cIDynamicIndexBuffer;
class cIDynamicVertexBuffer;
}

// The scene renderer. Each frame the scene graph opens views (a viewer with its camera and
// viewport) and lists the view's instances, light nodes and nested viewers; when the view
// ends, the display list calls them back, they add lights and geometry, every geometry
// part becomes an entry with its shader and lights, and the sorted entries are drawn by a
// renderer. Besides: part slots, the perf switches that follow their properties, the
// statistics, the dynamic buffers for the current device and the frame dump. Each topic
// keeps its state in a member (the part slots, the buffers, the open views, the lights,
// the entries, the dump); this class ties them to the frame, the scene graph's calls
// and the renderer.
class cKRDisplayList final : public cKRUnknownOf<cIDisplayList> {
public:
    static constexpr uint32_t kDefaultVertexKB = cKRDisplayListBuffers::kDefaultVertexKB;
    static constexpr uint32_t kDefaultIndexKB = cKRDisplayListBuffers::kDefaultIndexKB;
    static constexpr uint32_t kVertexKBMask = cKRDisplayListBuffers::kVertexKBMask;
    static constexpr uint32_t kBytesPerKB = cKRDisplayListBuffers::kBytesPerKB;
    // Part-slot marks: free, in use; other values link a release chain (-1 ends it).
    static constexpr int32_t kSlotFree = cKRDisplayListSlots::kSlotFree;
    static constexpr int32_t kSlotUsed = cKRDisplayListSlots::kSlotUsed;
    static constexpr int32_t kChainEnd = cKRDisplayListSlots::kChainEnd;

    // The perf switches, each a property of its own id.
    enum ePerfSwitch : uint32_t { kAddLights, kRenderParts, kLightCaching, kEnableSkinning, kEnableMorphing, kPerfCount };
    struct sPerfProperty {
        const char* name;
        uint32_t id;
    };
    static constexpr std::array<sPerfProperty, kPerfCount> kPerfProperties{{{"perfAddLights", 0xadc5b46b},
                                                                           {"perfRenderParts", 0xcdc5b472},
                                                                           {"perfLightCaching", 0xcdc5b477},
                                                                           {"perfEnableSkinning", 0xcdc5b47b},
                                                                           {"perfEnableMorphing", 0xcdc5b480}}};

    cKRDisplayList();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    void BeginFrame(float time) override;
    int32_t AllocatePartSlots(uint32_t count) override;
    int32_t ReallocatePartSlots(int32_t first, uint32_t oldCount, uint32_t newCount) override;
    void ReleasePartSlots(int32_t first, uint32_t count) override;
    void SetDynamicBufferSizes(uint32_t vertexKB, uint32_t indexKB) override;
    void GetDynamicBufferSizes(uint32_t* vertexKB, uint32_t* indexKB) override;
    void GetStatistics(uint32_t* out, bool reset) override;
    bool IsInScene() override { return mInScene; }
    uint32_t GetPartSlotCount() override { return mSlots.GetCount(); }
    uint32_t GetFrameNumber() override { return mFrameNumber; }
    uint32_t GetFrameStamp() override { return mFrameNumber; }
    // Lists the node for a call-back when the view ends (light nodes only with
    // perfAddLights); the view's count of such nodes, 0 when none is added.
    int32_t RecordLightRefNode(cIRenderableNode* node, char mode) override;
    int32_t RecordViewerRefNode(cIRenderableNode* node, char mode) override;
    int32_t AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node) override;
    // The transform given is the node's world placement; the instance keeps it composed
    // with the view's (model to camera space).
    void AddInstance(cIRenderableNode* node, const cKRTransform& transform, const Vector3f& centre,
                     char mode) override;
    int32_t AddGeometry(cIGeometryParts* geometry, const sSGGeometrySubmission& submission) override;
    void BeginScene() override;
    void EndScene() override;
    cKRRenderContext* BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height, float minZ,
                                float maxZ, const cKRTransform& camera, const Matrix4f& projection,
                                const Matrix4f& adjustment) override;
    void EndView(uint32_t count, const cSGMaterialHandle* materials, int32_t firstIndex) override;
    void DrawView(uint32_t count, const cSGMaterialHandle* materials, int32_t listId) override {
        EndView(count, materials, listId);
    }
    int32_t ReallocateMaterialList(int32_t listId, uint32_t oldCount, uint32_t newCount) override {
        return ReallocatePartSlots(listId, oldCount, newCount);
    }
    void FreeMaterialList(int32_t listId, uint32_t count) override { ReleasePartSlots(listId, count); }
    bool AddSingleGeometry(cIGeometryParts* geometry, int32_t material, cKRRenderContext* context,
                           uint32_t globalIndex) override;
    void SetRenderContextCount(uint32_t count) override;
    void SetDefaultRenderer(cIDisplayListRenderer* renderer) override;
    cIDisplayListRenderer* GetDefaultRenderer() override { return mDefaultRenderer.Get(); }
    bool StartFrameDump(const char* path, uint32_t frames) override;
    bool IsInView() override { return !mViews.IsEmpty(); }
    static constexpr int32_t kNoLight = cKRDisplayListLighting::kNoLight;
    static constexpr uint32_t kDefaultRenderContexts = 2;
    // AddGeometry's flags.
    static constexpr uint32_t kGeometryUnlit = 0x1;
    static constexpr uint32_t kGeometryLightsPerPart = 0x2;
    static constexpr uint32_t kGeometrySkinned = 0x10;
    static constexpr uint32_t kGeometryMorphed = 0x20;
    static constexpr uint32_t kGeometryDepthFromCentre = 0x40;
    static constexpr uint32_t kGeometryCullParts = 0x80;
    static constexpr uint32_t kGeometryRenderAlways = 0x100;
    // Statistics words.
    enum eStatistic : uint32_t { kEntriesDrawn, kViewLights, kCachedLights, kChosenLights, kShaderChanges, kPasses };

    bool GetPerfSwitch(ePerfSwitch which) const { return mPerf[which]; }
    float GetFrameTime() const { return mFrameTime; }
    bool AreBuffersReady() const { return mBuffers.IsReady(); }
    cIKRSceneGraphMaterialManager* GetMaterialManager() const { return mMaterialManager; }
    nKRGraphic4::cIDynamicVertexBuffer* GetVertexBuffer(uint32_t i) const { return mBuffers.GetVertexBuffer(i); }
    nKRGraphic4::cIDynamicIndexBuffer* GetIndexBuffer(uint32_t i) const { return mBuffers.GetIndexBuffer(i); }
    // The slot table itself, for tests.
    const std::vector<int32_t>& Slots() const { return mSlots.Table(); }
    void SetSlotsForTest(std::vector<int32_t> slots) { mSlots.SetTableForTest(std::move(slots)); }
    // Tests draw with a material manager of their own.
    void SetMaterialManagerForTest(cIKRSceneGraphMaterialManager* manager) { mMaterialManager = manager; }
    // The stand-in identity of an object in orders and the dump: drawn at first sight,
    // stable from run to run (addresses are not).
    uint32_t IdentityOf(const void* object) { return mDump.IdentityOf(object); }
    uint32_t ShaderIdentity(cIKRSceneGraphShader* shader) { return cKRDisplayListDump::ShaderIdentity(shader); }
    // The light records of the view being drawn.
    const std::deque<cKRDisplayListLight>& ViewLights() const { return mLighting.Lights(); }
    // The entries of the view being drawn, in order once sorted.
    const std::vector<cKRDisplayListEntry>& ViewEntries() const { return mEntries.All(); }

private:
    // The perf-switch listener; its counts are the display list's.
    class cPerfListener final : public cIKRMessageTarget2 {
    public:
        explicit cPerfListener(cKRDisplayList* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DoMessage(cIKRMessage2* message) override { return mOwner->OnPerfChanged(message); }

    private:
        cKRDisplayList* mOwner;
    };
    // What light nodes read of the view being drawn.
    class cViewRecord final : public cISGViewRecord {
    public:
        explicit cViewRecord(cKRDisplayList* owner) : mOwner(owner) {}
        cIDisplayList* GetDisplayList() override { return mOwner; }
        const tKRFrustumPlanes& GetFrustumPlanes() override { return mOwner->CurrentContext()->frustum; }
        const cKRTransform& GetViewTransform() override { return mOwner->CurrentContext()->inverseCameraTransform; }

    private:
        cKRDisplayList* mOwner;
    };
    // Hears the graphics system's current-device events.
    class cDeviceListener final : public cKRConnectable {
    public:
        explicit cDeviceListener(cKRDisplayList* owner) : mOwner(owner) {}
        void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
        void Forget() { mOwner = nullptr; }

    private:
        cKRDisplayList* mOwner;
    };

    ~cKRDisplayList() override;
    bool OnPerfChanged(cIKRMessage2* message);
    cKRRenderContext* CurrentContext() const { return mViews.Current(); }
    void ResetContext(cKRRenderContext* context);
    void ResetViewTables();
    void CopyViewer(cKRRenderContext* context, cIViewerRefNode* viewer);
    void TakeLightCache(cKRRenderContext* context, cIViewerRefNode* viewer);
    void CallNodesBack(cKRRenderContext* context);
    void RenderView(cKRRenderContext* context);
    // The material's shader for the context: the material manager's per-context cache.
    cIKRSceneGraphShader* ShaderFor(int32_t material, const cKRRenderShaderContext& shaderContext, bool precache,
                                    uint32_t bones, uint32_t morphs);
    float ProjectedDepth(const cKRBoundingBox& box, const cKRTransform& transform, const cKRRenderContext& context,
                         bool fromCentre) const;
    // Sets the entry's lights from the view's (cached when the switch allows).
    bool SelectLights(cKRDisplayListEntry& entry, const cKRBoundingBox& box, const cKRTransform& toCamera,
                      uint32_t mask, uint32_t value);
    void MakeQuad();
    void ListenToDevice();
    void StopListening();

    cIKRSceneGraphMaterialManager* mMaterialManager = nullptr;
    cKRDisplayListBuffers mBuffers;
    std::array<bool, kPerfCount> mPerf{true, true, true, true, true};
    bool mInScene = false;
    uint32_t mFrameNumber = 0;
    float mFrameTime = 0;
    cKRDisplayListSlots mSlots;
    // The statistics the display list counts itself; the lights' counts are the lighting's.
    std::array<uint32_t, kStatisticsCount> mStatistics{};
    cPerfListener mPerfListener;
    cViewRecord mViewRecord{this};
    cKRAutoRef<cDeviceListener> mDeviceListener;
    cIKRConnectable* mDeviceSource = nullptr;  // not counted

    // Views.
    cKRDisplayListViewStack mViews;
    cKRAutoRef<cIDisplayListRenderer> mDefaultRenderer;
    cKRAutoRef<cIGeometryParts> mQuad;
    // The view being drawn: its lights and entries, and the walk that calls its nodes
    // back (the instance or light node being called, -1: none).
    cKRDisplayListLighting mLighting;
    cKRDisplayListEntries mEntries;
    int32_t mCurrentInstance = -1;
    int32_t mCurrentLightNode = -1;
    // The frame dump.
    cKRDisplayListDump mDump;
};
