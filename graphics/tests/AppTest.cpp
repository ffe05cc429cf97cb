// The graphics application service over the stand-in device: the window surface before
// and after a device is current, the screen buffer whose drawing ends on the back buffer,
// and the service's fixed answers.
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "graphics/draw2d/KRGraphic4App.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/tests/Draw2DTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

class AppTest : public Draw2DFixture {
protected:
    void SetUp() override {
        Draw2DFixture::SetUp();
        // A static local is initialised once per process, so the director is added a single time
        // although SetUp runs for every test.
        static const bool sLinked = [] {
            KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
            return true;
        }();
        ASSERT_TRUE(sLinked);
        // The device's render target 0 is the stand-in's back buffer.
        IDirect3DSurface9* back = nullptr;
        // GetBackBuffer hands out a reference, which is released below once the surface has been
        // attached to the target.
        ASSERT_EQ(standIn.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        target.Adopt(static_cast<cIRenderTargetSurface*>(cRenderTargetSurface::Create()));
        target->AddRef();
        cKRAutoRef<cISurfaceOwnerLink> link;
        ASSERT_TRUE(target->QueryInterface(cIResourceOwnerLink::kSurfaceIID, link.ReceiveVoid()));
        link->AttachAndRegister(device, back);
        back->Release();
        device->renderTarget = target.Get();

        ASSERT_TRUE(KRQueryInterface(cTovBufferManager::Create(), manager.Receive()));
        cKRAutoRef<cIKRSystemService> managerService;
        ASSERT_TRUE(KRQueryInterface(manager.Get(), managerService.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(managerService));
        cKRAutoRef<cITovCanvasFactory> provider;
        ASSERT_TRUE(draw2D->QueryInterface(cITovCanvasFactory::kIID, provider.ReceiveVoid()));
        manager->RegisterCanvasFactory(provider);

        cKRAutoRef<cIKRUnknown> made(cApp::Create());
        ASSERT_TRUE(KRQueryInterface(made.Get(), app.Receive()));
        // This is a second, uncounted pointer to the object that app holds, so it must not be used
        // after app is reset.
        service = static_cast<cApp*>(app.Get());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an assertion in SetUp has failed, so service may
        // still be null. Shutdown has to come before app.Reset, which may drop the last reference.
        if (service) service->Shutdown();
        app.Reset();
        device->renderTarget = nullptr;
        target.Reset();
        manager.Reset();
        Draw2DFixture::TearDown();
    }

    // The second word of the record selects the event: the tests send 1 when the device becomes
    // current and 3 when it goes. The const_cast is needed because the message parameter is a
    // pointer to non-const data.
    void SendAppDeviceEvent(int32_t kind) {
        const int32_t record[2] = {0x3b6c3e0a, kind};
        service->HandleMessage(kMsgCurrentDeviceEvent, 0, const_cast<int32_t*>(record), nullptr);
    }

    cKRAutoRef<cIRenderTargetSurface> target;
    cKRAutoRef<cITovBufferManager> manager;
    cKRAutoRef<cIApp> app;
    cApp* service = nullptr;
};

struct Shape {
    int32_t width, height;
    uint32_t format, bits;
};

// Copies the values out, so a shape taken before an event can still be checked after the buffer
// has changed.
Shape ShapeOf(cITovBuffer* buffer) {
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    return Shape{buffer->GetWidth(), buffer->GetHeight(), format.format, format.bitsPerPixel};
}

TEST_F(AppTest, TheScreenBufferIsTheWindowSurfaceUntilADeviceIsCurrent) {
    // The cast brings both sides to the same interface type, so the comparison is about the object
    // and not about which base the pointer refers to.
    ASSERT_EQ(app->GetScreenBuffer(), static_cast<cITovBuffer*>(service->GetWindowSurface()));
    const Shape before = ShapeOf(app->GetScreenBuffer());
    EXPECT_EQ(before.width, 0);
    EXPECT_EQ(before.height, 0);
    EXPECT_EQ(before.format, 3u);
    EXPECT_EQ(before.bits, 16u);
    cKRAutoRef<cIWindowSurface> mark;
    ASSERT_TRUE(KRQueryInterface(app->GetScreenBuffer(), mark.Receive()));
    EXPECT_TRUE(mark->IsDeviceSurface());

    // With the device current, the window surface takes the target's size and goes from format 3
    // with 16 bits to format 9 with 32. The screen buffer becomes a different object, one that
    // offers a canvas.
    SendAppDeviceEvent(1);
    const Shape surface = ShapeOf(service->GetWindowSurface());
    EXPECT_EQ(surface.width, int32_t(kWidth));
    EXPECT_EQ(surface.height, int32_t(kHeight));
    EXPECT_EQ(surface.format, 9u);
    EXPECT_EQ(surface.bits, 32u);
    cITovBuffer* screen = app->GetScreenBuffer();
    EXPECT_NE(screen, static_cast<cITovBuffer*>(service->GetWindowSurface()));
    cKRAutoRef<cITovBufferCanvas> canvas;
    EXPECT_TRUE(KRQueryInterface(screen, canvas.Receive()));
    EXPECT_EQ(ShapeOf(screen).width, int32_t(kWidth));
    cTovBufferFormat format;
    app->GetScreenFormat(&format);
    EXPECT_EQ(format, cTovBufferFormat(9, 32));

    // The device goes: the surface is detached, the canvas buffer stays for the next one.
    SendAppDeviceEvent(3);
    EXPECT_EQ(ShapeOf(service->GetWindowSurface()).width, 0);
    SendAppDeviceEvent(1);
    // Comparing the pointers shows that the second device event reuses the buffer and does not
    // make another.
    EXPECT_EQ(app->GetScreenBuffer(), screen);
}

// A fill of the screen buffer goes through the shape renderer and the 2D drawer's canvas
// onto the device's back buffer.
TEST_F(AppTest, DrawingOnTheScreenBufferEndsOnTheBackBuffer) {
    // Without this event the screen buffer would still be the empty window surface, 0 by 0, and
    // there would be nothing to fill.
    SendAppDeviceEvent(1);
    Clear(0xFF000000);
    cITovBuffer* screen = app->GetScreenBuffer();
    const uint32_t green = app->PackScreenColor(0, 255, 0);
    // Right and bottom are exclusive: the fill covers x 8 to 19 and y 4 to 11, which is 12 by 8 or
    // 96 pixels. The loop checks every pixel of the buffer, so a fill that spills over the edge
    // fails too.
    const cKRRect rect{8, 4, 20, 12};
    // Drawers write-lock the screen for a frame, as the window system does.
    ASSERT_TRUE(screen->Lock(kTovLockWrite));
    ASSERT_TRUE(screen->FillRect(green, &rect, nullptr));
    screen->Unlock(kTovLockWrite);
    const std::vector<uint32_t> back = BackBuffer();
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x) {
            const bool inside = x >= 8 && x < 20 && y >= 4 && y < 12;
            ASSERT_EQ(back[size_t(y) * kWidth + x], inside ? 0x00FF00u : 0u) << x << ", " << y;
        }
}

TEST_F(AppTest, ColoursPackInTheRenderTargetsFormat) {
    SendAppDeviceEvent(1);
    // The mask leaves the top byte out, so the test fixes the order of red, green and blue but
    // says nothing about alpha.
    EXPECT_EQ(app->PackScreenColor(0x12, 0x34, 0x56) & 0xFFFFFF, 0x123456u);
    uint32_t packed = 0;
    EXPECT_TRUE(app->PackColor(&packed, 1, 2, 3));
    EXPECT_EQ(packed & 0xFFFFFF, 0x010203u);
    uint8_t r = 0, g = 0, b = 0;
    app->SplitColor(0x00A0B0C0, &r, &g, &b);
    EXPECT_EQ(r, 0xA0);
    EXPECT_EQ(g, 0xB0);
    EXPECT_EQ(b, 0xC0);
}

TEST_F(AppTest, AnswersItsFixedValues) {
    float rate = 0;
    EXPECT_EQ(*app->GetFrameRate(&rate), 60.0f);
    EXPECT_TRUE(app->UsesSystemCursor());
    EXPECT_FALSE(app->IsFullScreen());
    int32_t a = 0, b = 0;
    EXPECT_TRUE(app->Reserved24(&a, &b));
    // Only the sum is checked, so any pair of values adding up to 2 would pass.
    EXPECT_EQ(a + b, 2);
    EXPECT_EQ(app->Reserved14(77), 77);
    sAppScreenInfo info{1, 2, 3};
    app->ClearScreenInfo(&info);
    EXPECT_EQ(info.width + info.height + info.bitsPerPixel, 0);
    cKRAutoRef<cIKRSystemService> part;
    ASSERT_TRUE(KRQueryInterface(app.Get(), part.Receive()));
    EXPECT_EQ(part->GetServiceID(), kAppServiceID);
    EXPECT_EQ(part->GetServicePriority(), 1499998);
    EXPECT_EQ(part->GetServiceTickPriority(), 1499998);
}

// With devices, the screen is the current adapter's display mode; with none current
// (the adapter missing) it is the desktop's, which headless is nothing.
TEST_F(AppTest, ScreenInfoComesFromTheCurrentAdaptersMode) {
    device->caps->displayMode.width = 1024;
    device->caps->displayMode.height = 768;
    // X8R8G8B8 has three colour bytes and one unused byte, which is why 32 bits per pixel are
    // expected below and not 24.
    device->caps->displayMode.format = GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X8R8G8B8);
    sAppScreenInfo info;
    app->GetScreenInfo(&info);
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    EXPECT_EQ(info.bitsPerPixel, 32);
    // The pointer is put back at the end of the test, so that TearDown finds the fixture as SetUp
    // left it. The values in info are not checked for this case, only that the calls return.
    system->device = nullptr;
    app->GetScreenInfo(&info);  // no crash without a current device
    EXPECT_FALSE(app->IsFullScreen());
    system->device = device;
}

TEST_F(AppTest, CreatesPlainBuffers) {
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(app->CreateImage(buffer.Receive()));
    // Format 9 with 32 bits is the same pair that the screen reports once a device is current. No
    // device event is sent here, so plain buffers must work without one.
    EXPECT_TRUE(buffer->Init(4, 4, 9, 32));
    cKRAutoRef<cITovBuffer> second;
    ASSERT_TRUE(app->CreateBufferAs(cITovBuffer::kIID, second.ReceiveVoid()));
    // Each call must make a new buffer and not hand out a shared one.
    EXPECT_NE(second.Get(), buffer.Get());
}

}  // namespace
