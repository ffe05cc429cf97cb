#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <cstring>

namespace nKRGraphic4 {

class cIDevice;
class cIStateBlock;
class cIDraw2D;
class cIPixelFormat;

// The first vertex and index of one LockPrimitives: the position, colour and texture
// coordinate of vertex i lie i x kDraw2DVertexStride bytes after their pointers.
struct sDraw2DPrimitives {
    uint8_t* position = nullptr;  // two floats, pixels
    uint8_t* color = nullptr;     // 0xAARRGGBB
    uint8_t* texCoord = nullptr;  // two floats
    uint16_t* indices = nullptr;  // relative to the first vertex of the lock
};

inline constexpr uint32_t kDraw2DVertexStride = 20;
// What one lock may ask for: 3,276 vertices of 20 bytes fill the 64 KB vertex buffer (and
// are a multiple of both 3 and 4), 32,768 indices of 2 bytes the index buffer.
inline constexpr uint32_t kDraw2DMaxVertices = 3276;
inline constexpr uint32_t kDraw2DMaxIndices = 32768;

inline void WriteDraw2DVertex(const sDraw2DPrimitives& lock, uint32_t index, float x, float y, uint32_t color, float u,
                              float v) {
    const size_t at = size_t(index) * kDraw2DVertexStride;
    const float position[2] = {x, y};
    const float texCoord[2] = {u, v};
    std::memcpy(lock.position + at, position, sizeof position);
    std::memcpy(lock.color + at, &color, sizeof color);
    std::memcpy(lock.texCoord + at, texCoord, sizeof texCoord);
}

// How cDraw2D fills the shapes of its brush primitives: the brush writes the shape's
// vertices and indices into the drawer's batch (LockPrimitives) and draws them
// (FlushPrimitives). Made by class id; made current with SetBrush.
class cIBrush : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdc004962;

    // The states the brush draws with (one reference kept by the brush), or null for the
    // drawer's default block.
    virtual cIStateBlock* GetStateBlock(cIDraw2D* draw2D, cIDevice* device) = 0;
    // points: count {x, y} pairs relative to the current origin; values: one per point;
    // outline is 0 for fills, 1 for lines. The drawer's FlushPrimitives result, or false
    // when a lock failed.
    virtual bool Emit(cIDraw2D* draw2D, uint32_t outline, uint32_t count, const float* points,
                      const float* values) = 0;

protected:
    ~cIBrush() override = default;
};

// Draws the two-dimensional user interface on the current device: brush fills, lines and
// the vector canvas's batches, under a stack of clip rectangles with origins. Coordinates
// are device pixels relative to the current origin. Main thread only.
class cIDraw2D : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xba25716f;

    // Keeps a reference to the brush and applies its state block (null: no brush).
    virtual void SetBrush(cIBrush* brush) = 0;
    virtual void PushClipRect(const cKRRect& rect, bool relative, float depth) = 0;
    virtual void PushOrigin(int32_t x, int32_t y, bool relative, float depth) = 0;
    // Relative: the origin moves by (x, y) and the rectangle (relative to the new origin)
    // is cut to the current one. Absolute: the origin is (x, y) and the rectangle is cut
    // to the render target.
    virtual void PushClip(int32_t x, int32_t y, const cKRRect& rect, bool relative, float depth) = 0;
    // Removes the top record; the bottom one is never removed.
    virtual void PopClip() = 0;
    // A quad of the width around the line through the pixel centres, half a pixel longer
    // at both ends; nothing when the ends coincide.
    virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width) = 0;
    virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) = 0;
    virtual void FillQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                          int32_t y4) = 0;
    // Image modes 0 (opaque copy) to 3 (premultiplied), with the global alpha.
    virtual void SetBlendMode(int32_t mode, float alpha) = 0;
    // Images kept in texture pages, by index. The source part (cut to the image, the
    // destination following in proportion) stretched over the destination.
    virtual void DrawImageRect(const cKRRect& destination, int32_t image, const cKRRect& source) = 0;
    virtual void DrawImage(const cKRRect& destination, int32_t image) = 0;
    // The same at its own size with the top-left corner at (x, y).
    virtual void DrawImageRectAt(int32_t x, int32_t y, int32_t image, const cKRRect& source) = 0;
    virtual void DrawImageAt(int32_t x, int32_t y, int32_t image) = 0;
    // A new image (0 bits: 8-bit alpha; below 24: A4R4G4B4; else A8R8G8B8) with count 0,
    // or -1 when it cannot be made or placed.
    virtual int32_t CreateImage(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t alphaBits) = 0;
    // The caller's pixels (height rows of width pixels of format, pitch bytes apart)
    // into the image, with a colour key ((flag << 24) | 0xRRGGBB, 0 for none).
    virtual bool UpdateImage(int32_t image, const void* pixels, cIPixelFormat* format, uint32_t width,
                             uint32_t height, int32_t pitch, uint32_t colorKey) = 0;
    // Places every image again, largest first.
    virtual void RepackImages() = 0;
    // Indices not in use are ignored; a release below zero too.
    virtual void AddRefImage(int32_t image) = 0;
    virtual void ReleaseImage(int32_t image) = 0;
    // Width, height, bits and alpha bits; false for an index not in use.
    virtual bool GetImageInfo(int32_t image, int32_t* width, int32_t* height, uint32_t* bitsPerPixel,
                              uint32_t* alphaBits) = 0;
    // The per-tick work (images repacked when their storage changed).
    virtual void Update() = 0;
    // The states every Draw2D block starts from: defaults, no depth, no culling, alpha
    // blending, the vertex program, declaration and buffers.
    virtual void ApplyBaseStates() = 0;
    // Reserves and locks vertexCount vertices and indexCount indices; false (nothing
    // locked) above kDraw2DMaxVertices or kDraw2DMaxIndices or without buffers.
    virtual bool LockPrimitives(uint32_t vertexCount, uint32_t indexCount, sDraw2DPrimitives* out) = 0;
    // Unlocks and draws what was locked as an indexed triangle list.
    virtual HRESULT FlushPrimitives() = 0;
    virtual uint32_t GetClipDepth() = 0;
    virtual void GetOrigin(int32_t* x, int32_t* y) = 0;
    // Absolute pixels.
    virtual void GetClipRect(cKRRect* out) = 0;
    // No reference added.
    virtual cIBrush* GetBrush() = 0;

protected:
    ~cIDraw2D() override = default;
};

}  // namespace nKRGraphic4
