/*
 * Passes the IME manager's calls straight to the platform's input method functions and, for
 * default handling, to the default window procedure. The object keeps no state, so a context got
 * from GetContext is the caller's to give back through ReleaseContext with the same window. Sizes
 * are in bytes, also for UTF-16 text.
 */
#include "windows/ime/KRWinIMEInputMethod.h"

#include "platform/InputMethod.h"

uintptr_t cKRWinIMEInputMethod::GetContext(uintptr_t window) { return platform::ImmGetContext(window); }

bool cKRWinIMEInputMethod::ReleaseContext(uintptr_t window, uintptr_t context) {
    return platform::ImmReleaseContext(window, context);
}

bool cKRWinIMEInputMethod::GetOpenStatus(uintptr_t context) { return platform::ImmGetOpenStatus(context); }

bool cKRWinIMEInputMethod::SetOpenStatus(uintptr_t context, bool open) {
    return platform::ImmSetOpenStatus(context, open);
}

bool cKRWinIMEInputMethod::Notify(uintptr_t context, uint32_t action, uint32_t index, uint32_t value) {
    return platform::ImmNotifyIME(context, action, index, value);
}

// Sets the composition string alone: the closing null and 0 stand for the reading string, which is
// not given. A text of 3 UTF-16 units has to come with bytes 6.
bool cKRWinIMEInputMethod::SetCompositionString(uintptr_t context, const char16_t* text, uint32_t bytes) {
    return platform::ImmSetCompositionStringW(context, platform::SCS_SETSTR, text, bytes, nullptr, 0);
}

int32_t cKRWinIMEInputMethod::GetCompositionString(uintptr_t context, uint32_t index, void* buffer, uint32_t bytes) {
    return platform::ImmGetCompositionStringW(context, index, buffer, bytes);
}

uint32_t cKRWinIMEInputMethod::GetCandidateList(uintptr_t context, uint32_t index, void* buffer, uint32_t bytes) {
    return platform::ImmGetCandidateListW(context, index, buffer, bytes);
}

bool cKRWinIMEInputMethod::SetCompositionRect(uintptr_t context, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom) {
    return platform::ImmSetCompositionRect(context, platform::Rect{left, top, right, bottom});
}

intptr_t cKRWinIMEInputMethod::DefaultHandling(uintptr_t window, uint32_t message, uintptr_t wParam,
                                               intptr_t lParam) {
    return platform::DefWindowProc(window, message, wParam, lParam);
}
