#pragma once
#include "graphics/draw2d/KRGraphic4IDraw2D.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIPixelFormat;

// Colours are 0xAARRGGBB words passed by pointer.
inline constexpr uint32_t kBrushDefaultColor = 0xFF000000;

// Fills in the fill colour with a one-pixel inner outline in the line colour; lines take
// the line colour.
class cISolidBrush : public cIBrush {
public:
    static constexpr uint32_t kIID = 0xfc1d3c6b;

    virtual void SetLineColor(const uint32_t* color) = 0;
    virtual void SetFillColor(const uint32_t* color) = 0;
    virtual void GetLineColor(uint32_t* out) = 0;
    virtual void GetFillColor(uint32_t* out) = 0;

protected:
    ~cISolidBrush() override = default;
};

// Repeats a copy of an image across the shapes, rotated and offset.
class cITextureBrush : public cIBrush {
public:
    static constexpr uint32_t kIID = 0x3c0ac4a4;

    // Copies height rows of pitch bytes; false (no image) for sizes that are negative or
    // do not fit the rows.
    virtual bool SetImage(const void* pixels, cIPixelFormat* format, int32_t width, int32_t height,
                          int32_t pitch) = 0;
    virtual void ClearImage() = 0;
    // Radians.
    virtual void SetRotation(float angle) = 0;
    virtual void SetOffset(int32_t x, int32_t y) = 0;
    virtual float GetRotation() = 0;
    virtual void GetOffset(int32_t* x, int32_t* y) = 0;

protected:
    ~cITextureBrush() override = default;
};

// Gives each vertex a colour of a list, by the drawer's value of the vertex: corners get
// their own colours, lines shade from colour 0 to colour 1.
class cIVertexColorBrush : public cIBrush {
public:
    static constexpr uint32_t kIID = 0x9c012573;

    // New entries take kBrushDefaultColor.
    virtual void SetColorCount(uint32_t count) = 0;
    // False for an index at or beyond the count.
    virtual bool SetColor(uint32_t index, const uint32_t* color) = 0;
    virtual uint32_t GetColorCount() = 0;
    // False (out untouched) for an index at or beyond the count.
    virtual bool GetColor(uint32_t* out, uint32_t index) = 0;

protected:
    ~cIVertexColorBrush() override = default;
};

}  // namespace nKRGraphic4
