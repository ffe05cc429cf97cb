/*
 * Passes text to the debugger output; null text is dropped and still counts as success.
 */
#include "framework/files/KRDebugStream.h"

#include "platform/DebugOutput.h"

bool cKRDebugOStream::WriteCString(const char* text) {
    if (text) platform::WriteDebuggerText(text);
    return true;
}
