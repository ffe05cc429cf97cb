// The list box's items: the selection and how inserting, removing, paging and sorting move
// it, what is reported to the notify target, the hit test, colours, and the scroll bar the
// control manager makes when the rows do not fit.
#include "controls/IKRWinSlider.h"
#include "controls/KRWinListBox.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "framework/readers/KRLocaleService.h"

#include <string>
#include <vector>

namespace {

using List = cIKRWinListBox;
// Checks how a list box keeps its selection, view and reports consistent while its items change,
// and how it creates, feeds and drops its scroll bar. MakeList gives each list this id, and
// Reported expects it in the commands it picks out of the shared record received. That record is
// emptied once the list is filled, so a test sees just what its own calls caused. The scroll-bar
// tests either register ScrollbarMaker, whose RecordingScrollbar stores the values the list passes
// to it, or let the control manager supply a bar.
constexpr uint32_t kListId = 0x5150;

class ListBoxTest : public ControlFixture {
protected:
    // A list of count items "item 0", "item 1", ... (data 100 + i), rows whole rows high.
    cKRWinListBox* MakeList(int32_t count, int32_t rows = 10) {
        auto* list = new cKRWinListBox;
        list->SetId(kListId);
        list->SetFont(font);
        // The list is 200 wide, and its height is the rows plus one pixel of gutter above and
        // below. The scroll-bar and paging numbers further down are worked out from this size.
        AddControl(list, {20, 20, 220, 20 + rows * font->GetLineHeight() + 2});
        for (int32_t i = 0; i < count; ++i)
            list->InsertItem(("item " + std::to_string(i)).c_str(), List::kAtEnd, uint32_t(100 + i));
        // Inserting may report too, so the record is emptied after the last insertion.
        received.clear();
        return list;
    }
    // The selections reported, in order.
    std::vector<int32_t> Reported(uint32_t message = List::kMessageSelectionChanged) const {
        std::vector<int32_t> out;
        for (const cKRWinMessage& m : received)
            if (m.type == kKRWinCommand && m.param1 == message) {
                // Param2 names the sending list and param3 holds the index, where 0xffffffff reads
                // back as -1.
                EXPECT_EQ(m.param2, kListId);
                out.push_back(int32_t(uint32_t(m.param3)));
            }
        return out;
    }
    // The index must exist: GetItem does not clamp it, and the expectation fails when it is out of
    // range.
    static std::string Text(cKRWinListBox* list, int32_t index) {
        cKRString text;
        EXPECT_TRUE(list->GetItem(index, &text, nullptr)) << index;
        return text.ToStdString();
    }
};

// -1 is the one negative index that clears the selection; -2 and -5 are clamped to 0. With three
// items 7 becomes 2, and with no items the result is -1 whatever was asked for.
TEST_F(ListBoxTest, SelectionIsClampedAndMinusOneClears) {
    const struct {
        int32_t count, index, expected;
    } cases[] = {{3, 7, 2}, {3, -5, 0}, {3, -1, -1}, {3, -2, 0}, {3, 1, 1}, {0, 4, -1}, {0, -1, -1}};
    for (const auto& c : cases) {
        cKRWinListBox* list = MakeList(c.count);
        EXPECT_TRUE(list->SetSelection(c.index, true));
        EXPECT_EQ(list->GetSelection(), c.expected) << c.count << " items, index " << c.index;
        // The report carries the clamped index, not the requested one, and it is sent even when
        // the selection was -1 and stays -1.
        EXPECT_EQ(Reported(), std::vector<int32_t>{c.expected});
        root->DeleteChild(list);
    }
}

// Reporting does not depend on a change: a caller may ask for the report again.
TEST_F(ListBoxTest, NotifyingAnUnchangedSelectionStillReports) {
    cKRWinListBox* list = MakeList(3);
    list->SetSelection(1, true);
    list->SetSelection(1, true);
    list->SetSelection(1, false);
    // Three calls but two reports: the last one asked for none.
    EXPECT_EQ(Reported(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(list->GetSelectedData(), 101u);
}

// An insertion at or before index 3 pushes the selected item to 4, and the new index is reported.
// Negative positions count as the front, and those past the end append, which leaves the selection
// at 3 with nothing to report.
TEST_F(ListBoxTest, InsertingAtOrBeforeTheSelectionKeepsTheSelectedItem) {
    const struct {
        int32_t index, selection;
        bool reported;
    } cases[] = {{0, 4, true}, {3, 4, true}, {-7, 4, true}, {4, 3, false}, {List::kAtEnd, 3, false}, {99, 3, false}};
    for (const auto& c : cases) {
        cKRWinListBox* list = MakeList(5);
        list->SetSelection(3, false);
        EXPECT_TRUE(list->InsertItem("new", c.index, 7));
        EXPECT_EQ(list->GetItemCount(), 6);
        EXPECT_EQ(list->GetSelection(), c.selection) << "inserted at " << c.index;
        // The index may move, but it has to go on naming the same item.
        EXPECT_EQ(Text(list, list->GetSelection()), "item 3");
        EXPECT_EQ(Reported(), c.reported ? std::vector<int32_t>{c.selection} : std::vector<int32_t>{});
        root->DeleteChild(list);
    }
}

// The starting list has six items. Removing two at 1 takes a selection of 4 to 4 - 2 = 2, while a
// selection of 2 lies among the removed items and falls back to 1. Removing nine at 4 takes just
// items 4 and 5; four remain, so a selection of 5 falls to 4 and is then clamped to 3.
TEST_F(ListBoxTest, RemovingItemsMovesOrKeepsTheSelection) {
    const struct {
        int32_t selection, index, count, expected;
        bool reported;
    } cases[] = {
        {-1, 1, 2, -1, false},  // no selection stays none, silently
        {0, 1, 1, 0, false},    // before the removed ones
        {4, 1, 2, 2, true},     // after them: the same item
        {2, 1, 2, 1, true},     // among them: the first index removed
        {5, 4, 9, 3, true},     // the count cut at the end; the index clamped to the new count
        {3, 6, 1, 3, false},    // nothing to remove
    };
    for (const auto& c : cases) {
        cKRWinListBox* list = MakeList(6);
        list->SetSelection(c.selection, false);
        // This holds even for index 6, which is past the end: removing nothing counts as success.
        EXPECT_TRUE(list->RemoveItems(c.index, c.count));
        EXPECT_EQ(list->GetSelection(), c.expected) << c.selection << " after removing " << c.count << " at " << c.index;
        EXPECT_EQ(Reported(), c.reported ? std::vector<int32_t>{c.expected} : std::vector<int32_t>{});
        root->DeleteChild(list);
    }
    cKRWinListBox* list = MakeList(3);
    // Unlike InsertItem, a negative index is refused here rather than clamped.
    EXPECT_FALSE(list->RemoveItems(-1, 1));
    EXPECT_TRUE(list->RemoveItemByText("item 1"));
    EXPECT_FALSE(list->RemoveItemByText("item 1"));
    EXPECT_EQ(Text(list, 1), "item 2");
    EXPECT_TRUE(list->RemoveAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetSelection(), -1);
    // Nothing was selected in this list, so emptying it has no change to report.
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ListBoxTest, PagesMoveByAPageLessOneRow) {
    cKRWinListBox* list = MakeList(100);
    // The page numbers below hold for ten visible rows, so the test stops here if the font or
    // gutters give another count.
    ASSERT_EQ(list->GetVisibleRowCount(), 10);
    list->PageDown();
    EXPECT_EQ(list->GetSelection(), 19);
    EXPECT_EQ(list->GetTopIndex(), 10);  // rows 10 to 19
    list->PageUp();
    // The view goes back nine rows, 10 - 9 = 1, so row 10 stays visible as the bottom row and the
    // reader keeps a point of reference.
    EXPECT_EQ(list->GetTopIndex(), 1);  // rows 1 to 10
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_TRUE(Reported().empty());  // paging by itself reports nothing
    list->ScrollToBottom();
    // 100 items less the ten in view leave 90 as the highest top index; larger requests and
    // further paging stop there.
    EXPECT_EQ(list->GetTopIndex(), 90);
    list->SetTopIndex(95);
    EXPECT_EQ(list->GetTopIndex(), 90);  // the last page stays full
    list->PageDown();
    EXPECT_EQ(list->GetTopIndex(), 90);
}

// Row 0 covers y from 1 to row, because of the one-pixel top gutter, so row + 1 is the first pixel
// of row 1. Below the last item an unclamped hit gives -1 and a clamped one gives 4. Above the
// list an unclamped hit can be below -1: (-3 * row - 2) / row cuts to -3, so callers must treat
// negative results in general as no item.
TEST_F(ListBoxTest, ItemFromPointTable) {
    cKRWinListBox* list = MakeList(5);
    const int32_t row = list->GetRowHeight();
    const struct {
        int32_t y;
        bool clamp;
        int32_t expected;
    } cases[] = {{1, false, 0},           {row, false, 0},           {row + 1, false, 1},
                 {4 * row + 1, false, 4}, {5 * row + 1, false, -1},  {5 * row + 1, true, 4},
                 {-5, true, 0},           {-3 * row - 1, false, -3}, {10000, true, 4}};
    for (const auto& c : cases) EXPECT_EQ(list->ItemFromPoint(0, c.y, c.clamp), c.expected) << c.y << " " << c.clamp;
    // Without a font or an image there is no row height and no row to hit.
    list->SetFont(nullptr);
    EXPECT_EQ(list->GetRowHeight(), 0);
    EXPECT_EQ(list->GetVisibleRowCount(), 0);
    // Clamping does not help here: without a row height there is no row to fall back on, even
    // though the list has items.
    EXPECT_EQ(list->ItemFromPoint(0, 5, true), -1);
}

TEST_F(ListBoxTest, SortOrdersByTheLocaleAndSelectsTheFirstEqualText) {
    cKRAutoRef<cKRLocaleService> locale(new cKRLocaleService);
    // The locale service has to be registered and started before SetSorted, since the expected
    // order is the one the locale's comparison gives.
    ASSERT_TRUE(mFrameWork->AddSystemService(locale.Get()));
    ASSERT_TRUE(locale->Init());
    cKRWinListBox* list = MakeList(0);
    const char* texts[] = {"pear", "apple", "Fig", "kiwi", "apple", "fig"};
    // The data is the position before sorting, which lets the loop below look up the text each
    // item started with.
    for (uint32_t i = 0; i < std::size(texts); ++i) list->InsertItem(texts[i], List::kAtEnd, i);
    list->SetSelection(4, false);  // the second "apple"
    EXPECT_TRUE(list->SetSorted());
    EXPECT_TRUE(list->IsSorted());
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) sorted.push_back(Text(list, i));
    // Letter case alone is ordered as the user's locale orders it.
    const bool lowerFirst = locale->GetLocale(0)->Compare(cKRString("fig"), cKRString("Fig"), true) < 0;
    const std::vector<std::string> figs = lowerFirst ? std::vector<std::string>{"fig", "Fig"}
                                                     : std::vector<std::string>{"Fig", "fig"};
    // Letter case does not separate the words, so both spellings of fig stand together between
    // apple and kiwi; their order was read from the locale above.
    EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "apple", figs[0], figs[1], "kiwi", "pear"}));
    // Each text keeps its data.
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        uint32_t data = 0;
        list->GetItem(i, nullptr, &data);
        EXPECT_EQ(texts[data], sorted[size_t(i)]);
    }
    // The second "apple" was selected, but sorting looks the selection up again by text and takes
    // the first match, index 0. Callers that need the very same item must compare its data.
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(Reported(), std::vector<int32_t>{0});
    // Sorted once: later items are not kept in order.
    list->InsertItem("banana", List::kAtEnd, 9);
    // The list already counts as sorted, so this call leaves "banana" at index 6, where it was
    // appended.
    list->SetSorted();
    EXPECT_EQ(Text(list, 6), "banana");
}

TEST_F(ListBoxTest, ItemsAreFoundAndChangedByTextDataAndClampedIndex) {
    cKRWinListBox* list = MakeList(4);
    int32_t index = -1;
    EXPECT_TRUE(list->FindItemByText(&index, "item 2"));
    EXPECT_EQ(index, 2);
    // Text is matched with its letter case, so "Item 2" does not find "item 2".
    EXPECT_FALSE(list->FindItemByText(&index, "Item 2"));
    EXPECT_TRUE(list->SelectByData(103, false));
    EXPECT_EQ(list->GetSelection(), 3);
    EXPECT_FALSE(list->SelectByData(7, false));
    // SetItem replaces and does not append: kAtEnd is clamped to the last item, index 3. In the
    // same way -9 in the next call becomes 0.
    EXPECT_TRUE(list->SetItem("last", List::kAtEnd, 55));
    EXPECT_TRUE(list->SetItemText("first", -9));
    EXPECT_EQ(Text(list, 3), "last");
    EXPECT_EQ(Text(list, 0), "first");
    // The failed SelectByData left item 3 selected, and that item now holds the new data.
    EXPECT_EQ(list->GetSelectedData(), 55u);
    // Reading is stricter than writing: with four items, index 4 is refused instead of clamped.
    EXPECT_FALSE(list->GetItem(4, nullptr, nullptr));
    EXPECT_TRUE(list->SelectByFirstChar('f'));
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_FALSE(list->SelectByFirstChar('z'));
    list->RemoveAllItems();
    // An empty list has no item to clamp to, so even index 0 fails.
    EXPECT_FALSE(list->SetItem("x", 0, 0));
    // 0 also stands for no selection, so this value alone cannot tell it from an item whose data
    // is 0.
    EXPECT_EQ(list->GetSelectedData(), 0u);
}

// Roles 1 to 5 start from the control manager's shared colours unless set before; role 0
// has no default.
TEST_F(ListBoxTest, ColoursComeFromTheSharedColoursAndStayWithinTheSixRoles) {
    auto* list = new cKRWinListBox;
    // Set before the list joins the root, so role 2 must still read 0x123456 after the shared
    // colours are taken over.
    list->SetColor(kKRListBoxColorSelectedText, 0x123456);
    AddControl(list, {0, 0, 100, 100});
    const struct {
        uint32_t index;
        bool set;
        uint32_t rgb;
    } cases[] = {{0, false, 0},       {1, true, 0xa0a0a0}, {2, true, 0x123456},
                 {3, true, 0xc0c0c0}, {4, true, 0x404040}, {5, true, 0xc0c0c0}};
    for (const auto& c : cases) {
        // Starting from 0 shows that a failing GetColor for role 0 leaves the output alone or
        // zero.
        uint32_t rgb = 0;
        EXPECT_EQ(list->GetColor(c.index, &rgb), c.set) << c.index;
        EXPECT_EQ(rgb, c.rgb) << c.index;
    }
    // Valid roles run from 0 to 5, so 6 is the first index refused.
    EXPECT_FALSE(list->SetColor(6, 0));
    EXPECT_FALSE(list->SetDeviceColor(6, 0));
    EXPECT_FALSE(list->GetDeviceColor(0, nullptr));
    EXPECT_TRUE(list->ResetColor(3));
    EXPECT_FALSE(list->GetHighlightColor(nullptr));
    uint32_t light = 0, dark = 0;
    EXPECT_TRUE(list->GetFrameColors(&light, &dark));
    // Frame colours come back as device colours, so they are converted before the comparison, and
    // the mask drops the top byte, which is not part of the RGB value.
    EXPECT_EQ(list->DeviceColorToRGB(light) & 0xffffff, 0x404040u);
    EXPECT_EQ(list->DeviceColorToRGB(dark) & 0xffffff, 0xc0c0c0u);
    uint32_t fill = 0;
    list->GetFillColorWord(&fill);
    EXPECT_EQ(fill & 0xffffff, 0xffffffu);
    EXPECT_TRUE(list->GetSunken());
    list->SetOutline(true);
    // Outline and sunken frame exclude each other: turning one on turns the other off.
    EXPECT_FALSE(list->GetSunken());
}

// Layouts make it by class id, the control manager as its standard list.
TEST_F(ListBoxTest, ListsAreMadeByClassIdAndAsTheStandardList) {
    constexpr uint32_t kStandardListID = 0x28963e36;
    cKRAutoRef<cIKRWinListBox> byClass, standard;
    ASSERT_TRUE(KRCreateInstance(List::kCLSID, byClass.Receive()));
    ASSERT_TRUE(controls->CreateStandardControl(kStandardListID, List::kIID, standard.ReceiveVoid()));
    // The call could succeed and still leave the pointer null, which the lines below would
    // dereference.
    ASSERT_TRUE(standard);
    EXPECT_FALSE(standard->GetDropMode());
    EXPECT_TRUE(standard->GetSunken());
    EXPECT_EQ(standard->GetWin()->GetId(), 0u);
}

// --- the scroll bar ---------------------------------------------------------------------------

// A scroll bar that writes down what it is told, made by a window creator of the control
// manager.
class RecordingScrollbar final : public cKRWin, public cIKRWinScrollbar {
public:
    // The scroll-bar interface is answered here, as cKRWin is asked just for the other ids.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinScrollbar::kIID) return KRAnswerInterface<cIKRWinScrollbar>(this, out);
        return cKRWin::QueryInterface(iid, out);
    }
    // Both bases declare AddRef and Release. Sending them to cKRWin keeps one reference count,
    // whichever interface a caller holds.
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    cIKRWin* GetWindow() override { return this; }
    cIKRWinSlider* GetSlider() override { return nullptr; }
    bool SetValue(int32_t v) override {
        value = v;
        return true;
    }
    int32_t GetValue() override { return value; }
    bool SetMinMax(int32_t a, int32_t b) override {
        min = a, max = b;
        return true;
    }
    bool GetMinMax(int32_t* a, int32_t* b) override {
        *a = min, *b = max;
        return true;
    }
    bool SetDirection(int32_t d) override {
        direction = d;
        return true;
    }
    int32_t GetDirection() override { return direction; }
    bool SetPageSize(int32_t) override { return false; }
    int32_t GetPageSize() override { return 0; }
    bool SetLineSize(int32_t) override { return false; }
    int32_t GetLineSize() override { return 0; }
    bool SetLinePageCount(uint32_t a, int32_t b) override {
        lines = a, pages = b;
        return true;
    }
    bool GetLinePageCount(uint32_t* a, int32_t* b) override {
        *a = lines, *b = pages;
        return true;
    }
    bool SetImage(const cKRRect*, cITovBuffer*, uintptr_t) override { return false; }
    bool GetImage(cKRRect*, cITovBuffer**, uintptr_t*) override { return false; }
    // The bar offers no size of its own, so the width of 16 checked below does not come from it.
    bool GetPreferredSize(int32_t*, int32_t*, int32_t*, int32_t*) override { return false; }

    // Values of -1 differ from what the list should set, so a call that never came shows up as a
    // mismatch.
    int32_t value = -1, min = -1, max = -1, direction = 0, pages = -1;
    uint32_t lines = 0;
};

class ScrollbarMaker final : public cIKRWinCreator {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRWinCreator>(this, out);
    }
    // The maker lives on the test's stack, so these counts are fixed numbers and a Release never
    // deletes it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool CreateWindow(uint32_t clsid, uint32_t iid, void** out) override {
        // Requests for other classes are declined, so this maker affects scroll bars alone.
        if (clsid != cIKRWinCtrlMgr::kScrollbarCLSID) return false;
        made = new RecordingScrollbar;
        return made->QueryInterface(iid, out);
    }
    // A plain pointer that holds no reference: it is usable just as long as the list keeps its
    // bar.
    RecordingScrollbar* made = nullptr;
};

TEST_F(ListBoxTest, TheScrollbarSpansTheRowsThatDoNotFit) {
    ScrollbarMaker maker;
    ASSERT_TRUE(controls->AddCreator(&maker));
    cKRWinListBox* list = MakeList(10);
    EXPECT_EQ(list->GetVerticalScrollbar(), nullptr);  // everything fits
    // Ten rows fit, so the eleventh item brings the bar and the twelfth has to update its range.
    list->InsertItem("item 10", List::kAtEnd, 0);
    list->InsertItem("item 11", List::kAtEnd, 0);
    RecordingScrollbar* bar = maker.made;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->GetVerticalScrollbar(), static_cast<cIKRWinScrollbar*>(bar));
    EXPECT_EQ(bar->GetId(), cKRWinListBox::kVerticalScrollbarID);
    EXPECT_EQ(bar->direction, cIKRWinSlider::kVertical);
    EXPECT_EQ(bar->min, 0);
    // The range ends at the highest top index, 12 items - 10 visible rows = 2.
    EXPECT_EQ(bar->max, 2);
    EXPECT_EQ(bar->lines, 2u);
    EXPECT_EQ(bar->pages, 2);
    // In the list's own coordinates the bar takes the right-hand 16 pixels, from 184 to 200, over
    // the full height.
    EXPECT_EQ(*bar->Area(), (cKRRect{200 - 16, 0, 200, list->GetHeight()}));
    cKRRect area;
    list->GetItemArea(&area);
    // Rows end at 178: the width of 200 less the bar's 16 and a gutter of 3 on each side of the
    // item area.
    EXPECT_EQ(area, (cKRRect{3, 1, 200 - 3 - 16 - 3, list->GetHeight() - 1}));
    list->SetTopIndex(5);
    // The request for 5 is clamped to 2 before the bar is told, so list and bar agree.
    EXPECT_EQ(bar->value, 2);
    // Dragging the bar scrolls the drawing.
    bar->value = 1;
    // Writing the field sends no message; the list picks up the bar's value while painting and
    // moves its top index to match.
    PaintScreen(0xff000000);
    EXPECT_EQ(list->GetTopIndex(), 1);
    // Disabling the list disables its bar; once everything fits again the bar goes.
    list->SetFlag(kKRWinFlagEnabled, false);
    EXPECT_FALSE(bar->IsEnabled());
    // Ten items are left and fit again, so the bar goes and the top index returns from 1 to 0. The
    // pointer bar must not be used after this line.
    list->RemoveItems(0, 2);
    EXPECT_EQ(list->GetVerticalScrollbar(), nullptr);
    EXPECT_EQ(list->GetTopIndex(), 0);
    // The manager must let go of the maker before it leaves scope at the end of the test.
    controls->RemoveCreator(&maker);
}

// Without a creator the control manager's own scroll-bar maker makes the slider scroll bar;
// without the wish for one none is made.
TEST_F(ListBoxTest, TheControlManagerMakesTheScrollbarUnlessNoneIsWanted) {
    cKRWinListBox* list = MakeList(12);
    cIKRWinScrollbar* bar = list->GetVerticalScrollbar();
    ASSERT_NE(bar, nullptr);
    int32_t min = -1, max = -1;
    bar->GetMinMax(&min, &max);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(bar->GetDirection(), cIKRWinSlider::kVertical);
    list->RemoveAllItems();
    EXPECT_EQ(list->GetVerticalScrollbar(), nullptr);
    // Wanting no bar affects the display alone: the same 12 items still overflow, and
    // ScrollToBottom still reaches 12 - 10 = 2.
    list->SetScrollbars(false, false);
    for (int i = 0; i < 12; ++i) list->InsertItem("x", List::kAtEnd, 0);
    EXPECT_EQ(list->GetVerticalScrollbar(), nullptr);
    list->ScrollToBottom();
    EXPECT_EQ(list->GetTopIndex(), 2);
}

}  // namespace
