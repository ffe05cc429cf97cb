#pragma once
// A graphics device on a real window: a private Xvfb shows the device window, the device
// presents into it on the window's paints, and xwd reads the window back from the server.
#include "graphics/tests/DeviceTestSupport.h"
#include "platform/tests/XServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace devicetest {

using namespace xservertest;

class DeviceOnX : public DeviceFixture {
protected:
    void SetUp() override {
        server = std::make_unique<PrivateXServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Display().c_str(), 1);
        DeviceFixture::SetUp();
        // As the graphics system connects its devices.
        window->Connect(kMsgCanvasEvent, device, kMsgCanvasEvent);
        window->Connect(kMsgCanvasSizeMoveEvent, device, kMsgCanvasSizeMoveEvent);
    }
    // The fixture started the window headless; start it again on the X server.
    void RestartWindow() override {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        service->Shutdown();
        ASSERT_TRUE(service->Init());
        handle = window->GetWindowHandle();
    }
    void TearDown() override {
        if (window && device) {
            window->Disconnect(kMsgCanvasEvent, device, kMsgCanvasEvent);
            window->Disconnect(kMsgCanvasSizeMoveEvent, device, kMsgCanvasSizeMoveEvent);
        }
        if (server) DeviceFixture::TearDown();
        server.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Pumps the window's messages, asking for paints, until the condition holds (at most
    // ten seconds).
    template <class Condition>
    bool PaintUntil(Condition condition) {
        const uint64_t deadline = pf::MonotonicMilliseconds() + 10000;
        while (!condition()) {
            if (pf::MonotonicMilliseconds() > deadline) return false;
            window->Repaint();
            pf::WaitMessage(50000);
            Pump();
        }
        return true;
    }
    std::optional<XwdImage> Dump() { return DumpWindowNamed(kCaption); }

    static constexpr const char* kCaption = "Keepall device probe";

    std::unique_ptr<PrivateXServer> server;
};

// SDL's X11 video leaves D-Bus and X buffers to the end of the process, some allocated
// where the leak checker cannot tell whose they are: scenarios run in a child process
// (EXPECT_EXIT) that ends without that check. Fixture is the test's fixture; the derived
// class gives the body.
template <class Fixture>
class OwnProcessScenario : public Fixture {
public:
    void TestBody() override = 0;
    // Runs set-up, body and tear-down; ends the process with 0 when nothing failed.
    [[noreturn]] void RunAndExit() {
        this->SetUp();
        if (!::testing::Test::HasFatalFailure()) this->TestBody();
        this->TearDown();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
};

}  // namespace devicetest
