#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"
#include "scenegraph/persist/SGDisplayListInterfaces.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class cIKRMessage2;
struct cKRRenderContext;
class cIKRSceneGraphMaterialManager;
namespace nKRGraphic4 {
class cIDynamicIndexBuffer;
class cIDynamicVertexBuffer;
}

// The display list's bookkeeping: frames, part slots, the perf switches that follow their
// properties, the statistics and the dynamic vertex and index buffers kept for the
// current device. (Views, entries and drawing build on the shaders.)
class cKRDisplayList final : public cKRUnknownOf<cIDisplayList> {
public:
    static constexpr uint32_t kDefaultVertexKB = 600;
    static constexpr uint32_t kDefaultIndexKB = 100;
    static constexpr uint32_t kVertexKBMask = 0xFFFFFF;
    static constexpr uint32_t kBytesPerKB = 1024;
    // Part-slot marks: free, in use; other values link a release chain (-1 ends it).
    static constexpr int32_t kSlotFree = -2;
    static constexpr int32_t kSlotUsed = -3;
    static constexpr int32_t kChainEnd = -1;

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
    uint32_t GetPartSlotCount() override { return uint32_t(mSlots.size()); }
    uint32_t GetFrameNumber() override { return mFrameNumber; }
    uint32_t GetFrameStamp() override { return mFrameNumber; }
    // Views and the frame's lights are not collected yet: no view is being collected, so
    // light reference nodes count 0 and every light is refused.
    int32_t RecordLightRefNode(cIRenderableNode*, char) override { return 0; }
    int32_t RecordViewerRefNode(cIRenderableNode*, char) override { return 0; }
    int32_t AddLight(cILight*, const cKRTransform&, cILightRefNode*) override { return kNoLight; }
    // Nor are instances and their geometry: with no view being collected nothing is added.
    void AddInstance(cIRenderableNode*, const cKRTransform&, const Vector3f&, char) override {}
    int32_t AddGeometry(cIGeometryParts*, const sSGGeometrySubmission&) override { return 0; }
    static constexpr int32_t kNoLight = -1;
    // Scenes and views are opened and closed; a view's entries are not gathered yet, so
    // ending one draws nothing. A view beyond the pool of render contexts is not opened.
    void BeginScene() override;
    void EndScene() override;
    cKRRenderContext* BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height, float minZ,
                                float maxZ, const cKRTransform& camera, const Matrix4f& projection,
                                const Matrix4f& adjustment) override;
    void EndView(uint32_t count, const cSGMaterialHandle* materials, int32_t firstIndex) override;
    void DrawView(uint32_t count, const cSGMaterialHandle* materials, int32_t materialListId) override {
        EndView(count, materials, materialListId);
    }
    // A material list is a run of part slots: its full-target entries key the light cache
    // like any part.
    int32_t ReallocateMaterialList(int32_t listId, uint32_t oldCount, uint32_t newCount) override {
        return ReallocatePartSlots(listId, oldCount, newCount);
    }
    void FreeMaterialList(int32_t listId, uint32_t count) override { ReleasePartSlots(listId, count); }
    static constexpr uint32_t kDefaultRenderContexts = 2;
    // The number of views open now.
    uint32_t GetOpenViewCount() const { return uint32_t(mOpenViews.size()); }

    bool GetPerfSwitch(ePerfSwitch which) const { return mPerf[which]; }
    float GetFrameTime() const { return mFrameTime; }
    bool AreBuffersReady() const { return mBuffersReady; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() const { return mMaterialManager; }
    nKRGraphic4::cIDynamicVertexBuffer* GetVertexBuffer(uint32_t i) const { return mVertexBuffers[i].Get(); }
    nKRGraphic4::cIDynamicIndexBuffer* GetIndexBuffer(uint32_t i) const { return mIndexBuffers[i].Get(); }
    // The slot table itself, for tests.
    const std::vector<int32_t>& Slots() const { return mSlots; }
    void SetSlotsForTest(std::vector<int32_t> slots) { mSlots = std::move(slots); }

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
    // Makes the four buffer objects (first time) and binds them to the current device.
    void RemakeBuffers();
    void ListenToDevice();
    void StopListening();

    cIKRSceneGraphMaterialManager* mMaterialManager = nullptr;
    uint32_t mVertexBytes = kDefaultVertexKB * kBytesPerKB;
    uint32_t mIndexBytes = kDefaultIndexKB * kBytesPerKB;
    std::array<cKRAutoRef<nKRGraphic4::cIDynamicVertexBuffer>, 2> mVertexBuffers;
    std::array<cKRAutoRef<nKRGraphic4::cIDynamicIndexBuffer>, 2> mIndexBuffers;
    std::array<bool, kPerfCount> mPerf{true, true, true, true, true};
    bool mBuffersReady = false;
    bool mInScene = false;
    uint32_t mFrameNumber = 0;
    float mFrameTime = 0;
    std::vector<int32_t> mSlots;
    // Heads of the slots released in this frame and in the one before.
    int32_t mReleasedNow = kChainEnd;
    int32_t mReleasedBefore = kChainEnd;
    std::array<uint32_t, kStatisticsCount> mStatistics{};
    // The pool of view records, one per nesting level, and the views open, innermost last.
    std::vector<std::unique_ptr<cKRRenderContext>> mRenderContexts;
    std::vector<cKRRenderContext*> mOpenViews;
    cPerfListener mPerfListener;
    cKRAutoRef<cDeviceListener> mDeviceListener;
    cIKRConnectable* mDeviceSource = nullptr;  // not counted
};
