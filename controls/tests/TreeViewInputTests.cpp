// The tree view's selection operations, keys and presses.
#include "controls/tests/TreeViewFixture.h"

using namespace treetest;

namespace {

constexpr uint32_t kShift = 0x10, kControl = 0x11;
constexpr uint32_t kEnter = 13, kEscape = 27, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36;
constexpr uint32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

class TreeInput : public TreeFixture {
protected:
    // a (expanded: a1, a2), b (collapsed: b1, b2), c
    void Build() {
        a = Add(0, "a", true);
        a1 = Add(a, "a1");
        a2 = Add(a, "a2");
        b = Add(0, "b");
        b1 = Add(b, "b1");
        b2 = Add(b, "b2");
        c = Add(0, "c");
        sink->reports.clear();
    }
    uint32_t a = 0, a1 = 0, a2 = 0, b = 0, b1 = 0, b2 = 0, c = 0;
};

TEST_F(TreeInput, SelectDeselectAndReports) {
    Build();
    ASSERT_TRUE(tree->Select(a1, true));
    // Already the only selected node: nothing changes, nothing is reported.
    ASSERT_TRUE(tree->Select(a1, true));
    ASSERT_TRUE(tree->Select(c, false));  // single selection replaces
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{c}));
    EXPECT_FALSE(tree->Deselect(a1));
    EXPECT_FALSE(tree->Select(99, true));
    ASSERT_TRUE(tree->DeselectAll());
    ASSERT_TRUE(tree->DeselectAll());
    EXPECT_EQ(sink->Count(Tree::kMessageSelectionChanged), 3u);
    // Selecting inside a collapsed node expands it.
    ASSERT_TRUE(tree->Select(b2, true));
    EXPECT_TRUE(tree->IsExpanded(b));
    EXPECT_EQ(sink->reports.back(), (Report{Tree::kMessageSelectionChanged, 0}));
}

TEST_F(TreeInput, PressingTheOnlySelectedNodeReportsOnlyThePress) {
    Build();
    ASSERT_TRUE(tree->Select(a1, true));
    sink->reports.clear();
    Press(kKRWinLeftDown, TextPoint(a1));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessagePressed, a1}}));
}

TEST_F(TreeInput, DoublePressesActivateAndToggleInsteadOfSelecting) {
    Build();
    const struct {
        uint32_t node;
        std::vector<Report> second;  // reports of the second press
    } cases[] = {
        {a, {{Tree::kMessageActivated, a}, {Tree::kMessageCollapsed, a}, {Tree::kMessagePressed, a}}},
        {c, {{Tree::kMessageActivated, c}, {Tree::kMessagePressed, c}}},  // no box: the selection is kept as is
    };
    for (const auto& k : cases) {
        controls->SetDoubleClickInterval(0);
        Press(kKRWinLeftDown, TextPoint(k.node));
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{k.node}));
        controls->SetDoubleClickInterval(3600000);
        sink->reports.clear();
        Press(kKRWinLeftDown, TextPoint(k.node));
        EXPECT_EQ(sink->reports, k.second) << k.node;
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{k.node}));
    }
    // Outside the interval the second press is a plain one.
    controls->SetDoubleClickInterval(0);
    sink->reports.clear();
    Press(kKRWinLeftDown, TextPoint(c));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessagePressed, c}}));
}

TEST_F(TreeInput, BoxPressesToggleAndCollapsingDropsHiddenSelections) {
    Build();
    tree->SetStyle(kKRTreeMultiSelect, true);
    ASSERT_TRUE(tree->Select(a2, false));
    ASSERT_TRUE(tree->Select(c, false));
    PaintScreen(0xff000000);
    const cKRRect box = win->FindNodeConst(a)->boxRect;
    sink->reports.clear();
    Press(kKRWinLeftDown, {box.left + 3 + 2, box.top + 3 + 2});
    EXPECT_FALSE(tree->IsExpanded(a));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessageCollapsed, a}, {Tree::kMessagePressed, a}}));
    // The hidden node leaves the selection at the next drawing, which reports it.
    PaintScreen(0xff000000);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{c}));
    EXPECT_EQ(sink->Count(Tree::kMessageSelectionChanged), 1u);
}

TEST_F(TreeInput, ModifiersAtAPressComeFromTheKeySource) {
    Build();
    tree->SetStyle(kKRTreeMultiSelect, true);
    HeldKeys keys;
    Press(kKRWinLeftDown, TextPoint(a));
    // Shift with the anchor above: every node between in tree order, collapsed children
    // included (their parent is expanded and reported).
    keys.down = {kShift};
    sink->reports.clear();
    Press(kKRWinLeftDown, TextPoint(c));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{a, a1, a2, b, b1, b2, c}));
    EXPECT_EQ(sink->Count(Tree::kMessageExpanded), 1u);
    EXPECT_TRUE(tree->IsExpanded(b));
    // Shift below the anchor's row runs from the pressed node to the last selected one.
    keys.down.clear();
    Press(kKRWinLeftDown, TextPoint(b1));
    ASSERT_TRUE(tree->Select(b2, false));
    keys.down = {kShift};
    Press(kKRWinLeftDown, TextPoint(a2));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{a2, b, b1, b2}));
    // Control toggles one node.
    keys.down = {kControl};
    Press(kKRWinLeftDown, TextPoint(b));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{a2, b1, b2}));
    Press(kKRWinLeftDown, TextPoint(c));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{a2, b1, b2, c}));
}

TEST_F(TreeInput, ArrowKeysMoveTheSelectionAndOpenAndCloseNodes) {
    Build();
    const struct {
        uint32_t from;
        uint32_t key;
        uint32_t selected;
        bool aExpanded;
    } cases[] = {
        {a1, kLeft, a, true},     // a collapsed child: to its parent
        {a, kRight, a1, true},    // an expanded node: to its first child
        {a, kLeft, a, false},     // an expanded node closes, the row stays
        {a, kRight, a, true},     // a collapsed node opens, the row stays
        {a2, kDown, b, true},
        {a1, kUp, a, true},
        {a, kUp, a, true},        // held at the first row
        {c, kDown, c, true},      // and at the last
        {c, kHome, a, true},
        {a, kPageDown, c, true},  // a page of five rows on, held at the last
        {c, kPageUp, a, true},
        {a, kEnd, c, true},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(tree->Select(k.from, true));
        PressKey(k.key);
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{k.selected})) << k.from << " key " << k.key;
        EXPECT_EQ(tree->IsExpanded(a), k.aExpanded) << k.from << " key " << k.key;
    }
    // Enter activates the selection and toggles a node with a box; Escape clears it.
    ASSERT_TRUE(tree->Select(b, true));
    PaintScreen(0xff000000);
    sink->reports.clear();
    PressKey(kEnter);
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessageActivated, b}, {Tree::kMessageExpanded, b}}));
    PressKey(kEscape);
    EXPECT_TRUE(Selected().empty());
}

// Without rows (root hidden, no children) navigation keys leave everything alone.
TEST_F(TreeInput, NavigationWithoutRowsDoesNothing) {
    win->EnsureLayout();
    ASSERT_EQ(win->RowCount(), 0u);
    for (uint32_t key : {kPageUp, kPageDown, kEnd, kHome, kLeft, kUp, kRight, kDown}) {
        PressKey(key);
        EXPECT_TRUE(Selected().empty()) << key;
    }
    EXPECT_TRUE(sink->reports.empty());
}

TEST_F(TreeInput, RightPressesSelectAndReportOnlyOnIconOrText) {
    Build();
    Press(kKRWinRightDown, TextPoint(c));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{c}));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessageSelectionChanged, 0},
                                                  {Tree::kMessageRightClick, c},
                                                  {Tree::kMessagePressed, c}}));
    // Right of the text, on the same row: nothing.
    sink->reports.clear();
    const auto [x, y] = TextPoint(a1);
    Press(kKRWinRightDown, {x + 120, y});
    EXPECT_TRUE(sink->reports.empty());
    // Below the last row: not handled.
    tree->SetExpanded(a, false);
    sink->reports.clear();
    EXPECT_FALSE(win->OnRightDown(20, 3 + 3 * int32_t(kRowHeight) + 5, 0));
    EXPECT_TRUE(sink->reports.empty());
}

}  // namespace
