#pragma once
#include "framework/com/KRCOMDirector.h"

// The framework-level persistence classes: record files, packed-file segments, the
// framework's resource manager, the graph serializers and the LZ codec. Linked by the
// resource database's director; its start is never called by the program, whose
// resource manager service is the game's.
class cKRPersistClassRegistrar final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xc3caec3b;
    cKRPersistClassRegistrar();
    // Adds a new framework resource manager to the framework's services and idle list;
    // true in all cases.
    bool OnStart(cIKRCOM* com) override;
};

// The registrar, built on first call.
cKRPersistClassRegistrar* KRGetPersistClassRegistrar();
