#pragma once
#include "framework/com/KRCOMDirector.h"

// The game components' module director: registers the general game classes that this
// build has and, when started, creates the module's services.
class cNQCommonCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xc93ef224;
    cNQCommonCOMDirector();
    // Creates each of the module's services that is registered and adds it to the
    // framework; every step runs whatever the others gave.
    bool OnStart(cIKRCOM* com) override;
};

// The director, built on first call.
cNQCommonCOMDirector* GetNQCommonCOMDirector();
