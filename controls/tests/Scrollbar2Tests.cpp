#include "controls/KRCtrlCOMDirector.h"
#include "controls/KRWinScrollbar2.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "platform/tests/TestSupport.h"

namespace {

// A bar whose repeat timer runs on the test's clock: Advance fires it when due, as the
// timer thread would, and then delivers what it posted.
class FakeClockScrollbar2 : public cKRWinScrollbar2 {
public:
    void StartRepeat(uint32_t milliseconds) override {
        running = true;
        due = clock + milliseconds;
        starts.push_back(milliseconds);
    }
    void StopRepeat() override { running = false; }
    void SetRepeatInterval(uint32_t milliseconds) override {
        interval = milliseconds;
        due = clock + milliseconds;
    }
    // Moves the clock on by one millisecond at a time, firing when due.
    int Advance(cKRWinMgr* manager, uint32_t milliseconds) {
        int fired = 0;
        for (uint32_t i = 0; i < milliseconds; ++i) {
            ++clock;
            if (running && clock >= due) {
                OnRepeatTimer();
                ++fired;
                manager->DeliverPostedMessages();
            }
        }
        return fired;
    }

    bool running = false;
    uint32_t clock = 0, due = 0, interval = 0;
    std::vector<uint32_t> starts;
};

class Scrollbar2Test : public ControlFixture {
protected:
    // A vertical bar of 18 x 200 in the built-in look: arrows of 18, a track of 164.
    template <class W = cKRWinScrollbar2>
    W* AddBar() {
        return AddControl(new W, {10, 10, 28, 210});
    }
    std::vector<int32_t> ValuesSent() const {
        std::vector<int32_t> values;
        for (const cKRWinMessage& m : received)
            if (m.type == cIKRWinScrollbar2::kMessageValueChanged) values.push_back(int32_t(intptr_t(m.param3)));
        return values;
    }
};

// The value stays within [min, max - visible range], min winning.
TEST_F(Scrollbar2Test, ValueIsCappedByVisibleRange) {
    auto* bar = AddBar();
    struct Case {
        int32_t min, max, visible, set, value;
    } const cases[] = {
        {0, 256, 16, 1000, 240}, {0, 256, 16, -5, 0}, {0, 256, 16, 100, 100},
        {0, 10, 16, 5, 0},       {20, 30, 0, 31, 30},  {0, 256, -3, 300, 256},
    };
    for (const Case& c : cases) {
        bar->SetMin(c.min, false);
        bar->SetMax(c.max, false);
        bar->SetVisibleRange(c.visible, false);
        bar->SetValue(c.set, false);
        EXPECT_EQ(bar->Value(), c.value) << c.min << ".." << c.max << " visible " << c.visible << " set " << c.set;
    }
    int32_t visible = -1;
    bar->GetVisibleRange(&visible);
    EXPECT_EQ(visible, 0);
    // Setting without notification never sends.
    EXPECT_TRUE(ValuesSent().empty());
}

// The track pages by the visible range less the overlap, at least by 1.
TEST_F(Scrollbar2Test, PagingStepsByVisibleRangeLessOverlap) {
    auto* bar = AddBar();
    struct Case {
        int32_t overlap, step;
    } const cases[] = {{1, 15}, {0, 16}, {15, 1}, {16, 1}, {40, 1}, {-4, 16}};
    for (const Case& c : cases) {
        bar->SetValue(100, false);
        bar->SetPageOverlap(c.overlap);
        const int32_t after = 18 + bar->GetThumbOffset() + bar->GetThumbLength() + 2;
        Mouse(bar, kKRWinLeftDown, 9, after);
        Mouse(bar, kKRWinLeftUp, 9, after);
        EXPECT_EQ(bar->Value(), 100 + c.step) << "overlap " << c.overlap;
    }
}

// An arrow held under the pointer steps at once, after 300 ms and then every 70 ms; it
// pauses while the pointer is elsewhere and stops at the release.
TEST_F(Scrollbar2Test, HeldArrowRepeatsAfter300ThenEvery70) {
    auto* bar = AddBar<FakeClockScrollbar2>();
    Mouse(bar, kKRWinMouseMove, 9, 205 - 10);
    ASSERT_EQ(bar->GetHoverPart(), cKRWinScrollbar2::kPartEndArrow);
    Mouse(bar, kKRWinLeftDown, 9, 195);
    EXPECT_EQ(bar->Value(), 1);
    EXPECT_EQ(bar->starts, std::vector<uint32_t>{300});
    EXPECT_EQ(bar->Advance(manager.Get(), 299), 0);
    EXPECT_EQ(bar->Value(), 1);
    EXPECT_EQ(bar->Advance(manager.Get(), 1), 1);
    EXPECT_EQ(bar->Value(), 2);
    EXPECT_EQ(bar->interval, 70u);
    EXPECT_EQ(bar->Advance(manager.Get(), 69), 0);
    EXPECT_EQ(bar->Advance(manager.Get(), 1), 1);
    EXPECT_EQ(bar->Value(), 3);
    EXPECT_EQ(bar->Advance(manager.Get(), 140), 2);
    EXPECT_EQ(bar->Value(), 5);
    // Off the arrow the timer still fires but nothing steps.
    Mouse(bar, kKRWinMouseMove, 9, 100);
    EXPECT_EQ(bar->Advance(manager.Get(), 140), 2);
    EXPECT_EQ(bar->Value(), 5);
    Mouse(bar, kKRWinMouseMove, 9, 195);
    EXPECT_EQ(bar->Advance(manager.Get(), 70), 1);
    EXPECT_EQ(bar->Value(), 6);
    Mouse(bar, kKRWinLeftUp, 9, 195);
    EXPECT_FALSE(bar->running);
    EXPECT_EQ(ValuesSent(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    size_t released = 0;
    for (const cKRWinMessage& m : received)
        if (m.type == cIKRWinScrollbar2::kMessageReleased) {
            ++released;
            EXPECT_EQ(m.param1, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(bar)));
        }
    EXPECT_EQ(released, 1u);
}

// The real timer posts from its own thread and the bar steps on this one.
TEST_F(Scrollbar2Test, TimerThreadOnlyPostsTheRepeat) {
    auto* bar = AddBar();
    Mouse(bar, kKRWinMouseMove, 9, 5);
    Mouse(bar, kKRWinLeftDown, 9, 5);  // the start arrow at value 0: no change
    bar->SetValue(100, false);
    const bool stepped = testsupport::WaitUntil([&] {
        manager->DeliverPostedMessages();
        return bar->Value() <= 98;
    });
    EXPECT_TRUE(stepped);
    Mouse(bar, kKRWinLeftUp, 9, 5);
    const int32_t stopped = bar->Value();
    manager->DeliverPostedMessages();
    EXPECT_LE(stopped - bar->Value(), 1);
}

// The thumb never gets shorter than twice its cap, disappears on a short track, and
// dragging it to the ends gives min and max - visible range.
TEST_F(Scrollbar2Test, ThumbLengthAndDragEnds) {
    auto* bar = AddBar();
    bar->SetMax(100000, false);
    EXPECT_EQ(bar->GetThumbLength(), 8);
    bar->SetMax(256, false);
    EXPECT_EQ(bar->GetThumbLength(), 164 * 16 / 256);
    const int32_t grab = 18 + bar->GetThumbOffset() + 2;
    Mouse(bar, kKRWinLeftDown, 9, grab);
    EXPECT_EQ(bar->GetPressedPart(), cKRWinScrollbar2::kPartThumb);
    Mouse(bar, kKRWinMouseMove, 9, 500);
    EXPECT_EQ(bar->Value(), 240);
    Mouse(bar, kKRWinMouseMove, 9, -500);
    EXPECT_EQ(bar->Value(), 0);
    Mouse(bar, kKRWinLeftUp, 9, 20);
    // Not more than twice the cap plus 2 pixels of track: no thumb.
    bar->SetArea(10, 10, 28, 10 + 2 * 18 + 10);
    EXPECT_EQ(bar->GetThumbLength(), 0);
    // A range within the visible range: the thumb fills the track, the value stays at min.
    bar->SetArea(10, 10, 28, 210);
    bar->SetMax(10, false);
    EXPECT_EQ(bar->GetThumbLength(), 164);
    EXPECT_EQ(bar->Value(), 0);
}

// Without images the bar prefers 18 across and 54 along; the images' sizes decide otherwise.
TEST_F(Scrollbar2Test, PreferredSizeFromImages) {
    auto* bar = AddBar();
    int32_t w = 0, h = 0;
    bar->GetPreferredSize(&w, &h);
    EXPECT_EQ(w, 18);
    EXPECT_EQ(h, 54);
    EXPECT_EQ(bar->GetWidth(), 18);
    // Vertical: across is the width, along the height.
    cKRAutoRef<cITovBuffer> arrows = Make(64, 40, kTovFormatA8R8G8B8);     // across 16, arrows of 20
    cKRAutoRef<cITovBuffer> container = Make(12, 32, kTovFormatA8R8G8B8);  // across 12, caps of 8
    cKRAutoRef<cITovBuffer> thumb = Make(80, 24, kTovFormatA8R8G8B8);      // across 20, caps of 6
    bar->SetArrowsImage(arrows);
    bar->SetContainerImage(container);
    bar->SetThumbImage(thumb);
    bar->GetPreferredSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 2 * 8 + 2 * 20);
    EXPECT_EQ(bar->GetWidth(), 18);  // the area follows at the next SetArea
    bar->SetArea(10, 10, 50, 210);
    EXPECT_EQ(bar->GetWidth(), 20);
    bar->SetOrientation(cIKRWinScrollbar2::kHorizontal);
    bar->GetPreferredSize(&w, &h);
    EXPECT_EQ(w, 2 * (80 / 4) + 2 * (64 / 2));  // along is now the width
    EXPECT_EQ(h, std::max({40 / 4, 32, 24 / 4}));
}

TEST_F(Scrollbar2Test, MadeByClassId) {
    LinkDirectors({GetKRCtrlCOMDirector()});
    cKRAutoRef<cIKRWin> window;
    ASSERT_TRUE(KRCreateInstance(cKRWinScrollbar2::kCLSID, window.Receive()));
    cKRAutoRef<cIKRWinScrollbar2> bar;
    EXPECT_TRUE(KRQueryInterface(window.Get(), bar.Receive()));
    EXPECT_EQ(bar->GetWindow(), window.Get());
}

}  // namespace
