#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cITovBuffer;
class cKRString;
struct cTovBufferFormat;

namespace nKRGraphic4 {

inline constexpr uint32_t kAppServiceID = 0xc416025c;

// The screen's size and colour depth.
struct sAppScreenInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

// What the application asks of the graphics front before it starts: a window width of 0
// leaves the device window and the device choice to others. The four words after the
// colour bits pass through unread.
struct sAppSettings {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint32_t colorBits = 0;
    uint32_t more[4] = {};
};

// The graphics front's application service: how 2D code, fonts and the window system
// reach the screen without knowing about Direct3D. It stands with the 2D library, its
// lowest user, which asks it for buffers, the screen format and text colours. The
// operations are in the service's table order; the Reserved slots have no use in this
// program and answer fixed values.
class cIApp : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0073283c;

    // A new empty pixel buffer (one reference) in out; false when none can be made.
    virtual bool CreateImage(cITovBuffer** out) = 0;
    // The same asked for another of its interfaces.
    virtual bool CreateBufferAs(uint32_t iid, void** out) = 0;
    virtual int32_t Reserved3() { return 0; }
    virtual void Reserved4() {}
    virtual int32_t Reserved5() { return 0; }
    // The buffer the screen is drawn into (no reference added); null before there is one.
    virtual cITovBuffer* GetScreenBuffer() = 0;
    // The pixel format of the screen buffer, which buffers of the automatic formats take.
    virtual cTovBufferFormat* GetScreenFormat(cTovBufferFormat* out) = 0;
    virtual void GetScreenInfo(sAppScreenInfo* out) = 0;
    // All zero.
    virtual void ClearScreenInfo(sAppScreenInfo* out) {
        if (out) *out = sAppScreenInfo{};
    }
    virtual bool IsFullScreen() = 0;
    virtual int32_t Reserved11() { return 0; }
    // The input service's window control (interface 0x66b217a1, one reference) in out.
    virtual bool GetInputService(void** out) = 0;
    virtual int32_t Reserved13() { return 1; }
    virtual intptr_t Reserved14(intptr_t value) { return value; }
    virtual int32_t Reserved15() { return 0; }
    // Nested; while locked the window shows no new frames.
    virtual int32_t LockUpdates() = 0;
    // True while updates are still locked.
    virtual bool UnlockUpdates() = 0;
    virtual bool IsUpdateLocked() = 0;
    // A system message box over the device window with updates locked; its answer.
    virtual int32_t MessageBox(const cKRString& text, const cKRString& caption) = 0;
    virtual int32_t Reserved20() { return 0; }
    virtual int32_t Reserved21() { return 0; }
    virtual int32_t Reserved22() { return 0; }
    virtual void Reserved23() {}
    virtual bool Reserved24(int32_t* a, int32_t* b) {
        if (a) *a = 1;
        if (b) *b = 1;
        return true;
    }
    virtual int32_t Reserved25() { return 0; }
    virtual bool Reserved26() { return true; }
    virtual bool Reserved27() { return true; }
    virtual int32_t Reserved28() { return 0; }
    // The device draws the image as the mouse cursor with that hot spot; null: none.
    virtual void SetCursorImage(cITovBuffer* image, int32_t hotSpotX, int32_t hotSpotY) = 0;
    // True when the system, not the device, draws the cursor.
    virtual bool UsesSystemCursor() = 0;
    // The mouse position in the device window's client coordinates.
    virtual bool GetCursorPos(int32_t* x, int32_t* y) = 0;
    // The screen buffer's packing of the colour into a pixel value.
    virtual uint32_t PackScreenColor(uint32_t red, uint32_t green, uint32_t blue) = 0;
    virtual bool PackColor(uint32_t* out, uint32_t red, uint32_t green, uint32_t blue) = 0;
    // The red, green and blue bytes of a pixel value of the screen's format (text colours).
    virtual void SplitColor(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    virtual void Reserved35() {}
    virtual void Reserved36() {}
    virtual void Reserved37() {}
    virtual void Reserved38() {}
    virtual void Reserved39() {}
    virtual void Reserved40() {}
    virtual void Reserved41() {}
    virtual void Reserved42() {}
    virtual void Reserved43() {}
    virtual void Reserved44() {}
    virtual void Reserved45() {}
    virtual void Reserved46() {}
    virtual void Reserved47() {}
    // The frame rate the application is drawn at, in out; out returned.
    virtual float* GetFrameRate(float* out) = 0;
    virtual float* Reserved49(float* out) { return GetFrameRate(out); }
    virtual float* Reserved50(float* out) { return GetFrameRate(out); }
    virtual void SetSettings(const sAppSettings& settings) = 0;
    virtual void Reserved52() {}
    virtual void SetWindowed(bool windowed) = 0;
    virtual void Reserved54() {}
    virtual void Reserved55() {}
    virtual int32_t Reserved56() { return 0; }
    virtual int32_t Reserved57() { return 0; }
    virtual int32_t Reserved58() { return 0; }
    virtual void Reserved59() {}
    virtual void Reserved60() {}
    virtual void Reserved61() {}
    virtual void Reserved62() {}
    virtual void Reserved63() {}
    virtual void Reserved64() {}
    virtual void Reserved65() {}
    virtual void Reserved66() {}
};

}  // namespace nKRGraphic4
