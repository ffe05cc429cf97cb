#pragma once
#include "app/ui/IKPWinListBox.h"
#include "app/ui/IKRUIController.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <atomic>

// The application's list box as the UI controller's list window. The five set-up calls
// mean: (multiple, plainClickReplaces) the selection mode; (on) shift-click range
// selection; (enabled, alwaysShown, arrows, track, thumb, gap) the image scroll bar; (on)
// no background of the list's own; (pixels) the cells' horizontal margin.
class cKRUIListAdapter final : public cKRUnknownOfMT<cIKRUIListWindow> {
public:
    explicit cKRUIListAdapter(cIKPWinListBox* list) : mList(list) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    cIKRWin* GetWindow() override { return mList->GetWindow(); }
    bool SetRowHeight(int32_t height) override { return mList->SetRowHeight(height); }
    bool SetVisibleRows(int32_t rows) override { return mList->SetVisibleRows(rows); }
    bool SetColumnWidths(int32_t first, int32_t second) override;
    int32_t GetRowCount() override { return mList->GetRowCount(); }
    bool AppendImageRow(cITovBuffer* image) override { return mList->AddImageRow(image, 0, 0); }
    bool SetRowText(int32_t row, const char* text, const uint32_t colours[4]) override;
    bool SelectRow(int32_t row) override { return mList->SetSelection(row, true, false, false); }
    void GetSelectedRows(std::vector<int32_t>* out) override { mList->GetSelection(out); }
    bool GetCellText(int32_t row, int32_t column, std::string* out) override;
    void SetSelectionMode(int32_t multiple, int32_t plainClickReplaces) override;
    void SetExtendedSelection(int32_t on) override;
    void SetScrollbar(int32_t enabled, int32_t alwaysShown, cITovBuffer* arrows, cITovBuffer* track,
                      cITovBuffer* thumb, int32_t gap) override;
    void SetTransparentBackground(int32_t on) override { mList->SetTransparentBackground(on != 0); }
    void SetHorizontalMargin(int32_t pixels) override { mList->SetHorizontalMargin(pixels); }

private:
    ~cKRUIListAdapter() = default;
    cKRAutoRef<cIKPWinListBox> mList;
};
