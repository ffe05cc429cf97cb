// The button: what its presses, keys and flashes post, which strip frame each state shows,
// how it is painted, and how the control manager makes it.
#include "ControlTestSupport.h"
#include "controls/KRWinBtn.h"
#include "windows/IKRWinToolTip.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/tests/TestSupport.h"
#include "windows/IKRWinBtn.h"

#include <pixman.h>

using namespace ctrltest;

namespace {

constexpr uint32_t kButtonId = 0x1234;
// Short names keep the expected command lists below readable as tables.
constexpr uint32_t A = cIKRWinBtn::kMessageActivated, T = cIKRWinBtn::kMessageToggled,
                   P = cIKRWinBtn::kMessagePressed, R = cIKRWinBtn::kMessageRightClicked;

class ButtonTest : public ControlFixture {
protected:
    // The sink starts at the screen's origin, so a button's position inside it is also its
    // position in the painted screen.
    void SetUp() override {
        ControlFixture::SetUp();
        sink = Add<CommandSink>({0, 0, 300, 200});
    }

    // A button of the style made by class id, a child of the sink at (10, 10) of that size.
    cKRWinBtn* MakeButton(int32_t style, int32_t width = 40, int32_t height = 20, cITovBuffer* image = nullptr) {
        // The local reference ends on return and the button lives on as a child of the sink. The
        // pointer handed back is borrowed and ends with DeleteChild and FlushDeletions.
        cKRAutoRef<cIKRWinBtn> made;
        EXPECT_TRUE(KRCreateInstance(cIKRWinBtn::kCLSID, made.Receive()));
        auto* button = static_cast<cKRWinBtn*>(made.Get());
        button->SetImage(style, image, nullptr);
        // Switched off before the area is set, so that the button keeps the exact size the tests
        // calculate with.
        button->SetButtonFlag(kKRBtnFlagAutoSize, false);
        button->SetId(kButtonId);
        button->SetArea(10, 10, 10 + width, 10 + height);
        EXPECT_TRUE(sink->AddChild(button));
        return button;
    }

    // Sends the messages to the button, delivers what it posted and answers the commands.
    std::vector<Command> Run(cKRWinBtn* button, const std::vector<cKRWinMessage>& messages) {
        // Drops what earlier steps left, so the answer holds only the commands caused by these
        // messages.
        sink->commands.clear();
        // Each message is copied, since DoMessage takes a pointer it may write through and the
        // case tables are const.
        for (cKRWinMessage m : messages) button->DoMessage(&m);
        // Commands are posted rather than sent, so the sink has none of them before this call.
        Deliver();
        return sink->commands;
    }

    // A strip of frames, each frame one solid colour: frame n is 0xFF000000 | (n + 1) * 0x10.
    cKRAutoRef<cITovBuffer> Strip(int32_t frames, int32_t frameWidth, int32_t frameHeight) {
        cKRAutoRef<cITovBuffer> strip = Make(frames * frameWidth, frameHeight, kTovFormatA8R8G8B8);
        EXPECT_TRUE(strip->Lock(kTovLockWrite | 1));
        for (int32_t n = 0; n < frames; ++n) {
            const cKRRect r{n * frameWidth, 0, (n + 1) * frameWidth, frameHeight};
            strip->FillRect(FrameColor(n), &r, nullptr);
        }
        strip->Unlock(kTovLockWrite | 1);
        return strip;
    }
    // Each frame has its own shade of blue, so one pixel tells which frame was drawn: frame 1 is
    // 0xff000020. Frames 0 to 14 stay within the blue channel.
    static uint32_t FrameColor(int32_t n) { return 0xff000000u | uint32_t(n + 1) * 0x10; }

    CommandSink* sink = nullptr;
};

// --- presses and keys ---------------------------------------------------------------

struct InputCase {
    const char* name;
    uint32_t flags;  // button flags set first
    std::vector<cKRWinMessage> messages;
    // Compared as a whole list, so an extra command or a changed order fails as well as a missing
    // one.
    std::vector<Command> expected;
};

TEST_F(ButtonTest, PressesKeysAndRightClicksPostTheirCommands) {
    using F = ControlFixture;
    // Positions are relative to the button, which is 40 by 20: (5, 5) lies inside it and x 100
    // outside.
    const auto down = F::Mouse(kKRWinLeftDown, 5, 5), upIn = F::Mouse(kKRWinLeftUp, 5, 5),
               upOut = F::Mouse(kKRWinLeftUp, 100, 5);
    const auto rdown = F::Mouse(kKRWinRightDown, 5, 5), rup = F::Mouse(kKRWinRightUp, 5, 5);
    // Codes 32 and 13 are the space bar and Enter. The spaceAgain message stands for a further key
    // down while the key is still held.
    const auto space = F::Key(kKRWinKeyDown, 32), spaceAgain = F::Key(kKRWinKeyDown, 32, 0, 2),
               spaceUp = F::Key(kKRWinKeyUp, 32), enter = F::Key(kKRWinKeyDown, 13);
    const uint32_t id = kButtonId;
    // An activation posts its commands in a fixed order: a normal release gives pressed 0, then
    // toggled, then activated. Both of the latter carry the new toggled bit, so the first click
    // ends with 1 and the second with 0. Enter leaves the bit alone and therefore carries 0.
    const std::vector<InputCase> cases = {
        {"a standard button toggles its bit at each activation",
         0,
         {down, upIn, down, upIn},
         {{P, id, 1}, {P, id, 0}, {T, id, 1}, {A, id, 1}, {P, id, 1}, {P, id, 0}, {T, id, 0}, {A, id, 0}}},
        {"a release outside posts pressed 1 and 0 only", 0, {down, upOut}, {{P, id, 1}, {P, id, 0}}},
        {"trigger on down activates on the press, never on the release",
         kKRBtnFlagTriggerOnDown,
         {down, upIn},
         {{P, id, 1}, {T, id, 1}, {A, id, 1}, {P, id, 0}}},
        {"space held activates once, on its release",
         0,
         {space, spaceAgain, spaceAgain, spaceUp},
         {{P, id, 1}, {P, id, 0}, {T, id, 1}, {A, id, 1}}},
        {"Enter activates at once without toggling", 0, {enter}, {{A, id, 0}}},
        {"a right click without 0x800 only right-clicks", 0, {rdown, rup}, {{P, id, 1}, {P, id, 0}, {R, id, 0}}},
        {"a right click with 0x800 activates",
         kKRBtnFlagRightActivates,
         {rdown, rup},
         {{P, id, 1}, {P, id, 0}, {T, id, 1}, {A, id, 1}}},
        {"a second press while pressed changes nothing", 0, {down, down}, {{P, id, 1}}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, because a toggled bit left by one case would change the
        // values expected in the next.
        cKRWinBtn* button = MakeButton(kKRBtnStyleStandard);
        if (c.flags) button->SetButtonFlag(c.flags, true);
        EXPECT_EQ(Run(button, c.messages), c.expected);
        sink->DeleteChild(button);
        // Finishes the deletion before the next case adds a button with the same id.
        manager->FlushDeletions();
    }
}

TEST_F(ButtonTest, PressTrackingFollowsTheMouseWhileTheCaptureIsHeld) {
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard);
    button->SetButtonFlag(kKRBtnFlagPressTracking, true);
    // The button is 40 wide, so x 80 leaves it and (6, 6) returns. Leaving posts pressed 0 and
    // coming back pressed 1, and the release inside then activates as usual.
    const auto commands = Run(button, {Mouse(kKRWinLeftDown, 5, 5), Mouse(kKRWinMouseMove, 80, 5),
                                       Mouse(kKRWinMouseMove, 6, 6), Mouse(kKRWinLeftUp, 6, 6)});
    const std::vector<Command> expected = {{P, kButtonId, 1}, {P, kButtonId, 0}, {P, kButtonId, 1},
                                           {P, kButtonId, 0}, {T, kButtonId, 1}, {A, kButtonId, 1}};
    EXPECT_EQ(commands, expected);
    // A capture still held after the release would keep sending the mouse to this button.
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

// --- frames -------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    bool disabled, flashOdd, pressed, toggled, hilited;
    // These are frame numbers, not pixel positions; the test multiplies them by the frame width.
    int32_t standard, toggle, checkBox;  // frame shown by each style
};

TEST_F(ButtonTest, EachStateShowsItsFrameOfTheFourAndEightFrameStrips) {
    // Conditions in the order the first match wins; the check box picks its column by the
    // toggled bit.
    const FrameCase cases[] = {
        {"plain", false, false, false, false, false, 1, 1, 1},
        {"hilited", false, false, false, false, true, 3, 3, 3},
        {"pressed", false, false, true, false, true, 2, 2, 5},
        {"toggled", false, false, false, true, false, 1, 2, 0},
        {"toggled and hilited", false, false, false, true, true, 3, 2, 2},
        {"toggled and pressed", false, false, true, true, false, 2, 2, 4},
        {"flash phase odd", false, true, true, false, false, 3, 3, 3},
        {"flash phase odd, toggled", false, true, false, true, false, 3, 3, 2},
        {"disabled", true, true, true, false, true, 0, 0, 7},
        {"disabled, toggled", true, false, false, true, false, 0, 0, 6},
    };
    const int32_t fw = 7;  // a strip 4 * 7 + 3 wide keeps the truncated frame width
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t style : {kKRBtnStyleStandard, kKRBtnStyleToggle, kKRBtnStyleCheckBox}) {
            SCOPED_TRACE(style);
            // The check box has two columns of four states. Its toggled frames are the even ones
            // and the others the odd ones, so pressed is frame 5, or 4 when toggled.
            const int32_t frames = style == kKRBtnStyleCheckBox ? 8 : 4;
            auto strip = Make(frames * fw + 3, 5, kTovFormatA8R8G8B8);
            cKRWinBtn* button = MakeButton(style, 40, 20, strip.Get());
            // The strips are 31 and 59 pixels wide, and both give 7 once the remainder of the
            // division is dropped. The test stops here on a mismatch because the source positions
            // below are multiples of this width.
            ASSERT_EQ(button->GetFrameWidth(), fw);
            button->SetButtonFlag(kKRBtnFlagToggled, c.toggled);
            button->SetButtonFlag(kKRBtnFlagPressed, c.pressed);
            button->SetButtonFlag(kKRBtnFlagHilited, c.hilited);
            // A count of 1 is odd and so shows the highlight. A timer tick could not disturb the
            // check, as ticks are only posted and this test delivers none.
            if (c.flashOdd) button->Flash(1, 1000000);
            // Disabling has to win over everything else: the first disabled case also has the
            // flash, pressed and highlight states set and still expects frame 0, or 7 for the
            // check box.
            button->SetFlag(kKRWinFlagEnabled, !c.disabled);
            const int32_t expected =
                style == kKRBtnStyleStandard ? c.standard : style == kKRBtnStyleToggle ? c.toggle : c.checkBox;
            // Shows the difference between the styles: a toggled standard button keeps frame 1,
            // while the toggle style moves to frame 2.
            EXPECT_EQ(button->GetSourceX(), expected * fw);
            sink->DeleteChild(button);
            manager->FlushDeletions();
        }
    }
}

TEST_F(ButtonTest, FlashShowsTheHighlightOnOddCountsAndStopsAfterTheTickThatFindsZero) {
    auto strip = Strip(4, 4, 4);
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard, 40, 20, strip.Get());
    button->Flash(3, 1000000);
    // Dividing the source position by the frame width of 4 gives the frame number. This first
    // entry is taken before any tick.
    std::vector<int32_t> shown = {button->GetSourceX() / 4};
    // The tick is built by hand and passed straight to the button, so the sequence does not depend
    // on the timer thread.
    cKRWinMessage tick{cKRWinBtn::kMessageFlashTimer, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(button->IsFlashRunning()) << i;
        button->DoMessage(&tick);
        shown.push_back(button->GetSourceX() / 4);
    }
    // After the starting frame, the four ticks find the counts 3, 2, 1 and 0 and show frames 3, 1,
    // 3 and 1. The tick that finds 0 also stops the timer, which is why it still runs before the
    // fourth tick and not after it.
    EXPECT_EQ(shown, (std::vector<int32_t>{3, 3, 1, 3, 1}));
    EXPECT_FALSE(button->IsFlashRunning());

    // Endless: the count switches between -1 and -2 and the timer keeps running.
    button->Flash(-1, 1000000);
    std::vector<int32_t> counts;
    for (int i = 0; i < 4; ++i) {
        button->DoMessage(&tick);
        counts.push_back(button->GetFlashCount());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{-2, -1, -2, -1}));
    EXPECT_TRUE(button->IsFlashRunning());
    // Ends the endless flash. The stop is checked only after one more tick, since it is the tick
    // finding 0 that stops the timer.
    button->Flash(0, 1000000);
    button->DoMessage(&tick);
    EXPECT_FALSE(button->IsFlashRunning());
}

TEST_F(ButtonTest, TheFlashTimerOnlyPostsToTheButton) {
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard);
    button->Flash(3, 5);
    // The timer thread posts; nothing changes until the main thread delivers.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return manager->GetPostedCount() > 0; }));
    // A tick is already waiting in the queue at this point, so an unchanged count shows that the
    // timer thread did not touch the button itself.
    EXPECT_EQ(button->GetFlashCount(), 3);
    manager->DeliverPostedMessages();
    // Only an upper bound, because several ticks may have been posted before the delivery.
    EXPECT_LT(button->GetFlashCount(), 3);
    sink->DeleteChild(button);  // stops the timer with the button
    manager->FlushDeletions();
}

// --- captions and painting ----------------------------------------------------------

TEST_F(ButtonTest, AnEmptyCaptionClearsShowCaptionAndMeasuresNothing) {
    auto font = OpenFont(14);
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard);
    button->SetFont(font.Get());
    button->SetCaption("Go");
    EXPECT_TRUE(button->IsFlag(kKRBtnFlagShowCaption));
    // The exact width depends on the font, so it only has to be positive. The height is the font's
    // cell height and does not depend on the letters.
    EXPECT_GT(button->GetTextWidth(), 0);
    EXPECT_EQ(button->GetTextHeight(), font->GetCellHeight());
    button->SetCaption("");
    EXPECT_FALSE(button->IsFlag(kKRBtnFlagShowCaption));
    EXPECT_EQ(button->GetTextWidth(), 0);
    EXPECT_EQ(button->GetTextHeight(), 0);
}

// The pixels of the screen inside the rectangle.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& screen, int32_t screenWidth, const cKRRect& r) {
    // The right and bottom edges are excluded, and the rows follow one another as in
    // PixmanBevelBox. The alpha byte is forced to opaque so that only the colours are compared.
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) out.push_back(screen[size_t(y) * screenWidth + x] | 0xff000000u);
    return out;
}

// pixman's picture of a bevelled box: fill, then the light top row and left column, then
// the dark bottom row and right column.
std::vector<uint32_t> PixmanBevelBox(int32_t w, int32_t h, uint32_t rgb, bool raised, bool outline) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    // The image draws straight into the vector's memory, with a stride of w * 4 bytes, so it has
    // to be released while the vector still exists.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    // Shifts each channel and holds it within 0 to 255. For 0x3070a0, adding 56 gives 0x68a8d8 and
    // subtracting 56 gives 0x003868, where red would have gone below zero.
    auto shade = [&](int delta) {
        uint32_t out = 0xff000000u;
        for (int s = 0; s <= 16; s += 8) out |= uint32_t(std::clamp(int(rgb >> s & 0xff) + delta, 0, 255)) << s;
        return out;
    };
    auto fill = [&](uint32_t argb, std::initializer_list<pixman_box32_t> boxes) {
        // pixman colours have 16 bits a channel, and multiplying by 257 repeats the byte: 0x30
        // becomes 0x3030 and 0xff becomes 0xffff, so the value comes back unchanged.
        pixman_color_t c{uint16_t((argb >> 16 & 0xff) * 257), uint16_t((argb >> 8 & 0xff) * 257),
                         uint16_t((argb & 0xff) * 257), 0xffff};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &c, uint32_t(boxes.size()), boxes.begin());
    };
    // A sunken box is the raised one with its light and dark sides exchanged.
    const uint32_t light = shade(raised ? 56 : -56), dark = shade(raised ? -56 : 56);
    fill(0xff000000u | rgb, {{0, 0, w, h}});
    fill(light, {{0, 0, w, 1}, {0, 0, 1, h}});
    // Starts at 1 in both directions, which leaves the top right and bottom left corner pixels
    // light. The order of the fills decides the bottom right one, and it must match the button's
    // own.
    fill(dark, {{1, h - 1, w, h}, {w - 1, 1, w, h}});
    // A white frame one pixel inside the bevel, made of four boxes that do not overlap.
    if (outline) fill(0xffffffff, {{1, 1, w - 1, 2}, {1, h - 2, w - 1, h - 1}, {1, 2, 2, h - 2}, {w - 2, 2, w - 1, h - 2}});
    pixman_image_unref(image);
    return pixels;
}

TEST_F(ButtonTest, BoxesWithoutAnImageMatchPixmansBevels) {
    struct Case {
        const char* name;
        int32_t style;
        // The first three are states to set; raised is the look expected from them. Only the
        // toggle style is drawn sunken by its toggled bit alone.
        bool pressed, toggled, hilited, raised;
    };
    const Case cases[] = {
        {"standard", kKRBtnStyleStandard, false, false, false, true},
        {"standard pressed", kKRBtnStyleStandard, true, false, false, false},
        {"standard toggled stays raised", kKRBtnStyleStandard, false, true, false, true},
        {"toggle toggled", kKRBtnStyleToggle, false, true, false, false},
        {"hilited", kKRBtnStyleStandard, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cKRWinBtn* button = MakeButton(c.style, 40, 20);
        button->SetFillColorWord(0x3070a0);
        button->SetButtonFlag(kKRBtnFlagToggled, c.toggled);
        button->SetButtonFlag(kKRBtnFlagPressed, c.pressed);
        button->SetButtonFlag(kKRBtnFlagHilited, c.hilited);
        const auto screen = PaintScreen(0xff000000);
        // The button sits at (10, 10) and is 40 by 20, so this crop is exactly its area and has
        // the size of the reference picture.
        const auto ours = Crop(screen, kScreenWidth, {10, 10, 50, 30});
        const auto reference = PixmanBevelBox(40, 20, 0x3070a0, c.raised, c.hilited);
        // Every pixel has to match. The picture of the differences is written only on a failure,
        // since the message after the check is not evaluated otherwise.
        EXPECT_EQ(ours, reference) << SaveDiffPNG("button-box", ours, reference, 40, 20);
        sink->DeleteChild(button);
        manager->FlushDeletions();
    }
}

TEST_F(ButtonTest, StripFramesAreCopiedOrDrawnAsNineParts) {
    // A 4-frame strip of 9 x 9 frames whose frame 1 has a distinct corner, edge and centre.
    auto strip = Strip(4, 9, 9);
    ASSERT_TRUE(strip->Lock(kTovLockWrite | 1));
    // Frame 1 starts at x 9, and this is the middle one of its nine 3 x 3 cells. Frame 1 is the
    // one a plain standard button shows.
    const cKRRect centre{9 + 3, 3, 9 + 6, 6};
    strip->FillRect(0xff00ff00, &centre, nullptr);
    strip->Unlock(kTovLockWrite | 1);
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard, 30, 21, strip.Get());
    auto screen = PaintScreen(0xff000000);
    // The corners keep their 3 x 3 cells; the centre cell fills the middle.
    const auto at = [&](int32_t x, int32_t y) { return screen[size_t(10 + y) * kScreenWidth + 10 + x] | 0xff000000u; };
    // In a button of 30 by 21 the corners keep 3 pixels, so the middle covers x 3 to 26 and y 3 to
    // 17. The points tested are two outer corners, the centre and two places on the rim of the
    // middle, where a cell of the wrong size would show.
    EXPECT_EQ(at(0, 0), FrameColor(1));
    EXPECT_EQ(at(29, 20), FrameColor(1));
    EXPECT_EQ(at(15, 10), 0xff00ff00u);
    EXPECT_EQ(at(3, 10), 0xff00ff00u);
    EXPECT_EQ(at(26, 3), 0xff00ff00u);
    sink->DeleteChild(button);
    manager->FlushDeletions();

    // Frames under 3 pixels a side are copied as they are, not stretched into empty cells.
    auto thin = Strip(4, 2, 2);
    button = MakeButton(kKRBtnStyleStandard, 30, 21, thin.Get());
    screen = PaintScreen(0xff000000);
    // Checks the whole button area: only the 2 x 2 pixels at the top left carry the frame, and the
    // rest must keep the black background.
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 30; ++x)
            EXPECT_EQ(at(x, y), x < 2 && y < 2 ? FrameColor(1) : 0xff000000u) << x << "," << y;
}

TEST_F(ButtonTest, ADisabledButtonShowsFrameZeroAndTheDisabledCaptionColours) {
    auto font = OpenFont(14);
    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard, 60, 24);
    button->SetFont(font.Get());
    button->SetCaption("Off");
    // Pure red and pure blue, so that the two caption colours cannot be mistaken for each other or
    // for the background.
    button->SetColor(kKRBtnColorNormalText, 0xff0000);
    button->SetColor(kKRBtnColorDisabledText, 0x0000ff);
    // Paints again at each call, so the same helper sees the button before and after it is
    // disabled.
    const auto count = [&](uint32_t argb) {
        const auto pixels = Crop(PaintScreen(0xff000000), kScreenWidth, {10, 10, 70, 34});
        return std::count(pixels.begin(), pixels.end(), argb);
    };
    // Only pixels of exactly the text colour count, and blended ones at the edge of a letter do
    // not. The limit is low so that the result does not hang on the shape of the letters.
    EXPECT_GT(count(0xffff0000), 10);
    EXPECT_EQ(count(0xff0000ff), 0);
    button->SetFlag(kKRWinFlagEnabled, false);
    EXPECT_EQ(count(0xffff0000), 0);
    EXPECT_GT(count(0xff0000ff), 10);
}

// --- the control manager ------------------------------------------------------------

TEST_F(ButtonTest, TheControlManagerMakesButtonsByClassId) {
    // Set before the button is made, because the new button takes its fill colour from the
    // manager: 10, 20, 30 is the word 0x0a141e checked below.
    ASSERT_TRUE(controls->SetColor(cIKRWinCtrlMgr::kButtonFillColorID, 10, 20, 30));
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(controls->CreateButton(kKRBtnStyleToggle, 77, "Hi", nullptr, 0, 0x41, button.ReceiveVoid()));
    ASSERT_TRUE(button);
    cIKRWin* window = button->GetWindow();
    EXPECT_EQ(window->GetId(), 77u);
    EXPECT_STREQ(window->GetCaption(), "Hi");
    // No call here sets this flag; it comes from the caption that was passed in.
    EXPECT_TRUE(button->IsFlag(kKRBtnFlagShowCaption));
    EXPECT_EQ(window->GetColorWord(), 0x0a141eu);
    EXPECT_EQ(window->GetHotKey(), 0x41u);
    EXPECT_EQ(button->GetStyle(), kKRBtnStyleToggle);

    struct Case {
        uint32_t id;
        int32_t style;
    };
    for (const Case& c : {Case{0x88963e15, kKRBtnStyleStandard}, Case{0xc8963e1d, kKRBtnStyleStandard},
                          Case{0x68963e21, kKRBtnStyleToggle}, Case{0xe8963e24, kKRBtnStyleToggle},
                          Case{0xa8963e4b, kKRBtnStyleCheckBox}}) {
        cKRAutoRef<cIKRWinBtn> standard;
        // Stops the test on a failure, since the next line uses the control. The id is printed in
        // hexadecimal to match the table.
        ASSERT_TRUE(controls->CreateStandardControl(c.id, cIKRWinBtn::kIID, standard.ReceiveVoid())) << std::hex << c.id;
        EXPECT_EQ(standard->GetStyle(), c.style) << std::hex << c.id;
    }
    // A pointer to itself is a value that no control could have, so the check also catches a
    // failed call that writes null to the output.
    void* untouched = &untouched;
    EXPECT_FALSE(controls->CreateStandardControl(0x12345678, cIKRWinBtn::kIID, &untouched));
    EXPECT_EQ(untouched, &untouched);
}

// --- tooltips -----------------------------------------------------------------------

// The tooltip manager's side: takes each request, keeps a copy and answers an id.
class TipManager : public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRWinMessageReceiver::kIID) return false;
        *out = static_cast<cIKRWinMessageReceiver*>(this);
        return true;
    }
    // The object lives on the test's stack, so the counts are constants and a release never
    // deletes it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* m) override {
        if (m->type == cIKRWinToolTipMgr::kMessageShowTip) {
            // The message carries the address of the sender's request. A copy is kept for the
            // checks, while the answer has to go into the original.
            auto* request = reinterpret_cast<sKRWinToolTipRequest*>(m->param1);
            shown.push_back(*request);
            // Kept as a string of its own, so it can still be compared once the sender's request
            // is gone.
            texts.push_back(request->text);
            // The request was stored just above, so the first tip gets 41 and the second 42.
            request->tipNumber = 40 + uint32_t(shown.size());
        } else {
            // Takes any other message as a request to hide, which holds because the test registers
            // this listener for just the two messages.
            hidden.push_back(uint32_t(m->param1));
        }
        return true;
    }
    std::vector<sKRWinToolTipRequest> shown;
    std::vector<std::string> texts;
    std::vector<uint32_t> hidden;
};

TEST_F(ButtonTest, TheMouseOverAButtonWithATipAsksTheTooltipManager) {
    cKRAutoRef<cIKRSystemService> server;
    ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
    ASSERT_TRUE(mFrameWork->AddSystemService(server));
    // Forgets service pointers looked up earlier, so that the call below finds the message server
    // just added.
    KRResetCachedServices();
    TipManager tips;
    cIKRMessageServer* bus = KRGetMessageServer();
    ASSERT_NE(bus, nullptr);
    ASSERT_TRUE(bus->AddListener(&tips, cIKRWinToolTipMgr::kMessageShowTip));
    ASSERT_TRUE(bus->AddListener(&tips, cIKRWinToolTipMgr::kMessageHideTip));

    cKRWinBtn* button = MakeButton(kKRBtnStyleStandard, 40, 20);
    button->SetTipText("Save|Writes the file");
    // Changes only the colour at index 2, which arrives as the frame colour; the text and
    // background colours checked below keep their defaults.
    button->SetTipColor(2, 1, 2, 3);
    cKRWinMessage enter{kKRWinMouseEnter, 0, 0, 0}, exit{kKRWinMouseExit, 0, 0, 0};
    // Nothing is delivered in between, so the request must reach the listener before DoMessage
    // returns.
    button->DoMessage(&enter);
    ASSERT_EQ(tips.shown.size(), 1u);
    const sKRWinToolTipRequest& first = tips.shown[0];
    EXPECT_EQ(first.first, 1u);
    EXPECT_EQ(first.options, kKRToolTipShowAtOnce | kKRToolTipShowAtOnceUnlessShown);  // both defaults are off
    // The text arrives whole, with the bar still in it; the button does not split it.
    EXPECT_EQ(tips.texts[0], "Save|Writes the file");
    // Without the anchor option the request names the button's whole area.
    EXPECT_EQ(first.anchor, (cKRRect{10, 10, 50, 30}));
    EXPECT_EQ(first.textColor, 0u);
    EXPECT_EQ(first.backgroundColor, 0xffffe0u);
    EXPECT_EQ(first.frameColor, 0x010203u);
    // The button has taken over the number that the listener wrote into the request, and uses it
    // on leaving to say which tip to hide.
    EXPECT_EQ(button->GetTipId(), 41u);
    button->DoMessage(&exit);
    EXPECT_EQ(tips.hidden.back(), 41u);

    // At the tip offsets: a point in root coordinates.
    button->SetTipFlags(kKRToolTipAtAnchor);
    // Added to the button's corner at (10, 10), these give the point (13, 14), passed as a
    // rectangle without width or height.
    button->SetTipOffsets(3, 4);
    button->DoMessage(&enter);
    ASSERT_EQ(tips.shown.size(), 2u);
    EXPECT_EQ(tips.shown[1].anchor,
              (cKRRect{13, 14, 13, 14}));
    EXPECT_TRUE(tips.shown[1].options & kKRToolTipAtAnchor);

    // An empty text switches tips off.
    button->DoMessage(&exit);
    button->SetTipText("");
    button->DoMessage(&enter);
    // Still the two earlier requests, so entering the button with no text sent none.
    EXPECT_EQ(tips.shown.size(), 2u);
    // The listener is a local object, so it has to leave the server's list before the test
    // returns.
    bus->RemoveListener(&tips, cIKRWinToolTipMgr::kMessageShowTip);
    bus->RemoveListener(&tips, cIKRWinToolTipMgr::kMessageHideTip);
}

}  // namespace
