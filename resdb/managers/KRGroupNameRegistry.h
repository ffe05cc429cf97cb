#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Group ids of group names (package and set names in resource names): a name met for the
// first time is given a new group. Answered by the resource-manager service.
class cIKRGroupNameRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2efe1873;

    virtual uint32_t GetGroup(const char* name) = 0;
};
