#pragma once
#include "buffers2d/ITovBuffer.h"
#include "controls/KRWinFlatRect.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"

class cIKRFont;
class cIKRString;
class cIKRWinCtrlMgr;

// The title bar of a framed window: a flat rectangle whose left and right edges follow the
// frame's inner rectangle, holding the caption (cut with an ellipsis to the room left of the
// buttons) and the close, go-back and minimise/maximise buttons, placed from the right.
class cIKRWinGenTitleBar : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x37c86704;

    // The display caption, with a reference.
    virtual bool GetCaptionObject(cIKRString** out) = 0;
    virtual bool GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual bool QueryFont(uint32_t iid, void** out) = 0;
};

class cKRWinGenTitleBar : public cKRWinFlatRect, public cIKRWinGenTitleBar {
public:
    // The title bar's own button bits.
    static constexpr uint32_t kCloseVisible = 0x1;
    static constexpr uint32_t kMinMaxVisible = 0x2;
    static constexpr uint32_t kGoBackVisible = 0x4;
    static constexpr uint32_t kCloseDisabled = 0x100;
    static constexpr uint32_t kMinMaxDisabled = 0x200;
    static constexpr uint32_t kGoBackDisabled = 0x400;
    static constexpr uint32_t kFontID = 0xe2b14587;
    static constexpr uint32_t kButtonImageID = 0xe2b14589;
    static constexpr uint32_t kButtonCLSID = 0x22ecfc47;
    // The button image holds one row per button (close, go back, minimise/maximise) in a
    // quarter of its height each; its four state frames lie side by side.
    static constexpr int32_t kButtonImageRows = 4;
    static constexpr int32_t kBlankButtonImageSide = 64;
    static constexpr int32_t kButtonStyle = 2;
    static constexpr int32_t kMargin = 4;
    static constexpr int32_t kPreferredWidth = 128;
    static constexpr int32_t kMinimumHeight = 8;

    cKRWinGenTitleBar();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWinFlatRect::AddRef(); }
    uint32_t Release() override { return cKRWinFlatRect::Release(); }

    // cIKRWinGenTitleBar
    bool GetCaptionObject(cIKRString** out) override;
    bool GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    bool QueryFont(uint32_t iid, void** out) override;

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool SetCaption(const char* caption) override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;

    // Shows or hides, enables or disables a button by its bits, and places the buttons.
    void SetButtonBits(uint32_t mask, bool on);
    uint32_t GetButtonBits() const { return mButtonBits; }
    // The left and right edges follow the inner rectangle; the height is at least the
    // preferred one. False without a font.
    bool Layout(const cKRRect& inner);
    void GetPreferredSize(int32_t* width, int32_t* height);
    const char* GetDisplayCaption() const { return mDisplayCaption.CStr(); }
    int32_t GetCaptionLimit() const { return mCaptionLimit; }

protected:
    ~cKRWinGenTitleBar() override;

private:
    // The control manager's button image, else a blank white one; null when neither exists.
    cKRAutoRef<cITovBuffer> ButtonImage(cIKRWinCtrlMgr* controls);
    // Makes the button through the control manager from its row of the image; false when
    // it cannot be made or added.
    bool MakeButton(cIKRWinCtrlMgr* controls, cITovBuffer* image, int32_t row, uint32_t id, uint32_t visibleBit,
                    uint32_t disabledBit);
    void ApplyButtonBits();
    void PlaceButtons();
    void FitCaption();

    cIKRFont* mFont = nullptr;  // referenced
    cKRString mDisplayCaption;
    uint32_t mButtonBits = kCloseVisible;
    int32_t mCaptionX = kMargin;
    int32_t mCaptionY = 0;
    int32_t mCaptionLimit = 0;
};
