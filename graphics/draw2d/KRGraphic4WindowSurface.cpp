/*
 * Presents a device surface through the pixel buffer interface without giving access to its
 * pixels. Attach and Detach set the size, format number and bit count that the getters answer
 * from, while packing and unpacking colours asks the surface's own format each time. Locks only
 * advance a counter, and the colour key is kept here and announced to the attachment.
 */
#include "graphics/draw2d/KRGraphic4WindowSurface.h"

#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <algorithm>

namespace nKRGraphic4 {

cWindowSurface::~cWindowSurface() = default;

bool cWindowSurface::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIWindowSurface::kIID) return KRAnswerInterface<cIWindowSurface>(this, out);
    return cPixelBufferBase::QueryInterface(iid, out);
}

void cWindowSurface::Attach(cISurface* surface) {
    mSurface = surface;
    mFormat = kAttachedFormat;
    mBits = kAttachedBits;
    const uint32_t width = surface ? surface->GetWidth() : 0, height = surface ? surface->GetHeight() : 0;
    // Sizes are clamped so that a width above INT32_MAX cannot turn negative. A null surface gives
    // 0 x 0 but still the attached format and bits, unlike Detach.
    mRect = cKRRect{0, 0, int32_t(std::min<uint32_t>(width, INT32_MAX)), int32_t(std::min<uint32_t>(height, INT32_MAX))};
}

void cWindowSurface::Detach() {
    mSurface.Reset();
    mFormat = kDetachedFormat;
    mBits = kDetachedBits;
    mRect = cKRRect{};
}

bool cWindowSurface::Lock(uint32_t lockBits) {
    // Counted when the lock is taken, not at Unlock. The counter can wrap, so compare stamps for
    // equality, not order.
    if (lockBits & kTovLockWrite) ++mWriteLocks;
    return true;
}

cKRRect* cWindowSurface::GetRect(cKRRect* out) {
    *out = mRect;
    return out;
}

cTovBufferFormat* cWindowSurface::GetFormat(cTovBufferFormat* out) {
    *out = cTovBufferFormat(mFormat, mBits);
    return out;
}

void cWindowSurface::SetColorKey(uint32_t key) {
    mColorKey = key;
    mFlags |= kFlagColorKey;
    if (mAttachment) mAttachment->OnColorKeyChanged();
}

bool cWindowSurface::GetColorKey(uint32_t* out) {
    if (!HasColorKey()) return false;
    if (out) *out = mColorKey;
    return true;
}

cIRGBPixelFormat* cWindowSurface::RGBFormat() {
    cIPixelFormat* format = mSurface ? mSurface->GetPixelFormat() : nullptr;
    cIRGBPixelFormat* rgb = nullptr;
    // Null without a surface or when its format is not RGB. PackRGBA then answers 0, which can
    // also be a real packed colour.
    if (!format || !format->QueryInterface(cIRGBPixelFormat::kIID, reinterpret_cast<void**>(&rgb))) return nullptr;
    rgb->Release();  // a static descriptor
    return rgb;
}

uint32_t cWindowSurface::PackRGB(uint32_t red, uint32_t green, uint32_t blue) { return PackRGBA(red, green, blue, 255); }

uint32_t cWindowSurface::PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    cIRGBPixelFormat* rgb = RGBFormat();
    if (!rgb) return 0;
    // Each channel keeps only its low 8 bits, so 256 becomes 0.
    const uint8_t bgra[4] = {uint8_t(blue), uint8_t(green), uint8_t(red), uint8_t(alpha)};
    return rgb->PackColor(bgra);
}

bool cWindowSurface::UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    uint8_t alpha = 0;
    return UnpackRGBA(value, red, green, blue, &alpha);
}

bool cWindowSurface::UnpackRGBA(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    cIRGBPixelFormat* rgb = RGBFormat();
    if (!rgb) return false;
    uint8_t bgra[4] = {};
    // The channels come back raw: a 5-bit channel packed from 255 reads as 31.
    rgb->UnpackColor(bgra, value);
    *red = bgra[2], *green = bgra[1], *blue = bgra[0], *alpha = bgra[3];
    return true;
}

bool cWindowSurface::SetAttachment(cITovBufferAttachment* attachment) {
    // The old attachment goes before the new one is asked, so a refusal leaves none, and
    // GetAttachment is null during AcceptBuffer.
    mAttachment.Reset();
    if (!attachment) return true;
    if (!attachment->AcceptBuffer(this)) return false;
    mAttachment = attachment;
    return true;
}

bool cWindowSurface::IsInitialized() { return mSurface && mSurface->IsValid(); }

bool cWindowSurface::QuerySurface(uint32_t iid, void** out) {
    if (!mSurface) {
        *out = nullptr;
        return false;
    }
    return mSurface->QueryInterface(iid, out);
}

}  // namespace nKRGraphic4
