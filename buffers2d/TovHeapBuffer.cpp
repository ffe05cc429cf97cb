/*
 * Lets a pixel buffer work on rows supplied from outside as well as on its own. mExternal tells
 * which kind is in place, and mInitialized whether the buffer is ready. Lock fetches missing rows
 * through Realize and the provider, SetExternalStorage installs them and FreeStorage drops them.
 */
#include "buffers2d/TovHeapBuffer.h"

#include <utility>

namespace {

// Bits per pixel of a format code as external storage is described; 0 for a code with no
// fixed depth.
uint32_t BitsOfFormatCode(uint32_t format) {
    if (format == kTovFormat8) return 8;
    if (format >= kTovFormatAuto16 && format <= kTovFormatA4R4G4B4) return 16;
    if (format == kTovFormatX8R8G8B8 || format == kTovFormatA8R8G8B8) return 32;
    return 0;
}

}  // namespace

// The provider's own reference goes last, because ReleaseStorage and DetachBuffer still need it
// alive.
cTovHeapBuffer::~cTovHeapBuffer() {
    if (mProvider) {
        if (mExternal && mInitialized) mProvider->ReleaseStorage(this);
        mProvider->DetachBuffer(this);
    }
    if (cIKRUnknown* storage = std::exchange(mStorageObject, nullptr)) storage->Release();
    if (cITovStorageProvider* provider = std::exchange(mProvider, nullptr)) provider->Release();
    // The plain buffer's part frees own rows only.
    if (mExternal) mData = nullptr;
}

bool cTovHeapBuffer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cITovHeapBuffer::kIID) return KRAnswerInterface<cITovHeapBuffer>(this, out);
    return InnerQueryInterface(iid, out);
}

bool cTovHeapBuffer::Lock(uint32_t lockBits) {
    ++mLockRequests;
    if (!mInitialized && mProvider) {
        Realize();
        // The flag decides, not Realize's result: a provider may report success without having
        // installed rows.
        if (!mInitialized) return false;
    }
    return cTovBuffer::Lock(lockBits);
}

bool cTovHeapBuffer::AllocateStorage() {
    if (!cTovBuffer::AllocateStorage()) return false;
    mExternal = false;
    return true;
}

bool cTovHeapBuffer::FreeStorage() {
    if (!mExternal) return cTovBuffer::FreeStorage();
    mExternal = false;
    // The field is cleared before Release, so a nested call cannot release the object twice.
    if (cIKRUnknown* storage = std::exchange(mStorageObject, nullptr)) storage->Release();
    mInitialized = false;
    mData = nullptr;
    return true;
}

void cTovHeapBuffer::SetExternalStorage(uint8_t* data, int32_t pitch, int32_t width, int32_t height, uint32_t format,
                                        cIKRUnknown* storageObject) {
    // Own rows must go before mData is overwritten, or their address would be lost.
    if (!mExternal && mData) FreeStorage();
    mData = data;
    mPitch = pitch;
    mBounds = {0, 0, width, height};
    mFormat = format;
    // Depth follows from the code alone: code 5 gives 16 bits and 2 bytes, code 1 gives 0 for
    // both.
    mBitsPerPixel = BitsOfFormatCode(format);
    mBytesPerPixel = uint8_t(mBitsPerPixel / 8);
    // The new owner is held before the old one lets go: they may be the same object.
    if (storageObject) storageObject->AddRef();
    if (cIKRUnknown* old = std::exchange(mStorageObject, storageObject)) old->Release();
    mExternal = true;
    // Null data still records size and format but leaves the buffer uninitialised, so the next
    // Lock asks the provider.
    mInitialized = data != nullptr;
}

bool cTovHeapBuffer::Unrealize() {
    if (!mExternal || !mInitialized) return false;
    if (!mProvider) return true;
    return mProvider->ReleaseStorage(this);
}

bool cTovHeapBuffer::Realize() {
    if (mInitialized) return true;
    if (!mProvider) return false;
    return mProvider->SupplyStorage(this);
}

// The new provider is referenced first and the old one released last, so both are alive during the
// detach and attach calls. mProvider already names the new one by then.
void cTovHeapBuffer::SetProvider(cITovStorageProvider* provider) {
    if (provider == mProvider) return;
    if (provider) provider->AddRef();
    cITovStorageProvider* old = std::exchange(mProvider, provider);
    if (old) old->DetachBuffer(this);
    if (provider) provider->AttachBuffer(this);
    if (old) old->Release();
}
