// The message and detail views of a window: which messages make rows, the detail rows and
// their buttons, the size field and "Break".
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinTextEdit.h"
#include "windows/IKRWinBtn.h"
#include "inspector/KRSpyMarker.h"
#include "inspector/KRSpyViews.h"
#include "inspector/tests/SpyFixture.h"

#include <string>
#include <vector>

namespace {

using spytest::InspectorFixture;

// Opens the inspector for each test and keeps its panel, through which the tests open a message or
// detail view on a window of their own. The helpers then read the view's grid or work its fields.
class SpyViews : public InspectorFixture {
protected:
    void SetUp() override {
        InspectorFixture::SetUp();
        // As a fatal failure in the base SetUp does not leave this function, opening the inspector
        // without this check would run on a half-built fixture.
        if (HasFatalFailure()) return;
        frame = KRSpyOpen(false);
        ASSERT_NE(frame, nullptr);
        panel = PanelOf(frame);
    }
    // Joins the type and data columns of each row into one string, so a test can compare the whole
    // view at once and an unexpected extra row fails too. Column 0, the row number, is left out.
    std::vector<std::string> Rows(cKRSpyMessageView* view) {
        std::vector<std::string> rows;
        char type[64], data[128];
        for (int32_t row = 0; row < view->RowCount(); ++row) {
            view->Grid()->GetCellText(1, row, type, sizeof type);
            view->Grid()->GetCellText(2, row, data, sizeof data);
            rows.push_back(std::string(type) + ": " + data);
        }
        return rows;
    }
    cKRSpyDetailView* OpenDetail(cIKRWin* target) {
        cIKRWin* viewFrame = panel->OpenDetailView(target);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a pointer. Callers check the view themselves.
        EXPECT_NE(viewFrame, nullptr);
        PaintScreen(0xff000000);  // the grid places its cell windows as it draws
        return ViewOf<cKRSpyDetailView>(viewFrame);
    }
    // Types the text into the size field and presses Enter there, as the user does.
    void TypeSize(cKRSpyDetailView* view, const char* text) {
        // The focus must be on the field before Enter is pressed, since the key is meant for the
        // focus window. The field keeps the focus afterwards, which the resize test relies on.
        cIKRWinTextEdit* field = view->SizeField();
        field->SetText(cKRString(text), false);
        manager->SetFocus(field->GetWin());
        PressKey(cKRSpyDetailView::kEnterKey);
    }

    cIKRWin* frame = nullptr;
    cKRSpyPanel* panel = nullptr;
};

TEST_F(SpyViews, AButtonsMessageViewShowsCommandsAndNoMovesOrPaints) {
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(controls->CreateButton(kKRBtnStyleStandard, 0x10, "Go", nullptr, 0, 0, button.ReceiveVoid()));
    cIKRWin* window = button->GetWindow();
    window->SetArea(10, 10, 90, 40);
    ASSERT_TRUE(root->AddChild(window));
    cIKRWin* viewFrame = panel->OpenMessageView(window);
    ASSERT_NE(viewFrame, nullptr);
    EXPECT_EQ(std::string(viewFrame->GetCaption()), KRSpyFormat("KRMessages: %p", static_cast<void*>(window)));
    EXPECT_TRUE(KRSpyIsMarked(viewFrame));
    auto* view = ViewOf<cKRSpyMessageView>(viewFrame);
    char heading[8];
    ASSERT_TRUE(view->Grid()->GetColumnHeading(1, heading, sizeof heading));
    EXPECT_STREQ(heading, "Type");

    // The move and the paint come before the commands on purpose. If either made a row, the exact
    // comparison of the rows below would fail.
    cKRWinMessage move = Mouse(kKRWinMouseMove, 5, 5);
    window->DoMessage(&move);
    PaintScreen(0xff000000);
    // The three values of a command are shown as eight hex digits each, so 0x10 becomes 00000010.
    // The second command uses 1, 2 and 3 to show that their order is kept.
    window->SendMessage(window, kKRWinCommand, 0x287259f6, 0x10, 0);
    window->SendMessage(window, kKRWinCommand, 1, 2, 3);
    EXPECT_EQ(Rows(view), (std::vector<std::string>{"Command: 287259f6, 00000010, 00000000",
                                                     "Command: 00000001, 00000002, 00000003"}));
    char number[8];
    // Arguments are column, then row. Row index 1 carries the number 2, so the shown numbers start
    // at 1.
    ASSERT_TRUE(view->Grid()->GetCellText(0, 1, number, sizeof number));
    EXPECT_STREQ(number, "2");

    // Closing the view takes its hook off the button, which keeps working.
    CloseFrame(viewFrame);
    // The flush has to come before the last message: the view must really be gone by then, or a
    // hook left on the button would go unnoticed.
    manager->FlushDeletions();
    EXPECT_TRUE(manager->IsWindowValid(window));
    window->SendMessage(window, kKRWinCommand, 4, 5, 6);
}

TEST_F(SpyViews, AMessageViewOutlivesItsWindow) {
    TestWin* target = Add({0, 0, 20, 20});
    cIKRWin* viewFrame = panel->OpenMessageView(target);
    auto* view = ViewOf<cKRSpyMessageView>(viewFrame);
    // The target goes first while its view stays open. The view must forget the pointer, so that
    // closing it later does not reach for a window that no longer exists.
    root->DeleteChild(target);
    manager->FlushDeletions();
    EXPECT_EQ(view->Target(), nullptr);
    CloseFrame(viewFrame);
    manager->FlushDeletions();
    EXPECT_FALSE(manager->IsWindowValid(viewFrame));
}

TEST_F(SpyViews, TheDetailViewListsPlaceSizeFlagsNotifyTargetAndProperties) {
    TestWin* parent = Add({20, 30, 300, 300});
    // The area is relative to the parent. With the parent at 20, 30 the absolute position is 20 +
    // 5 = 25 and 30 + 6 = 36, and the size is 55 - 5 = 50 by 46 - 6 = 40.
    TestWin* target = Add({5, 6, 55, 46}, parent);
    target->SetId(0x1234);
    cKRAutoRef<cIKRString> label(new cKRString("shown"));
    target->SetProperty(0x77, label);
    cKRSpyDetailView* view = OpenDetail(target);
    ASSERT_NE(view, nullptr);
    struct Row {
        const char* label;
        std::string value;
    };
    // Listed in the order the view must show them. No notify target was set on the window, so its
    // parent is expected there.
    const Row rows[] = {
        {"KRPaint()", "Break"},
        {"Paint count", "1"},  // the paint that placed the view's buttons
        {"Repaint", "Repaint"},
        {"Address", KRSpyFormat("%p", static_cast<void*>(static_cast<cIKRWin*>(target)))},
        {"ID", "00001234"},
        {"RelPos", "5, 6"},
        {"AbsPos", "25, 36"},
        {"NotifyTgt", KRSpyFormat("%p (00000000)", static_cast<void*>(static_cast<cIKRWin*>(parent)))},
        {"Visible", "Yes"},
        {"PBuff", "No"},
        {"AcceptFocus", "Yes"},
        {"AlphaTest", "No"},
        {"WinParam 00000077", "shown"},
    };
    // Starts at -1 so that a first row at index 0 passes. Indexes must rise strictly, but the view
    // may have further rows between the listed ones.
    int32_t previous = -1;
    for (const Row& row : rows) {
        const int32_t index = view->RowOf(row.label);
        ASSERT_GE(index, 0) << row.label;
        EXPECT_GT(index, previous) << row.label << " keeps its place";
        previous = index;
        EXPECT_EQ(view->CellText(1, index), row.value) << row.label;
    }
    // The size sits in an edit field and not in the cell text, so it is read from there, with the
    // length given explicitly.
    EXPECT_EQ(std::string(view->SizeField()->GetTextData(), view->SizeField()->GetTextLength()), "50, 40");
    EXPECT_LT(view->RowOf("Image"), 0);  // a plain window has no image
}

TEST_F(SpyViews, TypedSizesResizeTheWindowInPlaceAndOtherTextChangesNothing) {
    TestWin* target = Add({10, 20, 60, 60});
    cKRSpyDetailView* view = OpenDetail(target);
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* text;
        cKRRect area;
    };
    // The cases build on each other: a refused text must leave the area of the case before it.
    // "100 , 50" keeps the corner 10, 20 and gives 10 + 100 = 110 and 20 + 50 = 70. A missing
    // second number, a negative one or one as large as 20000 refuses the whole text, so the valid
    // 5 beside 20000 is not applied either.
    const Case cases[] = {
        {"100 , 50", {10, 20, 110, 70}},
        {"abc", {10, 20, 110, 70}},
        {"100", {10, 20, 110, 70}},
        {"-5 , 50", {10, 20, 110, 70}},
        {"30,40", {10, 20, 40, 60}},
        {"20000 , 5", {10, 20, 40, 60}},
    };
    for (const Case& c : cases) {
        TypeSize(view, c.text);
        EXPECT_EQ(*target->Area(), c.area) << c.text;
    }
    // Leaving the field applies it too.
    view->SizeField()->SetText(cKRString("7, 8"), false);
    // Confirms that the field still has the focus after the last Enter; otherwise the next call
    // would not make it lose the focus. The new size 7 by 8 gives 10 + 7 = 17 and 20 + 8 = 28.
    EXPECT_EQ(manager->GetFocus(), view->SizeField()->GetWin());
    manager->SetFocus(target);
    EXPECT_EQ(manager->GetFocus(), static_cast<cIKRWin*>(target));
    EXPECT_EQ(*target->Area(), (cKRRect{10, 20, 17, 28}));
}

TEST_F(SpyViews, FlagButtonsToggleTheirFlagAndShowTheNewState) {
    TestWin* target = Add({0, 0, 40, 40});
    cKRSpyDetailView* view = OpenDetail(target);
    ASSERT_NE(view, nullptr);
    const int32_t row = view->RowOf("Visible");
    // A flag button's id is the base plus the number of its bit, so bit 0 belongs to the "Visible"
    // row.
    const uint32_t id = cKRSpyDetailView::kFlagButtonBase + 0;  // bit 0
    cIKRWin* button = nullptr;
    ASSERT_TRUE(view->Grid()->GetCellWindow(1, row, &button));
    cKRAutoRef<cIKRWin> held;
    // held takes over the reference that came with the cell window, so it is released when the
    // test ends, also after a failed assertion.
    held.Adopt(button);
    EXPECT_EQ(button->GetId(), id);
    // A click on the button goes through its notify target, the view's frame.
    cIKRWinBtn* face = nullptr;
    ASSERT_TRUE(button->QueryInterface(cIKRWinBtn::kIID, reinterpret_cast<void**>(&face)));
    // The flag is checked only after Deliver, as the click has to travel to the view first. The
    // direct view->Press below needs no delivery.
    face->Activate();
    face->Release();
    Deliver();
    EXPECT_FALSE(target->IsVisible());
    EXPECT_EQ(view->CellText(1, row), "No");
    view->Press(id);
    EXPECT_TRUE(target->IsVisible());
    EXPECT_EQ(view->CellText(1, row), "Yes");
}

TEST_F(SpyViews, BreakWithoutADebuggerLetsThePaintGoOnOnce) {
    TestWin* target = Add({0, 0, 40, 40});
    cKRSpyDetailView* view = OpenDetail(target);
    ASSERT_NE(view, nullptr);
    view->Press(cKRSpyDetailView::kBreakID);
    ASSERT_NE(view->BreakHook(), nullptr);
    EXPECT_FALSE(view->BreakHook()->HasFired());
    // Both counts are taken after "Break" is pressed and before the paint, so the differences
    // below belong to that one paint. The hook must fire and still let the window draw once.
    const int paints = target->paints;
    const uint32_t counted = view->PaintCount();
    PaintScreen(0xff000000);
    EXPECT_TRUE(view->BreakHook()->HasFired());
    EXPECT_EQ(target->paints, paints + 1);
    // The paint hook of the view counted it; "Repaint" asks for the next one.
    EXPECT_EQ(view->PaintCount(), counted + 1);
    // "Repaint" just marks the window dirty; the count rises when RepaintAll draws it. That makes
    // two paints since counted was read.
    view->Press(cKRSpyDetailView::kRepaintID);
    EXPECT_TRUE(target->IsDirty());
    manager->RepaintAll();
    EXPECT_EQ(view->PaintCount(), counted + 2);
    EXPECT_EQ(view->CellText(1, view->RowOf("Paint count")), std::to_string(counted + 2));
}

TEST_F(SpyViews, FindOfTheNotifyTargetSelectsItInTheTree) {
    TestWin* owner = Add({0, 0, 200, 200});
    // The target gets no notify target of its own, so its parent, owner, serves as one and is what
    // the tree must select.
    TestWin* target = Add({0, 0, 20, 20}, owner);
    cKRSpyDetailView* view = OpenDetail(target);
    ASSERT_NE(view, nullptr);
    view->Press(cKRSpyDetailView::kFindTargetID);
    EXPECT_EQ(panel->SelectedWindow(), owner);
}

TEST_F(SpyViews, ShowOpensAButtonsImageInAFrameOfItsSize) {
    // The two sides differ so that a swapped width and height would show in the checks at the end.
    cKRAutoRef<cITovBuffer> image = Make(24, 12, kTovFormatA8R8G8B8);
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(controls->CreateButton(kKRBtnStyleStandard, 0x20, "Pic", image.Get(), 0, 0, button.ReceiveVoid()));
    ASSERT_TRUE(root->AddChild(button->GetWindow()));
    cKRSpyDetailView* view = OpenDetail(button->GetWindow());
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->RowOf("Image"), 0);
    EXPECT_EQ(view->CellText(1, view->RowOf("Image")), "Show");
    // Taken before the press, so that exactly one new child of root can be demanded, whatever the
    // fixture and the inspector have already added.
    const int32_t before = root->GetChildCount();
    view->Press(cKRSpyDetailView::kShowImageID);
    ASSERT_EQ(root->GetChildCount(), before + 1);
    // The new frame is the inspector's and holds the image at its own size.
    cIKRWin* imageFrame = nullptr;
    // The callback captures nothing, so the result travels through the user pointer. It returns
    // true to go on to the next child, which means a later match would replace an earlier one.
    root->EnumerateChildren(
        cIKRWin::kIID,
        [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
            auto* window = static_cast<cIKRWin*>(child);
            // The picture is the child with id 0. The mark tells the inspector's own frames from
            // the windows under test.
            if (window->GetChildCount() > 0 && window->FindChild(0) && KRSpyIsMarked(window))
                *static_cast<cIKRWin**>(user) = window;
            return true;
        },
        &imageFrame);
    ASSERT_NE(imageFrame, nullptr);
    cIKRWin* picture = imageFrame->FindChild(0);
    EXPECT_EQ(picture->GetWidth(), 24);
    EXPECT_EQ(picture->GetHeight(), 12);
}

}  // namespace
