#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRWin;

// A dialog window that can end the modal run showing it.
class cIKRWinDlg : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc12e57e2;
    // Asks the window manager to end the dialog's modal run with the result.
    virtual bool EndDialog(int32_t result) = 0;
};

// The modal message box: a framed box with an optional title, a centred wrapped text and a
// row of one to three buttons, sized to its content and centred on the root window. The
// window manager's MessageBox makes one by class id, sets it up and runs it modally; the
// run answers the id of the button that ended it.
class cIKRWinMsgBox : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0000057c;
    static constexpr uint32_t kCLSID = 0x593;

    // Button ids (the results of the modal run).
    static constexpr uint32_t kButtonAbort = 0x53018146;
    static constexpr uint32_t kButtonCancel = 0x53018147;
    static constexpr uint32_t kButtonIgnore = 0x53018148;
    static constexpr uint32_t kButtonNo = 0x53018149;
    static constexpr uint32_t kButtonOK = 0x5301814a;
    static constexpr uint32_t kButtonRetry = 0x5301814b;
    static constexpr uint32_t kButtonYes = 0x5301814c;

    // Button sets, in the low 16 bits of the style.
    static constexpr uint32_t kStyleOK = 0;
    static constexpr uint32_t kStyleOKCancel = 1;
    static constexpr uint32_t kStyleRetryCancel = 2;
    static constexpr uint32_t kStyleYesNo = 3;
    static constexpr uint32_t kStyleYesNoCancel = 4;
    static constexpr uint32_t kStyleAbortRetryIgnore = 5;

    virtual cIKRWin* GetWin() = 0;
    // Stores the text and style; the title colour becomes 0 and the buttons are forgotten.
    virtual void SetText(const char* text, uint32_t style) = 0;
    // The text, the window caption (the title; none when empty) and the style.
    virtual bool Setup(const char* text, const char* caption, uint32_t style) = 0;
    virtual bool Shutdown() = 0;
    virtual void SetTitleColorRGB(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void SetTitleColor(uint32_t deviceColor) = 0;
    // The first and the last button of the row (no reference added; null before the layout).
    virtual cIKRWin* GetFirstButton() = 0;
    virtual cIKRWin* GetLastButton() = 0;
};
