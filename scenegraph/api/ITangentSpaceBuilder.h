#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The tangent-space builder's class, made by class id, and its own interface: the groups
// it gives tangents to.
inline constexpr uint32_t kTangentSpaceBuilderCLSID = 0x5d054225;

class cITangentSpaceBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdd054220;

    // Names compare without regard to case; a name already present is not added again.
    virtual void AddGroupName(const char* name) = 0;
};
