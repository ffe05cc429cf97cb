#pragma once
#include "controls/IKRWinListBox.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQTimer.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <list>
#include <string_view>

class cIKRWinScrollbar;

// One row of a list box: its text (with an optional colour prefix) and the caller's word.
struct sKRWinListItem {
    cKRString text;
    uint32_t data = 0;
};

// The list box control. The items are a doubly linked list in display order with their
// count beside it; the vertical scroll bar is a child window (made through the control
// manager when the rows do not fit) whose value is the top row while it exists. Drawing,
// the scroll bar, keys, the mouse and drop mode are in KRWinListBoxView.cpp and
// KRWinListBoxInput.cpp.
class cKRWinListBox : public cKRWin, public cIKRWinListBox {
public:
    static constexpr uint32_t kCLSID = cIKRWinListBox::kCLSID;
    static constexpr uint32_t kUnsetColor = 0xdeadbeef;
    // Child window ids of the scroll bars.
    static constexpr uint32_t kVerticalScrollbarID = 0x4377ea2c;
    static constexpr uint32_t kHorizontalScrollbarID = 0x4377ea2d;
    static constexpr int32_t kScrollbarWidth = 16;
    // Shared objects of the control manager.
    static constexpr uint32_t kFillColorID = 0x28963fa8;
    static constexpr uint32_t kDropBackgroundID = 0xe8963ee5;
    static constexpr int32_t kDefaultRowHeight = 10;
    // Key codes the list answers.
    static constexpr uint32_t kKeyEnter = 13, kKeyEscape = 27, kKeyPageUp = 33, kKeyPageDown = 34, kKeyUp = 38,
                              kKeyDown = 40;

    // Drop mode turns the outline on, otherwise the sunken bevel.
    explicit cKRWinListBox(bool dropMode = false);
    // The class factory: a list box outside drop mode, null when no window manager runs.
    static cIKRUnknown* Create();

    // cIKRUnknown, for both bases.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool DrawContent() override;
    bool OnCharacter(uint32_t character) override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // cIKRWinListBox
    cIKRWin* GetWin() override { return this; }
    bool RemoveItems(int32_t index, int32_t count) override;
    bool RemoveItemByText(const char* text) override;
    bool RemoveAllItems() override;
    bool InsertItem(const char* text, int32_t index, uint32_t data) override;
    bool SetItem(const char* text, int32_t index, uint32_t data) override;
    bool SetItemText(const char* text, int32_t index) override;
    bool FitHeightToRows() override;
    bool SetSelection(int32_t index, bool notify) override;
    bool SelectByData(uint32_t data, bool notify) override;
    int32_t GetSelection() override { return mSelection; }
    uint32_t GetSelectedData() override;
    bool SetSorted() override;
    bool IsSorted() override { return mSorted; }
    bool Sort() override;
    bool SetDropMode(bool on) override;
    bool GetDropMode() override { return mDropMode; }
    bool GetItemArea(cKRRect* out) override;
    bool SelectPrevious() override;
    bool SelectNext() override;
    bool ScrollToTop() override;
    bool ScrollToBottom() override;
    bool PageUp() override;
    bool PageDown() override;
    bool IsItemVisible(int32_t index) override;
    bool EnsureVisible(int32_t index) override;
    bool SelectByFirstChar(uint32_t character) override;
    bool SetTopIndex(int32_t index) override;
    int32_t GetItemCount() override { return mItemCount; }
    int32_t GetRowHeight() override { return mRowHeight; }
    int32_t GetVisibleRowCount() override { return mVisibleRows; }
    int32_t GetTopIndex() override { return mTopIndex; }
    int32_t ItemFromPoint(int32_t x, int32_t y, bool clamp) override;
    bool SetScrollbars(bool vertical, bool horizontal) override;
    bool GetScrollbars(bool* vertical, bool* horizontal) override;
    bool SetBackgroundImage(cITovBuffer* image) override;
    bool SetFontId(uint32_t id) override;
    bool GetFontId(uint32_t* id) override;
    bool SetFont(cIKRFont* font) override;
    bool SetDeviceColor(uint32_t index, uint32_t device) override;
    bool GetDeviceColor(uint32_t index, uint32_t* device) override;
    bool ResetColor(uint32_t index) override { return SetColor(index, kUnsetColor); }
    bool SetHighlightSelection(bool on) override;
    bool GetHighlightSelection() override { return mHighlightSelection; }
    bool SetHighlightAlpha(float alpha) override;
    bool FitHeightToItems() override;
    bool FitWidthToItems() override;
    bool GetItem(int32_t index, cIKRString* text, uint32_t* data) override;
    bool FindItemByText(int32_t* index, const char* text) override;
    bool SetOutline(bool on) override;
    bool GetOutline() override { return mOutline; }
    bool SetSunken(bool on) override;
    bool GetSunken() override { return mSunken; }
    bool SetScrollbarGutters(int8_t x, int8_t y) override;
    bool GetScrollbarGutters(int8_t* x, int8_t* y) override;
    bool SetGutters(int8_t x, int8_t y) override;
    bool GetGutters(int8_t* x, int8_t* y) override;
    bool SetMinRowHeight(uint8_t height) override;
    bool SetScrollbarImage(cITovBuffer* image, const cKRRect* rect) override;
    bool Reserved() override { return false; }
    bool SetPostCommands(bool on) override;
    bool GetPostCommands() override { return mPostCommands; }
    bool SetColor(uint32_t index, uint32_t rgb) override;
    bool GetColor(uint32_t index, uint32_t* rgb) override;
    bool ResetColorWord(uint32_t index) override { return ResetColor(index); }
    bool SetHighlightColor(uint32_t device) override { return SetDeviceColor(kKRListBoxColorHighlight, device); }
    bool GetHighlightColor(uint32_t* device) override { return GetDeviceColor(kKRListBoxColorHighlight, device); }
    bool SetFrameColors(uint32_t light, uint32_t dark) override;
    bool GetFrameColors(uint32_t* light, uint32_t* dark) override;

    // The list box's own operations.
    virtual bool OnTypeAhead(uint32_t character);
    virtual bool SetDropBackground(cITovBuffer* image);
    virtual bool GetItemText(int32_t index, cIKRString& out);
    virtual bool FindItemIndexByText(int32_t* index, const char* text);
    // Row height and whole visible rows from the font, the background image and the height.
    virtual void RecomputeMetrics();
    // The item, or null outside 0..count-1.
    virtual sKRWinListItem* GetItemRecord(int32_t index);
    // Links a copy: 0 at the front, kAtEnd or past the count at the end, else before the
    // item at the index.
    virtual bool InsertRecord(int32_t index, const sKRWinListItem& record);
    virtual bool UpdateScrollbar();
    virtual bool PositionScrollbar();
    // Only the vertical scroll bar is ever made.
    virtual bool CreateScrollbar(bool vertical, bool horizontal);
    virtual bool DestroyScrollbars(bool vertical, bool horizontal);
    virtual bool NotifySelectionChanged();
    virtual bool NotifyItemActivated();
    // Drop mode only: ends the modal loop run on this window with the index.
    virtual bool EndDrop(int32_t index);
    virtual bool ReportSelectionChanged() { return NotifySelectionChanged(); }
    virtual bool ReportItemActivated() { return NotifyItemActivated(); }

    // The vertical scroll bar child, or null (no reference added).
    cIKRWinScrollbar* GetVerticalScrollbar();
    bool IsScrollbarTracking() const { return mScrollbarTracking; }
    float GetHighlightAlpha() const { return mHighlightAlpha; }

protected:
    ~cKRWinListBox() override;

private:
    // The colour word of the role, or kUnsetColor.
    uint32_t Color(uint32_t index) const { return mColors[index]; }
    // The text colour of a row as a device colour (0 for an unset colour).
    uint32_t RowDeviceColor(int32_t index);
    // Applies what the auto-fit flags ask for after an item change in drop mode.
    void RefitDropMode();
    // Clamps an index of SetItem: kAtEnd or past the end to the last, negative to 0.
    int32_t ClampIndex(int32_t index) const;
    // The first item whose text is byte-equal, or -1.
    int32_t IndexOfText(std::string_view text);
    // Sorts the records by the locale's comparison (byte order without a locale service).
    void SortRecords();
    bool SendCommand(uint32_t message);
    void DrawRows(const cKRRect& area);
    void DrawRow(const sKRWinListItem& item, int32_t index, const cKRRect& box);
    void DrawFrame(const cKRRect& area);
    // Drop mode's mouse, with the scroll bar taking the presses on it.
    bool DropLeftDown(int32_t x, int32_t y, uint32_t modifiers);
    bool DropLeftUp(int32_t x, int32_t y, uint32_t modifiers);
    bool DropMouseMove(int32_t x, int32_t y, uint32_t modifiers);
    // Whether the local point lies on the scroll bar (bar may be null).
    bool IsOnScrollbar(cIKRWinScrollbar* bar, int32_t x, int32_t y);
    // Passes a mouse message to the scroll bar in its coordinates, the capture lent to it
    // first when asked; tracking follows whether it keeps the capture, and the list takes the
    // capture back.
    bool ForwardToScrollbar(cIKRWinScrollbar* bar, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers,
                            bool lendCapture);
    bool HasCapture();

    std::list<sKRWinListItem> mItems;
    float mHighlightAlpha = 1.0f;
    cKRAutoRef<cIKRFont> mFont;
    uint32_t mFontId = 0;
    uint32_t mColors[kKRListBoxColorCount] = {kUnsetColor, kUnsetColor, kUnsetColor,
                                              kUnsetColor, kUnsetColor, kUnsetColor};
    int32_t mSelection = -1;
    int32_t mVisibleRows = 0;
    int32_t mTopIndex = 0;
    int32_t mRowHeight = kDefaultRowHeight;
    int32_t mMinRowHeight = 0;
    bool mSorted = false;
    bool mOutline;
    bool mSunken;
    bool mDropMode;
    bool mAutoHeight = true;
    bool mAutoWidth = false;
    cKRAutoRef<cITovBuffer> mDropBackground;
    cKRAutoRef<cITovBuffer> mBackgroundImage;
    bool mDoubleClickPending = false;
    int32_t mLastClicked = -1;
    int8_t mScrollbarGutterX = 3, mScrollbarGutterY = 0;
    int8_t mGutterX = 3, mGutterY = 1;
    bool mWantVertical = true;
    bool mWantHorizontal = false;
    bool mHighlightSelection = true;
    cKRAutoRef<cITovBuffer> mScrollbarImage;
    cKRRect mScrollbarImageRect;
    cBQTimer mStopwatch{cBQTimer::kMilliseconds};
    bool mPostCommands = false;
    bool mScrollbarTracking = false;
    int32_t mItemCount = 0;
};
