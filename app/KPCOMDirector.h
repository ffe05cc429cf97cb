#pragma once
#include "framework/com/KRCOMDirector.h"

#include <vector>

// The application's module director: the one place that ties every module of the program
// into the component system. It links the directors of the modules the tool uses and
// registers the classes of the application module itself; its start brings up the locale
// service and the message server before any module director other than the framework
// core starts. Linked under the root director by the application; never deleted.
class cKPCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x4e8a3c92;
    cKPCOMDirector();
    bool OnStart(cIKRCOM* com) override;
    // Prints the services as the framework stopped them.
    bool PostSystemServiceShutdown(cIKRFrameWork* framework) override;

private:
    // Links a module's director once.
    void Link(cKRCOMDirector* module);
    static void AddService(cIKRCOM* com, uint32_t classId);
};

cKPCOMDirector* GetKPCOMDirector();
