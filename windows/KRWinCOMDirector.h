#pragma once
#include "framework/com/KRCOMDirector.h"

// The window manager's own director: registers the manager's class. A child of the window
// library's director.
class cKRWinMgrCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x041740ba;
    cKRWinMgrCOMDirector();
};

// The window library's module director: registers the library's classes by class id and,
// when the framework starts it, creates the window manager, the control manager, the drag
// service and the debug-display data service and hands them to the framework as services.
class cKRWinCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xa41740d1;

    cKRWinCOMDirector();
    // Creates the library's services and adds them to the framework; a class that cannot be made is skipped. Always true.
    bool OnStart(cIKRCOM* com) override;
};

// The directors (built on first use, live until process exit).
cKRWinCOMDirector* GetKRWinCOMDirector();
cKRWinMgrCOMDirector* GetKRWinMgrCOMDirector();
