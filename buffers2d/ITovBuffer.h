#pragma once
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cITovBuffer;

// Lock bits with a meaning inside the library. A locker adds a bit of its own to name
// itself; the buffer only collects the bits of its current lockers.
constexpr uint32_t kTovLockWrite = 0x8000;      // the locker changes pixels: the change stamp moves
constexpr uint32_t kTovLockBlitSource = 0x40;   // the buffer is read as the source of a blit

// What an object attached to a buffer (SetAttachment) must answer besides cIKRUnknown.
class cITovBufferAttachment : public cIKRUnknown {
public:
    // Asked once when attached; false refuses, and the buffer keeps no attachment.
    virtual bool AcceptBuffer(cITovBuffer* buffer) = 0;
    // Called after the buffer's colour key was set or cleared.
    virtual void OnColorKeyChanged() = 0;
};

// A 2D pixel buffer: a rectangle of pixels in one of the library's formats, with a lock
// protocol, a colour key and a change stamp. Lock and Unlock only count; they never block.
// Pixel (x, y) lies at GetData() + y x GetPitch() + x x GetBytesPerPixel().
class cITovBuffer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x20732180;

    // Allocates the pixels. Fails when already initialised or a size is not positive.
    virtual bool Init(int32_t width, int32_t height, uint32_t format, uint32_t bitsPerPixel) = 0;
    // Frees the pixels; the buffer may be initialised again.
    virtual bool Shutdown() = 0;
    virtual bool Discard() = 0;
    // False without pixels. With kTovLockWrite the change stamp moves.
    virtual bool Lock(uint32_t lockBits) = 0;
    virtual bool Unlock(uint32_t lockBits) = 0;
    virtual bool IsLocked() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual cKRRect* GetRect(cKRRect* out) = 0;
    virtual const cKRRect* GetBounds() = 0;
    // The width rounded up to 4 pixels, times the bytes per pixel, times the height.
    virtual uint32_t GetStorageSize() = 0;
    virtual cTovBufferFormat* GetFormat(cTovBufferFormat* out) = 0;
    virtual cTovBufferFormat* GetNativeFormat(cTovBufferFormat* out) = 0;
    virtual uint32_t GetBitsPerPixel() = 0;
    virtual uint32_t GetBytesPerPixel() = 0;
    // Fills (clipped) with a raw pixel value; false when clipping leaves nothing.
    virtual bool Clear(uint32_t value, const cKRRect* clip) = 0;
    virtual bool FillRectXY(uint32_t value, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const cKRRect* clip) = 0;
    virtual bool FillRect(uint32_t value, const cKRRect* rect, const cKRRect* clip) = 0;
    // Raw pixel access; the caller keeps the coordinates inside the buffer.
    virtual uint32_t GetPixel(int32_t x, int32_t y) = 0;
    virtual void SetPixel(int32_t x, int32_t y, uint32_t value) = 0;
    // The colour key is a raw pixel value; only the format's colour bits are compared.
    virtual void SetColorKey(uint32_t key) = 0;
    virtual bool HasColorKey() = 0;
    virtual bool IsColorKeyPixel(int32_t x, int32_t y) = 0;
    virtual bool GetColorKey(uint32_t* out) = 0;
    virtual void ClearColorKey() = 0;
    // A line of the given thickness, clipped to the buffer; thickness 0 draws nothing.
    virtual bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t thickness) = 0;
    // Copies a rectangle of the source to the point (destPoint's left and top) with format
    // conversion, skipping pixels of the source's colour key. False when clipping leaves
    // nothing or the source cannot be locked.
    virtual bool Blit(cITovBuffer* source, const cKRRect* sourceRect, const cKRRect* destPoint,
                      const cKRRect* clip) = 0;
    virtual uint32_t PackRGB(uint32_t red, uint32_t green, uint32_t blue) = 0;
    virtual bool UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    virtual uint32_t PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) = 0;
    virtual bool UnpackRGBA(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) = 0;
    virtual uint8_t* GetData() = 0;
    virtual int32_t GetPitch() = 0;
    // Moves on every change of the pixels.
    virtual uint32_t GetChangeStamp() = 0;
    // The attached object (no reference added).
    virtual cITovBufferAttachment* GetAttachment() = 0;
    virtual bool SetAttachment(cITovBufferAttachment* attachment) = 0;
    virtual bool IsInitialized() = 0;
};

// A colour, as red, green, blue and a fourth byte, that a window system keeps with a
// buffer. All four bytes 255 means none.
class cITovBufferColorKey : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x86d72b57;

    virtual bool SetKeyColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth) = 0;
    virtual bool GetKeyColor(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* fourth) = 0;
};
