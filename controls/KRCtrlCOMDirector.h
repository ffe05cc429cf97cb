#pragma once
#include "framework/com/KRCOMDirector.h"

// The window controls' module director: registers each control class by class id, so that
// layouts and the control manager make controls without knowing this library. Linked by the
// application beside the window library's director.
class cKRCtrlCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xa41740d2;
    cKRCtrlCOMDirector();
};

// The director (built on first use, lives until process exit).
cKRCtrlCOMDirector* GetKRCtrlCOMDirector();
