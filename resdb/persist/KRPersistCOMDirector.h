#pragma once
#include "framework/com/KRCOMDirector.h"

// The resource database's module director: registers the module's classes and, when
// started, creates the game's resource manager as a system service.
class cKRPersistCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xa4fbe888;
    cKRPersistCOMDirector();
    // Adds a new game resource manager to the framework's services and idle list, then
    // calls its start; true.
    bool OnStart(cIKRCOM* com) override;
};

// The director, built on first call.
cKRPersistCOMDirector* GetKRPersistCOMDirector();
