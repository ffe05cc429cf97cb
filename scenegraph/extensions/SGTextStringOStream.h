#pragma once
#include "framework/files/KRStreamText.h"

#include <string>

// A text output stream that collects what is written into a string.
class cSGTextStringOStream final : public cKRTextOStream {
public:
    // Streams may live on the stack (count 0) or be counted.
    ~cSGTextStringOStream() override = default;
    cSGTextStringOStream() = default;

    bool WriteCString(const char* text) override {
        mText += text;
        return true;
    }
    bool Flush() override { return true; }
    const std::string& GetText() const { return mText; }

private:
    std::string mText;
};
