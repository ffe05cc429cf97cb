// The image window: its image rectangle rules, the layout alpha, what it reports and passes
// on to its parent, windows the mouse goes through, and what it paints (whole image, a placed
// part, the nine-part frame, the background fill).
#include "controls/KRWinBMP.h"
#include "controls/tests/DrawingControlFixture.h"

#include <string>

using namespace controltest;

namespace {

// Fixture for the image window tests. It adds helpers that build images pixel by pixel, create an
// initialised window and turn rectangles into text, so that a failed comparison prints its
// numbers.
class WinBMP : public ControlFixture {
protected:
    // Opaque on purpose: the paint test forces the alpha of each screen pixel to 0xff before
    // comparing, so an expected colour with another alpha could not match.
    static constexpr uint32_t kBackground = 0xff203040;

    // A buffer whose pixel (x, y) is pixel(x, y).
    template <class F>
    cKRAutoRef<cITovBuffer> Image(int32_t width, int32_t height, F pixel) {
        // Pixels are written only between Lock and Unlock, and both get the same flags.
        cKRAutoRef<cITovBuffer> image = Make(width, height, kTovFormatA8R8G8B8);
        EXPECT_TRUE(image->Lock(kTovLockWrite | 1));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) image->SetPixel(x, y, pixel(x, y));
        image->Unlock(kTovLockWrite | 1);
        return image;
    }
    // The cast is unchecked: it relies on the control made for cIKRWinBMP being a cKRWinBMP. With
    // a parent, the area is in that parent's coordinates.
    cKRWinBMP* Window(cKRRect area, cIKRWin* parent = nullptr) {
        auto* window = static_cast<cKRWinBMP*>(MakeControl<cIKRWinBMP>(area, parent)->GetWindow());
        EXPECT_TRUE(window->Init());
        return window;
    }
    static std::string Rect(const cKRRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    // Reads the stored rectangle back as "left,top,right,bottom", the form the expected strings
    // use.
    std::string ImageRect(cIKRWinBMP* window) {
        cKRRect r;
        window->GetImageRect(&r);
        return Rect(r);
    }
};

// Each of nine cells of a 30 x 30 image in a colour of its own.
uint32_t CellColour(int32_t column, int32_t row) {
    // Red tells the column and green the row, so a wrong pixel shows which cell it came from:
    // column 2, row 1 gives 0xffc87890. Indices must stay within 0 to 2, since 3 would give 280
    // and overflow its byte.
    return 0xff000000u | uint32_t(40 + 80 * column) << 16 | uint32_t(40 + 80 * row) << 8 | 0x90;
}

// The window is larger than the 64 x 32 image in both directions, so the limits seen here come
// from the image and not from the window.
TEST_F(WinBMP, ImageRectangleIsClampedToTheImage) {
    cKRWinBMP* window = Window({0, 0, 200, 100});
    const cKRRect asked{-5, -5, 500, 500};
    window->SetImageRect(&asked);
    EXPECT_EQ(ImageRect(window), "-5,-5,500,500") << "kept as given without an image";
    // Setting an image replaces the rectangle asked for before it; the earlier request is not
    // clamped and kept.
    window->SetImage(Image(64, 32, [](int32_t, int32_t) { return 0xffffffffu; }));
    EXPECT_EQ(ImageRect(window), "0,0,64,32") << "an image fits the rectangle to the window";
    // Each side is clamped on its own. In the last case left 10 and bottom 31 are inside the image
    // and stay, while top -1 becomes 0 and right 70 becomes 64.
    const struct {
        cKRRect asked;
        std::string stored;
    } cases[] = {
        {{-5, -5, 500, 500}, "0,0,64,32"},
        {{4, 2, 20, 10}, "4,2,20,10"},
        {{10, -1, 70, 31}, "10,0,64,31"},
    };
    for (const auto& c : cases) {
        window->SetImageRect(&c.asked);
        EXPECT_EQ(ImageRect(window), c.stored) << Rect(c.asked);
    }
}

TEST_F(WinBMP, CodeMadeWindowShowsTheImageCutToTheWindow) {
    cKRWinBMP* window = Window({0, 0, 40, 50});
    EXPECT_TRUE(window->HasStyle(kKRWinBMPImageRect));
    EXPECT_TRUE(window->HasStyle(kKRWinBMPTransparentBkg));
    // With no image yet, the rectangle is the window's own size.
    EXPECT_EQ(ImageRect(window), "0,0,40,50");
    window->SetImage(Image(64, 32, [](int32_t, int32_t) { return 0xffffffffu; }));
    // The smaller extent wins in each direction: width 40 from the window, height 32 from the
    // image.
    EXPECT_EQ(ImageRect(window), "0,0,40,32");
    cKRAutoRef<cITovBuffer> held;
    EXPECT_TRUE(window->QueryImage(cITovBuffer::kIID, held.ReceiveVoid()));
    // A null image takes the current one away, after which QueryImage has nothing to hand out and
    // fails.
    window->SetImage(nullptr);
    EXPECT_FALSE(window->QueryImage(cITovBuffer::kIID, held.ReceiveVoid()));
}

TEST_F(WinBMP, LayoutAlphaIsAByteReadUnsigned) {
    // The value is divided by 255, so 51 gives 0.2, and anything above 255 stops at 1. The last
    // value would be -1 if read as signed and could not give 1.
    const struct {
        uint32_t value;
        float alpha;
    } cases[] = {{0, 0.0f}, {51, 0.2f}, {255, 1.0f}, {300, 1.0f}, {0xffffffffu, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(cKRWinBMP::LayoutAlpha(c.value), c.alpha) << c.value;
    cKRWinBMP* window = Window({0, 0, 10, 10});
    // Both variables start with values other than the expected ones, so the checks prove that
    // GetAlpha writes them: a new window reports 0.5 and that no alpha was given.
    bool given = true;
    float alpha = 0;
    window->GetAlpha(&given, &alpha);
    EXPECT_FALSE(given);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
}

// A left press is reported to the notify target (in the window's coordinates) and then
// handed to the parent (in the parent's); a right press is only handed on; without "notify"
// the parent hears nothing.
TEST_F(WinBMP, NotifyReportsThenForwardsInTheParentsCoordinates) {
    // The parent and the target write to the same journal, which makes the order of the two calls
    // visible.
    TestWin* parent = Add({100, 100, 400, 400});
    parent->onMessage = [&](cKRWinMessage* m) {
        journal.push_back("parent " + std::to_string(m->type) + " " + std::to_string(KRWinMouseX(*m)) + "," +
                          std::to_string(KRWinMouseY(*m)));
        return true;
    };
    TestWin* target = Add({0, 0, 5, 5});
    target->onMessage = [&](cKRWinMessage* m) {
        // The casts to int32_t bring back negative coordinates, such as the -2 of the mouse move
        // case.
        journal.push_back("target " + std::to_string(m->type) + " " + std::to_string(int32_t(m->param1)) + "," +
                          std::to_string(int32_t(m->param2)) + " id " + std::to_string(m->param3));
        return true;
    };
    // The window's origin in its parent is (20, 30), so a press at (3, 4) must reach the parent as
    // (23, 34).
    cKRWinBMP* window = Window({20, 30, 80, 90}, parent);
    window->SetId(77);
    window->SetNotifyTarget(target);
    // The Command row keeps its 9,1 because only mouse positions are shifted. In the left-up row
    // without notify the target is still told, yet the result is false although the target
    // returned true: its answer does not count as handling.
    const struct {
        bool notify;
        cKRWinMessage message;
        bool handled;
        std::vector<std::string> seen;
    } cases[] = {
        {true, Mouse(kKRWinLeftDown, 3, 4), true, {"target " + std::to_string(cIKRWinBMP::kMessageLeftButtonDown) + " 3,4 id 77", "parent 7 23,34"}},
        {true, Mouse(kKRWinRightDown, 5, 6), true, {"parent 8 25,36"}},
        {true, Mouse(kKRWinMouseMove, -2, 1), true, {"target " + std::to_string(cIKRWinBMP::kMessageMouseMove) + " -2,1 id 77", "parent 13 18,31"}},
        {true, {kKRWinCommand, 9, 1, 0}, true, {"parent 3 9,1"}},
        {false, Mouse(kKRWinLeftUp, 3, 4), false, {"target " + std::to_string(cIKRWinBMP::kMessageLeftButtonUp) + " 3,4 id 77"}},
        {false, Mouse(kKRWinRightDown, 3, 4), false, {}},
    };
    for (const auto& c : cases) {
        journal.clear();
        window->SetStyleBits(kKRWinBMPNotify, c.notify);
        // DoMessage takes a pointer to a message it may change, so each constant case is copied
        // first.
        cKRWinMessage message = c.message;
        EXPECT_EQ(window->DoMessage(&message), c.handled) << c.message.type;
        // Comparing the whole journal also fails on an extra call or a wrong order.
        EXPECT_EQ(journal, c.seen) << c.message.type;
    }
}

TEST_F(WinBMP, KeysGoToTheNotifyTarget) {
    std::vector<uint32_t> keys;
    TestWin* target = Add({0, 0, 5, 5});
    target->onMessage = [&](cKRWinMessage* m) {
        // Packs the message type above the key code, so one number checks both; the code must fit
        // in 16 bits.
        keys.push_back(m->type << 16 | uint32_t(m->param1));
        return true;
    };
    cKRWinBMP* window = Window({20, 30, 80, 90});
    window->SetNotifyTarget(target);
    cKRWinMessage down = Key(kKRWinKeyDown, 0x41), up = Key(kKRWinKeyUp, 0x41);
    EXPECT_TRUE(window->DoMessage(&down));
    EXPECT_TRUE(window->DoMessage(&up));
    EXPECT_EQ(keys, (std::vector<uint32_t>{kKRWinKeyDown << 16 | 0x41, kKRWinKeyUp << 16 | 0x41}));
}

TEST_F(WinBMP, MouseGoesThroughWithStyle4) {
    TestWin* below = Add({0, 0, 200, 200});
    // Added after the window below and overlapping it at (20, 20), so without the style this one
    // is found first.
    cKRWinBMP* window = Window({10, 10, 60, 60});
    EXPECT_EQ(root->MouseWindowAtPoint(20, 20), static_cast<cIKRWin*>(window));
    window->SetStyleBits(kKRWinBMPMouseThrough, true);
    EXPECT_EQ(root->MouseWindowAtPoint(20, 20), static_cast<cIKRWin*>(below));
    // The style affects the general lookup too, not just the one for the mouse.
    EXPECT_EQ(root->WindowAtPoint(20, 20), static_cast<cIKRWin*>(below));
}

// What lands on the screen for each way of drawing, against the expected colour of every
// pixel of the window's area: the nine cells are uniform, so stretching keeps them exact.
TEST_F(WinBMP, PaintsWholeImagePlacedPartAndNinePartFrame) {
    cKRAutoRef<cITovBuffer> cells =
        Image(30, 30, [](int32_t x, int32_t y) { return CellColour(x / 10, y / 10); });
    // Larger than the 30 x 30 image both ways, so each case also shows what happens to the area
    // the image does not cover.
    const cKRRect area{50, 60, 150, 100};  // 100 x 40
    // The alpha byte is zero here; the expected colour adds 0xff, as the comparison does for the
    // screen.
    const uint32_t fill = 0x00c08020;
    // The cell of the image a window pixel shows under the frame: 10-pixel corners.
    auto frameCell = [](int32_t x, int32_t y) {
        // The middle cell's 10 pixels stretch to 80 across and 20 down, while the corners keep
        // their size. Pixel (95, 5) falls in column 2, row 0.
        const int32_t column = x < 10 ? 0 : x < 90 ? 1 : 2, row = y < 10 ? 0 : y < 30 ? 1 : 2;
        return CellColour(column, row);
    };
    const struct {
        std::string name;
        uint32_t styleOn, styleOff;
        cKRRect imageRect;  // empty: the fitted one
        std::function<uint32_t(int32_t, int32_t)> expected;
    } cases[] = {
        {"cut to the window", 0, 0, {},
         [&](int32_t x, int32_t y) { return x < 30 && y < 30 ? CellColour(x / 10, y / 10) : kBackground; }},
        {"whole image over the fill", 0, kKRWinBMPImageRect | kKRWinBMPTransparentBkg, {},
         [&](int32_t x, int32_t y) { return x < 30 && y < 30 ? CellColour(x / 10, y / 10) : 0xff000000u | fill; }},
        {"placed part", kKRWinBMPImageRectPlaced, kKRWinBMPImageRect, {10, 20, 30, 30},
         [&](int32_t x, int32_t y) {
             // The part appears at its own coordinates in the window, not moved to the corner. Its
             // rows 20 to 29 all lie in the image's last row of cells, hence the fixed 2.
             return x >= 10 && x < 30 && y >= 20 && y < 30 ? CellColour(x / 10, 2) : kBackground;
         }},
        {"nine-part frame", kKRWinBMPEdgeImage, 0, {}, frameCell},
    };
    for (const auto& c : cases) {
        // Windows of earlier cases share this area and would otherwise be painted too; the flush
        // completes their removal before the next one is made.
        root->DeleteAllChildren();
        manager->FlushDeletions();
        cKRWinBMP* window = Window(area);
        window->SetFillColorWord(fill);
        window->SetImage(cells);
        window->SetStyleBits(c.styleOn, true);
        window->SetStyleBits(c.styleOff, false);
        // Has to follow SetImage, which refits the rectangle and would discard one set earlier.
        if (!c.imageRect.IsEmpty()) window->SetImageRect(&c.imageRect);
        const std::vector<uint32_t> screen = PaintScreen(kBackground);
        int wrong = 0;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                const uint32_t seen = screen[size_t(y) * kScreenWidth + x] | 0xff000000u;
                const uint32_t want = c.expected(x - area.left, y - area.top);
                // The counter rises on every mismatch, but only the first three are printed, so a
                // wholly wrong picture does not flood the log.
                if (seen != want && wrong++ < 3)
                    ADD_FAILURE() << c.name << " at " << x - area.left << "," << y - area.top << std::hex << ": "
                                  << seen << " not " << want;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

}  // namespace
