#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/draw2d/KRGraphic4IWindowSurface.h"
#include "graphics/draw2d/KRGraphic4PixelBufferBase.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIRGBPixelFormat;

// The device window's render target as a 2D pixel buffer: its size and format come
// from the attached device surface, its pixels are reachable only through the device
// (data and pitch are 0), and it marks itself for the 2D buffer manager as a buffer the
// 2D drawer draws on. Before a surface is attached it is 0 x 0 in format 3 at 16 bits.
class cWindowSurface final : public cPixelBufferBase, public cIWindowSurface {
public:
    static constexpr uint32_t kDetachedFormat = 3;
    static constexpr uint32_t kDetachedBits = 16;
    static constexpr uint32_t kAttachedFormat = 9;  // 8-8-8-8 with alpha
    static constexpr uint32_t kAttachedBits = 32;

    cWindowSurface() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cPixelBufferBase::AddRef(); }
    uint32_t Release() override { return cPixelBufferBase::Release(); }

    // Takes the device surface (a reference) and its size; format 9, 32 bits.
    void Attach(cISurface* surface);
    // Lets the surface go: 0 x 0, format 3, 16 bits.
    void Detach();
    cISurface* GetSurface() { return mSurface.Get(); }

    // Only write locks are counted: they are the buffer's change stamp.
    bool Lock(uint32_t lockBits) override;
    bool Unlock(uint32_t) override { return true; }
    int32_t GetWidth() override { return mRect.right; }
    int32_t GetHeight() override { return mRect.bottom; }
    cKRRect* GetRect(cKRRect* out) override;
    const cKRRect* GetBounds() override { return &mRect; }
    cTovBufferFormat* GetFormat(cTovBufferFormat* out) override;
    cTovBufferFormat* GetNativeFormat(cTovBufferFormat* out) override { return GetFormat(out); }
    uint32_t GetBitsPerPixel() override { return mBits; }
    uint32_t GetBytesPerPixel() override { return mBits / 8; }
    void SetColorKey(uint32_t key) override;
    bool HasColorKey() override { return (mFlags & kFlagColorKey) != 0; }
    bool GetColorKey(uint32_t* out) override;
    void ClearColorKey() override { mFlags &= ~kFlagColorKey; }
    // Through the device surface's RGB format, alpha 255; 0 without a surface.
    uint32_t PackRGB(uint32_t red, uint32_t green, uint32_t blue) override;
    bool UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override;
    uint32_t PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) override;
    bool UnpackRGBA(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) override;
    uint32_t GetChangeStamp() override { return mWriteLocks; }
    cITovBufferAttachment* GetAttachment() override { return mAttachment.Get(); }
    bool SetAttachment(cITovBufferAttachment* attachment) override;
    // A device surface is attached and valid.
    bool IsInitialized() override;

    bool QuerySurface(uint32_t iid, void** out) override;
    bool IsDeviceSurface() override { return true; }

private:
    static constexpr uint32_t kFlagColorKey = 2;

    ~cWindowSurface() override;
    cIRGBPixelFormat* RGBFormat();

    cKRRect mRect{};
    uint32_t mFormat = kDetachedFormat;
    uint32_t mBits = kDetachedBits;
    cKRAutoRef<cISurface> mSurface;
    uint32_t mColorKey = 0;
    uint32_t mFlags = 0;
    uint32_t mWriteLocks = 0;
    cKRAutoRef<cITovBufferAttachment> mAttachment;
};

}  // namespace nKRGraphic4
