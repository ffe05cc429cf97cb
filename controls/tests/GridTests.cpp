/*
 * Drives the grid control through its calls and simulated input, then checks stored cells, row and
 * column geometry, selection and the messages it sends. AddGrid gives each grid zero gutters and a
 * clock that reads gFakeNow, so cell positions start at the window corner and click timing does
 * not depend on real time. Tests that read scroll positions or cell rectangles first call
 * UpdateLayout, since these follow from the content and sizes set before. Messages from the grid
 * collect in received, which Sent and Kinds filter in order of arrival; tests clear it where
 * earlier messages would be counted.
 */
#include "controls/IKRWinSlider.h"
#include "controls/KRWinGrid.h"
#include "controls/tests/NotifyingControlFixture.h"

#include <cstring>
#include <numeric>
#include <random>
#include <string>

namespace {

// The grid takes its clock as a plain function, so the time lives at namespace scope and carries
// over from test to test. A test that depends on it sets it first.
uint64_t gFakeNow = 0;
uint64_t FakeClock() { return gFakeNow; }

class GridTest : public ControlFixture {
protected:
    static constexpr uint32_t kPastLast = cIKRWinGrid::kPastLastColumn | cIKRWinGrid::kPastLastRow;
    // A grid with no gutters, headings or bars unless a test adds them; the cell area is the
    // window.
    cKRWinGrid* AddGrid(cKRRect area, uint32_t style = 0) {
        // Unless a test changes them, columns are 100 pixels wide and rows 20 high. With no
        // gutters or headings the point 150, 50 is therefore in column 1, row 2, which the mouse
        // tests rely on.
        auto* grid = new cKRWinGrid;
        grid->SetStyleWord(style);
        grid->SetGutters(0, 0, 0, 0);
        AddControl(grid, area);
        grid->SetClock(&FakeClock);
        return grid;
    }
    // Mode 1 replaces the cell without shifting its neighbours. The length of -1 takes the whole
    // string, and the last argument asks for plain rather than editable text.
    static void Text(cKRWinGrid* grid, int32_t column, int32_t row, const char* text, int32_t mode = 1) {
        EXPECT_TRUE(grid->SetCellText(column, row, text, -1, mode, false));
    }
    static std::string TextAt(cKRWinGrid* grid, int32_t column, int32_t row) {
        char text[64] = {};
        return grid->GetCellText(column, row, text, sizeof text) ? text : "-";
    }
    // The texts of row 0 from column 0 on, "-" for an empty cell.
    static std::string Row0(cKRWinGrid* grid, int32_t columns) {
        std::string out;
        for (int32_t c = 0; c < columns; ++c) out += TextAt(grid, c, 0);
        return out;
    }
    // The messages of that kind the receiver got.
    std::vector<cKRWinMessage> Sent(uint32_t kind) const {
        std::vector<cKRWinMessage> out;
        for (const cKRWinMessage& m : received)
            if (m.type == kind) out.push_back(m);
        return out;
    }
    // Types that differ only in their lowest four bits pass the mask, so other messages reaching
    // the receiver do not disturb a comparison of the whole sequence.
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> out;
        for (const cKRWinMessage& m : received)
            if ((m.type & 0xfffffff0u) == 0x9a1552d0u) out.push_back(m.type);
        return out;
    }
};

// --- model -------------------------------------------------------------------------------

TEST_F(GridTest, StyleWordMasksAndHeadingsAnswer) {
    auto* grid = AddGrid({0, 0, 100, 100}, cIKRWinGrid::kDefaultStyle);
    // A mask with any bit already set changes nothing, even when other bits are missing.
    grid->SetStyleWord(0x1);
    // The call returns the word as it is afterwards. The default style shares bit 0 with the word,
    // so the result stays 0x1 instead of the union of both.
    EXPECT_EQ(grid->AddStyle(cIKRWinGrid::kDefaultStyle), 0x1u);
    // Removing has no such condition: a mask with every bit set clears the one bit there is.
    EXPECT_EQ(grid->RemoveStyle(0xFFFFFFFF), 0u);
    // Kept as callers expect it: SetHeadings answers false and still sets the bits.
    EXPECT_FALSE(grid->SetHeadings(true, false));
    EXPECT_TRUE(grid->HasStyle(cIKRWinGrid::kColHeading));
    EXPECT_FALSE(grid->HasStyle(cIKRWinGrid::kRowHeading));
}

TEST_F(GridTest, EffectiveStyleLaysColumnOverRowOverDefault) {
    auto* grid = AddGrid({0, 0, 100, 100});
    // The arguments are color, color slot, first index and count. Row 2 gets slots 1 and 0 and
    // column 3 gets slot 1, so the cell where they cross sees both records.
    grid->SetRowDeviceColor(0x111111, 1, 2, 1);
    grid->SetColumnDeviceColor(0x222222, 1, 3, 1);
    grid->SetRowDeviceColor(0x333333, 0, 2, 1);
    const cKRWinGridStyle style = grid->EffectiveStyle(3, 2);
    EXPECT_EQ(style.colors[1], 0x222222u);  // the column's record wins over the row's
    EXPECT_EQ(style.colors[0], 0x333333u);  // the row's field shows where the column has none
    EXPECT_FALSE(grid->SetColumnDeviceColor(0, 6, 0, 1));
    // A color of the cell itself beats both records, turning slot 1 from 0x222222 into 0x444444.
    // Here the slot comes before the color, the reverse of the row and column calls.
    EXPECT_TRUE(grid->SetCellDeviceColor(3, 2, 1, 0x444444));
    EXPECT_EQ(grid->EffectiveStyle(3, 2).colors[1], 0x444444u);
}

TEST_F(GridTest, UsedRangeAndSelectionCopies) {
    auto* grid = AddGrid({0, 0, 100, 100});
    // The rectangle starts with other values to show that a grid without cells answers false and
    // also zeroes it.
    cKRRect used{1, 2, 3, 4};
    EXPECT_FALSE(grid->GetUsedRange(&used));
    EXPECT_EQ(used, (cKRRect{0, 0, 0, 0}));
    Text(grid, 4, 7, "x");
    Text(grid, 2, 9, "y");
    EXPECT_TRUE(grid->GetUsedRange(&used));
    // The range is in cell indices and includes its right and bottom: columns 2 to 4 and rows 7 to
    // 9.
    EXPECT_EQ(used, (cKRRect{2, 7, 4, 9}));

    grid->SetSelectionRule(2, 10);
    for (int32_t c = 0; c < 3; ++c) grid->SelectCell(c, c, true);
    cKRWinGridPlace places[2] = {};
    // The count goes in as the room in the array and comes out as the number of places copied.
    // Three cells are selected, so the third is left out and the call still answers true.
    int32_t count = 2;
    EXPECT_TRUE(grid->GetSelection(places, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(places[1].column, 1);
}

TEST_F(GridTest, NegativeCountsMeanUnbounded) {
    auto* grid = AddGrid({0, 0, 100, 100});
    // Any negative count is read back as -1. A count removes only the upper limit, so row -1 stays
    // out of range even with the largest row count.
    grid->SetCounts(-50, 0x7FFFFFFF);
    int32_t columns = 0, rows = 0;
    grid->GetCounts(&columns, &rows);
    EXPECT_EQ(columns, -1);
    EXPECT_TRUE(grid->IsColumnInRange(123456));
    EXPECT_FALSE(grid->IsRowInRange(-1));
}

// --- layout ------------------------------------------------------------------------------

TEST_F(GridTest, VisibleRowsCountTheFractionOfTheLastRow) {
    struct Case {
        int32_t height, area;
        float visible;
        // The last page starts at the row from which the used rows cover the area. Four rows of 20
        // make 80 of 95, so a fifth is needed and the page starts at 10 - 5 = 5. Four rows of 40
        // make 160 of 161, so again a fifth is needed, yet the visible count is 4.0 and not 4.025.
        int32_t lastPageFirst;
    } cases[] = {{20, 95, 4.75f, 5}, {40, 161, 4.0f, 5}};
    for (const Case& k : cases) {
        auto* grid = AddGrid({0, 0, 200, k.area});
        for (int32_t r = 0; r < 10; ++r) Text(grid, 0, r, "x");
        grid->SetRowHeight(0, 10, k.height);
        grid->UpdateLayout();
        float columns = 0, rows = 0;
        grid->GetVisibleCounts(&columns, &rows);
        EXPECT_FLOAT_EQ(rows, k.visible) << k.height;
        // Scrolling far down stops where the used rows fill the last page; far up at 0.
        grid->ScrollRows(1000);
        int32_t c = -1, r = -1;
        grid->GetFirstVisible(&c, &r);
        EXPECT_EQ(r, k.lastPageFirst) << k.height;
        grid->ScrollRows(-1000);
        grid->GetFirstVisible(&c, &r);
        EXPECT_EQ(r, 0);
    }
}

TEST_F(GridTest, FixedRowCountSharesTheAreaAmongRowsWithCells) {
    auto* grid = AddGrid({0, 0, 200, 100});
    // Four rows share 100 pixels, which gives row 1 its 25. Row 2 keeps the height of 7 set for it
    // although it has a cell, and row 3, which has no cell, keeps the default of 20.
    grid->SetCounts(-1, 4);
    Text(grid, 0, 1, "x");
    grid->SetRowHeight(2, 1, 7);
    Text(grid, 0, 2, "y");
    grid->UpdateLayout();
    EXPECT_EQ(grid->GetRowsHeight(1, 1), 25);
    EXPECT_EQ(grid->GetRowsHeight(2, 1), 7);
    EXPECT_EQ(grid->GetRowsHeight(3, 1), 20);
}

TEST_F(GridTest, TextRowsGrowToTheirLineCount) {
    auto* grid = AddGrid({0, 0, 400, 400});
    grid->SetDefaultColumnWidth(60);
    const char* words = "one two three four five six seven";
    Text(grid, 0, 0, words);
    // Lines are counted at the full column width of 60; the 2 pixels added below are for the
    // height only.
    const int32_t lines = font->CountLines(words, uint32_t(std::strlen(words)), 60, true, nullptr);
    // With a single line the height check would pass without showing any growth.
    ASSERT_GT(lines, 1);
    EXPECT_EQ(grid->GetRowsHeight(0, 1), lines * font->GetLineHeight() + 2);
    // Wrapped cells count as one line.
    grid->SetTextWrapping(true);
    // The text is stored again after the switch, so the height read next belongs to text set with
    // wrapping on. A single line does not push the row below the default height of 20.
    grid->SetCellText(0, 0, words, -1, 1, false);
    EXPECT_EQ(grid->GetRowsHeight(0, 1), std::max(20, font->GetLineHeight() + 2));
}

TEST_F(GridTest, PositionsFromPrefixSumsMatchPlainSums) {
    auto* grid = AddGrid({0, 0, 300, 300}, kPastLast);
    // The fixed seed gives the same heights on each run. They range from 0 to 29, so rows of no
    // height are among them.
    std::mt19937 random(7);
    std::vector<int32_t> heights(500);
    for (int32_t r = 0; r < 500; ++r) {
        heights[size_t(r)] = int32_t(random() % 30);
        grid->SetRowHeight(r, 1, heights[size_t(r)]);
    }
    grid->UpdateLayout();
    for (int32_t first : {0, 17, 499}) {
        // The middle count is cut to the rows left: from row 499 only one remains, so the plain
        // sum never reads past the vector.
        for (int32_t count : {1, std::min(40, 500 - first), 500 - first}) {
            const int32_t sum = std::accumulate(heights.begin() + first, heights.begin() + first + count, 0);
            EXPECT_EQ(grid->GetRowsHeight(first, count), sum) << first << "+" << count;
        }
    }
    // Past the records every row has the default height.
    EXPECT_EQ(grid->GetRowsHeight(500, 3), 60);
    // Every visible row is found under a point of its own rectangle.
    grid->SetFirstVisibleRow(100);
    grid->UpdateLayout();
    // Ten rows of at most 29 pixels take no more than 290 of the window's 300, so each of them
    // starts inside it.
    for (int32_t r = 100; r < 110; ++r) {
        cKRRect rect;
        grid->GetCellRect(0, r, &rect);
        // A row of height 0 covers no point, and a hit at its top would find a following row.
        if (rect.bottom == rect.top) continue;
        int32_t part = 0;
        cKRWinGridPlace place{};
        EXPECT_TRUE(grid->HitTest(5, rect.top, &part, &place));
        EXPECT_EQ(part, 5);
        EXPECT_EQ(place.row, r);
    }
}

TEST_F(GridTest, HitTestParts) {
    auto* grid = AddGrid({0, 0, 300, 200}, cIKRWinGrid::kColHeading | cIKRWinGrid::kRowHeading | kPastLast);
    grid->SetGutters(5, 5, 5, 5);
    grid->UpdateLayout();
    // The sums follow the layout: a gutter of 5, row headings 80 wide, column headings 20 high,
    // columns of 100 and rows of 20. The first x is 110 pixels into the cells and so in column 1;
    // the third y is 25 pixels into them and so in row 1. A heading reports 0 for the axis it does
    // not run along.
    struct Case {
        int32_t x, y, part, column, row;
    } cases[] = {
        {5 + 80 + 100 + 10, 5 + 2, 3, 1, 0},  // column heading, 2 below the gutter
        {10, 10, 4, 0, 0},                      // the corner
        {10, 5 + 20 + 25, 2, 0, 1},             // row heading
        {5 + 80 + 5, 5 + 20 + 5, 5, 0, 0},      // a cell
        {2, 2, 1, 0, 0},                        // the gutter
    };
    for (const Case& k : cases) {
        int32_t part = -1;
        cKRWinGridPlace place{-1, -1};
        grid->HitTest(k.x, k.y, &part, &place);
        EXPECT_EQ(part, k.part) << k.x << "," << k.y;
        EXPECT_EQ(place.column, k.column) << k.x << "," << k.y;
        EXPECT_EQ(place.row, k.row) << k.x << "," << k.y;
    }
}

TEST_F(GridTest, VerticalBarFollowsTheRowsAndTheStyle) {
    auto* grid = AddGrid({0, 0, 200, 100}, cIKRWinGrid::kVScroll);
    Text(grid, 0, 0, "x");
    grid->UpdateLayout();
    // The area shows five rows of 20 and only one is used, so the style alone does not bring up a
    // bar.
    EXPECT_EQ(grid->GetScrollbar(true), nullptr);
    Text(grid, 0, 20, "y");
    grid->UpdateLayout();
    ASSERT_NE(grid->GetScrollbar(true), nullptr);
    int32_t min = -1, max = -1;
    grid->GetScrollbar(true)->GetMinMax(&min, &max);
    EXPECT_EQ(min, 0);
    // Text in row 20 makes 21 used rows, and five fit, so the last value is 16.
    EXPECT_EQ(max, 21 - 5);
    // The bar's value change scrolls the grid.
    grid->GetScrollbar(true)->SetValue(7);
    int32_t c = -1, r = -1;
    grid->GetFirstVisible(&c, &r);
    EXPECT_EQ(r, 7);
    grid->RemoveStyle(cIKRWinGrid::kVScroll);
    // Taking the style away removes the bar at once, without another layout. The tests ask for the
    // bar each time instead of keeping its pointer.
    EXPECT_EQ(grid->GetScrollbar(true), nullptr);
}

// --- content -------------------------------------------------------------------------------

TEST_F(GridTest, InsertionModesShiftRowCells) {
    // N is put at column 2 of a, b, c, d, e. Mode 4 pushes c, d and e one column up. Mode 2 pushes
    // a, b and c one column down, so a drops off the start. With a count of 6 the pushed e still
    // fits in column 5.
    struct Case {
        const char* name;
        int32_t columnCount, cells, mode;
        const char* row;
    } cases[] = {
        {"away", -1, 5, 4, "abNcde"},
        {"toward", -1, 5, 2, "bcNde-"},
        {"away, count 6", 6, 6, 4, "abNcde"},
        {"replace", -1, 5, 1, "abNde-"},
    };
    for (const Case& k : cases) {
        auto* grid = AddGrid({0, 0, 100, 100});
        grid->SetCounts(k.columnCount, -1);
        for (int32_t c = 0; c < k.cells; ++c) Text(grid, c, 0, std::string(1, char('a' + c)).c_str());
        Text(grid, 2, 0, "N", k.mode);
        EXPECT_EQ(Row0(grid, 6), k.row) << k.name;
        int32_t column = -1, row = -1;
        // The last set cell is where the new text went, whichever way the others were shifted.
        EXPECT_TRUE(grid->GetLastSetCell(&column, &row));
        EXPECT_EQ(column, 2);
    }
}

TEST_F(GridTest, AddressShortcutsAppend) {
    auto* grid = AddGrid({0, 0, 100, 100});
    Text(grid, 5, 3, "x");
    // An unbounded column means the one after the last cell of that row: 6 in row 3, which ends at
    // column 5, and 0 in row 4, which is empty.
    Text(grid, cKRWinGrid::kUnbounded, 3, "y");
    Text(grid, cKRWinGrid::kUnbounded, 4, "z");
    EXPECT_EQ(TextAt(grid, 6, 3), "y");
    EXPECT_EQ(TextAt(grid, 0, 4), "z");
    // With both unbounded the text goes to the last used column and the last used row. These are 6
    // and 4 here, a cell that was still empty.
    Text(grid, cKRWinGrid::kUnbounded, cKRWinGrid::kUnbounded, "w");
    EXPECT_EQ(TextAt(grid, 6, 4), "w");
}

TEST_F(GridTest, DeleteAndMoveColumns) {
    auto* grid = AddGrid({0, 0, 100, 100});
    for (int32_t c = 0; c < 6; ++c) Text(grid, c, 0, std::string(1, char('a' + c)).c_str());
    EXPECT_TRUE(grid->DeleteColumns(1, 2, 2));
    EXPECT_EQ(Row0(grid, 6), "adef--");
    EXPECT_FALSE(grid->DeleteColumns(0, -1, 2));

    // Overlapping moves in both directions keep every cell (a wrong order would overwrite).
    grid->SetColumnHeading(0, "H");
    // The arguments are source, destination, count and whether the source is emptied. Going up by
    // one has to begin with f, or a would overwrite d before d had moved; going back down has to
    // begin with a.
    EXPECT_TRUE(grid->MoveColumns(0, 1, 4, true));
    EXPECT_EQ(Row0(grid, 6), "-adef-");
    char heading[8];
    grid->GetColumnHeading(1, heading, sizeof heading);
    EXPECT_STREQ(heading, "H");
    EXPECT_TRUE(grid->MoveColumns(1, 0, 4, true));
    EXPECT_EQ(Row0(grid, 6), "adef--");
    // Without emptying, the source stays, so a appears in column 0 and again in column 4.
    EXPECT_TRUE(grid->MoveColumns(0, 4, 1, false));
    EXPECT_EQ(Row0(grid, 6), "adefa-");
}

TEST_F(GridTest, SortRowsKeepsRowsTogetherAndKeylessRowsLast) {
    auto* grid = AddGrid({0, 0, 100, 100});
    const char* keys[] = {"b", "A", "c"};
    for (int32_t r = 0; r < 3; ++r) {
        Text(grid, 0, r, keys[r]);
        Text(grid, 1, r, std::to_string(r).c_str());
    }
    Text(grid, 1, 3, "k");
    // Row 3 has no key cell: it lands after the sorted rows.
    Text(grid, 1, 4, "4");
    Text(grid, 0, 4, "B");
    // Without a compare function letter case is ignored, and equal keys keep their order: b of row
    // 0 stays ahead of B of row 4.
    grid->SortRowsByColumn(0, false, true, nullptr);
    std::string order;
    for (int32_t r = 0; r < 5; ++r) order += TextAt(grid, 0, r) + TextAt(grid, 1, r) + " ";
    EXPECT_EQ(order, "A1 b0 B4 c2 -k ");
    // This time the order is descending and only the key column is rearranged, so c moves to the
    // top beside the 1 already there.
    grid->SortRowsByColumn(0, true, false, nullptr);
    EXPECT_EQ(TextAt(grid, 0, 0), "c");
    EXPECT_EQ(TextAt(grid, 1, 0), "1");  // the other column stayed
}

TEST_F(GridTest, FindTextWholeAndPartial) {
    auto* grid = AddGrid({0, 0, 100, 100});
    Text(grid, 2, 1, "xaby");
    Text(grid, 0, 3, "ab");
    struct Case {
        bool whole;
        int32_t firstRow, rows;
        bool found;
        // The search goes row by row, so the partial match in row 1 comes before the whole one in
        // row 3. One row from row 2 on holds no text. A row count of -5 finds nothing, unlike
        // kUnbounded and unlike SetCounts, where negative means no limit.
        int32_t column, row;
    } cases[] = {{false, 0, cKRWinGrid::kUnbounded, true, 2, 1},
                 {true, 0, cKRWinGrid::kUnbounded, true, 0, 3},
                 {false, 2, 1, false, 0, 0},
                 {false, 0, -5, false, 0, 0}};
    for (const Case& k : cases) {
        int32_t column = -1, row = -1;
        EXPECT_EQ(grid->FindText("ab", -1, 0, cKRWinGrid::kUnbounded, k.firstRow, k.rows, &column, &row, k.whole),
                  k.found);
        if (k.found) {
            EXPECT_EQ(column, k.column);
            EXPECT_EQ(row, k.row);
        }
    }
    EXPECT_FALSE(grid->FindText(nullptr, -1, 0, 1, 0, 1, nullptr, nullptr, false));
}

TEST_F(GridTest, EditableTextBecomesAChildEditFillingTheCell) {
    auto* grid = AddGrid({0, 0, 300, 300});
    EXPECT_TRUE(grid->SetCellText(1, 1, "edit me", -1, 0, true));
    // This reference keeps the edit alive after the grid drops it, so asking IsChild about it
    // further down is still valid.
    cKRAutoRef<cIKRWin> edit;
    ASSERT_TRUE(grid->GetCellWindow(1, 1, edit.Receive()));
    EXPECT_TRUE(grid->IsChild(edit));
    EXPECT_EQ(TextAt(grid, 1, 1), "edit me");
    grid->UpdateLayout();
    cKRRect rect;
    grid->GetCellRect(1, 1, &rect);
    // The window is inset by one pixel on each side of its cell.
    EXPECT_EQ(edit->GetWidth(), rect.right - rect.left - 2);
    EXPECT_EQ(edit->GetHeight(), rect.bottom - rect.top - 2);
    // Editable text again goes into the same edit; plain text replaces it.
    EXPECT_TRUE(grid->SetCellText(1, 1, "again", -1, 0, true));
    cKRAutoRef<cIKRWin> same;
    ASSERT_TRUE(grid->GetCellWindow(1, 1, same.Receive()));
    EXPECT_EQ(same.Get(), edit.Get());
    EXPECT_EQ(TextAt(grid, 1, 1), "again");
    EXPECT_TRUE(grid->SetCellText(1, 1, "plain", -1, 0, false));
    // A null target asks only whether the cell has a window.
    EXPECT_FALSE(grid->GetCellWindow(1, 1, nullptr));
    EXPECT_FALSE(grid->IsChild(edit));
    EXPECT_EQ(TextAt(grid, 1, 1), "plain");
}

TEST_F(GridTest, ChildWindowCellsAreOwnedAndPlaced) {
    auto* grid = AddGrid({0, 0, 300, 300});
    auto* child = new TestWin;
    child->SetArea(0, 0, 10, 10);
    EXPECT_TRUE(grid->SetCellWindow(1, 1, child, true, false, 0));
    // The child already sits in cell 1, 1, and a window can belong to one cell only.
    EXPECT_FALSE(grid->SetCellWindow(2, 2, child, true, false, 0));
    grid->UpdateLayout();
    cKRRect rect;
    grid->GetCellRect(1, 1, &rect);
    EXPECT_EQ(child->GetLeft(), rect.left + 1);
    EXPECT_EQ(child->GetWidth(), rect.right - rect.left - 2);
    int32_t column = -1, row = -1;
    // A null window searches by id; the later search passes the window itself and an id of 0.
    EXPECT_TRUE(grid->FindCellWindow(nullptr, child->GetId(), &column, &row));
    EXPECT_EQ(column, 1);
    // Copies leave a window cell's destination empty; moves carry the window.
    grid->MoveColumns(1, 4, 1, false);
    EXPECT_FALSE(grid->GetCellWindow(4, 1, nullptr));
    grid->MoveColumns(1, 3, 1, true);
    EXPECT_TRUE(grid->FindCellWindow(child, 0, &column, &row));
    EXPECT_EQ(column, 3);
    grid->ClearAll();
    EXPECT_FALSE(grid->IsChild(child));
}

TEST_F(GridTest, RangesFromCallersNeverSizeWork) {
    auto* grid = AddGrid({0, 0, 100, 100});
    // An unbounded axis refuses a run of records longer than a layout could mean; a bounded
    // one cuts it at its count.
    EXPECT_FALSE(grid->SetRowHeight(0, 0x7FFFFFFF, 30));
    EXPECT_FALSE(grid->SetColumnDeviceColor(0, 1, 0, 0x7FFFFFFF));
    grid->SetCounts(-1, 10);
    EXPECT_TRUE(grid->SetRowHeight(0, 0x7FFFFFFF, 30));
    // Heights were stored for rows 0 to 9 only, so the eleventh row adds the default of 20 and the
    // sum is 320.
    EXPECT_EQ(grid->GetRowsHeight(0, 11), 10 * 30 + 20);
    // Shifts and moves on a row with far-apart cells walk the cells, not the span.
    Text(grid, 0, 0, "a");
    Text(grid, 2000000000, 0, "z");
    // Mode 4 shifts z by one to 2000000001. The move then adds 5, and deleting the first million
    // columns brings it to 1999000006.
    Text(grid, 1, 0, "N", 4);
    EXPECT_EQ(TextAt(grid, 2000000001, 0), "z");
    EXPECT_TRUE(grid->MoveColumns(0, 5, 0x7FFFFFFF, true));
    EXPECT_EQ(TextAt(grid, 5, 0), "a");
    EXPECT_EQ(TextAt(grid, 2000000006, 0), "z");
    EXPECT_TRUE(grid->DeleteColumns(0, 1000000, 2));
    EXPECT_EQ(TextAt(grid, 1999000006, 0), "z");
}

// --- selection and input ---------------------------------------------------------------------

TEST_F(GridTest, SelectionRulesAndMaximum) {
    auto* grid = AddGrid({0, 0, 300, 300}, kPastLast);
    // Rule 1 selects whole rows: choosing column 3 also marks column 0, and clearing through
    // column 9 empties the selection.
    grid->SetSelectionRule(1, 10);
    grid->SelectCell(3, 7, true);
    EXPECT_TRUE(grid->IsSelected(0, 7));
    EXPECT_TRUE(grid->SelectCell(9, 7, false));
    EXPECT_EQ(grid->GetSelectionCount(), 0);

    // Rule 2 selects single cells. At the maximum of one, a press with Control held is ignored and
    // does not replace the first cell.
    grid->SetSelectionRule(2, 1);
    Mouse(grid, kKRWinLeftDown, 10, 10);
    Mouse(grid, kKRWinLeftDown, 150, 50, kKRWinModControl);
    EXPECT_TRUE(grid->IsSelected(0, 0));
    EXPECT_FALSE(grid->IsSelected(1, 2));
}

TEST_F(GridTest, DoubleClicksWithinHalfASecond) {
    struct Case {
        uint64_t gap;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {400, {cIKRWinGrid::kMessageClick, cIKRWinGrid::kMessageCurrentCell, cIKRWinGrid::kMessageDoubleClick}},
        {600, {cIKRWinGrid::kMessageClick, cIKRWinGrid::kMessageCurrentCell, cIKRWinGrid::kMessageClick}},
    };
    for (const Case& k : cases) {
        auto* grid = AddGrid({0, 0, 300, 300});
        // Messages sent while the grid was being set up would otherwise lead the sequence.
        received.clear();
        gFakeNow = 10000;
        Mouse(grid, kKRWinLeftDown, 10, 10);
        gFakeNow += k.gap;
        Mouse(grid, kKRWinLeftDown, 10, 10);
        EXPECT_EQ(Kinds(), k.kinds) << k.gap;
        const std::vector<cKRWinMessage> clicks = Sent(cIKRWinGrid::kMessageClick);
        ASSERT_FALSE(clicks.empty());
        // The message carries the interface pointer. The cast is needed because a base class may
        // have a different address from the whole object.
        EXPECT_EQ(clicks[0].param1, reinterpret_cast<uintptr_t>(static_cast<cIKRWinGrid*>(grid)));
    }
}

TEST_F(GridTest, CornerPressSendsClickAndPlaceWithoutSelecting) {
    auto* grid = AddGrid({0, 0, 300, 300}, cIKRWinGrid::kColHeading | cIKRWinGrid::kRowHeading);
    cKRWinGridHit hit{};
    cKRWinGridPlace current{-1, -1};
    // This handler takes the place of the one that records, so it has to fill received itself. The
    // records behind param2 are copied during delivery, because received keeps only the pointers.
    receiver->onMessage = [&](cKRWinMessage* m) {
        received.push_back(*m);
        if (m->type == cIKRWinGrid::kMessageClick) hit = *reinterpret_cast<cKRWinGridHit*>(m->param2);
        if (m->type == cIKRWinGrid::kMessageCurrentCell) current = *reinterpret_cast<cKRWinGridPlace*>(m->param2);
        return true;
    };
    Mouse(grid, kKRWinLeftDown, 10, 10);
    EXPECT_EQ(grid->GetSelectionCount(), 0);
    EXPECT_EQ(hit.part, 4);
    EXPECT_EQ(current.column, 0);
    EXPECT_EQ(current.row, 0);
}

TEST_F(GridTest, ArrowKeys) {
    struct Case {
        const char* name;
        uint32_t style;
        int32_t columnCount;
        uint32_t key;
        bool moved;
        // The cell at column 2, row 1 is the only used one. With nothing selected, a key starts at
        // 0, 0. Pressing right at the last used column stays there but still sends the current
        // cell message, while being stopped by the column count sends none. The key message comes
        // in each case.
        int32_t column, row;
    } cases[] = {
        {"up from nothing", 0, -1, 38, true, 0, 0},
        {"right at the last used column", 0, -1, 39, true, 2, 1},
        {"right at the column count", cIKRWinGrid::kPastLastColumn, 3, 39, false, 2, 1},
        {"left", 0, -1, 37, true, 1, 1},
    };
    for (const Case& k : cases) {
        auto* grid = AddGrid({0, 0, 300, 300}, k.style);
        grid->SetCounts(k.columnCount, -1);
        grid->SetSelectionRule(2, 10);
        Text(grid, 2, 1, "x");
        if (std::strcmp(k.name, "up from nothing") != 0) grid->SelectCell(2, 1, true);
        received.clear();
        Key(grid, kKRWinKeyDown, k.key);
        EXPECT_EQ(Sent(cIKRWinGrid::kMessageCurrentCell).size(), k.moved ? 1u : 0u) << k.name;
        EXPECT_EQ(Sent(cIKRWinGrid::kMessageKey).size(), 1u) << k.name;
        int32_t column = -1, row = -1;
        ASSERT_TRUE(grid->GetFirstSelected(&column, &row)) << k.name;
        EXPECT_EQ(column, k.column) << k.name;
        EXPECT_EQ(row, k.row) << k.name;
    }
}

TEST_F(GridTest, DropDownModeHoversReleasesAndCancels) {
    auto* grid = AddGrid({100, 100, 400, 400}, kPastLast);
    grid->EnableDropDownMode();
    // The mode takes the mouse capture right away, and removing the style gives it back.
    EXPECT_EQ(manager->GetCapture(), static_cast<cIKRWin*>(grid));
    grid->SetSelectionRule(2, 1);
    Mouse(grid, kKRWinMouseMove, 10, 10);
    EXPECT_TRUE(grid->IsSelected(0, 0));
    // Hovering replaces the one selected cell, so a maximum of one does not block it as it blocks
    // a press with Control held.
    Mouse(grid, kKRWinMouseMove, 150, 50);
    EXPECT_TRUE(grid->IsSelected(1, 2));
    EXPECT_FALSE(grid->IsSelected(0, 0));
    cKRWinGridHit hit{};
    receiver->onMessage = [&](cKRWinMessage* m) {
        received.push_back(*m);
        if (m->type == cIKRWinGrid::kMessageClick) hit = *reinterpret_cast<cKRWinGridHit*>(m->param2);
        return true;
    };
    Mouse(grid, kKRWinLeftUp, 150, 50);
    EXPECT_EQ(hit.column, 1);
    EXPECT_EQ(hit.row, 2);
    // Mouse positions are relative to the grid, so -20 is left of its window.
    Mouse(grid, kKRWinLeftDown, -20, 10);
    EXPECT_EQ(Sent(cIKRWinGrid::kMessageDropDownCancel).size(), 1u);
    grid->RemoveStyle(cIKRWinGrid::kDropDownMenu);
    EXPECT_NE(manager->GetCapture(), static_cast<cIKRWin*>(grid));
}

TEST_F(GridTest, WheelScrollsOneRowPerNotch) {
    auto* grid = AddGrid({0, 0, 300, 100});
    for (int32_t r = 0; r < 30; ++r) Text(grid, 0, r, "x");
    grid->UpdateLayout();
    // A notch is 120, so -240 is two notches down. The inner cast keeps the bits of the negative
    // number in the unsigned field, where they read 65296.
    cKRWinMessage wheel{kKRWinMouseWheel, 0, 0, uint16_t(int16_t(-240))};
    grid->DoMessage(&wheel);
    int32_t c = -1, r = -1;
    grid->GetFirstVisible(&c, &r);
    EXPECT_EQ(r, 2);
}

}  // namespace
