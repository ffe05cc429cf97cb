/*
 * Wraps Direct3D 9 surfaces and creates the stand-alone ones. Each Create supplies its Direct3D
 * call to CreateSurface, which handles the device check, eviction and failures and passes the
 * result to the owner link; the link attaches the surface and, for a stand-alone wrapper, enters
 * it in the device's registry. Releasing leaves the registry while the surface is still held,
 * because the registry asks for its size and pool. Lockable classes add clipped locks and count
 * those outstanding.
 */
#include "graphics/resources/KRGraphic4Surface.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4SurfaceCopy.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace nKRGraphic4 {

namespace {

constexpr const char* kLogGroup = "Graphics";

// Samples counted for the non-maskable type without and with a quality level.
constexpr uint32_t kNonMaskableSamples = 2;
constexpr uint32_t kNonMaskableQualitySamples = 4;

}  // namespace

// Direct3D numbers its sample types by their sample count, so D3DMULTISAMPLE_4_SAMPLES is simply
// returned as 4; only none (0) and non-maskable (1) need a case of their own.
uint32_t CountSamples(uint32_t multiSampleType, uint32_t quality) {
    if (multiSampleType == D3DMULTISAMPLE_NONE) return 1;
    if (multiSampleType == D3DMULTISAMPLE_NONMASKABLE) return quality ? kNonMaskableQualitySamples : kNonMaskableSamples;
    return multiSampleType;
}

cIPixelFormat* PixelFormatOfCode(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

// Bits are divided by 8 only at the end, so formats under one byte a pixel come out right: 64 x 64
// at 4 bits is 2048 bytes. 1024 x 768 at 32 bits with 4 samples gives 12582912. The format code
// must be one the registry knows.
uint64_t SurfaceDataSize(const D3DSURFACE_DESC& desc) {
    const uint64_t pixels = uint64_t(CountSamples(desc.MultiSampleType, desc.MultiSampleQuality)) * desc.Width * desc.Height;
    return pixels * uint64_t(PixelFormatOfCode(desc.Format)->GetBitsPerPixel()) / 8;
}

// ---- cSurfaceBase ----

template <class tInterface>
bool cSurfaceBase<tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case kD3DSurfaceQuery:
        case kD3DResourceQuery:
            // The wrapped pointer itself: no reference added, null when none is held.
            *out = mSurface;
            return true;
        case cIResourceOwnerLink::kSurfaceIID: return KRAnswerInterface<cIResourceOwnerLink>(&mOwnerLink, out);
        case cIKRUnknown::kIID:
        case cIDeviceObject::kIID:
        case cIResource::kIID:
        case cISurface::kIID:
        case tInterface::kIID: return KRAnswerInterface<tInterface>(this, out);
        case cILockableSurface::kIID:
            if constexpr (kLockable) return KRAnswerInterface<tInterface>(this, out);
            return false;
        default: return false;
    }
}

template <class tInterface>
cSurfaceBase<tInterface>::~cSurfaceBase() {
    // A failure while leaving the registry must not escape a destructor.
    try {
        // The qualified call names this class's own release, the only one that can run here: the
        // derived part is already gone in a base destructor.
        if (IsStandAlone()) cSurfaceBase::ReleaseDeviceObject();
    } catch (const std::exception&) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "surface: releasing its Direct3D surface failed\n");
    }
    // Still set for a wrapper that does not stand alone, or when leaving the registry threw before
    // the surface was detached; its reference is given back here.
    if (mSurface) std::exchange(mSurface, nullptr)->Release();
}

template <class tInterface>
void cSurfaceBase<tInterface>::ReleaseDeviceObject() {
    if (!mSurface) return;
    // Unregistered first: the registry reads the surface's size and pool.
    mDevice->GetResourceRegistry()->UnregisterWithMemory(this);
    Attach(nullptr, nullptr);
}

template <class tInterface>
void cSurfaceBase<tInterface>::Attach(cIDevice* device, IDirect3DSurface9* surface) {
    // The new reference is taken before the old one is dropped, so attaching the surface already
    // held cannot destroy it midway.
    if (surface) surface->AddRef();
    if (IDirect3DSurface9* old = std::exchange(mSurface, surface)) old->Release();
    mDevice = surface ? device : nullptr;
    mWidth = 0;
    mHeight = 0;
    if (!surface) return;
    const D3DSURFACE_DESC desc = Desc();
    // The cache is 16-bit as Direct3D surfaces are never wider or taller.
    mWidth = uint16_t(std::min<uint32_t>(desc.Width, UINT16_MAX));
    mHeight = uint16_t(std::min<uint32_t>(desc.Height, UINT16_MAX));
}

template <class tInterface>
void cSurfaceBase<tInterface>::cOwnerLink::AttachAndRegister(cIDevice* device, IDirect3DSurface9* surface) {
    // A surface made again leaves the registry it was in first, which may be another
    // device's.
    if (mOwner->mSurface && mOwner->IsStandAlone()) mOwner->mDevice->GetResourceRegistry()->UnregisterWithMemory(mOwner);
    mOwner->Attach(device, surface);
    // Registered only once attached, since RegisterWithMemory reads the size and pool of the new
    // surface.
    if (surface && mOwner->IsStandAlone()) device->GetResourceRegistry()->RegisterWithMemory(mOwner);
}

template <class tInterface>
D3DSURFACE_DESC cSurfaceBase<tInterface>::Desc() {
    // Needs an attached surface, and so do GetVideoMemorySize and GetPixelFormat, which call this
    // without a check; GetMemoryFootprint tests for one first.
    KR_ASSERT(mSurface);
    D3DSURFACE_DESC desc{};
    nBQGraphic4::ThrowIfFailed(mSurface->GetDesc(&desc));
    return desc;
}

template <class tInterface>
template <class tMake>
bool cSurfaceBase<tInterface>::CreateSurface(cIDevice* device, bool evictFirst, tMake make) {
    // The wrapper is not touched until the new surface exists: after a false it still holds
    // whatever it had.
    if (!device || !device->IsUsable()) return false;
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    // The refresh evicts the managed resources, which makes room in video memory before the
    // creation call.
    if (evictFirst) device->GetResourceRegistry()->RefreshAvailableMemory();
    IDirect3DSurface9* made = nullptr;
    const HRESULT result = make(d3d, &made);
    // An invalid call points to wrong arguments and throws; other failures, such as running out of
    // video memory, are answered with false.
    if (result == D3DERR_INVALIDCALL) nBQGraphic4::ThrowIfFailed(result);
    if (KRD3DFailed(result) || !made) return false;
    mOwnerLink.AttachAndRegister(device, made);
    // The wrapper holds its own reference now.
    made->Release();
    return true;
}

template <class tInterface>
uint64_t cSurfaceBase<tInterface>::GetMemoryFootprint() {
    if (!mSurface) return kSurfaceObjectFootprint;
    const D3DSURFACE_DESC desc = Desc();
    // A default-pool surface adds no system-memory bytes. The managed pool keeps a copy there, so
    // its bytes count both here and in GetVideoMemorySize.
    if (desc.Pool == D3DPOOL_DEFAULT) return kSurfaceObjectFootprint;
    return kSurfaceObjectFootprint + SurfaceDataSize(desc);
}

template <class tInterface>
uint64_t cSurfaceBase<tInterface>::GetVideoMemorySize() {
    const D3DSURFACE_DESC desc = Desc();
    if (desc.Pool == D3DPOOL_SYSTEMMEM || desc.Pool == D3DPOOL_SCRATCH) return 0;
    return SurfaceDataSize(desc);
}


template <class tInterface>
cIPixelFormat* cSurfaceBase<tInterface>::GetPixelFormat() {
    return PixelFormatOfCode(Desc().Format);
}

template <class tInterface>
bool cSurfaceBase<tInterface>::CopyRect(const sSurfacePoint& destination, cISurface* source,
                                        const sSurfaceRect& sourceRect) {
    return CopySurfaceRect(this, destination, source, sourceRect);
}

template <class tInterface>
bool cSurfaceBase<tInterface>::CopyAll(cISurface* source) {
    return CopySurfaceRect(this, {0, 0}, source, {0, 0, int32_t(source->GetWidth()), int32_t(source->GetHeight())});
}

template <class tInterface>
bool cSurfaceBase<tInterface>::StretchRect(const sSurfaceRect& destination, cISurface* source,
                                           const sSurfaceRect& sourceRect) {
    return StretchSurfaceRect(this, destination, source, sourceRect);
}

template <class tInterface>
bool cSurfaceBase<tInterface>::StretchAll(cISurface* source) {
    return StretchSurfaceRect(this, {0, 0, int32_t(mWidth), int32_t(mHeight)}, source,
                              {0, 0, int32_t(source->GetWidth()), int32_t(source->GetHeight())});
}

// ---- cLockableSurfaceBase ----

template <class tInterface>
bool cLockableSurfaceBase<tInterface>::LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t width,
                                                int32_t height, bool readOnly) {
    KR_ASSERT(this->mSurface && lock);
    // In 64 bits: a negative origin and a large size cannot overflow.
    int64_t left = x, top = y, w = width, h = height;
    // On a surface 16 wide, x = -8 and width 32 give left 0 and w 24, then 16. A rectangle wholly
    // outside ends with w or h at 0 or below; the record is then emptied and nothing is locked.
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    w = std::min<int64_t>(w, int64_t(this->mWidth) - left);
    h = std::min<int64_t>(h, int64_t(this->mHeight) - top);
    if (w <= 0 || h <= 0) {
        lock->Fill(nullptr, {0, 0, 0, 0}, nullptr, 0, 0, 0);
        return false;
    }
    const RECT rect{int32_t(left), int32_t(top), int32_t(left + w), int32_t(top + h)};
    D3DLOCKED_RECT locked{};
    const uint32_t flags = D3DLOCK_NOSYSLOCK | (readOnly ? D3DLOCK_READONLY : 0);
    nBQGraphic4::ThrowIfFailed(this->mSurface->LockRect(&locked, &rect, flags));
    // Counted only after LockRect succeeded, as a failure throws above; Unlock uses the count to
    // refuse an unlock without a lock.
    ++mLockCount;
    cIPixelFormat* format = this->GetPixelFormat();
    // Rows are counted in blocks: with blocks 4 high, a height of 64 gives 16 rows, and a height
    // of 2, less than one block, still gives 1.
    const int32_t rows = std::max(int32_t(h) / std::max(format->GetBlockHeight(), 1), 1);
    // The record gets both the stride Direct3D reports, for stepping from row to row, and the
    // format's own byte count for w pixels, because the stride may be larger.
    lock->Fill(this, {rect.left, rect.top, rect.right, rect.bottom}, static_cast<uint8_t*>(locked.pBits),
               locked.Pitch, int32_t(format->GetPitch(uint32_t(w))), rows);
    return true;
}

template <class tInterface>
bool cLockableSurfaceBase<tInterface>::Lock(cTextureLock* lock, bool readOnly) {
    return LockRect(lock, 0, 0, this->mWidth, this->mHeight, readOnly);
}

template <class tInterface>
bool cLockableSurfaceBase<tInterface>::Unlock(cTextureLock* lock) {
    KR_ASSERT(lock);
    if (!this->mSurface || mLockCount == 0) return false;
    --mLockCount;
    // The result is kept in a local so that it can still be checked after Fill, when this object
    // may be gone.
    const HRESULT result = this->mSurface->UnlockRect();
    // Emptying the record may drop the last reference to this surface: nothing follows.
    lock->Fill(nullptr, {0, 0, 0, 0}, nullptr, 0, 0, 0);
    nBQGraphic4::ThrowIfFailed(result);
    return true;
}

// ---- the classes ----

bool cOffscreenSurface::MatchesDevice() {
    // The scratch pool is not bound to the formats the device supports, so such a surface fits
    // after any reset.
    if (GetPool() == D3DPOOL_SCRATCH) return true;
    return mDevice->GetCaps()->IsFormatSupportedForCurrentAdapter(GetPixelFormat(), kKindSurface);
}

bool cOffscreenSurface::Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                               uint32_t poolKind) {
    KR_ASSERT(format);
    // Tested here as well as in CreateSurface because the pool choice below already asks the
    // device for its capabilities.
    if (!device || !device->IsUsable()) return false;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    switch (poolKind) {
        case kOffscreenDefault: pool = D3DPOOL_DEFAULT; break;
        case kOffscreenSystemMemory: pool = D3DPOOL_SYSTEMMEM; break;
        case kOffscreenScratch: pool = D3DPOOL_SCRATCH; break;
        case kOffscreenSystemMemoryOrScratch:
            // A format the adapter cannot use for surfaces goes to the scratch pool, where
            // Direct3D does not require device support.
            pool = device->GetCaps()->IsFormatSupportedForCurrentAdapter(format, kKindSurface) ? D3DPOOL_SYSTEMMEM
                                                                                             : D3DPOOL_SCRATCH;
            break;
        default:
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 2, "off-screen surface: pool kind %u is not 0 to 3\n", poolKind);
            return false;
    }
    const auto code = static_cast<D3DFORMAT>(format->GetFormatCode());
    // Off-screen surfaces do not evict the managed resources.
    return CreateSurface(device, false, [&](IDirect3DDevice9* d3d, IDirect3DSurface9** out) {
        return d3d->CreateOffscreenPlainSurface(width, height, code, pool, out, nullptr);
    });
}

bool cDepthStencilSurface::Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                  uint32_t multiSampleType, uint32_t multiSampleQuality) {
    KR_ASSERT(format);
    const auto code = static_cast<D3DFORMAT>(format->GetFormatCode());
    return CreateSurface(device, true, [&](IDirect3DDevice9* d3d, IDirect3DSurface9** out) {
        // The 0 after the quality turns discarding off, so the depth contents stay valid when
        // another depth surface is set.
        return d3d->CreateDepthStencilSurface(width, height, code, static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType),
                                              multiSampleQuality, 0, out, nullptr);
    });
}

bool cRenderTargetSurface::Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                  uint32_t multiSampleType, uint32_t multiSampleQuality) {
    KR_ASSERT(format);
    const auto code = static_cast<D3DFORMAT>(format->GetFormatCode());
    return CreateSurface(device, true, [&](IDirect3DDevice9* d3d, IDirect3DSurface9** out) {
        return d3d->CreateRenderTarget(width, height, code, static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType),
                                       multiSampleQuality, 0, out, nullptr);
    });
}

bool cLockableRenderTargetSurface::Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format) {
    KR_ASSERT(format);
    const auto code = static_cast<D3DFORMAT>(format->GetFormatCode());
    return CreateSurface(device, true, [&](IDirect3DDevice9* d3d, IDirect3DSurface9** out) {
        // The 1 asks for a lockable target. It is made without multisampling because Direct3D 9
        // cannot lock multisampled targets.
        return d3d->CreateRenderTarget(width, height, code, D3DMULTISAMPLE_NONE, 0, 1, out, nullptr);
    });
}

cIPixelFormat* cTextureSurface::GetPixelFormat() {
    const D3DFORMAT code = Desc().Format;
    // Palette indices are presented as 8-bit alpha; both formats take one byte a pixel, so the
    // amount of data in a row stays the same.
    return PixelFormatOfCode(code == D3DFMT_P8 ? D3DFMT_A8 : code);
}

// The template members are defined in this source file, so an interface used elsewhere needs its
// instantiation here or the program will not link.
template class cSurfaceBase<cIOffscreenSurface>;
template class cSurfaceBase<cIDepthStencilSurface>;
template class cSurfaceBase<cIRenderTargetSurface>;
template class cSurfaceBase<cILockableRenderTargetSurface>;
template class cLockableSurfaceBase<cIOffscreenSurface>;
template class cLockableSurfaceBase<cILockableRenderTargetSurface>;

}  // namespace nKRGraphic4
