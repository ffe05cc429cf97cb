#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The alpha-sort builder's class, made by class id, and its own interface: the groups whose
// triangles it orders back to front, each with the flags value it stores in them.
inline constexpr uint32_t kAlphaSortBuilderCLSID = 0xac689a41;

class cIAlphaSortBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xac689a34;

    // Names compare without regard to case; an entry already present gets the new value.
    virtual void SetGroupFlags(const char* groupName, int32_t flags) = 0;
};
