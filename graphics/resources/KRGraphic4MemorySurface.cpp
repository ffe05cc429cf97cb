/*
 * Presents a caller's pixel buffer as two cooperating objects: a Direct3D surface that works out
 * addresses and counts locks, and an engine surface that holds one counted reference to it.
 * Locking the engine surface asks the Direct3D face for a pointer and pitch and writes them into
 * the caller's lock record; unlocking lowers the count and empties that record. No pixels are
 * copied, so a write through a lock lands directly in the caller's buffer. Memory must be attached
 * before the engine surface is locked.
 */
#include "graphics/resources/KRGraphic4MemorySurface.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4NullDevice.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <algorithm>
#include <utility>

namespace nKRGraphic4 {

// ---- the Direct3D face ----

cMemoryD3DSurface::cMemoryD3DSurface(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height,
                                     int32_t pitch)
    : mData(data), mPitch(pitch), mWidth(width), mHeight(height), mFormat(format) {
    cICompressedPixelFormat* compressed = nullptr;
    // mBlockBytes stays 0 for a format without the compressed interface; LockRect reads that zero
    // as the sign to address by pixel instead of by block.
    if (KRQueryInterface(format, &compressed)) mBlockBytes = uint32_t(compressed->GetBlockBytes());
}

void cMemoryD3DSurface::SetTextureLevel(IKRD3DUnknown* container) {
    mKind = kKindTextureLevel;
    // Stored without a reference: counting it would form a cycle, since the level list already
    // holds this surface through its level.
    mContainer = container;
}

HRESULT cMemoryD3DSurface::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

// Memory has no device: the null device stands for one, so callers that ask get an
// object that refuses every call instead of a null pointer. Not counted.
HRESULT cMemoryD3DSurface::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = GetNullDevice();
    return D3D_OK;
}

HRESULT cMemoryD3DSurface::SetPrivateData(const GUID&, const void*, uint32_t, uint32_t) { return D3DERR_INVALIDCALL; }
HRESULT cMemoryD3DSurface::GetPrivateData(const GUID&, void*, uint32_t*) { return D3DERR_INVALIDCALL; }
HRESULT cMemoryD3DSurface::FreePrivateData(const GUID&) { return D3DERR_INVALIDCALL; }

// A surface outside any texture has the null device for a container, as it has for a
// device; the null device answers no interface, so the caller gets null.
HRESULT cMemoryD3DSurface::GetContainer(const GUID& iid, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    IKRD3DUnknown* container = mContainer ? mContainer : static_cast<IKRD3DUnknown*>(GetNullDevice());
    // The output is nulled again on failure, so nothing a failing query wrote there reaches the
    // caller.
    if (KRD3DSucceeded(container->QueryInterface(iid, out))) return D3D_OK;
    *out = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT cMemoryD3DSurface::GetDesc(D3DSURFACE_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = {static_cast<D3DFORMAT>(mFormat->GetFormatCode()), D3DRTYPE_SURFACE, 0, D3DPOOL_SCRATCH,
            D3DMULTISAMPLE_NONE, 0, mWidth, mHeight};
    return D3D_OK;
}

// Locks nest, because nothing is refused while another lock is open. The count rises only after
// the checks pass, so a failed call must not be paired with an unlock.
HRESULT cMemoryD3DSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t) {
    if (!locked) return D3DERR_INVALIDCALL;
    // The casts turn a negative coordinate into a huge unsigned one (-1 becomes 4294967295), so a
    // single comparison per axis rejects both ends of the range.
    if (rect && (uint32_t(rect->left) >= mWidth || uint32_t(rect->top) >= mHeight)) return D3DERR_INVALIDCALL;
    ++mLockCount;
    uint64_t offset = 0;
    if (rect) {
        const uint64_t left = uint32_t(rect->left), top = uint32_t(rect->top);
        // Compressed formats step by 4 x 4 blocks: with a pitch of 32 and 8-byte blocks, left 8
        // and top 4 give 32 * 1 + 8 * 2 = 48. Other formats step by pixel: at 24 bits, left 5 adds
        // 5 * 24 / 8 = 15 bytes to the row's start.
        offset = mBlockBytes ? uint64_t(mPitch) * (top / 4) + uint64_t(mBlockBytes) * (left / 4)
                             : top * uint64_t(mPitch) + left * uint64_t(mFormat->GetBitsPerPixel()) / 8;
    }
    locked->Pitch = mPitch;
    locked->pBits = mData + offset;
    return D3D_OK;
}

HRESULT cMemoryD3DSurface::UnlockRect() {
    // An unlock without an open lock is refused, which keeps the count from going negative.
    if (mLockCount == 0) return D3DERR_INVALIDCALL;
    --mLockCount;
    return D3D_OK;
}

HRESULT cMemoryD3DSurface::GetDC(HDC* out) {
    if (out) *out = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT cMemoryD3DSurface::ReleaseDC(HDC) { return D3DERR_INVALIDCALL; }

// ---- the graphics surface ----

cMemorySurface::cMemorySurface(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch) {
    Attach(data, format, width, height, pitch);
}

cMemorySurface::~cMemorySurface() { DropCore(); }

void cMemorySurface::DropCore() {
    // mCore is emptied before the release, so a repeated call finds null and does nothing.
    if (cMemoryD3DSurface* core = std::exchange(mCore, nullptr)) core->Release();
}

void cMemorySurface::Attach(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch) {
    KR_ASSERT(format);
    // Only this surface's reference to the old face goes. Anyone holding another reference keeps
    // that face, which still points at the old memory.
    DropCore();
    mCore = new cMemoryD3DSurface(data, format, width, height, pitch);
    mCore->AddRef();
}

bool cMemorySurface::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
    case cIKRUnknown::kIID:
    case cILockableSurface::kIID:
    case cIResource::kIID:
    case cISurface::kIID:
    case cIDeviceObject::kIID: return KRAnswerInterface<cILockableSurface>(this, out);
    case kD3DSurfaceQuery:
    case kD3DResourceQuery:
        // The Direct3D face, without a reference.
        if (!mCore) return false;
        *out = static_cast<IDirect3DSurface9*>(mCore);
        return true;
    default: return false;
    }
}

bool cMemorySurface::Lock(cTextureLock* lock, bool readOnly) {
    KR_ASSERT(mCore);
    D3DLOCKED_RECT locked{};
    const uint32_t flags = D3DLOCK_NOSYSLOCK | (readOnly ? D3DLOCK_READONLY : 0);
    if (KRD3DFailed(mCore->LockRect(&locked, nullptr, flags))) return false;
    cIPixelFormat* format = mCore->GetFormat();
    const int32_t width = int32_t(mCore->GetWidth()), height = int32_t(mCore->GetHeight());
    // The floor of one row matters for small compressed levels: a height of 2 with a block height
    // of 4 divides to 0, yet one row of blocks is stored.
    const int32_t rows = std::max(height / format->GetBlockHeight(), 1);
    lock->Fill(this, {0, 0, width, height}, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
               int32_t(format->GetPitch(uint32_t(width))), rows);
    return true;
}

bool cMemorySurface::LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t width, int32_t height,
                              bool readOnly) {
    KR_ASSERT(mCore);
    // The size shrinks by the part cut off before the origin moves to 0: x = -3 with width 10
    // becomes x = 0 with width 7. Swapping the two steps would lose the amount to subtract.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    // Signed 64-bit arithmetic lets the remaining width go negative instead of wrapping: x = 70 on
    // a surface 64 wide leaves -6, which the test below treats as empty.
    width = int32_t(std::min<int64_t>(width, int64_t(mCore->GetWidth()) - x));
    height = int32_t(std::min<int64_t>(height, int64_t(mCore->GetHeight()) - y));
    if (width <= 0 || height <= 0) {
        lock->Fill(nullptr, {0, 0, 0, 0}, nullptr, 0, 0, 0);
        return false;
    }
    const RECT rect{x, y, x + width, y + height};
    D3DLOCKED_RECT locked{};
    const uint32_t flags = D3DLOCK_NOSYSLOCK | (readOnly ? D3DLOCK_READONLY : 0);
    // For a compressed format the returned pointer is that of the block holding the corner: x = 5
    // yields the block that starts at pixel 4, while the record still says 5.
    if (KRD3DFailed(mCore->LockRect(&locked, &rect, flags))) return false;
    cIPixelFormat* format = mCore->GetFormat();
    lock->Fill(this, {x, y, x + width, y + height}, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
               int32_t(format->GetPitch(uint32_t(width))), std::max(height / format->GetBlockHeight(), 1));
    return true;
}

bool cMemorySurface::Unlock(cTextureLock* lock) {
    // ReleaseDeviceObject may have dropped the core while the lock was open, hence the test. The
    // result is ignored, so the record is emptied even when no lock was counted.
    if (mCore) mCore->UnlockRect();
    // Emptying the record may drop the last reference to this surface: nothing follows.
    lock->Fill(nullptr, {0, 0, 0, 0}, nullptr, 0, 0, 0);
    return true;
}

}  // namespace nKRGraphic4
