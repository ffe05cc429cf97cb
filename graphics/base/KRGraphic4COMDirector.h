#pragma once
#include "framework/com/KRCOMDirector.h"

// The graphics front's module director: registers the front's classes by class id, links
// the directors of the libraries the front starts (the 2D pixel buffers, the fonts), and, when
// started, creates the front's services (the graphics application service, the input
// service and the 2D drawing service, each when its class is registered) and starts its
// children.
class cKRGraphic4COMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x9d309433;

    cKRGraphic4COMDirector();
    bool OnStart(cIKRCOM* com) override;
};

// The front's director (built on first use, lives until process exit).
cKRGraphic4COMDirector* GetKRGraphic4COMDirector();
