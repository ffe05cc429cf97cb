#pragma once
#include "controls/IKRWinLineInput.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/KRWin.h"

#include <cstdint>

struct sKRWinHouseSettings;

// The line input control. Offsets are bytes of the UTF-8 text and always lie on character
// boundaries: typed multi-byte characters are gathered whole before they are inserted, so
// the caret, the selection, the limit and deletions never split one. Drawing and the mouse
// are in KRWinLineInputView.cpp.
class cKRWinLineInput : public cKRWin, public cIKRWinLineInput {
public:
    static constexpr uint32_t kCLSID = cIKRWinLineInput::kCLSID;
    // Shared objects of the control manager.
    static constexpr uint32_t kFillColorID = 0xa8963fb2;
    static constexpr uint32_t kDisabledTextColorID = 0x08963fb9;
    static constexpr uint32_t kSelectedTextColorID = 0x28963fbc;
    static constexpr uint32_t kHighlightColorID = 0x88963fb4;
    static constexpr uint32_t kTextCursor = 3;  // the cursor set's I-beam
    // The combo box's interface: presses on a read-only field inside one go to the combo.
    static constexpr uint32_t kComboIID = 0x412ce496;
    // Backspace at the left edge brings this many bytes back into view.
    static constexpr int32_t kBackScroll = 10;
    static constexpr int32_t kThickCaretLineHeight = 24;
    static constexpr uint32_t kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeyEnd = 35,
                              kKeyHome = 36, kKeyLeft = 37, kKeyRight = 39, kKeyDelete = 46;
    static constexpr uint32_t kShift = 0x1;
    enum : uint32_t { kSoundRefused = 0, kSoundLimit = 1, kSoundCount = 3 };

    explicit cKRWinLineInput(bool editable = true);
    ~cKRWinLineInput() override;
    // The class factory: an editable field, null when no window manager runs.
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
    bool DrawContent() override;
    bool OnCharacter(uint32_t character) override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnFocusGained(cIKRWin* previous) override;
    bool OnFocusLost(cIKRWin* next) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // cIKRWinLineInput
    cIKRWin* GetWindow() override { return this; }
    bool SetFont(cIKRFont* font) override;
    bool SetColor(uint32_t index, uint32_t device) override;
    bool SetTextColor(uint32_t device) override { return SetColor(0, device); }
    bool GetColor(uint32_t index, uint32_t* device) override;
    bool ClearColor(uint32_t index) override { return SetColor(index, kUnsetColor); }
    bool SetFilled(bool on) override;
    bool IsFilled() override { return mFilled; }
    bool SetOutlineMode(int32_t mode) override;
    bool GetOutlineMode(int32_t* mode) override;
    bool SetOutlineColor(uint32_t index, uint32_t colour) override;
    bool SetFlatOutlineColor(uint32_t colour) override { return SetOutlineColor(0, colour); }
    bool GetOutlineColor(uint32_t index, uint32_t* colour) override;
    bool SetOutline(bool on) override { return SetOutlineMode(on ? kKRLineInputOutlineFlat : kKRLineInputOutlineNone); }
    bool SetHiliteColor(uint32_t device) override;
    bool GetHiliteColor(uint32_t* device) override;
    bool SetHiliteAlpha(float alpha) override;
    bool GetHiliteAlpha(float* alpha) override;
    uint32_t GetText(cIKRString* out) override;
    bool SetText(const char* text) override;
    bool SetTextString(const cIKRString& text) override { return SetText(text.CStr()); }
    bool SetTextForward(const cIKRString& text) override { return SetTextString(text); }
    bool SetCaret(int32_t position) override;
    bool GetCaret(int32_t* position) override;
    bool IsEditable() override { return mEditable; }
    bool SetEditable(bool on) override;
    bool SetCharLimit(int32_t limit) override;
    bool GetCharLimit(int32_t* limit) override;
    bool SetSelection(int32_t start, int32_t count) override;
    bool GetSelection(int32_t* start, int32_t* count) override;
    bool SetGutters(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) override;
    bool GetGutters(uint8_t* left, uint8_t* top, uint8_t* right, uint8_t* bottom) override;
    bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) override;
    bool SetSound(uint32_t index, uint32_t id) override;
    bool PlaySound(uint32_t index) override;

    // The first visible byte.
    int32_t GetScroll() const { return mScroll; }

private:
    int32_t Length() const { return int32_t(mText.Length()); }
    int32_t NextChar(int32_t position) const;
    int32_t PrevChar(int32_t position) const;
    bool HasSelection() const { return mAnchor != mEnd; }
    void Collapse(int32_t position);
    // Erases [from, to), reports the change and collapses at from.
    void DeleteRange(int32_t from, int32_t to);
    // Backspace and Delete with a selection: an editable field loses it, any field collapses.
    void DeleteSelection();
    // Replaces the selection with the bytes; false (and nothing changed) past the limit.
    bool Insert(const char* bytes, int32_t length);
    void Notify(uint32_t message);
    void ScrollToCaret();
    int32_t TextWidth(int32_t from, int32_t to);
    int32_t AvailableWidth();
    int32_t IndexAtX(int32_t x);
    int32_t OutlineInset() const;
    bool HasFocus();
    bool HasCapture();
    void ChooseCursor(bool on);
    void ApplyHouseSettings(const sKRWinHouseSettings& settings);
    void DrawRun(int32_t x, int32_t y, int32_t from, int32_t to, uint32_t colour);
    void DrawOutline();

    int32_t mEncoding = 0;
    int32_t mCaret = 0;
    int32_t mAnchor = 0;
    int32_t mEnd = 0;
    int32_t mScroll = 0;
    cKRString mText;
    // The bytes of a multi-byte character typed so far.
    cKRString mPending;
    bool mNotifying = false;
    cKRAutoRef<cIKRFont> mFont;
    int32_t mLineHeight = 1;
    uint32_t mColors[3] = {0, 0, 0xffffffff};
    int32_t mOutlineMode = kKRLineInputOutlineNone;
    uint32_t mOutlineColors[4] = {};
    uint32_t mHiliteColor = kUnsetColor;
    float mHiliteAlpha = 1.0f;
    bool mFilled = true;
    bool mEditable;
    int32_t mCharLimit = kNoLimit;
    uint8_t mGutters[4] = {2, 0, 2, 0};
    uint32_t mSounds[kSoundCount] = {};
};
