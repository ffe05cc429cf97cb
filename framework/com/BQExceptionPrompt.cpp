/*
 * Puts a Yes/No question about a pending exception to the user and turns the answer into a bool,
 * where true lets the throw go ahead.
 */
#include "framework/com/BQExceptionPrompt.h"

#include "platform/MessageBox.h"

#include <cstdio>

bool cBQExceptionPrompt::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIBQExceptionPrompt::kIID)
        return KRAnswerInterface<cIBQExceptionPrompt>(this, out);
    return false;
}

bool cBQExceptionPrompt::AskThrow(const char* moduleName, int32_t line) {
    try {
        char text[200];
        // A module name too long for the 200 bytes is cut, and the line number is then lost.
        std::snprintf(text, sizeof text, "Module: %s\nLine: %d", moduleName ? moduleName : "not specified", line);
        text[sizeof text - 1] = 0;
        return platform::ShowMessageBox("Exception about to be thrown, accept?", text,
                                        platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
    } catch (...) {
        return true;  // failing to ask lets the exception through
    }
}
