/*
 * Declares a button that is one counted object seen through two bases: callers drive it through
 * the button interface, while the window manager side sees a window. Image, style, caption, font
 * and gutters are the inputs from which the layout derives the frame and caption positions kept in
 * the fields, and drawing relies on those results. Mouse, keyboard and capture events enter
 * through the overridden window handlers. The flash timer works from another thread, so it reaches
 * this state by way of a posted message handled in the window's message path.
 */
#pragma once
#include "framework/text/KRString.h"
#include "framework/threads/KRTimerObject.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/KRWin.h"

#include <array>

// The button window (see cIKRWinBtn). The button interface is the first base, the window
// the second; the class factory answers the window. Timer callbacks only post: all of the
// button's state is touched on the main thread.
class cKRWinBtn : public cIKRWinBtn, public cKRWin {
public:
    // Declared again here so that the unqualified name finds one constant in this class, whatever
    // the two bases declare.
    static constexpr uint32_t kCLSID = cIKRWinBtn::kCLSID;
    // The message the flash timer posts to the button itself.
    static constexpr uint32_t kMessageFlashTimer = 0xc7ec278e;
    // This is the largest int32_t, so adding a margin or gutter to it would overflow. Test for it
    // before doing sums with a maximum size.
    static constexpr int32_t kNoLimit = 2147483647;
    // Shared objects the button falls back to.
    static constexpr uint32_t kSharedImageID = 0xe8963ef1;

    cKRWinBtn();
    static cIKRUnknown* Create();

    // Component slots shared by both bases.
    bool QueryInterface(uint32_t iid, void** out) override;
    // A single override serves both bases and forwards to the window's count. References taken
    // through the button interface and through the window therefore keep the same object alive.
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinBtn.
    cIKRWin* GetWindow() override { return this; }
    // True when at least one bit of the mask is set, not when all are; an empty mask gives false.
    bool IsFlag(uint32_t mask) override { return (mBtnFlags & mask) != 0; }
    bool SetButtonFlag(uint32_t mask, bool on) override;
    void ToggleOn() override { SetButtonFlag(kKRBtnFlagToggled, true); }
    void ToggleOff() override { SetButtonFlag(kKRBtnFlagToggled, false); }
    // Returns the masked bit itself rather than 1, so compare the result with zero.
    uint32_t IsToggled() override { return mBtnFlags & kKRBtnFlagToggled; }
    void SetToggle(bool on) override { SetButtonFlag(kKRBtnFlagToggled, on); }
    uint32_t GetToggle() override { return IsToggled(); }
    int32_t GetStyle() override { return mStyle; }
    bool SetImage(int32_t style, cITovBuffer* image, const cKRRect* rect) override;
    void SetStyle(int32_t style) override;
    // The right edge is exclusive: a frame from 10 to 34 is 24 wide.
    int32_t GetFrameWidth() override { return mFrameRect.right - mFrameRect.left; }
    int32_t GetFrameHeight() override { return mFrameRect.bottom - mFrameRect.top; }
    bool GetFrameRect(cKRRect* out) override;
    void ReplaceImage(cITovBuffer* image) override;
    bool GetImage(cITovBuffer** out) override;
    bool SetFont(cIKRFont* font) override;
    bool SetFontId(uint32_t id) override;
    bool GetFontId(uint32_t* out) override;
    void SetColor(int32_t index, uint32_t rgb) override;
    void SetDeviceColor(int32_t index, uint32_t color) override;
    bool GetColor(int32_t index, uint32_t* rgb) override;
    bool GetDeviceColor(int32_t index, uint32_t* color) override;
    // Clearing stores the marker kNoColor as if it were a device colour, so code that reads the
    // colours has to test for it before painting.
    void ClearColor(int32_t index) override { SetDeviceColor(index, kNoColor); }
    bool SetAlign(int32_t align) override;
    bool GetAlign(int32_t* out) override;
    bool SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    // The horizontal value serves left and right, the vertical one top and bottom: SetGutters2(4,
    // 2) becomes SetGutters(4, 2, 4, 2).
    bool SetGutters2(int32_t x, int32_t y) override { return SetGutters(x, y, x, y); }
    bool GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    bool GetGutters2(int32_t* x, int32_t* y) override;
    bool AutoSize() override;
    bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) override;
    void SetTipText(const char* text) override;
    bool GetTipText(cIKRString* out) override;
    void ClearTip() override;
    // Replaces the whole set of tip flags, unlike SetButtonFlag, which takes a mask and leaves
    // room for the other bits.
    void SetTipFlags(uint32_t flags) override { mTipFlags = flags; }
    void GetTipFlags(uint32_t* out) override { *out = mTipFlags; }
    void SetTipOffsets(int32_t x, int32_t y) override;
    void GetTipOffsets(int32_t* x, int32_t* y) override;
    void SetTipColor(int32_t index, uint8_t red, uint8_t green, uint8_t blue) override;
    void GetTipColor(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) override;
    void Flash(int32_t count, uint32_t interval) override;
    void SetSound(int32_t index, uint32_t id) override;
    uint32_t GetSound(int32_t index) override;
    // The qualified call is needed: an unqualified SetId would call this override again without
    // end.
    bool SetId(uint32_t id) override { return cKRWin::SetId(id); }
    uint32_t GetId() override { return cKRWin::GetId(); }
    bool SetCaption(const char* text) override;
    const char* GetCaption() override { return cKRWin::GetCaption(); }
    void Activate() override;
    void RightClick() override;

    // Base-window operations the button takes over.
    bool DoMessage(cKRMessage* message) override;
    void ApplyHouseSettings(const sKRWinHouseSettings& settings);
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool SetHotKey(uint32_t hotKey) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnRightUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnCaptureChanged(cIKRWin* previous, cIKRWin* next) override;
    bool OnMouseEnter(cIKRWin* from) override;
    bool OnMouseExit(cIKRWin* to) override;

    // What the layout chose: the frame's left in the image, where it is drawn, and where
    // the caption goes (window coordinates).
    int32_t GetSourceX() const { return mSourceX; }
    int32_t GetImageX() const { return mImageX; }
    int32_t GetImageY() const { return mImageY; }
    int32_t GetCaptionX() const { return mCaptionX; }
    int32_t GetCaptionY() const { return mCaptionY; }
    int32_t GetTextWidth() const { return mTextWidth; }
    int32_t GetTextHeight() const { return mTextHeight; }
    int32_t GetFlashCount() const { return mFlashCount; }
    bool IsFlashRunning() { return mFlashTimer.IsRunning(); }
    uint32_t GetTipId() const { return mTipId; }

protected:
    // Not public, so outside code can neither delete a button nor put one on the stack; it has to
    // go through the reference count.
    ~cKRWinBtn() override;

private:
    // Places the frame and the caption for a window of that size.
    bool Layout(int32_t width, int32_t height);
    void MeasureCaption();
    int32_t FrameIndex();
    cIKRFont* FindDefaultFont();
    void ReplaceFont(cIKRFont* font);
    void Post(uint32_t message, uint32_t value);
    void PlaySound(int32_t index);
    void ActivateWithToggle();
    // Both mouse buttons share this path, and the argument tells which one went down. Changes here
    // affect left and right presses alike.
    bool Press(bool right);
    bool Unpress(bool right, int32_t x, int32_t y);
    void ShowTip();
    void HideTip();
    void OnFlashTimer();
    void StopFlashTimer();
    bool HasCapture();
    void DrawFrame(cITovShapeRenderer* canvas);
    void DrawBox(cITovShapeRenderer* canvas);
    void DrawCaption();

    uint32_t mBtnFlags = kKRBtnDefaultFlags;
    int32_t mCaptionX = 0, mCaptionY = 0;
    int32_t mTextWidth = 0, mTextHeight = 0;
    int32_t mAlign = 0;
    uint16_t mTextAlign = 0;  // the font's alignment code of the wrapped caption
    // Each gutter is held in one byte, so 0 to 255 is the range that fits, although SetGutters
    // takes int32_t values.
    std::array<uint8_t, 4> mGutters{};  // left, top, right, bottom
    // A raw pointer that owns a reference. When replacing it, take the new reference before giving
    // up the old one, since both may be the same object.
    cIKRFont* mFont = nullptr;           // referenced
    uint32_t mFontId = 0;
    // Has no initialiser, unlike the arrays near it, so the constructor must fill it before a
    // colour is read.
    std::array<uint32_t, kKRBtnColorCount> mColors;
    std::array<uint32_t, 3> mSounds{};
    int32_t mStyle = kKRBtnStyleNone;
    int32_t mImageMode = 0;  // 0 no strip, 1 four frames, 2 eight frames
    cKRRect mFrameRect;      // frame 0 in the image
    int32_t mSourceX = 0;
    int32_t mImageX = 0, mImageY = 0;
    cITovBuffer* mImage = nullptr;  // referenced
    cKRString mTipText;
    uint32_t mTipId = 0;
    uint32_t mTipFlags = 0;
    int32_t mTipOffsetX = 0, mTipOffsetY = 0;
    // Each entry packs one colour into a word, while SetTipColor and GetTipColor pass red, green
    // and blue separately.
    std::array<uint32_t, 3> mTipColors{0, 0xffffe0, 0};
    int32_t mFlashCount = 0;
    // Members are destroyed in reverse order, so the timer goes before the tip text and the other
    // fields above it.
    cKRTimerObject mFlashTimer;
    uint64_t mFlashTicket = 0;  // the timer thread's handle on this button (0: none)
};
