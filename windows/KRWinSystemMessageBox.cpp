/*
 * Shows the platform's message box in place of a cIKRWinMsgBox: the style is translated to the
 * platform's button set, the box is shown, and the platform's answer is translated back to a
 * button id.
 */
#include "windows/KRWinSystemMessageBox.h"

#include "platform/MessageBox.h"
#include "windows/IKRWinMsgBox.h"

namespace {

using Box = cIKRWinMsgBox;

// The system's button set for a style; an unknown style shows the OK button, as the
// window system's box does.
uint32_t SystemButtons(uint32_t style) {
    // Only the low 16 bits choose the buttons; whatever stands above them doesn't reach the
    // platform.
    switch (style & 0xFFFF) {
        case Box::kStyleOKCancel: return platform::MB_OKCANCEL;
        case Box::kStyleRetryCancel: return platform::MB_RETRYCANCEL;
        case Box::kStyleYesNo: return platform::MB_YESNO;
        case Box::kStyleYesNoCancel: return platform::MB_YESNOCANCEL;
        case Box::kStyleAbortRetryIgnore: return platform::MB_ABORTRETRYIGNORE;
        default: return platform::MB_OK;
    }
}

int32_t ButtonOf(int32_t answer) {
    switch (answer) {
        case platform::IDOK: return int32_t(Box::kButtonOK);
        case platform::IDCANCEL: return int32_t(Box::kButtonCancel);
        case platform::IDABORT: return int32_t(Box::kButtonAbort);
        case platform::IDRETRY: return int32_t(Box::kButtonRetry);
        case platform::IDIGNORE: return int32_t(Box::kButtonIgnore);
        case platform::IDYES: return int32_t(Box::kButtonYes);
        case platform::IDNO: return int32_t(Box::kButtonNo);
        // An answer that is none of the seven buttons becomes -1.
        default: return -1;
    }
}

}  // namespace

int32_t KRShowSystemMessageBox(const char* text, const char* caption, uint32_t style) {
    // The platform call takes the caption before the text, the reverse of this function; null
    // strings go in as empty ones.
    return ButtonOf(platform::ShowMessageBox(caption ? caption : "", text ? text : "", SystemButtons(style)));
}
