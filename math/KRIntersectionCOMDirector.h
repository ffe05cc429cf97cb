#pragma once
#include "framework/com/KRCOMDirector.h"

// The intersection library's director: registers the three linear volumes, the six shape
// volumes and the frustum by class id. The application's class registry links it.
class cKRIntersectionCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xdce48ec2;
    cKRIntersectionCOMDirector();
};

// The library's director (built on first use, destroyed at process exit).
cKRIntersectionCOMDirector* GetKRIntersectionCOMDirector();
