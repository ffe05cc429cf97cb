// A display-list view of 10,000 geometry parts (100 geometries of 100 parts, four shaders):
// the view's call-back, AddGeometry's entries, order A's sort and a renderer that draws
// nothing; against std::sort of the same 10,000 entry records by the same order in the
// same run. The device is a fake over the stand-in.
#include "BenchRatio.h"
#include "BenchStandInDevice.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"
#include "materials/displaylist/KRDisplayList.h"
#include "scenegraph/nodes/RenderableNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/tests/DrawItemFakes.h"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace {

using namespace nKRGraphic4;

// Geometries times parts gives the 10,000 entries that both benchmarks check for at their end.
constexpr uint32_t kGeometries = 100;
constexpr uint32_t kPartsEach = 100;
constexpr uint32_t kShaders = 4;

// Lets the dynamic vertex and index buffers be created by their class IDs.
class BenchClasses final : public cKRCOMDirector {
public:
    BenchClasses() : cKRCOMDirector(0x7e5d2d20) {
        AddClass(cDynamicVertexBuffer::kCLSID, &cDynamicVertexBuffer::Create);
        AddClass(cDynamicIndexBuffer::kCLSID, &cDynamicIndexBuffer::Create);
    }
};

using Device = sBenchStandInDevice;

// Built on the first call and never deleted, so nothing is torn down at process exit. Both
// benchmarks call it before they build a Scene, because TheMaterials() adds a service to the
// framework object and nothing else here sets one up.
Device& TheDevice() {
    static Device* const sDevice = new Device(new BenchClasses);
    return *sDevice;
}

// Materials i use shader i; nothing is recorded.
class BenchMaterials final : public drawitemtest::NullMaterialManager {
public:
    cIKRSceneGraphShader* GetShader(int32_t index, const cKRRenderShaderContext&, bool, uint32_t, uint32_t) override {
        // The remainder keeps every index inside the array: materials 0, 4, 8 and 12 share shader
        // 0, and material 7 gets shader 3. The context and the other arguments make no difference.
        return &shaders[size_t(index) % kShaders];
    }

    std::array<drawitemtest::FakeShader, kShaders> shaders;
};

// A scene-graph system with only the bench's material manager, through which material
// handles hold their indices.
class BenchSceneGraph final : public cKRSystemService, public cIKRSceneGraphSystem {
public:
    explicit BenchSceneGraph(cIKRSceneGraphMaterialManager* manager)
        : cKRSystemService(kServiceID, 200000), mManager(manager) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRSceneGraphSystem::kIID) return KRAnswerInterface<cIKRSceneGraphSystem>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both base classes bring reference counting; sending the calls to cKRSystemService keeps one
    // count, whichever interface a caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    std::vector<cIKRUnknown*> GetScenes() override { return {}; }
    cIKRPersistResourceFactory* GetResourceFactory() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return mManager; }
    cIKRSceneGraphTextureManager* GetTextureManager() override { return nullptr; }
    cIKRNameIndexRegistry* GetNameIndexRegistry() override { return nullptr; }
    cIKRSceneGraphNameRegistry* GetNameRegistry() override { return nullptr; }
    cIDisplayList* GetDisplayList() override { return nullptr; }
    cIKRCommandFileParser* GetCommandFileParser() override { return nullptr; }
    cIKRSceneGraphMaterialParser* GetMaterialParser() override { return nullptr; }
    cIKRLODManager* GetLODManager() override { return nullptr; }
    bool RegisterScene(cIKRUnknown*) override { return false; }
    uint32_t UnregisterScene(cIKRUnknown*) override { return 0; }

private:
    // A plain pointer without a reference; the manager from TheMaterials() is never deleted, so it
    // stays valid.
    cIKRSceneGraphMaterialManager* mManager;
};

// Creates the materials and registers the scene-graph system once for the process, so a second
// Scene does not add a second service.
BenchMaterials& TheMaterials() {
    static BenchMaterials* const sMaterials = [] {
        auto* materials = new BenchMaterials;
        for (uint32_t s = 0; s < kShaders; ++s) {
            // Serials fall as the index rises (50, 49, 48, 47), so sorting by serial puts shader 3
            // first and shader 0 last, and the sort cannot profit from index order.
            materials->shaders[s].serial = 50 - s;
            materials->shaders[s].SetPasses(1, 0, false);
        }
        KRGetFrameWorkObject()->AddSystemService(new BenchSceneGraph(materials));
        return materials;
    }();
    return *sMaterials;
}

// Hands its geometries to the display list when called back.
class BenchNode final : public cRenderableNodeT<cIRenderableNode> {
public:
    // The node has no real extent to give: both world boxes are default values, and it reports
    // itself infinite.
    bool IsInfinite() override { return true; }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform&) override { *out = {}; }
    void GetWorldBox(cKRBoundingBox* out) override { *out = {}; }
    bool IntersectsVolume(cIKRIntersectionVolume*, const cKRTransform&) override { return false; }
    bool IntersectsQuery(cIKRIntersectionVolume*) override { return false; }
    bool IntersectNearest(float*, cIKRIntersectionVolume*) override { return false; }
    bool AddToView(void*, char) override { return false; }
    bool Render(void* view, char) override {
        // The view arrives untyped and has to be a cKRRenderContext; its owner is the display list
        // that takes the geometries. One call submits 100 geometries of 100 parts.
        auto* context = static_cast<cKRRenderContext*>(view);
        for (auto& [geometry, submission] : geometries) context->owner->AddGeometry(geometry, submission);
        return true;
    }
    uint8_t GetRenderByte() override { return 0; }
    void GetClassInfo(cKRSerialClassInfo* out) override { out->mName = "cBenchNode"; }
    bool Read(cIKRPersistInputSerializer*) override { return false; }
    bool Write(cIKRPersistOutputSerializer*) override { return false; }

    // Neither the geometries nor the material arrays inside the submissions are owned here; the
    // Scene holds both and has to outlive any drawing of the node.
    std::vector<std::pair<cIGeometryParts*, sSGGeometrySubmission>> geometries;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

// Keeps what it was given the first time; draws nothing.
class NullRenderer final : public cKRUnknownOf<cIDisplayListRenderer> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    void BeginView(cKRRenderContext*) override {}
    void RenderEntries(cKRRenderContext*, cKRDisplayListEntry* entries, uint32_t count) override {
        // Copies just the first batch that is not empty, so later views pay for no more than this
        // test. Since nothing is appended, the size checks below also require that all 10,000
        // entries come in a single call.
        if (kept.empty()) kept.assign(entries, entries + count);
    }
    std::vector<cKRDisplayListEntry> kept;
};

// The view's scene: geometries whose parts spread over the materials (material i draws
// with shader i mod 4), in geometry serials out of order.
struct Scene {
    Scene() {
        node = cKRAutoRef<BenchNode>(new BenchNode);
        for (uint32_t g = 0; g < kGeometries; ++g) {
            auto& geometry = geometries.emplace_back(kPartsEach);
            // 37 and 100 share no factor, so the serials are all different but shuffled:
            // geometries 0, 1, 2 and 3 get 1000, 1037, 1074 and 1011.
            geometry.serial = 1000 + (g * 37) % kGeometries;
        }
        // Sized once, before any pointer into it is taken; growing it later would leave the
        // partMaterials pointers dangling.
        handles.resize(kGeometries * kPartsEach);
        // Spreads 13 materials so that neighbouring parts differ: parts 0 to 4 get materials 0, 7,
        // 1, 8 and 2, hence shaders 0, 3, 1, 0 and 2.
        for (uint32_t i = 0; i < handles.size(); ++i) handles[i].Attach(int32_t((i * 7) % 13));
        for (uint32_t g = 0; g < kGeometries; ++g) {
            sSGGeometrySubmission submission;
            submission.flags = cKRDisplayList::kGeometryUnlit;
            // Each geometry gets its own run of 100 handles: geometry 3 uses handles 300 to 399,
            // and its submission handle is 300.
            submission.partMaterials = handles.data() + g * kPartsEach;
            submission.partCount = kPartsEach;
            submission.handle = int32_t(g * kPartsEach);
            node->geometries.push_back({&geometries[g], submission});
        }
    }
    // Declared first so that the scene-graph system is registered before the constructor attaches
    // material handles, which need it.
    BenchMaterials& materials = TheMaterials();
    // A deque does not move its elements as it grows, so the addresses kept in the node stay good.
    std::deque<drawitemtest::RecordingGeometry> geometries;
    std::vector<cSGMaterialHandle> handles;
    cKRAutoRef<BenchNode> node;
};

// Draws one complete view. The instance has to be added between BeginView and EndView; the list
// then calls the node's Render, which adds the geometries.
void DrawView(cKRDisplayList* list, BenchNode* node) {
    list->BeginFrame(0.0f);
    list->BeginScene();
    list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    list->AddInstance(node, cKRTransform{}, {}, char(63));
    list->EndView(0, nullptr, 0);
    list->EndScene();
}

void BM_DisplayListView(benchmark::State& state) {
    TheDevice();
    Scene scene;
    cKRAutoRef<cKRDisplayList> list(new cKRDisplayList);
    list->SetMaterialManagerForTest(&scene.materials);
    cKRAutoRef<NullRenderer> renderer(new NullRenderer);
    list->SetDefaultRenderer(renderer.Get());
    // Times the whole path, from the call-back through the sort to the renderer; the list and the
    // scene are reused from one iteration to the next.
    for (auto _ : state) DrawView(list.Get(), scene.node.Get());
    if (renderer->kept.size() != size_t(kGeometries) * kPartsEach) state.SkipWithError("not every part became an entry");
}

// Draws one view outside the timing to obtain real entry records, then times std::sort alone on
// copies of them.
void BM_StdSortReference(benchmark::State& state) {
    TheDevice();
    Scene scene;
    cKRAutoRef<cKRDisplayList> list(new cKRDisplayList);
    list->SetMaterialManagerForTest(&scene.materials);
    cKRAutoRef<NullRenderer> renderer(new NullRenderer);
    list->SetDefaultRenderer(renderer.Get());
    DrawView(list.Get(), scene.node.Get());
    // The same records, in the order they were added (by slot).
    std::vector<cKRDisplayListEntry> records = renderer->kept;
    // Undoes the list's own sort; otherwise std::sort would be handed input that is already in
    // order.
    std::sort(records.begin(), records.end(), [](const cKRDisplayListEntry& a, const cKRDisplayListEntry& b) {
        return a.globalPartIndex < b.globalPartIndex;
    });
    std::vector<cKRDisplayListEntry> work;
    for (auto _ : state) {
        // Restores the unsorted order for each iteration, since the sort works in place. The copy
        // is part of the measured time, but work keeps its capacity, so it allocates just once.
        work = records;
        // Compares layer, shader serial, geometry serial and part index, in that order. Geometry
        // serials are unique, so no two parts tie and the result does not depend on std::sort
        // being unstable.
        std::sort(work.begin(), work.end(), [](const cKRDisplayListEntry& a, const cKRDisplayListEntry& b) {
            if (a.layer != b.layer) return a.layer < b.layer;
            const uint32_t sa = a.shader->GetCreationSerial(), sb = b.shader->GetCreationSerial();
            if (sa != sb) return sa < sb;
            const uint32_t ga = a.geometry->GetCreationSerial(), gb = b.geometry->GetCreationSerial();
            if (ga != gb) return ga < gb;
            return a.partIndex < b.partIndex;
        });
        benchmark::DoNotOptimize(work.data());
    }
    if (records.size() != size_t(kGeometries) * kPartsEach) state.SkipWithError("not every part became an entry");
}

}  // namespace

BENCHMARK(BM_DisplayListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortReference)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_DisplayListView", "BM_StdSortReference"}});
}
