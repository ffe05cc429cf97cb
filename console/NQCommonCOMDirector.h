#pragma once
#include "framework/com/KRCOMDirector.h"

// The general game components' module director: registers the game classes this build has
// (set-up service, cheat system, package classes, resource fix-up pass, application
// information) and, when started, creates the module's services. Classes of components
// built elsewhere (cameras, the pattern catalog) join through their own modules.
class cNQCommonCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xc93ef224;
    cNQCommonCOMDirector();
    // Creates each of the module's services whose class is registered and adds it to the
    // framework: set-up service, cheat system, pattern catalog, package metadata. Every
    // step runs whatever the others gave.
    bool OnStart(cIKRCOM* com) override;
};

// The director, built on first call.
cNQCommonCOMDirector* GetNQCommonCOMDirector();

// Creates the class as its own interface iid, queries it for the system-service interface
// and adds it to the framework; false when any step fails.
bool NQStartServiceClass(cIKRCOM* com, uint32_t classId, uint32_t iid);
