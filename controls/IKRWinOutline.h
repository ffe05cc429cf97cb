#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;

// Style bits of an outline window.
enum : uint32_t {
    kKROutlineFlat = 0x1,
    kKROutlineSunken = 0x2,
    kKROutlineRaised = 0x4,
    kKROutlinePolygon = 0x10,  // set by SetPolygon
    kKROutlineFill = 0x20,
};

// Colours of an outline window by number.
enum : uint32_t { kKROutlineFillColor = 0, kKROutlineDarkColor = 1, kKROutlineLightColor = 2 };

// A corner of an outline polygon, in window coordinates.
struct cKROutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const cKROutlinePoint&, const cKROutlinePoint&) = default;
};

// The outline window: a one-pixel frame around its area, flat or bevelled, or the outline of a
// polygon, optionally filled with the window's fill colour. Device colours go through the
// graphics system.
class cIKRWinOutline : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe303e5ae;
    static constexpr uint32_t kCLSID = 0x4303e5b6;

    // Stored as given; the window is not redrawn.
    virtual bool SetStyle(uint32_t style) = 0;
    virtual uint32_t GetStyle() = 0;
    // which 0 the fill colour, 1 the dark colour, 2 the light colour; false for another.
    virtual bool SetColorRGB(uint32_t which, uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual bool GetColorRGB(uint32_t which, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    virtual uint32_t GetFillDeviceColor() = 0;
    virtual bool SetFillDeviceColor(uint32_t device) = 0;
    // False without the graphics system.
    virtual bool SetDarkDeviceColor(uint32_t device) = 0;
    virtual uint32_t GetDarkDeviceColor() = 0;
    virtual uint32_t GetLightDeviceColor() = 0;
    virtual bool SetLightDeviceColor(uint32_t device) = 0;
    // Switches to polygon mode with the points stored from the topmost (then leftmost) one;
    // with fit the window is sized to the polygon. False, with nothing changed, for no points.
    virtual bool SetPolygon(int32_t count, const cKROutlinePoint* points, bool fit, bool shrink) = 0;
    // Sizes the window to the polygon's right and bottom bounds; without shrink it only grows.
    virtual bool FitToPolygon(bool shrink) = 0;
    virtual bool GetPolygonBounds(cKRRect* out) = 0;
    // The polygon's points, or 4 (the window's corners) in frame mode.
    virtual int32_t GetPointCount() = 0;
    // Writes GetPointCount points; false when capacity is smaller.
    virtual bool GetPoints(cKROutlinePoint* out, int32_t capacity) = 0;
    virtual cIKRWin* GetWin() = 0;
};
