// The main menu's enable, disable and delete buttons over the selected items' files.
#include "app/items/KPItemLabels.h"
#include "app/items/KPItemRecord.h"
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/KPUIMainMenu.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/log/BQDebugMessage.h"

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;
// The list columns: the item's index in the name cell's data, the status text.
constexpr int32_t kItemColumn = 2;
constexpr int32_t kStatusColumn = 4;
// Labels (table, index).
constexpr uint32_t kConfirmTable = 18, kConfirmIndex = 37;
// The confirmation's "yes" result.
constexpr int32_t kConfirmed = 2;

void Trace(const char* text) { cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kTraceLevel, "%s", text); }

sKPArchiveTexts ArchiveTexts() {
    cKPLocalizedItemLabels labels;
    return {labels.Label(32, 2), labels.Label(18, 29), labels.Label(32, 45), labels.Label(32, 46)};
}

}  // namespace

// Failures as message dialogs over the menu, status texts into the list's status cells, and
// the description shown again when it is the changed item's.
class cKPUIMainMenu::cArchiveView final : public cIKPArchiveView {
public:
    cArchiveView(cKPUIMainMenu& menu, cIKPWinListBox& list) : mMenu(menu), mList(list) {}
    void ShowFailure(const std::string& text) override { mMenu.ShowMessage(cKPMessageDialog::kMessageLayout, text); }
    void SetRowStatus(int32_t row, const std::string& status) override {
        mList.SetCellText(row, kStatusColumn, status.c_str());
    }
    void DescriptionChanged(const sKPItemRecord& item) override {
        if (mMenu.mDescribed == &item) mMenu.ShowItemDescription(&item);
    }

private:
    cKPUIMainMenu& mMenu;
    cIKPWinListBox& mList;
};

std::vector<sKPSelectedItem> cKPUIMainMenu::SelectedItems() {
    std::vector<sKPSelectedItem> selected;
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return selected;
    std::vector<int32_t> rows;
    list->GetSelection(&rows);
    const int32_t count = list->GetRowCount();
    for (const int32_t row : rows) {
        int32_t index = -1;
        if (row < 0 || row >= count || !list->GetCellData(row, kItemColumn, &index)) continue;
        if (sKPItemRecord* item = Item(index)) selected.push_back({row, item});
    }
    return selected;
}

int32_t cKPUIMainMenu::ShowMessage(uint32_t layout, const std::string& text) {
    cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(layout));
    if (mListFont) dialog->SetFont(mListFont);
    dialog->Text() = cKRString(text.c_str());
    return dialog->DoModal(this, true);
}

bool cKPUIMainMenu::DoChangeArchiveStatus(uint32_t button) {
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return false;
    // The status cells rewritten below must not reorder the rows.
    list->ClearSortKeys();
    Trace("cKPUIMainMenu::DoChangeArchiveStatus()\n");
    const std::vector<sKPSelectedItem> selection = SelectedItems();
    if (selection.empty()) return true;
    cArchiveView view(*this, *list);
    return KPChangeArchiveStatus(button == kButtonDisable, selection, mPreview, ArchiveTexts(), view);
}

bool cKPUIMainMenu::DoCommandDelete() {
    Trace("cKPUIMainMenu::DoCommandDelete()\n");
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return true;
    std::vector<int32_t> rows;
    list->GetSelection(&rows);
    if (rows.empty() || rows.front() < 0) return true;
    cKPLocalizedItemLabels labels;
    if (ShowMessage(cKPMessageDialog::kConfirmationLayout, labels.Label(kConfirmTable, kConfirmIndex)) != kConfirmed)
        return true;
    CloseSegmentIfSelected();
    cArchiveView view(*this, *list);
    KPDeleteSelected(SelectedItems(), mPreview, ArchiveTexts(), view, mItems);
    UpdateListBox(mListMode);
    ClearPreview();
    ShowDescription("");
    return true;
}

void cKPUIMainMenu::CloseSegmentIfSelected() {
    Trace("cKPUIMainMenu::CloseSegmentIfSelected()\n");
    KPCloseIfSelected(SelectedItems(), mPreview);
}
