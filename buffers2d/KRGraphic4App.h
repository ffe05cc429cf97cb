#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cITovBuffer;
struct cTovBufferFormat;

namespace nKRGraphic4 {

inline constexpr uint32_t kAppServiceID = 0xc416025c;

// The graphics front's application service: how 2D code and the framework reach the
// screen without knowing about Direct3D. These are the operations code below the graphics
// front calls; the service adds its screen, colour and update-lock operations. It stands
// with the 2D library, its lowest user, which asks it for buffers, the screen format and
// text colours.
class cIApp : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0073283c;

    // A new empty pixel buffer (one reference) in out; false when none can be made.
    virtual bool CreateImage(cITovBuffer** out) = 0;
    // The pixel format of the screen buffer, which buffers of the automatic formats take.
    virtual cTovBufferFormat* GetScreenFormat(cTovBufferFormat* out) = 0;
    // The red, green and blue bytes of a pixel value of the screen's format (text colours).
    virtual void SplitColor(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    // The device draws the image as the mouse cursor with that hot spot; null: none.
    virtual void SetCursorImage(cITovBuffer* image, int32_t hotSpotX, int32_t hotSpotY) = 0;
    // True when the system, not the device, draws the cursor.
    virtual bool UsesSystemCursor() = 0;
    // The buffer the screen is drawn into (no reference added); null before there is one.
    virtual cITovBuffer* GetScreenBuffer() = 0;
    // The screen buffer's packing of the colour into a pixel value.
    virtual uint32_t PackScreenColor(uint32_t red, uint32_t green, uint32_t blue) = 0;
};

}  // namespace nKRGraphic4
