/*
 * Forwards the controller's list calls to the list box, turning integer switches into booleans and
 * the two-column set-up into one call per column.
 */
#include "app/ui/KRUIListAdapter.h"

bool cKRUIListAdapter::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != cIKRUIListWindow::kIID)) return false;
    *out = static_cast<cIKRUIListWindow*>(this);
    AddRef();
    return true;
}

bool cKRUIListAdapter::SetColumnWidths(int32_t first, int32_t second) {
    // Clearing first lets widths be set again without piling up columns. If the first column
    // cannot be added, the second is not tried.
    mList->ClearColumns();
    return mList->AddColumn(first) && mList->AddColumn(second);
}

bool cKRUIListAdapter::SetRowText(int32_t row, const char* text, const uint32_t colours[4]) {
    // A row made by AppendImageRow has its image cell; the text is its second.
    if (mList->SetCellText(row, 1, text)) return true;
    // The colours are used only on this path; where the cell already exists, just its text is set.
    return mList->AddCellWithColours(row, text, colours, nullptr, 0);
}

bool cKRUIListAdapter::GetCellText(int32_t row, int32_t column, std::string* out) {
    const char* text = nullptr;
    if (!out || !mList->GetCellText(row, column, &text) || !text) return false;
    *out = text;
    return true;
}

void cKRUIListAdapter::SetSelectionMode(int32_t multiple, int32_t plainClickReplaces) {
    mList->SetMultiSelect(multiple != 0, plainClickReplaces != 0);
}

void cKRUIListAdapter::SetExtendedSelection(int32_t on) {
    // Zero does nothing here, so a call with it does not switch range selection off.
    if (on) mList->SetExtendedSelect();
}

void cKRUIListAdapter::SetScrollbar(int32_t enabled, int32_t alwaysShown, cITovBuffer* arrows, cITovBuffer* track,
                                    cITovBuffer* thumb, int32_t gap) {
    mList->SetScrollbar(enabled != 0, alwaysShown != 0, arrows, track, thumb, gap);
}
