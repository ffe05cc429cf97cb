#pragma once
// Shared helpers of the controls' tests: the headless window system with the control
// manager, the font and control classes, DejaVu Sans drawn through the 2D library's text
// drawer, and pixman pictures to compare the screen with.
#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "controls/KRCtrlCOMDirector.h"
#include "controls/tests/ControlTestSupport.h"
#include "fonts/IKRFont.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <pixman.h>

#include <string>
#include <vector>

namespace controltest {

using ctrltest::kDejaVuSans;

// The control fixture plus the text drawer, for tests that compare drawn text.
class ControlFixture : public ctrltest::ControlFixture {
protected:
    void SetUp() override {
        ctrltest::ControlFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, drawer.Receive()));
    }
    void TearDown() override {
        made.clear();
        drawer.Reset();
        ctrltest::ControlFixture::TearDown();
    }

    // DejaVu Sans at the size drawing through the text drawer, so that it follows each
    // window's place in its target.
    cKRAutoRef<cIKRFont> OpenDejaVu(uint32_t size) {
        cKRAutoRef<cIKRFont> font = ctrltest::OpenDejaVuSans(size);
        if (font) font->SetRenderer(drawer);
        return font;
    }

    // A control made by class id answering its interface, placed on the parent (the root
    // when null) at the area; the fixture keeps it until the manager stops.
    template <class I>
    I* MakeControl(cKRRect area, cIKRWin* parent = nullptr) {
        cKRAutoRef<I> control;
        EXPECT_TRUE(KRCreateInstance(I::kCLSID, control.Receive()));
        if (!control) return nullptr;
        cKRAutoRef<cIKRWin> window;
        EXPECT_TRUE(KRQueryInterface(control.Get(), window.Receive()));
        window->SetAreaRect(&area);
        EXPECT_TRUE((parent ? parent : root)->AddChild(window));
        made.push_back(cKRAutoRef<cIKRUnknown>(control.Get()));
        return control.Get();
    }

    cKRAutoRef<cIKRFontRenderer> drawer;
    std::vector<cKRAutoRef<cIKRUnknown>> made;
};

// A pixman picture of the screen's size and format over its own pixels.
class PixmanPicture {
public:
    PixmanPicture(int32_t pictureWidth, int32_t pictureHeight)
        : width(pictureWidth), height(pictureHeight), pixels(size_t(width) * size_t(height)),
          mImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4)) {}
    ~PixmanPicture() { pixman_image_unref(mImage); }
    PixmanPicture(const PixmanPicture&) = delete;
    PixmanPicture& operator=(const PixmanPicture&) = delete;

    // Fills the rectangle with the opaque 0xAARRGGBB colour (pixman's own fill).
    void Fill(uint32_t argb, cKRRect r) {
        if (r.IsEmpty()) return;
        const auto channel = [](uint32_t c) { return uint16_t((c & 0xff) * 257); };
        const pixman_color_t color{channel(argb >> 16), channel(argb >> 8), channel(argb), channel(argb >> 24)};
        const pixman_rectangle16_t rect{int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left),
                                        uint16_t(r.bottom - r.top)};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, mImage, &color, 1, &rect);
    }
    // A one-pixel line with both end points, horizontal, vertical or diagonal at 45 degrees,
    // as pixman rectangles of one pixel each along it.
    void Line(uint32_t argb, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const int32_t dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t i = 0; i <= steps; ++i) Fill(argb, {x0 + i * dx, y0 + i * dy, x0 + i * dx + 1, y0 + i * dy + 1});
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    int32_t width, height;
    std::vector<uint32_t> pixels;

private:
    pixman_image_t* mImage;
};

}  // namespace controltest
