/*
 * Drives a pie menu through direct calls and hand-made input, and checks its hit testing, layout,
 * choosing, reporting and painting. Each test builds a menu as a child of a command sink, opens it
 * or lays it out, and then reads either the menu's state or the commands the sink has collected.
 * Mouse input is written as an offset from the menu's centre and converted to window coordinates,
 * which has to wait until the menu is placed. The popup test feeds its input from within a modal
 * loop, while the others call the window directly.
 */
#include "controls/KRWinPieMenu.h"
#include "controls/tests/ModalLoopFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ctrltest::Command;
using ctrltest::CommandSink;

constexpr int32_t kCentreX = 150, kCentreY = 120;

class PieMenuTest : public ctrltest::ModalLoopFixture {
protected:
    void SetUp() override {
        ModalLoopFixture::SetUp();
        // The sink starts at 0,0, so its coordinates and the root's are the same and the tests can
        // mix them.
        sink = Add<CommandSink>({0, 0, 300, 240});
    }

    // A menu holding that many text items, a child of the sink (not yet open).
    cKRWinPieMenu* MakeMenu(int32_t items) {
        cKRAutoRef<cIKRWinPieMenu> made;
        EXPECT_TRUE(KRCreateInstance(cIKRWinPieMenu::kCLSID, made.Receive()));
        menu = made.Get();
        auto* window = static_cast<cKRWinPieMenu*>(menu->GetWindow());
        // Labels are numbered from 0 to match the item indexes that HitTest and Popup give back.
        for (int32_t i = 0; i < items; ++i) menu->AddItem(("Item " + std::to_string(i)).c_str(), nullptr);
        EXPECT_TRUE(sink->AddChild(window));
        return window;
    }
    // A point dx, dy from the centre, in the open menu's window coordinates.
    int32_t X(int32_t dx) { return menu->GetPositionX() - menu->GetLeft() + dx; }
    int32_t Y(int32_t dy) { return menu->GetPositionY() - menu->GetTop() + dy; }
    // Puts the pointer there (root coordinates) for the menu to read.
    void PointAt(int32_t dx, int32_t dy) { manager->SetMousePos(menu->GetPositionX() + dx, menu->GetPositionY() + dy); }
    std::vector<uint32_t> CommandIds() {
        std::vector<uint32_t> ids;
        for (const Command& c : sink->commands) ids.push_back(c.message);
        return ids;
    }

    CommandSink* sink = nullptr;
    // Set by MakeMenu and not owning. X, Y and PointAt read through it, so a test must call
    // MakeMenu before using them.
    cIKRWinPieMenu* menu = nullptr;
};

TEST_F(PieMenuTest, FourItemsLieUpRightDownLeftAndThePointerDirectionPicksOne) {
    MakeMenu(4);
    menu->Open(kCentreX, kCentreY, false, 1);
    EXPECT_EQ(menu->GetInnerRadius(), 8);  // no centre image
    // Items run clockwise from the top, and y grows downwards. The point 25,20 lies about 39
    // degrees below the right axis, inside the 45 that bound item 1. A distance of exactly 8, the
    // inner radius, still hits nothing.
    const struct {
        int32_t dx, dy;
        int32_t item;
    } cases[] = {
        {30, 0, 1}, {0, -30, 0}, {0, 30, 2}, {-30, 0, 3}, {25, 20, 1}, {3, 0, -1}, {0, -8, -1}, {0, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(menu->HitTest(X(c.dx), Y(c.dy)), c.item) << c.dx << "," << c.dy;
    // A disabled item leaves a gap: its sector gives -1 and does not fall to a neighbour.
    menu->EnableItem(1, false);
    EXPECT_EQ(menu->HitTest(X(30), Y(0)), -1);
    menu->EnableItem(1, true);
    // The outer radius limits hits too: at 20 the point 30 away is lost, while 15 still picks item
    // 1.
    menu->SetOuterRadius(20);
    EXPECT_EQ(menu->HitTest(X(30), Y(0)), -1);
    EXPECT_EQ(menu->HitTest(X(15), Y(0)), 1);
}

TEST_F(PieMenuTest, ItemsPastAFullRingStackAboveAndBelow) {
    cKRWinPieMenu* window = MakeMenu(10);
    menu->Layout();
    EXPECT_EQ(window->GetDirections(), 8);
    // With eight directions item 0 is up, 2 right and 4 down. Item 8 then sits on top of item 0
    // and item 9 directly under item 4.
    const auto *up = window->GetItem(0), *down = window->GetItem(4), *ninth = window->GetItem(8),
               *tenth = window->GetItem(9);
    EXPECT_EQ(ninth->y + ninth->height, up->y);
    EXPECT_EQ(tenth->y, down->y + down->height);
    EXPECT_EQ(ninth->x, menu->GetOriginX() - ninth->width / 2);
    // The ring: right of the centre at the axis distance.
    const auto* right = window->GetItem(2);
    EXPECT_EQ(right->x, menu->GetOriginX() + 40);
    EXPECT_FLOAT_EQ(right->angle, 0.0f);
    // Angles are in radians and grow counter-clockwise from the right, although window y grows
    // downwards.
    EXPECT_FLOAT_EQ(up->angle, menu->GetPi() / 2);
}

TEST_F(PieMenuTest, NearTheEdgeTheMenuMovesInsideAndTheReleaseArmsIt) {
    cKRWinPieMenu* window = MakeMenu(4);
    // A centre at 295 leaves 5 pixels to the parent's right edge, so the menu has to shift left
    // and its centre moves with it.
    menu->Open(295, kCentreY, false, 0);
    EXPECT_TRUE(window->IsClamped());
    EXPECT_EQ(window->GetRight(), 300 - 0) << "the right edge is the parent's";
    EXPECT_LT(menu->GetPositionX(), 295);
    PointAt(30, 0);
    // This release is over item 1. In the popup test a release over an item chooses even in close
    // mode 0, but after the shift the first one only arms the menu.
    cKRWinMessage release = Mouse(kKRWinLeftUp, X(30), Y(0));
    window->DoMessage(&release);
    EXPECT_TRUE(window->IsArmed());
    const auto ids = CommandIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), cIKRWinPieMenu::kMessageChosen), 0);
    EXPECT_TRUE(menu->IsShown());
}

TEST_F(PieMenuTest, AReleaseInTheDeadZoneArmsAndTheNextPressChoosesAtOnce) {
    cKRWinPieMenu* window = MakeMenu(4);
    menu->Show(kCentreX, kCentreY, false, 0);
    EXPECT_EQ(manager->GetCapture(), static_cast<cIKRWin*>(window));
    // Two pixels from the centre is inside the inner radius of 8, so this click picks no item.
    for (auto m : {Mouse(kKRWinLeftDown, X(2), Y(0)), Mouse(kKRWinLeftUp, X(2), Y(0))}) window->DoMessage(&m);
    EXPECT_TRUE(window->IsArmed());
    // Emptied so that the last command can only come from the press below; no release follows it.
    sink->commands.clear();
    cKRWinMessage press = Mouse(kKRWinLeftDown, X(0), Y(30));
    window->DoMessage(&press);
    EXPECT_EQ(menu->GetCurrentItem(), 2);
    // The sender is the window's address cut to 32 bits. The cast to the interface comes first
    // because that pointer may differ from the class's own.
    const uint32_t self = uint32_t(reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(window)));
    ASSERT_FALSE(sink->commands.empty());
    EXPECT_EQ(sink->commands.back(), (Command{cIKRWinPieMenu::kMessageChosen, self, 0}));
    menu->Close();
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

TEST_F(PieMenuTest, PopupEndsWithTheChosenItemOrWithMinusOneOnEscape) {
    cKRWinPieMenu* window = MakeMenu(4);
    const struct {
        const char* name;
        int32_t closeMode;
        std::vector<cKRWinMessage> input;  // window coordinates from the centre
        int32_t result;
        uint32_t last;  // the last command
    } cases[] = {
        {"drag right and release", 1, {Mouse(kKRWinMouseMove, 30, 0), Mouse(kKRWinLeftUp, 30, 0)}, 1,
         cIKRWinPieMenu::kMessageChosen},
        {"escape", 1, {Key(kKRWinKeyDown, 27)}, -1, cIKRWinPieMenu::kMessageDismissed},
        {"close mode 0 keeps running after a choice", 0,
         {Mouse(kKRWinLeftUp, 0, -30), Key(kKRWinKeyDown, 27)}, -1, cIKRWinPieMenu::kMessageDismissed},
    };
    for (const auto& c : cases) {
        sink->commands.clear();
        step = [&] {
            for (cKRWinMessage m : c.input) {
                if (m.type != kKRWinKeyDown) {
                    // The table's offsets are converted only when the step runs, since X and Y
                    // need the open menu's position. The int16_t cast restores the sign: -30 is
                    // held as 65506. Key messages skip this because their first parameter is the
                    // key.
                    m.param1 = uintptr_t(uint16_t(X(int16_t(m.param1))));
                    m.param2 = uintptr_t(uint16_t(Y(int16_t(m.param2))));
                }
                window->DoMessage(&m);
            }
        };
        // Each case starts with the pointer on the centre, where no item is hit.
        manager->SetMousePos(kCentreX, kCentreY);
        EXPECT_EQ(RunModal([&] { return menu->Popup(kCentreX, kCentreY, false, c.closeMode); }), c.result) << c.name;
        ASSERT_FALSE(sink->commands.empty()) << c.name;
        EXPECT_EQ(sink->commands.back().message, c.last) << c.name;
        EXPECT_FALSE(menu->IsShown()) << c.name;
    }
    // Escape reports 27 in place of the window.
    EXPECT_EQ(sink->commands.back().sender, 27u);
    // Only the last case's commands remain. Its release at 0,-30 chose item 0, yet Popup returned
    // -1 because Escape ended it.
    const auto ids = CommandIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), cIKRWinPieMenu::kMessageChosen), 1) << "close mode 0 chose first";
}

TEST_F(PieMenuTest, KeysAndCharactersAreReported) {
    cKRWinPieMenu* window = MakeMenu(2);
    for (auto m : {Key(kKRWinKeyDown, 0x41), cKRWinMessage{kKRWinCharacter, 0xe9, 0, 1}}) window->DoMessage(&m);
    // A character is sign-extended from 8 bits: 0xe9 is -23 and arrives as 0xffffffe9. The key
    // 0x41 passes as it is.
    EXPECT_EQ(sink->commands, (std::vector<Command>{{cIKRWinPieMenu::kMessageKey, 0x41, 0},
                                                    {cIKRWinPieMenu::kMessageChar, 0xffffffe9, 0}}));
}

TEST_F(PieMenuTest, ItemsAreRoundedBoxesInTheFillColourWithTheirTextInTheItemColour) {
    cKRWinPieMenu* window = MakeMenu(1);
    // Keeps the pointer off the item, so that it is painted in its normal colours.
    manager->SetMousePos(kCentreX, kCentreY);
    menu->Open(kCentreX, kCentreY, false, 1);
    const std::vector<uint32_t> screen = PaintScreen(0xff000000);
    const auto* item = window->GetItem(0);
    const int32_t x0 = window->GetLeft() + item->x, y0 = window->GetTop() + item->y;
    auto at = [&](int32_t dx, int32_t dy) { return screen[size_t(y0 + dy) * kScreenWidth + size_t(x0 + dx)]; };
    constexpr uint32_t kFill = 0xff767676, kBlack = 0xff000000;
    // Black is the untouched background. The top row fills from x 5, the next from 3 and the third
    // from 2; the left column fills from y 5. The last two cases check the same cut at the bottom
    // right.
    const struct {
        int32_t dx, dy;
        uint32_t color;
    } cases[] = {
        {2, 2, kFill},  {0, 0, kBlack}, {4, 0, kBlack}, {5, 0, kFill},  {2, 1, kBlack},
        {3, 1, kFill},  {0, 5, kFill},  {0, 4, kBlack}, {item->width - 1, item->height - 6, kFill},
        {item->width - 1, item->height - 5, kBlack},
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.dx, c.dy), c.color) << c.dx << "," << c.dy;
    int32_t inked = 0;
    // The 3 pixel inset leaves out the rounded edge, and only exact matches of the text colour
    // count.
    for (int32_t y = 3; y < item->height - 3; ++y)
        for (int32_t x = 3; x < item->width - 3; ++x) inked += at(x, y) == 0xffb9b9d0u;
    EXPECT_GT(inked, 10) << "the name is drawn in the normal item colour";
}

}  // namespace
