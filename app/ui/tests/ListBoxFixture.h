#pragma once
// The application list on the headless window system: a list on the root with the house
// font drawn through the text drawer, a few columns, and a receiver that keeps the commands it is sent.
#include "app/ui/KPWinListBox.h"
#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "controls/tests/ControlTestSupport.h"

#include <string>
#include <vector>

class ListBoxFixture : public ctrltest::ControlFixture {
protected:
    static constexpr uint32_t kFontSize = 12;
    static constexpr cKRRect kListArea{10, 10, 610, 110};

    void SetUp() override {
        ctrltest::ControlFixture::SetUp();
        // Drawn through the text drawer, so that text follows each row's place on the screen.
        ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, drawer.Receive()));
        font = ctrltest::OpenDejaVuSans(kFontSize);
        ASSERT_TRUE(font);
        font->SetRenderer(drawer);
        receiver = Add(cKRRect{700, 500, 710, 510});
        receiver->onMessage = [this](cKRWinMessage* m) {
            if (m->type == kKRWinCommand) commands.push_back({uint32_t(m->param1), int32_t(intptr_t(m->param3))});
            return true;
        };
        MakeList();
    }
    // A new list in place of the old one.
    void MakeList() {
        if (list) root->DeleteChild(list);
        list = new cKPWinListBox;
        list->SetNotifyTarget(receiver);
        list->SetId(0x1003);
        Add(kListArea, nullptr, 0, list);
        list->SetFont(font);
        list->SetVisibleRows(kVisibleRows);
    }
    void TearDown() override {
        font.Reset();
        drawer.Reset();
        ctrltest::ControlFixture::TearDown();
    }

    static constexpr int32_t kVisibleRows = 5;

    // Columns of the widths, then one row per text with that text in column 0 and the row
    // data word given (or index + 1).
    void Fill(const std::vector<std::string>& texts, std::vector<int32_t> data = {}) {
        if (list->GetColumnCount() == 0) {
            ASSERT_TRUE(list->AddColumn(200));
            ASSERT_TRUE(list->AddColumn(200));
        }
        for (size_t i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(list->AddRow(texts[i].c_str(), nullptr, int32_t(i), i < data.size() ? data[i] : int32_t(i + 1)));
    }
    // A press on the row window as the manager delivers it.
    void Press(int32_t row, uint32_t modifiers = 0, uint32_t kind = kKRWinLeftDown) {
        cKPWinListRow* line = list->Row(row);
        ASSERT_NE(line, nullptr) << row;
        cKRWinMessage m = Mouse(kind, 2, 2, modifiers);
        line->DoMessage(&m);
    }
    bool PressKey(uint32_t key, uint32_t modifiers = 0) {
        cKRWinMessage m = Key(kKRWinKeyDown, key, modifiers);
        return list->DoMessage(&m);
    }
    std::vector<int32_t> Selection() {
        std::vector<int32_t> out;
        list->GetSelection(&out);
        return out;
    }
    std::vector<std::string> Column(int32_t column) {
        std::vector<std::string> out;
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            const char* text = nullptr;
            EXPECT_TRUE(list->GetCellText(row, column, &text));
            out.push_back(text ? text : "?");
        }
        return out;
    }

    struct Sent {
        uint32_t command;
        int32_t index;
        friend bool operator==(const Sent&, const Sent&) = default;
    };

    cKRAutoRef<cIKRFontRenderer> drawer;
    cKRAutoRef<cIKRFont> font;
    TestWin* receiver = nullptr;
    cKPWinListBox* list = nullptr;
    std::vector<Sent> commands;
};
