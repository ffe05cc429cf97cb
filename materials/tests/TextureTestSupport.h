#pragma once
// A fresh framework whose graphics system answers a fake device over the stand-in
// Direct3D device as current and passes its current-device events on to whoever
// connected; a resource manager whose cache holds the test's images; the scene graph's
// name registry started.
#include "framework/log/tests/MessageCapture.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/CurrentDeviceEventSystem.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace texturetest {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

using EventSystem = CurrentDeviceEventSystem;

using ::MessageCapture;

class TextureFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        KRResetCachedServices();
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
        device->caps->limits = kBothProcessingLimits;
        system = new EventSystem;
        system->device = device;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        resources = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(resources));
        cKRSceneGraphNameRegistry::Get()->Init();
    }
    void TearDown() override {
        device->registry->ReleaseAll();
        heldDevice = nullptr;
        cKRSceneGraphNameRegistry::Get()->Shutdown();
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }

    // Makes the fake device current (or none).
    void UseDevice(bool on) { system->device = on ? device : nullptr; }

    // A new image: faces x levels of the format, each level's bytes a pattern of its face.
    cKRAutoRef<cIImageData> MakeImage(uint32_t width, uint32_t height, uint32_t levels, uint32_t format,
                                      uint32_t faces = 1) {
        cKRAutoRef<cIImageData> image;
        EXPECT_TRUE(cImageData::Create()->QueryInterface(cIImageData::kIID, image.ReceiveVoid()));
        EXPECT_TRUE(image->Init(width, height, levels, format, 1.0f, faces));
        for (uint32_t face = 0; face < faces; ++face) {
            image->SetCurrentFace(face);
            for (uint32_t level = 0; level < image->GetLevelCount(); ++level) {
                uint8_t* pixels = image->GetLevelPixels(level);
                for (uint32_t i = 0; i < image->GetLevelByteSize(level); ++i)
                    pixels[i] = uint8_t(i * 7 + face * 40 + level * 3 + 11);
            }
        }
        image->SetCurrentFace(0);
        return image;
    }
    // Puts the image in the resource manager's cache as "<name>_txtr".
    void PutImage(const char* name, cIImageData* image) {
        cKRResKey key{};
        SGResourceNameToKey(&key, (std::string(name) + "_txtr").c_str(), 0x1c4a276c, nullptr);
        ASSERT_TRUE(resources->AddResourceWithKey(key, image->GetSGResource()->GetPersistResource()));
    }

    // Gives the fake device a state over the stand-in adapter's own capabilities for both
    // processing modes, so that shaders really validate against it.
    void UseStandInDeviceState() {
        // The state's validation makes its temporary buffers by class id.
        static const bool linked = [] {
            KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        ASSERT_EQ(standIn.device->GetDeviceCaps(&device->caps->currentCaps), D3D_OK);
        device->caps->hasCurrentCaps = true;
        device->caps->hardwareCaps = device->caps->softwareCaps = &device->caps->currentCaps;
        state = new cDeviceState(device, device->caps);
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
    }
    // Puts the state back to its defaults on the device and lets it go.
    void DropDeviceState() {
        if (!state) return;
        state->ResetToDefaults(kStateAll);
        state->Flush(kStateAll);
        state->ReleaseDeviceObjects();
        device->deviceState = nullptr;
        state.Reset();
    }

    StandInDirect3D standIn{64, 32};
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
    EventSystem* system = nullptr;
    cKRPersistResourceManager* resources = nullptr;
};

// Level 0 of a 2D texture, row by row, each row its width in bytes.
inline std::vector<uint8_t> ReadLevel0(cITexture* texture) {
    std::vector<uint8_t> bytes;
    cILockableSurface* surface = texture ? texture->GetLockableLevelSurface(0) : nullptr;
    cTextureLock lock;
    if (!surface || !surface->Lock(&lock, true) || !lock.bits) return bytes;
    for (int32_t row = 0; row < lock.rowCount; ++row)
        bytes.insert(bytes.end(), lock.bits + int64_t(row) * lock.pitch,
                     lock.bits + int64_t(row) * lock.pitch + lock.rowBytes);
    return bytes;
}

// What the surface converter makes of the image's level 0 in the format.
inline std::vector<uint8_t> ConvertLevel0(cIImageData* image, cIPixelFormat* format) {
    const uint32_t width = image->GetLevelWidth(0), height = image->GetLevelHeight(0);
    const uint32_t pitch = uint32_t(format->GetPitch(width));
    const uint32_t rows = (height + uint32_t(format->GetBlockHeight()) - 1) / uint32_t(format->GetBlockHeight());
    std::vector<uint8_t> bytes(size_t(pitch) * rows);
    cKRAutoRef<cMemorySurface> surface(new cMemorySurface(bytes.data(), format, width, height, int32_t(pitch)));
    EXPECT_TRUE(GetSurfaceConverter()->LoadFromMemory(image->GetLevelPixels(0), image->GetPixelFormat(), width,
                                                      height, image->GetLevelPitch(0), surface));
    return bytes;
}

}  // namespace texturetest
