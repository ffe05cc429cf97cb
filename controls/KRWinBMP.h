#pragma once
#include "controls/IKRWinBMP.h"
#include "windows/KRWin.h"

// The image window. Made with style 0x12 (a rectangle of the image, no background fill) and
// alpha 0.5; Init fits the image rectangle to the window.
class cKRWinBMP : public cKRWin, public cIKRWinBMP {
public:
    static constexpr uint32_t kCLSID = cIKRWinBMP::kCLSID;
    static constexpr uint32_t kDefaultStyle = kKRWinBMPTransparentBkg | kKRWinBMPImageRect;
    static constexpr float kDefaultAlpha = 0.5f;
    // A layout's "alpha" is a byte value; larger values (read unsigned) count as 255.
    static constexpr uint32_t kLayoutAlphaMax = 255;

    cKRWinBMP();
    // The class factory: the window part, null when no window manager runs.
    static cIKRUnknown* Create();
    // The alpha a layout value stands for, 0..1.
    static float LayoutAlpha(uint32_t value);

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinBMP
    cIKRWin* GetWindow() override { return this; }
    void SetImage(cITovBuffer* image) override;
    bool QueryImage(uint32_t iid, void** out) override;
    void SetAlpha(bool given, float alpha) override;
    void GetAlpha(bool* given, float* alpha) override;
    void SetImageRect(const cKRRect* rect) override;
    void GetImageRect(cKRRect* out) override;
    bool HasStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    void SetStyleBits(uint32_t bits, bool on) override;

    // cKRWin
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    cIKRWin* WindowAtPoint(int32_t x, int32_t y) override;
    cIKRWin* MouseWindowAtPoint(int32_t x, int32_t y) override;
    bool HitTest(int32_t x, int32_t y) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t unused) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t unused) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // The image rectangle becomes the rectangle's size at (0, 0), within the image.
    void FitImageRect(const cKRRect& rect);
    cITovBuffer* GetImage() const { return mImage; }

protected:
    ~cKRWinBMP() override;

private:
    bool ReportMouse(uint32_t kind, int32_t x, int32_t y);
    // The part of the image to draw, within the image.
    cKRRect SourceRect();

    cITovBuffer* mImage = nullptr;  // referenced
    bool mAlphaGiven = false;
    float mAlpha = kDefaultAlpha;
    cKRRect mImageRect{0, 0, 0, 0};
    uint32_t mStyle = kDefaultStyle;
};
