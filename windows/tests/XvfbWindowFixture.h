#pragma once
// A private Xvfb showing the program's device window, with the program's input
// chain (device window, input service, second message server) linked to the
// window manager, so that xdotool's clicks and keys travel the whole way into a
// tree of windows. Base is the window fixture to build on (WinFixture or one
// derived from it).
#include "framework/com/KRConnectionRegistry.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4DeviceWindow.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/tests/XServerTestSupport.h"
#include "windows/tests/WinTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace xvfbwin {

namespace pf = platform;
using namespace xservertest;

// The graphics system as the input service sees it: an event source by its id
// (no device ever becomes current here).
class EventOnlySystem final : public cKRSystemService {
public:
    EventOnlySystem()
        : cKRSystemService(nKRGraphic4::kSystemServiceID, nKRGraphic4::kSystemServicePriority), events(new Events) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cISystem::kIID) return KRAnswerInterface<cIKRConnectable>(events.Get(), out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    class Events final : public cKRConnectable {};
    cKRAutoRef<Events> events;
};

constexpr const char* kCaption = "Keepall window input probe";
constexpr int32_t kClientWidth = 792;
constexpr int32_t kClientHeight = 566;

template <class Base>
class XvfbWindowFixture : public Base {
protected:
    void SetUp() override {
        ASSERT_TRUE(OnPath("Xvfb") && OnPath("xdotool")) << "scripts/setup installs Xvfb and xdotool";
        server = std::make_unique<PrivateXServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Base::SetUp();
    }
    // The program's input chain, which the manager links to when it starts.
    void AddServicesBeforeManager() override {
        ASSERT_TRUE(this->mFrameWork->AddSystemService(new cKRConnectionRegistry));
        cKRAutoRef<cIKRSystemService> messages;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer2::Create(), messages.Receive()));
        ASSERT_TRUE(this->mFrameWork->AddSystemService(messages));
        ASSERT_TRUE(messages->Init());
        device = static_cast<nKRGraphic4::cDeviceWindow*>(
            static_cast<cIKRConnectable*>(nKRGraphic4::cDeviceWindow::Create()));
        ASSERT_TRUE(device->QueryInterface(cIKRSystemService::kIID, deviceService.ReceiveVoid()));
        ASSERT_TRUE(this->mFrameWork->AddSystemService(deviceService));
        ASSERT_TRUE(deviceService->Init());
        deviceService->SetServiceRunning(true);
        ASSERT_TRUE(this->mFrameWork->AddSystemService(new EventOnlySystem));
        cKRAutoRef<nKRGraphic4::cInputService> input(static_cast<nKRGraphic4::cInputService*>(
            static_cast<cIKRConnectable*>(nKRGraphic4::cInputService::Create())));
        ASSERT_TRUE(input->QueryInterface(cIKRSystemService::kIID, inputService.ReceiveVoid()));
        ASSERT_TRUE(this->mFrameWork->AddSystemService(inputService));
        ASSERT_TRUE(input->Init());
    }
    void TearDown() override {
        if (this->manager) this->manager->Shutdown();
        if (inputService) inputService->Shutdown();
        if (deviceService) {
            deviceService->Shutdown();
            deviceService->SetServiceRunning(false);
        }
        inputService.Reset();
        deviceService.Reset();
        device.Reset();
        if (server) Base::TearDown();
        server.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Takes and dispatches the thread's messages until the condition holds (at
    // most ten seconds).
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const uint64_t deadline = pf::MonotonicMilliseconds() + 10000;
        while (!condition()) {
            if (pf::MonotonicMilliseconds() > deadline) return false;
            pf::WaitMessage(50000);
            pf::Message message;
            while (pf::PeekMessage(&message, 0, 0, 0, pf::PM_REMOVE)) {
                pf::TranslateMessage(&message);
                pf::DispatchMessage(&message);
            }
        }
        return true;
    }
    // Shows the device window on the X server; answers its X window id (empty
    // when it never appeared) and its client rectangle on the screen.
    std::string ShowDeviceWindow(cKRRect* client) {
        device->SetCaption(kCaption);
        device->SetClientSize(kClientWidth, kClientHeight);
        device->SetStyleFlags(15);
        std::string found;
        if (!PumpUntil([&] {
                return RunBounded({"xdotool", "search", "--onlyvisible", "--name", kCaption}, &found) == 0 &&
                       !found.empty();
            }))
            return {};
        if (!PumpUntil([&] {
                *client = device->GetClientScreenRect();
                return client->Width() == kClientWidth && client->Height() == kClientHeight;
            }))
            return {};
        return found.substr(0, found.find('\n'));
    }

    std::unique_ptr<PrivateXServer> server;
    cKRAutoRef<nKRGraphic4::cDeviceWindow> device;
    cKRAutoRef<cIKRSystemService> deviceService;
    cKRAutoRef<cIKRSystemService> inputService;
};

}  // namespace xvfbwin
