// What the layout scripts' property applications do to the controls, at the edges the
// reading rules draw: style words, flags that count only as 1, inverted flags, gutter forms,
// colours that apply to what follows them, limits, and keys of images that do not exist.
#include "controls/IKRWinFlatRect.h"
#include "controls/IKRWinOutline.h"
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinSpinner.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinTextTicker.h"
#include "controls/IKRWinBMP.h"
#include "controls/tests/LayoutScriptFixture.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinText.h"
#include "windows/layout/KRWinScriptResources.h"

#include <gtest/gtest.h>

namespace {

using ctrltest::LayoutScriptFixture;

// Builds one control from a short script, asks it for its interface and compares its state with
// what the attributes should have done. As() makes that step: it gives an empty reference both for
// a null window and for a control without the interface, so a single assertion covers a failed
// build and a wrong class. Many tests run a table of attribute strings and build a new control for
// each row, so no setting carries over. Others read back what the script layer recorded beside the
// control, such as image keys and font names.
template <class T>
cKRAutoRef<T> As(cIKRWin* window) {
    cKRAutoRef<T> out;
    if (window) window->QueryInterface(T::kIID, out.ReceiveVoid());
    return out;
}

class LayoutApplierTest : public LayoutScriptFixture {};

TEST_F(LayoutApplierTest, FlatRectangleStyleWordsAddUpAndNoStyleIsZero) {
    // The edges are bits: left 1, top 2, right 4, bottom 8. So "lrb" is 1 + 4 + 8 = 0xd and "trb"
    // is 2 + 4 + 8 = 0xe. No fill adds 0x40 to the four edges' 0xf, giving 0x4f; sunken adds 0x20
    // and forces 0xf, whatever edge was named.
    const struct {
        const char* attributes;
        uint8_t style;
    } kCases[] = {
        {"style=all style=nofill", 0x4f},
        {"style=left style=bottom", 0x9},
        {"style=lrb", 0xd},
        {"style=trb", 0xe},
        {"style=top style=sunken", 0x2f},  // a bevel takes all four edges
        {"", 0},
        {"style=center", 0},  // not a style of a flat rectangle
    };
    for (const auto& c : kCases) {
        auto rect = As<cIKRWinFlatRect>(Build(std::string("<LEGACY clsid=KRWinFlatRect ") + c.attributes + ">"));
        ASSERT_TRUE(rect) << c.attributes;
        EXPECT_EQ(rect->GetStyle(), c.style) << c.attributes;
    }
}

TEST_F(LayoutApplierTest, TextAlignmentTakesTheSharedCentreWordAsFour) {
    const struct {
        const char* align;
        uint32_t expected;
    } kCases[] = {{"center", kKRWinTextCenter}, {"lefttop", kKRWinTextLeftTop}, {"rightbottom", kKRWinTextRightBottom}};
    for (const auto& c : kCases) {
        auto text = As<cIKRWinText>(Build(std::string("<LEGACY clsid=KRWinText align=") + c.align + ">"));
        ASSERT_TRUE(text);
        // Starts at a value that none of the cases expects, so a getter that leaves it untouched
        // fails.
        uint32_t align = 99;
        EXPECT_TRUE(text->GetAlign(&align));
        EXPECT_EQ(align, c.expected) << c.align;
    }
}

TEST_F(LayoutApplierTest, TextEditFlagsCountOnlyTheNumberOne) {
    const struct {
        const char* attributes;
        // The word "yes" turns the flag on like the number 1, but 2 counts as off. A plain test
        // for nonzero would get that row wrong.
        bool editable;
    } kCases[] = {{"editable=1", true}, {"editable=2", false}, {"editable=0", false}, {"editable=yes", true}};
    for (const auto& c : kCases) {
        auto edit = As<cIKRWinTextEdit>(Build(std::string("<LEGACY clsid=KRWinTextEdit ") + c.attributes + ">"));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->TestFlags(kKRTextEditEditable), c.editable) << c.attributes;
    }
}

TEST_F(LayoutApplierTest, ButtonFillDelayAndTimeoutWordsSwitchTheirBitsOff) {
    const struct {
        const char* attributes;
        // The first three kinds of bit mean "off", so the words work in reverse: fill=no sets the
        // bit and fill=yes clears it. The toggle bit is direct, and "on" sets it.
        uint32_t bit;
        bool set;
    } kCases[] = {
        {"fill=no", kKRBtnFlagNoFill, true},
        {"fill=yes", kKRBtnFlagNoFill, false},
        {"tipsdelay=yes", kKRBtnFlagTipDelayOff, false},
        {"tipstimeout=no", kKRBtnFlagTipTimeoutOff, true},
        {"toggle=on", kKRBtnFlagToggled, true},
    };
    for (const auto& c : kCases) {
        auto button = As<cIKRWinBtn>(Build(std::string("<LEGACY clsid=KRWinBtn ") + c.attributes + ">"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->IsFlag(c.bit), c.set) << c.attributes;
    }
}

// Two numbers stand for the horizontal and the vertical gutter, so (1,2) gives left and right 1,
// top and bottom 2. Four numbers are taken in the order left, top, right, bottom.
TEST_F(LayoutApplierTest, ButtonGuttersNeedOneOrThreeCommas) {
    const struct {
        const char* gutters;
        // A left value of -1 marks a row where nothing should change; it is not a gutter to
        // expect.
        int32_t left, top, right, bottom;
    } kCases[] = {
        {"(1,2)", 1, 2, 1, 2},
        {"(1,2,3,4)", 1, 2, 3, 4},
        {"(7,7,7)", -1, -1, -1, -1},  // two commas: nothing changes
    };
    for (const auto& c : kCases) {
        auto button = As<cIKRWinBtn>(Build("<LEGACY clsid=KRWinBtn>"));
        ASSERT_TRUE(button);
        int32_t before[4];
        // The gutters of a button without the attribute serve as the reference for the unchanged
        // row, so the test does not depend on what the defaults are.
        button->GetGutters(&before[0], &before[1], &before[2], &before[3]);
        button = As<cIKRWinBtn>(Build(std::string("<LEGACY clsid=KRWinBtn gutters=") + c.gutters + ">"));
        int32_t after[4];
        button->GetGutters(&after[0], &after[1], &after[2], &after[3]);
        if (c.left < 0) {
            EXPECT_EQ(std::vector<int32_t>(after, after + 4), std::vector<int32_t>(before, before + 4)) << c.gutters;
            continue;
        }
        EXPECT_EQ(std::vector<int32_t>(after, after + 4), (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}))
            << c.gutters;
    }
}

TEST_F(LayoutApplierTest, SpinnerOutlineColoursNotGivenBecomeZero) {
    cIKRWin* window = Build("<LEGACY clsid=KRWinSpinner coloroutlinet=(255,0,0)>");
    auto spinner = As<cIKRWinSpinner>(window);
    ASSERT_TRUE(spinner);
    // All four start at 1, so a zero read below was really written by the getter. Only the second
    // colour is given in the script.
    uint32_t colours[4] = {1, 1, 1, 1};
    spinner->GetOutlineColors(&colours[0], &colours[1], &colours[2], &colours[3]);
    EXPECT_EQ(colours[0], 0u);
    // The expected colour is made by the window itself, so the test assumes no particular pixel
    // layout.
    EXPECT_EQ(colours[1], window->MakeDeviceColor(255, 0, 0));
    EXPECT_EQ(colours[2], 0u);
    EXPECT_EQ(colours[3], 0u);
}

TEST_F(LayoutApplierTest, TickerColoursApplyToTheMessagesAfterThem) {
    // Attributes take effect in the order they are written. "A" comes before both colours and
    // keeps the defaults, white on 0; "B" comes after them and gets both.
    cIKRWin* window = Build(
        "<LEGACY clsid=KRWinTextTicker size=(200,20) font=0x68963c4c message=\"A\" forecolor=(255,0,0) "
        "bkgcolor=(0,0,9) message=\"B\">");
    auto* ticker = dynamic_cast<cKRWinTextTicker*>(window);
    ASSERT_TRUE(ticker);
    // A message may already have become active during the build, so both counts are added. The
    // loop below then activates the rest, because the messages are read by index from the active
    // ones.
    ASSERT_EQ(ticker->GetPendingCount() + ticker->GetActiveCount(), 2u);
    while (ticker->GetPendingCount() > 0) ticker->ActivateNextPending();
    ASSERT_EQ(ticker->GetActiveCount(), 2u);
    EXPECT_EQ(ticker->GetActive(0)->text, "A");
    EXPECT_EQ(ticker->GetActive(0)->textColor, 0xffffffffu);
    EXPECT_EQ(ticker->GetActive(0)->backColor, 0u);
    EXPECT_EQ(ticker->GetActive(1)->text, "B");
    EXPECT_EQ(ticker->GetActive(1)->textColor, window->MakeDeviceColor(255, 0, 0));
    EXPECT_EQ(ticker->GetActive(1)->backColor, window->MakeDeviceColor(0, 0, 9));
}

TEST_F(LayoutApplierTest, OutlineTakesTheFirstThirtyTwoNodes) {
    std::string script = "<LEGACY clsid=KRWinOutline";
    // Forty nodes are written, with y always x + 100, so each point tells which node it came from.
    // Nodes 32 to 39 are dropped, which leaves (31,131) as the last.
    for (int i = 0; i < 40; ++i) script += " node=(" + std::to_string(i) + "," + std::to_string(100 + i) + ")";
    auto outline = As<cIKRWinOutline>(Build(script + ">"));
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->GetPointCount(), 32);
    std::vector<cKROutlinePoint> points(32);
    ASSERT_TRUE(outline->GetPoints(points.data(), 32));
    EXPECT_EQ(points.front(), (cKROutlinePoint{0, 100}));
    EXPECT_EQ(points.back(), (cKROutlinePoint{31, 131}));
}

TEST_F(LayoutApplierTest, OutlineNodeWithOneNumberTakesZeroForTheOther) {
    // The node with one number is neither skipped nor does it end the list: the count stays 3.
    auto outline = As<cIKRWinOutline>(Build("<LEGACY clsid=KRWinOutline node=(5,5) node=(9) node=(3,7)>"));
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->GetPointCount(), 3);
    std::vector<cKROutlinePoint> points(3);
    ASSERT_TRUE(outline->GetPoints(points.data(), 3));
    // The point is searched for and not read at index 1, so the test says nothing about where the
    // outline keeps it.
    EXPECT_NE(std::find(points.begin(), points.end(), cKROutlinePoint{9, 0}), points.end());
}

TEST_F(LayoutApplierTest, MissingImageStillRecordsItsKeyAndIsWrittenBack) {
    // The key's parts are read as hexadecimal without a prefix, so {12,34} is group 0x12 and
    // instance 0x34. Writing it back pads each part to eight digits.
    cIKRWinScriptResult* result = Parse("<LEGACY clsid=KRWinBMP size=(30,40) image={12,34}>");
    ASSERT_TRUE(result);
    cIKRWin* window = result->GetWindow(0);
    auto bmp = As<cIKRWinBMP>(window);
    ASSERT_TRUE(bmp);
    // Without a place for the result, the call only asks whether an image is there.
    EXPECT_FALSE(bmp->QueryImage(cIKRUnknown::kIID, nullptr));
    EXPECT_EQ(window->GetWidth(), 30);  // no resize without an image
    uint32_t group = 0, instance = 0;
    // The recorded key is kept apart from the control, which is why it survives although no image
    // was found. Without it the written script would lose the attribute.
    ASSERT_TRUE(KRWinScriptGetRecordedImageKey(window, 0, group, instance));
    EXPECT_EQ(group, 0x12u);
    EXPECT_EQ(instance, 0x34u);
    EXPECT_NE(WriteFirst(result).find(" image={00000012,00000034} "), std::string::npos);
}

TEST_F(LayoutApplierTest, FontsGivenByNameAreRecordedAndAppliedOnlyWhereTheClassTakesNames) {
    // The button applies the font of that name; the text window only records it.
    cIKRWin* button = Build("<LEGACY clsid=KRWinBtn caption=\"x\" font=main9>");
    cIKRWin* text = Build("<LEGACY clsid=KRWinText font=main9>");
    for (cIKRWin* window : {button, text}) {
        // Both windows give the same record, so the record cannot tell whether a font was applied.
        // The font id asked for below shows that for the text window.
        cKRString name;
        ASSERT_TRUE(KRWinScriptGetRecordedFont(window, name, 0));
        EXPECT_STREQ(name.CStr(), "main9");
    }
    uint32_t id = 0;
    EXPECT_FALSE(As<cIKRWinText>(text)->GetFontId(&id));
    // An id is recorded as the number and written back by its registered name.
    cIKRWin* byId = Build("<LEGACY clsid=KRWinText font=0x68963c60>");
    cKRString name;
    ASSERT_TRUE(KRWinScriptGetRecordedFont(byId, name, 0));
    EXPECT_STREQ(name.CStr(), "main9");
    EXPECT_TRUE(As<cIKRWinText>(byId)->GetFontId(&id));
    EXPECT_EQ(id, kMain9FontId);
}

TEST_F(LayoutApplierTest, ScrollBarValueIsTakenWithinItsOwnRangeNotTheDefaultOne) {
    // The value stands before its limits in the script. If it were cut to the range in force when
    // it is read, a default range ending below 700 would lose it before maxvalue=1000 is seen.
    auto bar = As<cIKRWinScrollbar2>(
        Build("<LEGACY clsid=KRWinScrollbar2 size=(16,200) value=700 minvalue=0 maxvalue=1000 visiblerange=10>"));
    ASSERT_TRUE(bar);
    int32_t value = 0;
    ASSERT_TRUE(bar->GetValue(&value));
    EXPECT_EQ(value, 700);
}

}  // namespace
