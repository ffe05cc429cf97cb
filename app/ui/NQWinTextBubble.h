#pragma once
#include "app/ui/INQWinTextBubble.h"
#include "app/ui/NQTextBubbleLayout.h"
#include "windows/KRWin.h"

class cIKRFont;

// The speech-bubble window (see cINQWinTextBubble). It draws its frame, title and text
// once per change into an off-screen buffer the size of its area, and copies that buffer,
// the icon and the progress bar each time the window system paints it. It never takes
// mouse input.
class cNQWinTextBubble final : public cINQWinTextBubble, public cKRWin {
public:
    static constexpr uint32_t kCLSID = 0xc9b432d0;
    static constexpr uint32_t kWindowID = 0x2aab8cc1;
    static constexpr uint32_t kDefaultFontId = 0x68963c4c;
    // Dirty bits: measure again, place again, render again.
    static constexpr uint32_t kDirtyMeasure = 0x1, kDirtyPlace = 0x2, kDirtyRender = 0x4;
    static constexpr int32_t kDefaultMinTextWidth = 240;
    // Tallest a title or text may be wrapped to.
    static constexpr int32_t kMaxTextHeight = 500;
    // Widening step of the wrapping width while a text does not fit.
    static constexpr int32_t kWidthStep = 10;
    // Cell size without a frame image.
    static constexpr int32_t kPlainCell = 16;
    static constexpr cKRRect kDefaultMargins{-28, -28, 28, 28};

    cNQWinTextBubble();
    // The class factory: a new bubble's interface, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cINQWinTextBubble
    cIKRWin* GetWindow() override { return this; }
    bool SetFrameImage(cITovBuffer* image, int32_t borderX, int32_t borderY) override;
    cITovBuffer* GetFrameImage() override { return mFrame; }
    bool SetTitle(const cIKRString& title) override;
    const cIKRString& GetTitle() override { return mTitle; }
    bool SetText(const cIKRString& text) override;
    const cIKRString& GetText() override { return mText; }
    bool SetTitleFont(uint32_t fontId) override;
    bool SetTextFont(uint32_t fontId) override;
    bool SetIcon(cITovBuffer* image) override;
    cITovBuffer* GetIcon() override { return mIcon; }
    bool SetProgress(cITovBuffer* image, int32_t repeat, float fraction) override;
    bool SetAnchor(const cNQPoint& anchor) override;
    const cNQPoint* GetAnchor() override { return &mAnchor; }
    bool SetMargins(const cKRRect& margins) override;
    const cKRRect* GetMargins() override { return &mMargins; }
    bool SetBounds(const cKRRect& bounds) override;
    const cKRRect* GetBounds() override { return &mBounds; }
    bool SetMinTextWidth(int32_t width) override;
    uint32_t GetTextFontId() override { return mTextFontId; }

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool Show() override;
    bool DispatchMessage(cKRWinMessage* message) override;
    bool DrawContent() override;

    // What the last update worked out (for diagnostics and tests).
    uint32_t GetDirtyBits() const { return mDirty; }
    uint8_t GetSide() const { return mSide; }
    const cKRRect& GetBoxRect() const { return mBox; }
    const cKRRect& GetTailRect() const { return mTail; }
    const cKRRect& GetTitleRect() const { return mTitleRect; }
    const cKRRect& GetTextRect() const { return mTextRect; }
    int32_t GetBoxWidth() const { return mBoxWidth; }
    int32_t GetBoxHeight() const { return mBoxHeight; }
    float GetProgressFraction() const { return mProgressFraction; }
    cITovBuffer* GetRenderBuffer() { return mRender; }
    // Runs the pending steps of the update now.
    void Update();

private:
    ~cNQWinTextBubble() override;

    void Measure();
    void Place();
    void Render();
    void DrawFrame(cITovBuffer* target);
    void DrawTexts(cITovBuffer* target);
    // The text fitted into as few lines as possible from the minimum width on, widened
    // step by step up to the bounds' width, where a text that never fits is clipped.
    cKRRect FitText(cIKRFont* font, const cIKRString& text);
    bool HasUsableFrame();
    int32_t CellWidth();
    int32_t CellHeight();
    int32_t IconAllowance() const;
    static void Hold(cITovBuffer** slot, cITovBuffer* image);
    void ReleaseDrawingResources();

    cKRRect mBounds;
    cNQPoint mAnchor;
    cKRString mTitle;
    cKRString mText;
    cKRRect mMargins = kDefaultMargins;
    uint32_t mDirty = 0;
    int32_t mMinTextWidth = kDefaultMinTextWidth;
    uint32_t mTextFontId = 0;
    cITovBuffer* mFrame = nullptr;     // referenced
    cITovBuffer* mIcon = nullptr;      // referenced
    cIKRFont* mTitleFont = nullptr;    // referenced
    cIKRFont* mTextFont = nullptr;     // referenced
    cITovBuffer* mProgress = nullptr;  // referenced
    cITovBuffer* mRender = nullptr;    // referenced
    int32_t mBorderX = 0;
    int32_t mBorderY = 0;
    int32_t mContentWidth = 0;
    int32_t mContentHeight = 0;
    int32_t mBoxWidth = 0;
    int32_t mBoxHeight = 0;
    uint8_t mSide = kNQBubbleUnplaced;
    cKRRect mWindowRect;
    cKRRect mBox;
    cKRRect mTail;
    cKRRect mProgressRect;
    cKRRect mTitleRect;
    cKRRect mTextRect;
    int32_t mTitleHeight = 0;
    int32_t mProgressRepeat = 0;
    float mProgressFraction = 0.0f;
};
