#pragma once
#include "framework/com/KRUnknown.h"
#include "scenegraph/persist/SGMaterialsInterfaces.h"

#include <cstdint>

// The part of the display list (made by the materials code, which builds on this library)
// that nodes call. The system makes its display list by this interface id and starts and
// stops it; nodes ask that object for this interface again. Until the materials code is
// linked there is none, and the frame stamp is 0.
class cIDisplayList : public cIKRSceneGraphStartable {
public:
    static constexpr uint32_t kIID = 0x49d02f0b;

    // The number of the frame being collected; nodes note it when they change.
    virtual uint32_t GetFrameStamp() = 0;
};

// A node's handle into the display list's per-part slots (class 0x0bcf4e33).
class cIDisplayListHandle : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x0bcf4e33;
};

// The system's display list (cached like the other getters; no reference); null while
// the materials code is absent.
cIDisplayList* GetSGDisplayList();
// The current frame stamp, 0 without a display list.
uint32_t SGDisplayListFrameStamp();
