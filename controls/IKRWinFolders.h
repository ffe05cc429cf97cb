#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
class cITovBuffer;
class cKRString;

// The folders control: named tabs with a data word each, laid out in as many stacked rows
// as their widths need; the row in front holds the selected folder. It holds no pages: the
// client shows the page of the selected folder when told that it changed.
class cIKRWinFolders : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa13351b8;
    static constexpr uint32_t kCLSID = 0x078e8055;
    // Command (p2 the control's id), sent after a click on the tabs.
    static constexpr uint32_t kMessageFolderChanged = 0xe87111be;

    virtual cIKRWin* GetWindow() = 0;
    virtual bool AddFolder(const char* name, uint32_t data) = 0;
    // Before the folder at index; an index at or past the count appends.
    virtual bool InsertFolder(int32_t index, const char* name, uint32_t data) = 0;
    // Brings the row holding the folder to the front and selects it there; rows asked
    // before it lose their selection. False when no row has it.
    virtual bool SelectFolderByName(const char* name) = 0;
    virtual bool SelectFolderByData(uint32_t data) = 0;
    // count folders from first, or all from first on when first + count reaches the end.
    virtual bool RemoveFolders(int32_t first, int32_t count) = 0;
    virtual void RemoveAllFolders() = 0;
    // The selection of the front row; false without rows or selection.
    virtual bool GetSelectedFolderName(cKRString* out) = 0;
    virtual bool GetSelectedFolderData(uint32_t* out) = 0;
    virtual void SetFont(cIKRFont* font) = 0;
    // False while the id is 0 (the default font).
    virtual bool GetFontId(uint32_t* out) = 0;
    virtual bool SetFontId(uint32_t id) = 0;
    // Two tab pictures side by side: unselected on the left, selected on the right.
    virtual void SetTabImage(cITovBuffer* image) = 0;
    virtual cITovBuffer* GetTabImage() = 0;
    // Deals the folders over rows; false (no rows) when one tab is wider than the control
    // or the control is not initialized.
    virtual bool Layout() = 0;
    virtual void GetFolderCount(int32_t* out) = 0;
    virtual bool GetFolder(int32_t index, cKRString* name, uint32_t* data) = 0;
    virtual bool GetFolderName(int32_t index, cKRString* name) = 0;
};

// One row of tabs of a folders control.
class cIKRWinFolderRow : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa13351a3;

    virtual bool TabFits(const char* name) = 0;
    virtual bool AddTab(const char* name, uint32_t data) = 0;
    // Hands the pixels left over to the tabs, one each in turn from the first.
    virtual void SpreadTabs() = 0;
    // Kept without a reference: the folders control holds the font.
    virtual void SetFont(cIKRFont* font) = 0;
    virtual void ClearSelection() = 0;
    virtual int32_t GetSelection() = 0;
    virtual bool GetSelectedName(cKRString* out) = 0;
    virtual bool GetSelectedData(uint32_t* out) = 0;
    virtual bool SelectByData(uint32_t data) = 0;
    // Case-sensitive; the first match.
    virtual bool SelectByName(const char* name) = 0;
};
