// The materials library installed into the scene graph: the system's start initialises
// the texture manager, the first usable device gives the white texture its device
// texture, and the stop empties the manager.
#include "materials/tests/MaterialTestSupport.h"
#include "materials/tests/ShapeFakes.h"

#include "framework/com/KRCOMDirector.h"
#include "materials/KRMaterialsLibrary.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "materials/displaylist/KRDisplayList.h"
#include "materials/lod/KRLODManager.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/nodes/TransformNode.h"

#include <fstream>
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/SGHandles.h"

using namespace texturetest;
using namespace materialtest;

namespace {

// The library is linked and the directors added once per process, by the materials fixture.
class SceneGraphStartTest : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        AddSceneGraphSystem();
    }
};

TEST_F(SceneGraphStartTest, TheSystemStartsTheManagerAndTheFirstDeviceMakesTheWhiteTexture) {
    // The program opens its device after the services start.
    UseDevice(false);
    ASSERT_TRUE(mFrameWork->StartServices(1));
    cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
    ASSERT_EQ(manager, GetKRSceneGraphTextureManager());
    EXPECT_TRUE(GetKRSceneGraphTextureManager()->IsInitialized());

    const int32_t white = manager->AcquireTexture("defaultwhitea1texture");
    cIKRTextureInit* init = manager->GetTexture(white);
    ASSERT_NE(init, nullptr);
    EXPECT_FALSE(init->HasDeviceResources());
    UseDevice(true);
    system->SendDeviceEvent(1);
    EXPECT_TRUE(init->HasDeviceResources());

    {
        // Handles hold references through the manager's operations.
        cSGTextureHandle handle("Unknown");
        ASSERT_FALSE(handle.IsEmpty());
        const char* name = nullptr;
        int32_t count = 0;
        manager->GetTextureInfo(handle.GetIndex(), &name, &count);
        EXPECT_STREQ(name, "unknown");
        EXPECT_EQ(count, 1);
        EXPECT_NE(handle.GetTexture(), nullptr);
    }
    EXPECT_FALSE(manager->HasTexture("unknown"));

    ASSERT_TRUE(mFrameWork->StopServices(1));
    EXPECT_FALSE(GetKRSceneGraphTextureManager()->IsInitialized());
    EXPECT_TRUE(GetKRSceneGraphTextureManager()->EnumerateTextures().empty());
}

// The system makes the display list and the level-of-detail manager by class id and starts
// them with the material manager: the display list finds the material manager already
// there, and all three follow their properties until the stop, which shuts each down.
TEST_F(SceneGraphStartTest, TheSystemStartsAndStopsTheMaterialManagerTheDisplayListAndTheLODManager) {
    auto* properties = new cKPPropertyService;
    ASSERT_TRUE(mFrameWork->AddSystemService(properties));
    ASSERT_TRUE(mFrameWork->StartServices(1));
    cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
    ASSERT_TRUE(sceneGraph);
    cKRSceneGraphMaterialManager* materials = GetKRSceneGraphMaterialManager();
    EXPECT_EQ(sceneGraph->GetMaterialManager(), materials);
    EXPECT_TRUE(materials->IsInitialized());
    cKRAutoRef<cIDisplayList> list(sceneGraph->GetDisplayList());
    cKRAutoRef<cIKRLODManager> lod(sceneGraph->GetLODManager());
    ASSERT_TRUE(list);
    ASSERT_TRUE(lod);
    auto* displayList = static_cast<cKRDisplayList*>(list.Get());
    auto* lodManager = static_cast<cKRLODManager*>(lod.Get());
    EXPECT_EQ(displayList->GetMaterialManager(), materials);
    EXPECT_EQ(GetSGDisplayList(), list.Get());
    properties->SetProperty("perfRenderParts", AnyBoolean(false));
    properties->SetProperty("lodOverride", AnySint32(3));
    EXPECT_FALSE(displayList->GetPerfSwitch(cKRDisplayList::kRenderParts));
    EXPECT_EQ(lodManager->GetOverrideLevel(), 3);
    // Material handles hold references through the manager.
    {
        cSGMaterialHandle handle("Wood");
        ASSERT_FALSE(handle.IsEmpty());
        EXPECT_EQ(materials->GetReferenceCount(handle.GetIndex()), 1);
    }

    ASSERT_TRUE(mFrameWork->StopServices(1));
    EXPECT_FALSE(materials->IsInitialized());
    EXPECT_EQ(displayList->GetMaterialManager(), nullptr);
    EXPECT_EQ(sceneGraph->GetDisplayList(), nullptr);
    EXPECT_EQ(sceneGraph->GetLODManager(), nullptr);
}

// Runs after the first test of the suite: stopping the system shuts the texture manager
// down for good.
TEST_F(SceneGraphStartTest, LODPropertiesSetTheOverrideLevelAndRefreshTheRegisteredScenes) {
    auto* properties = new cKPPropertyService;
    ASSERT_TRUE(mFrameWork->AddSystemService(properties));
    ASSERT_TRUE(mFrameWork->StartServices(1));
    const auto Set = [&](const char* name, const AnyValue& value) { properties->SetProperty(name, value); };
    TempFolder folder;
    cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
    ASSERT_TRUE(sceneGraph);
    ASSERT_NE(sceneGraph->GetLODManager(), nullptr);
    cKRAutoRef<cKRLODManager> lod(static_cast<cKRLODManager*>(sceneGraph->GetLODManager()));
    cKRAutoRef<cIKRUnknown> scene(cTransformNode::Create());
    cKRAutoRef<ShapeRefNode> shapeRef(new ShapeRefNode);
    cKRAutoRef<CountingShape> shape(new CountingShape);
    shapeRef->shapes.emplace_back(static_cast<cIShape*>(shape.Get()));
    cKRAutoRef<cICompositionTreeNode> root;
    ASSERT_TRUE(scene->QueryInterface(cICompositionTreeNode::kIID, root.ReceiveVoid()));
    ASSERT_TRUE(root->AddChild(static_cast<cITransformNode*>(shapeRef.Get())));
    ASSERT_TRUE(sceneGraph->RegisterScene(scene.Get()));

    // Started with neither property set: "lodOverride" defaults to 0, which switches
    // selection off.
    EXPECT_FALSE(lod->UsesLODs());
    EXPECT_EQ(lod->GetOverrideLevel(), -1);
    const std::string path = folder.HostPath("lod.txt");
    std::ofstream(path) << "LOD 1 8\n";
    lod->LoadConfig(path.c_str());
    EXPECT_FALSE(lod->IsLODTableActive());
    const int initial = shape->refreshes;

    Set("lodOverride", AnySint32(5));
    EXPECT_EQ(lod->GetOverrideLevel(), 5);
    EXPECT_TRUE(lod->UsesLODs());
    EXPECT_TRUE(lod->IsLODTableActive());
    EXPECT_EQ(shape->refreshes, initial + 1);
    Set("lodOverride", AnySint32(0));
    EXPECT_EQ(lod->GetOverrideLevel(), -1);
    EXPECT_FALSE(lod->UsesLODs());
    EXPECT_EQ(shape->refreshes, initial + 2);

    Set("lodOverride", AnySint32(4));
    Set("useLODs", AnyBoolean(true));  // already on: nothing changes, nothing refreshed
    EXPECT_EQ(lod->GetOverrideLevel(), 4);
    EXPECT_EQ(shape->refreshes, initial + 3);
    Set("useLODs", AnyBoolean(false));
    Set("useLODs", AnyBoolean(true));  // on again: level 30 replaces the override
    EXPECT_EQ(lod->GetOverrideLevel(), 30);
    EXPECT_EQ(shape->refreshes, initial + 5);
    Set("useLODs", AnyBoolean(true));
    EXPECT_EQ(shape->refreshes, initial + 5);

    // A value of another type changes nothing.
    Set("lodOverride", AnyBoolean(true));
    EXPECT_EQ(lod->GetOverrideLevel(), 30);
    sceneGraph->UnregisterScene(scene.Get());
    root->RemoveChild(static_cast<cITransformNode*>(shapeRef.Get()));
    ASSERT_TRUE(mFrameWork->StopServices(1));
}

}  // namespace
