#pragma once
#include "controls/IKRWinScrollbar2.h"
#include "framework/threads/KRTimerObject.h"
#include "windows/KRWin.h"

// The skinnable scroll bar. Sizes and the thumb are computed lazily (dirty bits) before
// painting. Holding an arrow or the track steps at once, again after 300 ms and then every
// 70 ms: the repeat timer runs on the timer thread and only posts kMessageRepeat to the bar,
// so every value change happens on the main thread.
class cKRWinScrollbar2 : public cKRWin, public cIKRWinScrollbar2 {
public:
    static constexpr uint32_t kCLSID = 0x4b42da5d;
    static constexpr uint32_t kMessageRepeat = 0x8b443261;
    static constexpr uint32_t kFirstRepeatMilliseconds = 300;
    static constexpr uint32_t kRepeatMilliseconds = 70;
    static constexpr int32_t kDefaultMax = 256;
    static constexpr int32_t kDefaultVisibleRange = 16;
    // The built-in look's sizes.
    static constexpr int32_t kPlainArrowLength = 18;
    static constexpr int32_t kPlainThumbCap = 4;

    enum ePart : uint8_t {
        kPartNone = 0,
        kPartStartArrow = 1,
        kPartTrackBefore = 2,
        kPartTrackAfter = 3,
        kPartEndArrow = 4,
        kPartThumb = 5,
    };
    enum : uint8_t {
        kDirtySizes = 0x1,
        kDirtyThumb = 0x2,
    };

    cKRWinScrollbar2();
    // The class factory: the window part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinScrollbar2
    cIKRWin* GetWindow() override { return this; }
    bool SetOrientation(uint8_t orientation) override;
    bool GetOrientation(uint8_t* out) override;
    bool SetValue(int32_t value, bool notify) override;
    bool GetValue(int32_t* out) override;
    int32_t Value() override { return mValue; }
    bool SetMin(int32_t value, bool notify) override;
    bool GetMin(int32_t* out) override;
    bool SetMax(int32_t value, bool notify) override;
    bool GetMax(int32_t* out) override;
    bool SetVisibleRange(int32_t value, bool notify) override;
    bool GetVisibleRange(int32_t* out) override;
    bool SetPageOverlap(int32_t value) override;
    bool GetPageOverlap(int32_t* out) override;
    bool SetIncrement(int32_t value) override;
    bool GetIncrement(int32_t* out) override;
    bool SetArrowsImage(cITovBuffer* image) override;
    cITovBuffer* GetArrowsImage() override { return mArrowsImage; }
    bool SetContainerImage(cITovBuffer* image) override;
    cITovBuffer* GetContainerImage() override { return mContainerImage; }
    bool SetThumbImage(cITovBuffer* image) override;
    cITovBuffer* GetThumbImage() override { return mThumbImage; }
    bool GetPreferredSize(int32_t* width, int32_t* height) override;

    // cKRWin
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseExit(cIKRWin* to) override;

    // The part under a point in window coordinates (0 outside).
    uint8_t HitTestPart(int32_t x, int32_t y);
    uint8_t GetHoverPart() const { return mHoverPart; }
    uint8_t GetPressedPart() const { return mPressedPart; }
    // The thumb after the lazy layout.
    int32_t GetThumbOffset();
    int32_t GetThumbLength();
    int32_t GetArrowLength();

    // What a firing of the repeat timer does: asks the bar to step on the main thread,
    // which also sets the following repeats to every 70 ms.
    void OnRepeatTimer();

protected:
    ~cKRWinScrollbar2() override;

    // The repeat timer; tests replace these with a fake clock.
    virtual void StartRepeat(uint32_t milliseconds);
    virtual void StopRepeat();
    virtual void SetRepeatInterval(uint32_t milliseconds);

private:
    static void RepeatCallback(uintptr_t relay);
    bool IsVertical() const { return mOrientation == kVertical; }
    int32_t AlongSize() { return IsVertical() ? GetHeight() : GetWidth(); }
    void HoldImage(cITovBuffer*& slot, cITovBuffer* image);
    void ComputeSizes();
    void PlaceThumb();
    // Sizes and thumb as the dirty bits ask.
    void UpdateLayout();
    int32_t PageStep() const;
    // The step of a pressed arrow or track part, with notification.
    void StepPart(uint8_t part);
    void SetHover(uint8_t part);
    void OnRepeat();
    void Notify(uint32_t kind);
    bool HasCapture();
    void DrawImages(cITovShapeRenderer* canvas);
    void DrawPlain(cITovShapeRenderer* canvas);

    int32_t mValue = 0;
    int32_t mMin = 0;
    int32_t mMax = kDefaultMax;
    int32_t mVisibleRange = kDefaultVisibleRange;
    int32_t mPageOverlap = 1;
    int32_t mIncrement = 1;
    cITovBuffer* mArrowsImage = nullptr;     // referenced
    cITovBuffer* mContainerImage = nullptr;  // referenced
    cITovBuffer* mThumbImage = nullptr;      // referenced
    int32_t mArrowLength = 0;
    int32_t mContainerCap = 0;
    int32_t mContainerHalf = 0;
    int32_t mThumbCap = 0;
    int32_t mThumbHalf = 0;
    int32_t mPreferredWidth = 0;
    int32_t mPreferredHeight = 0;
    int32_t mThumbOffset = 0;
    int32_t mThumbLength = 1;
    int32_t mGrabOffset = 0;
    uint8_t mDirty = 0;
    uint8_t mOrientation = kVertical;
    uint8_t mHoverPart = kPartNone;
    uint8_t mPressedPart = kPartNone;
    cKRTimerObject mRepeatTimer;
    // The timer's owner and argument: it outlives a firing under way without keeping the
    // bar alive on the timer thread (referenced).
    class cRepeatRelay;
    cRepeatRelay* mRepeatRelay = nullptr;
};
