// The outline window: frames and polygons on screen against pixman's rendering of the same
// lines and spans, the crossing table's rules and bounds, and the polygon's points.
#include "controls/KRWinOutline.h"
#include "controls/tests/DrawingControlFixture.h"

#include <array>
#include <functional>

using namespace controltest;

namespace {

constexpr uint32_t kBackground = 0xff182028;
constexpr uint32_t kDark = 0xff404040;   // shared colour 0xa8963fad
constexpr uint32_t kLight = 0xffc0c0c0;  // shared colour 0x08963faf

using Points = std::vector<cKROutlinePoint>;

class Outline : public ControlFixture {
protected:
    cKRWinOutline* Concrete(cIKRWinOutline* outline) { return static_cast<cKRWinOutline*>(outline->GetWin()); }

    // Compares the painted screen with the reference, pixel for pixel.
    void ExpectScreen(const std::vector<uint32_t>& ours, const PixmanPicture& reference, const char* name) {
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x)
                ASSERT_EQ(ours[size_t(y) * kScreenWidth + x] | 0xff000000u, reference.At(x, y))
                    << name << " at " << x << "," << y << "; pictures in "
                    << SaveDiffPNG(name, ours, reference.pixels, kScreenWidth, kScreenHeight);
    }
};

TEST_F(Outline, NewOutlineHasTheSharedColoursAndTheWindowsCorners) {
    controls->SetColor(cKRWinOutline::kFillColorID, 1, 2, 3);
    cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({5, 6, 25, 16});
    EXPECT_EQ(outline->GetStyle(), 1u);
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(outline->GetColorRGB(kKROutlineDarkColor, &r, &g, &b));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{64, 64, 64}));
    ASSERT_TRUE(outline->GetColorRGB(kKROutlineLightColor, &r, &g, &b));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{192, 192, 192}));
    ASSERT_TRUE(outline->GetColorRGB(kKROutlineFillColor, &r, &g, &b));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{1, 2, 3}));
    EXPECT_FALSE(outline->SetColorRGB(3, 1, 1, 1));
    EXPECT_EQ(outline->GetDarkDeviceColor(), graphics->PackScreenColor(64, 64, 64));
    ASSERT_TRUE(outline->SetLightDeviceColor(graphics->PackScreenColor(9, 8, 7)));
    EXPECT_EQ(outline->GetLightDeviceColor(), graphics->PackScreenColor(9, 8, 7));

    ASSERT_EQ(outline->GetPointCount(), 4);
    Points corners(4);
    EXPECT_FALSE(outline->GetPoints(corners.data(), 3));
    ASSERT_TRUE(outline->GetPoints(corners.data(), 4));
    EXPECT_EQ(corners, (Points{{0, 0}, {0, 10}, {20, 10}, {20, 0}}));
}

TEST_F(Outline, FramesEqualPixmansLines) {
    const struct {
        uint32_t style;
        uint32_t topLeft, bottomRight;
    } cases[] = {
        {0x01, kDark, kDark}, {0x02, kDark, kLight}, {0x04, kLight, kDark},
        {0x06, kDark, kLight},  // sunken wins
        {0x21, kDark, kDark},   // filled
        {0x00, kDark, kDark},   // a frame is drawn whatever the style
    };
    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    int32_t left = 10;
    for (const auto& c : cases) {
        const cKRRect area{left, 20, left + 40, 50};
        cIKRWinOutline* outline = MakeControl<cIKRWinOutline>(area);
        outline->SetStyle(c.style);
        outline->SetColorRGB(kKROutlineFillColor, 0x70, 0x20, 0x90);
        if (c.style & 0x20) reference.Fill(0xff702090, area);
        reference.Line(c.topLeft, area.left, area.top, area.right - 1, area.top);
        reference.Line(c.topLeft, area.left, area.top, area.left, area.bottom - 1);
        reference.Line(c.bottomRight, area.right - 1, area.top, area.right - 1, area.bottom - 1);
        reference.Line(c.bottomRight, area.left, area.bottom - 1, area.right - 1, area.bottom - 1);
        left += 50;
    }
    ExpectScreen(PaintScreen(kBackground), reference, "OutlineFrames");
}

// Polygons of level, upright and 45-degree edges, whose crossings are exact: a diamond
// (convex) and an arrow with a notch (concave), each filled only, filled with a bevel, and
// outlined only.
TEST_F(Outline, PolygonsEqualPixmansSpansAndLines) {
    struct Shape {
        const char* name;
        Points points;  // already from the topmost, leftmost corner
        // The polygon's inside along a pixel row: [from, to], or nothing.
        std::function<bool(int32_t y, int32_t* from, int32_t* to)> row;
        int32_t bottom;
    };
    const Shape shapes[] = {
        {"diamond", {{20, 0}, {40, 20}, {20, 40}, {0, 20}},
         [](int32_t y, int32_t* from, int32_t* to) {
             const int32_t half = 20 - std::abs(y - 20);
             *from = 20 - half, *to = 20 + half;
             return half >= 0;
         },
         40},
        {"arrow", {{0, 0}, {30, 0}, {50, 20}, {30, 40}, {0, 40}, {20, 20}},
         [](int32_t y, int32_t* from, int32_t* to) {
             *from = y <= 20 ? y : 40 - y, *to = y <= 20 ? 30 + y : 70 - y;
             return y >= 0 && y <= 40;
         },
         40},
    };
    const struct {
        uint32_t style;
        uint32_t topLeft, bottomRight;
    } looks[] = {{0x20, 0, 0}, {0x22, kDark, kLight}, {0x04, kLight, kDark}};

    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    constexpr uint32_t kFill = 0xff30a050;
    int32_t top = 10;
    for (const Shape& shape : shapes) {
        int32_t left = 10;
        for (const auto& look : looks) {
            // The window is larger than the polygon: nothing is drawn beyond it.
            cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({left, top, left + 70, top + 60});
            outline->SetStyle(look.style);
            outline->SetColorRGB(kKROutlineFillColor, 0x30, 0xa0, 0x50);
            ASSERT_TRUE(outline->SetPolygon(int32_t(shape.points.size()), shape.points.data(), false, false));
            if (look.style & 0x20) {
                // Rows from the top to the one before the bottom, where the inside is more
                // than a single point, both ends included.
                for (int32_t y = 0; y < shape.bottom; ++y) {
                    int32_t from = 0, to = 0;
                    if (shape.row(y, &from, &to) && from < to)
                        reference.Fill(kFill, {left + from, top + y, left + to + 1, top + y + 1});
                }
            }
            if (look.style & 7) {
                const size_t n = shape.points.size();
                for (size_t i = 0; i < n; ++i) {
                    const cKROutlinePoint a = shape.points[i], b = shape.points[(i + 1) % n];
                    const bool downOrLeft = a.y < b.y || (a.y == b.y && b.x < a.x);
                    reference.Line(downOrLeft ? look.topLeft : look.bottomRight, left + a.x, top + a.y, left + b.x,
                                   top + b.y);
                }
            }
            left += 80;
        }
        top += 70;
    }
    ExpectScreen(PaintScreen(kBackground), reference, "OutlinePolygons");
}

TEST_F(Outline, PointsAreStoredFromTheTopmostLeftmostCorner) {
    const struct {
        Points given, stored;
        cKRRect bounds;
    } cases[] = {
        {{{5, 10}, {0, 0}, {10, 0}}, {{0, 0}, {10, 0}, {5, 10}}, {0, 0, 10, 10}},
        {{{10, 0}, {5, 10}, {0, 0}}, {{0, 0}, {10, 0}, {5, 10}}, {0, 0, 10, 10}},
        {{{3, -4}, {3, -4}, {-7, 9}}, {{3, -4}, {3, -4}, {-7, 9}}, {-7, -4, 3, 9}},  // the earliest of equals
        {{{2, 2}}, {{2, 2}}, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({0, 0, 20, 20});
        ASSERT_TRUE(outline->SetPolygon(int32_t(c.given.size()), c.given.data(), false, false));
        EXPECT_EQ(outline->GetStyle(), 0x11u);
        Points stored(c.given.size());
        ASSERT_EQ(outline->GetPointCount(), int32_t(stored.size()));
        ASSERT_TRUE(outline->GetPoints(stored.data(), int32_t(stored.size())));
        EXPECT_EQ(stored, c.stored);
        cKRRect bounds;
        ASSERT_TRUE(outline->GetPolygonBounds(&bounds));
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST_F(Outline, PolygonWithoutPointsIsRefusedAndChangesNothing) {
    cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({0, 0, 20, 20});
    const Points triangle{{0, 0}, {10, 0}, {5, 10}};
    ASSERT_TRUE(outline->SetPolygon(3, triangle.data(), false, false));
    for (int32_t count : {0, -1, INT32_MIN}) EXPECT_FALSE(outline->SetPolygon(count, triangle.data(), true, true));
    EXPECT_FALSE(outline->SetPolygon(3, nullptr, true, true));
    EXPECT_EQ(outline->GetPointCount(), 3);
    EXPECT_EQ(outline->GetWin()->GetWidth(), 20);
}

TEST_F(Outline, FitToPolygonSizesTheWindowToTheBounds) {
    const Points triangle{{5, 10}, {0, 0}, {10, 0}};
    const struct {
        cKRRect area;
        bool shrink;
        int32_t width, height;
    } cases[] = {{{0, 0, 40, 4}, true, 10, 10}, {{0, 0, 40, 4}, false, 40, 10}, {{3, 3, 5, 5}, false, 10, 10}};
    for (const auto& c : cases) {
        cIKRWinOutline* outline = MakeControl<cIKRWinOutline>(c.area);
        ASSERT_TRUE(outline->SetPolygon(3, triangle.data(), true, c.shrink));
        EXPECT_EQ(outline->GetWin()->GetWidth(), c.width);
        EXPECT_EQ(outline->GetWin()->GetHeight(), c.height);
    }
    // Bounds left of and above the window give no negative size.
    cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({0, 0, 8, 8});
    const Points negative{{-5, -9}, {-1, -2}, {-8, -3}};
    ASSERT_TRUE(outline->SetPolygon(3, negative.data(), true, true));
    EXPECT_EQ(outline->GetWin()->GetWidth(), 0);
    EXPECT_EQ(outline->GetWin()->GetHeight(), 0);
}

TEST_F(Outline, CrossingTableFollowsTheRules) {
    cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({0, 0, 60, 60});
    cKRWinOutline* concrete = Concrete(outline);
    // A triangle with its apex alone on row 0, and a level top edge for comparison.
    const Points triangle{{10, 0}, {20, 20}, {0, 20}};
    ASSERT_TRUE(outline->SetPolygon(3, triangle.data(), false, false));
    ASSERT_TRUE(concrete->CrossingsReady());
    EXPECT_EQ(concrete->CrossingsOfRow(0), (std::vector<int32_t>{10}));  // one crossing: no fill
    EXPECT_EQ(concrete->CrossingsOfRow(10), (std::vector<int32_t>{5, 15}));
    EXPECT_EQ(concrete->CrossingsOfRow(20), (std::vector<int32_t>{0, 0}));  // the level base
    EXPECT_EQ(concrete->CrossingsOfRow(7), (std::vector<int32_t>{6, 13}));  // 6.5 and 13.5, toward zero
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_TRUE(outline->SetPolygon(4, square.data(), false, false));
    EXPECT_EQ(concrete->CrossingsOfRow(0), (std::vector<int32_t>{0, 10}));  // the level top turns back: once
    EXPECT_EQ(concrete->CrossingsOfRow(5), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(concrete->CrossingRowCount(), 11u);  // rows 0..10 only
    // After a resize the table covers the rows of the new height.
    outline->GetWin()->SetSize(60, 6);
    EXPECT_EQ(concrete->CrossingRowCount(), 6u);
}

TEST_F(Outline, CrossingTableCoversOnlyRowsOfBothWindowAndPolygon) {
    cIKRWinOutline* outline = MakeControl<cIKRWinOutline>({0, 0, 100, 100});
    cKRWinOutline* concrete = Concrete(outline);
    // Corners at the ends of the 32-bit range: the crossings need more than 63 bits on the way.
    const Points huge{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    ASSERT_TRUE(outline->SetPolygon(3, huge.data(), false, false));
    EXPECT_EQ(concrete->CrossingRowCount(), 100u);
    for (int32_t y : {0, 1, 50, 99}) EXPECT_EQ(concrete->CrossingsOfRow(y), (std::vector<int32_t>{INT32_MIN, y}));
    // A very tall window with a small polygon holds the polygon's rows only.
    outline->GetWin()->SetArea(0, 0, 100, INT32_MAX);
    const Points small{{0, 1000}, {10, 1005}, {0, 1010}};
    ASSERT_TRUE(outline->SetPolygon(3, small.data(), false, false));
    EXPECT_EQ(concrete->CrossingRowCount(), 11u);
    EXPECT_EQ(concrete->CrossingsOfRow(1005), (std::vector<int32_t>{0, 10}));
    EXPECT_TRUE(concrete->CrossingsOfRow(999).empty());
    // A tall window with a tall polygon stops at the largest buffer's rows.
    ASSERT_TRUE(outline->SetPolygon(3, huge.data(), false, false));
    EXPECT_EQ(concrete->CrossingRowCount(), size_t(cKRWinOutline::kMaxCrossingRows));
}

}  // namespace
