// The materials library installed into the scene graph: the system's start initialises
// the texture manager, the first usable device gives the white texture its device
// texture, and the stop empties the manager.
#include "materials/tests/MaterialTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/SGHandles.h"

using namespace texturetest;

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

}  // namespace
