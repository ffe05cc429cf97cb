/*
 * Ties a buffer to its image in the owner's store. AcceptBuffer sets the buffer; Refresh then
 * places the image if there is none and uploads only when IsDirty says so. Invalidate, Detach and
 * destruction all give the image back through DropImage, which can release it only while the owner
 * is set.
 */
#include "graphics/draw2d/KRGraphic4ImageBinding.h"

#include "framework/com/KRServiceRef.h"
#include "graphics/draw2d/KRGraphic4Draw2DImages.h"

namespace nKRGraphic4 {

cImageBinding::cImageBinding(cDraw2DImages* owner) : mOwner(owner) {
    if (mOwner) mOwner->AddBinding(this);
}

cImageBinding::~cImageBinding() {
    DropImage();
    Unregister();
    if (mOwner) mOwner->RemoveBinding(this);
}

bool cImageBinding::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cIKRUnknown::kIID:
        case cIImageBinding::kIID: return KRAnswerInterface<cIImageBinding>(this, out);
        case kAttachmentIID: return KRAnswerInterface<cITovBufferAttachment>(this, out);
        default: return false;
    }
}

bool cImageBinding::AcceptBuffer(cITovBuffer* buffer) {
    if (!buffer) return false;
    mBuffer = buffer;
    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    // The flag keeps a second accepted buffer from registering the cache twice.
    if (manager && !mRegistered) {
        manager->RegisterCache(this);
        mRegistered = true;
    }
    return true;
}

void cImageBinding::Unregister() {
    if (!mRegistered) return;
    mRegistered = false;
    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    if (manager) manager->UnregisterCache(this);
}

void cImageBinding::Detach() {
    // Must come before mOwner is cleared, or the image's reference would never be released.
    Invalidate();
    if (mOwner) mOwner->RemoveBinding(this);
    mOwner = nullptr;
    mBuffer = nullptr;
    Unregister();
}

void cImageBinding::ForgetOwner() {
    // No release here, since the store itself is going; with -1 a later DropImage does nothing.
    mImage = -1;
    mOwner = nullptr;
    mDirty = true;
}

void cImageBinding::Invalidate() {
    DropImage();
    mDirty = true;
}

void cImageBinding::TakeImage(int32_t image) {
    DropImage();
    mImage = image;
    if (mOwner) mOwner->AddRefImage(image);
}

void cImageBinding::DropImage() {
    const int32_t image = mImage;
    // Cleared before the release, so a call back into the binding would find no image to release
    // twice.
    mImage = -1;
    if (image >= 0 && mOwner) mOwner->ReleaseImage(image);
}

bool cImageBinding::IsDirty() { return mDirty || mImage < 0 || (mBuffer && mBuffer->GetChangeStamp() != mStamp); }

uint32_t cImageBinding::ReadColorKey() {
    uint32_t key = 0;
    if (!mBuffer->HasColorKey() || !mBuffer->GetColorKey(&key)) return 0;
    uint8_t red = 0, green = 0, blue = 0, flag = 0;
    if (!mBuffer->UnpackRGBA(key, &red, &green, &blue, &flag)) return 0;
    // Red 255, green 0, blue 255 with flag 1 give 0x01FF00FF; the early returns give 0, which
    // means no key.
    return uint32_t(flag) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

bool cImageBinding::Refresh(uint32_t tick) {
    mLastUse = tick;
    if (!mOwner || !mBuffer) return false;
    // A buffer made again at another size needs another placement.
    sDraw2DImageInfo info;
    if (mImage >= 0 && mOwner->GetImageInfo(mImage, &info) &&
        (info.width != mBuffer->GetWidth() || info.height != mBuffer->GetHeight()))
        DropImage();
    // Also reached after a size change: a 64x64 image whose buffer is now 128x64 was dropped
    // above, so it is placed anew and marked dirty for upload.
    if (mImage < 0) {
        const int32_t image = mOwner->AddBoundImage(mBuffer);
        if (image < 0) return false;
        TakeImage(image);
        mDirty = true;
    }
    if (IsDirty()) {
        mOwner->UploadWithKey(mImage, ReadColorKey());
        mStamp = mBuffer->GetChangeStamp();
        mDirty = false;
    }
    return true;
}

}  // namespace nKRGraphic4
