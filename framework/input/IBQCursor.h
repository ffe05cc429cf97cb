#pragma once
#include "framework/com/KRUnknown.h"
#include "platform/Cursor.h"

#include <cstdint>

class cITovBuffer;

// A mouse cursor, drawn either by the system (through its handle) or by the graphics
// device (as an image with a hot spot).
class cIBQCursor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x834c471e;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Shows the cursor (nothing when show is false).
    virtual void Apply(bool show) = 0;
    // One show or hide step of the system's display counter.
    virtual void ShowSystemCursor(bool show) = 0;
    virtual void GetHotSpot(int32_t* x, int32_t* y) = 0;
    virtual void SetHotSpot(int32_t x, int32_t y) = 0;
    virtual bool LoadFromFile(const char* path) = 0;
    virtual void SetHandle(platform::CursorHandle handle) = 0;
    // Keeps a reference.
    virtual void SetImage(cITovBuffer* image) = 0;
    virtual bool IsSystemDrawn() = 0;
    // No reference added.
    virtual cITovBuffer* GetImage() = 0;
};

// Standard cursor numbers of the cursor set.
enum : uint32_t {
    kBQCursorArrow = 1,
    kBQCursorCross = 2,
    kBQCursorIBeam = 3,
    kBQCursorNo = 5,
    kBQCursorSizeAll = 6,
    kBQCursorSizeNESW = 7,
    kBQCursorSizeNS = 8,
    kBQCursorSizeNWSE = 9,
    kBQCursorSizeWE = 10,
    kBQCursorUpArrow = 11,
    kBQCursorWait = 15,
    kBQCursorHelp = 16,
    kBQCursorHand = 17,
};
