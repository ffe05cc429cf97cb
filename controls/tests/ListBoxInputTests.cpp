// The list box's keys and mouse outside drop mode: the selection keys and what they report,
// activation by Enter and by a double press, type-ahead, and the keys it passes on.
#include "controls/KRWinListBox.h"
#include "controls/tests/NotifyingControlFixture.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using List = cIKRWinListBox;

// Feeds a list box keys, characters and mouse presses, and checks what it selects and what it
// sends to its notify target. A test builds a list with MakeList, drives it through Key, Mouse,
// Click or direct calls, then reads the shared record received through Commands and Forwarded.
// MakeList empties that record last, so messages caused by filling the list do not count. Tests
// that loop over cases delete the list from root at the end of a case, so the next one starts with
// a new list.
class ListBoxInputTest : public ControlFixture {
protected:
    // count items "item 0", ... in a list ten rows high.
    cKRWinListBox* MakeList(int32_t count) {
        auto* list = new cKRWinListBox;
        list->SetFont(font);
        // The 2 extra pixels are the gutters, one above and one below the rows, so ten whole rows
        // fit. The results expected of the page keys depend on that.
        AddControl(list, {20, 20, 220, 20 + 10 * font->GetLineHeight() + 2});
        for (int32_t i = 0; i < count; ++i) list->InsertItem(("item " + std::to_string(i)).c_str(), List::kAtEnd, 0);
        received.clear();
        return list;
    }
    // The index travels in param3. Cutting it to 32 bits before the signed cast turns 0xffffffff
    // back into -1, no selection.
    std::vector<int32_t> Commands(uint32_t message) const {
        std::vector<int32_t> out;
        for (const cKRWinMessage& m : received)
            if (m.type == kKRWinCommand && m.param1 == message) out.push_back(int32_t(uint32_t(m.param3)));
        return out;
    }
    bool Forwarded(uint32_t kind, uint32_t key) const {
        for (const cKRWinMessage& m : received)
            if (m.type == kind && m.param1 == key) return true;
        return false;
    }
    // A press and release at the middle of the row.
    void Click(cKRWinListBox* list, int32_t row) {
        // Relative to the list: 1 skips the top gutter, then come the whole rows above and half a
        // row. With rows 14 high, row 2 gives 1 + 28 + 7 = 36. The row equals the item index only
        // while the list is not scrolled.
        const int32_t y = 1 + row * list->GetRowHeight() + list->GetRowHeight() / 2;
        Mouse(list, kKRWinLeftDown, 30, y);
        Mouse(list, kKRWinLeftUp, 30, y);
    }
};

// The list has 30 items with ten in view. Down with no selection takes item 0; Down on 29 and Up
// with no selection change and report nothing. Page Down from 0 reaches 19, the end of the next
// ten. Enter reports the selection although it has not changed, and activates it too.
TEST_F(ListBoxInputTest, SelectionKeysMoveAndReportEnterActivatesOtherKeysGoToTheTarget) {
    constexpr uint32_t kKeyA = 'A';
    const struct {
        uint32_t key;
        int32_t start, selection;
        std::vector<int32_t> reported;
        int32_t activated;  // the index activated, or -2 for none
        bool forwarded;
    } cases[] = {
        {cKRWinListBox::kKeyDown, 3, 4, {4}, -2, false},
        {cKRWinListBox::kKeyDown, -1, 0, {0}, -2, false},
        {cKRWinListBox::kKeyDown, 29, 29, {}, -2, false},
        {cKRWinListBox::kKeyUp, -1, -1, {}, -2, false},
        {cKRWinListBox::kKeyUp, 3, 2, {2}, -2, false},
        {cKRWinListBox::kKeyPageDown, 0, 19, {19}, -2, false},
        {cKRWinListBox::kKeyPageUp, 5, 0, {0}, -2, false},
        {cKRWinListBox::kKeyEnter, 3, 3, {3}, 3, false},
        {cKRWinListBox::kKeyEscape, 3, 3, {}, -2, true},
        {kKeyA, 3, 3, {}, -2, true},
    };
    for (const auto& c : cases) {
        cKRWinListBox* list = MakeList(30);
        // Set silently, so the starting index does not show up among the reports.
        list->SetSelection(c.start, false);
        Key(list, kKRWinKeyDown, c.key);
        SCOPED_TRACE("key " + std::to_string(c.key) + " from " + std::to_string(c.start));
        EXPECT_EQ(list->GetSelection(), c.selection);
        EXPECT_EQ(Commands(List::kMessageSelectionChanged), c.reported);
        EXPECT_EQ(Commands(List::kMessageItemActivated),
                  c.activated == -2 ? std::vector<int32_t>{} : std::vector<int32_t>{c.activated});
        EXPECT_EQ(Forwarded(kKRWinKeyDown, c.key), c.forwarded);
        // A release reaches the target for each key in the table, even where the list kept the
        // press to itself.
        Key(list, kKRWinKeyUp, c.key);
        EXPECT_TRUE(Forwarded(kKRWinKeyUp, c.key));
        root->DeleteChild(list);
    }
}

TEST_F(ListBoxInputTest, ASecondPressOnTheSameItemWithinTheIntervalActivatesOnRelease) {
    const struct {
        uint32_t interval;
        int32_t second;
        std::vector<int32_t> activated;
    } cases[] = {
        {std::numeric_limits<uint32_t>::max(), 2, {2}},
        {std::numeric_limits<uint32_t>::max(), 3, {}},
        {0, 2, {}},  // never within
    };
    for (const auto& c : cases) {
        // With the largest interval a second press counts however slowly the test runs, so the row
        // alone decides. With 0 even a quick press on the same row comes too late.
        controls->SetDoubleClickInterval(c.interval);
        cKRWinListBox* list = MakeList(5);
        Click(list, 2);
        EXPECT_EQ(Commands(List::kMessageSelectionChanged), std::vector<int32_t>{2});
        EXPECT_TRUE(Commands(List::kMessageItemActivated).empty());
        EXPECT_EQ(manager->GetCapture(), nullptr);
        Click(list, c.second);
        EXPECT_EQ(Commands(List::kMessageItemActivated), c.activated) << c.interval << " " << c.second;
        root->DeleteChild(list);
        received.clear();
    }
}

// A press below the last item takes the last; a release without the capture does nothing.
TEST_F(ListBoxInputTest, APressBelowTheItemsSelectsTheLastItem) {
    cKRWinListBox* list = MakeList(3);
    EXPECT_TRUE(Mouse(list, kKRWinLeftDown, 30, list->GetHeight() - 2));
    EXPECT_EQ(manager->GetCapture(), static_cast<cIKRWin*>(list));
    // The release lies on row 0, yet the selection stays at 2: the press made the choice, and the
    // release ends the capture.
    EXPECT_TRUE(Mouse(list, kKRWinLeftUp, 30, 5));
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_FALSE(Mouse(list, kKRWinLeftUp, 30, 5));
    EXPECT_FALSE(Mouse(list, kKRWinMouseMove, 30, 5));
}

TEST_F(ListBoxInputTest, ATypedCharacterSelectsTheFirstItemBeginningWithIt) {
    auto* list = new cKRWinListBox;
    AddControl(list, {20, 20, 220, 200});
    for (const char* text : {"apple", "cherry", "banana", "cranberry"}) list->InsertItem(text, List::kAtEnd, 0);
    cKRWinMessage typed{kKRWinCharacter, 'c', 0, 1};
    EXPECT_FALSE(list->DoMessage(&typed));  // type-ahead leaves the character to others
    // Both "cherry" (1) and "cranberry" (3) begin with c; the lower index wins.
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(Commands(List::kMessageSelectionChanged), std::vector<int32_t>{1});
    // Not while the mouse is held on the list.
    manager->SetCapture(list);
    // "banana" is item 2, so a selection still at 1 shows that the character was ignored.
    typed.param1 = 'b';
    list->DoMessage(&typed);
    EXPECT_EQ(list->GetSelection(), 1);
    manager->ReleaseCapture(list);
}

TEST_F(ListBoxInputTest, PostedCommandsArriveThroughTheQueue) {
    cKRWinListBox* list = MakeList(3);
    list->SetPostCommands(true);
    list->SetSelection(1, true);
    // The selection has already changed here, but its report waits in the queue until Deliver
    // runs.
    EXPECT_TRUE(Commands(List::kMessageSelectionChanged).empty());
    Deliver();
    EXPECT_EQ(Commands(List::kMessageSelectionChanged), std::vector<int32_t>{1});
    // Without a notify target nothing is posted (a post to no window reaches every window).
    list->SetNotifyTarget(nullptr);
    EXPECT_FALSE(list->NotifySelectionChanged());
}

}  // namespace
