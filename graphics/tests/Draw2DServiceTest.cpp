// The Draw2D service: it owns the drawer, offers the drawer's canvas to the 2D buffer
// manager for the device window's surface, and lets go of the drawer at shutdown.
#include "buffers2d/canvas/TovBufferManager.h"
#include "graphics/draw2d/KRGraphic4Draw2DService.h"
#include "graphics/draw2d/KRGraphic4WindowSurface.h"
#include "graphics/tests/Draw2DTestSupport.h"

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

class Draw2DServiceTest : public Draw2DFixture {
protected:
    void SetUp() override {
        Draw2DFixture::SetUp();
        ASSERT_TRUE(KRQueryInterface(cTovBufferManager::Create(), manager.Receive()));
        cKRAutoRef<cIKRSystemService> managerService;
        ASSERT_TRUE(KRQueryInterface(manager.Get(), managerService.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(managerService));
        // The buffer manager starts before the Draw2D service, as in the program.
        ASSERT_TRUE(managerService->Init());
        ASSERT_TRUE(KRQueryInterface(cDraw2DService::Create(), service.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
    }
    void TearDown() override {
        cKRAutoRef<cIKRSystemService> managerService;
        if (KRQueryInterface(manager.Get(), managerService.Receive())) managerService->Shutdown();
        service.Reset();
        manager.Reset();
        Draw2DFixture::TearDown();
    }

    cKRAutoRef<cITovBufferManager> manager;
    cKRAutoRef<cIKRSystemService> service;
};

TEST_F(Draw2DServiceTest, OwnsTheDrawerAndOffersItsCanvasForTheDeviceSurface) {
    EXPECT_EQ(service->GetServiceID(), cIDraw2DService::kServiceID);
    EXPECT_EQ(service->GetServicePriority(), 1499999);
    EXPECT_EQ(service->GetServiceTickPriority(), 1499999);
    cKRAutoRef<cIDraw2DService> draw2DService;
    ASSERT_TRUE(KRQueryInterface(service.Get(), draw2DService.Receive()));
    EXPECT_EQ(draw2DService->GetDraw2D(), nullptr);

    ASSERT_TRUE(service->Init());
    cIDraw2D* drawer = draw2DService->GetDraw2D();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(GetDraw2D(), drawer);
    // The drawer was set up on the current device: its clip is the render target.
    cKRRect clip;
    drawer->GetClipRect(&clip);
    EXPECT_EQ(clip, (cKRRect{0, 0, int32_t(kWidth), int32_t(kHeight)}));

    // The window surface is a pixel buffer too, which the span canvas would take: the
    // drawer's canvas must win all the same.
    cKRAutoRef<cWindowSurface> surface(new cWindowSurface);
    cKRAutoRef<cITovCanvas> canvas;
    ASSERT_TRUE(manager->CreateCanvas(static_cast<cITovBuffer*>(surface.Get()), canvas.Receive()));
    cKRAutoRef<cITovCanvas> drawerCanvas;
    ASSERT_TRUE(KRQueryInterface(drawer, drawerCanvas.Receive()));
    EXPECT_EQ(canvas.Get(), drawerCanvas.Get());
    canvas.Reset();
    drawerCanvas.Reset();

    EXPECT_TRUE(service->OnTick(1));
    EXPECT_TRUE(service->Shutdown());
    EXPECT_EQ(draw2DService->GetDraw2D(), nullptr);
    EXPECT_EQ(GetDraw2D(), nullptr);
}

}  // namespace
