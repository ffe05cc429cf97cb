#pragma once
#include "framework/com/KRCOMDirector.h"

// The animation library's module director: makes the library's classes creatable by
// class id and, on start, hands the library's one system service (the animation cache
// and prediction service) to the framework.
class cKRAnimCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xfb50af8f;
    cKRAnimCOMDirector();
    // Creates the service and adds it to the framework; true in all cases.
    bool OnStart(cIKRCOM* com) override;
};

// The director, built on first call; lives until process exit.
cKRAnimCOMDirector* GetKRAnimCOMDirector();
