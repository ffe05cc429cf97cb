#pragma once
#include "controls/KRWinSlider.h"

// The slider-based scroll bar: arrows at both ends step by lines, the track on either side
// of the thumb pages, and a held arrow or track repeats while the bar is painted. A
// vertical bar's value grows downward.
class cKRWinScrollbar : public cKRWinSlider, public cIKRWinScrollbar {
public:
    static constexpr uint32_t kCLSID = 0x61325a2e;
    // Held steps repeat once more than this many milliseconds have passed.
    static constexpr uint32_t kRepeatMilliseconds = 200;

    enum ePart : int32_t {
        kPartNone = 0,
        kPartStartArrow = 1,
        kPartEndArrow = 2,
        kPartTrackBefore = 3,
        kPartTrackAfter = 4,
        kPartThumb = 5,
    };

    cKRWinScrollbar();
    // The class factory: the scroll-bar interface, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinScrollbar (and the slider operations of the same form)
    cIKRWin* GetWindow() override { return this; }
    cIKRWinSlider* GetSlider() override { return this; }
    bool SetValue(int32_t value) override { return cKRWinSlider::SetValue(value); }
    int32_t GetValue() override { return cKRWinSlider::GetValue(); }
    bool SetMinMax(int32_t min, int32_t max) override;
    bool GetMinMax(int32_t* min, int32_t* max) override;
    bool SetDirection(int32_t direction) override;
    using cKRWinSlider::GetDirection;
    int32_t GetDirection() override { return mDirection; }
    bool SetPageSize(int32_t size) override;
    int32_t GetPageSize() override;
    bool SetLineSize(int32_t size) override;
    int32_t GetLineSize() override;
    bool SetLinePageCount(uint32_t lines, int32_t pages) override;
    bool GetLinePageCount(uint32_t* lines, int32_t* pages) override;
    using cKRWinSlider::SetImage;
    using cKRWinSlider::GetImage;
    bool SetImage(cITovBuffer* image, const cKRRect* rect) override;
    bool SetImage(const cKRRect* rect, cITovBuffer* image, uintptr_t unused) override;
    bool GetImage(cKRRect* frame, cITovBuffer** image, uintptr_t* unused) override;
    bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) override;

    // cKRWinSlider and cKRWin
    void LayoutTrack() override;
    bool DrawContent() override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // The scroll bar's own operations.
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual bool HitTestPart(int32_t* part, int32_t x, int32_t y);
    virtual int32_t GetArrowWidth() { return GetThumbWidth(); }
    virtual int32_t GetArrowHeight() { return GetThumbHeight(); }
    virtual int32_t ValueToLine();
    virtual int32_t LineToValue(int32_t line);
    virtual int32_t ValueToPage();
    virtual int32_t PageToValue(int32_t page);

    int32_t GetPressedPart() const { return mPressedPart; }
    bool IsOverPressedPart() const { return mOverPressedPart; }

protected:
    ~cKRWinScrollbar() override = default;

private:
    int32_t ArrowLength() { return IsHorizontal() ? GetArrowWidth() : GetArrowHeight(); }
    // Performs the step of a pressed arrow or track part.
    void StepPart(int32_t part);
    // Milliseconds of the window manager's clock since the last step.
    uint32_t RepeatElapsed();
    void RestartRepeat();
    void DrawPlainBar(cITovShapeRenderer* canvas);
    void DrawImageBar(cITovShapeRenderer* canvas);

    uint32_t mLineCount;
    int32_t mPageCount;
    uint32_t mRepeatStart = 0;
    int32_t mPressedPart = kPartNone;
    bool mOverPressedPart = true;
};
