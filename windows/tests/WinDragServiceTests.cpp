/*
 * Feeds made-up mouse and key messages to the window manager and checks what the drag service
 * tells the windows. The test windows write into one shared list, so the order across windows is
 * checked too. A press on a registered source makes a drag pending, and enough movement starts it.
 * Later moves notify the window under the cursor and then the source, until a release or Escape
 * ends the drag. The table cases share one service and one set of windows, so each must leave no
 * drag or capture behind.
 */
#include "windows/KRWinDragService.h"
#include "windows/tests/WinTestSupport.h"

#include <map>

namespace {

// Also serves as the filter for the window handlers: a message type missing here is left unhandled
// and not noted.
const std::map<uint32_t, std::string> kNotificationNames = {
    {cIKRWinDragService::kMessageDragStarted, "started"}, {cIKRWinDragService::kMessageDragEnter, "enter"},
    {cIKRWinDragService::kMessageDragOver, "over"},       {cIKRWinDragService::kMessageDragLeave, "leave"},
    {cIKRWinDragService::kMessageDrop, "drop"},           {cIKRWinDragService::kMessageDragCancel, "cancel"},
};

// Windows S (the registered source), A and B side by side, and C under D where they overlap.
class DragService : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        if (HasFatalFailure()) return;
        cKRAutoRef<cIKRSystemService> made;
        ASSERT_TRUE(KRQueryInterface(cKRWinDragService::Create(), made.Receive()));
        // A plain pointer to the concrete class, needed for GetDragWindow. The reference that
        // keeps the object alive is the one in system.
        service = static_cast<cKRWinDragService*>(static_cast<cIKRSystemService*>(made.Get()));
        ASSERT_TRUE(made->QueryInterface(cIKRWinDragService::kIID, reinterpret_cast<void**>(drag.Receive())));
        system = made;
        ASSERT_TRUE(system->Init());
        // The order matters: D is added after C and so wins where they overlap, from 250 to 300 on
        // both axes.
        for (auto& [name, area] : std::vector<std::pair<std::string, cKRRect>>{
                 {"S", {20, 20, 120, 120}},
                 {"A", {200, 20, 300, 120}},
                 {"B", {320, 20, 420, 120}},
                 {"C", {200, 200, 300, 300}},
                 {"D", {250, 250, 350, 350}}}) {
            TestWin* window = Add(area);
            // The name is copied into the handler because the vector it comes from is gone once
            // the loop ends.
            window->onMessage = [this, name = name](cKRWinMessage* m) {
                auto it = kNotificationNames.find(m->type);
                if (it == kNotificationNames.end()) return false;
                notes.push_back(name + " " + it->second);
                // The first parameter of a notification is the address of the service's own drag
                // record.
                EXPECT_EQ(reinterpret_cast<sKRWinDragRecord*>(m->param1), drag->GetDragRecord());
                return true;
            };
            windows[name] = window;
        }
        // A first registration returns false. Registering the same window again returns true.
        EXPECT_FALSE(drag->SetDragSource(windows["S"], true));
    }
    void TearDown() override {
        // Shut down while the windows still exist, before the base TearDown. It is null when SetUp
        // stopped early.
        if (system) system->Shutdown();
        drag.Reset();
        system.Reset();
        WinFixture::TearDown();
    }

    void Mouse(uint32_t kind, int32_t x, int32_t y) {
        // The upper half of the last word holds the buttons. The left one is set for a press or a
        // move and clear for a release, as it would be while dragging.
        cKRWinMessage message{kind, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)),
                              uintptr_t(kind == kKRWinLeftDown || kind == kKRWinMouseMove ? uint32_t(kKRWinModLeftButton) : 0u)
                                  << 16};
        manager->ProcessMouseMessage(&message);
    }
    void Key(uint32_t key) {
        cKRWinMessage message{kKRWinKeyDown, key, 0, 1};
        manager->ProcessKeyMessage(&message);
    }

    cKRAutoRef<cIKRSystemService> system;
    cKRAutoRef<cIKRWinDragService> drag;
    cKRWinDragService* service = nullptr;
    std::map<std::string, TestWin*> windows;
    std::vector<std::string> notes;
};

struct sStep {
    char action;  // d down, m move, u up, k key (x is the key)
    int32_t x, y;
};

struct sDragCase {
    const char* name;
    std::vector<sStep> steps;
    std::vector<std::string> notes;
    // Also true for a drag that is still pending, because IsDragging does not wait for the start.
    bool draggingAfter;
};

// Movement is measured from the press at (50, 50). Going to (53, 47) is three pixels on each axis
// and stays pending, while (50, 54) is four on one axis and starts the drag. The starting move
// sends "started" alone; enter and over come with the next one. For each event the target hears
// before the source. A change of target sends leave to the old one before enter to the new one,
// and a drop sends no leave.
const sDragCase kDragCases[] = {
    {"press and release without moving", {{'d', 50, 50}, {'u', 50, 50}}, {}, false},
    {"three pixels keep the drag pending", {{'d', 50, 50}, {'m', 53, 47}}, {}, true},
    {"four pixels start it", {{'d', 50, 50}, {'m', 50, 54}}, {"S started"}, true},
    {"release while pending", {{'d', 50, 50}, {'m', 52, 52}, {'u', 52, 52}}, {}, false},
    {"escape while pending", {{'d', 50, 50}, {'m', 52, 50}, {'k', 27, 0}}, {}, false},
    {"escape after the start",
     {{'d', 50, 50}, {'m', 60, 50}, {'m', 250, 50}, {'k', 27, 0}},
     {"S started", "A enter", "S enter", "A over", "S over", "A cancel", "S cancel"},
     false},
    {"from A to B",
     {{'d', 50, 50}, {'m', 60, 50}, {'m', 250, 50}, {'m', 350, 50}},
     {"S started", "A enter", "S enter", "A over", "S over", "A leave", "S leave", "B enter", "S enter", "B over",
      "S over"},
     true},
    {"over empty ground only the source hears",
     {{'d', 50, 50}, {'m', 60, 50}, {'m', 160, 50}},
     {"S started", "S over"},
     true},
    {"the later of two overlapping windows wins",
     {{'d', 50, 50}, {'m', 60, 50}, {'m', 275, 275}},
     {"S started", "D enter", "S enter", "D over", "S over"},
     true},
    {"release over B drops there",
     {{'d', 50, 50}, {'m', 60, 50}, {'m', 350, 50}, {'u', 350, 50}},
     {"S started", "B enter", "S enter", "B over", "S over", "B drop", "S drop"},
     false},
};

TEST_F(DragService, InputDrivesTheNotifications) {
    for (const sDragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        for (const sStep& step : c.steps) {
            switch (step.action) {
                case 'd': Mouse(kKRWinLeftDown, step.x, step.y); break;
                case 'm': Mouse(kKRWinMouseMove, step.x, step.y); break;
                case 'u': Mouse(kKRWinLeftUp, step.x, step.y); break;
                case 'k': Key(uint32_t(step.x)); break;
            }
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(drag->IsDragging(), c.draggingAfter);
        if (!c.draggingAfter) {
            const sKRWinDragRecord* record = drag->GetDragRecord();
            // Ending a drag empties the record, whether it ended by release, by Escape or before
            // it started.
            EXPECT_EQ(record->kind, 0u);
            EXPECT_FALSE(record->source);
            EXPECT_FALSE(record->target);
        }
        // Leave no drag and no capture for the next case.
        drag->CancelDrag();
        EXPECT_EQ(manager->GetCapture(), nullptr);
    }
}

TEST_F(DragService, TheRecordCarriesTheSourceAndTheCursor) {
    Mouse(kKRWinLeftDown, 50, 60);
    const sKRWinDragRecord* record = drag->GetDragRecord();
    EXPECT_EQ(record->kind, cIKRWinDragService::kDragKindWindow);
    EXPECT_EQ(record->format, cIKRWinDragService::kDragFormatLeftButton);
    EXPECT_EQ(record->source.Get(), windows["S"]);
    EXPECT_EQ(record->data.GetComponentRaw(), static_cast<cIKRUnknown*>(windows["S"]));
    // The grab point is relative to the source: (50, 60) less the corner of S at (20, 20) gives
    // (30, 40).
    EXPECT_EQ(std::pair(record->grabX, record->grabY), std::pair(30, 40));
    EXPECT_EQ(record->pending, 1);
    // This move only starts the drag. The next one finds the target.
    Mouse(kKRWinMouseMove, 70, 60);
    Mouse(kKRWinMouseMove, 250, 70);
    EXPECT_EQ(std::pair(record->cursorX, record->cursorY), std::pair(250, 70));
    EXPECT_EQ(record->target.Get(), windows["A"]);
    // The drag's own window holds both capture and focus, which is how moves over other windows
    // and the Escape key reach the service.
    EXPECT_EQ(manager->GetCapture(), service->GetDragWindow());
    EXPECT_EQ(manager->GetFocus(), service->GetDragWindow());
}

TEST_F(DragService, RegisteringTwiceHooksOnce) {
    TestWin* other = Add({500, 20, 600, 120});
    EXPECT_FALSE(drag->SetDragSource(other, true));
    EXPECT_TRUE(drag->SetDragSource(other, true));
    // One removal undoes both registrations, so the press below prepares no drag. Removing again
    // still returns true.
    EXPECT_TRUE(drag->SetDragSource(other, false));
    EXPECT_TRUE(drag->SetDragSource(other, false));
    Mouse(kKRWinLeftDown, 550, 50);
    EXPECT_FALSE(drag->IsDragging());
    // Registration by id looks among the root's descendants.
    other->SetId(0x1234);
    EXPECT_FALSE(drag->SetDragSourceById(0x1234, nullptr, true));
    // The result is false for the known and the unknown id alike, so the press below is what shows
    // that the first call registered the window.
    EXPECT_FALSE(drag->SetDragSourceById(0x9999, nullptr, true));
    Mouse(kKRWinLeftDown, 550, 50);
    EXPECT_TRUE(drag->IsDragging());
}

TEST_F(DragService, AStoppedServiceRefusesAndUnhooks) {
    ASSERT_TRUE(system->Shutdown());
    EXPECT_FALSE(drag->StartDrag(nullptr, 0));
    EXPECT_FALSE(drag->CancelDrag());
    EXPECT_FALSE(drag->Drop());
    EXPECT_FALSE(drag->SetDragSource(windows["A"], true));
    // S was registered in SetUp, so a press that prepares nothing shows that the shutdown took its
    // hook away.
    Mouse(kKRWinLeftDown, 50, 50);
    EXPECT_FALSE(drag->IsDragging());
}

TEST_F(DragService, ANotificationToADeletedTargetIsSkipped) {
    Mouse(kKRWinLeftDown, 50, 50);
    Mouse(kKRWinMouseMove, 60, 50);
    Mouse(kKRWinMouseMove, 250, 50);
    notes.clear();
    manager->DeleteWindow(windows["A"]);
    // Completes the deletion, so the target is really gone when Escape asks for the cancel
    // notifications.
    manager->FlushDeletions();
    Key(27);
    // "A cancel" is missing, yet the source still hears of the end.
    EXPECT_EQ(notes, (std::vector<std::string>{"S cancel"}));
}

}  // namespace
