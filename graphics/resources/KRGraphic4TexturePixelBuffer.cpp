/*
 * Presents a locked surface to the 2D library as a pixel buffer. The constructor takes the lock
 * and copies its bits, pitch and size into the fields inherited from cTovBuffer, whose pixel
 * access then works directly on the surface's memory; the destructor gives the lock back. Colours
 * are packed and unpacked by the surface's own RGB format.
 */
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"

#include "graphics/resources/KRGraphic4BufferFormat.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

namespace nKRGraphic4 {

cTexturePixelBuffer::cTexturePixelBuffer(cILockableSurface* surface) {
    // On failure the constructor stops here, so mInitialized is not set and mRGB stays null.
    if (!surface || !surface->Lock(&mLock, false)) return;
    cIPixelFormat* format = surface->GetPixelFormat();
    KRQueryInterface(format, &mRGB);
    mFormat = GetBufferFormatForPixelFormat(format);
    mBitsPerPixel = uint32_t(format->GetBitsPerPixel());
    // Formats under 8 bits per pixel give 0 here, which GetPixel and SetPixel turn away.
    mBytesPerPixel = uint8_t(mBitsPerPixel / 8);
    // Bounds start at 0 because the bits point at the locked area; GetRect reports that area's
    // place in the surface instead.
    mBounds = {0, 0, mLock.right - mLock.left, mLock.bottom - mLock.top};
    mData = mLock.bits;
    mPitch = mLock.pitch;
    mInitialized = true;
}

cTexturePixelBuffer::~cTexturePixelBuffer() {
    // The base must not free the surface's pixels.
    mData = nullptr;
    mLock.End();
}

bool cTexturePixelBuffer::FreeStorage() {
    mData = nullptr;
    return true;
}

bool cTexturePixelBuffer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovBuffer::kIID) return KRAnswerInterface<cITovBuffer>(this, out);
    return false;
}

bool cTexturePixelBuffer::Init(int32_t, int32_t, uint32_t, uint32_t) { return false; }
bool cTexturePixelBuffer::Shutdown() { return false; }
// Leaves the surface's lock alone; a write request only advances the change stamp.
bool cTexturePixelBuffer::Lock(uint32_t lockBits) {
    if (lockBits & kTovLockWrite) ++mChangeStamp;
    return true;
}
bool cTexturePixelBuffer::Unlock(uint32_t) { return true; }

cKRRect* cTexturePixelBuffer::GetRect(cKRRect* out) {
    *out = {mLock.left, mLock.top, mLock.right, mLock.bottom};
    return out;
}

uint32_t cTexturePixelBuffer::GetPixel(int32_t x, int32_t y) {
    // Depths the 2D library has no pixel for read 0.
    if (mBytesPerPixel == 0 || mBytesPerPixel > 4) return 0;
    return cTovBuffer::GetPixel(x, y);
}

void cTexturePixelBuffer::SetPixel(int32_t x, int32_t y, uint32_t value) {
    if (mBytesPerPixel == 0 || mBytesPerPixel > 4) return;
    cTovBuffer::SetPixel(x, y, value);
}

uint32_t cTexturePixelBuffer::PackRGB(uint32_t red, uint32_t green, uint32_t blue) {
    if (!mRGB) return 0;
    // The format takes its channels in blue, green, red, alpha order, and the colour is packed as
    // opaque.
    const uint8_t bgra[4] = {uint8_t(blue), uint8_t(green), uint8_t(red), 255};
    return mRGB->PackColor(bgra);
}

bool cTexturePixelBuffer::UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (!mRGB) return false;
    uint8_t bgra[4] = {};
    mRGB->UnpackColor(bgra, value);
    *red = bgra[2];
    *green = bgra[1];
    *blue = bgra[0];
    return true;
}

}  // namespace nKRGraphic4
