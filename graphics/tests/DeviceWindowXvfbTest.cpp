// The device window on a real X server: a private Xvfb shows it, xdotool finds it by its
// caption and clicks into it, and the click comes back as the window's mouse event.
#include "DeviceWindowTestSupport.h"
#include "platform/tests/XServerTestSupport.h"

#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>

// SDL's X11 video talks to D-Bus (screen-saver inhibition, input methods), whose library
// keeps a buffer until exit that the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace nKRGraphic4;
using namespace devicewindowtest;
using namespace xservertest;
namespace pf = platform;

class DeviceWindowOnX : public DeviceWindowFixture {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        server = std::make_unique<PrivateXServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Display().c_str(), 1);
        DeviceWindowFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The fixture started the window headless; start it again on the X server.
        service->Shutdown();
        ASSERT_TRUE(service->Init());
        handle = window->GetWindowHandle();
    }
    void TearDown() override {
        if (server) DeviceWindowFixture::TearDown();
        server.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Pumps the window's messages until the condition holds (at most ten seconds).
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const uint64_t deadline = pf::MonotonicMilliseconds() + 10000;
        while (!condition()) {
            if (pf::MonotonicMilliseconds() > deadline) return false;
            pf::WaitMessage(50000);
            Pump();
        }
        return true;
    }

    std::unique_ptr<PrivateXServer> server;
};

TEST_F(DeviceWindowOnX, TheWindowAppearsAndTakesAClick) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    EXPECT_TRUE(pf::HasVisibleDisplay());
    window->SetCaption("Keepall window probe");
    window->SetClientSize(792, 566);
    window->SetStyleFlags(15);
    ASSERT_TRUE(pf::IsWindowVisible(handle));
    std::string found;
    ASSERT_TRUE(PumpUntil([&] {
        return RunBounded({"xdotool", "search", "--onlyvisible", "--name", "Keepall window probe"}, &found) == 0 &&
               !found.empty();
    })) << "the X server never showed the window";
    cKRRect client;
    ASSERT_TRUE(PumpUntil([&] {
        client = window->GetClientScreenRect();
        return client.Width() == 792 && client.Height() == 566;
    }));

    // The window's monitor is the X screen.
    cKRAutoRef<cIDisplayDeviceInfo> display;
    ASSERT_TRUE(cDisplayDeviceInfo::Create()->QueryInterface(cIDisplayDeviceInfo::kIID, display.ReceiveVoid()));
    ASSERT_NE(window->GetMonitor(), 0u);
    display->SetMonitor(window->GetMonitor());
    cKRRect work;
    display->GetWorkArea(&work);
    EXPECT_EQ(work, (cKRRect{0, 0, 1024, 768}));
    EXPECT_STRNE(display->GetDeviceName(), "UNKNOWN");

    const int32_t x = client.left + 100, y = client.top + 50;
    ASSERT_EQ(RunBounded({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& record : listener->Records<sMouseEventRecord>(kMsgMouseEvent))
            if (record.kind == kMouseLeftUp) return true;
        return false;
    })) << "no click arrived at " << x << "," << y << " in " << client.left << "," << client.top << " ("
         << listener->Count(kMsgMouseEvent) << " mouse events)";
    bool down = false;
    for (const auto& record : listener->Records<sMouseEventRecord>(kMsgMouseEvent))
        if (record.kind == kMouseLeftDown) {
            down = true;
            EXPECT_EQ(record.x, 100);
            EXPECT_EQ(record.y, 50);
            EXPECT_EQ(record.modifiers, kModLeftButton);
        }
    EXPECT_TRUE(down);
}

}  // namespace
