#pragma once
// Shared pieces of the tree view's tests: a parent that writes down what the tree reports,
// a tree on it with DejaVu Sans as the house font, and a key source whose keys the test holds.
#include "controls/KRWinTreeView.h"
#include "controls/tests/DrawingControlFixture.h"
#include "platform/KeyboardState.h"

#include <set>
#include <string>
#include <vector>

namespace treetest {

using Tree = cIKRWinTreeView;

// One report of the tree: its kind and the node it names (0 for a selection change).
struct Report {
    uint32_t kind;
    uint32_t node;
    friend bool operator==(const Report&, const Report&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << std::hex << "{" << r.kind << ", " << std::dec << r.node << "}";
}

class TreeSink : public TestWin {
public:
    bool DoMessage(cKRMessage* m) override {
        if (!m || m->type < Tree::kMessageSelectionChanged || m->type > Tree::kMessageDropped)
            return TestWin::DoMessage(m);
        switch (m->type) {
            case Tree::kMessageMayDrag: *reinterpret_cast<bool*>(m->param2) = allowDrag; break;
            case Tree::kMessageRightClick:
            case Tree::kMessagePressed: reports.push_back({m->type, uint32_t(m->param1)}); break;
            case Tree::kMessageDropped: drops.push_back({uint32_t(m->param2), uint32_t(m->param3)}); break;
            default: reports.push_back({m->type, uint32_t(m->param2)}); break;
        }
        return true;
    }
    size_t Count(uint32_t kind) const {
        size_t n = 0;
        for (const Report& r : reports) n += r.kind == kind;
        return n;
    }
    std::vector<Report> reports;
    // Target node and position of each drop.
    std::vector<std::pair<uint32_t, uint32_t>> drops;
    bool allowDrag = true;
};

class HeldKeys final : public platform::KeySource {
public:
    HeldKeys() { platform::SetKeySource(this); }
    ~HeldKeys() override { platform::SetKeySource(nullptr); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;
    bool IsKeyDown(uint32_t key) override { return down.count(key) != 0; }
    bool IsKeyToggled(uint32_t) override { return false; }
    bool AreMouseButtonsSwapped() override { return false; }
    std::set<uint32_t> down;
};

class TreeFixture : public controltest::ControlFixture {
protected:
    static constexpr cKRRect kTreeArea{10, 10, 210, 110};
    static constexpr uint32_t kRowHeight = 16;

    void SetUp() override {
        controltest::ControlFixture::SetUp();
        font = OpenDejaVu(12);
        ASSERT_TRUE(font);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
        sink = Add<TreeSink>({0, 0, 400, 400});
        tree = MakeControl<Tree>(kTreeArea, sink);
        ASSERT_NE(tree, nullptr);
        win = static_cast<cKRWinTreeView*>(tree->GetWin());
        tree->SetRowHeight(kRowHeight);
        // No two presses count as one unless a test says so.
        controls->SetDoubleClickInterval(0);
    }
    void TearDown() override {
        font.Reset();
        controltest::ControlFixture::TearDown();
    }

    // A child of the parent, last, collapsed unless stated.
    uint32_t Add(uint32_t parent, const char* text, bool expanded = false) {
        const int32_t id = tree->AddNodeWithData(parent, kKRTreeLast, text, 0);
        EXPECT_GE(id, 0) << text;
        if (expanded) tree->SetExpanded(uint32_t(id), true);
        return uint32_t(id);
    }
    using controltest::ControlFixture::Add;

    std::vector<std::string> ChildTexts(uint32_t id) {
        std::vector<uint32_t> ids(tree->GetChildCount(id));
        if (!ids.empty()) tree->GetChildIds(id, ids.data());
        std::vector<std::string> texts;
        for (uint32_t child : ids) texts.emplace_back(tree->GetNodeText(child).CStr());
        return texts;
    }
    std::vector<uint32_t> Selected() {
        std::vector<uint32_t> ids(tree->GetSelectedCount());
        if (!ids.empty()) tree->GetSelectedIds(ids.data());
        return ids;
    }
    // Window-local point in the middle of a row's text (after a drawing placed it).
    std::pair<int32_t, int32_t> TextPoint(uint32_t id) {
        PaintScreen(0xff000000);
        const cKRWinTreeView::sNode* node = win->FindNodeConst(id);
        EXPECT_TRUE(node && node->textValid) << id;
        if (!node) return {0, 0};
        const cKRRect r = node->textRect;
        uint32_t gx = 0, gy = 0;
        tree->GetGutters(&gx, &gy);
        return {(r.left + r.right) / 2 + int32_t(gx) - win->HorizontalOffset(), (r.top + r.bottom) / 2 + int32_t(gy)};
    }
    void Press(uint32_t kind, std::pair<int32_t, int32_t> at) {
        cKRWinMessage m = Mouse(kind, at.first, at.second);
        win->DoMessage(&m);
    }
    void PressKey(uint32_t key) {
        cKRWinMessage m = Key(kKRWinKeyDown, key);
        win->DoMessage(&m);
    }

    cKRAutoRef<cIKRFont> font;
    TreeSink* sink = nullptr;
    Tree* tree = nullptr;
    cKRWinTreeView* win = nullptr;
};

}  // namespace treetest
