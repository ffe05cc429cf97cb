/*
 * Declares a numeric spinner window that is reached through two interfaces, the window and the
 * spinner, with one reference count behind both. Input handlers and painting share the arrow state
 * (pressed, hovered, current repeat delay) and the stopwatch, so a change to one of them has to
 * keep the others in step. The value, range, step, colours and arrow image sit in plain fields
 * whose initial values below are the control's defaults.
 */
#pragma once
#include "controls/IKRWinSpinner.h"
#include "controls/KRWinStopwatch.h"
#include "windows/KRWin.h"

#include <functional>

// A forward declaration is enough here, because the canvas appears in this header only as a
// pointer parameter.
class cITovShapeRenderer;

// The spinner: the value text lives in the window's caption. Holding an arrow repeats,
// faster at each step, driven by painting (each paint of a held arrow asks for the next).
class cKRWinSpinner : public cKRWin, public cIKRWinSpinner {
public:
    static constexpr uint32_t kCLSID = 0x612ce0c4;
    // The repeat delays run from this value down to kFastestRepeatDelay: with steps of 50, going
    // from 400 to 50 takes (400 - 50) / 50 = 7 steps.
    static constexpr int32_t kFirstRepeatDelay = 400;   // milliseconds
    static constexpr int32_t kRepeatDelayStep = 50;
    static constexpr int32_t kFastestRepeatDelay = 50;
    // Marks a colour slot that nobody has set; all three slots of mColors start with it.
    static constexpr uint32_t kColorNotSet = 0xDEADBEEF;
    // mPressed and mHover hold these values, and they match what HitArrow returns, so a hit result
    // can be compared with either directly.
    static constexpr int32_t kArrowNone = 0, kArrowUp = 1, kArrowDown = 2;

    cKRWinSpinner() = default;
    // The class factory: the interface part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both base classes declare the counting methods. Forwarding them to cKRWin puts references
    // taken through either interface into the same count, so the object lives until the last one
    // of either kind is gone.
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinSpinner
    cIKRWin* GetWindow() override { return this; }
    bool SetDigitsPlacement(int32_t placement) override;
    bool GetDigitsPlacement(int32_t* out) override;
    bool SetStyleBits(uint32_t bits, bool on) override;
    // True when at least one bit of the mask is set, not when all are; a zero mask gives false.
    bool HasStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    int32_t GetValue() override { return mValue; }
    bool SetValue(int32_t value) override;
    bool SetMinMax(int32_t min, int32_t max) override;
    bool GetMinMax(int32_t* min, int32_t* max) override;
    bool SetStepSize(int32_t step) override;
    int32_t GetStepSize() override { return mStep; }
    bool SetArrowImage(cITovBuffer* image, const cKRRect* rect) override;
    bool ReplaceArrowImage(cITovBuffer* image) override;
    bool GetArrowImage(cITovBuffer** out) override;
    bool SetArrowImageRect(const cKRRect* rect) override;
    bool GetArrowImageRect(cKRRect* out) override;
    bool SetFont(cIKRFont* font) override;
    bool SetFontId(uint32_t id) override;
    bool GetFontId(uint32_t* out) override;
    bool SetColorValue(int32_t index, uint32_t argb) override;
    bool SetColor(int32_t index, uint32_t device) override;
    bool GetColorValue(int32_t index, uint32_t* out) override;
    bool GetColor(int32_t index, uint32_t* out) override;
    bool ResetColor(int32_t index) override;
    bool SetAlignment(int32_t alignment) override;
    bool GetAlignment(int32_t* out) override;
    bool SetGutters(int32_t horizontal, int32_t vertical) override;
    bool GetGutters(int32_t* horizontal, int32_t* vertical) override;
    bool SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override;
    bool GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) override;
    bool SetOutlineColorValue(int32_t index, const uint32_t* device) override;
    bool GetOutlineColorValue(int32_t index, uint32_t* out) override;

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool DoMessage(cKRMessage* message) override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnCaptureChanged(cIKRWin* previous, cIKRWin* next) override;

    // The arrow under a point of the window: 0 none (or the text), 1 up, 2 down.
    int32_t HitArrow(int32_t x, int32_t y);
    void FormatValue();
    int32_t GetArrowWidth() const { return mArrowWidth; }
    int32_t GetArrowHeight() const { return mArrowHeight; }
    int32_t GetRepeatDelay() const { return mRepeatDelay; }
    // Tests drive the repeat on their own clock.
    void SetClockReading(std::function<uint32_t()> reading) { mStopwatch.SetReading(std::move(reading)); }

protected:
    // Protected, so outside code can neither delete a spinner nor put one on the stack; its
    // lifetime runs through Release.
    ~cKRWinSpinner() override;

private:
    void ComputeArrowMetrics();
    void Relayout();
    void HoldImage(cITovBuffer* image);
    void StepRepeat();
    void Step(int32_t arrow);
    cKRRect TextBox();
    void DrawOutline(cITovShapeRenderer* canvas, const cKRRect& box);
    void DrawArrows(cITovShapeRenderer* canvas);
    void DrawValue(const cKRRect& box);
    // The struct keyword declares the type on the spot, so the header needs no include for a mere
    // reference.
    void ApplyHouseSettings(const struct sKRWinHouseSettings& settings);
    // Keeps an index inside mColors, whose size is the 3 tested here; the index is signed, so
    // negative values need their own test.
    bool IsColorIndex(int32_t index) const { return index >= 0 && index < 3; }

    uint32_t mStyle = kKRSpinnerAutoNumber;
    int32_t mPlacement = 0;
    // Its elapsed time is an unsigned difference, so a test clock may wrap: started at 0xFFFFFFF0
    // and read at 0x10, it gives 32 milliseconds.
    cKRWinStopwatch mStopwatch;
    int32_t mRepeatDelay = kFirstRepeatDelay;
    int32_t mPressed = kArrowNone;
    int32_t mHover = kArrowNone;
    int32_t mMin = 0, mMax = 0, mValue = 0;
    int32_t mStep = 1;
    cIKRFont* mFont = nullptr;  // referenced
    uint32_t mFontId = 0x68963c4c;
    int32_t mLineHeight = 0;
    int32_t mAlignment = 2;
    uint32_t mColors[3] = {kColorNotSet, kColorNotSet, kColorNotSet};
    cITovBuffer* mImage = nullptr;  // referenced
    cKRRect mImageRect;
    int32_t mArrowX = 0, mArrowY = 0;
    int32_t mArrowWidth = 0, mArrowHeight = 0;
    int32_t mGutterX = 4, mGutterY = 1;
    uint32_t mOutline[4] = {};
    int32_t mWidestArrow = 16, mNarrowestArrow = 8;
};
