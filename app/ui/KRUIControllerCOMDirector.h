#pragma once
#include "framework/com/KRCOMDirector.h"

// The UI controller's module: the controller class by id and, as the controller's login
// service, the program's own small one, which the module's start adds to the framework.
class cKRUIControllerCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xcde2eefc;
    cKRUIControllerCOMDirector();
    bool OnStart(cIKRCOM* com) override;
};

// Built on the first call, destroyed at process exit.
cKRUIControllerCOMDirector* GetKRUIControllerCOMDirector();
