// The Draw2D service: it owns the drawer, offers the drawer's canvas to the 2D buffer
// manager for the device window's surface, and lets go of the drawer at shutdown.
#include "buffers2d/canvas/TovBufferManager.h"
#include "graphics/KRGraphic4Draw2DService.h"
#include "graphics/KRGraphic4IWindowSurface.h"
#include "graphics/tests/Draw2DTestSupport.h"

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// A surface that stands for the device window.
class DeviceSurface final : public cIWindowSurface {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIWindowSurface::kIID) return false;
        return KRAnswerInterface<cIWindowSurface>(this, out);
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool QuerySurface(uint32_t, void**) override { return false; }
    bool IsDeviceSurface() override { return true; }
};

class Draw2DServiceTest : public Draw2DFixture {
protected:
    void SetUp() override {
        Draw2DFixture::SetUp();
        ASSERT_TRUE(KRQueryInterface(cTovBufferManager::Create(), manager.Receive()));
        cKRAutoRef<cIKRSystemService> managerService;
        ASSERT_TRUE(KRQueryInterface(manager.Get(), managerService.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(managerService));
        ASSERT_TRUE(KRQueryInterface(cDraw2DService::Create(), service.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
    }
    void TearDown() override {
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

    DeviceSurface surface;
    cKRAutoRef<cITovCanvas> canvas;
    ASSERT_TRUE(manager->CreateCanvas(&surface, canvas.Receive()));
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
