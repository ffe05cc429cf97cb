// Dragging the selected nodes of a tree view: the drag runs the window manager's modal loop
// around the drag picture; the test moves the pointer and lets go from inside the loop.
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

    // Drags the nodes (selected first) from over the start row and lets go with the pointer
    // at the tree point; answers whether the drag ran.
    bool Drag(std::vector<uint32_t> nodes, int32_t startRow, int32_t x, int32_t y) {
        tree->SetStyle(kKRTreeMultiSelect, true);
        tree->DeselectAll();
        for (uint32_t id : nodes) tree->Select(id, false);
        PaintScreen(0xff000000);
        sink->drops.clear();
        bool ran = false;
        step = [&] {
            ran = manager->IsModalActive();
            cIKRWin* picture = manager->GetCapture();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->GetHeight(), int32_t(nodes.size() * kRowHeight));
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
        ASSERT_TRUE(Drag({c}, 3, 20, RowTop(k.row) + k.within));
        EXPECT_EQ(sink->drops, (std::vector<std::pair<uint32_t, uint32_t>>{k.drop}));
        // The dragged nodes are selected again; the tree moved nothing itself.
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{c}));
        EXPECT_EQ(tree->GetParentId(c), 0);
        EXPECT_FALSE(win->IsDropBetween());
    }
    // Moving the node as reported puts it where it was dropped.
    ASSERT_TRUE(Drag({c}, 3, 20, RowTop(3) + 1));
    ASSERT_EQ(sink->drops.size(), 1u);
    ASSERT_TRUE(tree->MoveNode(c, sink->drops[0].first, int32_t(sink->drops[0].second)));
    EXPECT_EQ(ChildTexts(0), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(TreeDrag, OverTheDraggedNodesOrUnderThemNothingIsDropped) {
    const struct {
        const char* what;
        std::vector<uint32_t> dragged;
        int32_t startRow, row;
    } cases[] = {
        {"onto itself", {c}, 3, 4},
        {"onto its own child", {a}, 3, 1},
        {"onto one of two dragged", {a2, b}, 4, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(Drag(k.dragged, k.startRow, 20, RowTop(k.row) + 9));
        EXPECT_TRUE(sink->drops.empty());
        // Nothing is selected after a drag that found no target.
        EXPECT_TRUE(Selected().empty());
    }
}

TEST_F(TreeDrag, TheTargetDecidesWhetherADragStarts) {
    sink->allowDrag = false;
    tree->Select(c, true);
    cKRWinMessage move = Mouse(kKRWinMouseMove, 20, RowTop(3) + 8, kKRWinModLeftButton);
    EXPECT_FALSE(win->DoMessage(&move));
    // Without the left button, or over a selected node, nobody is asked.
    sink->allowDrag = true;
    for (const auto& [y, modifiers] : {std::pair{RowTop(3) + 8, 0u}, std::pair{RowTop(4) + 8, uint32_t(kKRWinModLeftButton)}}) {
        cKRWinMessage m = Mouse(kKRWinMouseMove, 20, y, modifiers);
        EXPECT_FALSE(win->DoMessage(&m)) << y;
    }
    EXPECT_FALSE(manager->IsModalActive());
}

}  // namespace
