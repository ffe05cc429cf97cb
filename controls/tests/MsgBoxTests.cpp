// The message box: its size and button row for each style, the widening rule, the keys
// and clicks that end it, dragging, and its picture against pixman and FreeType.
#include "ControlTestSupport.h"
#include "controls/KRWinBtn.h"
#include "controls/KRWinMsgBox.h"
#include "controls/tests/FreeTypeReference.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinMsgBox.h"

#include <pixman.h>

#include <set>

using namespace ctrltest;

namespace {

using Box = cIKRWinMsgBox;
constexpr uint32_t kFontSize = 13;

// Shared setup for the box tests. The fixture's font becomes the controls' default, and the tests
// work out expected sizes from that same font object, so they check the layout rules without
// fixing the font's own heights.
class MsgBoxTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        font = OpenFont(kFontSize);
        // The font has to be in place before a box is added to the root, because that is when the
        // box is laid out and measured with it.
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
    }

    // A box set up and added to the root (which lays it out); null when the root refused it.
    cKRWinMsgBox* Show(const char* text, const char* caption, uint32_t style) {
        // The local reference is gone when Show returns, so the caller gets a plain pointer that
        // is good while the box stays a child of the root. Tests that show several boxes must not
        // use it after deleting the child.
        cKRAutoRef<cIKRWinMsgBox> box;
        EXPECT_TRUE(KRCreateInstance(Box::kCLSID, box.Receive()));
        if (!box) return nullptr;
        EXPECT_TRUE(box->Setup(text, caption, style));
        // Setup succeeds even for a style that has no buttons; the refusal comes here, and the
        // null lets the caller stop with an assertion.
        if (!root->AddChild(box->GetWin())) return nullptr;
        return static_cast<cKRWinMsgBox*>(box.Get());
    }

    // The height of a text window holding the text wrapped at that width.
    int32_t WrappedHeight(const std::string& text, int32_t width) {
        // The text keeps 2 pixels clear on all sides, hence the 4 off the width and the 4 added to
        // the height. At width 200 the lines wrap at 196, and three lines of height 15 give 49.
        // The floor of 1 keeps the wrap width positive.
        return font->CountLinesSplit(text.data(), uint32_t(text.size()), std::max(width - 4, 1)) *
                   font->GetLineHeight() +
               4;
    }

    cKRAutoRef<cIKRFont> font;
};

TEST_F(MsgBoxTest, StyleZeroWithOneLineIs208WideWithOKAt58) {
    cKRWinMsgBox* box = Show("Saved.", "", Box::kStyleOK);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetWidth(), 208);
    cIKRWin* ok = box->GetFirstButton();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok, box->GetLastButton());
    EXPECT_EQ(ok->GetId(), Box::kButtonOK);
    EXPECT_STREQ(ok->GetCaption(), "OK");
    // The 100 wide button is centred in a 200 wide span that starts at 8: 8 + (200 - 100) / 2 =
    // 58. Centring in the full 208 would give 54.
    EXPECT_EQ(ok->GetLeft(), 58);
    EXPECT_EQ(ok->GetWidth(), 100);
    const int32_t message = font->GetLineHeight() + 4;
    // The message starts at 8 and a gap of 16 follows it, which makes the 24; below the button
    // another 8 closes the box.
    EXPECT_EQ(ok->GetTop(), message + 24);
    EXPECT_EQ(box->GetHeight(), message + 24 + ok->GetHeight() + 8);
    EXPECT_EQ(box->GetMessageArea(), (cKRRect{8, 8, 200, 8 + message}));
    // Centred on the root.
    EXPECT_EQ(box->GetLeft(), (kScreenWidth - 208) / 2);
    EXPECT_EQ(box->GetTop(), (kScreenHeight - box->GetHeight()) / 2);
    EXPECT_EQ(box->GetId(), cKRWinMsgBox::kWindowID);
}

// The rule works on the box's width less 8: it starts at 200 and grows by 16 until twice the
// wrapped message height is less than it. With a height of 110 at width 216, 220 is too much; if
// the text still takes 110 at 232, the widening ends there.
TEST_F(MsgBoxTest, ALongTextWidensTheBoxBy16UntilItIsMoreThanTwiceAsWideAsHigh) {
    for (int words : {1, 20, 60, 200}) {
        std::string text;
        for (int i = 0; i < words; ++i) text += i ? " lorem" : "lorem";
        SCOPED_TRACE(words);
        cKRWinMsgBox* box = Show(text.c_str(), "", Box::kStyleOK);
        ASSERT_NE(box, nullptr);
        const int32_t w = box->GetWidth() - 8;
        EXPECT_EQ((w - 200) % 16, 0);
        EXPECT_LT(2 * WrappedHeight(text, w), w);
        // The width one step narrower must still break the rule, which proves that the box stopped
        // at the first width that fits. At 200 there was no earlier step to check.
        if (w > 200) {
            EXPECT_GE(2 * WrappedHeight(text, w - 16), w - 16);
        }
        // Makes sure that the longest text really exercises the widening; otherwise all four cases
        // could pass at the starting width.
        if (words == 200) {
            EXPECT_GT(w, 200);
        }
        // Removes this box and carries out the pending deletion before the next pass, so that
        // boxes with the same window id do not pile up under the root.
        root->DeleteChild(box);
        manager->FlushDeletions();
    }
}

TEST_F(MsgBoxTest, ACaptionWiderThanTheRowWidensTheBox) {
    const std::string caption = "A title much wider than a row of two buttons, surely";
    cKRRect extent;
    // The returned width is what the test uses; the extent rectangle is just there to satisfy the
    // call.
    const int32_t textWidth = font->GetTextExtent(caption.data(), uint32_t(caption.size()), &extent);
    ASSERT_GT(textWidth + 4 + 16, 208);
    cKRWinMsgBox* box = Show("Continue?", caption.c_str(), Box::kStyleOKCancel);
    ASSERT_NE(box, nullptr);
    // A caption 300 pixels wide gives 300 + 4 + 16 + 8 = 328.
    EXPECT_EQ(box->GetWidth(), textWidth + 4 + 16 + 8);
    // The title's height comes from the font's cell height, while the message's comes from its
    // line height; the two must not be swapped.
    EXPECT_EQ(box->GetTitleArea(), (cKRRect{8, 8, box->GetWidth() - 8, 8 + font->GetCellHeight() + 4}));
    EXPECT_EQ(box->GetMessageArea().top, box->GetTitleArea().bottom + 8);
}

// The three lists run in parallel, one entry per button from left to right, and the length of ids
// sets how many are checked.
struct RowCase {
    uint32_t style;
    std::vector<uint32_t> ids;
    std::vector<const char*> captions;
    std::vector<int32_t> lefts;
    int32_t width;
};

TEST_F(MsgBoxTest, EachStyleShowsItsButtonsLeftToRight) {
    // Buttons are 100 wide with 8 before, between and after them, so the lefts step by 108 (8,
    // 116, 224). Two buttons need 2 * 100 + 3 * 8 = 224 and three need 3 * 100 + 4 * 8 = 332. The
    // extra 0x10000 in one style shows that a high bit does not change the choice of row.
    const RowCase cases[] = {
        {Box::kStyleOKCancel, {Box::kButtonOK, Box::kButtonCancel}, {"OK", "Cancel"}, {8, 116}, 224},
        {Box::kStyleRetryCancel, {Box::kButtonRetry, Box::kButtonCancel}, {"Retry", "Cancel"}, {8, 116}, 224},
        {Box::kStyleYesNo, {Box::kButtonYes, Box::kButtonNo}, {"Yes", "No"}, {8, 116}, 224},
        {Box::kStyleYesNoCancel | 0x10000,
         {Box::kButtonYes, Box::kButtonNo, Box::kButtonCancel},
         {"Yes", "No", "Cancel"},
         {8, 116, 224},
         332},
        {Box::kStyleAbortRetryIgnore,
         {Box::kButtonAbort, Box::kButtonRetry, Box::kButtonIgnore},
         {"Abort", "Retry", "Ignore"},
         {8, 116, 224},
         332},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.style);
        cKRWinMsgBox* box = Show("Go on?", "", c.style);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetWidth(), c.width);
        for (size_t i = 0; i < c.ids.size(); ++i) {
            cIKRWin* button = box->FindChild(c.ids[i]);
            ASSERT_NE(button, nullptr) << i;
            EXPECT_STREQ(button->GetCaption(), c.captions[i]);
            EXPECT_EQ(button->GetLeft(), c.lefts[i]);
        }
        EXPECT_EQ(box->GetFirstButton()->GetId(), c.ids.front());
        EXPECT_EQ(box->GetLastButton()->GetId(), c.ids.back());
        root->DeleteChild(box);
        manager->FlushDeletions();
    }
}

TEST_F(MsgBoxTest, ButtonCaptionsComeFromTheSharedStringsWhenPresent) {
    cKRAutoRef<cKRString> yes(new cKRString("Ja"));
    // The button's id doubles as the key of its shared string. It is set before the box is shown,
    // and No, which gets no string here, shows that the built-in caption remains the fallback for
    // a single button.
    ASSERT_TRUE(controls->SetString(Box::kButtonYes, yes.Get()));
    cKRWinMsgBox* box = Show("Delete?", "", Box::kStyleYesNo);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->FindChild(Box::kButtonYes)->GetCaption(), "Ja");
    EXPECT_STREQ(box->FindChild(Box::kButtonNo)->GetCaption(), "No");
}

// Show would hide the refused box behind a null, so this test builds it by hand and keeps its own
// reference in order to inspect it after AddChild fails.
TEST_F(MsgBoxTest, AStyleWithoutAButtonSetIsNotInitialized) {
    cKRAutoRef<cIKRWinMsgBox> box;
    ASSERT_TRUE(KRCreateInstance(Box::kCLSID, box.Receive()));
    ASSERT_TRUE(box->Setup("Nothing to press", "Title", 9));
    EXPECT_FALSE(root->AddChild(box->GetWin()));
    EXPECT_FALSE(box->GetWin()->TestFlag(kKRWinFlagInitialized));
    EXPECT_EQ(box->GetWin()->GetParent(), nullptr);
}

// The result is compared just for keys that end the box.
struct KeyCase {
    const char* name;
    uint32_t key, modifiers;
    bool ends;
    uint32_t result;
};

TEST_F(MsgBoxTest, EnterAnswersOKAndEscapeOrAltF4CancelWhateverTheButtons) {
    const KeyCase cases[] = {
        {"Enter", 13, 0, true, Box::kButtonOK},
        {"Escape", 27, 0, true, Box::kButtonCancel},
        {"Alt+F4", 115, kKRWinModAlt, true, Box::kButtonCancel},
        {"F4 alone", 115, 0, false, 0},
        {"a letter", 'Y', 0, false, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        cKRWinMsgBox* box = Show("Delete it?", "", Box::kStyleYesNo);
        ASSERT_NE(box, nullptr);
        cKRWinMessage key = Key(kKRWinKeyDown, c.key, c.modifiers);
        // The key goes straight to the box, so the outcome does not depend on which window has the
        // focus.
        EXPECT_TRUE(box->DoMessage(&key));  // every key is handled
        EXPECT_EQ(box->HasEnded(), c.ends);
        if (c.ends) {
            EXPECT_EQ(uint32_t(box->GetResult()), c.result);
        }
        root->DeleteChild(box);
        manager->FlushDeletions();
    }
}

TEST_F(MsgBoxTest, AClickedButtonEndsTheBoxWithItsId) {
    cKRWinMsgBox* box = Show("Save changes?", "Closing", Box::kStyleYesNoCancel);
    ASSERT_NE(box, nullptr);
    cIKRWin* no = box->FindChild(Box::kButtonNo);
    ASSERT_NE(no, nullptr);
    for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
        cKRWinMessage m = Mouse(kind, 10, 5);
        no->DoMessage(&m);
    }
    EXPECT_FALSE(box->HasEnded());  // the button's command is posted
    // Delivers the posted command to the box; until then the click has had no effect on its
    // result.
    Deliver();
    ASSERT_TRUE(box->HasEnded());
    EXPECT_EQ(uint32_t(box->GetResult()), Box::kButtonNo);
}

TEST_F(MsgBoxTest, TheBoxIsDraggedByItsTitleOrBackground) {
    cKRWinMsgBox* box = Show("Drag me", "Title", Box::kStyleOK);
    ASSERT_NE(box, nullptr);
    const int32_t left = box->GetLeft(), top = box->GetTop();
    const cKRRect title = box->GetTitleArea();
    // Root coordinates through the manager, as the mouse arrives: press on the title.
    int32_t x = left + title.left + 5, y = top + title.top + 3;
    // The offsets count from the press point, not from the previous event. The box must therefore
    // end 30 right and 5 up; adding the moves together would wrongly give 50 right and 5 down.
    for (auto [kind, dx, dy] : {std::tuple{kKRWinLeftDown, 0, 0}, {kKRWinMouseMove, 20, 10}, {kKRWinMouseMove, 30, -5},
                                {kKRWinLeftUp, 30, -5}}) {
        cKRWinMessage m = Mouse(kind, x + dx, y + dy);
        manager->ProcessMouseMessage(&m);
    }
    EXPECT_EQ(box->GetLeft(), left + 30);
    EXPECT_EQ(box->GetTop(), top - 5);
    // A capture left behind after the release would keep sending later mouse messages to the box.
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

// --- the picture --------------------------------------------------------------------

using controltest::FreeTypeFace;
using controltest::FreeTypeInk;
using controltest::PixelSet;

// Pixman takes 16 bits per channel, and multiplying by 257 repeats the byte: 0x7c becomes 0x7c7c
// and 0xff becomes 0xffff. The alpha in argb is ignored and the fill is opaque. The right and
// bottom edges are exclusive.
void PixmanFill(pixman_image_t* image, uint32_t argb, const cKRRect& r) {
    const pixman_color_t c{uint16_t((argb >> 16 & 0xff) * 257), uint16_t((argb >> 8 & 0xff) * 257),
                           uint16_t((argb & 0xff) * 257), 0xffff};
    const pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &c, 1, &box);
}

// The dark edges start one pixel in, so the top right and bottom left corners stay light and the
// bottom right one is dark. An exact comparison depends on these corners.
void PixmanBevel(pixman_image_t* image, const cKRRect& r, uint32_t light, uint32_t dark) {
    PixmanFill(image, light, {r.left, r.top, r.right, r.top + 1});
    PixmanFill(image, light, {r.left, r.top, r.left + 1, r.bottom});
    PixmanFill(image, dark, {r.left + 1, r.bottom - 1, r.right, r.bottom});
    PixmanFill(image, dark, {r.right - 1, r.top + 1, r.right, r.bottom});
}

// Shifts each channel by delta and clamps it so that it cannot spill into its neighbour: 0xc01020
// gives 0xfff84858 at +56 and 0xff880000 at -56.
uint32_t Shade(uint32_t rgb, int delta) {
    uint32_t out = 0xff000000u;
    for (int s = 0; s <= 16; s += 8) out |= uint32_t(std::clamp(int(rgb >> s & 0xff) + delta, 0, 255)) << s;
    return out;
}

// Compares in two stages. Outside the text areas the pixels must equal a pixman drawing exactly;
// inside them, whatever differs from the plain fill counts as ink and is held against FreeType's
// ink within a tolerance.
TEST_F(MsgBoxTest, TheBoxMatchesPixmanFillsAndBevelsWithFreeTypeCaptions) {
    FreeTypeFace ft(kDejaVuSans, kFontSize);
    ASSERT_NE(ft.face, nullptr);
    cKRWinMsgBox* box = Show("Overwrite the file?", "Saving", Box::kStyleYesNoCancel);
    ASSERT_NE(box, nullptr);
    // These components are 0x28, 0x3c and 0xc8, the title bar colour filled into the reference
    // below.
    box->SetTitleColorRGB(40, 60, 200);
    const auto screen = PaintScreen(0xff000000);
    const int32_t w = box->GetWidth(), h = box->GetHeight(), bx = box->GetLeft(), by = box->GetTop();

    // The reference without text: the box's fill and bevel, the title bar, the buttons.
    std::vector<uint32_t> reference(size_t(w) * h);
    // Pixman draws directly into the vector's memory, with a stride of w * 4 bytes. Releasing the
    // image later leaves the pixels in place for the comparisons.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reference.data(), w * 4);
    PixmanFill(image, 0xff7c90ff, {0, 0, w, h});
    PixmanBevel(image, {0, 0, w, h}, 0xffffffff, 0xff808080);
    PixmanFill(image, 0xff283cc8, box->GetTitleArea());
    struct Text {
        std::string text;
        cKRRect area;   // where its ink may fall (box coordinates)
        int32_t pen;    // where the line starts; -1: centred in the area
        int32_t top;    // line top
    };
    std::vector<Text> texts = {
        {"Saving", box->GetTitleArea(), box->GetTitleArea().left + 2, box->GetTitleArea().top + 2},
        {"Overwrite the file?", box->GetMessageArea(), -1, box->GetMessageArea().top + 2},
    };
    for (uint32_t id : {Box::kButtonYes, Box::kButtonNo, Box::kButtonCancel}) {
        auto* button = static_cast<cKRWinBtn*>(static_cast<cKRWin*>(box->FindChild(id)));
        ASSERT_NE(button, nullptr);
        const cKRRect r = *button->Area();
        // The fill colour and caption position are taken from the button itself, so this checks
        // how they are drawn, not which values the button chose.
        const uint32_t fill = button->GetColorWord();
        PixmanFill(image, 0xff000000u | fill, r);
        PixmanBevel(image, r, Shade(fill, 56), Shade(fill, -56));
        texts.push_back({button->GetCaption(), r, r.left + button->GetCaptionX(), r.top + button->GetCaptionY()});
    }
    pixman_image_unref(image);

    // Our pixels in box coordinates; ink is what differs from the reference's fill.
    std::vector<uint32_t> ours(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ours[size_t(y) * w + x] = screen[size_t(by + y) * kScreenWidth + bx + x] | 0xff000000u;
    // Leaves out the area's one pixel border, so the buttons' bevels still fall under the exact
    // comparison although their captions' areas cover the whole button.
    const auto inside = [](const cKRRect& r, int32_t x, int32_t y) {
        return x >= r.left + 1 && x < r.right - 1 && y >= r.top + 1 && y < r.bottom - 1;
    };
    int32_t outsideDiffs = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            bool inText = false;
            for (const Text& t : texts) inText |= inside(t.area, x, y);
            if (!inText) outsideDiffs += ours[size_t(y) * w + x] != reference[size_t(y) * w + x];
        }
    EXPECT_EQ(outsideDiffs, 0) << SaveDiffPNG("msgbox", ours, reference, w, h);

    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        PixelSet mine;
        for (int32_t y = t.area.top + 1; y < t.area.bottom - 1; ++y)
            for (int32_t x = t.area.left + 1; x < t.area.right - 1; ++x)
                if (ours[size_t(y) * w + x] != reference[size_t(y) * w + x]) mine.insert({x, y});
        // Without any ink there would be no drawn text to compare, so a missing caption fails
        // here.
        ASSERT_FALSE(mine.empty());
        int32_t pen = t.pen;
        if (pen < 0) {
            // Centred: start where the ink's margins balance, within a pixel.
            const int32_t advance = font->MeasureText(t.text.data(), uint32_t(t.text.size()));
            // For an area from 8 to 324 and an advance of 120, the pen starts at 8 + 2 + (316 - 4
            // - 120) / 2 = 106.
            pen = t.area.left + 2 + (t.area.right - t.area.left - 4 - advance) / 2;
        }
        int32_t bound = 0;
        // FreeType places glyphs from the baseline, so the font's baseline offset is added to the
        // line's top. The call also fills in the tolerance for this text.
        const PixelSet theirs = FreeTypeInk(ft, t.text, pen, t.top + font->GetBaseline(), &bound);
        int32_t differing = 0;
        // Counts pixels found in just one of the two sets, so an ink pixel that is merely
        // displaced counts twice.
        for (const auto& p : mine) differing += !theirs.count(p);
        for (const auto& p : theirs) differing += !mine.count(p);
        EXPECT_LE(differing, bound) << mine.size() << " ink pixels against " << theirs.size();
        std::printf("%s: %d of %zu ink pixels differ from FreeType (bound %d)\n", t.text.c_str(), differing,
                    theirs.size(), bound);
    }
}

}  // namespace
