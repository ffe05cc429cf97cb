#pragma once
#include "framework/com/KRUnknown.h"

class cIKRPersistResource;

// The resource interface of a scene-graph resource: the part the resource database uses
// when it loads one resource as a dependency of another and saves it again.
class cISGResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9b11bf70;
    static constexpr uint32_t kIID2 = 0x9b4bbca3;

    // The persist-resource part of the same object (no reference added).
    virtual cIKRPersistResource* GetPersistResource() = 0;
    // Saves the resource through the resource manager when it was changed since loaded.
    virtual bool FlushModified() = 0;
    // The resource's name.
    virtual const char* GetName() = 0;
};
