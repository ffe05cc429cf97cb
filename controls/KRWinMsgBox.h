#pragma once
#include "controls/KRWinDlg.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinMsgBox.h"

class cIKRFont;
class cIKRWinBtn;

// The message box (see cIKRWinMsgBox). Its layout runs in Init, when the box is added to a
// parent (DoModal adds a box without one to the root); a layout that fails leaves the box
// uninitialized, so that the parent refuses it and the modal run does not start.
//
// The title and the message are drawn by the box itself with the default font, measured
// and placed as text windows would be: the title on one line with 2-pixel gutters over the
// title colour, the message wrapped and centred.
class cKRWinMsgBox : public cKRWinDlg, public cIKRWinMsgBox {
public:
    static constexpr uint32_t kCLSID = cIKRWinMsgBox::kCLSID;
    static constexpr uint32_t kWindowID = 0xa999b756;
    static constexpr int32_t kButtonWidth = 100;
    static constexpr int32_t kMinimumWidth = 200;
    static constexpr int32_t kMargin = 8;
    static constexpr int32_t kTextGutter = 2;  // the text windows' gutters
    static constexpr int32_t kWidthStep = 16;

    cKRWinMsgBox();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinMsgBox.
    cIKRWin* GetWin() override { return this; }
    void SetText(const char* text, uint32_t style) override;
    bool Setup(const char* text, const char* caption, uint32_t style) override;
    bool Shutdown() override;
    void SetTitleColorRGB(uint8_t red, uint8_t green, uint8_t blue) override;
    void SetTitleColor(uint32_t deviceColor) override { mTitleColor = deviceColor; }
    cIKRWin* GetFirstButton() override { return mFirstButton; }
    cIKRWin* GetLastButton() override { return mLastButton; }

    // The base window's.
    bool Init() override;
    bool DrawContent() override;
    bool OnCharacter(uint32_t) override { return true; }
    bool OnKeyUp(uint32_t, uintptr_t, uintptr_t) override { return true; }
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnCommand(uintptr_t command, uintptr_t parameter) override;

    // Where the layout put the title and the message (box coordinates; the title is empty
    // without a caption).
    const cKRRect& GetTitleArea() const { return mTitleArea; }
    const cKRRect& GetMessageArea() const { return mMessageArea; }

    // The caption of a button id: the control manager's string of that id, else the
    // built-in one; empty for an id that is not a message-box button.
    static cKRString ButtonCaption(uint32_t id);

protected:
    ~cKRWinMsgBox() override;

private:
    bool Layout();
    // Height of the message wrapped into a text window of that width (gutters included).
    int32_t MessageHeight(int32_t width);
    cIKRWinBtn* MakeButton(uint32_t id);
    void ForgetControls();
    void DrawText(const cKRRect& area, const char* text, int32_t justification);

    cKRString mMessage;
    uint32_t mStyle = 0;
    uint32_t mTitleColor = 0;
    cIKRWin* mFirstButton = nullptr;  // referenced
    cIKRWin* mLastButton = nullptr;   // referenced
    cIKRFont* mFont = nullptr;        // referenced
    cKRRect mTitleArea;
    cKRRect mMessageArea;
    uint32_t mFrameLight = 0;
    uint32_t mFrameDark = 0;
    int32_t mPressX = 0, mPressY = 0;
};
