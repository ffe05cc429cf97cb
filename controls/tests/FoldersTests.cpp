/*
 * Builds tab strips from a tab picture, a font and a list of names, then checks how the tabs are
 * packed into rows, which row stands in front, what selecting reports and what is painted.
 * MakeFolders sets the picture, font, id and width before it adds the names, and hands the control
 * to a command sink that records the notifications. Expected widths are measured with the same
 * font the control uses, so the tests hold for whatever size the glyphs have. Rows are listed
 * front first, and selecting a tab reorders that list.
 */
#include "controls/KRWinFolders.h"
#include "controls/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ctrltest::Command;
using ctrltest::CommandSink;

constexpr uint32_t kFoldersId = 0x0f01;
// The two halves of the tab picture get one flat color each, so a single painted pixel tells which
// half it was drawn from.
constexpr uint32_t kUnselectedColor = 0xff2040a0, kSelectedColor = 0xffe0c020;

class FoldersTest : public ctrltest::ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        sink = Add<CommandSink>({0, 0, 400, 300});
        font = OpenFont(12);
        image = Make(96, 24, kTovFormatA8R8G8B8);
        ASSERT_TRUE(image->Lock(kTovLockWrite | 1));
        const cKRRect left{0, 0, 48, 24}, right{48, 0, 96, 24};
        image->FillRect(kUnselectedColor, &left, nullptr);
        image->FillRect(kSelectedColor, &right, nullptr);
        image->Unlock(kTovLockWrite | 1);
    }

    // A folders control of that width holding the names, data 1, 2, ... in order.
    cKRWinFolders* MakeFolders(int32_t width, const std::vector<std::string>& names) {
        cKRAutoRef<cIKRWinFolders> made;
        // EXPECT_TRUE is used because the fatal ASSERT macros of gtest compile only in functions
        // that return void.
        EXPECT_TRUE(KRCreateInstance(cIKRWinFolders::kCLSID, made.Receive()));
        auto* folders = static_cast<cKRWinFolders*>(made.Get());
        folders->SetTabImage(image.Get());
        folders->SetFont(font.Get());
        folders->SetId(kFoldersId);
        // The height of 10 is only a start value: once tabs are laid out the control has the
        // height of its rows, 24 for a single one.
        folders->SetArea(0, 0, width, 10);
        uint32_t data = 1;
        for (const auto& name : names) folders->AddFolder(name.c_str(), data++);
        // The local reference ends with this function, so the pointer returned relies on the sink
        // keeping the control as its child.
        EXPECT_TRUE(sink->AddChild(folders));
        return folders;
    }
    // Width of a tab of that name: the name, 10 pixels, and two caps of 6 for this image.
    int32_t TabWidth(const char* name) { return font->MeasureText(name, uint32_t(std::strlen(name))) + 10 + 2 * 6; }
    // The data words of each row's tabs, rows in list order (front first).
    static std::vector<std::vector<uint32_t>> RowData(cKRWinFolders* folders) {
        std::vector<std::vector<uint32_t>> rows;
        for (int32_t r = 0; r < folders->GetRowCount(); ++r) {
            rows.emplace_back();
            for (const auto& tab : folders->GetRow(r)->Tabs()) rows.back().push_back(tab.data);
        }
        return rows;
    }

    CommandSink* sink = nullptr;
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<cITovBuffer> image;
};

TEST(FolderCaps, CapsAreAnEighthOfThePictureButNeverBelowFive) {
    // The division rounds down, so 100 gives 12 and 39 gives 4. A half width of 0 still gets a cap
    // of 4. The picture of the fixture has halves of 48, hence the caps of 6 in TabWidth.
    const struct {
        int32_t halfWidth, cap;
    } cases[] = {{48, 6}, {32, 4}, {40, 5}, {39, 4}, {0, 4}, {100, 12}};
    for (const auto& c : cases) EXPECT_EQ(KRWinFolderCapWidth(c.halfWidth), c.cap) << c.halfWidth;
}

TEST_F(FoldersTest, OneTabIsItsNamePlusPaddingAndCapsAndAWiderNameBuildsNoRows) {
    const int32_t tab = TabWidth("Tab1");
    cKRWinFolders* fits = MakeFolders(tab, {"Tab1"});
    ASSERT_EQ(fits->GetRowCount(), 1);
    ASSERT_EQ(fits->GetRow(0)->Tabs().size(), 1u);
    EXPECT_EQ(fits->GetRow(0)->Tabs()[0].right - fits->GetRow(0)->Tabs()[0].left, tab);
    EXPECT_EQ(fits->GetHeight(), 24);
    EXPECT_TRUE(fits->SelectFolderByName("Tab1"));
    EXPECT_FALSE(fits->SelectFolderByName("tab1"));  // letter case counts

    // One pixel too few for the only tab is enough to fail the layout. The control then has no
    // rows and stays dirty, and selecting or asking for the selection answers false.
    cKRWinFolders* narrow = MakeFolders(tab - 1, {"Tab1"});
    EXPECT_EQ(narrow->GetRowCount(), 0);
    EXPECT_TRUE(narrow->IsLayoutDirty());
    EXPECT_FALSE(narrow->Layout());
    EXPECT_FALSE(narrow->SelectFolderByName("Tab1"));
    cKRString name;
    EXPECT_FALSE(narrow->GetSelectedFolderName(&name));
}

TEST_F(FoldersTest, FiveTabsInTwoAndAHalfTabWidthsDealOverTwoRowsAndAThird) {
    const int32_t tab = TabWidth("Tab1");
    // Adding 1 before halving rounds up, so two rows together are never narrower than the five
    // tabs. With a tab of 41 the total is 205 and the width 103, which holds two tabs of 82 but
    // not three.
    const int32_t width = (5 * tab + 1) / 2;  // the total needs two rows, a row holds two tabs
    cKRWinFolders* folders = MakeFolders(width, {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"});
    // Tabs are dealt to the two rows in turn: 1 and 3 go to the first, 2 and 4 to the second. Tab
    // 5 fits in neither and opens a third.
    EXPECT_EQ(RowData(folders), (std::vector<std::vector<uint32_t>>{{1, 3}, {2, 4}, {5}}));
    // Neighbouring rows overlap by 4 pixels, so three rows of 24 take 64 and their tops lie 20
    // apart.
    EXPECT_EQ(folders->GetHeight(), (24 - 4) * 3 + 4);
    // The left-over pixels go to the tabs, so each row spans the control.
    for (int32_t r = 0; r < 3; ++r) {
        const auto& tabs = folders->GetRow(r)->Tabs();
        EXPECT_EQ(tabs.front().left, 0);
        EXPECT_EQ(tabs.back().right, width) << r;
    }
    // The last row of the list is at the top, the front row lowest.
    EXPECT_EQ(folders->GetRow(2)->GetTop(), 0);
    EXPECT_EQ(folders->GetRow(0)->GetTop(), 40);
}

TEST_F(FoldersTest, AClickOnTheTopRowBringsItToTheFrontAndTellsTheNotifyTarget) {
    cKRWinFolders* folders = MakeFolders((5 * TabWidth("Tab1") + 1) / 2, {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"});
    // Tab 3 is already in the front row, so this leaves the row order alone and gives the click a
    // selection to clear.
    ASSERT_TRUE(folders->SelectFolderByData(3));
    cKRWinFolderRow* top = folders->GetRow(2);
    ASSERT_EQ(top->GetTop(), 0);
    cKRWinMessage press = Mouse(kKRWinLeftDown, 5, 5);
    EXPECT_FALSE(top->DoMessage(&press));
    EXPECT_EQ(folders->GetRow(0), top);
    EXPECT_EQ(top->GetTop(), 40);
    uint32_t data = 0;
    ASSERT_TRUE(folders->GetSelectedFolderData(&data));
    EXPECT_EQ(data, 5u);
    EXPECT_EQ(folders->GetRow(1)->GetSelection(), -1);
    EXPECT_EQ(folders->GetRow(2)->GetSelection(), -1);
    // The list holds exactly one command, so selecting by call sent none and only the click did.
    EXPECT_EQ(sink->commands, (std::vector<Command>{{cIKRWinFolders::kMessageFolderChanged, kFoldersId, 0}}));
    // Below the rows nothing happens.
    cKRWinMessage below = Mouse(kKRWinLeftDown, 5, 64);
    folders->DoMessage(&below);
    EXPECT_EQ(sink->commands.size(), 1u);
}

TEST_F(FoldersTest, SelectingByNameClearsTheRowsAskedBeforeAndBringsItsRowToTheFront) {
    cKRWinFolders* folders = MakeFolders((5 * TabWidth("Tab1") + 1) / 2, {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"});
    ASSERT_TRUE(folders->SelectFolderByName("Tab4"));
    EXPECT_EQ(RowData(folders), (std::vector<std::vector<uint32_t>>{{2, 4}, {1, 3}, {5}}));
    ASSERT_TRUE(folders->SelectFolderByName("Tab5"));
    EXPECT_EQ(RowData(folders), (std::vector<std::vector<uint32_t>>{{5}, {2, 4}, {1, 3}}));
    // This is the row of Tab4, which was selected before Tab5 and must have lost its selection.
    EXPECT_EQ(folders->GetRow(1)->GetSelection(), -1);
    cKRString name;
    ASSERT_TRUE(folders->GetSelectedFolderName(&name));
    EXPECT_STREQ(name.CStr(), "Tab5");
    EXPECT_FALSE(folders->SelectFolderByName("Tab6"));
}

TEST_F(FoldersTest, ChangesLayTheRowsOutAgain) {
    const int32_t tab = TabWidth("Tab1");
    cKRWinFolders* folders = MakeFolders(2 * tab, {"Tab1", "Tab2", "Tab3"});
    EXPECT_EQ(folders->GetRowCount(), 2);
    folders->InsertFolder(0, "Tab0", 9);
    // A count past the end is cut: of the names 0, 1, 2, 3 the last two go, leaving data 9 and 1.
    folders->RemoveFolders(2, 5);  // from the third to the end
    EXPECT_TRUE(folders->Layout());
    EXPECT_EQ(RowData(folders), (std::vector<std::vector<uint32_t>>{{9, 1}}));
    cKRString name;
    EXPECT_TRUE(folders->GetFolderName(1, &name));
    EXPECT_STREQ(name.CStr(), "Tab1");
    EXPECT_FALSE(folders->GetFolderName(2, &name));
    folders->RemoveAllFolders();
    EXPECT_TRUE(folders->Layout());
    // With no folders left the layout still succeeds and keeps one row without tabs.
    EXPECT_EQ(RowData(folders), (std::vector<std::vector<uint32_t>>{{}}));
}

TEST_F(FoldersTest, TheSelectedTabIsDrawnFromTheRightHalfAndReachesOverItsNeighbours) {
    const int32_t tab = TabWidth("Tab1");
    cKRWinFolders* folders = MakeFolders(3 * tab, {"Tab1", "Tab2", "Tab3"});
    folders->MoveTo(10, 10);
    ASSERT_TRUE(folders->SelectFolderByData(2));
    const std::vector<uint32_t> screen = PaintScreen(0xff000000);
    // Points are given relative to the control, which MoveTo placed at 10, 10 on the screen.
    auto at = [&](int32_t x, int32_t y) { return screen[size_t(y + 10) * kScreenWidth + size_t(x + 10)]; };
    EXPECT_EQ(at(1, 1), kUnselectedColor);
    EXPECT_EQ(at(tab - 3, 1), kUnselectedColor);
    EXPECT_EQ(at(tab - 2, 1), kSelectedColor);  // two pixels over the first tab
    EXPECT_EQ(at(2 * tab + 1, 1), kSelectedColor);
    EXPECT_EQ(at(2 * tab + 2, 1), kUnselectedColor);
}

}  // namespace
