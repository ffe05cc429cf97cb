// A graphics device on a real window: a private Xvfb shows the device window, the device
// presents into it on the window's paints, and xwd reads the window back from the server.
#include "DeviceOnXSupport.h"

#include "graphics/device/KRGraphic4DeviceFrame.h"
#include "graphics/resources/KRGraphic4ISurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace devicetest;
using namespace xservertest;

class DeviceOnXScenario final : public OwnProcessScenario<DeviceOnX> {
public:
    void TestBody() override;
};

// SDL's X11 video leaves D-Bus and X buffers to the end of the process, some allocated
// where the leak checker cannot tell whose they are: the scenario runs in a child
// process that ends without that check. Its own waits are bounded.
TEST(DeviceOnXServer, PresentsTheFirstFrameColourOverTheClientAreaAndFollowsAResize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeviceOnXScenario().RunAndExit(), ::testing::ExitedWithCode(0), "");
}

void DeviceOnXScenario::TestBody() {
    constexpr uint32_t kFirstRGB = kFirstFrameColor & 0xFFFFFF;
    window->SetCaption(kCaption);
    window->SetClientSize(792, 566);
    window->SetStyleFlags(15);
    std::string found;
    ASSERT_TRUE(PaintUntil([&] {
        return RunBounded({"xdotool", "search", "--onlyvisible", "--name", kCaption}, &found) == 0 && !found.empty();
    })) << "the X server never showed the window";
    ASSERT_TRUE(PaintUntil([&] { return window->GetClientScreenRect().Width() == 792; }));

    ASSERT_TRUE(device->ApplySettings(sDisplaySettings{}));
    ASSERT_NE(device->GetRenderTarget(0), nullptr);
    EXPECT_EQ(device->GetRenderTarget(0)->GetWidth(), 792u);
    EXPECT_EQ(device->GetRenderTarget(0)->GetHeight(), 566u);
    std::optional<XwdImage> shown;
    EXPECT_TRUE(PaintUntil([&] {
        shown = Dump();
        return shown && shown->Width() >= 792 && shown->Height() >= 566 && shown->CountOther(792, 566, kFirstRGB) == 0;
    })) << "the window never showed the first frames' colour";

    // Frames drawn by a listener in the new size after the window grows smaller.
    constexpr uint32_t kResizedRGB = 0x20A040;
    events->onStage = [&](int32_t stage) {
        if (stage == kInScene) device->Clear(kClearTarget, 0xFF000000 | kResizedRGB, 1.0f, 0);
    };
    window->SetClientSize(640, 480);
    EXPECT_TRUE(PaintUntil([&] {
        cISurface* target = device->GetRenderTarget(0);
        return target && target->GetWidth() == 640 && target->GetHeight() == 480;
    })) << "the device never took the window's new size";
    EXPECT_TRUE(device->IsUsable());
    const int presents = Script().presents;
    EXPECT_TRUE(PaintUntil([&] {
        shown = Dump();
        return Script().presents > presents && shown && shown->Width() == 640 && shown->Height() == 480 &&
               shown->CountOther(640, 480, kResizedRGB) == 0;
    })) << "frames stopped after the resize";
}

}  // namespace
