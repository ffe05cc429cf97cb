// A real drag on a private X server: xdotool presses on a registered window, moves the
// pointer onto another window and releases there; the drop reaches the target through the
// device window, the input service and the window manager.
#include "windows/KRWinDragService.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <algorithm>
#include <string>

namespace {

using namespace xservertest;
using namespace xvfbwin;

class DragOnX : public XvfbWindowFixture<WinFixture> {
protected:
    void TearDown() override {
        // Stops the service while the window manager still exists. It is null when the test ended
        // before creating it.
        if (service) service->Shutdown();
        service.Reset();
        XvfbWindowFixture<WinFixture>::TearDown();
    }
    cKRAutoRef<cIKRSystemService> service;
};

TEST_F(DragOnX, ARealDragDropsOnTheTarget) {
    ASSERT_NE(manager->GetDeviceWindow(), nullptr) << "the manager did not link the input service";
    ASSERT_TRUE(KRQueryInterface(cKRWinDragService::Create(), service.Receive()));
    ASSERT_TRUE(service->Init());
    cKRAutoRef<cIKRWinDragService> drag;
    ASSERT_TRUE(service->QueryInterface(cIKRWinDragService::kIID, drag.ReceiveVoid()));

    TestWin* source = Add({50, 50, 150, 150});
    TestWin* target = Add({400, 200, 550, 350});
    std::vector<std::string> notes;
    int32_t dropX = -1, dropY = -1;
    // The handler notes enter and drop but returns false, so it watches the messages without
    // claiming them. Over and leave are not noted.
    target->onMessage = [&](cKRWinMessage* m) {
        if (m->type == cIKRWinDragService::kMessageDrop) {
            notes.push_back("drop");
            dropX = int32_t(m->param2);
            dropY = int32_t(m->param3);
        }
        if (m->type == cIKRWinDragService::kMessageDragEnter) notes.push_back("enter");
        return false;
    };
    EXPECT_FALSE(drag->SetDragSource(source, true));

    cKRRect client;
    // Fills client with the place of the device window's client area on the X screen, which the
    // moves below need.
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";
    auto at = [&](int32_t x, int32_t y) {
        // Adds the client origin to turn window coordinates into screen ones. With --sync, xdotool
        // waits until the pointer has moved.
        return std::vector<std::string>{"mousemove", "--sync", std::to_string(client.left + x),
                                        std::to_string(client.top + y)};
    };
    std::vector<std::string> press = {"xdotool"};
    for (const auto& part : at(100, 100)) press.push_back(part);
    press.insert(press.end(), {"mousedown", "1"});
    ASSERT_EQ(RunBounded(press, nullptr), 0);
    // The press alone is enough, because a pending drag already counts as dragging.
    ASSERT_TRUE(PumpUntil([&] { return drag->IsDragging(); })) << "the press did not prepare a drag";

    // The first point is 10 pixels from the press and starts the drag, the second lies on empty
    // ground, and the third is inside the target.
    for (auto [x, y] : {std::pair(110, 110), std::pair(300, 250), std::pair(470, 280)}) {
        std::vector<std::string> move = {"xdotool"};
        for (const auto& part : at(x, y)) move.push_back(part);
        ASSERT_EQ(RunBounded(move, nullptr), 0);
        // Events are pumped until this move has reached the service. The three x values differ, so
        // an earlier move cannot satisfy the wait.
        ASSERT_TRUE(PumpUntil([&] { return drag->GetDragRecord()->cursorX == x; })) << "no move to " << x;
    }
    ASSERT_EQ(RunBounded({"xdotool", "mouseup", "1"}, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return !notes.empty() && notes.back() == "drop"; }))
        << "no drop reached the target (" << notes.size() << " notifications)";
    // One enter is expected, since just the last of the three points touches the target.
    EXPECT_EQ(notes, (std::vector<std::string>{"enter", "drop"}));
    // The drop point is in root coordinates. Relative to the target's corner at (400, 200) it
    // would be (70, 80).
    EXPECT_EQ(std::pair(dropX, dropY), std::pair(470, 280));
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

}  // namespace
