#pragma once
#include "framework/com/KRCOMDirector.h"

// The font library's module director: registers the library's classes (font system, font
// object, default renderer) by class id and, when started, creates the font system
// service with the fonts of the machine registered. The graphics front's director links
// it as a child and starts it.
class cKRFontCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x5AA40BD3;

    cKRFontCOMDirector();
    bool OnStart(cIKRCOM* com) override;
};

// The library's director (built on first use, lives until process exit).
cKRFontCOMDirector* GetKRFontCOMDirector();
