#pragma once
#include "controls/IKRWinSlider.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/KRWin.h"

// The slider: the value is kept as a fraction of the range so that the thumb can sit at
// any pixel. A horizontal slider's value grows to the right, a vertical one's upward.
// Clicking anywhere jumps the thumb there; dragging follows the pointer.
class cKRWinSlider : public cKRWin, public cIKRWinSlider {
public:
    static constexpr uint32_t kCLSID = 0x21325208;
    static constexpr int32_t kDefaultMax = 32;
    static constexpr int32_t kDefaultFrameSide = 16;

    cKRWinSlider();
    // The class factory: the window part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinSlider
    cIKRWin* GetWindow() override { return this; }
    int32_t GetValue() override;
    bool SetValue(int32_t value) override;
    bool SetMin(int32_t value) override;
    int32_t GetMin() override { return mMin; }
    bool SetMax(int32_t value) override;
    int32_t GetMax() override { return mMax; }
    bool SetDirection(int32_t direction) override;
    bool GetDirection(int32_t* out) override;
    bool SetImage(cITovBuffer* image, const cKRRect* rect) override;
    bool GetImage(cITovBuffer** image, cKRRect* frame) override;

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

    // The slider's own operations.
    virtual bool PointToFraction(float* out, int32_t x, int32_t y);
    virtual void UpdateThumb();
    virtual void LayoutTrack();
    virtual int32_t GetThumbWidth();
    virtual int32_t GetThumbHeight();
    virtual bool SetFraction(float fraction);

    float GetFraction() const { return mFraction; }
    const cKRRect& GetThumbRect() const { return mThumbRect; }
    int32_t GetThumbPosition() const { return mThumbPosition; }
    int32_t GetTrackStart() const { return mTrackStart; }
    int32_t GetTrackEnd() const { return mTrackEnd; }

protected:
    ~cKRWinSlider() override;

    bool IsHorizontal() const { return mDirection == kHorizontal; }
    bool HasCapture();
    // Stores the image (referenced) and its frame; null drops it.
    void HoldImage(cITovBuffer* image, const cKRRect& frame);
    // The window's size across the track.
    int32_t CrossSize() { return IsHorizontal() ? GetHeight() : GetWidth(); }
    // Sends a Command with the message id to the notify target.
    void Notify(uint32_t messageId);
    // The thumb rectangle from the thumb position, centred across the track.
    void PlaceThumbRect();
    void DrawPlain(cITovShapeRenderer* canvas);
    void DrawImage(cITovShapeRenderer* canvas);

    int32_t mDirection = kVertical;
    int32_t mMin = 0;
    int32_t mMax = kDefaultMax;
    float mFraction = 0;
    int32_t mTrackStart = 0;
    int32_t mThumbPosition = 0;
    int32_t mTrackEnd = 0;
    cKRRect mThumbRect;
    bool mBusy = false;
    cITovBuffer* mImage = nullptr;  // referenced
    cKRRect mFrameRect;
};

// The fraction of the range a value stands for: 0 for an empty range.
float KRWinSliderFractionOf(int32_t value, int32_t min, int32_t max);
