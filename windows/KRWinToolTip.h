#pragma once
#include "windows/IKRWinToolTip.h"
#include "windows/KRWin.h"

#include <string>

// The shared tooltip window. It lives under the root, drawn after its siblings (delayed
// plot) so that it stands above them, and copies its own 256 x 64 pixel buffer, where the
// laid-out tip is drawn once per change, onto the screen.
class cKRWinToolTip final : public cKRWin, public cIKRWinToolTip {
public:
    // Widest text of a tip, in pixels: the buffer's width.
    static constexpr int32_t kMaxTextWidth = kBufferWidth;

    cKRWinToolTip() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool DispatchMessage(cKRWinMessage* message) override;
    bool DrawContent() override;

    bool Setup(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) override;
    bool SetContent(const sKRWinToolTipRequest& request) override;
    bool Layout() override;
    cIKRWin* GetWin() override { return this; }

    // The text cut so that each line fits width pixels in the font: a line too wide is cut
    // where the font's fit count says and ends with the ellipsis (the control manager's
    // shared string, else "..."), moved back until line and ellipsis fit; a line is empty
    // when even the ellipsis is wider.
    static std::string CutToWidth(cIKRFont* font, const std::string& text, int32_t width);

    cITovBuffer* GetTipBuffer() { return mBuffer; }
    uint32_t GetTextColor() const { return mTextColor; }
    uint32_t GetTipBackgroundColor() const { return mBackgroundColor; }
    uint32_t GetFrameColor() const { return mFrameColor; }

private:
    ~cKRWinToolTip() override;
    void ReleaseResources();
    void ShowOnTop();
    void SetColor(uint32_t* slot, uint32_t rgb);
    bool DrawTip(int32_t width, int32_t height);

    cIKRFont* mFont = nullptr;      // referenced
    cITovBuffer* mBuffer = nullptr;  // referenced
    uint8_t mHorizontalMargin = 0;
    uint8_t mVerticalMargin = 0;
    cKRRect mAnchor;
    uint32_t mPlacement = 0;
    uint32_t mTextColor = 0;
    uint32_t mBackgroundColor = 0xffffff;
    uint32_t mFrameColor = 0;
    cKRRect mDrawn;  // the laid-out tip inside the buffer
};
