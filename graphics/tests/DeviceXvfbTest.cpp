// A graphics device on a real window: a private Xvfb shows the device window, the device
// presents into it on the window's paints, and xwd reads the window back from the server.
#include "DeviceTestSupport.h"
#include "platform/tests/XServerTestSupport.h"

#include "graphics/KRGraphic4DeviceFrame.h"
#include "graphics/KRGraphic4ISurface.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace devicetest;
using namespace xservertest;

// A window dump in xwd's format: a header of big-endian 32-bit fields, the window name,
// the colour map, then the pixel rows. Only 32-bit ZPixmap dumps are read; every size
// is checked against the bytes there are.
class XwdImage {
public:
    static std::optional<XwdImage> Parse(const std::string& bytes) {
        constexpr size_t kFieldCount = 25;
        constexpr uint32_t kVersion = 7, kZPixmap = 2, kColorEntryBytes = 12;
        if (bytes.size() < kFieldCount * 4) return std::nullopt;
        auto field = [&](size_t i) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 4;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        XwdImage image;
        const uint64_t headerSize = field(0);
        if (field(1) != kVersion || field(2) != kZPixmap || field(11) != 32) return std::nullopt;
        image.mWidth = field(4);
        image.mHeight = field(5);
        image.mLittleEndian = field(7) == 0;
        image.mStride = field(12);
        const uint64_t colors = field(19);
        image.mPixels = headerSize + colors * kColorEntryBytes;
        if (headerSize < kFieldCount * 4 || uint64_t(image.mWidth) * 4 > image.mStride) return std::nullopt;
        if (image.mPixels + uint64_t(image.mStride) * image.mHeight > bytes.size()) return std::nullopt;
        image.mBytes = bytes;
        return image;
    }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    // 0x00RRGGBB of the pixel (the server's masks are the usual 24-bit ones).
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(mBytes.data()) + mPixels + uint64_t(y) * mStride + x * 4;
        const uint32_t value = mLittleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                             : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
        return value & 0xFFFFFF;
    }
    // Pixels of the top-left width x height area that differ from rgb.
    uint64_t CountOther(uint32_t width, uint32_t height, uint32_t rgb) const {
        uint64_t other = 0;
        for (uint32_t y = 0; y < height && y < mHeight; ++y)
            for (uint32_t x = 0; x < width && x < mWidth; ++x) other += Pixel(x, y) != rgb;
        return other;
    }

private:
    std::string mBytes;
    uint32_t mWidth = 0, mHeight = 0, mStride = 0;
    uint64_t mPixels = 0;
    bool mLittleEndian = true;
};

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
    // The window is looked up each time: the window layer may make its X window again.
    std::optional<XwdImage> Dump() {
        std::string found, output;
        if (RunBounded({"xdotool", "search", "--onlyvisible", "--name", kCaption}, &found) != 0 || found.empty())
            return std::nullopt;
        if (RunBounded({"xwd", "-silent", "-id", found.substr(0, found.find('\n'))}, &output) != 0)
            return std::nullopt;
        return XwdImage::Parse(output);
    }

    static constexpr const char* kCaption = "Keepall device probe";

    std::unique_ptr<PrivateXServer> server;
};

class DeviceOnXScenario final : public DeviceOnX {
public:
    void TestBody() override;
    // Runs set-up, body and tear-down; ends the process with 0 when nothing failed.
    [[noreturn]] void RunAndExit() {
        SetUp();
        if (!HasFatalFailure()) TestBody();
        TearDown();
        std::fflush(nullptr);
        std::_Exit(HasFailure() ? 1 : 0);
    }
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
