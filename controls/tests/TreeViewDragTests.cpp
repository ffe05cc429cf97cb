// Dragging the selected nodes of a tree view: the drag runs the window manager's modal loop
// around the drag picture; the test moves the pointer and lets go from inside the loop.
#include "controls/KRWinTreeDragImage.h"
#include "controls/tests/TreeViewFixture.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"

#include <functional>

using namespace treetest;

namespace {

class TreeDrag : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        // The modal loop announces its begin and end on the message server and ticks the
        // framework, as in the program.
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->Init());
        mFrameWork->SetIdleTicking(true);
        sStep = &step;
        device.queueWindow = platform::CreateWindowHandle(&TreeDrag::Procedure);
        ASSERT_NE(device.queueWindow, 0u);
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
        // a (a1, a2), b, c
        a = Add(0, "a", true);
        a1 = Add(a, "a1");
        a2 = Add(a, "a2");
        b = Add(0, "b");
        c = Add(0, "c");
    }
    void TearDown() override {
        manager->AttachDeviceWindow(nullptr);
        platform::DestroyWindowHandle(device.queueWindow);
        sStep = nullptr;
        TreeFixture::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) {
        if (sStep && *sStep && message == platform::WM_USER) (*sStep)();
        return 0;
    }

    // Top of a row in the tree's coordinates.
    static int32_t RowTop(int32_t row) { return 3 + row * int32_t(kRowHeight); }

    // Drags the nodes (selected first) from over the start node's row and lets go with the
    // pointer at the tree point; answers whether the drag ran.
    bool Drag(std::vector<uint32_t> nodes, uint32_t startNode, int32_t x, int32_t y) {
        tree->SetStyle(kKRTreeMultiSelect, true);
        tree->DeselectAll();
        for (uint32_t id : nodes) tree->Select(id, false);
        tree->EnsureNodeVisible(startNode);
        PaintScreen(0xff000000);
        const int32_t startRow = win->FindNodeConst(startNode)->row - int32_t(win->FirstRow());
        sink->drops.clear();
        bool ran = false;
        step = [&] {
            ran = manager->IsModalActive();
            cIKRWin* picture = manager->GetCapture();
            ASSERT_NE(picture, nullptr);
            // The picture holds a row per dragged node, cut to the root window.
            auto* dragImage = dynamic_cast<cKRWinTreeDragImage*>(picture);
            ASSERT_NE(dragImage, nullptr);
            ASSERT_NE(dragImage->Image(), nullptr);
            const int32_t rows = int32_t(nodes.size() * kRowHeight);
            EXPECT_EQ(dragImage->Image()->GetHeight(), std::min(rows, root->GetHeight()));
            for (uint32_t kind : {kKRWinMouseMove, kKRWinLeftUp}) {
                cKRWinMessage m = Mouse(kind, kTreeArea.left + x, kTreeArea.top + y, kKRWinModLeftButton);
                manager->ProcessMouseMessage(&m);
            }
        };
        LoopWatchdog watchdog(std::chrono::seconds(20));
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
        cKRWinMessage move = Mouse(kKRWinMouseMove, 20, RowTop(startRow) + 8, kKRWinModLeftButton);
        win->DoMessage(&move);
        platform::ClearMessageQueue();
        return ran;
    }

    static inline std::function<void()>* sStep = nullptr;
    std::function<void()> step;
    cKRAutoRef<cIKRSystemService> server;
    FakeDeviceWindow device;
    uint32_t a = 0, a1 = 0, a2 = 0, b = 0, c = 0;
};

// Rows: a 0, a1 1, a2 2, b 3, c 4.
TEST_F(TreeDrag, DropsReportTheTargetAndAPositionForMoveNode) {
    const uint32_t kFirst = uint32_t(kKRTreeFirst);
    const struct {
        const char* what;
        int32_t row, within;  // pointer: the row's top plus within
        std::pair<uint32_t, uint32_t> drop;
    } cases[] = {
        {"upper quarter of b: after its previous sibling", 3, 1, {0, a}},
        {"upper quarter of a first child: first under its parent", 1, 1, {a, kFirst}},
        {"middle of a2: first under it", 2, 9, {a2, kFirst}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(Drag({c}, b, 20, RowTop(k.row) + k.within));
        EXPECT_EQ(sink->drops, (std::vector<std::pair<uint32_t, uint32_t>>{k.drop}));
        // The dragged nodes are selected again; the tree moved nothing itself.
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{c}));
        EXPECT_EQ(tree->GetParentId(c), 0);
        EXPECT_FALSE(win->IsDropBetween());
    }
    // Moving the node as reported puts it where it was dropped.
    ASSERT_TRUE(Drag({c}, b, 20, RowTop(3) + 1));
    ASSERT_EQ(sink->drops.size(), 1u);
    ASSERT_TRUE(tree->MoveNode(c, sink->drops[0].first, int32_t(sink->drops[0].second)));
    EXPECT_EQ(ChildTexts(0), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(TreeDrag, OverTheDraggedNodesOrUnderThemNothingIsDropped) {
    const struct {
        const char* what;
        std::vector<uint32_t> dragged;
        uint32_t start;
        int32_t row;
    } cases[] = {
        {"onto itself", {c}, b, 4},
        {"onto its own child", {a}, b, 1},
        {"onto one of two dragged", {a2, b}, c, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(Drag(k.dragged, k.start, 20, RowTop(k.row) + 9));
        EXPECT_TRUE(sink->drops.empty());
        // Nothing is selected after a drag that found no target.
        EXPECT_TRUE(Selected().empty());
    }
}

// More dragged rows than the root window is high: the picture is cut to it.
TEST_F(TreeDrag, ThePictureOfManyRowsIsCutToTheRootWindow) {
    std::vector<uint32_t> many;
    for (int i = 0; i < 40; ++i) many.push_back(Add(0, "many"));
    ASSERT_GT(int32_t(many.size() * kRowHeight), root->GetHeight());
    ASSERT_TRUE(Drag(many, a, 20, RowTop(0) + 9));
    EXPECT_EQ(sink->drops, (std::vector<std::pair<uint32_t, uint32_t>>{{a, uint32_t(kKRTreeFirst)}}));
    EXPECT_EQ(Selected(), many);
}

TEST_F(TreeDrag, TheTargetDecidesWhetherADragStarts) {
    sink->allowDrag = false;
    tree->Select(c, true);
    cKRWinMessage move = Mouse(kKRWinMouseMove, 20, RowTop(3) + 8, kKRWinModLeftButton);
    EXPECT_FALSE(win->DoMessage(&move));
    // Without the left button, or over a selected node, nobody is asked.
    sink->allowDrag = true;
    const std::pair<int32_t, uint32_t> moves[] = {{RowTop(3) + 8, 0u}, {RowTop(4) + 8, kKRWinModLeftButton}};
    for (const auto& [y, modifiers] : moves) {
        cKRWinMessage m = Mouse(kKRWinMouseMove, 20, y, modifiers);
        EXPECT_FALSE(win->DoMessage(&m)) << y;
    }
    EXPECT_FALSE(manager->IsModalActive());
}

}  // namespace
