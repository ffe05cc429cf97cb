#pragma once
#include "fonts/IKRFont.h"

// Reads and draws UTF-8 with a shared font for one scope, putting its encoding back after.
class cKPUTF8Scope {
public:
    explicit cKPUTF8Scope(cIKRFont* font) : mFont(font) {
        mRestore = mFont && mFont->GetTextEncoding(&mSaved) && mSaved != kKRFontEncodingUTF8;
        if (mRestore) mFont->SetTextEncoding(kKRFontEncodingUTF8);
    }
    ~cKPUTF8Scope() {
        if (mRestore) mFont->SetTextEncoding(mSaved);
    }
    cKPUTF8Scope(const cKPUTF8Scope&) = delete;
    cKPUTF8Scope& operator=(const cKPUTF8Scope&) = delete;

private:
    cIKRFont* mFont;
    int32_t mSaved = kKRFontEncodingUTF8;
    bool mRestore = false;
};
