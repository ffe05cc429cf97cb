#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;

// Style bits of a flat rectangle.
enum : uint8_t {
    kKRFlatRectLeft = 0x1,
    kKRFlatRectTop = 0x2,
    kKRFlatRectRight = 0x4,
    kKRFlatRectBottom = 0x8,
    kKRFlatRectAllEdges = 0xf,
    kKRFlatRectRaised = 0x10,  // light left and top, dark right and bottom; wins over sunken
    kKRFlatRectSunken = 0x20,
    kKRFlatRectNoFill = 0x40,
};

// Follow modes: which sides FollowRect copies from the reference rectangle (1, 2 and 6 are
// accepted and copy nothing).
enum : uint8_t {
    kKRFlatRectFollowNone = 0,
    kKRFlatRectFollowRight = 3,
    kKRFlatRectFollowBottom = 4,
    kKRFlatRectFollowLeftRight = 5,
    kKRFlatRectFollowLast = 6,
};

// Sides of a flat rectangle, the order of its side colours.
enum : uint32_t { kKRFlatRectSideLeft = 0, kKRFlatRectSideTop = 1, kKRFlatRectSideRight = 2, kKRFlatRectSideBottom = 3 };

// The flat rectangle: the window's fill and any of its four one-pixel edges, each edge in its
// own colour. None of the setters invalidates the window; the caller does.
class cIKRWinFlatRect : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc2afa76f;
    static constexpr uint32_t kCLSID = 0xc2afa76e;

    virtual cIKRWin* GetWin() = 0;
    virtual bool SetFillDeviceColor(uint32_t device) = 0;
    virtual bool SetFillColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual uint32_t GetFillDeviceColor() = 0;
    virtual bool GetFillColor(uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    // All four sides; false without the graphics system to unpack the colour.
    virtual bool SetEdgeDeviceColor(uint32_t device) = 0;
    virtual bool SetEdgeColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    // A side number above 3 changes nothing (false).
    virtual bool SetSideColor(uint32_t side, uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual bool GetSideColor(uint32_t side, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    // Raised or sunken take the shared highlight and shadow colours and add all four edges.
    virtual bool SetStyle(uint8_t style) = 0;
    virtual uint8_t GetStyle() = 0;
    virtual bool TestStyle(uint8_t mask) = 0;
    // Nothing (false) without the graphics system.
    virtual bool SetSideDeviceColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual bool GetSideDeviceColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) = 0;
    // Copies the follow mode's sides of the rectangle (parent coordinates) into the window's
    // area; false for a mode above 6.
    virtual bool FollowRect(const cKRRect* rect) = 0;
    virtual bool SetFollowMode(uint8_t mode) = 0;
    virtual uint8_t GetFollowMode() = 0;
};
