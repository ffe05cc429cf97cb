// The list box in drop mode, as the combo box runs its pop-up: in the window manager's modal
// loop, holding the capture, it ends the loop with the chosen index or -1, swallows keys,
// lets its highlight follow the pointer and hands presses on its scroll bar to the bar.
#include "controls/IKRWinSlider.h"
#include "controls/KRWinListBox.h"
#include "controls/tests/ModalLoopFixture.h"

#include <string>
#include <vector>

namespace {

using namespace ctrltest;
using List = cIKRWinListBox;

class ListBoxDropMode : public ModalLoopFixture {
protected:
    void SetUp() override {
        ModalLoopFixture::SetUp();
        target = Add(cKRRect{780, 550, 790, 560});
        target->onMessage = [this](cKRWinMessage* m) {
            // What the list could pass on: commands and keys (focus changes are the manager's).
            if (m->type >= kKRWinCommand && m->type <= kKRWinKeyUp) reported.push_back(*m);
            return false;
        };
    }
    // The pop-up at (left, top), count items, the selection, as the combo box makes it.
    cKRAutoRef<cKRWinListBox> MakePopup(int32_t count, int32_t selection, int32_t left = 100, int32_t top = 100) {
        cKRAutoRef<cKRWinListBox> list(new cKRWinListBox(true));
        list->SetNotifyTarget(target);
        list->SetArea(left, top, left + 150, top + 20);
        for (int32_t i = 0; i < count; ++i) list->InsertItem(("item " + std::to_string(i)).c_str(), List::kAtEnd, 0);
        list->SetSelection(selection, true);
        return list;
    }
    int32_t RunPopup(cKRWinListBox* list) {
        return RunModal([&] { return manager->DoModal(list); });
    }
    // Input as the device window delivers it, in root coordinates.
    void MouseAt(uint32_t kind, int32_t x, int32_t y) {
        cKRWinMessage m = Mouse(kind, x, y);
        manager->ProcessMouseMessage(&m);
    }
    void Press(uint32_t kind, uint32_t key) {
        cKRWinMessage m = Key(kind, key);
        manager->ProcessKeyMessage(&m);
    }
    // Root coordinates of the middle of a row of the list.
    static int32_t RowY(cKRWinListBox* list, int32_t row) {
        int8_t gx = 0, gy = 0;
        list->GetGutters(&gx, &gy);
        return list->GetTop() + gy + (row - list->GetTopIndex()) * list->GetRowHeight() + list->GetRowHeight() / 2;
    }

    TestWin* target = nullptr;
    std::vector<cKRWinMessage> reported;
};

TEST_F(ListBoxDropMode, ThePopupFitsItsItemsAndHoldsTheCapture) {
    cKRAutoRef<cKRWinListBox> list = MakePopup(5, 2);
    bool captured = false;
    step = [&] {
        captured = manager->GetCapture() == static_cast<cIKRWin*>(list.Get());
        MouseAt(kKRWinLeftDown, 5, 5);
    };
    EXPECT_EQ(RunPopup(list), -1);
    EXPECT_TRUE(captured);
    EXPECT_EQ(list->GetVisibleRowCount(), 5);
    EXPECT_EQ(list->GetHeight(), 5 * font->GetLineHeight() + 2);
    EXPECT_TRUE(list->GetOutline());
    EXPECT_TRUE(reported.empty());  // drop mode reports no selection change
}

// Each sequence runs while the pop-up is modal; the loop's result is the chosen index.
TEST_F(ListBoxDropMode, KeysAndPressesEndThePopup) {
    struct Input {
        uint32_t kind;
        uint32_t code;  // the key, or the row pressed or moved over (-1: outside the list)
    };
    const struct {
        const char* name;
        std::vector<Input> inputs;
        int32_t result;
    } cases[] = {
        {"press outside", {{kKRWinLeftDown, uint32_t(-1)}}, -1},
        {"Enter", {{kKRWinKeyDown, 13}}, 2},
        {"Escape", {{kKRWinKeyDown, 27}}, -1},
        {"characters and other keys are swallowed", {{kKRWinCharacter, 'i'}, {kKRWinKeyDown, 'I'}, {kKRWinKeyUp, 'I'},
                                                     {kKRWinKeyDown, 13}}, 2},
        {"arrows move the selection", {{kKRWinKeyDown, 40}, {kKRWinKeyDown, 40}, {kKRWinKeyDown, 13}}, 4},
        {"a press on a row", {{kKRWinLeftDown, 3}}, 3},
        {"the highlight follows the pointer", {{kKRWinMouseMove, 4}, {kKRWinKeyDown, 13}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRAutoRef<cKRWinListBox> list = MakePopup(6, 2);
        reported.clear();
        step = [&] {
            for (const Input& input : c.inputs) {
                if (input.kind == kKRWinLeftDown || input.kind == kKRWinMouseMove) {
                    const bool outside = input.code == uint32_t(-1);
                    MouseAt(input.kind, outside ? 10 : list->GetLeft() + 20,
                            outside ? 10 : RowY(list, int32_t(input.code)));
                } else if (input.kind == kKRWinCharacter) {
                    cKRWinMessage m{kKRWinCharacter, input.code, 0, 1};
                    EXPECT_TRUE(manager->ProcessKeyMessage(&m));
                } else {
                    Press(input.kind, input.code);
                }
            }
        };
        EXPECT_EQ(RunPopup(list), c.result);
        EXPECT_TRUE(reported.empty()) << reported.size() << " messages reached the notify target";
    }
}

// The bar takes presses on it; the pop-up stays open and keeps the capture.
TEST_F(ListBoxDropMode, PressesOnTheScrollbarScrollInsteadOfChoosing) {
    // Near the root's bottom 30 items do not fit: the pop-up gets a scroll bar.
    cKRAutoRef<cKRWinListBox> list = MakePopup(30, 0, 100, 400);
    int32_t value = -1;
    bool open = false;
    cIKRWin* capture = nullptr;
    step = [&] {
        cIKRWinScrollbar* bar = list->GetVerticalScrollbar();
        ASSERT_NE(bar, nullptr);
        int32_t x = bar->GetWindow()->GetWidth() / 2, y = bar->GetWindow()->GetHeight() - 2;  // the end arrow
        bar->GetWindow()->LocalToRoot(&x, &y);
        MouseAt(kKRWinLeftDown, x, y);
        MouseAt(kKRWinMouseMove, x, y);
        MouseAt(kKRWinLeftUp, x, y);
        value = bar->GetValue();
        capture = manager->GetCapture();
        open = manager->IsModalActive() && !list->IsScrollbarTracking();
        Press(kKRWinKeyDown, 27);
    };
    EXPECT_EQ(RunPopup(list), -1);
    EXPECT_LE(list->GetBottom(), kScreenHeight - 2);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(capture, static_cast<cIKRWin*>(list.Get()));
}

// Without a font or an image there are no rows: the pointer chooses nothing.
TEST_F(ListBoxDropMode, WithoutARowHeightThePointerChangesNothing) {
    cKRAutoRef<cKRWinListBox> list = MakePopup(4, 1);
    int32_t rowHeight = -1;
    step = [&] {
        list->SetFont(nullptr);
        rowHeight = list->GetRowHeight();
        MouseAt(kKRWinMouseMove, list->GetLeft() + 5, list->GetTop() + 30);
        Press(kKRWinKeyDown, 13);
    };
    EXPECT_EQ(RunPopup(list), 1);
    EXPECT_EQ(rowHeight, 0);
}

// Outside drop mode and without a modal loop, ending a drop does nothing.
TEST_F(ListBoxDropMode, OnlyAPopupEndsADrop) {
    auto* list = new cKRWinListBox;
    Add(cKRRect{10, 10, 100, 100}, nullptr, 0, list);
    EXPECT_FALSE(list->EndDrop(1));
    EXPECT_FALSE(list->FitHeightToItems());
    EXPECT_FALSE(list->FitWidthToItems());
}

}  // namespace
