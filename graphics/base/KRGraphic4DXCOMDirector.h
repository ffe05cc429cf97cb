#pragma once
#include "framework/com/KRCOMDirector.h"

// The Direct3D library's module director: registers the library's classes by class id
// and, when started, creates the device window and the graphics system and adds them to
// the framework as services.
class cKRGraphic4DXCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x3b63609c;

    cKRGraphic4DXCOMDirector();
    bool OnStart(cIKRCOM* com) override;
};

// The library's director (built on first use, lives until process exit).
cKRGraphic4DXCOMDirector* GetKRGraphic4DXCOMDirector();
