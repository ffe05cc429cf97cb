// The test-service control window over a manager the test plays: its lines, its buttons
// and the quarter-second refresh.
#include "controls/IKRWinListBox.h"
#include "framework/com/IKRTestServiceManager.h"
#include "windows/IKRWinBtn.h"
#include "inspector/KRSpyMarker.h"
#include "inspector/KRSpyWin.h"
#include "inspector/tests/SpyFixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

using spytest::InspectorFixture;

// Test services by name with their state; records what the window asks of it.
class FakeServices final : public cIKRTestServiceManager {
public:
    // Both accepted ids get the same pointer, and each answer takes a reference the caller must
    // release. A refused id leaves *out untouched and takes no reference.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        *out = static_cast<cIKRTestServiceManager*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count is kept in a local because mRefCount no longer exists once the object has
        // deleted itself.
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    void ResetNames() override { mNext = 0; }
    // Walks order with a cursor that stays at the end until ResetNames. The list is read live, so
    // a test that replaces order sees the new names on the next walk.
    bool NextName(cKRString* out) override {
        if (mNext >= order.size()) return false;
        *out = cKRString(order[mNext++].c_str());
        return true;
    }
    // A name missing from running counts as stopped; the lookup adds it to the map as false.
    bool IsRunning(const char* name) override { return running[name]; }
    // A service without a recorded result answers -1. The count check comes first so that asking
    // does not add an entry with result 0.
    int32_t GetResult(const char* name) override { return results.count(name) ? results[name] : -1; }
    bool Start(const char* name) override {
        calls.push_back(std::string("start ") + name);
        return running[name] = true;
    }
    bool Stop(const char* name) override {
        calls.push_back(std::string("stop ") + name);
        running[name] = false;
        return true;
    }
    bool RunAll() override {
        calls.push_back("all");
        return true;
    }

    std::vector<std::string> order;
    std::map<std::string, bool> running;
    std::map<std::string, int32_t> results;
    std::vector<std::string> calls;

private:
    // Private, so the object must live on the heap and ends through Release; a test cannot delete
    // it or put it on the stack.
    ~FakeServices() override = default;
    uint32_t mRefCount = 0;
    size_t mNext = 0;
};

class SpyServiceWindow : public InspectorFixture {
protected:
    void SetUp() override {
        InspectorFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses root.
        if (HasFatalFailure()) return;
        services = new FakeServices;
        services->order = {"Paths", "Network", "Fonts"};
        services->results = {{"Paths", 1}, {"Network", 0}};
        // Paths and Network are left out and so start as stopped. Fonts runs but has no result,
        // which covers the -1 case.
        services->running = {{"Fonts", true}};
        cKRAutoRef<cIKRWin> made;
        ASSERT_TRUE(KRCreateInstance(cKRSpyWin::kCLSID, made.Receive()));
        // made releases its reference when SetUp ends. The raw window pointer then relies on root
        // keeping the child added below.
        window = static_cast<cKRSpyWin*>(made.Get());
        ASSERT_TRUE(root->AddChild(window));
        // Comes after the services are filled: the first test reads the lines without asking for a
        // refresh.
        window->SetManager(services.Get());
    }
    void TearDown() override {
        services.Reset();
        InspectorFixture::TearDown();
    }
    // Sends the window the command an activated button would send, so a test needs neither mouse
    // input nor the button's position.
    void Press(uint32_t id) { window->SendMessage(window, kKRWinCommand, cIKRWinBtn::kMessageActivated, id, 0); }
    // Cuts the chosen line to its first seven characters, the length of "Network". With a name of
    // another length the result would carry part of the line after it or lose letters.
    std::string Selected() {
        const int32_t index = window->List()->GetSelection();
        return index < 0 ? std::string() : window->Lines()[size_t(index)].substr(0, 7);
    }

    cKRAutoRef<FakeServices> services;
    cKRSpyWin* window = nullptr;
};

TEST_F(SpyServiceWindow, ListsEachServiceWithItsStateAndResult) {
    EXPECT_STREQ(window->GetCaption(), "Test Service Control Center");
    // The area is 480 wide and 214 high. The edges checked below leave a margin of 8: 480 - 8 =
    // 472 on the right, 214 - 8 = 206 at the bottom.
    EXPECT_EQ(*window->Area(), (cKRRect{16, 16, 496, 230}));
    EXPECT_TRUE(KRSpyIsMarked(window));
    // The lines keep the manager's own order; sorted by name, Fonts would come first.
    EXPECT_EQ(window->Lines(), (std::vector<std::string>{KRSpyServiceLine("Paths", false, 1),
                                                          KRSpyServiceLine("Network", false, 0),
                                                          KRSpyServiceLine("Fonts", true, -1)}));
    // The buttons sit on one row above y = 206, "Done" against the right edge.
    cIKRWin* done = window->FindChild(cKRSpyWin::kDoneID);
    cIKRWin* start = window->FindChild(cKRSpyWin::kStartID);
    ASSERT_TRUE(done && start);
    EXPECT_EQ(done->GetRight(), 472);
    EXPECT_EQ(start->GetLeft(), 8);
    EXPECT_EQ(start->GetBottom(), 206);
    // The buttons' top is 206 minus their height, and the list ends 8 above that, which gives 198
    // minus the height.
    EXPECT_EQ(window->List()->GetWin()->GetBottom(), 198 - start->GetHeight());
}

// The cases share one window and one set of services, so their order matters: the third expects no
// call because the second has already started Paths.
TEST_F(SpyServiceWindow, StartAndStopActOnTheChosenServiceOnlyWhenItsStateAllows) {
    struct Case {
        int32_t selection;
        uint32_t button;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, cKRSpyWin::kStopID, {}},                  // Paths is not running
        {0, cKRSpyWin::kStartID, {"start Paths"}},
        {0, cKRSpyWin::kStartID, {}},                 // now it is
        {2, cKRSpyWin::kStopID, {"stop Fonts"}},
        {-1, cKRSpyWin::kStartID, {}},                // nothing chosen
        {-1, cKRSpyWin::kAllID, {"all"}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the comparison sees just the calls this press made.
        services->calls.clear();
        window->List()->SetSelection(c.selection, false);
        Press(c.button);
        EXPECT_EQ(services->calls, c.calls) << c.selection << " " << c.button;
    }
    // The test never calls Refresh, so the line can show Paths as running only if the window
    // updated it by itself after a press.
    EXPECT_EQ(window->Lines()[0], KRSpyServiceLine("Paths", true, 1));
}

TEST_F(SpyServiceWindow, TheSelectionFollowsItsServiceThroughARefresh) {
    // Index 1 is Network. The new order moves it to index 2, so keeping the old index would select
    // Audio. Once Network is gone from the list, the selection must be dropped and not passed to a
    // neighbour.
    window->List()->SetSelection(1, false);
    services->order = {"Fonts", "Audio", "Network"};
    window->Refresh();
    EXPECT_EQ(Selected(), "Network");
    services->order = {"Fonts"};
    window->Refresh();
    EXPECT_EQ(window->List()->GetSelection(), -1);
}

TEST_F(SpyServiceWindow, TicksRefreshEveryQuarterSecond) {
    services->order.push_back("Late");
    // 100 ms is short of the refresh interval, so this tick must leave the old three lines
    // although the manager already lists four services. Adding a whole kRefreshMs then passes the
    // interval, however the first tick was counted.
    now += 100;
    manager->SendTicks();
    EXPECT_EQ(window->Lines().size(), 3u);
    now += cKRSpyWin::kRefreshMs;
    manager->SendTicks();
    EXPECT_EQ(window->Lines().size(), 4u);
}

TEST_F(SpyServiceWindow, DoneClosesAndDraggingMovesTheWindow) {
    // The window's top is at 16, so y = 18 is two pixels inside it. The pointer then moves by 10
    // and 20, and each edge must move by the same: 16 + 10 = 26, 16 + 20 = 36, 496 + 10 = 506 and
    // 230 + 20 = 250.
    cKRWinMessage down = Mouse(kKRWinLeftDown, 300, 18);  // between the list and the top edge
    manager->ProcessMouseMessage(&down);
    EXPECT_TRUE(window->TestFlag(cKRSpyWin::kDragging));
    cKRWinMessage move = Mouse(kKRWinMouseMove, 310, 38, kKRWinModLeftButton);
    manager->ProcessMouseMessage(&move);
    cKRWinMessage up = Mouse(kKRWinLeftUp, 310, 38);
    manager->ProcessMouseMessage(&up);
    EXPECT_EQ(*window->Area(), (cKRRect{26, 36, 506, 250}));
    EXPECT_FALSE(window->TestFlag(cKRSpyWin::kDragging));
    EXPECT_EQ(manager->GetCapture(), nullptr);

    Press(cKRSpyWin::kDoneID);
    // The child count is checked after delivery and the deletion flush, when the close has run its
    // course. From here on the fixture's window pointer must not be used.
    Deliver();
    manager->FlushDeletions();
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(SpyServiceWindow, WithoutAManagerTheListIsEmpty) {
    cKRAutoRef<cIKRWin> made;
    ASSERT_TRUE(KRCreateInstance(cKRSpyWin::kCLSID, made.Receive()));
    ASSERT_TRUE(root->AddChild(made.Get()));
    EXPECT_TRUE(static_cast<cKRSpyWin*>(made.Get())->Lines().empty());
    // No expectation follows: the test passes if a command that needs the manager returns normally
    // without one.
    static_cast<cKRSpyWin*>(made.Get())->SendMessage(made.Get(), kKRWinCommand, cIKRWinBtn::kMessageActivated,
                                                     cKRSpyWin::kAllID, 0);
}

}  // namespace
