// The IME windows over the window system: the service opens them on the IME manager's
// records (here from a scripted input method), the composition window sits over the
// focused edit's caret and committed text lands in that edit.
#include "controls/KRWinIMECandidateWin.h"
#include "controls/KRWinIMECompositionWin.h"
#include "controls/tests/ControlTestSupport.h"
#include "windows/ime/KRWinIMEService.h"
#include "windows/ime/tests/IMETestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace imetest;
using namespace platform;

namespace {

// Drives the IME service with a scripted input method and checks the composition and candidate
// windows it opens under the root. A test sets text, attributes, cursor or candidate lists on the
// method, offers the matching WM_IME messages and delivers both queues, after which the service
// has opened, changed or closed its window. The fixture keeps one focused edit holding "Hi ",
// which gives the windows their place and receives the committed text. Window pointers have to be
// fetched after delivery and dropped once the composition or list is closed.
constexpr intptr_t kCompositionFlags = GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS;

// The IME fixture is stacked on the control fixture, so one test has both the scripted method with
// its bus and a real root window with a window manager.
class IMEWindows : public IMEFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        IMEFixture<ctrltest::ControlFixture>::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failure in the base
        // SetUp() has to be checked here before its objects are used.
        if (HasFatalFailure()) return;
        // Key events of the second bus reach the window manager, as the device window's do.
        device.server.Reset();
        // The reference added here is the one that device.server holds after Adopt(); bus2 remains
        // usable by the fixture.
        bus2->AddRef();
        device.server.Adopt(bus2);
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
        root->SetArea(0, 0, kScreenWidth, kScreenHeight);
        service.Adopt(static_cast<cKRWinIMEService*>(static_cast<cIKRSystemService*>(cKRWinIMEService::Create())));
        service->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(service.Get()));
        ASSERT_TRUE(service->Init());
        font = OpenFont(16);
        ASSERT_TRUE(font);
        service->SetCompositionFont(font);
        service->SetCandidateFont(font);
        ASSERT_TRUE(KRCreateInstance(cIKRWinTextEdit::kCLSID, edit.Receive()));
        edit->SetFont(font);
        edit->SetArea(30, 40, 330, 70);
        ASSERT_TRUE(root->AddChild(edit->GetWin()));
        edit->SetTextData("Hi ", 0, false);
        // An offset past the end puts the caret behind the last character, here byte 3 after "Hi
        // ". Later tests rely on it, since committed text goes in at the caret.
        edit->SetCaretOffset(0xFFFFFFFF);
        ASSERT_EQ(manager->SetFocus(edit->GetWin()), edit->GetWin());
    }
    void TearDown() override {
        // The service shuts down while the edit, the font and the window manager still exist. The
        // device window is detached before the base tears down, because the manager was given the
        // address of a member of this fixture. The null checks cover a SetUp() that stopped early.
        if (service) service->Shutdown();
        service.Reset();
        edit.Reset();
        font.Reset();
        if (manager) manager->AttachDeviceWindow(nullptr);
        IMEFixture<ctrltest::ControlFixture>::TearDown();
    }
    // The bus's records, then what the windows posted.
    void DeliverAll() {
        // The order matters: handling a record can make windows post messages of their own, and
        // the second call still delivers those in the same round.
        IMEFixture<ctrltest::ControlFixture>::Deliver();
        ctrltest::ControlFixture::Deliver();
    }
    // The method's state is filled in before the messages are offered, because a composition
    // message only says which parts changed and the text is read from the method. The cursor
    // counts UTF-16 units, and there is one attribute for each unit, so a surrogate pair gets two.
    void Compose(const std::u16string& text, int32_t cursor) {
        method->composition = text;
        method->attributes.assign(text.size(), ATTR_INPUT);
        method->cursor = cursor;
        Offer(WM_IME_STARTCOMPOSITION);
        Offer(WM_IME_COMPOSITION, 0, kCompositionFlags);
        DeliverAll();
    }
    // Gives null while no composition is shown. The cast to the concrete class reaches what the
    // interface is not used for here, such as Text(), CaretOffset() and Attributes().
    cKRWinIMECompositionWin* CompositionWindow() {
        cIKRWinIMECompositionWin* window = service->GetCompositionWindow();
        return window ? static_cast<cKRWinIMECompositionWin*>(window->GetWin()) : nullptr;
    }
    std::string EditText() { return edit->GetTextData(); }
    // Candidates "c1".."cN" with the selection, opened (or changed) by the input method.
    void ShowCandidates(uint32_t count, uint32_t selection, uint32_t command = IMN_OPENCANDIDATE) {
        std::vector<std::u16string> candidates;
        // Names count from one while rows and selections count from zero, so row 3 holds "c4".
        for (uint32_t i = 1; i <= count; ++i) {
            const std::string name = "c" + std::to_string(i);
            candidates.emplace_back(name.begin(), name.end());
        }
        method->lists[0] = ScriptedInputMethod::MakeList(candidates, selection);
        // The last argument is a bit mask of candidate lists; bit 0 stands for lists[0], the one
        // filled above.
        Offer(WM_IME_NOTIFY, command, 0x1);
        DeliverAll();
    }
    cKRWinIMECandidateWin* CandidateWindow() {
        cIKRWinIMECandidateWin* window = service->GetCandidateWindow();
        return window ? static_cast<cKRWinIMECandidateWin*>(window->GetWin()) : nullptr;
    }

    // Has to outlive its attachment to the window manager, which TearDown() ends with
    // AttachDeviceWindow(nullptr).
    FakeDeviceWindow device;
    cKRAutoRef<cKRWinIMEService> service;
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<cIKRWinTextEdit> edit;
};

TEST_F(IMEWindows, ACompositionOpensOneWindowOverTheCaretOfTheFocusedEdit) {
    Compose(u"ka", 2);
    cKRWinIMECompositionWin* window = CompositionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), root);
    EXPECT_EQ(window->GetId(), cIKRWinIMECompositionWin::kWindowID);
    EXPECT_EQ(window->GetTarget(), edit->GetWin());
    EXPECT_EQ(std::string(window->Text().CStr()), "ka");
    EXPECT_FALSE(window->TestFlags(kKRTextEditEditable));
    EXPECT_TRUE(window->TestFlags(kKRTextEditSingleLine));
    // Over the edit's caret, behind "Hi ".
    int32_t caretX = 0, caretY = 0;
    // The point is relative to the edit, so the edit's origin (30, 40) is added to get the place
    // in the root. Column 3 is the caret behind "Hi ".
    edit->PointAtLineCol(0, 3, &caretX, &caretY);
    EXPECT_EQ(window->GetLeft(), 30 + caretX);
    EXPECT_EQ(window->GetTop(), 40 + caretY);
    EXPECT_EQ(manager->GetFocus(), edit->GetWin()) << "the edit keeps the focus";
    EXPECT_EQ(method->area[0], window->GetLeft()) << "the system hears where the composition shows";

    const size_t children = size_t(root->GetChildCount());
    Offer(WM_IME_STARTCOMPOSITION);
    // This start goes straight to the service with the composition already in progress, so its
    // effect on the child count shows before any queue is delivered.
    cKRMessage again{kKRWinIMECompositionStart, reinterpret_cast<uintptr_t>(imeManager->GetComposition()), 0, 0};
    service->DoMessage(&again);
    EXPECT_EQ(size_t(root->GetChildCount()), children) << "a second start while open makes nothing";
    EXPECT_EQ(CompositionWindow(), window);

    Offer(WM_IME_ENDCOMPOSITION);
    DeliverAll();
    // Deleted windows are flushed before the checks, so the end of the composition has taken full
    // effect by then.
    manager->FlushDeletions();
    EXPECT_EQ(service->GetCompositionWindow(), nullptr);
    EXPECT_EQ(manager->GetFocus(), edit->GetWin());
}

TEST_F(IMEWindows, AStartWhileTheWindowIsDisabledMakesNothing) {
    service->EnableCompositionWindow(false);
    // Counting the children also catches a window that was added to the root but is not reported
    // by GetCompositionWindow().
    const int32_t children = root->GetChildCount();
    Compose(u"ka", 2);
    EXPECT_EQ(service->GetCompositionWindow(), nullptr);
    EXPECT_EQ(root->GetChildCount(), children);
}

// The input method's cursor counts UTF-16 units, the window's caret counts UTF-8 bytes. Two CJK
// characters before the cursor make 2 * 3 = 6 bytes; a surrogate pair is two units but one
// character of 4 bytes; a cursor of 9 in "ab" stops at the end, byte 2.
TEST_F(IMEWindows, TheCaretStandsAfterTheCursorsCharacters) {
    const struct {
        const char* name;
        std::u16string text;
        int32_t cursor;
        uint32_t caret;  // bytes
    } cases[] = {
        {"four units, cursor 2", u"\u65E5\u672C\u8A9Ex", 2, 6},
        {"a pair before the cursor", u"\U0001F600ab", 2, 4},
        {"a cursor past the end", u"ab", 9, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Compose(c.text, c.cursor);
        cKRWinIMECompositionWin* window = CompositionWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->CaretOffset(), c.caret);
        // Each case closes its composition, so the next one starts with a new window and not with
        // the last one's text and caret.
        Offer(WM_IME_ENDCOMPOSITION);
        DeliverAll();
        manager->FlushDeletions();
    }
}

TEST_F(IMEWindows, TheCommitLandsInTheEditAndTypedCharactersReachingTheWindowGoOn) {
    Compose(u"\u4E2D", 1);
    cKRWinIMECompositionWin* window = CompositionWindow();
    ASSERT_NE(window, nullptr);
    // The character is handed to the composition window itself, as if it had the focus. It shows
    // in the edit at once, with no delivery in between.
    cKRWinMessage typed{kKRWinCharacter, uintptr_t('!'), 0, 1};
    window->DoMessage(&typed);
    EXPECT_EQ(EditText(), "Hi !");
    method->result = u"\u4E2D\U0001F600";
    // Only the result flag is set, so this message carries committed text and no composition. The
    // caret stands behind the "!" by now, so the 3 bytes of U+4E2D and the 4 of U+1F600 follow it.
    Offer(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    Offer(WM_IME_ENDCOMPOSITION);
    DeliverAll();
    EXPECT_EQ(EditText(), "Hi !\xE4\xB8\xAD\xF0\x9F\x98\x80");
    manager->FlushDeletions();
    EXPECT_EQ(service->GetCompositionWindow(), nullptr);
}

TEST_F(IMEWindows, AttributesAreKeptPerUnitAndColouredFromTheEdit) {
    edit->SetColor(0, 0xFF102030);
    method->composition = u"abc";
    // The window's values are one higher than the system's, which leaves 0 for no attribute:
    // ATTR_INPUT (0) becomes 1 and ATTR_TARGET_CONVERTED (1) becomes 2. The unknown 9 becomes 0
    // and still keeps its place, so later units would not shift.
    method->attributes = {ATTR_INPUT, ATTR_TARGET_CONVERTED, 9};
    method->cursor = 1;
    Offer(WM_IME_STARTCOMPOSITION);
    Offer(WM_IME_COMPOSITION, 0, kCompositionFlags);
    DeliverAll();
    cKRWinIMECompositionWin* window = CompositionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Attributes(), (std::vector<uint8_t>{1, 2, 0}));
    uint32_t colour = 0;
    // Input text follows the colour set on the edit above, while converted text has a dark red of
    // its own. A value beyond the known attributes gives false and no colour.
    ASSERT_TRUE(window->GetAttributeColor(kKRWinIMEAttrInput, &colour));
    EXPECT_EQ(colour, 0xFF102030u);
    ASSERT_TRUE(window->GetAttributeColor(kKRWinIMEAttrConverted, &colour));
    EXPECT_EQ(colour, 0xFFC00000u);
    EXPECT_FALSE(window->GetAttributeColor(4, &colour));
}

TEST_F(IMEWindows, FocusOnAButtonWithoutAnAnswerClosesTheInputMethod) {
    cKRAutoRef<cIKRWin> button;
    ASSERT_TRUE(KRCreateInstance(cIKRWinCtrlMgr::kButtonCLSID, button.Receive()));
    cIKRWin* buttonWin = button.Get();
    buttonWin->SetArea(30, 100, 130, 130);
    ASSERT_TRUE(root->AddChild(buttonWin));
    // The button has to accept focus first, or SetFocus() below could not be expected to return
    // it.
    buttonWin->SetFlag(kKRWinFlagAcceptFocus, true);
    // The same call is made with the edit focused and then with the button focused, so only the
    // change of focus can explain the closed input method.
    service->CheckFocus();
    EXPECT_TRUE(method->open) << "a text edit leaves it open";
    ASSERT_EQ(manager->SetFocus(buttonWin), buttonWin);
    service->CheckFocus();
    EXPECT_FALSE(method->open);
}

// The rows shown are the smaller of the count and nine, while the grid itself holds every
// candidate. With 12 candidates and row 10 selected, the view has to begin at row 2 or later, or
// the selection would be out of sight.
TEST_F(IMEWindows, CandidateListsShowNineRowsKeepTheSelectionInViewAndNeverOpenEmpty) {
    const struct {
        const char* name;
        uint32_t count, selection;
        int32_t rows;  // rows shown
        bool opens;
    } cases[] = {
        {"twelve candidates", 12, 0, 9, true},
        {"the selection on the second page", 12, 10, 9, true},
        {"three candidates", 3, 2, 3, true},
        {"an empty list", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowCandidates(c.count, c.selection);
        cKRWinIMECandidateWin* window = CandidateWindow();
        // The empty list gets the same open notification as the others and still must not produce
        // a window.
        ASSERT_EQ(window != nullptr, c.opens);
        if (window) {
            cIKRWinGrid* grid = window->GetGrid();
            ASSERT_NE(grid, nullptr);
            int32_t shown = 0;
            // Visibility is counted over all rows of column 1, which holds the candidate's text;
            // column 0 holds its number counted from one. For selection 10 the cells read "11" and
            // "c11".
            for (int32_t row = 0; row < int32_t(c.count); ++row) shown += grid->IsCellVisible(1, row) ? 1 : 0;
            EXPECT_EQ(shown, c.rows);
            EXPECT_EQ(window->GetHeight(), grid->GetWindow()->GetHeight() + cKRWinIMECandidateWin::kExtraHeight);
            int32_t columns = 0, rows = 0;
            grid->GetCounts(&columns, &rows);
            EXPECT_EQ(rows, int32_t(c.count));
            char text[16] = {};
            ASSERT_TRUE(grid->GetCellText(1, int32_t(c.selection), text, sizeof text));
            EXPECT_EQ(std::string(text), "c" + std::to_string(c.selection + 1));
            ASSERT_TRUE(grid->GetCellText(0, int32_t(c.selection), text, sizeof text));
            EXPECT_EQ(std::string(text), std::to_string(c.selection + 1));
            EXPECT_TRUE(grid->IsSelected(0, int32_t(c.selection)));
            EXPECT_TRUE(grid->IsCellVisible(0, int32_t(c.selection)));
            EXPECT_TRUE(window->IsVisible());
            // Below the edit that has the focus.
            EXPECT_EQ(window->GetTop(), 70 + 2);
        }
        Offer(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0x1);
        DeliverAll();
        manager->FlushDeletions();
        EXPECT_EQ(service->GetCandidateWindow(), nullptr);
    }
}

TEST_F(IMEWindows, ChoosingACandidateAsksTheInputMethodToCommitIt) {
    ShowCandidates(5, 0);
    cKRWinIMECandidateWin* window = CandidateWindow();
    ASSERT_NE(window, nullptr);
    cKRRect cell;
    ASSERT_TRUE(window->GetGrid()->GetCellRect(1, 3, &cell));
    cIKRWin* grid = window->GetGrid()->GetWindow();
    // GetCellRect() answers in the grid's coordinates and OnLeftDown() takes the window's, so the
    // grid's position is added. The click goes to the middle of the cell, away from its borders.
    const int32_t x = grid->GetLeft() + (cell.left + cell.right) / 2, y = grid->GetTop() + (cell.top + cell.bottom) / 2;
    EXPECT_TRUE(window->OnLeftDown(x, y, 0));
    ASSERT_EQ(method->notified.size(), 1u);
    // The click only tells the input method: list 0, row 3. The edit changes later, when the
    // method answers with a result.
    EXPECT_EQ(method->notified[0], (std::array<uint32_t, 3>{NI_SELECTCANDIDATESTR, 0, 3}));
    // The input method answers with the chosen candidate as the result.
    Offer(WM_IME_STARTCOMPOSITION);
    method->result = u"c4";
    Offer(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    Offer(WM_IME_ENDCOMPOSITION);
    DeliverAll();
    EXPECT_EQ(EditText(), "Hi c4");
}

TEST_F(IMEWindows, ACandidateWindowAtTheBottomMovesBackInsideItsParent) {
    // The edit is 30 high, so its bottom lies 5 pixels above the screen's bottom, and only 40
    // columns remain to its right. Nine rows do not fit below it, and the window has to move back
    // on both axes.
    edit->GetWin()->MoveTo(kScreenWidth - 40, kScreenHeight - 35);
    ShowCandidates(9, 0);
    cKRWinIMECandidateWin* window = CandidateWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetBottom(), kScreenHeight - 1);
    EXPECT_EQ(window->GetRight(), kScreenWidth - 1);
    // Moving the window back must not loosen its tie to the edit.
    EXPECT_EQ(window->GetTarget(), edit->GetWin());
}

}  // namespace
