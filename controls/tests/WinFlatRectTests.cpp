// The flat rectangle: its fill and edges on screen against pixman, the raised and sunken
// looks, and following a reference rectangle.
#include "controls/KRWinFlatRect.h"
#include "controls/tests/DrawingControlFixture.h"

using namespace controltest;

namespace {

constexpr uint32_t kShadow = 0xff404040;     // shared colour 0xa8963fad
constexpr uint32_t kHighlight = 0xffc0c0c0;  // shared colour 0x08963faf

// Fixture for the flat rectangle tests, with a reader that makes side colours comparable to plain
// hex constants.
class FlatRect : public ControlFixture {
protected:
    // Packs the three bytes into an opaque 0xAARRGGBB word. Sides are numbered 0 left, 1 top, 2
    // right, 3 bottom.
    uint32_t Side(cIKRWinFlatRect* rect, uint32_t side) {
        uint8_t r = 0, g = 0, b = 0;
        EXPECT_TRUE(rect->GetSideColor(side, &r, &g, &b));
        return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
};

// All rectangles are painted in one pass and the same scene is drawn with pixman, then the two
// screens are compared pixel by pixel.
TEST_F(FlatRect, ScreenEqualsPixmansFillsAndLines) {
    constexpr uint32_t kBackground = 0xff203040;
    struct Case {
        cKRRect area;
        // Bits 1, 2, 4 and 8 turn on the left, top, right and bottom edges, 0x10 is raised, 0x20
        // sunken, and 0x40 leaves out the fill.
        uint8_t style;
        uint32_t fill;
        uint32_t sides[4];  // set before the style; raised and sunken replace them
    };
    // The areas do not overlap, so a wrong pixel belongs to a single case. The one and two pixel
    // wide rectangles test edges that fall on or next to each other.
    const Case cases[] = {
        {{10, 10, 60, 40}, 0x00, 0xff8090a0, {}},                                           // fill only
        {{70, 10, 120, 40}, 0x40, 0xff8090a0, {}},                                          // nothing at all
        {{130, 10, 180, 40}, 0x10, 0xff607080, {}},                                         // raised
        {{190, 10, 240, 40}, 0x20, 0xff607080, {}},                                         // sunken
        {{250, 10, 300, 40}, 0x30, 0xff607080, {}},                                         // both: raised
        {{10, 50, 60, 90}, 0x0f, 0xff102030, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}},
        {{70, 50, 120, 90}, 0x4f, 0xff102030, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}},
        {{130, 50, 180, 90}, 0x05, 0xff102030, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}},
        {{190, 50, 191, 51}, 0x0f, 0xff102030, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}},  // 1 x 1
        {{250, 50, 252, 90}, 0x0a, 0xff102030, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}},
    };
    for (const Case& c : cases) {
        cIKRWinFlatRect* rect = MakeControl<cIKRWinFlatRect>(c.area);
        ASSERT_NE(rect, nullptr);
        rect->SetFillColor(uint8_t(c.fill >> 16), uint8_t(c.fill >> 8), uint8_t(c.fill));
        for (uint32_t side = 0; side < 4; ++side)
            rect->SetSideColor(side, uint8_t(c.sides[side] >> 16), uint8_t(c.sides[side] >> 8), uint8_t(c.sides[side]));
        ASSERT_TRUE(rect->SetStyle(c.style));
    }
    // A flat rectangle inside another draws in its parent's place.
    cIKRWinFlatRect* parent = MakeControl<cIKRWinFlatRect>({320, 10, 420, 90});
    parent->SetFillColor(0x30, 0x30, 0x30);
    // The child's area is relative to its parent at (320, 10), so on screen it covers (330, 30) to
    // (380, 60), the rectangle drawn for it in the reference.
    cIKRWinFlatRect* child = MakeControl<cIKRWinFlatRect>({10, 20, 60, 50}, parent->GetWin());
    child->SetFillColor(0xe0, 0x80, 0x20);
    child->SetStyle(0x20);
    const std::vector<uint32_t> ours = PaintScreen(kBackground);

    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    // Restates the drawing rules independently of the control: fill first, then the edges in the
    // order left, top, right, bottom. That order settles the corners, so the bottom right pixel
    // takes the bottom colour when all edges are on.
    const auto drawRect = [&](cKRRect r, uint8_t style, uint32_t fill, const uint32_t sides[4]) {
        if (!(style & 0x40)) reference.Fill(fill, r);
        const uint32_t raised[4] = {kHighlight, kHighlight, kShadow, kShadow};
        const uint32_t sunken[4] = {kShadow, kShadow, kHighlight, kHighlight};
        // Raised is tested before sunken, so style 0x30 looks raised.
        const uint32_t* colours = (style & 0x10) ? raised : (style & 0x20) ? sunken : sides;
        // Either look draws all four edges, whatever edge bits were given; this must come before
        // the edge bits are tested.
        if (style & 0x30) style |= 0x0f;
        // Line ends are inclusive while the rectangle's right and bottom are exclusive, hence the
        // -1 here and below.
        if (style & 1) reference.Line(colours[0], r.left, r.top, r.left, r.bottom - 1);
        if (style & 2) reference.Line(colours[1], r.left, r.top, r.right - 1, r.top);
        if (style & 4) reference.Line(colours[2], r.right - 1, r.top, r.right - 1, r.bottom - 1);
        if (style & 8) reference.Line(colours[3], r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    };
    for (const Case& c : cases) drawRect(c.area, c.style, c.fill, c.sides);
    // Stands in for side colours that are not used: style 0 draws no edges and style 0x20 brings
    // its own colours.
    const uint32_t none[4] = {};
    drawRect({320, 10, 420, 90}, 0, 0xff303030, none);
    // Drawn after the parent, because the child covers part of the parent's fill.
    drawRect({330, 30, 380, 60}, 0x20, 0xffe08020, none);

    // Stops at the first differing pixel; the pictures are saved only then, as the message is
    // evaluated only on failure. Alpha is forced on because only the colour is compared.
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(ours[size_t(y) * kScreenWidth + x] | 0xff000000u, reference.At(x, y))
                << x << "," << y << "; pictures in "
                << SaveDiffPNG("FlatRect", ours, reference.pixels, kScreenWidth, kScreenHeight);
    // The single pixel of the 1 x 1 window shows its bottom edge, drawn last.
    EXPECT_EQ(ours[size_t(50) * kScreenWidth + 190] | 0xff000000u, 0xffffff00u);
}

TEST_F(FlatRect, RaisedAndSunkenTakeTheSharedColoursAndAllEdges) {
    const struct {
        // A look adds the four edge bits to the stored style, so 0x10 reads back as 0x1f; without
        // a look the style is kept unchanged.
        uint8_t style, expected;
        uint32_t leftTop, rightBottom;
    } cases[] = {
        {0x10, 0x1f, kHighlight, kShadow},
        {0x20, 0x2f, kShadow, kHighlight},
        {0x30, 0x3f, kHighlight, kShadow},  // raised wins
        {0x11, 0x1f, kHighlight, kShadow},  // overwrites the sides set before
        {0x05, 0x05, 0xff123456, 0xff123456},  // no look: the sides stay
        {0x40, 0x40, 0xff123456, 0xff123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        cIKRWinFlatRect* rect = MakeControl<cIKRWinFlatRect>({0, 0, 10, 10});
        // Gives all four sides one colour before the style is set, so it shows whether SetStyle
        // replaced them.
        rect->SetEdgeColor(0x12, 0x34, 0x56);
        ASSERT_TRUE(rect->SetStyle(c.style));
        EXPECT_EQ(rect->GetStyle(), c.expected);
        EXPECT_EQ(Side(rect, 0), c.leftTop);
        EXPECT_EQ(Side(rect, 1), c.leftTop);
        EXPECT_EQ(Side(rect, 2), c.rightBottom);
        EXPECT_EQ(Side(rect, 3), c.rightBottom);
    }
    // Without the control manager's colours the looks are black and white.
    controls->Shutdown();
    // Made after the shutdown, so its sunken look has to use the fallback: black for left and top,
    // white for right and bottom.
    cIKRWinFlatRect* bare = MakeControl<cIKRWinFlatRect>({0, 0, 10, 10});
    bare->SetStyle(0x20);
    EXPECT_EQ(Side(bare, 0), 0xff000000u);
    EXPECT_EQ(Side(bare, 2), 0xffffffffu);
    uint8_t r, g, b;
    // Only sides 0 to 3 exist; setter and getter both refuse 4.
    EXPECT_FALSE(bare->SetSideColor(4, 1, 2, 3));
    EXPECT_FALSE(bare->GetSideColor(4, &r, &g, &b));
}

TEST_F(FlatRect, DeviceColoursGoThroughTheGraphicsSystem) {
    cIKRWinFlatRect* rect = MakeControl<cIKRWinFlatRect>({0, 0, 10, 10});
    // The colours are given in the packed screen form but read back below as red, green and blue,
    // so both directions of the conversion are tested.
    ASSERT_TRUE(rect->SetSideDeviceColors(graphics->PackScreenColor(1, 2, 3), graphics->PackScreenColor(4, 5, 6),
                                          graphics->PackScreenColor(7, 8, 9), graphics->PackScreenColor(10, 11, 12)));
    EXPECT_EQ(Side(rect, 0), 0xff010203u);
    EXPECT_EQ(Side(rect, 3), 0xff0a0b0cu);
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(rect->GetSideDeviceColors(&left, &top, &right, &bottom));
    EXPECT_EQ(top, graphics->PackScreenColor(4, 5, 6));
    ASSERT_TRUE(rect->SetEdgeDeviceColor(graphics->PackScreenColor(20, 30, 40)));
    // Side 2 was (7, 8, 9) until now; reading (20, 30, 40) shows that the edge call reaches the
    // single sides.
    EXPECT_EQ(Side(rect, 2), 0xff141e28u);
}

// Mode 3 takes the right side, 4 the bottom, and 5 both left and right. Modes 0, 1, 2 and 6
// succeed without changing the area, and 7 fails.
TEST_F(FlatRect, FollowRectCopiesTheModesSides) {
    const cKRRect start{10, 20, 50, 60};
    const struct {
        uint8_t mode;
        cKRRect rect;
        bool result;
        // The area never turns inside out: a right or bottom that would pass the opposite side
        // stops at it. In mode 4, bottom 0 is raised to the top at 20, leaving height 0.
        cKRRect area;
    } cases[] = {
        {0, {0, 0, 100, 100}, true, start},
        {1, {0, 0, 100, 100}, true, start},
        {2, {0, 0, 100, 100}, true, start},
        {3, {0, 0, 100, 100}, true, {10, 20, 100, 60}},
        {3, {0, 0, 5, 100}, true, {10, 20, 10, 60}},  // right raised to the left
        {4, {0, 0, 100, 90}, true, {10, 20, 50, 90}},
        {4, {0, 0, 100, 0}, true, {10, 20, 50, 20}},
        {5, {30, 0, 80, 100}, true, {30, 20, 80, 60}},
        {5, {30, 0, 5, 100}, true, {30, 20, 30, 60}},  // right left of the left: width 0
        {6, {0, 0, 100, 100}, true, start},
        {7, {0, 0, 100, 100}, false, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // A new window for each case, since FollowRect changes the area and the next case must
        // begin from the start rectangle.
        cIKRWinFlatRect* rect = MakeControl<cIKRWinFlatRect>(start);
        ASSERT_TRUE(rect->SetFollowMode(c.mode));
        // Mode 7 is stored like the others; it is FollowRect that rejects it.
        EXPECT_EQ(rect->GetFollowMode(), c.mode);
        EXPECT_EQ(rect->FollowRect(&c.rect), c.result);
        EXPECT_EQ(*rect->GetWin()->Area(), c.area);
    }
}

}  // namespace
