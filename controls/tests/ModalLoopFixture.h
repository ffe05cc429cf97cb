#pragma once
// Controls run in the window manager's modal loop: the manager with a device window posting
// into the thread's queue, whose procedure runs the test's step when the loop dispatches
// WM_USER, so that the step acts while the modal window runs. As in the program, the loop
// ticks the framework (which delivers the windows' posts) and announces its begin and end
// on the message server; the house font gives the controls their sizes.
#include "controls/tests/ControlTestSupport.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"

#include <chrono>
#include <functional>

namespace ctrltest {

class ModalLoopFixture : public ControlFixture {
protected:
    static constexpr uint32_t kFontSize = 12;

    void SetUp() override {
        ControlFixture::SetUp();
        font = OpenFont(kFontSize);
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->Init());
        mFrameWork->SetIdleTicking(true);
        sStep = &step;
        device.queueWindow = platform::CreateWindowHandle(&ModalLoopFixture::Procedure);
        ASSERT_NE(device.queueWindow, 0u);
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
    }
    void TearDown() override {
        manager->AttachDeviceWindow(nullptr);
        platform::DestroyWindowHandle(device.queueWindow);
        sStep = nullptr;
        font.Reset();
        ControlFixture::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) {
        if (sStep && *sStep && message == platform::WM_USER) (*sStep)();
        return 0;
    }
    // Runs the modal call with the step queued to run inside its loop; answers the call's
    // result. A loop that does not end within the watchdog's limit is ended with WM_QUIT.
    int32_t RunModal(const std::function<int32_t()>& call) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
        return call();
    }

    static inline std::function<void()>* sStep = nullptr;
    std::function<void()> step;
    cKRAutoRef<cIKRSystemService> server;
    cKRAutoRef<cIKRFont> font;
    FakeDeviceWindow device;
};

}  // namespace ctrltest
