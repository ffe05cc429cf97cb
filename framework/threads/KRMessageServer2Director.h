#pragma once
#include "framework/com/KRCOMDirector.h"

// The module director of the framework core's message family: registers the second
// message server, the message-queue registry and the two message classes, and starts the
// server as a system service.
class cKRCoreCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x252eba2e;

    cKRCoreCOMDirector();
    // Creates the second message server and adds it to the framework; true even when it
    // cannot be created.
    bool OnStart(cIKRCOM* com) override;
};

// The framework core's director (built on first use, lives until process exit).
cKRCoreCOMDirector* KRGetCoreCOMDirector();
