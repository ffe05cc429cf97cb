#pragma once
#include "framework/com/KRCOMDirector.h"

// The 2D library's module director: registers the library's classes by class id. The
// graphics front's director links it as a child, so that its classes join when that
// library starts.
class cTovBufferCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x0b2ea939;

    cTovBufferCOMDirector();
    // Creates the library's buffer manager service and adds it to the framework, when its
    // class is registered; always true.
    bool OnStart(cIKRCOM* com) override;
};

// The library's director (built on first use, lives until process exit).
cTovBufferCOMDirector* GetTovBufferCOMDirector();
