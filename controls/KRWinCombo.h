#pragma once
#include "controls/IKRWinCombo.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <list>

// One entry of a combo box.
struct sKRWinComboItem {
    cKRString text;
    uint32_t data = 0;
};

// The combo box control. The items are a doubly linked list in insertion order; the text
// field is a child text edit; the list box exists only while the drop-down runs, in the
// window manager's nested modal loop. Drawing, the drop-down and input are in
// KRWinComboDrop.cpp.
class cKRWinCombo : public cKRWin, public cIKRWinCombo {
public:
    static constexpr uint32_t kCLSID = cIKRWinCombo::kCLSID;
    static constexpr uint32_t kUnsetColor = 0xdeadbeef;
    // Shared objects of the control manager.
    static constexpr uint32_t kFillColorID = 0xa8963fb2;
    static constexpr uint32_t kArrowImageID = 0x68963ed8;
    static constexpr uint32_t kDropColorID = 0x28963f93;
    static constexpr uint32_t kDisabledTextColorID = 0x08963fb9;
    static constexpr uint32_t kHighlightedTextColorID = 0x28963fbc;
    static constexpr uint32_t kHighlightColorID = 0x88963fb4;
    static constexpr uint32_t kEditOutlineColorID = 0xa8963fad;
    static constexpr int32_t kDefaultArrowWidth = 16, kDefaultArrowHeight = 8;
    // The open list: extra width beside the widest text, the margin it keeps from the
    // root's right edge, and its width limit without a root window.
    static constexpr int32_t kListTextMargin = 8, kListRootMargin = 16, kListWidthWithoutRoot = 1024;
    static constexpr uint32_t kKeyUp = 38, kKeyDown = 40, kAlt = 0x4;

    explicit cKRWinCombo(bool editable = true);
    ~cKRWinCombo() override;
    // The class factory: an editable combo, null when no window manager runs.
    static cIKRUnknown* Create();

    // cIKRUnknown, for both bases.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cKRWin
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool SetFillDeviceColor(uint32_t color) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;

    // cIKRWinCombo
    cIKRWin* GetWindow() override { return this; }
    bool GetEditWindow(cIKRWinTextEdit** out) override;
    bool AddStyle(uint32_t bits) override;
    bool SetStyle(uint32_t style) override;
    bool RemoveStyle(uint32_t bits) override;
    bool HasStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    uint32_t GetStyle() override { return mStyle; }
    bool SetFont(cIKRFont* font) override;
    bool GetFontId(uint32_t* id) override;
    bool SetFontId(uint32_t id) override;
    bool SetColor(uint32_t index, uint32_t argb) override;
    bool GetColor(uint32_t index, uint32_t* argb) override;
    bool ResetColor(uint32_t index) override { return SetColor(index, kUnsetColor); }
    bool IsEditable() override { return mEditable; }
    bool SetEditable(bool on) override;
    bool RemoveItem(int32_t index) override;
    bool RemoveItemByText(const char* text) override;
    bool RemoveItems(int32_t first, int32_t count) override;
    bool RemoveAllItems() override;
    bool InsertItem(const char* text, int32_t index, uint32_t data) override;
    bool SetSelection(int32_t index, bool notify) override;
    bool GetSelection(int32_t* index, cIKRString* text) override;
    int32_t GetSelectionIndex() override { return mSelection; }
    bool GetItem(int32_t index, cIKRString* text, uint32_t* data) override;
    bool GetItemText(int32_t index, cIKRString* text) override { return GetItem(index, text, nullptr); }
    bool FindItemByText(int32_t* index, const char* text) override;
    bool FindItemByData(int32_t* index, uint32_t data) override;
    bool GetItemCount(int32_t* count) override;
    bool SetDropArrowImage(cITovBuffer* image, const cKRRect* rect) override;
    bool GetDropArrowImage(cITovBuffer** image, cKRRect* rect) override;
    bool SetDropColor(uint32_t device) override { return SetDeviceColor(kKRComboColorDropButton, device); }
    bool GetDropColor(uint32_t* device) override { return GetDeviceColor(kKRComboColorDropButton, device); }
    bool SetButtonGutter(int8_t gutter) override;
    bool GetButtonGutter(int8_t* gutter) override;
    bool SetGutters(int8_t x, int8_t y) override;
    bool GetGutters(int8_t* x, int8_t* y) override;
    bool GetMinMaxSize(cKRRect* minimum, cKRRect* maximum) override;
    bool SetDeviceColor(uint32_t index, uint32_t device) override;
    bool GetDeviceColor(uint32_t index, uint32_t* device) override;
    uint32_t GetDeviceColorValue(uint32_t index) override;
    bool SetHighlightColor(uint32_t device) override { return SetDeviceColor(kKRComboColorHighlight, device); }
    bool GetHighlightColor(uint32_t* device) override { return GetDeviceColor(kKRComboColorHighlight, device); }
    bool SetHighlightAlpha(float alpha) override;
    bool GetHighlightAlpha(float* alpha) override;
    bool SetOutlineColor(uint32_t device) override { return SetDeviceColor(kKRComboColorOutline, device); }
    bool GetOutlineColor(uint32_t* device) override { return GetDeviceColor(kKRComboColorOutline, device); }

    // The combo's own operations.
    virtual bool CreateEditWindow();
    // The item, or null outside 0..count-1.
    virtual sKRWinComboItem* GetItemAt(int32_t index);
    virtual void Layout(int32_t width, int32_t height);
    // Opens the list and runs it; false when it is open already or cannot be made.
    virtual bool DropDown();
    virtual void NotifySelection();

    // Where the arrow button lies, and its size.
    cKRRect ArrowRect() const { return {mArrowX, mArrowY, mArrowX + mArrowWidth, mArrowY + mArrowHeight}; }
    bool IsDropped() const { return mDropped; }

private:
    // The text field without a reference added, or null.
    cIKRWinTextEdit* EditField();
    // The width of the open list: the combo's, or with kStyleFitList the widest item's.
    int32_t ListWidth();
    int32_t WidestText();

    uint32_t mStyle = 0;
    std::list<sKRWinComboItem> mItems;
    int32_t mSelection = -1;
    bool mDropped = false;
    // The list while its modal run lasts (held by DropDown).
    cIKRWin* mOpenList = nullptr;
    int32_t mItemCount = 0;
    uint32_t mFontId = 0;
    cKRAutoRef<cIKRFont> mFont;
    uint32_t mColors[kKRComboColorCount] = {kUnsetColor, kUnsetColor, kUnsetColor,
                                            kUnsetColor, 0xff000000,  kUnsetColor};
    bool mEditable;
    cKRAutoRef<cITovBuffer> mArrowImage;
    int32_t mStripX = 0, mStripY = 0;
    int32_t mArrowWidth = kDefaultArrowWidth, mArrowHeight = kDefaultArrowHeight;
    int32_t mArrowX = 0, mArrowY = 0;
    int32_t mFrameX = 0;
    int8_t mButtonGutter = 1;
    int8_t mGutters[2] = {3, 0};
    bool mWidestStale = false;
    int32_t mWidest = 0;
};
