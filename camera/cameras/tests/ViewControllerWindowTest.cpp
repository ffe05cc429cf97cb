// The view controller listens to the real device window (SDL's offscreen driver): the
// window becoming active or inactive resets every camera's motion, until shutdown.
#include "camera/cameras/tests/ViewControllerFixture.h"
#include "graphics/input/KRGraphic4DeviceWindow.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using viewtest::ViewFixture;

// Test fixture that starts a real device window as a running system service and only then makes
// the controller, which takes the place of the one from the base fixture. Activate sends messages
// straight to the window's handle.
class ViewWindow : public ViewFixture {
protected:
    void SetUp() override {
        // Has to come before the window is made, since SDL reads this variable when its video
        // starts; the 1 overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        orbittest::OrbitFixture::SetUp();
        LinkDirectors({KRGetConnectionCOMDirector(), KRGetCommandParserCOMDirector(), GetKRPersistCOMDirector()});
        window = static_cast<nKRGraphic4::cDeviceWindow*>(
            static_cast<cIKRConnectable*>(nKRGraphic4::cDeviceWindow::Create()));
        ASSERT_TRUE(window->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        ASSERT_TRUE(service->Init());
        service->SetServiceRunning(true);
        handle = window->GetWindowHandle();
        ASSERT_NE(handle, 0u);
        // Made after the window, so that its start finds the window to listen to.
        controller = NewController();
        ASSERT_TRUE(controller);
    }
    // gtest calls this even when an ASSERT in SetUp fails, so the controller and the service may
    // still be null. The controller goes first, while the window it listens to still exists.
    void TearDown() override {
        if (controller) controller->Shutdown();
        controller.Reset();
        if (service) {
            service->Shutdown();
            service->SetServiceRunning(false);
        }
        service.Reset();
        window.Reset();
        orbittest::OrbitFixture::TearDown();
    }
    void Activate(bool active) {
        platform::SendMessage(handle, platform::WM_ACTIVATE, active ? platform::WA_ACTIVE : platform::WA_INACTIVE, 0);
    }

    cKRAutoRef<nKRGraphic4::cDeviceWindow> window;
    cKRAutoRef<cIKRSystemService> service;
    uintptr_t handle = 0;
};

TEST_F(ViewWindow, WindowActivationResetsEveryCamerasMotionUntilShutdown) {
    AddSpies(controller, {"A", "B"});
    controller->SelectCamera(1);
    log.clear();
    Activate(false);
    Activate(true);
    // Each message reaches both cameras in list order, although only B is active.
    EXPECT_EQ(log, (std::vector<std::string>{"A reset inactive", "B reset inactive", "A reset active",
                                             "B reset active"}));
    controller->Shutdown();
    // Drops what the shutdown itself logged, so that a later entry could come only from the
    // message below.
    log.clear();
    Activate(true);
    EXPECT_EQ(log, std::vector<std::string>{}) << "no longer listening";
}

}  // namespace
