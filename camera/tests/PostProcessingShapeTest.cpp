// The post-processing screen shape: "enablePostProcessing" makes and removes the node
// below the render settings' scene root, and the four effect setters write the rows a
// fixture material "postprocessingmaterial" declares, read back from the node.
#include "camera/NQCameraCOMDirector.h"
#include "camera/render/INQRenderSettings.h"
#include "camera/render/NQPostProcessingShape.h"
#include "camera/tests/CameraSceneSupport.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRTypedValue.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "geometry/GeometryClasses.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/TransformNode.h"
#include "materials/manager/IKRMaterialUnloader.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Materials by name; "postprocessingmaterial" declares the parameters the test gives it,
// and every unload is recorded.
class PostMaterials final : public cIKRSceneGraphMaterialManager, public cIKRMaterialUnloader {
public:
    // One object carries both interfaces, so the pointer handed out has to be the one of the base
    // that was asked for. An unknown id returns false and leaves out untouched.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIKRMaterialUnloader::kIID) return KRAnswerInterface<cIKRMaterialUnloader>(this, out);
        if (iid == cIKRSceneGraphMaterialManager::kIID) return KRAnswerInterface<cIKRSceneGraphMaterialManager>(this, out);
        return false;
    }
    // The manager is a plain member of the fixture, so the count is a constant and no Release can
    // delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    void ReleasePendingMaterials() override {}
    // The index into names serves as the material's handle. A known name gives its old index and a
    // new one is appended: a first name gets 0, a second gets 1, and the first asked for again
    // gets 0. Names are not removed, not even by UnloadMaterial, so an index stays valid for the
    // whole test.
    int32_t AcquireMaterial(const char* name) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return int32_t(i);
        names.push_back(name);
        return int32_t(names.size() - 1);
    }
    void AddRefMaterial(int32_t) override {}
    void ReleaseMaterial(int32_t) override {}
    int32_t RegisterDefinition(cIMaterialDefinition*, uint32_t) override { return -1; }
    void InvalidateDefinitions() override {}
    void ReloadInvalidDefinitions() override {}
    bool IsDefinitionCurrent(const char*) override { return false; }
    bool DefinitionExists(const char*) override { return false; }
    std::vector<int32_t> EnumerateMaterials() override { return {}; }
    cIMaterialDefinition* GetDefinition(int32_t) override { return nullptr; }
    // A negative or too large index gives null, and GetMaterialParameters relies on that as its
    // bounds check. The pointer leads into names, so it should not be kept across an
    // AcquireMaterial that may grow the vector.
    const char* GetMaterialName(int32_t index) override {
        return index >= 0 && size_t(index) < names.size() ? names[size_t(index)].c_str() : nullptr;
    }
    // The name lookup comes first because it rejects a bad index before names is subscripted. The
    // result points at the live member, so a test that changes the declaration does so before the
    // node is made.
    const sSGMaterialParameters* GetMaterialParameters(int32_t index) override {
        return GetMaterialName(index) && names[size_t(index)] == kNQPostProcessingMaterial ? &parameters : nullptr;
    }
    cIKRSceneGraphShader* GetShader(int32_t, const cKRRenderShaderContext&, bool, uint32_t, uint32_t) override {
        return nullptr;
    }
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t) override { return {}; }
    bool ShareObject(cIKRShareableRenderObject*, uint32_t, void**) override { return false; }
    void UnshareObject(cIKRShareableRenderObject*) override {}
    // Each call is recorded as name/flags, for example postprocessingmaterial/0, so one string
    // comparison checks the name, the flags and the number of unloads.
    bool UnloadMaterial(const char* name, uint32_t flags) override {
        unloaded.push_back(std::string(name) + "/" + std::to_string(flags));
        return true;
    }

    std::vector<std::string> names;
    std::vector<std::string> unloaded;
    sSGMaterialParameters parameters;
};

// The material as the post-processing script declares it: bloom 4, vignette (of the
// given float count), film grain 1, letterbox 1.
sSGMaterialParameters PostParameters(uint32_t vignetteFloats) {
    sSGMaterialParameters declared;
    // The numbers after the name are the float count and the byte offset, then come the defaults.
    // Bloom fills bytes 0 to 15 and the vignette starts at 16. It ends at 28 with three floats and
    // at 32 with four, so film grain at 32 fits both forms.
    declared.parameters = {{"cameraBloom", 4, 0, {0.5f, 0.5f, 0.5f, 0.5f}},
                           {"cameraVignette", vignetteFloats, 16, {0.25f, 0.25f, 0.25f, 0.25f}},
                           {"camerafilmgrain", 1, 32, {0.125f}},
                           {"cameraletterbox", 1, 36, {0.0625f}}};
    // Letterbox, the last parameter, starts at 36 and takes 4 bytes, which gives 40.
    declared.dataSize = 40;
    return declared;
}

// Render settings made by class id with their properties on the property service, a
// scene root of one transform node, the geometry and scene-graph classes and the fixture
// material manager behind a scene-graph system.
class PostProcessing : public FrameWorkFixture {
protected:
    // The order matters: classes are linked before anything is created by class id, and the scene
    // system and property service are registered before the settings start, because Init fails
    // without a property service.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetNQCameraCOMDirector(), GetKRSceneGraphCOMDirector()});
        GeometryAddClasses();
        cKRSceneGraphNameRegistry::Get()->Init();
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        // Three floats is the count that SetVignette writes. The test of the four-float form
        // replaces this declaration before it enables the shape.
        materials.parameters = PostParameters(3);
        scene = new camerascene::SceneSystem;
        // The scene system gets a bare pointer. materials is declared before scene, so it is
        // destroyed after it.
        scene->materials = &materials;
        ASSERT_TRUE(mFrameWork->AddSystemService(scene.Get()));
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        ASSERT_TRUE(KRGetCOM()->CreateInstance(cINQRenderSettings::kCLSID, cINQRenderSettings::kIID,
                                               settings.ReceiveVoid()));
        settings->Init();
        settings->RegisterProperties();
        ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, root.Receive()));
    }
    // The settings are shut down and released while the property service and scene system are
    // still registered. The scene system goes next, before the base class takes the framework
    // down.
    void TearDown() override {
        settings->Shutdown();
        settings.Reset();
        root.Reset();
        mFrameWork->RemoveSystemService(scene.Get());
        scene.Reset();
        cKRSceneGraphNameRegistry::Get()->Shutdown();
        FrameWorkFixture::TearDown();
    }
    // The switch is thrown through the property service, so the settings' listening is tested
    // together with the shape.
    void Enable(bool on) { properties->SetProperty("enablePostProcessing", AnyBoolean(on)); }
    // The reference is empty when the search finds no node, so callers can test the result
    // directly.
    cKRAutoRef<cIShapeRefNode> Node() {
        cKRAutoRef<cIShapeRefNode> node;
        FindNodeByNameAndQuery(kNQPostProcessingNodeName, root.Get(), -1, cIShapeRefNode::kIID, node.ReceiveVoid());
        return node;
    }
    // This counts the direct children of the root, whatever their names, so a second or stray node
    // would show up.
    uint32_t NodeCount() {
        uint32_t count = 0;
        for (cICompositionTreeNode* child = root->GetFirstChild(); child; child = child->GetNextSibling()) ++count;
        return count;
    }
    // The node's row of the float count, as floats.
    template <uint32_t N>
    std::vector<float> Row(uint32_t attribute, uint32_t kind, uint32_t index) {
        cKRTypedValueOf<N> value{};
        value.kind = kind;
        cKRAutoRef<cIObjectGraphNode> node = SGQueryAs<cIObjectGraphNode>(Node().Get());
        // Without a node the row is empty, so a comparison with expected floats fails instead of a
        // null pointer being used.
        if (!node) return {};
        node->GetAttribute(&value, attribute, index);
        std::vector<float> floats(N);
        // The value holds the bits of the floats in its words, so they are copied and not
        // converted.
        std::memcpy(floats.data(), value.words, N * sizeof(float));
        return floats;
    }

    PostMaterials materials;
    cKRAutoRef<camerascene::SceneSystem> scene;
    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cINQRenderSettings> settings;
    cKRAutoRef<cITransformNode> root;
};

TEST_F(PostProcessing, EnablingTwiceMakesOneNodeWithTheBoxAndItsMaterial) {
    settings->SetSceneRoot(root.Get());
    Enable(true);
    Enable(false);
    Enable(true);
    // Setting true over true must not add a second node, whether or not the property service
    // passes the repeat on.
    properties->SetProperty("enablePostProcessing", AnyBoolean(true));
    EXPECT_EQ(NodeCount(), 1u);
    cKRAutoRef<cIShapeRefNode> node = Node();
    ASSERT_TRUE(node);
    // This has to be an assertion that stops the test, because shapes[0] is read below.
    ASSERT_EQ(node->GetShapeCount(), 1u);
    std::vector<cIKRUnknown*> shapes;
    node->GetShapes(&shapes);
    cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(shapes[0]);
    ASSERT_TRUE(shape);
    EXPECT_NE(shape->GetGeometry(0), nullptr);
    EXPECT_STREQ(shape->GetBoundMaterialName("subset0"), kNQPostProcessingMaterial);
}

TEST_F(PostProcessing, TheSettersWriteTheirRowsAndTheValuesReadBack) {
    settings->SetSceneRoot(root.Get());
    Enable(true);
    ASSERT_TRUE(Node());
    EXPECT_EQ(Row<4>(kMaterialFloat4, kKRTypedFloat4, 0), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f})) << "defaults";
    // The values 1 to 9 are all different, so a value landing in the wrong row or position is
    // noticed.
    settings->SetBloom(1.0f, 2.0f, 3.0f, 4.0f);
    settings->SetVignette(5.0f, 6.0f, 7.0f);
    settings->SetFilmGrain(8.0f);
    settings->SetLetterbox(9.0f);
    EXPECT_EQ(Row<4>(kMaterialFloat4, kKRTypedFloat4, 0), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(Row<3>(kMaterialFloat3, kKRTypedFloat3, 0), (std::vector<float>{5.0f, 6.0f, 7.0f}));
    // Film grain and letterbox are two rows of the one-float attribute.
    EXPECT_EQ(Row<1>(kMaterialFloat1, kKRTypedFloat1, 0), std::vector<float>{8.0f});
    EXPECT_EQ(Row<1>(kMaterialFloat1, kKRTypedFloat1, 1), std::vector<float>{9.0f});
}

TEST_F(PostProcessing, AVignetteOfFourFloatsIsNotWritten) {
    // The declaration is changed before Enable makes the node. Bloom and vignette are now both
    // four-float parameters, so they become rows 0 and 1 of the same attribute.
    materials.parameters = PostParameters(4);
    settings->SetSceneRoot(root.Get());
    Enable(true);
    ASSERT_TRUE(Node());
    settings->SetVignette(5.0f, 6.0f, 7.0f);
    // Bloom is written after the refused vignette to show that the refusal does not stop the other
    // setters.
    settings->SetBloom(1.0f, 2.0f, 3.0f, 4.0f);
    // The four-float vignette is the second four-float row: it keeps its defaults.
    EXPECT_EQ(Row<4>(kMaterialFloat4, kKRTypedFloat4, 1), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(Row<4>(kMaterialFloat4, kKRTypedFloat4, 0), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(PostProcessing, DisablingRemovesTheNodeAndAlwaysUnloadsTheMaterial) {
    settings->SetSceneRoot(root.Get());
    Enable(true);
    ASSERT_TRUE(Node());
    Enable(false);
    EXPECT_FALSE(Node());
    EXPECT_EQ(NodeCount(), 0u);
    // Without a node the material is still let go.
    Enable(true);
    settings->SetSceneRoot(nullptr);
    Enable(false);
    settings->SetSceneRoot(root.Get());
    // The node is taken out by hand, so the next disable finds a scene root but nothing to remove.
    root->RemoveChild(root->GetFirstChild());
    Enable(false);
    // Three disables give two unloads. The middle one ran without a scene root and, as the next
    // test also shows, that unloads nothing.
    EXPECT_EQ(materials.unloaded, (std::vector<std::string>{"postprocessingmaterial/0", "postprocessingmaterial/0"}));
}

TEST_F(PostProcessing, NothingHappensWithoutASceneRoot) {
    Enable(true);
    settings->SetBloom(1.0f, 2.0f, 3.0f, 4.0f);
    settings->SetFilmGrain(1.0f);
    Enable(false);
    // The property is false again by now, so giving the settings a root must not make a node
    // afterwards.
    settings->SetSceneRoot(root.Get());
    EXPECT_EQ(NodeCount(), 0u);
    EXPECT_TRUE(materials.unloaded.empty());
    // Here there is a root but no node, and the setter just has to return.
    settings->SetLetterbox(1.0f);
}

}  // namespace
