#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// What a material manager that can drop a material at once answers besides its own
// interface: the render settings unload their post-processing material when it is
// switched off, rather than wait for the manager's delayed removal.
class cIKRMaterialUnloader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdbf985f9;

    // Removes the named material (found as AcquireMaterial finds it) now when nobody
    // holds it; the flags are passed on as given (none are defined). False when the name
    // is unknown, still held or not removable.
    virtual bool UnloadMaterial(const char* name, uint32_t flags) = 0;
};
