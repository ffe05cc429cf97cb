#pragma once
// The 2D drawer on a fake device in front of the stand-in Direct3D device: a framework
// whose graphics system answers that device as the current one, a device state bound to
// it, and the drawer set up on it. The back buffer can be read after drawing.
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/BackBufferPixels.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace nKRGraphic4::testing {

// The classes the drawer and the texture brush make by class id.
class Draw2DClasses final : public cKRCOMDirector {
public:
    Draw2DClasses() : cKRCOMDirector(0x7e5d2d01) {
        AddClass(cDynamicVertexBuffer::kCLSID, &cDynamicVertexBuffer::Create);
        AddClass(cDynamicIndexBuffer::kCLSID, &cDynamicIndexBuffer::Create);
        AddClass(cTexture::kCLSID, &cTexture::Create);
    }
};

class Draw2DFixture : public FrameWorkFixture {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 32;

    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        static Draw2DClasses* const sClasses = [] {
            auto* classes = new Draw2DClasses;
            KRGetCOMDirector()->AddDirector(classes);
            return classes;
        }();
        ASSERT_NE(sClasses, nullptr);
        KRResetCachedServices();
        ASSERT_NE(standIn.device, nullptr);
        d3d = standIn.device;
        if (useSoftwareDevice) {
            // The layer's own software device over the stand-in, drawing the same frames.
            software = CreateSoftwareDirect3D(D3D_SDK_VERSION, standIn.d3d);
            ASSERT_NE(software, nullptr);
            D3DPRESENT_PARAMETERS params{};
            params.BackBufferWidth = kWidth;
            params.BackBufferHeight = kHeight;
            params.BackBufferFormat = D3DFMT_X8R8G8B8;
            params.BackBufferCount = 1;
            params.SwapEffect = D3DSWAPEFFECT_DISCARD;
            params.Windowed = 1;
            ASSERT_EQ(software->CreateDevice(0, D3DDEVTYPE_SW, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                             &softwareDevice),
                      D3D_OK);
            d3d = softwareDevice;
        }
        device = new FakeDevice(d3d);
        heldDevice = device;
        device->caps->limits = kBothProcessingLimits;
        // The software device has no pixel shaders, so no pixel-shader constants.
        if (useSoftwareDevice) device->caps->limits[22] = 0;
        device->renderTargetSize = {kWidth, kHeight};
        state = new cDeviceState(device, device->caps);
        state->InitializeFromDevice(d3d);
        device->deviceState = state;
        system = new OneDeviceSystem;
        system->device = device;
        ASSERT_TRUE(KRGetFrameWork()->AddSystemService(system));
        draw2D.Adopt(cDraw2D::New());
        ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        draw2D.Reset();
        if (state) {
            state->ResetToDefaults(kStateAll);
            state->Flush(kStateAll);
            state->ReleaseDeviceObjects();
            device->deviceState = nullptr;
            device->registry->ReleaseAll();
            state = nullptr;
        }
        heldDevice = nullptr;
        if (softwareDevice) softwareDevice->Release();
        if (software) software->Release();
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }

    // The graphics system's current-device event of the kind.
    void SendDeviceEvent(int32_t kind) {
        const int32_t record[2] = {0x3b6c3e0a, kind};
        draw2D->HandleMessage(kMsgCurrentDeviceEvent, 0, const_cast<int32_t*>(record), nullptr);
    }

    void Clear(uint32_t colour) { d3d->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0); }

    // The back buffer's pixels, 0x00RRGGBB, row by row.
    std::vector<uint32_t> BackBuffer() {
        EXPECT_EQ(d3d->EndScene(), D3D_OK);
        std::vector<uint32_t> out = ReadBackBufferPixels(d3d);
        for (uint32_t& p : out) p &= 0x00FFFFFF;
        EXPECT_EQ(d3d->BeginScene(), D3D_OK);
        return out;
    }

    StandInDirect3D standIn{kWidth, kHeight};
    // Set before SetUp: draw through the layer's software device instead of the stand-in's.
    bool useSoftwareDevice = false;
    IDirect3D9* software = nullptr;
    IDirect3DDevice9* softwareDevice = nullptr;
    IDirect3DDevice9* d3d = nullptr;  // the device drawn with
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
    OneDeviceSystem* system = nullptr;
    cKRAutoRef<cDraw2D> draw2D;
};

}  // namespace nKRGraphic4::testing
