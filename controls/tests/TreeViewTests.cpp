// The tree view's nodes (adding, moving, removing, their fields), its layout and scroll bars,
// and the drawing of expand boxes.
#include "controls/KRWinScrollbar.h"
#include "controls/tests/TreeViewFixture.h"

using namespace treetest;

namespace {

class TreeView : public TreeFixture {};

TEST_F(TreeView, AddsChildrenFirstLastSortedAndBeforeASibling) {
    for (const char* text : {"b", "a", "c"}) ASSERT_GE(tree->AddNodeWithData(0, kKRTreeSorted, text, 0), 0);
    EXPECT_EQ(ChildTexts(0), (std::vector<std::string>{"a", "b", "c"}));
    const int32_t first = tree->AddNodeWithData(0, kKRTreeFirst, "z", 0);
    EXPECT_EQ(ChildTexts(0).front(), "z");
    EXPECT_EQ(tree->GetNodeAddPosition(uint32_t(first)), kKRTreeFirst);
    // Before the sibling named; a node that is not a child of this parent puts it last.
    const uint32_t b = 1;
    ASSERT_GE(tree->AddNodeWithData(0, int32_t(b), "before b", 0), 0);
    const uint32_t child = Add(b, "child of b");
    ASSERT_GE(tree->AddNodeWithData(0, int32_t(child), "last", 0), 0);
    EXPECT_EQ(ChildTexts(0), (std::vector<std::string>{"z", "a", "before b", "b", "c", "last"}));

    // Refusals: a parent or a sibling position that names no node.
    const struct {
        uint32_t parent;
        int32_t position;
    } refused[] = {{999, kKRTreeLast}, {0, 999}, {0, -1}, {0, -7}};
    for (const auto& r : refused) EXPECT_EQ(tree->AddNodeWithData(r.parent, r.position, "x", 0), -1) << r.position;
    EXPECT_EQ(tree->GetChildCount(0), 6u);
}

TEST_F(TreeView, MovesNodesAndRefusesCyclesAndTheRoot) {
    const uint32_t a = Add(0, "a"), b = Add(0, "b"), c = Add(0, "c");
    const uint32_t a1 = Add(a, "a1"), a2 = Add(a, "a2");
    const uint32_t a11 = Add(a1, "a11");
    const struct {
        uint32_t id, parent;
        int32_t position;
        bool moved;
        std::vector<std::string> children;  // of the parent afterwards (not looked at when empty)
    } cases[] = {
        {c, a, 999, true, {"c", "a1", "a2"}},          // a position naming no child: first
        {c, a, kKRTreeFirst, true, {"c", "a1", "a2"}},
        {c, a, kKRTreeLast, true, {"a1", "a2", "c"}},
        {c, a, int32_t(a1), true, {"a1", "c", "a2"}},  // right after the child named
        {a, a, kKRTreeLast, false, {"a1", "c", "a2"}},  // under itself
        {a, a11, kKRTreeLast, false, {}},               // under its own descendant
        {0, b, kKRTreeLast, false, {}},                 // the root has no parent
        {b, 999, kKRTreeLast, false, {}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(tree->MoveNode(k.id, k.parent, k.position), k.moved) << k.id << " to " << k.parent;
        if (!k.children.empty()) {
            EXPECT_EQ(ChildTexts(k.parent), k.children);
        }
    }
    EXPECT_EQ(tree->GetParentId(c), int32_t(a));
    EXPECT_EQ(tree->GetParentId(a11), int32_t(a1));
    EXPECT_EQ(tree->GetParentId(a2), int32_t(a));
    // The refused moves left the tree walkable: every node still has a row once expanded.
    for (uint32_t id : {a, a1}) tree->SetExpanded(id, true);
    win->EnsureLayout();
    EXPECT_EQ(win->RowCount(), 6u);
}

TEST_F(TreeView, RemoveAllNodesLeavesTheRootAndReportsEachRemovedSelection) {
    tree->SetStyle(kKRTreeMultiSelect, true);
    const uint32_t a = Add(0, "a", true), b = Add(0, "b");
    const uint32_t a1 = Add(a, "a1");
    Add(b, "b1");
    ASSERT_TRUE(tree->Select(a1, false));
    ASSERT_TRUE(tree->Select(b, false));
    sink->reports.clear();
    ASSERT_TRUE(tree->RemoveAllNodes());
    EXPECT_EQ(tree->GetChildCount(0), 0u);
    EXPECT_EQ(tree->GetSelectedCount(), 0u);
    EXPECT_EQ(sink->Count(Tree::kMessageSelectionChanged), 2u);
    for (uint32_t id : {a, b, a1}) EXPECT_EQ(tree->GetParentId(id), -1) << id;
    EXPECT_STREQ(tree->GetNodeText(a).CStr(), "");
    // Removing one subtree keeps the rest.
    const uint32_t d = Add(0, "d"), e = Add(0, "e");
    Add(d, "d1");
    ASSERT_TRUE(tree->RemoveNode(d));
    EXPECT_EQ(ChildTexts(0), (std::vector<std::string>{"e"}));
    EXPECT_EQ(tree->GetParentId(e), 0);
    EXPECT_FALSE(tree->RemoveNode(d));
}

TEST_F(TreeView, FieldsOfUnknownIdsAndIndicesOutsideTheTables) {
    const uint32_t a = Add(0, "a");
    EXPECT_EQ(tree->GetParentId(0), -1);
    EXPECT_EQ(tree->GetParentId(77), -1);
    EXPECT_EQ(tree->GetNodeAddPosition(77), -1);
    EXPECT_EQ(tree->GetNodeData(77), 0u);
    EXPECT_EQ(tree->GetNodeIcon(77, 0), -1);
    EXPECT_EQ(tree->GetNodeIcon(a, 4), -1);
    EXPECT_FALSE(tree->SetNodeIcon(a, 4, 0));
    EXPECT_FALSE(tree->SetDefaultColor(4, 1));
    EXPECT_EQ(tree->GetDefaultColor(4), 0u);
    EXPECT_FALSE(tree->SetNodeColor(a, 4, 1));
    EXPECT_FALSE(tree->SetIcon(4, nullptr, nullptr));
    EXPECT_FALSE(tree->GetIcon(99, nullptr, nullptr));
    EXPECT_EQ(tree->AddIcon(nullptr, nullptr), -1);
    EXPECT_FALSE(tree->GetChildIds(a, nullptr));
    EXPECT_TRUE(tree->SetBoxSize(20));
    EXPECT_EQ(tree->GetBoxSize(), 11u);
    // The colour operations number colours normal text, normal background, selected text,
    // selected background; the record keeps them normal text, selected text, normal
    // background, selected background.
    for (uint32_t which = 0; which < 4; ++which) ASSERT_TRUE(tree->SetNodeColor(a, which, 10 + which));
    cKRTreeNodeInfo info;
    ASSERT_TRUE(tree->GetNodeInfo(a, &info));
    EXPECT_EQ(std::vector<uint32_t>(info.colors, info.colors + 4), (std::vector<uint32_t>{10, 12, 11, 13}));
    EXPECT_EQ(tree->GetNodeColor(a, 1), 11u);
}

TEST_F(TreeView, NodeRecordsGoInAndComeBack) {
    cKRTreeNodeInfo info;
    info.parentId = 0;
    info.position = kKRTreeLast;
    info.text = cKRString("record");
    info.data = 42;
    info.icons[0] = 1, info.icons[3] = 2;
    info.colors[1] = 7;
    const int32_t id = tree->AddNodeEx(info);
    ASSERT_GE(id, 0);
    const uint32_t child = Add(uint32_t(id), "child");
    cKRTreeNodeInfo out;
    ASSERT_TRUE(tree->GetNodeInfo(uint32_t(id), &out));
    EXPECT_STREQ(out.text.CStr(), "record");
    EXPECT_EQ(out.data, 42u);
    EXPECT_EQ(std::vector<int32_t>(out.icons, out.icons + 4), (std::vector<int32_t>{1, -1, -1, 2}));
    EXPECT_EQ(out.font, font.Get());
    EXPECT_EQ(out.colors[1], 7u);
    EXPECT_EQ(out.children, (std::vector<uint32_t>{child}));
    EXPECT_TRUE(out.visible);
    EXPECT_FALSE(out.root || out.selected || out.expanded);
    // Applied back: the expansion is reported, the node selected and shown.
    out.expanded = true;
    out.selected = true;
    out.text = cKRString("renamed");
    sink->reports.clear();
    ASSERT_TRUE(tree->SetNodeInfo(uint32_t(id), out));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessageExpanded, uint32_t(id)},
                                                  {Tree::kMessageSelectionChanged, 0}}));
    EXPECT_STREQ(tree->GetNodeText(uint32_t(id)).CStr(), "renamed");
    EXPECT_FALSE(tree->SetNodeInfo(999, out));
}

// The caller may let go of a node's font: the node holds its own reference.
TEST_F(TreeView, ANodeKeepsItsFontWhenTheCallerLetsGo) {
    const uint32_t a = Add(0, "a");
    cKRAutoRef<cIKRFont> big = OpenDejaVu(20);
    ASSERT_TRUE(tree->SetNodeFont(a, big));
    EXPECT_GE(tree->GetRowHeight(), uint32_t(big->GetCellHeight()));
    cIKRFont* held = big.Get();
    big.Reset();
    EXPECT_EQ(tree->GetNodeFont(a), held);
    // Measuring and drawing go through the node's font.
    PaintScreen(0xff000000);
    EXPECT_TRUE(win->FindNodeConst(a)->textValid);
    EXPECT_GT(win->FindNodeConst(a)->textRect.Width(), 3);
}

// A chain far deeper than a recursive walk could take: laid out, drawn, made visible,
// range-selected and removed.
TEST_F(TreeView, DeepChainsAreWalkedWithoutRecursion) {
    constexpr uint32_t kDepth = 60000;
    tree->SetStyle(kKRTreeMultiSelect, true);
    uint32_t parent = 0;
    for (uint32_t i = 0; i < kDepth; ++i) parent = Add(parent, "n");
    const uint32_t deepest = parent;
    sink->reports.clear();
    ASSERT_TRUE(tree->EnsureNodeVisible(deepest));
    EXPECT_EQ(sink->Count(Tree::kMessageExpanded), size_t(kDepth - 1));
    EXPECT_EQ(win->RowCount(), kDepth);
    PaintScreen(0xff000000);
    ASSERT_TRUE(tree->Select(1, true));
    HeldKeys keys;
    keys.down.insert(0x10);
    Press(kKRWinLeftDown, TextPoint(2));
    EXPECT_EQ(tree->GetSelectedCount(), 2u);
    ASSERT_TRUE(tree->RemoveNode(1));
    EXPECT_EQ(tree->GetChildCount(0), 0u);
    EXPECT_EQ(tree->GetSelectedCount(), 0u);
}

// --- layout and scroll bars -------------------------------------------------------------

TEST_F(TreeView, RowsThatFitNeedNoScrollBar) {
    for (const char* text : {"a", "b", "c"}) Add(0, text);
    win->EnsureLayout();
    EXPECT_FALSE(win->HasVerticalScrollbar());
    EXPECT_FALSE(win->HasHorizontalScrollbar());
    EXPECT_EQ(win->FirstRow(), 0u);
    EXPECT_EQ(win->RowCount(), 3u);
    // The client area is cut to the content: three rows.
    EXPECT_EQ(win->ClientRect(), (cKRRect{3, 3, 3 + win->ContentBuffer()->GetWidth(), 3 + 3 * int32_t(kRowHeight)}));
    EXPECT_EQ(win->FitRows(), 3u);
    EXPECT_EQ(win->LastRow(), 2u);
}

// A content one pixel wider than the window needs the horizontal bar; where the rows only
// just fit, its thickness then takes the vertical bar along.
TEST_F(TreeView, OnePixelTooWideBringsTheHorizontalBar) {
    const uint32_t rows = 4;
    for (uint32_t i = 0; i < rows; ++i) Add(0, "a rather long node text");
    win->EnsureLayout();
    const int32_t contentWidth = win->ContentBuffer()->GetWidth();
    const struct {
        int32_t widthLess;  // than the content plus the gutters
        int32_t height;
        bool horizontal, vertical;
    } cases[] = {
        {0, 200, false, false},
        {1, 200, true, false},
        {1, int32_t(rows * kRowHeight) + 6, true, true},  // the rows just fit without the bar
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.height);
        win->SetSize(contentWidth + 6 - k.widthLess, k.height);
        win->EnsureLayout();
        EXPECT_EQ(win->HasHorizontalScrollbar(), k.horizontal);
        EXPECT_EQ(win->HasVerticalScrollbar(), k.vertical);
        if (!k.horizontal) continue;
        int32_t min = -1, max = -1;
        win->HorizontalScrollbar()->GetMinMax(&min, &max);
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, k.widthLess + (k.vertical ? int32_t(win->ScrollbarThickness()) : 0));
        cIKRWin* bar = win->HorizontalScrollbar()->GetWindow();
        EXPECT_EQ(bar->GetTop(), k.height - int32_t(win->ScrollbarThickness()));
        EXPECT_EQ(bar->GetParent(), win);
    }
}

TEST_F(TreeView, EnsureNodeVisibleExpandsAndReportsEachCollapsedAncestor) {
    const uint32_t a = Add(0, "a"), b = Add(a, "b"), c = Add(b, "c");
    for (int i = 0; i < 10; ++i) Add(0, "filler");
    sink->reports.clear();
    EXPECT_FALSE(tree->IsNodeVisible(c));
    ASSERT_TRUE(tree->EnsureNodeVisible(c));
    EXPECT_EQ(sink->reports, (std::vector<Report>{{Tree::kMessageExpanded, a}, {Tree::kMessageExpanded, b}}));
    EXPECT_TRUE(tree->IsNodeVisible(c));
    EXPECT_FALSE(tree->EnsureNodeVisible(0));  // the root has no row while it is not displayed
    // A row below the shown ones scrolls into view at the bottom.
    const uint32_t last = Add(0, "last");
    ASSERT_TRUE(tree->EnsureNodeVisible(last));
    EXPECT_TRUE(tree->IsNodeVisible(last));
    EXPECT_EQ(win->FirstRow() + win->FitRows() - 1, uint32_t(win->FindNodeConst(last)->row));
}

TEST_F(TreeView, AnyNegativeWheelStepScrollsOneRow) {
    for (int i = 0; i < 30; ++i) Add(0, "row");
    win->EnsureLayout();
    ASSERT_TRUE(win->HasVerticalScrollbar());
    for (int32_t delta : {-1, -120, -1000000}) {
        win->OnMouseWheel(0, 0, 0, delta);
        EXPECT_EQ(win->FirstRow(), 1u) << delta;
        win->OnMouseWheel(0, 0, 0, 120);
        EXPECT_EQ(win->FirstRow(), 0u) << delta;
    }
    win->OnMouseWheel(0, 0, 0, 1);
    EXPECT_EQ(win->FirstRow(), 0u);
}

// The minus of an expand box: box 9 a four-pixel line from x + 2 to x + 6, box 8 three pixels.
TEST_F(TreeView, ExpandBoxMinusSpansFollowTheBoxSize) {
    tree->SetStyle(kKRTreeNodeIcons, false);
    const uint32_t a = Add(0, "a", true);
    Add(a, "a1");
    const struct {
        uint32_t box;
        std::string row;  // the box's middle row, # for line pixels
    } cases[] = {{9, "#.####..#"}, {8, "#.###..#"}};
    for (const auto& k : cases) {
        ASSERT_TRUE(tree->SetBoxSize(k.box));
        PaintScreen(0xff000000);
        const cKRWinTreeView::sNode* node = win->FindNodeConst(a);
        ASSERT_TRUE(node->boxValid);
        EXPECT_EQ(node->boxRect, (cKRRect{0, int32_t(kRowHeight - k.box) / 2, int32_t(k.box),
                                          int32_t(kRowHeight - k.box) / 2 + int32_t(k.box)}));
        cITovBuffer* content = win->ContentBuffer();
        const int32_t middle = node->boxRect.top + int32_t(k.box / 2);
        std::string row;
        for (int32_t x = 0; x < int32_t(k.box); ++x) {
            uint8_t r = 0, g = 0, b = 0;
            content->UnpackRGB(content->GetPixel(x, middle), &r, &g, &b);
            row += r == 0 && g == 0 && b == 0 ? '#' : '.';
        }
        EXPECT_EQ(row, k.row) << "box " << k.box;
    }
}

TEST_F(TreeView, StandardIconsAreFilledSquaresAndDownwardTriangles) {
    const struct {
        uint32_t index;
        std::vector<int32_t> rowWidths;  // ink pixels of rows 0, 5 and 10
        uint8_t red, blue;
    } cases[] = {
        {0, {11, 11, 11}, 0, 150}, {1, {11, 11, 11}, 220, 0}, {2, {11, 5, 1}, 0, 150}, {3, {11, 5, 1}, 220, 0}};
    for (const auto& k : cases) {
        cITovBuffer* icon = nullptr;
        cKRRect rect;
        ASSERT_TRUE(tree->GetIcon(k.index, &icon, &rect));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(rect, (cKRRect{0, 0, 11, 11}));
        std::vector<int32_t> widths;
        for (int32_t y : {0, 5, 10}) {
            int32_t ink = 0;
            for (int32_t x = 0; x < 11; ++x) {
                uint8_t r = 0, g = 0, b = 0;
                icon->UnpackRGB(icon->GetPixel(x, y), &r, &g, &b);
                ink += r == k.red && g == 0 && b == k.blue && !icon->IsColorKeyPixel(x, y);
            }
            widths.push_back(ink);
        }
        EXPECT_EQ(widths, k.rowWidths) << "icon " << k.index;
    }
}

}  // namespace
