#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;

// A slider: a thumb on a track whose position maps to an integer value in [min, max].
// Value changes go to the window's notify target as Command messages (p1 the message id,
// p2 the window id).
class cIKRWinSlider : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x21325207;
    static constexpr uint32_t kMessageValueChanged = 0x887113a3;
    static constexpr uint32_t kMessageReleased = 0x887113a4;
    static constexpr int32_t kHorizontal = 1;
    static constexpr int32_t kVertical = 2;

    virtual cIKRWin* GetWindow() = 0;
    // min + the range times the fraction, rounded half up.
    virtual int32_t GetValue() = 0;
    // False while a value change is being reported, or for the value it already has.
    virtual bool SetValue(int32_t value) = 0;
    // The fraction stays, so the value follows the new range.
    virtual bool SetMin(int32_t value) = 0;
    virtual int32_t GetMin() = 0;
    virtual bool SetMax(int32_t value) = 0;
    virtual int32_t GetMax() = 0;
    // Stored only; the track is laid out on the next size change or image.
    virtual bool SetDirection(int32_t direction) = 0;
    virtual bool GetDirection(int32_t* out) = 0;
    // A strip of four frames (start cap, track, end cap, thumb) taken from the rectangle,
    // or from the whole image when none is given; null drops the image.
    virtual bool SetImage(cITovBuffer* image, const cKRRect* rect) = 0;
    virtual bool GetImage(cITovBuffer** image, cKRRect* frame) = 0;
};

// A slider with arrow buttons at both ends, line and page steps and auto-repeat.
class cIKRWinScrollbar : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x61325a2d;

    virtual cIKRWin* GetWindow() = 0;
    virtual cIKRWinSlider* GetSlider() = 0;
    virtual bool SetValue(int32_t value) = 0;
    virtual int32_t GetValue() = 0;
    virtual bool SetMinMax(int32_t min, int32_t max) = 0;
    virtual bool GetMinMax(int32_t* min, int32_t* max) = 0;
    // 1 horizontal, 2 vertical; anything else stores 0.
    virtual bool SetDirection(int32_t direction) = 0;
    virtual int32_t GetDirection() = 0;
    // False for 0; the page count becomes the range divided by the size.
    virtual bool SetPageSize(int32_t size) = 0;
    virtual int32_t GetPageSize() = 0;
    virtual bool SetLineSize(int32_t size) = 0;
    virtual int32_t GetLineSize() = 0;
    // 0 lines means one per value of the range; 0 pages means one page.
    virtual bool SetLinePageCount(uint32_t lines, int32_t pages) = 0;
    virtual bool GetLinePageCount(uint32_t* lines, int32_t* pages) = 0;
    // A strip of twelve frames: six for a horizontal bar, then six for a vertical one (start
    // arrow, start arrow pressed, thumb, track, end arrow, end arrow pressed). The last
    // argument is not used.
    virtual bool SetImage(const cKRRect* rect, cITovBuffer* image, uintptr_t unused) = 0;
    virtual bool GetImage(cKRRect* frame, cITovBuffer** image, uintptr_t* unused) = 0;
    // False for a direction other than 1 or 2.
    virtual bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) = 0;
};
