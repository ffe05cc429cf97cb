#pragma once
#include "fonts/IKRFont.h"

#include <cstdint>

// Control texts are UTF-8, while a font may be shared and set to another encoding: the font
// reads UTF-8 for the span of one operation and gets its own encoding back afterwards.
class cKRFontUTF8Scope {
public:
    explicit cKRFontUTF8Scope(cIKRFont* font) : mFont(font) {
        mRestore = mFont->GetTextEncoding(&mSaved) && mSaved != kKRFontEncodingUTF8;
        if (mRestore) mFont->SetTextEncoding(kKRFontEncodingUTF8);
    }
    ~cKRFontUTF8Scope() {
        if (mRestore) mFont->SetTextEncoding(mSaved);
    }
    cKRFontUTF8Scope(const cKRFontUTF8Scope&) = delete;
    cKRFontUTF8Scope& operator=(const cKRFontUTF8Scope&) = delete;

private:
    cIKRFont* mFont;
    int32_t mSaved = kKRFontEncodingUTF8;
    bool mRestore = false;
};
