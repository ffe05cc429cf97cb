// The combo box: its item list, the shown text, the arrow's size, keys, and the drop-down
// list run in a nested modal loop that a choice, Escape or a quit ends.
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinCombo.h"
#include "controls/KRWinLineInput.h"
#include "controls/tests/ModalLoopFixture.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "platform/MessageQueue.h"

#include <string>
#include <vector>

namespace {

using Combo = cIKRWinCombo;

std::vector<std::string> Items(cKRWinCombo* combo) {
    std::vector<std::string> texts;
    int32_t count = 0;
    combo->GetItemCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        cKRString text;
        combo->GetItemText(i, &text);
        texts.emplace_back(text.Data(), text.Length());
    }
    return texts;
}

std::string Shown(cKRWinCombo* combo) {
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!combo->GetEditWindow(edit.Receive())) return "<no field>";
    return std::string(edit->GetTextData(), edit->GetTextLength());
}

class ComboTest : public ControlFixture {
protected:
    cKRWinCombo* MakeCombo(cKRRect area = {10, 10, 160, 30}, bool editable = true) {
        return AddControl(new cKRWinCombo(editable), area);
    }
    // A combo holding "0".."n-1".
    cKRWinCombo* MakeWith(int32_t n) {
        cKRWinCombo* combo = MakeCombo();
        for (int32_t i = 0; i < n; ++i) combo->InsertItem(std::to_string(i).c_str(), Combo::kAtEnd, uint32_t(i));
        return combo;
    }
};

TEST_F(ComboTest, InsertAndRemoveKeepInsertionOrder) {
    using Texts = std::vector<std::string>;
    const struct {
        const char* name;
        int32_t start;  // items "0".."start-1"
        bool insert;
        int32_t index, count;  // InsertItem("x", index) or RemoveItems(index, count)
        bool result;
        Texts items;
    } cases[] = {
        {"-1 is refused", 3, true, -1, 0, false, {"0", "1", "2"}},
        {"-2 appends", 3, true, -2, 0, true, {"0", "1", "2", "x"}},
        {"past the count appends", 3, true, 7, 0, true, {"0", "1", "2", "x"}},
        {"0 prepends", 3, true, 0, 0, true, {"x", "0", "1", "2"}},
        {"inside inserts before", 3, true, 2, 0, true, {"0", "1", "x", "2"}},
        {"into an empty list", 0, true, 0, 0, true, {"x"}},
        {"(1, -1) removes all from 1", 5, false, 1, -1, true, {"0"}},
        {"(5, 1) is past the end", 5, false, 5, 1, false, {"0", "1", "2", "3", "4"}},
        {"the count is clamped", 5, false, 3, 9, true, {"0", "1", "2"}},
        {"a negative first", 5, false, -1, 1, false, {"0", "1", "2", "3", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRWinCombo* combo = MakeWith(c.start);
        EXPECT_EQ(c.insert ? combo->InsertItem("x", c.index, 9) : combo->RemoveItems(c.index, c.count), c.result);
        EXPECT_EQ(Items(combo), c.items);
    }
}

// Removing keeps the selection's index: it then names the item that moved up, or nothing.
TEST_F(ComboTest, RemovingTheSelectedItemKeepsItsIndex) {
    const struct {
        int32_t selected;
        std::string text;  // GetSelection's text, which starts as "untouched"
    } cases[] = {{2, "3"}, {4, "untouched"}};
    for (const auto& c : cases) {
        cKRWinCombo* combo = MakeWith(5);
        ASSERT_TRUE(combo->SetSelection(c.selected, false));
        ASSERT_TRUE(combo->RemoveItem(c.selected));
        int32_t index = -1;
        cKRString text("untouched");
        EXPECT_TRUE(combo->GetSelection(&index, &text));
        EXPECT_EQ(index, c.selected);
        EXPECT_EQ(std::string(text.CStr()), c.text);
    }
    cKRWinCombo* combo = MakeWith(2);
    combo->SetSelection(1, false);
    combo->RemoveAllItems();
    EXPECT_EQ(combo->GetSelectionIndex(), -1);
}

TEST_F(ComboTest, TheFieldShowsTheSelectionWithoutSurroundingBlanks) {
    cKRWinCombo* combo = MakeCombo();
    combo->InsertItem(" \t two words \t", Combo::kAtEnd, 0);
    EXPECT_TRUE(combo->SetSelection(0, false));
    EXPECT_EQ(Shown(combo), "two words");
    EXPECT_EQ(Items(combo), std::vector<std::string>{" \t two words \t"});
    EXPECT_FALSE(combo->SetSelection(1, true));
    EXPECT_EQ(CountCommands(Combo::kMessageSelectionChanged), 0u);
}

TEST_F(ComboTest, TheArrowTakesItsSizeFromTheImageStrip) {
    cKRWinCombo* plain = MakeCombo({10, 10, 160, 30});
    EXPECT_EQ(plain->ArrowRect(), (cKRRect{134, 0, 150, 20}));

    cKRAutoRef<cITovBuffer> strip = Make(64, 12, kTovFormatA8R8G8B8);
    cKRWinCombo* pictured = MakeCombo({10, 40, 160, 60});
    EXPECT_TRUE(pictured->SetDropArrowImage(strip, nullptr));
    EXPECT_EQ(pictured->ArrowRect(), (cKRRect{134, 4, 150, 16}));
    cKRRect rect;
    EXPECT_TRUE(pictured->GetDropArrowImage(nullptr, &rect));
    EXPECT_EQ(rect, (cKRRect{0, 0, 64, 12}));

    // A combo too small for its arrow and field grows to the smallest size.
    pictured->SetArea(10, 40, 20, 44);
    EXPECT_EQ(pictured->GetWidth(), 16 + 1 + 1);
    EXPECT_EQ(pictured->GetHeight(), 12);
}

// Up and Down step without wrapping; each step is reported once with the combo's id.
TEST_F(ComboTest, ArrowKeysStepTheSelection) {
    cKRWinCombo* combo = MakeWith(3);
    combo->SetId(0x77);
    combo->SetSelection(0, false);
    EXPECT_TRUE(Key(combo, kKRWinKeyDown, 38));
    EXPECT_EQ(combo->GetSelectionIndex(), 0);
    EXPECT_EQ(CountCommands(Combo::kMessageSelectionChanged), 0u);
    EXPECT_TRUE(Key(combo, kKRWinKeyDown, 40));
    EXPECT_EQ(combo->GetSelectionIndex(), 1);
    ASSERT_EQ(CountCommands(Combo::kMessageSelectionChanged), 1u);
    EXPECT_EQ(received.back().param2, 0x77u);
}

// The combo inside a dialog run modally; its list runs in a loop nested in the dialog's.
class ComboDropDown : public ctrltest::ModalLoopFixture {
protected:
    void SetUp() override {
        ModalLoopFixture::SetUp();
        dialog = Add(cKRRect{0, 0, 700, 500});
        dialog->onMessage = [this](cKRWinMessage* m) {
            if (m->type == kKRWinCommand && m->param1 == Combo::kMessageSelectionChanged) ++reports;
            return false;
        };
        combo = new cKRWinCombo(false);
        combo->SetNotifyTarget(dialog);
        Add(cKRRect{100, 100, 250, 120}, dialog, 0, combo);
        ASSERT_TRUE(combo->Init());
    }
    // Opens the list from inside the dialog's loop and runs the inputs inside the list's;
    // answers the dialog's result (1 when it is ended after the list).
    int32_t DropDownNested(const std::function<void()>& inList, bool endDialog = true) {
        int32_t stage = 0;
        step = [&, inList, endDialog] {
            if (stage++ == 0) {
                platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
                dropped = combo->DropDown();
                if (endDialog) manager->EndModal(dialog, 1);
            } else {
                list = root->FindChild(Combo::kListID);
                listWidth = list ? list->GetWidth() : -1;
                inList();
            }
        };
        return RunModal([&] { return manager->DoModal(dialog); });
    }
    void Press(uint32_t key, uint32_t modifiers = 0) {
        cKRWinMessage m = Key(kKRWinKeyDown, key, modifiers);
        manager->ProcessKeyMessage(&m);
    }

    TestWin* dialog = nullptr;
    cKRWinCombo* combo = nullptr;
    cIKRWin* list = nullptr;
    int32_t listWidth = 0;
    bool dropped = false;
    int reports = 0;
};

TEST_F(ComboDropDown, AChoiceEscapeOrAQuitEndsTheList) {
    const struct {
        const char* name;
        std::function<void()> input;
        int32_t dialogResult;
        int32_t selection;
        int reports;
    } cases[] = {
        {"a choice", [&] { Press(40), Press(13); }, 1, 2, 1},
        {"Escape", [&] { Press(40), Press(27); }, 1, 1, 0},
        {"a quit", [] { platform::PostQuitMessage(3); }, cIKRWinMgr::kModalQuit, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* text : {"a", "b", "c"}) combo->InsertItem(text, Combo::kAtEnd, 0);
        combo->SetSelection(1, false);
        reports = 0;
        list = nullptr;
        // A quit ends the list, then the dialog, then reaches the main loop.
        const bool quit = c.dialogResult == cIKRWinMgr::kModalQuit;
        EXPECT_EQ(DropDownNested(c.input, !quit), c.dialogResult);
        if (quit) {
            EXPECT_EQ(mFrameWork->MessageLoop(), 3);
        }
        EXPECT_TRUE(dropped);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(combo->GetSelectionIndex(), c.selection);
        EXPECT_EQ(reports, c.reports);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(root->FindChild(Combo::kListID), nullptr);
        combo->RemoveAllItems();
        // The dialog's run took it from the root; it comes back for the next case.
        if (!dialog->GetParent()) root->AddChild(dialog);
    }
}

// The enabled flag cannot change under the open list; afterwards it can.
TEST_F(ComboDropDown, TheEnabledFlagWaitsForTheListToClose) {
    combo->InsertItem("a", Combo::kAtEnd, 0);
    bool refused = false;
    EXPECT_EQ(DropDownNested([&] {
                  refused = combo->SetFlag(kKRWinFlagEnabled, false) == 0 && combo->IsEnabled();
                  Press(27);
              }),
              1);
    EXPECT_TRUE(refused);
    combo->SetFlag(kKRWinFlagEnabled, false);
    EXPECT_FALSE(combo->IsEnabled());
}

// Closing the combo while its list runs ends the run; nothing is chosen or reported.
TEST_F(ComboDropDown, ClosingTheComboEndsItsList) {
    for (const char* text : {"a", "b"}) combo->InsertItem(text, Combo::kAtEnd, 0);
    combo->SetSelection(0, false);
    LoopWatchdog watchdog(std::chrono::seconds(20));
    EXPECT_EQ(DropDownNested([&] {
                  Press(40);
                  dialog->DeleteChild(combo);
              }),
              1);
    combo = nullptr;
    manager->FlushDeletions();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(root->FindChild(Combo::kListID), nullptr);
    EXPECT_FALSE(watchdog.Fired());
}

// Presses that open the list: the arrow always, the field only when it is not editable; a
// read-only line input inside the combo passes its presses on to it.
TEST_F(ComboDropDown, PressesOnTheArrowOrAReadOnlyFieldOpenTheList) {
    const struct {
        const char* name;
        bool editable;
        bool lineInput;  // a read-only line input over the left of the field
        int32_t x;       // root coordinates; the combo spans 100..250, its arrow 234..250
        bool opens;
    } cases[] = {
        {"the arrow of an editable combo", true, false, 240, true},
        {"the field of an editable combo", true, false, 120, false},
        {"the field of a read-only combo", false, false, 120, true},
        {"a read-only line input inside", true, true, 110, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        combo->SetEditable(c.editable);
        combo->InsertItem("a", Combo::kAtEnd, 0);
        cKRWinLineInput* input = nullptr;
        if (c.lineInput) {
            input = new cKRWinLineInput(false);
            Add(cKRRect{0, 0, 40, 20}, combo, 0, input);
        }
        list = nullptr;
        int32_t stage = 0;
        step = [&] {
            if (stage++ == 0) {
                platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
                cKRWinMessage press = Mouse(kKRWinLeftDown, c.x, 110);
                manager->ProcessMouseMessage(&press);
                cKRWinMessage release = Mouse(kKRWinLeftUp, c.x, 110);
                manager->ProcessMouseMessage(&release);
                manager->EndModal(dialog, 1);
            } else {
                list = root->FindChild(Combo::kListID);
                Press(27);
            }
        };
        EXPECT_EQ(RunModal([&] { return manager->DoModal(dialog); }), 1);
        EXPECT_EQ(list != nullptr, c.opens);
        if (input) combo->DeleteChild(input);
        combo->RemoveAllItems();
        if (!dialog->GetParent()) root->AddChild(dialog);
    }
}

// With the fit style the list is as wide as the widest text plus 8, within the root less 16.
TEST_F(ComboDropDown, TheListFitsTheWidestTextWithinTheRoot) {
    const int32_t wide = font->MeasureText("a rather long entry of the list", 31);
    const int32_t rootWidth = root->GetWidth();
    const struct {
        const char* name;
        bool fit;
        std::string text;
        int32_t width;
    } cases[] = {
        {"without the style", false, "a rather long entry of the list", 150},
        {"a narrow item", true, "x", 150},
        {"a wide item", true, "a rather long entry of the list", wide + 8},
        {"wider than the root", true, std::string(400, 'W'), rootWidth - 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        combo->RemoveAllItems();
        combo->InsertItem(c.text.c_str(), Combo::kAtEnd, 0);
        c.fit ? combo->AddStyle(Combo::kStyleFitList) : combo->RemoveStyle(Combo::kStyleFitList);
        EXPECT_EQ(DropDownNested([&] { Press(27); }), 1);
        EXPECT_EQ(listWidth, c.width);
        if (!dialog->GetParent()) root->AddChild(dialog);
    }
}

}  // namespace
