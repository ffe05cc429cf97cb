// The text bubble: the side it chooses and where box and tail go, what its setters mark,
// how it measures, and what messages it takes.
#include "app/ui/NQTextBubbleLayout.h"
#include "app/ui/NQWinTextBubble.h"
#include "app/ui/tests/BubbleTestSupport.h"
#include "buffers2d/ITovBuffer.h"

#include <string>

namespace {

const char* SideName(uint8_t side) {
    // The order follows the numeric values of the side constants, with "unplaced" as 4. The names
    // serve the failure messages.
    static const char* const names[] = {"left", "above", "right", "below", "unplaced"};
    return side < 5 ? names[side] : "?";
}

TEST(TextBubbleLayout, SideBoxAndTailFollowTheRoomAroundTheAnchor) {
    // The margins are offsets from the anchor. For the anchor (400, 300) and a box of 100 by 40
    // above it, the bottom is 300 - 28 = 272, the top 232, and the sides are 400 - 50 and 400 +
    // 50.
    const cKRRect screen{0, 0, 800, 600}, defaults{-28, -28, 28, 28};
    const struct {
        const char* name;
        cKRRect bounds;
        cNQPoint anchor;
        int32_t width, height;
        uint8_t side;
        // The window is the smallest rectangle around box and tail. Near the left edge the box
        // starts at 10 + 28 = 38 and the tail at 14, so the window starts at 14. The tail reaches
        // 8 pixels into the box, to 46, which keeps the two joined.
        cKRRect box, tail, window;
    } cases[] = {
        // Room everywhere: above, 28 pixels over the anchor, centred on it.
        {"far from the edges", screen, {400, 300}, 100, 40, kNQBubbleAbove,
         {350, 232, 450, 272}, {392, 264, 408, 296}, {350, 232, 450, 296}},
        // Within one cell of the left edge with room above and below: right, tail to the left,
        // whatever the room above.
        {"near the left edge", screen, {10, 300}, 100, 40, kNQBubbleRight,
         {38, 280, 138, 320}, {14, 292, 46, 308}, {14, 280, 138, 320}},
        {"near the right edge", screen, {795, 300}, 100, 40, kNQBubbleLeft,
         {667, 280, 767, 320}, {759, 292, 791, 308}, {667, 280, 791, 320}},
        // No room above: below, its top 28 pixels under the anchor.
        {"at the top", screen, {400, 20}, 100, 40, kNQBubbleBelow,
         {350, 48, 450, 88}, {392, 24, 408, 56}, {350, 24, 450, 88}},
        // Neither above nor below, but room on the left.
        {"in a flat strip", {0, 0, 800, 100}, {700, 50}, 100, 80, kNQBubbleLeft,
         {572, 10, 672, 90}, {664, 42, 696, 58}, {572, 10, 696, 90}},
        // Nothing fits: above, clamped horizontally only (left edge wins).
        {"nowhere", {0, 0, 100, 60}, {50, 30}, 200, 100, kNQBubbleAbove,
         {0, -98, 200, 2}, {42, -6, 58, 26}, {0, -98, 200, 26}},
        // A short box beside the anchor is two cells high; the tail stays a cell inside it.
        {"short box on the left", screen, {795, 583}, 60, 10, kNQBubbleLeft,
         {707, 567, 767, 599}, {759, 575, 791, 591}, {707, 567, 791, 599}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cNQBubbleInput in;
        in.bounds = c.bounds;
        in.anchor = c.anchor;
        in.margins = defaults;
        in.width = c.width;
        in.height = c.height;
        const uint8_t side = NQChooseBubbleSide(in);
        // With a wrong side the rectangles below would all differ for the same reason, so the test
        // stops here.
        ASSERT_EQ(side, c.side) << SideName(side);
        // Placing takes the side as an argument, so the choice and the geometry can fail
        // separately.
        const cNQBubblePlacement placed = NQPlaceBubble(in, side);
        EXPECT_EQ(placed.box, c.box);
        EXPECT_EQ(placed.tail, c.tail);
        EXPECT_EQ(placed.window, c.window);
    }
}

class TextBubbleTest : public bubbletest::BubbleFixture {
protected:
    void SetUp() override {
        bubbletest::BubbleFixture::SetUp();
        // An ASSERT in the base SetUp returns from that function alone; without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        made.Adopt(static_cast<cINQWinTextBubble*>(cNQWinTextBubble::Create()));
        ASSERT_TRUE(made);
        made->AddRef();
        // A plain pointer to the concrete class for the calls the interface lacks; made is what
        // holds the reference.
        b = static_cast<cNQWinTextBubble*>(made.Get());
    }
    void TearDown() override {
        // The order matters: b is used while made still holds it, then the reference is dropped,
        // and the base fixture goes last.
        if (b && root->IsChild(b)) root->DeleteChild(b);
        made.Reset();
        bubbletest::BubbleFixture::TearDown();
    }
    // A buffer of one colour.
    cKRAutoRef<cITovBuffer> Image(int32_t width, int32_t height, uint32_t argb) {
        cKRAutoRef<cITovBuffer> image;
        image.Adopt(static_cast<cITovBuffer*>(cTovBuffer::Create()));
        image->AddRef();
        EXPECT_TRUE(image->Init(width, height, kTovFormatA8R8G8B8, 32));
        EXPECT_TRUE(image->Lock(kTovLockWrite | 1));
        image->Clear(argb, nullptr);
        image->Unlock(kTovLockWrite | 1);
        return image;
    }

    cKRAutoRef<cINQWinTextBubble> made;
    cNQWinTextBubble* b = nullptr;
};

TEST_F(TextBubbleTest, SettersMarkOnlyWhatChanged) {
    ASSERT_TRUE(root->AddChild(b));
    b->Update();
    // A clean start, without which the exact comparisons below would also see bits left from
    // joining the root.
    ASSERT_EQ(b->GetDirtyBits(), 0u);
    const cKRString title("Title");
    // The cases share one bubble and run in order. "Same title" and "same anchor" mean something
    // only after the case that first set the value, so reordering them changes the results.
    const struct {
        const char* name;
        std::function<void()> change;
        uint32_t bits;
    } cases[] = {
        {"new title", [&] { b->SetTitle(title); }, cNQWinTextBubble::kDirtyMeasure},
        {"same title", [&] { b->SetTitle(cKRString("Title")); }, 0},
        {"title differing in case", [&] { b->SetTitle(cKRString("TITLE")); }, cNQWinTextBubble::kDirtyMeasure},
        {"minimum text width", [&] { b->SetMinTextWidth(100); }, 0},
        {"new anchor", [&] { b->SetAnchor({300, 300}); }, cNQWinTextBubble::kDirtyPlace},
        {"same anchor", [&] { b->SetAnchor({300, 300}); }, 0},
        {"new margins", [&] { b->SetMargins({-8, -8, 8, 8}); }, cNQWinTextBubble::kDirtyPlace},
        {"new bounds", [&] { b->SetBounds({0, 0, 500, 500}); }, cNQWinTextBubble::kDirtyPlace},
        {"same bounds", [&] { b->SetBounds({0, 0, 500, 500}); }, 0},
        {"text font", [&] { b->SetTextFont(0xa85f1a83); }, cNQWinTextBubble::kDirtyMeasure},
        {"frame borders only", [&] { b->SetFrameImage(b->GetFrameImage(), 4, 4); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // An exact match, so a new anchor that also asked for measuring would fail.
        EXPECT_EQ(b->GetDirtyBits(), c.bits);
        // Carries out the pending work and so clears the bits before the next case.
        b->Update();
    }
}

TEST_F(TextBubbleTest, ProgressFractionIsClampedAndRepaintsWithoutANewRender) {
    const struct {
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        // A null image is accepted, and the fraction is stored all the same.
        b->SetProgress(nullptr, 0, c.given);
        EXPECT_EQ(b->GetProgressFraction(), c.stored) << c.given;
    }
    cKRAutoRef<cITovBuffer> bar = Image(10, 8, 0xff00ff00);
    bar->Lock(kTovLockWrite | 1);
    // The top four rows stay green, the full bar, so a pixel's colour tells which half of the
    // image it came from.
    bar->FillRectXY(0xffff0000, 0, 4, 10, 8, nullptr);  // the bottom half: the empty bar in red
    bar->Unlock(kTovLockWrite | 1);
    b->SetTitle(cKRString("Loading"));
    b->SetProgress(bar, 10, 0.0f);
    b->SetAnchor({400, 300});
    ASSERT_TRUE(root->AddChild(b));
    b->Show();
    const std::vector<uint32_t> empty = PaintScreen(0xff000000);
    ASSERT_NE(b->GetRenderBuffer(), nullptr);
    // The stamp changes when the buffer is written, so an equal stamp after the second paint shows
    // that the bubble's picture was reused and the bar drawn apart from it.
    const uint32_t stamp = b->GetRenderBuffer()->GetChangeStamp();

    b->SetProgress(bar, 10, 1.0f);
    // Moving the fraction must leave nothing to measure or place.
    EXPECT_EQ(b->GetDirtyBits(), 0u);
    const std::vector<uint32_t> full = PaintScreen(0xff000000);
    EXPECT_EQ(b->GetRenderBuffer()->GetChangeStamp(), stamp);
    // Somewhere the bar turned from red to green, and nowhere the other way.
    int32_t turned = 0;
    // Both pictures have the same size, so one index names the same screen pixel. The mask drops
    // alpha.
    for (size_t i = 0; i < full.size(); ++i) {
        if ((empty[i] & 0xffffff) == 0xff0000 && (full[i] & 0xffffff) == 0x00ff00) ++turned;
        EXPECT_FALSE((empty[i] & 0xffffff) == 0x00ff00 && (full[i] & 0xffffff) == 0xff0000);
    }
    // The bar covers 100 by 4 pixels, four rows being half of the image's eight. An exact count
    // also catches a bar that is filled only in part.
    EXPECT_EQ(turned, 100 * 4);
}

TEST_F(TextBubbleTest, TextsAreFittedFromTheMinimumWidthUpToTheBounds) {
    std::string longTitle;
    for (int i = 0; i < 400; ++i) longTitle += "word ";
    // Without a space there is no place to break the line, so no width within the bounds can make
    // it fit.
    std::string unbroken(4000, 'm');
    const struct {
        const char* name;
        std::string title;
        // The ranges meet at 240: a short title must stay within it, and a long one must have been
        // widened past it. Equal limits, as for the unbreakable title, demand that exact width.
        int32_t minWidth, maxWidth;  // of the measured rectangle
        int32_t height;              // 0: at most the limit
    } cases[] = {
        {"a short title keeps one line", "Short", 1, 240, int32_t(font->GetLineHeight())},
        {"a long title is measured wider until it fits", longTitle, 241, 600, 0},
        // Never fits: measured at the bounds' width, the whole height, and drawn clipped.
        {"an unbreakable title stops at the bounds", unbroken, 600, 600, cNQWinTextBubble::kMaxTextHeight},
    };
    ASSERT_TRUE(root->AddChild(b));
    b->SetBounds({0, 0, 600, 560});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b->SetTitle(cKRString(c.title));
        // Measuring needs neither Show nor a paint; Update alone does it.
        b->Update();
        const cKRRect r = b->GetTitleRect();
        EXPECT_GE(r.right - r.left, c.minWidth);
        EXPECT_LE(r.right - r.left, c.maxWidth);
        if (c.height)
            EXPECT_EQ(r.bottom - r.top, c.height);
        else
            EXPECT_LE(r.bottom - r.top, cNQWinTextBubble::kMaxTextHeight);
    }
}

TEST_F(TextBubbleTest, InitTakesTheRootLessSixteenAsBoundsAndTheDefaultFonts) {
    ASSERT_TRUE(root->AddChild(b));
    // Nothing has set the bounds before, so these values come from joining the root.
    EXPECT_EQ(*b->GetBounds(), (cKRRect{16, 16, kScreenWidth - 16, kScreenHeight - 16}));
    EXPECT_EQ(b->GetTextFontId(), cNQWinTextBubble::kDefaultFontId);
    EXPECT_EQ(b->GetId(), cNQWinTextBubble::kWindowID);
    EXPECT_TRUE(b->TestFlag(kKRWinFlagIgnoreMouse));
    EXPECT_TRUE(b->TestFlag(kKRWinFlagTicks));
    // Joining leaves no work behind, which the tick test relies on for its first, unhandled tick.
    EXPECT_EQ(b->GetDirtyBits(), 0u);
}

TEST_F(TextBubbleTest, OnlyATickWithWorkPendingIsHandled) {
    ASSERT_TRUE(root->AddChild(b));
    cKRWinMessage tick{kKRWinTick, 0, 0, 0};
    // With nothing pending the tick is refused; the same message is accepted below once a title
    // has changed.
    EXPECT_FALSE(b->DoMessage(&tick));
    b->SetTitle(cKRString("Tip"));
    EXPECT_TRUE(b->DoMessage(&tick));
    EXPECT_EQ(b->GetDirtyBits(), 0u);
    // One tick both measures and places the bubble, although it has not been shown.
    EXPECT_NE(b->GetSide(), kNQBubbleUnplaced);
    b->SetTitle(cKRString("Other"));
    cKRWinMessage click = Mouse(kKRWinLeftDown, 2, 2);
    // A click is refused and must not do the pending work on the side, so the new title is still
    // waiting afterwards.
    EXPECT_FALSE(b->DoMessage(&click));
    EXPECT_NE(b->GetDirtyBits(), 0u);
    // The window manager's own update pass ticks it.
    manager->SendTicks();
    EXPECT_EQ(b->GetDirtyBits(), 0u);
}

TEST_F(TextBubbleTest, AFreshBubbleIsUnplacedAndMadeByClassId) {
    EXPECT_EQ(b->GetSide(), kNQBubbleUnplaced);
    // Before the first placement the tail is an empty rectangle, all zeros.
    EXPECT_EQ(b->GetTailRect(), cKRRect{});
    cKRAutoRef<cIKRWin> window;
    EXPECT_TRUE(made->QueryInterface(cIKRWin::kIID, window.ReceiveVoid()));
    cKRAutoRef<cINQWinTextBubble> back;
    EXPECT_TRUE(window->QueryInterface(cINQWinTextBubble::kIID, back.ReceiveVoid()));
    // Going from bubble to window and back must end at the same pointer, so either interface can
    // stand for the object.
    EXPECT_EQ(back.Get(), made.Get());
}

}  // namespace
