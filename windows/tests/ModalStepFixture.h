#pragma once
// The window manager's modal loop running as in the program, over any window fixture: a
// device window posting into the thread's queue, whose procedure runs the test's step when
// the loop dispatches WM_USER, so that the step acts while a dialog runs. The loop ticks
// the framework (which delivers the windows' posts) and announces its begin and end on the
// message server.
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/tests/WinTestSupport.h"

#include <functional>
#include <utility>

template <class Base>
class ModalStepFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(this->mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->Init());
        this->mFrameWork->SetIdleTicking(true);
        sStep = &step;
        device.queueWindow = platform::CreateWindowHandle(&ModalStepFixture::Procedure);
        ASSERT_NE(device.queueWindow, 0u);
        ASSERT_TRUE(this->manager->AttachDeviceWindow(&device));
    }
    void TearDown() override {
        if (this->manager) this->manager->AttachDeviceWindow(nullptr);
        if (device.queueWindow) platform::DestroyWindowHandle(device.queueWindow);
        sStep = nullptr;
        if (server) server->Shutdown();
        server.Reset();
        Base::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) {
        if (sStep && *sStep && message == platform::WM_USER) (*sStep)();
        return 0;
    }
    // Has the step run once the next modal loop takes the thread's messages.
    void StepInLoop(std::function<void()> action) {
        step = std::move(action);
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
    }

    static inline std::function<void()>* sStep = nullptr;
    std::function<void()> step;
    cKRAutoRef<cIKRSystemService> server;
    FakeDeviceWindow device;
};
