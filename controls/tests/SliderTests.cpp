#include "controls/KRCtrlCOMDirector.h"
#include "controls/KRWinScrollbar.h"
#include "controls/tests/NotifyingControlFixture.h"

namespace {

class SliderTest : public ControlFixture {};

// GetValue rounds the range times the fraction half up.
TEST_F(SliderTest, FractionMapsToNearestValueHalvesUp) {
    struct Case {
        float fraction;
        int32_t min, max, value;
    } const cases[] = {
        {0.49f, 0, 32, 16}, {0.5f, 0, 32, 16}, {0.5f, 0, 31, 16}, {0.0f, 0, 32, 0},
        {1.0f, 0, 32, 32},  {0.25f, -8, 8, -4}, {0.75f, 10, 10, 10},
    };
    for (const Case& c : cases) {
        auto* slider = AddControl(new cKRWinSlider, {0, 0, 32, 96});
        slider->SetMin(c.min);
        slider->SetMax(c.max);
        slider->SetFraction(c.fraction);
        EXPECT_EQ(slider->GetValue(), c.value) << c.fraction << " of " << c.min << ".." << c.max;
    }
}

// An empty range has fraction 0 and value min, wherever the value or the pointer goes.
TEST_F(SliderTest, EmptyRangeGivesFractionZeroAndMin) {
    auto* bar = AddControl(new cKRWinScrollbar, {0, 0, 16, 100});
    bar->SetMinMax(7, 7);
    bar->SetValue(50);
    EXPECT_EQ(bar->GetFraction(), 0.0f);
    EXPECT_EQ(bar->GetValue(), 7);
    bar->LineDown();
    bar->PageDown();
    EXPECT_EQ(bar->GetValue(), 7);
    EXPECT_EQ(bar->ValueToLine(), 0);
    EXPECT_EQ(bar->LineToValue(3), 7);
    EXPECT_EQ(bar->GetThumbPosition(), bar->GetTrackStart());
    // A window too short for its arrows leaves a track of no length.
    auto* tiny = AddControl(new cKRWinSlider, {0, 0, 16, 16});
    float fraction = -1;
    EXPECT_TRUE(tiny->PointToFraction(&fraction, 8, 8));
    EXPECT_EQ(fraction, 0.0f);
}

// A vertical slider has its minimum at the bottom, a vertical scroll bar at the top.
TEST_F(SliderTest, VerticalOrientationOfSliderAndScrollbar) {
    auto* slider = AddControl(new cKRWinSlider, {0, 0, 16, 100});
    auto* bar = AddControl(new cKRWinScrollbar, {20, 0, 36, 100});
    EXPECT_EQ(slider->GetThumbRect(), (cKRRect{0, 84, 16, 100}));
    EXPECT_EQ(bar->GetThumbRect(), (cKRRect{0, 16, 16, 32}));
    slider->SetValue(32);
    bar->SetValue(32);
    EXPECT_EQ(slider->GetThumbRect().top, 0);
    EXPECT_EQ(bar->GetThumbRect().bottom, 84);
    // A horizontal slider grows to the right, its thumb centred across.
    auto* across = new cKRWinSlider;
    across->SetDirection(cIKRWinSlider::kHorizontal);
    AddControl(across, {0, 200, 100, 220});
    EXPECT_EQ(across->GetThumbRect(), (cKRRect{0, 0, 20, 20}));
    across->SetValue(16);
    EXPECT_EQ(across->GetThumbRect().left, 40);
}

// The value message is sent while the change is held: a receiver setting the value again is
// refused and the value stays.
TEST_F(SliderTest, ReceiverCannotSetValueDuringNotification) {
    auto* slider = AddControl(new cKRWinSlider, {0, 0, 16, 100});
    bool nested = true;
    receiver->onMessage = [&](cKRWinMessage* m) {
        received.push_back(*m);
        if (m->param1 == cIKRWinSlider::kMessageValueChanged) nested = slider->SetValue(3);
        return true;
    };
    EXPECT_TRUE(slider->SetValue(20));
    EXPECT_FALSE(nested);
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_FALSE(slider->SetValue(20));
    EXPECT_EQ(CountCommands(cIKRWinSlider::kMessageValueChanged), 1u);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().param2, slider->GetId());
}

// Clicking jumps the thumb's centre to the pointer, dragging follows it, the release reports.
TEST_F(SliderTest, SliderClickDragAndRelease) {
    auto* slider = new cKRWinSlider;
    slider->SetDirection(cIKRWinSlider::kHorizontal);
    AddControl(slider, {0, 0, 116, 16});  // track of 100 pixels
    EXPECT_TRUE(Mouse(slider, kKRWinLeftDown, 58, 8));
    EXPECT_EQ(manager->GetCapture(), slider);
    EXPECT_EQ(slider->GetValue(), 16);
    Mouse(slider, kKRWinMouseMove, 500, 8);
    EXPECT_EQ(slider->GetValue(), 32);
    Mouse(slider, kKRWinLeftUp, -40, 8);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_EQ(CountCommands(cIKRWinSlider::kMessageReleased), 1u);
    // Without the capture, moves do nothing.
    EXPECT_FALSE(Mouse(slider, kKRWinMouseMove, 58, 8));
    EXPECT_EQ(slider->GetValue(), 0);
}

// Along a vertical bar of 16 x 100: arrows of 16, the thumb at its position.
TEST_F(SliderTest, ScrollbarPartsAlongTheBar) {
    auto* bar = AddControl(new cKRWinScrollbar, {0, 0, 16, 100});
    bar->SetValue(16);  // track 16..68: thumb at 16 + 26 = 42
    struct Case {
        int32_t y, part;
    } const cases[] = {{0, 1}, {15, 1}, {16, 3}, {41, 3}, {42, 5}, {57, 5}, {58, 4}, {83, 4}, {84, 2}, {99, 2}};
    for (const Case& c : cases) {
        int32_t part = -1;
        EXPECT_TRUE(bar->HitTestPart(&part, 8, c.y));
        EXPECT_EQ(part, c.part) << "y " << c.y;
    }
    int32_t part = -1;
    EXPECT_FALSE(bar->HitTestPart(&part, 8, 100));
    EXPECT_EQ(part, 0);
}

// Line and page steps from the counts; the default counts step by one value.
TEST_F(SliderTest, ScrollbarLineAndPageSteps) {
    auto* bar = AddControl(new cKRWinScrollbar, {0, 0, 16, 100});
    bar->SetValue(10);
    bar->LineDown();
    EXPECT_EQ(bar->GetValue(), 11);
    bar->PageUp();
    EXPECT_EQ(bar->GetValue(), 10);
    EXPECT_EQ(bar->GetPageSize(), 1);
    EXPECT_FALSE(bar->SetPageSize(0));
    EXPECT_TRUE(bar->SetPageSize(8));  // 4 pages of 33 / 4 = 8
    bar->PageDown();
    EXPECT_EQ(bar->GetValue(), 18);
    EXPECT_TRUE(bar->SetLineSize(4));  // 8 lines of 4
    bar->LineUp();
    EXPECT_EQ(bar->GetValue(), 14);
    EXPECT_EQ(bar->ValueToLine(), 3);    // 14 * 7 / 32
    EXPECT_EQ(bar->LineToValue(7), 32);
    EXPECT_TRUE(bar->SetLinePageCount(0, 0));
    uint32_t lines = 0;
    int32_t pages = 0;
    bar->GetLinePageCount(&lines, &pages);
    EXPECT_EQ(lines, 32u);
    EXPECT_EQ(pages, 1);
}

// A held arrow steps at once, then on a paint after more than 200 ms, pausing while the
// pointer is off the arrow.
TEST_F(SliderTest, ScrollbarArrowRepeatsWhilePainted) {
    auto* bar = AddControl(new cKRWinScrollbar, {0, 0, 16, 100});
    EXPECT_TRUE(Mouse(bar, kKRWinLeftDown, 8, 90));
    EXPECT_EQ(bar->GetPressedPart(), cKRWinScrollbar::kPartEndArrow);
    EXPECT_EQ(bar->GetValue(), 1);
    now += 200;
    PaintScreen(0xff000000);
    EXPECT_EQ(bar->GetValue(), 1);
    now += 1;
    PaintScreen(0xff000000);
    EXPECT_EQ(bar->GetValue(), 2);
    Mouse(bar, kKRWinMouseMove, 8, 40);
    EXPECT_FALSE(bar->IsOverPressedPart());
    now += 500;
    PaintScreen(0xff000000);
    EXPECT_EQ(bar->GetValue(), 2);
    Mouse(bar, kKRWinMouseMove, 8, 95);
    PaintScreen(0xff000000);
    EXPECT_EQ(bar->GetValue(), 3);
    Mouse(bar, kKRWinLeftUp, 8, 95);
    now += 500;
    PaintScreen(0xff000000);
    EXPECT_EQ(bar->GetValue(), 3);
    EXPECT_EQ(bar->GetPressedPart(), cKRWinScrollbar::kPartNone);
    EXPECT_EQ(CountCommands(cIKRWinSlider::kMessageReleased), 0u);
}

// Dragging the thumb puts its centre under the pointer from the first move.
TEST_F(SliderTest, ScrollbarThumbDragCentresThumb) {
    auto* bar = AddControl(new cKRWinScrollbar, {0, 0, 16, 100});
    EXPECT_TRUE(Mouse(bar, kKRWinLeftDown, 8, 20));
    EXPECT_EQ(bar->GetPressedPart(), cKRWinScrollbar::kPartThumb);
    EXPECT_EQ(bar->GetValue(), 0);
    Mouse(bar, kKRWinMouseMove, 8, 50);  // centre at 50: top at 42, half way along 16..68
    EXPECT_EQ(bar->GetThumbRect().top, 42);
    EXPECT_EQ(bar->GetValue(), 16);
}

// Both classes come from the library's director and answer their interfaces.
TEST_F(SliderTest, MadeByClassId) {
    LinkDirectors({GetKRCtrlCOMDirector()});
    cKRAutoRef<cIKRWinScrollbar> bar;
    ASSERT_TRUE(KRCreateInstance(cKRWinScrollbar::kCLSID, bar.Receive()));
    cKRAutoRef<cIKRWinSlider> slider;
    EXPECT_TRUE(KRQueryInterface(bar->GetWindow(), slider.Receive()));
    EXPECT_EQ(slider.Get(), bar->GetSlider());
    cKRAutoRef<cIKRWinSlider> plain;
    ASSERT_TRUE(KRCreateInstance(cKRWinSlider::kCLSID, plain.Receive()));
    cKRAutoRef<cIKRWinScrollbar> none;
    EXPECT_FALSE(KRQueryInterface(plain->GetWindow(), none.Receive()));
}

// The control manager's scroll bars and sliders take direction, range and value from it.
TEST_F(SliderTest, TheControlManagerSetsDirectionRangeAndValue) {
    LinkDirectors({GetKRCtrlCOMDirector()});
    const struct {
        uint32_t standardId;
        int32_t direction;
    } bars[] = {{0x28963e2c, cIKRWinSlider::kHorizontal}, {0x48963e30, cIKRWinSlider::kVertical}};
    for (const auto& c : bars) {
        cKRAutoRef<cIKRWinScrollbar> bar;
        ASSERT_TRUE(controls->CreateStandardControl(c.standardId, cIKRWinScrollbar::kIID, bar.ReceiveVoid()));
        EXPECT_EQ(bar->GetDirection(), c.direction);
        int32_t min = -1, max = -1;
        EXPECT_TRUE(bar->GetMinMax(&min, &max));
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, 200);
        EXPECT_EQ(bar->GetValue(), 100);
    }
    cKRAutoRef<cIKRWinSlider> slider;
    ASSERT_TRUE(controls->CreateSlider(7, cIKRWinSlider::kVertical, -5, 5, 2, slider.ReceiveVoid()));
    EXPECT_EQ(slider->GetWindow()->GetId(), 7u);
    int32_t direction = 0;
    EXPECT_TRUE(slider->GetDirection(&direction));
    EXPECT_EQ(direction, cIKRWinSlider::kVertical);
    EXPECT_EQ(slider->GetMin(), -5);
    EXPECT_EQ(slider->GetMax(), 5);
    EXPECT_EQ(slider->GetValue(), 2);
}

}  // namespace
