#include "controls/KRWinOptGrp.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinText.h"

#include <vector>

namespace {

class OptGrpTest : public ControlFixture {
protected:
    // A group with automatic fill and options 1, 2, 3 of the given widths, 20 high.
    cKRWinOptGrp* MakeGroup(bool caption, std::vector<int32_t> widths = {50, 70, 60}) {
        auto* group = new cKRWinOptGrp;
        group->SetCaption("Choose");
        group->SetStyleBits(kKROptGrpCaption, caption);
        AddControl(group, {10, 10, 200, 200});
        for (size_t i = 0; i < widths.size(); ++i) {
            EXPECT_TRUE(group->AddOption(uint32_t(i + 1), "option", 0, nullptr, nullptr));
            group->SetOptionSize(uint32_t(i + 1), widths[i], 20);
        }
        return group;
    }
    static cKRRect AreaOf(cKRWinOptGrp* group, uint32_t id) {
        cKRRect area;
        group->FindChild(id)->GetArea(&area);
        return area;
    }
    std::vector<uint32_t> Selections() const {
        std::vector<uint32_t> ids;
        for (const cKRWinMessage& m : received)
            if (m.type == kKRWinCommand && m.param1 == cIKRWinOptGrp::kMessageSelectionChanged)
                ids.push_back(uint32_t(m.param3));
        return ids;
    }
};

// Options run down a column until the next would pass the height less the gutter, then a
// new column starts one gutter right of the widest option so far.
TEST_F(OptGrpTest, AutomaticFillLaysOptionsInColumns) {
    cKRWinOptGrp* group = MakeGroup(false);
    group->SetArea(10, 10, 200, 70);
    EXPECT_EQ(group->GetHeight(), 60);
    const cKRRect expected[] = {{4, 4, 54, 24}, {4, 24, 74, 44}, {78, 4, 138, 24}};
    for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(AreaOf(group, id), expected[id - 1]) << id;
    // The smallest size that holds the columns: a gutter right of the last column.
    int32_t minWidth = 0, minHeight = 0;
    group->GetMinMaxSize(&minWidth, &minHeight, nullptr, nullptr);
    EXPECT_EQ(minWidth, 142);
    EXPECT_EQ(minHeight, 48);
    group->SetArea(10, 10, 20, 70);
    EXPECT_EQ(group->GetWidth(), 142);
}

// With the caption shown the options start two gutters and the caption's height down.
TEST_F(OptGrpTest, CaptionPushesTheOptionsDown) {
    cKRWinOptGrp* group = MakeGroup(true);
    group->SetArea(10, 10, 200, 200);
    cIKRWin* caption = group->FindChild(cIKRWinOptGrp::kCaptionId);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->GetCaption(), "Choose");
    EXPECT_EQ(caption->GetLeft(), 4);
    EXPECT_EQ(caption->GetTop(), 4);
    EXPECT_GT(caption->GetHeight(), 0);
    EXPECT_EQ(AreaOf(group, 1).top, 4 + 4 + caption->GetHeight());
    // Switching the caption off removes the window.
    group->SetStyleBits(kKROptGrpCaption, false);
    EXPECT_EQ(group->FindChild(cIKRWinOptGrp::kCaptionId), nullptr);
}

// One option is toggled at a time; every selection is posted, the same one again too.
TEST_F(OptGrpTest, SelectionTogglesOneOptionAndPostsEachTime) {
    cKRWinOptGrp* group = MakeGroup(false);
    auto toggled = [&](uint32_t id) {
        cKRAutoRef<cIKRWinBtn> button;
        EXPECT_TRUE(group->GetOption(id, button.Receive()));
        return button && button->IsToggled() != 0;
    };
    EXPECT_TRUE(group->SelectOption(1));
    // A click on an option reaches the group as the button's activation.
    cKRWinMessage activated{kKRWinCommand, cIKRWinBtn::kMessageActivated, 3, 1};
    group->DoMessage(&activated);
    EXPECT_FALSE(toggled(1));
    EXPECT_TRUE(toggled(3));
    EXPECT_TRUE(group->SelectOption(3));
    EXPECT_TRUE(Selections().empty());  // posted, not sent
    Deliver();
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{1, 3, 3}));
    EXPECT_EQ(received.back().param2, group->GetId());
    // An unknown id is refused (and leaves nothing toggled); removing the selection clears it.
    EXPECT_FALSE(group->SelectOption(9));
    EXPECT_FALSE(toggled(3));
    EXPECT_TRUE(group->SelectOption(2));
    EXPECT_TRUE(group->RemoveOption(2));
    EXPECT_EQ(group->GetSelectedOption(), 0u);
    EXPECT_FALSE(group->RemoveOption(2));
    EXPECT_FALSE(group->AddOption(0, "zero", 0, nullptr, nullptr));
    EXPECT_FALSE(group->AddOption(1, "again", 0, nullptr, nullptr));
}

// Button colours reach the buttons only where they differ from the button font's colour.
TEST_F(OptGrpTest, ButtonColoursEqualToTheFontAreNotPushed) {
    cKRWinOptGrp* group = MakeGroup(false);
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(group->GetOption(1, button.Receive()));
    struct Case {
        uint32_t colour;
        bool pushed;
    } const cases[] = {{0xff0000, true}, {group->DeviceColorToRGB(font->GetTextColor()) & 0xffffff, false}};
    for (const Case& c : cases) {
        EXPECT_TRUE(group->SetColorValue(kKROptGrpButtonNormal, c.colour));
        uint32_t rgb = 0;
        EXPECT_EQ(button->GetColor(kKRBtnColorNormalText, &rgb), c.pushed) << std::hex << c.colour;
        if (c.pushed) {
            EXPECT_EQ(rgb, c.colour);
        }
    }
    EXPECT_FALSE(group->SetColorValue(kKROptGrpOutlineLeft, 0x123456));
    EXPECT_FALSE(group->SetColorValue(9, 0));
}

// The control manager's group: caption and outline on, fill off, the given height.
TEST_F(OptGrpTest, ControlManagerCreatesAGroup) {
    cKRAutoRef<cIKRWinOptGrp> group;
    const cKRRect area{0, 0, 120, 90};
    ASSERT_TRUE(controls->CreateOptionGroup(5, "Size", &area, group.ReceiveVoid()));
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->HasStyle(kKROptGrpCaption | kKROptGrpOutline));
    EXPECT_FALSE(group->HasStyle(kKROptGrpFill));
    int32_t type = -1, height = 0;
    group->GetAutoFill(&type, &height);
    EXPECT_EQ(type, cIKRWinOptGrp::kFillAutomatic);
    EXPECT_EQ(height, 90);
    EXPECT_EQ(group->GetWindow()->GetId(), 5u);
}

}  // namespace
