#pragma once
#include "buffers2d/TovBuffer.h"
#include "graphics/device/KRGraphic4DeviceObject.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIRGBPixelFormat;

// A locked lockable surface (a texture level, a memory surface) as a 2D pixel buffer,
// so the 2D library draws straight into it. The surface stays locked from construction
// to destruction; the buffer never owns or frees the pixels. Count starts at 0.
class cTexturePixelBuffer final : public cTovBuffer {
public:
    explicit cTexturePixelBuffer(cILockableSurface* surface);

    bool QueryInterface(uint32_t iid, void** out) override;
    // The pixels belong to the surface: the buffer is never initialised or shut down.
    bool Init(int32_t width, int32_t height, uint32_t format, uint32_t bitsPerPixel) override;
    bool Shutdown() override;
    bool Discard() override { return false; }
    // The surface is locked for the buffer's whole life.
    bool Lock(uint32_t lockBits) override;
    bool Unlock(uint32_t lockBits) override;
    bool IsLocked() override { return mLock.object != nullptr; }
    cKRRect* GetRect(cKRRect* out) override;
    uint32_t GetStorageSize() override { return 0; }
    uint32_t GetPixel(int32_t x, int32_t y) override;
    void SetPixel(int32_t x, int32_t y, uint32_t value) override;
    // No colour key on a texture.
    void SetColorKey(uint32_t) override {}
    bool HasColorKey() override { return false; }
    bool IsColorKeyPixel(int32_t, int32_t) override { return false; }
    bool GetColorKey(uint32_t*) override { return false; }
    void ClearColorKey() override {}
    // Through the surface's own pixel format.
    uint32_t PackRGB(uint32_t red, uint32_t green, uint32_t blue) override;
    bool UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override;

    const cTextureLock& GetLock() const { return mLock; }

private:
    ~cTexturePixelBuffer() override;
    bool FreeStorage() override;

    cTextureLock mLock;
    cIRGBPixelFormat* mRGB = nullptr;
};

}  // namespace nKRGraphic4
