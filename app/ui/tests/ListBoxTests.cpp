// The application list: columns and fitting, the selection rules for clicks and keys,
// sorting, the data map, removal and scrolling.
#include "app/ui/tests/ListBoxFixture.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace {

using ListBox = ListBoxFixture;
using Ids = std::vector<int32_t>;

// Drives the application list through its public calls, through mouse and key messages, and
// through painting, and reads back rows, selection, scroll position and the commands sent to the
// receiver. The fixture supplies a 600-pixel-wide list that shows five rows, and tables of cases
// build a new list where state such as the selection anchor would carry over. The last tests run
// the same scenario along two paths, a plain one as the reference and a quicker one under test,
// and compare rows, commands and screens.
constexpr uint32_t kShift = kKRWinModShift;
constexpr uint32_t kCtrl = kKRWinModControl;

TEST_F(ListBox, ColumnsMayNotOverflowTheList) {
    EXPECT_TRUE(list->AddColumn(3));
    EXPECT_TRUE(list->AddColumn(500));
    EXPECT_FALSE(list->AddColumn(98)) << "3 + 500 + 98 > 600";
    // The refused column took no room, so the remaining 600 - 503 = 97 pixels are still free and
    // are filled exactly.
    EXPECT_TRUE(list->AddColumn(97));
    EXPECT_EQ(list->GetColumnCount(), 3);
    // The limit holds for later changes as well: one more pixel in column 0 would make 601.
    EXPECT_FALSE(list->SetColumnWidth(0, 4));
    EXPECT_FALSE(list->SetColumnWidth(3, 1)) << "no such column";
    // The margin counts on both sides, which leaves 600 - 2 = 598 pixels for columns.
    list->SetHorizontalMargin(1);
    list->ClearColumns();
    EXPECT_FALSE(list->AddColumn(599)) << "the margins take two pixels";
    EXPECT_TRUE(list->AddColumn(598));
}

TEST_F(ListBox, RowsAndCellsNeedColumnsAndRoom) {
    EXPECT_FALSE(list->AddRow("no column", nullptr, 0, 1));
    ASSERT_TRUE(list->AddColumn(60));
    ASSERT_TRUE(list->AddColumn(100));
    const std::string longText = "A name far too long to fit sixty pixels";
    // Adding a row fills column 0 only; further cells are appended with AddCell until there are as
    // many as columns.
    ASSERT_TRUE(list->AddRow(longText.c_str(), nullptr, 7, 1));
    EXPECT_TRUE(list->AddCell(0, "second", nullptr, 8));
    EXPECT_FALSE(list->AddCell(0, "third", nullptr, 9)) << "more cells than columns";
    EXPECT_FALSE(list->AddCell(1, "no row", nullptr, 9));
    const char* text = nullptr;
    ASSERT_TRUE(list->GetCellText(0, 0, &text));
    EXPECT_EQ(std::string(text), longText) << "the full text is kept";
    const std::string fitted = list->Row(0)->Cell(0)->fittedText;
    EXPECT_LT(fitted.size(), longText.size());
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    cKRAutoRef<cIKRFont> f(font);
    // The width is measured with the dots included, so the shortened text as a whole stays within
    // the column.
    EXPECT_LE(f->MeasureText(fitted.data(), uint32_t(fitted.size())), 60);
    int32_t data = 0;
    EXPECT_TRUE(list->GetCellData(0, 1, &data));
    EXPECT_EQ(data, 8);
    // The refused third cell left nothing behind that could be read.
    EXPECT_FALSE(list->GetCellData(0, 2, &data));
}

// Clicks on rows in each selection mode, as (row, modifiers), and the selection after them,
// most recent first.
TEST_F(ListBox, ClicksSelectByTheModeAndModifiers) {
    struct Click {
        int32_t row;
        uint32_t modifiers;
    };
    // Selections list the latest row first. A shift click rebuilds the range from the anchor, the
    // clicked row in front: after 2 and shift 5, shift 3 gives {3, 2} and drops 4 and 5. With an
    // anchor, ctrl toggles: {4, 3, 2} without 3 is {4, 2}. A limit of -1 means none, and a limit
    // of two turns clicks on 1, 3 and 5 into {5, 3}.
    const struct {
        const char* name;
        bool range, replaces;
        int32_t limit;
        std::vector<Click> clicks;
        Ids selection;
    } cases[] = {
        {"plain clicks replace", true, true, -1, {{1, 0}, {3, 0}}, {3}},
        {"ctrl adds without an anchor", true, true, -1, {{1, 0}, {3, kCtrl}}, {3, 1}},
        {"shift selects down from the anchor", true, true, -1, {{2, 0}, {5, kShift}}, {5, 4, 3, 2}},
        {"shift selects up from the anchor", true, true, -1, {{5, 0}, {2, kShift}}, {2, 3, 4, 5}},
        {"shift again keeps the anchor", true, true, -1, {{2, 0}, {5, kShift}, {3, kShift}}, {3, 2}},
        {"ctrl with an anchor toggles", true, true, -1, {{2, 0}, {4, kShift}, {3, kCtrl}}, {4, 2}},
        {"a plain click drops the anchor", true, true, -1, {{2, 0}, {4, kShift}, {6, 0}}, {6}},
        {"ctrl toggles without range selection", false, true, -1, {{1, 0}, {3, kCtrl}, {1, kCtrl}}, {3}},
        {"every click toggles", false, false, -1, {{1, 0}, {3, 0}, {1, 0}, {5, 0}}, {5, 3}},
        {"a limit of one keeps the last", false, true, 1, {{1, 0}, {3, kCtrl}}, {3}},
        {"a limit of two drops the oldest", false, true, 2, {{1, 0}, {3, kCtrl}, {5, kCtrl}}, {5, 3}},
    };
    for (const auto& c : cases) {
        // A new list per case, because the anchor and the selection modes of the previous one
        // would change what the clicks do.
        MakeList();
        list->SetMultiSelect(true, c.replaces);
        if (c.range) list->SetExtendedSelect();
        list->SetSelectionLimit(c.limit);
        Fill({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"});
        for (const Click& click : c.clicks) Press(click.row, click.modifiers);
        EXPECT_EQ(Selection(), c.selection) << c.name;
        EXPECT_EQ(list->GetFirstSelected(), c.selection.front()) << c.name;
        // The list's selection and the mark on each row are kept separately, so both are checked;
        // a row dropped by the limit must lose its mark too.
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            const bool listed = std::find(c.selection.begin(), c.selection.end(), row) != c.selection.end();
            EXPECT_EQ(list->Row(row)->IsSelected(), listed) << c.name << " row " << row;
        }
    }
}

TEST_F(ListBox, SingleSelectionKeepsOneRow) {
    Fill({"a", "b", "c"});
    Press(0);
    // Without multiple selection ctrl has no effect: the new row replaces the old one.
    Press(2, kCtrl);
    EXPECT_EQ(Selection(), Ids{2});
    EXPECT_FALSE(list->Row(0)->IsSelected());
}

TEST_F(ListBox, ClicksReportSelectionThenTheClick) {
    Fill({"a", "b", "c"});
    Press(1);
    Press(2, 0, kKRWinRightDown);
    // A right press selects as a left one does. The change of selection is sent before the click,
    // so a receiver that handles the click finds the new selection in place.
    const std::vector<Sent> expected = {{cIKPWinListBox::kCMDID_ListBoxSelectionChanged, 1},
                                        {cIKPWinListBox::kCMDID_ListBoxSelectionClicked, 1},
                                        {cIKPWinListBox::kCMDID_ListBoxSelectionChanged, 2},
                                        {cIKPWinListBox::kCMDID_ListBoxSelectionClickedR, 2}};
    EXPECT_EQ(commands, expected);
}

// Left presses as the window manager delivers them, the mouse leaving the row after some, and
// the clicks the list reports: a second press on the same row within the control manager's
// double-click interval is a double click.
TEST_F(ListBox, ASecondPressInTimeOnTheSameRowIsADoubleClick) {
    // Long enough that presses made one after the other in a test fall within it; an interval of 0
    // stands for the opposite case.
    constexpr uint32_t kLong = 3600000;
    constexpr uint32_t C = cIKPWinListBox::kCMDID_ListBoxSelectionClicked;
    constexpr uint32_t D = cIKPWinListBox::kCMDID_ListBoxDoubleClicked;
    constexpr uint32_t R = cIKPWinListBox::kCMDID_ListBoxSelectionClickedR;
    struct Step {
        int32_t row;
        bool leaves = false;  // the mouse goes to another row afterwards
        uint32_t kind = kKRWinLeftDown;
    };
    const struct {
        const char* name;
        uint32_t interval;
        std::vector<Step> steps;
        std::vector<Sent> clicks;
        Ids selection;
    } cases[] = {
        {"two presses in time", kLong, {{1}, {1}}, {{C, 1}, {D, 1}}, {1}},
        {"two presses too far apart", 0, {{1}, {1}}, {{C, 1}, {C, 1}}, {1}},
        {"a third press starts anew", kLong, {{1}, {1}, {1}}, {{C, 1}, {D, 1}, {C, 1}}, {1}},
        {"four presses are two double clicks", kLong, {{2}, {2}, {2}, {2}}, {{C, 2}, {D, 2}, {C, 2}, {D, 2}}, {2}},
        {"presses on two rows", kLong, {{1, true}, {2}}, {{C, 1}, {C, 2}}, {2}},
        {"another row between", kLong, {{1, true}, {2, true}, {1}}, {{C, 1}, {C, 2}, {C, 1}}, {1}},
        {"the mouse left and came back", kLong, {{1, true}, {1}}, {{C, 1}, {C, 1}}, {1}},
        {"a right press is not timed", kLong, {{1, false, kKRWinRightDown}, {1}}, {{R, 1}, {C, 1}}, {1}},
    };
    for (const auto& c : cases) {
        MakeList();
        list->SetMultiSelect(true, true);
        list->SetExtendedSelect();
        controls->SetDoubleClickInterval(c.interval);
        Fill({"r0", "r1", "r2", "r3"});
        // The receiver outlives the lists, so the commands of the case before have to go.
        commands.clear();
        for (const Step& step : c.steps) {
            Press(step.row, 0, step.kind);
            if (step.leaves) {
                // Sent by hand, because calling the row directly bypasses the window manager that
                // would notice the mouse moving away.
                cKRWinMessage exit{kKRWinMouseExit, 0, 0, 0};
                list->Row(step.row)->DoMessage(&exit);
            }
        }
        std::vector<Sent> clicks;
        // Selection changes are left out here: a second press on a selected row need not send one,
        // and the selection is checked on its own below.
        for (const Sent& sent : commands)
            if (sent.command != cIKPWinListBox::kCMDID_ListBoxSelectionChanged) clicks.push_back(sent);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(Selection(), c.selection) << c.name;
    }
}

// Keys from a starting selection; 12 rows, 5 visible.
TEST_F(ListBox, KeysMoveTheSelection) {
    // The key codes are the Windows virtual keys: 0x21 and 0x22 page up and down, 0x23 end, 0x24
    // home, 0x26 up, 0x28 down. A page is the five visible rows, so 3 goes to 8, and 9 + 5 = 14
    // stops at 11. Without a selection page down counts from -1 and reaches 4, while a plain down
    // does nothing.
    const struct {
        const char* name;
        bool multiple;
        Ids start;
        uint32_t key, modifiers;
        Ids selection;
    } cases[] = {
        {"page down without a selection", false, {}, 0x22, 0, {4}},
        {"page down", false, {3}, 0x22, 0, {8}},
        {"page down stops at the last row", false, {9}, 0x22, 0, {11}},
        {"page up stops at row 0", false, {3}, 0x21, 0, {0}},
        {"end", false, {3}, 0x23, 0, {11}},
        {"home", false, {7}, 0x24, 0, {0}},
        {"up", false, {7}, 0x26, 0, {6}},
        {"up at row 0", false, {0}, 0x26, 0, {0}},
        {"down at the last row", false, {11}, 0x28, 0, {11}},
        {"down without a selection", false, {}, 0x28, 0, {}},
        {"shift down adds", true, {3}, 0x28, kShift, {4, 3}},
        {"ctrl up adds", true, {3}, 0x26, kCtrl, {2, 3}},
        {"shift page down does nothing", true, {3}, 0x22, kShift, {3}},
        {"down without a modifier replaces", true, {3}, 0x28, 0, {4}},
    };
    Fill({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    for (const auto& c : cases) {
        list->SetMultiSelect(c.multiple, true);
        // All cases share one list, so row -1 clears the selection before the starting rows are
        // selected in the order given.
        list->SetSelection(-1, false, false, false);
        for (int32_t row : c.start) list->SetSelection(row, true, false, false);
        // The key counts as handled even when the selection stays as it was, for instance at the
        // last row.
        EXPECT_TRUE(PressKey(c.key, c.modifiers)) << c.name;
        EXPECT_EQ(Selection(), c.selection) << c.name;
    }
}

TEST_F(ListBox, SelectionScrollsIntoView) {
    Fill({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    list->SetSelection(8, true, false, false);
    // Five rows are shown, so row 8 at the bottom puts row 8 - 4 = 4 at the top. Going back up,
    // the selected row becomes the first visible one instead.
    EXPECT_EQ(list->GetFirstVisible(), 4) << "the row becomes the last visible";
    list->SetSelection(1, true, false, false);
    EXPECT_EQ(list->GetFirstVisible(), 1);
    const Sent scrolled{cIKPWinListBox::kCMDID_ListBoxScrolled, 4};
    EXPECT_EQ(commands.back(), scrolled) << "the scrolled command carries the previous first row";
}

TEST_F(ListBox, EmptyListIgnoresKeysAndOtherKeysGoToTheParent) {
    // The list takes a navigation key even with no rows, and the selection stays empty.
    EXPECT_TRUE(PressKey(0x22));
    EXPECT_EQ(Selection(), Ids{});
    TestWin* parent = Add(cKRRect{0, 0, 700, 300});
    bool heard = false;
    parent->onMessage = [&](cKRWinMessage* m) { return heard = m->type == kKRWinKeyDown && m->param1 == 0x41; };
    // Holds a reference while the list has no parent, so that taking it off the root doesn't
    // destroy it before it is added again.
    cKRAutoRef<cIKRWin> hold(list);
    root->RemoveChild(list);
    parent->AddChild(list);
    PressKey(0x41);
    EXPECT_TRUE(heard);
}

// Two rows sorted by keys (column, ascending); the second column names the rows. An empty
// text never decides, case never counts, and a tie goes to the next key.
TEST_F(ListBox, SortingComparesTextsIgnoringCaseAndSkipsEmptyOnes) {
    // Keys are tried in the order they were added. For ("", "b") and ("x", "a") column 0 is
    // skipped because one text is empty, and column 1 puts "a" first. When no key decides, the
    // rows stay in the order they were added, hence "b" before "a" in the last case.
    const struct {
        const char* name;
        std::pair<const char*, const char*> first, second;
        std::vector<std::pair<int32_t, bool>> keys;
        std::vector<std::string> order;
    } cases[] = {
        {"an empty text leaves it to the next key", {"", "b"}, {"x", "a"}, {{0, true}, {1, true}}, {"a", "b"}},
        {"either side empty", {"x", "b"}, {"", "a"}, {{0, true}, {1, true}}, {"a", "b"}},
        {"case is ignored", {"beta", "b"}, {"Alpha", "a"}, {{0, true}}, {"a", "b"}},
        {"descending", {"alpha", "a"}, {"Beta", "b"}, {{0, false}}, {"b", "a"}},
        {"a tie goes to the next key", {"ALPHA", "b"}, {"alpha", "a"}, {{0, true}, {1, true}}, {"a", "b"}},
        {"nothing decides", {"", "b"}, {"", "a"}, {{0, true}}, {"b", "a"}},
    };
    for (const auto& c : cases) {
        MakeList();
        ASSERT_TRUE(list->AddColumn(200));
        ASSERT_TRUE(list->AddColumn(200));
        for (const auto& [text, name] : {c.first, c.second}) {
            ASSERT_TRUE(list->AddRow(text, nullptr, 0, 0));
            // The row just added is the last one, and its second cell holds the name by which the
            // result is read.
            ASSERT_TRUE(list->AddCell(list->GetRowCount() - 1, name, nullptr, 0));
        }
        // A null compare function selects the built-in comparison of the cell texts.
        for (const auto& [column, ascending] : c.keys) list->AddSortKey(column, ascending, nullptr);
        list->Sort();
        EXPECT_EQ(Column(1), c.order) << c.name;
    }
    MakeList();
    Fill({"d", "b", "C", "a", "e"});
    list->AddSortKey(0, false, nullptr);
    list->Sort();
    // By plain byte order "C" would come last here; without regard to case it belongs between "d"
    // and "b".
    EXPECT_EQ(Column(0), (std::vector<std::string>{"e", "d", "C", "b", "a"}));
}

// Rows whose texts make the order intransitive (empty texts beside ordered ones) sort
// without reading outside the rows, and every row stays.
TEST_F(ListBox, IntransitiveOrderKeepsEveryRow) {
    std::vector<std::string> texts;
    // A third of the texts are empty and tie with everything: "5" ties with "" and "" ties with
    // "3", yet "3" sorts before "5". The multiplication scatters the other numbers so that the
    // rows don't start out in order.
    for (int i = 0; i < 200; ++i) texts.push_back(i % 3 == 0 ? "" : std::to_string((i * 7919) % 1000));
    Fill(texts);
    list->AddSortKey(0, true, nullptr);
    list->Sort();
    // No single order is right for such texts, so both sides are sorted alike and compared as
    // collections: a lost or doubled row would show.
    std::vector<std::string> sorted = Column(0);
    std::sort(sorted.begin(), sorted.end());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(sorted, texts);
}

// Texts that share their first bytes and differ past them in case, length or bytes above 127
// sort as a case-blind byte compare sorts them, texts equal but for case in their old order.
TEST_F(ListBox, LongTextsSortAsACaseBlindByteCompare) {
    static const char* const kStems[] = {"a",         "Abcdefg",  "abcdefgh",        "ABCDEFGHi",
                                         "abcdefghI", "abc\xe9", "abcdefghijklmno", "abcdefghijklmnoP",
                                         "ABCDEFGHIJKLMNOPQ", "abc~"};
    constexpr size_t kStemCount = std::size(kStems);
    std::vector<std::string> texts;
    // The first index runs through the stems quickly and the second slowly, which gives 100
    // different pairs. Texts 100 to 119 repeat the first 20, so the data also holds exact
    // duplicates.
    for (size_t i = 0; i < 120; ++i) texts.push_back(std::string(kStems[i % kStemCount]) + kStems[i / kStemCount % kStemCount]);
    // Folds the letters A to Z alone and works on unsigned values, so the byte 0xe9 (233) sorts
    // after '~' (126) and not before every letter.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : int(c); };
    const auto caseBlind = [&](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
        });
    };
    for (const bool ascending : {true, false}) {
        MakeList();
        Fill(texts);
        list->AddSortKey(0, ascending, nullptr);
        list->Sort();
        std::vector<std::string> expected = texts;
        // Descending swaps the arguments instead of reversing the sorted result, since a reversal
        // would also turn round the texts that are equal but for case.
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            return ascending ? caseBlind(a, b) : caseBlind(b, a);
        });
        EXPECT_EQ(Column(0), expected) << (ascending ? "ascending" : "descending");
    }
}

TEST_F(ListBox, CompareFunctionSeesCellAndRowData) {
    Fill({"x", "y", "z"}, {10, 30, 20});
    // The row data decides and the texts play no part: 10, 20, 30 gives x, z, y. The function is
    // told the direction and applies it itself.
    list->AddSortKey(0, true, [](int32_t, int32_t, int32_t rowA, int32_t rowB, bool ascending) -> int32_t {
        return ascending ? rowA - rowB : rowB - rowA;
    });
    list->Sort();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"x", "z", "y"}));
}

TEST_F(ListBox, SelectionAndDataMapSurviveASort) {
    Fill({"d", "b", "c", "a"}, {40, 20, 0, 10});
    list->SetMultiSelect(true, true);
    list->SetSelection(0, true, false, false);  // "d"
    list->SetSelection(3, true, false, false);  // "a", now the most recent
    EXPECT_EQ(list->GetFirstSelected(), 3);
    list->AddSortKey(0, true, nullptr);
    list->Sort();
    // "d" moves from row 0 to row 3 and "a" from 3 to 0. The selection has to follow the rows and
    // not their old numbers; its order by recency is given up for row order.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Selection(), (Ids{0, 3})) << "in row order after the sort";
    EXPECT_EQ(list->GetFirstSelected(), 0);
    const struct {
        int32_t data;
        bool found;
        int32_t row;
    } lookups[] = {{10, true, 0}, {20, true, 1}, {40, true, 3}, {0, false, -1}, {30, false, -1}};
    // Data 0 isn't found although row "c" carries it, so 0 can't be used to look a row up. A
    // failed search leaves -1 in row.
    for (const auto& l : lookups) {
        int32_t row = -1;
        EXPECT_EQ(list->FindRowByData(l.data, &row), l.found) << l.data;
        EXPECT_EQ(row, l.row) << l.data;
    }
    // The ids are renumbered to match the positions, which finding a row from its window's id
    // depends on.
    for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(list->Row(row)->GetId(), uint32_t(row));
}

TEST_F(ListBox, RemovingARowRenumbersTheRest) {
    Fill({"0", "1", "2", "3", "4", "5", "6"}, {10, 11, 12, 13, 14, 15, 16});
    list->SetMultiSelect(true, true);
    list->SetSelection(2, true, false, false);
    list->SetSelection(5, true, false, false);
    // With seven rows and five visible, 2 is the last possible first row.
    list->SetFirstVisible(2);
    commands.clear();
    EXPECT_TRUE(list->RemoveRow(2));
    // Six rows are left, numbered 0 to 5, so 6 is already out of range.
    EXPECT_FALSE(list->RemoveRow(6));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "3", "4", "5", "6"}));
    // The removed row leaves the selection, and the selected row 5 moves up to 4.
    EXPECT_EQ(Selection(), Ids{4});
    int32_t row = -1;
    // The data map is renumbered along with the rows: 15 now leads to row 4, and 12 went with its
    // row.
    EXPECT_TRUE(list->FindRowByData(15, &row));
    EXPECT_EQ(row, 4);
    EXPECT_FALSE(list->FindRowByData(12, &row));
    // Six rows leave 6 - 5 = 1 as the last first row, so the position is pulled back from 2.
    EXPECT_EQ(list->GetFirstVisible(), 1) << "the last page stays full";
    // The change is reported with the number the row had before it was removed.
    EXPECT_EQ(commands.front(), (Sent{cIKPWinListBox::kCMDID_ListBoxSelectionChanged, 2}));
    EXPECT_TRUE(list->RemoveAllRows(true));
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(list->GetFirstVisible(), 0);
    // With the argument true, emptying the list ends in a selection change to -1, meaning no row.
    EXPECT_EQ(commands.back(), (Sent{cIKPWinListBox::kCMDID_ListBoxSelectionChanged, -1}));
}

TEST_F(ListBox, ScrollBarAppearsWithMoreRowsThanFitAndDrivesTheFirstRow) {
    list->SetScrollbar(true, false, nullptr, nullptr, nullptr, 3);
    Fill({"0", "1", "2", "3", "4"});
    EXPECT_EQ(list->GetScrollbar(), nullptr) << "five rows fit";
    // Remembered before the bar exists, because the list grows to make room for it and its columns
    // keep their width.
    const int32_t width = list->GetWidth();
    Fill({"5", "6"});
    cIKRWinScrollbar2* bar = list->GetScrollbar();
    ASSERT_NE(bar, nullptr);
    cIKRWin* barWindow = bar->GetWindow();
    EXPECT_EQ(barWindow->GetId(), cKPWinListBox::kScrollbarId);
    // The 3 is the gap passed to SetScrollbar; the bar sits beyond it, at the list's new right
    // edge.
    EXPECT_EQ(list->GetWidth(), width + barWindow->GetWidth() + 3);
    EXPECT_EQ(barWindow->GetRight(), list->GetWidth());
    EXPECT_EQ(barWindow->GetHeight(), kVisibleRows * list->GetRowHeight());
    int32_t max = 0, range = 0;
    bar->GetMax(&max);
    bar->GetVisibleRange(&range);
    // The maximum is the number of rows and the visible range is five, so the furthest first row
    // is 7 - 5 = 2.
    EXPECT_EQ(max, 7);
    EXPECT_EQ(range, kVisibleRows);
    EXPECT_TRUE(list->ScrollDown());
    // Scrolling the list moves the bar's value; the next step checks the opposite direction.
    EXPECT_EQ(bar->Value(), 1);
    // The bar's own change moves the list.
    bar->SetValue(2, true);
    EXPECT_EQ(list->GetFirstVisible(), 2);
    // Row 2 is the end of the way, so a further step is refused and reported as such.
    EXPECT_FALSE(list->CanScrollDown());
    EXPECT_FALSE(list->ScrollDown());
    // A wheel value of 120 is one notch away from the user, which moves the list up a single row,
    // from 2 to 1.
    cKRWinMessage wheelUp{kKRWinMouseWheel, 0, 0, uint16_t(120)};
    list->DoMessage(&wheelUp);
    EXPECT_EQ(list->GetFirstVisible(), 1);
}

TEST_F(ListBox, LayoutShowsOnlyTheVisibleRowsInPlace) {
    Fill({"0", "1", "2", "3", "4", "5", "6", "7"});
    list->SetFirstVisible(2);
    // Lays the rows out at once, so that visibility and position can be read without painting.
    list->UpdateRows();
    const int32_t h = list->GetRowHeight();
    ASSERT_GT(h, 0);
    for (int32_t row = 0; row < 8; ++row) {
        const bool shown = row >= 2 && row < 7;
        EXPECT_EQ(list->Row(row)->IsVisible(), shown) << row;
        if (shown) {
            // Positions count from the first visible row: with row 2 at the top, row 4 sits at
            // twice the row height.
            EXPECT_EQ(list->Row(row)->GetTop(), (row - 2) * h) << row;
        }
    }
}

}  // namespace

namespace {

// Row backgrounds by state, with the one-pixel gaps the normal colour leaves, and the text in
// its normal colour inside its cell, read back from the screen.
TEST_F(ListBox, PaintsRowBackgroundsAndTexts) {
    constexpr uint32_t kFill = 0x202020, kNormal = 0xff304050, kSelected = 0xff805020, kDisabled = 0xff606060;
    constexpr uint32_t kText = 0xfff0f0f0;
    list->SetFillColorWord(kFill);
    list->SetNormalColour(kNormal, true);
    list->SetSelectedRowColour(kSelected, true);
    list->SetDisabledColour(kDisabled, true);
    // Given a colour but switched off, so this magenta must not appear in a background.
    list->SetHighlightColour(0xffff00ff, false);
    ASSERT_TRUE(list->AddColumn(150));
    const uint32_t colours[4] = {kText, kText, kText, kText};
    // The row of W's is wider than the 150-pixel column and tests that text is kept inside its
    // cell.
    for (const char* text : {"normal", "selected", "disabled", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"})
        ASSERT_TRUE(list->AddRowWithColours(text, colours, nullptr, 0, 0));
    list->SetSelection(1, true, false, false);
    list->SetRowEnabled(2, false);
    const std::vector<uint32_t> screen = PaintScreen(0xff000000);
    const int32_t h = list->GetRowHeight();
    // Turns a point relative to the list into an index into the screen, which is stored row by
    // row.
    auto at = [&](int32_t x, int32_t y) { return screen[size_t(kListArea.top + y) * kScreenWidth + kListArea.left + x]; };
    const uint32_t backgrounds[] = {kNormal, kSelected, kDisabled, kNormal};
    for (int32_t row = 0; row < 4; ++row) {
        // Column 300 lies beyond the 150-pixel cell, so no text gets in the way. Alpha is set on
        // both sides because the fill colour is given without one.
        EXPECT_EQ(at(300, row * h) | 0xff000000u, 0xff000000u | kFill) << "gap above row " << row;
        EXPECT_EQ(at(300, row * h + h / 2), backgrounds[row]) << "row " << row;
        int32_t textPixels = 0, outside = 0;
        // Counts pixels in exactly the text colour, on both sides of the cell's right edge.
        // Blended pixels at the rims of the letters don't match, which is why a modest minimum of
        // more than ten is enough below.
        for (int32_t y = row * h; y < row * h + h; ++y)
            for (int32_t x = 0; x < 400; ++x)
                if (at(x, y) == kText) (x < 150 ? textPixels : outside)++;
        EXPECT_GT(textPixels, 10) << "row " << row;
        EXPECT_EQ(outside, 0) << "row " << row << " text stays in its cell";
    }
}

}  // namespace

namespace {

// A row as the user and the list's callers see it: cells, colours, state, place and flags.
std::string Describe(cKPWinListRow* row) {
    std::string out = "id " + std::to_string(row->GetId()) + " data " + std::to_string(row->GetData());
    for (int32_t column = 0; column < row->GetCellCount(); ++column) {
        const sKPListCell* cell = row->Cell(column);
        out += " [" + cell->fullText + "|" + cell->fittedText + "|" + std::to_string(cell->colours[0]) + "]";
    }
    out += row->IsSelected() ? " selected" : "";
    out += row->IsHighlighted() ? " highlighted" : "";
    out += row->IsRowEnabled() ? "" : " disabled";
    // The flags are rebuilt bit by bit from TestFlag, so a flag left over from a row's earlier use
    // changes the text even if nothing else looks at it.
    uint32_t flags = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (row->TestFlag(1u << bit)) flags |= 1u << bit;
    return out + " flags " + std::to_string(flags) + " at " + std::to_string(row->GetLeft()) + "," +
           std::to_string(row->GetTop()) + " " + std::to_string(row->GetWidth()) + "x" +
           std::to_string(row->GetHeight());
}

// The list emptied at once keeps its rows' windows for the rows added next. Each such row
// looks and answers as a new window does, whatever its old row was (selected, disabled,
// under the mouse, pressed once towards a double click, in other colours, sorted,
// scrolled): the same list whose rows were deleted one by one (every row then a new window)
// and filled the same way is the reference, on the screen and row by row.
TEST_F(ListBox, RowsAddedAfterRemovingAllLookAndActAsNewOnes) {
    constexpr uint32_t kRed = 0xffff0000u;
    const uint32_t red[4] = {kRed, kRed, kRed, kRed};
    struct Look {
        std::vector<uint32_t> screen;
        std::vector<std::string> rows;
        Ids selection;
        int32_t firstVisible;
        std::vector<Sent> commands;
    };
    // Filled anew by each run, so after both runs they describe the second one. The pointers are
    // compared as addresses and not followed, since deleted rows may be among the old ones.
    std::set<cKPWinListRow*> oldRows, newRows;
    auto live = [&](bool removeAll) {
        MakeList();
        // So long that an old first press would still count; only forgetting it keeps the new
        // presses from being taken for double clicks.
        controls->SetDoubleClickInterval(3600000);
        list->SetMultiSelect(true, true);
        list->SetExtendedSelect();
        list->SetSelectedRowColour(0xff805020, true);
        list->SetHighlightColour(0xffff00ff, true);
        list->SetNormalColour(0xff304050, true);
        list->SetDisabledColour(0xff606060, true);
        Fill({"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"});
        // Sorted, so that the rows' order is not the order they were added in.
        list->AddSortKey(0, false, nullptr);
        list->Sort();
        list->ClearSortKeys();
        list->SetSelection(2, true, false, false);
        list->SetSelection(3, true, false, false);
        // The leftovers are spread over the rows: one disabled, one in red, one under the mouse,
        // one pressed. Whichever window a new row gets, some old state could show through.
        list->SetRowEnabled(4, false);
        list->SetRowTextColours(5, red);
        cKRWinMessage enter{kKRWinMouseEnter, 0, 0, 0};
        list->Row(6)->DoMessage(&enter);
        Press(7);  // the first press of a double click
        list->UpdateRows();
        oldRows.clear();
        for (int32_t row = 0; row < list->GetRowCount(); ++row) oldRows.insert(list->Row(row));
        // The only difference between the two runs: emptying the list at once, or deleting row
        // after row.
        if (removeAll)
            EXPECT_TRUE(list->RemoveAllRows(false));
        else
            while (list->GetRowCount() > 0) EXPECT_TRUE(list->RemoveRow(0));
        // The colours change and two of them are switched off between the fills, so a reused row
        // that kept its old background would be seen on the screen.
        list->SetSelectedRowColour(0xff205080, true);
        list->SetHighlightColour(0xffff00ff, false);
        list->SetNormalColour(0xff503040, true);
        list->SetDisabledColour(0xff606060, false);
        // Seven rows after eight, so the windows left over are enough for all of the new ones.
        Fill({"b0", "b1", "b2", "b3", "b4", "b5", "b6"}, {11, 12, 13, 14, 15, 16, 17});
        list->SetRowTextColours(1, red);
        list->SetRowEnabled(2, false);
        newRows.clear();
        for (int32_t row = 0; row < list->GetRowCount(); ++row) newRows.insert(list->Row(row));
        commands.clear();
        // With ctrl the rows add to the selection, and each press is the first on its new row, so
        // no double click may be reported.
        for (int32_t row : {0, 1, 6}) Press(row, kCtrl);
        Look look;
        // Painted before the rows are described, so that their places are settled by then.
        look.screen = PaintScreen(0xff000000);
        for (int32_t row = 0; row < list->GetRowCount(); ++row) look.rows.push_back(Describe(list->Row(row)));
        look.selection = Selection();
        look.firstVisible = list->GetFirstVisible();
        look.commands = commands;
        int32_t found = -1;
        EXPECT_TRUE(list->FindRowByData(16, &found));
        EXPECT_EQ(found, 5);
        return look;
    };
    // The order matters: the refilled run comes last, so that oldRows and newRows hold its rows.
    // In the reference run a new window may happen to get a freed address, which would make the
    // count below meaningless.
    const Look reference = live(false);
    const Look refilled = live(true);
    size_t kept = 0;
    for (cKPWinListRow* row : newRows) kept += oldRows.count(row);
    EXPECT_EQ(kept, 7u) << "the new rows are the old rows' windows";
    EXPECT_EQ(refilled.rows, reference.rows);
    EXPECT_EQ(refilled.selection, reference.selection);
    EXPECT_EQ(refilled.firstVisible, reference.firstVisible);
    EXPECT_EQ(refilled.commands, reference.commands) << "no press of an old row counts towards a double click";
    // Stops on different sizes, since the loop indexes both screens by the length of one.
    ASSERT_EQ(refilled.screen.size(), reference.screen.size());
    size_t differing = 0;
    // Counted instead of compared as vectors, so a failure prints one number and not two whole
    // screens.
    for (size_t i = 0; i < reference.screen.size(); ++i) differing += refilled.screen[i] != reference.screen[i];
    EXPECT_EQ(differing, 0u);
}

// A row that somebody else still holds when the list is emptied leaves the window tree as a
// deleted row does and never comes back as a new row.
TEST_F(ListBox, ARowHeldElsewhereIsNotTakenForANewRow) {
    Fill({"a0", "a1", "a2"});
    // This second reference is what makes the row unfit for reuse: its holder would see it turn
    // into another row.
    cKRAutoRef<cKPWinListRow> held(list->Row(1));
    ASSERT_TRUE(list->RemoveAllRows(false));
    EXPECT_EQ(held->GetParent(), nullptr);
    EXPECT_FALSE(list->IsChild(held.Get()));
    // Four rows, where at most two of the three old windows can come back, so reused and new
    // windows stand side by side in the right order.
    Fill({"b0", "b1", "b2", "b3"});
    for (int32_t row = 0; row < list->GetRowCount(); ++row) EXPECT_NE(list->Row(row), held.Get()) << row;
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b0", "b1", "b2", "b3"}));
}

}  // namespace

namespace {

// A fill ends with the list as the same rows added one by one leave it: rows, selection,
// scrolling, the scroll bar's range and place, what is marked for repainting and the screen.
TEST_F(ListBox, AFillEndsAsTheSameRowsAddedOneByOne) {
    // One run of the scenario is made from these values twice, without and with a fill. The rows
    // are numbered on from before, also when the earlier ones were removed, so both runs use the
    // same names and data.
    struct Case {
        const char* name;
        int32_t before;         // rows added one by one first
        Ids selected;           // of those, selected
        int32_t firstVisible;   // then scrolled to
        bool removeAll;         // then all removed
        int32_t added;          // rows added by the fill
        int32_t celled;         // of the rows before, the first ones with their second cell left to the fill
        int32_t scrollMidway;   // ScrollTo that row halfway through the fill (-1: none)
        bool nested;            // the fill's second half in a fill of its own
    };
    const Case cases[] = {
        {"empty", 0, {}, 0, false, 0, 0, -1, false},
        {"fewer rows than shown", 0, {}, 0, false, 3, 0, -1, false},
        {"many rows, the scroll bar made during the fill", 0, {}, 0, false, 40, 0, -1, false},
        {"more rows under a shown scroll bar, scrolled, selection kept", 8, {1, 6}, 2, false, 30, 0, -1, false},
        {"a hidden scroll bar shown again", 12, {3}, 4, true, 20, 0, -1, false},
        {"scrolled during the fill", 6, {}, 0, false, 30, 0, 20, false},
        {"a fill within a fill", 2, {0}, 0, false, 25, 0, -1, true},
        {"only cells added", 7, {2}, 1, false, 0, 7, -1, false},
    };
    constexpr uint32_t kRed = 0xffff0000u;
    const uint32_t red[4] = {kRed, kRed, kRed, kRed};
    // A copy of everything observed, because the next run deletes the list and its rows.
    struct Look {
        std::vector<std::string> rows;
        std::vector<bool> dirty;  // the root, the list, the scroll bar, each row
        Ids selection;
        int32_t firstVisible = 0;
        std::vector<int32_t> bar;  // visible, min, max, visible range, value, left, width; or none
        int32_t listWidth = 0;
        std::vector<uint32_t> screen;
        std::vector<Sent> commands;
    };
    auto addCell = [&](int32_t row) {
        ASSERT_TRUE(list->AddCell(row, ("cell " + std::to_string(row * 7)).c_str(), nullptr, row));
    };
    // Rows added before the fill are coloured too (which repaints them on its own).
    auto addRow = [&](int32_t i, bool coloured, bool withCell) {
        const std::string name = "row " + std::to_string(i);
        // Cell data is i and row data 100 + i, so a mix-up of the two or of the rows shows in the
        // description.
        ASSERT_TRUE(list->AddRow(name.c_str(), nullptr, i, 100 + i));
        const int32_t row = list->GetRowCount() - 1;
        if (withCell) addCell(row);
        if (coloured && i % 3 == 0) {
            ASSERT_TRUE(list->SetRowTextColours(row, red));
        }
    };
    auto live = [&](const Case& c, bool fill) {
        MakeList();
        // With a buffer of its own the list's dirty mark is cleared by painting, so the mark
        // the fill leaves shows.
        list->SetFlag(kKRWinFlagPixelBuffer, true);
        list->SetScrollbar(true, false, nullptr, nullptr, nullptr, 3);
        list->SetMultiSelect(true, true);
        list->SetSelectedRowColour(0xff805020, true);
        list->SetNormalColour(0xff304050, true);
        ASSERT_TRUE(list->AddColumn(200));
        ASSERT_TRUE(list->AddColumn(200));
        // Rows below celled get their first cell only; their second one comes from the fill, which
        // tests cells added to rows that already exist.
        for (int32_t i = 0; i < c.before; ++i) addRow(i, true, i >= c.celled);
        for (int32_t row : c.selected) list->SetSelection(row, true, false, false);
        list->SetFirstVisible(c.firstVisible);
        if (c.removeAll) {
            ASSERT_TRUE(list->RemoveAllRows(false));
        }
        // Twice: the first paint lays the rows out, which marks the list again.
        PaintScreen(0xff000000);
        PaintScreen(0xff000000);
        // Both runs have to start from a clean list, or the marks compared later would say nothing
        // about the fill.
        EXPECT_FALSE(list->IsDirty());
        commands.clear();
        if (fill) list->BeginFill();
        for (int32_t i = 0; i < c.added; ++i) {
            // The middle of the added rows. With 6 rows before and 30 added this is i = 15, when
            // 21 rows exist, so row 20, the scroll target, is the last one at that moment.
            if (i == c.added / 2) {
                if (c.scrollMidway >= 0) {
                    EXPECT_TRUE(list->ScrollTo(c.scrollMidway));
                }
                if (fill && c.nested) list->BeginFill();
            }
            addRow(c.before + i, false, true);
        }
        // Inside the fill as well, after the rows; in the case without added rows these cells are
        // the fill's only work.
        for (int32_t row = 0; row < c.celled; ++row) addCell(row);
        // Fills nest, so each BeginFill needs its own EndFill; the outer one is still open after
        // this call.
        if (fill && c.nested) list->EndFill();
        if (fill) list->EndFill();
    };
    auto look = [&] {
        Look out;
        // The marks are read first, and the screen is painted at the very end, because painting
        // clears them.
        out.dirty = {root->IsDirty(), list->IsDirty()};
        cIKRWinScrollbar2* bar = list->GetScrollbar();
        // The bar adds an entry only if it exists, so a bar present in one run and missing in the
        // other makes the lists differ in length.
        if (bar) out.dirty.push_back(bar->GetWindow()->IsDirty());
        for (int32_t row = 0; row < list->GetRowCount(); ++row) out.dirty.push_back(list->Row(row)->IsDirty());
        for (int32_t row = 0; row < list->GetRowCount(); ++row) out.rows.push_back(Describe(list->Row(row)));
        out.selection = Selection();
        out.firstVisible = list->GetFirstVisible();
        if (bar) {
            int32_t min = 0, max = 0, range = 0;
            bar->GetMin(&min);
            bar->GetMax(&max);
            bar->GetVisibleRange(&range);
            cIKRWin* window = bar->GetWindow();
            out.bar = {window->IsVisible(), min, max, range, bar->Value(), window->GetLeft(), window->GetWidth()};
        }
        out.listWidth = list->GetWidth();
        out.commands = commands;
        out.screen = PaintScreen(0xff000000);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live(c, false);
        // Taken before the second run starts, since that run replaces the list.
        const Look reference = look();
        live(c, true);
        const Look filled = look();
        EXPECT_EQ(filled.rows, reference.rows);
        EXPECT_EQ(filled.dirty, reference.dirty);
        EXPECT_EQ(filled.selection, reference.selection);
        EXPECT_EQ(filled.firstVisible, reference.firstVisible);
        EXPECT_EQ(filled.bar, reference.bar);
        EXPECT_EQ(filled.listWidth, reference.listWidth);
        EXPECT_EQ(filled.commands, reference.commands);
        // Compared as a plain truth value, so that a difference doesn't print every pixel.
        EXPECT_TRUE(filled.screen == reference.screen) << "the screens differ";
        // Checks the reference itself, so two runs that went wrong in the same way don't pass: 8
        // rows and 30 added make 38, while 12 removed and 20 added make 20.
        EXPECT_EQ(int32_t(reference.rows.size()), (c.removeAll ? 0 : c.before) + c.added);
    }
}

}  // namespace
