#pragma once
#include "framework/com/KRCOMDirector.h"

// The math module's director: registers the gradient-noise class (0x9D332114) by class id.
// The application's director links it; nothing needs starting.
class cKRMathCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xFD21F3F0;
    cKRMathCOMDirector();
};

// The creation function of class 0x9D332114: a new gradient-noise object with count 0.
cIKRUnknown* KRMathClassFactory();

// The module's director (built on first use, lives until process exit).
cKRMathCOMDirector* GetKRMathCOMDirector();
