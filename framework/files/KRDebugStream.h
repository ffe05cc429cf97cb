#pragma once
#include "framework/files/KRStreamText.h"

// A text stream to the debugger output: every typed value arrives there as text.
class cKRDebugOStream : public cKRTextOStream {
public:
    cKRDebugOStream() = default;

    bool Flush() override { return true; }
    // Sends the text to the debugger output; always true.
    bool WriteCString(const char* text) override;
};
