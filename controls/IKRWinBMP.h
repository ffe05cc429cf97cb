#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;

// Style bits of an image window.
enum : uint32_t {
    kKRWinBMPNotify = 0x1,            // unhandled messages and mouse messages go on to the parent
    kKRWinBMPTransparentBkg = 0x2,    // no background fill
    kKRWinBMPMouseThrough = 0x4,      // never found under a point
    kKRWinBMPEdgeImage = 0x8,         // the image drawn as a nine-part frame over the window
    kKRWinBMPImageRect = 0x10,        // the image rectangle drawn instead of the whole image
    kKRWinBMPImageRectPlaced = 0x20,  // as 0x10, placed at the rectangle's position
};

// The image window: one 2D image shown whole, cut to a rectangle or stretched as a nine-part
// frame, over an optional background fill. Left-button presses, releases and mouse moves are
// reported to the notify target as messages of their own kinds with p1 = x, p2 = y (as the
// window received them) and p3 = the window's id.
class cIKRWinBMP : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc12cea13;
    static constexpr uint32_t kCLSID = 0x82fe68c4;
    static constexpr uint32_t kMessageLeftButtonDown = 0x68915615;
    static constexpr uint32_t kMessageLeftButtonUp = 0x28916985;
    static constexpr uint32_t kMessageMouseMove = 0xc89155e3;

    virtual cIKRWin* GetWindow() = 0;
    // Holds the image (null drops it) and fits the image rectangle to the window.
    virtual void SetImage(cITovBuffer* image) = 0;
    // Queries the held image for the interface; false without an image.
    virtual bool QueryImage(uint32_t iid, void** out) = 0;
    // The alpha is kept for the layout writer; painting does not use it.
    virtual void SetAlpha(bool given, float alpha) = 0;
    virtual void GetAlpha(bool* given, float* alpha) = 0;
    // With an image the rectangle is clamped to it.
    virtual void SetImageRect(const cKRRect* rect) = 0;
    virtual void GetImageRect(cKRRect* out) = 0;
    virtual bool HasStyle(uint32_t mask) = 0;
    virtual void SetStyleBits(uint32_t bits, bool on) = 0;
};
