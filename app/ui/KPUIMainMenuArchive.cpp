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
// The list column whose cell data is the item's index.
constexpr int32_t kItemColumn = 2;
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

// Failures as message dialogs over the menu, changed items' rows written again as the list
// writes them, and the description shown again when it is the changed item's.
class cKPUIMainMenu::cArchiveView final : public cIKPArchiveView {
public:
    explicit cArchiveView(cKPUIMainMenu& menu) : mMenu(menu) {}
    void ShowFailure(const std::string& text) override { mMenu.ShowMessage(cKPMessageDialog::kMessageLayout, text); }
    void RowChanged(int32_t row, const sKPItemRecord& item) override { mMenu.RewriteRow(row, item); }
    void DescriptionChanged(const sKPItemRecord& item) override {
        if (mMenu.mDescribed == &item) mMenu.ShowItemDescription(&item);
    }

private:
    cKPUIMainMenu& mMenu;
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
    cArchiveView view(*this);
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
    cArchiveView view(*this);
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
