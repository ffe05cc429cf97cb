// The display list's views: entries from geometry, their orders, the perf switches, the
// light choice and the frame dump.
#include "materials/tests/MaterialTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "framework/text/KRAnyValue.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "materials/displaylist/KRDisplayList.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/RenderableNode.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/tests/ViewerTestSupport.h"
#include "scenegraph/tests/DrawItemFakes.h"
#include "scenegraph/drawing/SGDrawKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace materialtest;

namespace {

// A renderable node that hands its geometry to the display list when called back.
class DLTestNode final : public cRenderableNodeT<cIRenderableNode> {
public:
    static cKRAutoRef<DLTestNode> Make() { return cKRAutoRef<DLTestNode>(new DLTestNode); }
    bool IsInfinite() override { return false; }
    // Both forms return the same cube and ignore the transform, so the bounds of an instance do
    // not depend on where a test places it.
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform&) override { *out = {{-1, -1, -1}, {1, 1, 1}}; }
    void GetWorldBox(cKRBoundingBox* out) override { *out = {{-1, -1, -1}, {1, 1, 1}}; }
    bool IntersectsVolume(cIKRIntersectionVolume*, const cKRTransform&) override { return false; }
    bool IntersectsQuery(cIKRIntersectionVolume*) override { return false; }
    bool IntersectNearest(float*, cIKRIntersectionVolume*) override { return false; }
    bool AddToView(void*, char) override { return false; }
    // The list passes its render context as the untyped view. The context's owner leads back to
    // the list, so the node needs no pointer of its own to it.
    bool Render(void* view, char) override {
        auto* context = static_cast<cKRRenderContext*>(view);
        // Geometries are handed over in vector order. Tests put them in an order other than the
        // expected one, so that the list's sort has something to do.
        for (auto& [geometry, submission] : geometries) context->owner->AddGeometry(geometry, submission);
        return true;
    }
    uint8_t GetRenderByte() override { return 0; }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cDLTestNode";
        out->mTag = 0x7e5a0777;
        out->mVersion = 1;
    }
    bool Read(cIKRPersistInputSerializer*) override { return false; }
    bool Write(cIKRPersistOutputSerializer*) override { return false; }

    // The geometry pointers are raw, and a submission points at handles, bones and part flags kept
    // elsewhere. The test has to keep all of them alive for as long as it draws frames.
    std::vector<std::pair<cIGeometryParts*, sSGGeometrySubmission>> geometries;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

// A viewer that opens a view of its own (drawing its instance) when the view it is listed
// in calls it back.
class DLNestedViewer final : public cViewerRefNodeBaseT<cIViewerRefNode> {
public:
    static cKRAutoRef<DLNestedViewer> Make() { return cKRAutoRef<DLNestedViewer>(new DLNestedViewer); }
    // Called while another view is still open, this opens a second one on the same list, so two
    // render contexts are in use at once. Its own EndView draws the nested content before control
    // returns to the outer view.
    bool Render(void* view, char) override {
        cIDisplayList* list = static_cast<cKRRenderContext*>(view)->owner;
        if (!list->BeginView(this, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity()))
            return false;
        for (cILightRefNode* light : lights) list->RecordLightRefNode(light, char(63));
        if (instance) list->AddInstance(instance, cKRTransform{}, {}, char(63));
        list->EndView(0, nullptr, 0);
        return true;
    }
    void GetClassInfo(cKRSerialClassInfo* out) override { out->mName = "cDLNestedViewer"; }
    bool Read(cIKRPersistInputSerializer*) override { return false; }
    bool Write(cIKRPersistOutputSerializer*) override { return false; }
    cIRenderableNode* instance = nullptr;
    std::vector<cILightRefNode*> lights;  // listed in its view before the instance

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

// Records the entries it is given, in order.
class SpyRenderer final : public cKRUnknownOf<cIDisplayListRenderer> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    void BeginView(cKRRenderContext*) override { ++views; }
    void RenderEntries(cKRRenderContext* context, cKRDisplayListEntry* entries, uint32_t count) override {
        // The entries are copied and replace those of the view before, so drawn, lightNodes and
        // ambients describe the last view alone. With nested views that is the outer one.
        drawn.assign(entries, entries + count);
        lightNodes.assign(count, {});
        ambients.assign(count, {});
        for (uint32_t i = 0; i < count; ++i) {
            // Unlike drawn, this list is not reset here and grows over views and frames. A test
            // that compares it draws one frame or clears it first.
            drawnGeometries.push_back(entries[i].geometry);
            // Light lists live only while the view is drawn: read them now.
            if (!entries[i].lights) continue;
            const cKRDisplayListLight* const* lights = KRLightListLights(entries[i].lights);
            // The field of the last light type holds the count of all the entry's lights, so it
            // bounds the pointer array whatever the types in it.
            for (uint32_t l = 0; l < entries[i].context.GetLightField(kKRLastLightType); ++l)
                lightNodes[i].push_back(lights[l]->node);
            viewLightNodes.push_back(lightNodes[i]);
            const float* ambient = KRLightListAmbient(entries[i].lights);
            ambients[i] = {ambient[0], ambient[1], ambient[2]};
        }
        // The renderer adds its own count to the context. The test that reads kEntriesDrawn as 4
        // with this spy in place depends on it.
        context->entriesDrawn += count;
    }
    uint32_t views = 0;
    std::vector<cKRDisplayListEntry> drawn;
    std::vector<cIGeometryParts*> drawnGeometries;  // over every view, in drawing order
    std::vector<std::vector<cILightRefNode*>> lightNodes;  // per entry of the last view
    std::vector<std::vector<cILightRefNode*>> viewLightNodes;  // per lit entry of every view, in drawing order
    // Holds one colour per entry of the last view. An entry without a light list keeps zeros, so
    // check its lights pointer before reading a zero as a black ambient.
    std::vector<std::array<float, 3>> ambients;
};

// The tests run the real display list between fakes: DLTestNode feeds geometry in, the manager
// maps material indices 0 to 3 to the four fake shaders, and the spy takes the sorted entries out.
// Settings changed on the shaders or properties hold for the frames drawn afterwards.
class DisplayListViewTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        // Material handles hold indices through the system's material manager.
        AddSceneGraphSystem();
        ASSERT_TRUE(mFrameWork->StartServices(1));
        UseDevice(true);
        list = cKRAutoRef<cKRDisplayList>(new cKRDisplayList);
        // The event is sent after the list is made, so that the list is there to receive it. Event
        // 1 announces a usable device, and the buffers have to be ready before the first frame.
        system->SendDeviceEvent(1);
        ASSERT_TRUE(list->AreBuffersReady());
        list->Init();
        list->SetMaterialManagerForTest(&manager);
        spy = cKRAutoRef<SpyRenderer>(new SpyRenderer);
        list->SetDefaultRenderer(spy.Get());
        for (size_t i = 0; i < shaders.size(); ++i) {
            // Material i gets shader serial 10 + i, so material 0 sorts before material 1. The
            // second argument of SetPasses is the layer: all four start in layer 0, and tests move
            // shaders to layer 1 or -2.
            shaders[i].serial = uint32_t(10 + i);
            shaders[i].SetPasses(1, 0, false);
        }
        manager.byMaterial = {&shaders[0], &shaders[1], &shaders[2], &shaders[3]};
    }
    void TearDown() override {
        // The list is shut down and released while the services still run, since it follows
        // properties of the property service from Init to Shutdown.
        list->Shutdown();
        list = {};
        mFrameWork->StopServices(1);
        MaterialFixture::TearDown();
    }
    // One frame with one view of every node, all inside the frustum.
    void DrawFrame(std::vector<DLTestNode*> nodes, cKRRenderContext** opened = nullptr) {
        // The calls nest: frame, scene, view, then instances. AddInstance only lists content;
        // sorting and drawing happen in EndView, so a test reads the spy after this returns.
        list->BeginFrame(0.0f);
        list->BeginScene();
        cKRRenderContext* context =
            list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
        ASSERT_NE(context, nullptr);
        if (opened) *opened = context;
        for (DLTestNode* node : nodes) list->AddInstance(node, cKRTransform{}, {}, char(63));
        list->EndView(0, nullptr, 0);
        list->EndScene();
    }
    // A frame with one view of the viewer: its light nodes, then its instances.
    void DrawLitFrame(cIViewerRefNode* viewer, std::vector<cILightRefNode*> lights, std::vector<DLTestNode*> nodes) {
        // Unlike DrawFrame, this passes a viewer. The list keeps light choices per viewer, so
        // drawing the same one again in the next frame can reuse them, while a new viewer starts
        // without any.
        list->BeginFrame(0.0f);
        list->BeginScene();
        ASSERT_NE(list->BeginView(viewer, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(),
                                  Matrix4f::Identity()),
                  nullptr);
        for (cILightRefNode* light : lights) list->RecordLightRefNode(light, char(63));
        for (DLTestNode* node : nodes) list->AddInstance(node, cKRTransform{}, {}, char(63));
        list->EndView(0, nullptr, 0);
        list->EndScene();
    }
    static cKRAutoRef<cILightRefNode> LightNode(cILight* light) {
        cKRAutoRef<cILightRefNode> node;
        EXPECT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, node.Receive()));
        node->SetLight(light);
        node->AddRenderGroups(1);  // shares the instances' group
        return node;
    }
    // The light is made by class id and then cast to T. The id has to be that of T, as in
    // NewLight<cPointLight>(cPointLight::kCLSID, ...), because the cast result is used at once.
    template <class T>
    static cKRAutoRef<T> NewLight(uint32_t classId, const Vector3f& colour) {
        cKRAutoRef<cILight> light;
        EXPECT_TRUE(KRCreateInstance(classId, light.Receive()));
        cKRAutoRef<T> typed(dynamic_cast<T*>(light.Get()));
        typed->SetColor(colour);
        typed->SetDiffuseScale(1);
        return typed;
    }
    std::array<uint32_t, cIDisplayList::kStatisticsCount> Statistics() {
        std::array<uint32_t, cIDisplayList::kStatisticsCount> words{};
        list->GetStatistics(words.data(), true);
        return words;
    }

    // A submission of the materials (handles attached to raw indices), slots from handle.
    sSGGeometrySubmission Submit(const std::vector<int32_t>& materials, int32_t handle, uint32_t flags = 1) {
        // Each call gets its own handle vector. Adding to the end of a deque does not move the
        // elements already there, so earlier submissions keep valid pointers.
        auto& handles = handleLists.emplace_back();
        for (int32_t m : materials) {
            cSGMaterialHandle& h = handles.emplace_back();
            // A negative material leaves the handle empty. The part then makes no entry, but it
            // still counts in partCount and keeps its slot.
            if (m >= 0) h.Attach(m);
        }
        sSGGeometrySubmission submission;
        // The tests about lights pass flags 0. In the golden scene below, the mesh submitted with
        // 0 lists the point light, while the quads submitted with 1 list no lights.
        submission.flags = flags;
        // The pointer is taken after the loop, since each added handle may move the vector's
        // storage.
        submission.partMaterials = handles.data();
        submission.partCount = uint32_t(materials.size());
        // The handle is the slot of part 0 and later parts follow it: with handle 100, part 2 has
        // slot 102.
        submission.handle = handle;
        return submission;
    }

    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cKRDisplayList> list;
    cKRAutoRef<SpyRenderer> spy;
    drawitemtest::RecordingMaterialManager manager;
    std::array<drawitemtest::FakeShader, 4> shaders;
    std::deque<std::vector<cSGMaterialHandle>> handleLists;
};

// Parts whose boxes lie at depth z (the identity projection: depth = z).
void DLSetDepths(drawitemtest::RecordingGeometry& geometry, std::vector<float> depths) {
    // Each box is flat in z, so its nearest corner and its centre have the same depth and a test
    // need not care which one is used. There may not be more depths than parts.
    for (size_t i = 0; i < depths.size(); ++i) geometry.description.parts[i].box = {{0, 0, depths[i]}, {1, 1, depths[i]}};
}

TEST_F(DisplayListViewTest, OpaqueEntriesGoByShaderGeometryAndPartAndMaterialMinusOneKeepsIndices) {
    drawitemtest::RecordingGeometry first(3), second(2);
    first.serial = 2;
    second.serial = 1;
    auto node = DLTestNode::Make();
    // The first geometry has the greater serial, 2, although it is submitted first, so neither
    // submission order nor slot order matches the expected result. Its part 1 is empty: slot 101
    // gives no entry, and part 2 still has slot 102.
    node->geometries = {{&first, Submit({0, -1, 1}, 100)}, {&second, Submit({1, 0}, 200)}};
    DrawFrame({node.Get()});
    struct sExpected {
        uint32_t shader, geometry, part, slot;
    };
    const std::vector<sExpected> expected{{11, 1, 0, 200}, {11, 2, 2, 102}, {10, 1, 1, 201}, {10, 2, 0, 100}};
    // Shader serial 10 (material 0) sorts before 11: the table lists by material, sorted below.
    std::vector<sExpected> sorted = expected;
    // The tie compares shader first, then geometry, then part. The sorted slots are 201, 100, 200,
    // 102: shader 10 with geometry 1 and then 2, followed by shader 11 in the same way.
    std::sort(sorted.begin(), sorted.end(), [](const sExpected& a, const sExpected& b) {
        return std::tie(a.shader, a.geometry, a.part) < std::tie(b.shader, b.geometry, b.part);
    });
    ASSERT_EQ(spy->drawn.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spy->drawn[i].shader->GetCreationSerial(), sorted[i].shader);
        EXPECT_EQ(spy->drawn[i].geometry->GetCreationSerial(), sorted[i].geometry);
        EXPECT_EQ(spy->drawn[i].partIndex, sorted[i].part);
        EXPECT_EQ(spy->drawn[i].globalPartIndex, sorted[i].slot);
    }
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[cKRDisplayList::kEntriesDrawn], 4u);
}

TEST_F(DisplayListViewTest, AlphaEntriesGoBackToFrontAndKeysOneAndTwoAtEqualDepthEndKeyOneFirst) {
    // Layer 1 makes the entries of material 2 alpha entries, which go by depth and not by shader
    // and geometry.
    shaders[2].SetPasses(1, 1, false);
    drawitemtest::RecordingGeometry nearer(1), farther(1), keyed(2);
    DLSetDepths(nearer, {0.2f});
    DLSetDepths(farther, {0.6f});
    DLSetDepths(keyed, {0.4f, 0.4f});
    // The group flags 1 and 2 come back as the entries' alphaSortKey. Both parts lie at 0.4, so
    // depth cannot separate them and the key decides: farther 0.6, key 1, key 2, nearer 0.2.
    keyed.description.parts[0].groupFlags = 1;
    keyed.description.parts[1].groupFlags = 2;
    auto node = DLTestNode::Make();
    node->geometries = {{&nearer, Submit({2}, 0)}, {&keyed, Submit({2, 2}, 1)}, {&farther, Submit({2}, 3)}};
    DrawFrame({node.Get()});
    ASSERT_EQ(spy->drawn.size(), 4u);
    EXPECT_EQ(spy->drawn[0].geometry, &farther);
    EXPECT_EQ(spy->drawn[1].geometry, &keyed);
    EXPECT_EQ(spy->drawn[1].alphaSortKey, 1);
    EXPECT_EQ(spy->drawn[2].alphaSortKey, 2);
    EXPECT_EQ(spy->drawn[3].geometry, &nearer);
    EXPECT_FLOAT_EQ(spy->drawn[3].depth, 0.2f);
}

TEST_F(DisplayListViewTest, WithRenderPartsOffEntriesAreSortedAndDumpedButNotDrawn) {
    properties->SetProperty("perfRenderParts", AnyBoolean(false));
    drawitemtest::RecordingGeometry geometry(2);
    auto node = DLTestNode::Make();
    // Material 1 comes first in submission, so the dump shows handle 0 before handle 1 only if the
    // entries were sorted even though nothing is drawn.
    node->geometries = {{&geometry, Submit({1, 0}, 0)}};
    const std::string path = std::string(::testing::TempDir()) + "dl_parts_off.txt";
    ASSERT_TRUE(list->StartFrameDump(path.c_str(), 1));
    DrawFrame({node.Get()});
    EXPECT_EQ(spy->views, 0u);
    std::stringstream text;
    // The file is read while the list still exists, so the dump has to be complete on disk once
    // its one counted frame has ended.
    text << std::ifstream(path).rdbuf();
    const std::string dumped = text.str();
    // Sorted: shader 10 (material 0, part 1) before shader 11 (material 1, part 0).
    const size_t first = dumped.find("Handle: 0"), second = dumped.find("Handle: 1");
    EXPECT_NE(dumped.find("Num geom parts: 2"), std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // The words start at 1, so the zeros checked below show that GetStatistics wrote them.
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {1, 1, 1, 1, 1, 1};
    list->GetStatistics(statistics, false);
    for (uint32_t word : statistics) EXPECT_EQ(word, 0u);
}

TEST_F(DisplayListViewTest, SkinningOffLeavesNoBoneBitsAndTheInstanceTransform) {
    drawitemtest::RecordingGeometry geometry(1);
    geometry.description.boneCount = 1;
    geometry.description.parts[0].boneCount = 1;
    // The part keeps just the address of its bone index, so the value has to outlive the frames
    // drawn below.
    static const uint32_t kBoneIndex = 0;
    geometry.description.parts[0].boneIndices = &kBoneIndex;
    const cKRRigidTransform bone{};
    auto node = DLTestNode::Make();
    // Skinning needs both the flag in the submission and the bones pointer; the geometry and its
    // part each declare one bone to match, which gives a pose count of 1.
    sSGGeometrySubmission submission = Submit({0}, 0, 1 | cKRDisplayList::kGeometrySkinned);
    submission.bones = &bone;
    node->geometries = {{&geometry, submission}};
    DrawFrame({node.Get()});
    ASSERT_EQ(spy->drawn.size(), 1u);
    EXPECT_EQ(spy->drawn[0].context.GetPoseCount(), 1u);
    EXPECT_NE(spy->drawn[0].context.words[2] & cKRRenderShaderContext::kFlagSkinning, 0u);
    // The switch takes effect for the next frame without resubmitting anything: the same node and
    // the same bones are now drawn as an unskinned part.
    properties->SetProperty("perfEnableSkinning", AnyBoolean(false));
    DrawFrame({node.Get()});
    ASSERT_EQ(spy->drawn.size(), 1u);
    EXPECT_EQ(spy->drawn[0].context.GetPoseCount(), 0u);
    EXPECT_EQ(spy->drawn[0].context.words[2] & cKRRenderShaderContext::kFlagSkinning, 0u);
    // The addresses are compared, not the values: without skinning the entry points at its
    // instance's own transform. The bone is default constructed, so equal values would prove
    // little.
    EXPECT_EQ(spy->drawn[0].transform, &spy->drawn[0].instance->transform);
}

TEST_F(DisplayListViewTest, PixelViewportHalvesRoundDown) {
    device->renderTargetSize = {64, 32};
    const nKRGraphic4::sRenderTargetSize size = device->GetRenderTargetSize();
    list->BeginScene();
    // On the 64 by 32 target these origins are exactly 2.5 and 3.5 pixels. Rounding down gives 2
    // and 3; rounding halves up would give 3 and 4, and rounding them to even 2 and 4, so the pair
    // tells the three rules apart.
    cKRRenderContext* context = list->BeginView(nullptr, 2.5f / float(size.width), 3.5f / float(size.height), 1, 1,
                                                0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->pixelViewport.x, 2);
    EXPECT_EQ(context->pixelViewport.y, 3);
    list->EndView(0, nullptr, 0);
    list->EndScene();
}

TEST_F(DisplayListViewTest, AStaticSceneReusesItsLightsFromTheSecondFrameAndAViewerSkippingAFrameStartsAfresh) {
    auto viewer = viewertest::TestViewerNode::Make();
    cKRAutoRef<cPointLight> point = NewLight<cPointLight>(cPointLight::kCLSID, {1, 1, 1});
    point->SetRange(10);
    cKRAutoRef<cILightRefNode> lightNode = LightNode(point.Get());
    drawitemtest::RecordingGeometry geometry(1);
    auto node = DLTestNode::Make();
    node->geometries = {{&geometry, Submit({0}, 4, 0)}};
    struct sFrame {
        // Each row gives one frame: whether the viewer is drawn, then the cached and chosen
        // counts. Frame 0 chooses and frames 1 and 2 reuse. Frame 3 skips the viewer, so frame 4
        // has to choose again although nothing in the scene changed, and frame 5 reuses that
        // choice.
        bool drawn;
        uint32_t cached, chosen;
    } frames[] = {{true, 0, 1}, {true, 1, 0}, {true, 1, 0}, {false, 0, 0}, {true, 0, 1}, {true, 1, 0}};
    for (size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        if (frames[f].drawn) {
            DrawLitFrame(viewer.Get(), {lightNode.Get()}, {node.Get()});
            ASSERT_EQ(spy->drawn.size(), 1u);
            EXPECT_EQ(spy->drawn[0].context.GetLightCount(kSGLightPoint), 1u);
            ASSERT_NE(spy->drawn[0].lights, nullptr);
        } else {
            // The frame count advances without a view, so the viewer's last choice is two frames
            // old when it is drawn again.
            list->BeginFrame(0.0f);
        }
        const auto words = Statistics();
        EXPECT_EQ(words[cKRDisplayList::kCachedLights], frames[f].cached);
        EXPECT_EQ(words[cKRDisplayList::kChosenLights], frames[f].chosen);
    }
    // Without caching every frame chooses anew.
    properties->SetProperty("perfLightCaching", AnyBoolean(false));
    // The frame before this one reused its lights, so a chosen count of 1 here comes from the
    // switch and not from a cold cache.
    DrawLitFrame(viewer.Get(), {lightNode.Get()}, {node.Get()});
    const auto words = Statistics();
    EXPECT_EQ(words[cKRDisplayList::kCachedLights], 0u);
    EXPECT_EQ(words[cKRDisplayList::kChosenLights], 1u);
}

// A viewer drawn inside the view of another keeps its own light cache: the same node (the
// same part slot) lit by one lamp in each view reuses each view's own choice from the
// second frame on.
TEST_F(DisplayListViewTest, NestedViewersCacheTheirOwnLightChoicesForTheSameSlot) {
    auto outer = viewertest::TestViewerNode::Make();
    auto nested = DLNestedViewer::Make();
    std::vector<cKRAutoRef<cPointLight>> points;
    std::vector<cKRAutoRef<cILightRefNode>> lamps;
    for (int i = 0; i < 2; ++i) {
        points.push_back(NewLight<cPointLight>(cPointLight::kCLSID, {1, 1, 1}));
        points.back()->SetRange(10);
        lamps.push_back(LightNode(points.back().Get()));
    }
    drawitemtest::RecordingGeometry geometry(1);
    auto node = DLTestNode::Make();
    node->geometries = {{&geometry, Submit({0}, 4, 0)}};
    // The same node, and so the same slot 4, is drawn in both views with a different lamp in each.
    // With one cache for both, each view would find the other's lamp under that slot.
    nested->instance = node.Get();
    nested->lights = {lamps[1].Get()};
    struct sFrame {
        // The counts cover both views of a frame: two fresh choices in frame 0, then two reused
        // ones.
        uint32_t cached, chosen;
    } frames[] = {{0, 2}, {2, 0}, {2, 0}};
    for (size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        // The spy collects this list over all views, so it is cleared to hold just the two views
        // of the current frame.
        spy->viewLightNodes.clear();
        list->BeginFrame(0.0f);
        list->BeginScene();
        ASSERT_NE(list->BeginView(outer.Get(), 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(),
                                  Matrix4f::Identity()),
                  nullptr);
        // The nested viewer is recorded in the outer view and called back from there; the test
        // does not open its view itself.
        list->RecordViewerRefNode(nested.Get(), 0);
        list->RecordLightRefNode(lamps[0].Get(), char(63));
        list->AddInstance(node.Get(), cKRTransform{}, {}, char(63));
        list->EndView(0, nullptr, 0);
        list->EndScene();
        // The nested view is drawn first.
        const std::vector<std::vector<cILightRefNode*>> expected{{lamps[1].Get()}, {lamps[0].Get()}};
        EXPECT_EQ(spy->viewLightNodes, expected);
        const auto words = Statistics();
        EXPECT_EQ(words[cKRDisplayList::kCachedLights], frames[f].cached);
        EXPECT_EQ(words[cKRDisplayList::kChosenLights], frames[f].chosen);
    }
}

TEST_F(DisplayListViewTest, NineEqualPointLightsGiveTheSameEightEveryFrameWhateverTheOrder) {
    auto viewer = viewertest::TestViewerNode::Make();
    std::vector<cKRAutoRef<cPointLight>> points;
    std::vector<cKRAutoRef<cILightRefNode>> nodes;
    for (int i = 0; i < 9; ++i) {
        // One light more than the eight a part can take, all with the same colour, range and
        // place, so their strength cannot decide which one is left out.
        points.push_back(NewLight<cPointLight>(cPointLight::kCLSID, {1, 1, 1}));
        points.back()->SetRange(10);
        nodes.push_back(LightNode(points.back().Get()));
    }
    // The eight made last: the greatest creation serials.
    std::vector<cILightRefNode*> expected;
    // Nodes are expected from index 8 down to 1, the latest made first; node 0, the first made, is
    // the one dropped.
    for (int i = 8; i >= 1; --i) expected.push_back(nodes[size_t(i)].Get());
    drawitemtest::RecordingGeometry geometry(1);
    auto node = DLTestNode::Make();
    node->geometries = {{&geometry, Submit({0}, 0, 0)}};
    // The fixed seed makes the shuffles repeat from run to run, so a failure can be reproduced.
    std::mt19937 random(138);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<cILightRefNode*> order;
        for (auto& n : nodes) order.push_back(n.Get());
        std::shuffle(order.begin(), order.end(), random);
        DrawLitFrame(viewer.Get(), order, {node.Get()});
        ASSERT_EQ(spy->drawn.size(), 1u);
        ASSERT_EQ(spy->drawn[0].context.GetLightCount(kSGLightPoint), 8u);
        EXPECT_EQ(spy->lightNodes[0], expected);
    }
}

TEST_F(DisplayListViewTest, ABlackAmbientLightAloneGivesNoLightList) {
    auto viewer = viewertest::TestViewerNode::Make();
    cKRAutoRef<cAmbientLight> black = NewLight<cAmbientLight>(cAmbientLight::kCLSID, {0, 0, 0});
    cKRAutoRef<cAmbientLight> grey = NewLight<cAmbientLight>(cAmbientLight::kCLSID, {0.5f, 0.25f, 0});
    drawitemtest::RecordingGeometry geometry(1);
    auto node = DLTestNode::Make();
    node->geometries = {{&geometry, Submit({0}, 0, 0)}};
    cKRAutoRef<cILightRefNode> blackNode = LightNode(black.Get());
    // The black light is recorded like any other, yet the entry has no light list and its count
    // words stay 0, the same as for a part without lights.
    DrawLitFrame(viewer.Get(), {blackNode.Get()}, {node.Get()});
    ASSERT_EQ(spy->drawn.size(), 1u);
    EXPECT_EQ(spy->drawn[0].lights, nullptr);
    EXPECT_EQ(spy->drawn[0].context.words[0], 0u);
    EXPECT_EQ(spy->drawn[0].context.words[1], 0u);
    // Another viewer (no cached choice) sees a grey one too.
    auto other = viewertest::TestViewerNode::Make();
    cKRAutoRef<cILightRefNode> greyNode = LightNode(grey.Get());
    // The black light is listed along with the grey one and adds nothing, so the ambient colour
    // read back is the grey light's own 0.5 and 0.25.
    DrawLitFrame(other.Get(), {blackNode.Get(), greyNode.Get()}, {node.Get()});
    ASSERT_EQ(spy->drawn.size(), 1u);
    ASSERT_NE(spy->drawn[0].lights, nullptr);
    EXPECT_FLOAT_EQ(spy->ambients[0][0], 0.5f);
    EXPECT_FLOAT_EQ(spy->ambients[0][1], 0.25f);
}

// The viewer has mode 1 and value 3. Part 0 has the same value 3 and fails; part 1 has 4 and
// passes. Part 2 has 5, which also differs, but its mask is 0 and shares no bit with the viewer's,
// so it fails before the values count.
TEST_F(DisplayListViewTest, LayerModeOneDrawsOnlyPartsOfAnotherValue) {
    auto viewer = viewertest::TestViewerNode::Make();
    viewer->SetRenderByte(1);  // the view's layer mode
    viewer->SetRenderGroupID(3);
    drawitemtest::RecordingGeometry geometry(3);
    const std::vector<sShapePartFlags> layers{{1, 3}, {1, 4}, {0, 5}};  // same value, other value, no mask bit
    auto node = DLTestNode::Make();
    sSGGeometrySubmission submission = Submit({0, 0, 0}, 0);
    submission.partFlags = layers.data();
    node->geometries = {{&geometry, submission}};
    DrawLitFrame(viewer.Get(), {}, {node.Get()});
    ASSERT_EQ(spy->drawn.size(), 1u);
    EXPECT_EQ(spy->drawn[0].partIndex, 1u);
}

// The scene of a lit opaque mesh and two overlapping alpha quads, drawn by the built-in
// renderer: the shaders draw the mesh, then the farther quad, then the nearer one; the
// frame's dump lists the three entries with the mesh's light.
TEST_F(DisplayListViewTest, ALitMeshAndTwoAlphaQuadsDrawInOrderAndDumpAsTheGolden) {
    list->SetDefaultRenderer(nullptr);  // the built-in renderer
    std::vector<std::pair<cIGeometryParts*, uint32_t>> drawn;
    // The fake shaders all append to one shared list when the built-in renderer calls them, so the
    // list shows the order across shaders. The spy takes no part in this test.
    for (auto& shader : shaders) shader.rendered = &drawn;
    shaders[2].SetPasses(1, 1, false);
    auto viewer = viewertest::TestViewerNode::Make();
    cKRAutoRef<cPointLight> point = NewLight<cPointLight>(cPointLight::kCLSID, {1, 0.5f, 0.25f});
    point->SetRange(10);
    cKRAutoRef<cILightRefNode> lightNode = LightNode(point.Get());
    drawitemtest::RecordingGeometry mesh(1), farQuad(1), nearQuad(1);
    mesh.serial = 0x31;
    farQuad.serial = 0x32;
    nearQuad.serial = 0x33;
    DLSetDepths(farQuad, {0.7f});
    DLSetDepths(nearQuad, {0.3f});
    auto node = DLTestNode::Make();
    // The nearer quad is submitted first and the farther one last, the reverse of the blending
    // order. Slots follow submission: near 0, mesh 1, far 2.
    node->geometries = {{&nearQuad, Submit({2}, 0)}, {&mesh, Submit({0}, 1, 0)}, {&farQuad, Submit({2}, 2)}};
    const std::string path = std::string(::testing::TempDir()) + "dl_scene_dump.txt";
    ASSERT_TRUE(list->StartFrameDump(path.c_str(), 1));
    DrawLitFrame(viewer.Get(), {lightNode.Get()}, {node.Get()});
    const std::vector<std::pair<cIGeometryParts*, uint32_t>> expected{{&mesh, 0}, {&farQuad, 0}, {&nearQuad, 0}};
    EXPECT_EQ(drawn, expected);
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[cKRDisplayList::kEntriesDrawn], 3u);
    EXPECT_EQ(statistics[cKRDisplayList::kViewLights], 1u);

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string dumped = text.str();
    // The file is read in binary and carriage returns are dropped, so the same golden text fits
    // platforms that write line ends as one character or two.
    dumped.erase(std::remove(dumped.begin(), dumped.end(), '\r'), dumped.end());
    auto hex = [](uint32_t value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", value);
        return std::string(buffer);
    };
    auto g2 = [](float value) {
        char buffer[32];
        // Two significant digits hide the float's rounding: 0.7f prints as 0.7 and a range of 10
        // as 10.
        std::snprintf(buffer, sizeof buffer, "%.2g", double(value));
        return std::string(buffer);
    };
    std::string unlit, lit;
    DescribeDrawKey(&unlit, cKRRenderShaderContext{});
    cKRRenderShaderContext pointLit;
    // The count fields are running totals by type, so a single point light puts 1 in its own field
    // and in each later one up to 11.
    for (uint32_t k = kSGLightPoint; k <= 11; ++k) pointLit.SetLightField(k, 1);
    DescribeDrawKey(&lit, pointLit);
    // The light table's columns, each cell padded to the longest plus one.
    const std::vector<std::string> cells{"point",
                                         hex(1),
                                         "0",
                                         "1 0.5 0.25",
                                         g2(point->GetRelSpecularScale()),
                                         g2(point->GetFalloffRate()) + ", " + g2(point->GetRange()),
                                         "0, 0"};
    // The column width comes from the longest cell plus one space. If that cell were \"1 0.5
    // 0.25\" with 10 characters, \"point\" would get 10 + 1 - 5 = 6 spaces.
    size_t longest = 0;
    for (const std::string& cell : cells) longest = std::max(longest, cell.size());
    auto padded = [&](const std::string& cell) { return cell + std::string(longest + 1 - cell.size(), ' '); };
    // Builds the text of one entry. The parts that vary between the three entries are parameters,
    // while the part index, the sort key 0 and the last modified frame are the same for all and
    // stay in the text.
    auto entry = [&](int index, int layer, int material, uint32_t geometry, int slot, const char* flags, const char* depth,
                     const std::string& context) {
        return "      >>>" + std::to_string(index) + "<<<\n      Layer:                 " + std::to_string(layer) +
               "\n      Shader:                " + hex(shaders[size_t(material)].serial) +
               "\n      Material:              '', Handle: " + std::to_string(material) +
               "\n      Geometry:              " + hex(geometry) + "\n      Global part index:     " +
               std::to_string(slot) + "\n      Part index:            0\n      Flags:                " + flags +
               "\n      Alpha sort:            0, " + depth + "\n      Renderable node:       " +
               hex(node->GetCreationSerial()) + "\n      Last modified frame:   0\n      Render shader context: " +
               context + "\n";
    };
    // Entries appear in drawing order, so their slots read 1, 2, 0. Only the mesh has a light
    // table and the modified flag; the quads end with a black ambient line. The frame number is 1
    // because DrawLitFrame began one frame.
    const std::string golden =
        "-----Scene-----\nFrame number: 1\n   -----View (viewer render type = 0)-----\n   Num geom parts: 3\n" +
        entry(0, 0, 0, 0x31, 1, " kFlagModifiedThisFrame", "0", lit) + "      Lights:                " +
        padded(cells[0]) + "\n      Address:               " + padded(cells[1]) +
        "\n      Last modified frame:   " + padded(cells[2]) + "\n      Diffuse color:         " + padded(cells[3]) +
        "\n      Specular color:        " + padded(cells[4]) + "\n      Falloff, range:        " + padded(cells[5]) +
        "\n      Cone angle, penumbra:  " + padded(cells[6]) + "\n      Ambient:               0 0 0\n" +
        entry(1, 1, 2, 0x32, 2, " 0", "0.7", unlit) + "      Ambient:               0 0 0\n" +
        entry(2, 1, 2, 0x33, 0, " 0", "0.3", unlit) + "      Ambient:               0 0 0\n\n";
    EXPECT_EQ(dumped, golden);
}

TEST_F(DisplayListViewTest, AViewBeyondThePoolIsNotOpenedAndItsEndDoesNothing) {
    // With a pool of one context, the second BeginView already exceeds it, without a further level
    // of nesting.
    list->SetRenderContextCount(1);
    list->BeginScene();
    cKRRenderContext* outer =
        list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    ASSERT_NE(outer, nullptr);
    texturetest::MessageCapture messages;
    EXPECT_EQ(list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity()),
              nullptr);
    EXPECT_EQ(messages.Count("view not opened, all 1 render contexts are in use"), 1u);
    list->EndView(0, nullptr, 0);  // the refused view's
    EXPECT_TRUE(list->IsInView());
    EXPECT_EQ(spy->views, 0u);
    // This end belongs to the view that was opened, and it is the one that draws: the spy's view
    // count goes from 0 to 1 here.
    list->EndView(0, nullptr, 0);
    EXPECT_FALSE(list->IsInView());
    EXPECT_EQ(spy->views, 1u);
    list->EndScene();
}

// A renderer that fails while it draws.
class ThrowingRenderer final : public cKRUnknownOf<cIDisplayListRenderer> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    void BeginView(cKRRenderContext*) override {}
    void RenderEntries(cKRRenderContext*, cKRDisplayListEntry*, uint32_t) override {
        throw std::runtime_error("device lost");
    }
};

TEST_F(DisplayListViewTest, AFailingRendererIsLoggedAndTheViewClosed) {
    // The temporary reference ends with this statement, so the list has to hold one of its own for
    // the renderer to be there when the frame is drawn.
    list->SetDefaultRenderer(cKRAutoRef<cIDisplayListRenderer>(new ThrowingRenderer).Get());
    texturetest::MessageCapture messages;
    // No node is needed: the renderer is asked to draw even for a view without entries. The
    // exception has to be caught inside the list, or it would leave this call and fail the test.
    DrawFrame({});
    EXPECT_EQ(messages.Count("drawing a view failed: device lost"), 1u);
    // The context has to go back to the pool after the failure too; a view left open would hold it
    // for later frames.
    EXPECT_FALSE(list->IsInView());
}

TEST_F(DisplayListViewTest, ANestedViewIsDrawnBeforeTheContentOfItsView) {
    drawitemtest::RecordingGeometry inner(1), outer(1);
    auto innerNode = DLTestNode::Make();
    innerNode->geometries = {{&inner, Submit({0}, 0)}};
    auto outerNode = DLTestNode::Make();
    outerNode->geometries = {{&outer, Submit({1}, 1)}};
    auto nested = DLNestedViewer::Make();
    nested->instance = innerNode.Get();
    list->BeginFrame(0.0f);
    list->BeginScene();
    list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    // The nested viewer is recorded before the outer instance is added, but it is the drawing in
    // EndView that puts the inner view first. The return value 1 reports that the viewer was
    // taken.
    EXPECT_EQ(list->RecordViewerRefNode(nested.Get(), 0), 1);
    list->AddInstance(outerNode.Get(), cKRTransform{}, {}, char(63));
    list->EndView(0, nullptr, 0);
    list->EndScene();
    EXPECT_EQ(spy->views, 2u);
    // The spy's geometry list runs across both views, so it shows their order; drawn would hold
    // the outer view alone.
    const std::vector<cIGeometryParts*> expected{&inner, &outer};
    EXPECT_EQ(spy->drawnGeometries, expected);
}

TEST_F(DisplayListViewTest, FullScreenEntriesTakeTheirSortedPlaceWithSlotsFromTheFirstIndex) {
    shaders[2].SetPasses(1, 1, false);  // alpha: after the opaque entries
    shaders[3].SetPasses(1, -2, false);  // before everything
    drawitemtest::RecordingGeometry geometry(1);
    auto node = DLTestNode::Make();
    node->geometries = {{&geometry, Submit({0}, 0)}};
    std::vector<cSGMaterialHandle> screens(3);
    screens[0].Attach(2);
    screens[2].Attach(3);  // the empty handle between makes no entry but keeps its slot
    list->BeginFrame(0.0f);
    list->BeginScene();
    list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    list->AddInstance(node.Get(), cKRTransform{}, {}, char(63));
    // Full-screen materials are handed over when the view ends, with 40 as the slot of the first.
    // The three handles take slots 40, 41 and 42, and the empty one in the middle leaves 41
    // without an entry.
    list->EndView(3, screens.data(), 40);
    list->EndScene();
    ASSERT_EQ(spy->drawn.size(), 3u);
    // Layers sort first: -2, then the geometry's 0, then 1. The last material handed over is
    // therefore drawn first, and slot 42 comes before slot 40.
    EXPECT_EQ(spy->drawn[0].layer, -2);
    EXPECT_EQ(spy->drawn[0].globalPartIndex, 42u);
    EXPECT_EQ(spy->drawn[1].geometry, &geometry);
    EXPECT_EQ(spy->drawn[2].layer, 1);
    EXPECT_EQ(spy->drawn[2].globalPartIndex, 40u);
    EXPECT_EQ(spy->drawn[2].flags, cKRDisplayListEntry::kFlagClippingRequired | cKRDisplayListEntry::kFlagRenderAlways);
}

// Alpha depths of entries seen through random cameras, against numpy's projections
// (scenegraph/tests/projected_boxes.py): the nearest corner, or the centre with flag 0x40.
TEST_F(DisplayListViewTest, AlphaDepthsMatchNumpyProjections) {
    const std::string out = RunTestScript("projected_boxes.py", {"138", "24"});
    ASSERT_FALSE(out.empty()) << "projected_boxes.py failed (python3-numpy missing?)";
    shaders[2].SetPasses(1, 1, false);
    std::istringstream lines(out);
    int cases = 0;
    for (std::string line; std::getline(lines, line); ++cases) {
        std::istringstream values(line);
        // Each line holds the box's two corners in values 0 to 5, the projection in 6 to 21, the
        // nearest corner's depth in 22 and the centre's depth in 23.
        double v[6 + 16 + 2 + 6];
        for (double& x : v) values >> x;
        // A line with too few numbers or with other text puts the stream in a failed state, which
        // stops the test before half-read values are used.
        ASSERT_TRUE(values) << "line " << cases;
        Matrix4f projection;
        for (int i = 0; i < 16; ++i) projection.m[size_t(i)] = float(v[6 + i]);
        // The same box and camera are drawn twice and differ in one submission flag, so a mismatch
        // in one pass points to that way of taking the depth.
        for (const bool centre : {false, true}) {
            drawitemtest::RecordingGeometry geometry(1);
            geometry.description.parts[0].box = {{float(v[0]), float(v[1]), float(v[2])},
                                                 {float(v[3]), float(v[4]), float(v[5])}};
            auto node = DLTestNode::Make();
            node->geometries = {
                {&geometry, Submit({2}, 0, 1 | (centre ? cKRDisplayList::kGeometryDepthFromCentre : 0u))}};
            list->BeginFrame(0.0f);
            list->BeginScene();
            list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, projection, Matrix4f::Identity());
            list->AddInstance(node.Get(), cKRTransform{}, {}, char(63));
            list->EndView(0, nullptr, 0);
            list->EndScene();
            ASSERT_EQ(spy->drawn.size(), 1u);
            const double expected = v[centre ? 23 : 22];
            // The tolerance is absolute up to 1 and relative above it: 0.0001 for an expected
            // depth of 0.5, and 0.005 for one of 50.
            EXPECT_NEAR(spy->drawn[0].depth, expected, 1e-4 * std::max(1.0, std::fabs(expected)))
                << "case " << cases << (centre ? " centre" : " nearest");
        }
    }
    // If the script wrote fewer lines the loop would end early without a failure, so the count is
    // checked as well.
    EXPECT_EQ(cases, 24);
}

TEST(DisplayListLayerRule, ModesCompareValues) {
    struct sCase {
        // A shared mask bit is needed first: 1 & 2 is 0, so the first row fails even in mode 2.
        // With 3 & 2 shared, mode 0 wants equal values and mode 1 different ones, while mode 2
        // lets 4 pass against 5.
        uint32_t mask, value, ruleMask, ruleValue, mode;
        bool passes;
    } cases[] = {
        {1, 5, 2, 5, 2, false},  // no shared mask bit
        {3, 5, 2, 5, 0, true},  {3, 4, 2, 5, 0, false}, {3, 4, 2, 5, 1, true},
        {3, 5, 2, 5, 1, false}, {3, 4, 2, 5, 2, true},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(KRLayerRulePasses(c.mask, c.value, c.ruleMask, c.ruleValue, c.mode), c.passes) << c.mode;
}

TEST(DisplayListLightChoice, NineEqualLightsGiveTheSameEightWhateverTheOrder) {
    // All nine records exist before any is offered, because the set refers to them by address and
    // a growing vector could move them.
    std::vector<cKRDisplayListLight> records(9);
    for (uint32_t i = 0; i < 9; ++i) {
        records[i].type = 2;
        records[i].nodeIdentity = 100 + i;
    }
    std::mt19937 random(7);
    std::vector<uint32_t> order{0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int round = 0; round < 5; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        sKRLightSet set;
        // The set is new in each round and all intensities are 1, so the identity alone decides.
        // The ninth offer either replaces the smallest identity held or is turned away, and the
        // count stays at 8.
        for (uint32_t i : order) set.Offer({&records[i], 1.0f});
        ASSERT_EQ(set.standard.count, 8u);
        // The greatest identities first; identity 100 drops out.
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(set.standard.items[k].record->nodeIdentity, 108 - k);
    }
}

TEST(DisplayListLightChoice, IntensitiesWithinATieGoByNodeAndNoInfluenceIsRejected) {
    cKRDisplayListLight low, high;
    low.type = high.type = 1;
    low.nodeIdentity = 1;
    high.nodeIdentity = 2;
    sKRLightSet set;
    // 0.505 is greater than 0.5 but close enough to count as a tie, so the greater identity goes
    // first and high comes ahead of the stronger low.
    EXPECT_TRUE(set.Offer({&low, 0.505f}));
    EXPECT_TRUE(set.Offer({&high, 0.5f}));
    EXPECT_EQ(set.standard.items[0].record, &high);
    // An intensity of 0 is refused before the tie rule applies, so the counts read below stay at
    // two lights.
    EXPECT_FALSE(set.Offer({&low, 0.0f}));
    const std::array<uint32_t, 2> words = set.CountWords();
    // Each count takes four bits, eight to a word. Field 1 is bits 4 to 7 of the first word, where
    // two lights read as 0x20; field 11 is the fourth of the second word, so it starts at bit 12.
    EXPECT_EQ(words[0] & 0xF0, 0x20u);      // field 1: two directional lights
    EXPECT_EQ((words[1] >> 12) & 0xF, 2u);  // field 11: every light
}

TEST(DisplayListLightChoice, BlackIsWithin32StepsOfZero) {
    EXPECT_TRUE(KRIsBlackComponent(0.0f));
    EXPECT_TRUE(KRIsBlackComponent(-0.0f));
    // nextafter(0, 1) is the smallest positive float, and multiplying it by 31 or 32 lands exactly
    // that many float steps above zero, on either side of the limit.
    EXPECT_TRUE(KRIsBlackComponent(std::nextafter(0.0f, 1.0f) * 31));
    EXPECT_FALSE(KRIsBlackComponent(std::nextafter(0.0f, 1.0f) * 32));
    EXPECT_FALSE(KRIsBlackComponent(0.01f));
}

TEST_F(DisplayListViewTest, OneFrameDumpMatchesTheGoldenText) {
    shaders[0].SetPasses(1, 0, false);
    drawitemtest::RecordingGeometry geometry(1);
    geometry.serial = 0x2a;
    auto node = DLTestNode::Make();
    sSGGeometrySubmission submission = Submit({0}, 7, 1 | cKRDisplayList::kGeometryRenderAlways);
    node->geometries = {{&geometry, submission}};
    const std::string path = std::string(::testing::TempDir()) + "dl_dump.txt";
    ASSERT_TRUE(list->StartFrameDump(path.c_str(), 1));
    // Frame 0: the new node's last change is this frame's (flags 5).
    list->BeginScene();
    list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, cKRTransform{}, Matrix4f::Identity(), Matrix4f::Identity());
    list->AddInstance(node.Get(), cKRTransform{}, {}, char(63));
    list->EndView(0, nullptr, 0);
    list->EndScene();
    // A second frame is drawn after the counted one. If the dump went on, its text would follow
    // the first and the comparison with the golden text would fail.
    DrawFrame({node.Get()});  // not dumped: the count was 1
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string dumped = text.str();
    dumped.erase(std::remove(dumped.begin(), dumped.end(), '\r'), dumped.end());
    std::string key;
    // The key's text comes from the same function for a default context, so the golden text
    // depends on the entry having no lights or bones and not on the wording of the key.
    DescribeDrawKey(&key, cKRRenderShaderContext{});
    char nodeId[16];
    // The node's serial depends on how many objects were made before it, so it is put into the
    // golden text at run time. The geometry's serial is set by the test and can stand there as
    // 0000002a.
    std::snprintf(nodeId, sizeof nodeId, "%08x", node->GetCreationSerial());
    const std::string golden = std::string("-----Scene-----\nFrame number: ") + std::string("0") +
                               "\n"
                               "   -----View (viewer render type = 0)-----\n"
                               "   Num geom parts: 1\n"
                               "      >>>0<<<\n"
                               "      Layer:                 0\n"
                               "      Shader:                0000000a\n"
                               "      Material:              '', Handle: 0\n"
                               "      Geometry:              0000002a\n"
                               "      Global part index:     7\n"
                               "      Part index:            0\n"
                               "      Flags:                 kFlagRenderAlways kFlagModifiedThisFrame\n"
                               "      Alpha sort:            0, 0\n"
                               "      Renderable node:       " +
                               nodeId +
                               "\n"
                               "      Last modified frame:   " +
                               std::string("0") +
                               "\n"
                               "      Render shader context: " + key + "\n"
                               "      Ambient:               0 0 0\n"
                               "\n";
    EXPECT_EQ(dumped, golden);
}

}  // namespace
