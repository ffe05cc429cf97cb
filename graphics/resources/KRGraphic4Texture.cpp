/*
 * Wraps Direct3D 9 2D and cube textures in one template, where the kind struct supplies the
 * creation call, the level access and the face count. CreateTexture makes the texture, attaches
 * one wrapper to each level of each face and registers the object last; ReleaseDeviceObject
 * unregisters first, then detaches and releases. The level wrappers outlive the Direct3D texture:
 * they stay in mLevels and are attached again by the next creation. Byte counts are worked out
 * from the level descriptions, and SetBalanceWeight reports changes based on them to the registry.
 */
#include "graphics/resources/KRGraphic4Texture.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Surface.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace nKRGraphic4 {

namespace {

constexpr const char* kLogGroup = "Graphics";

// Creation failures the layer answers with false instead of an exception.
bool IsOutOfMemory(HRESULT result) {
    // CreateTexture tests this before ThrowIfFailed, so these three codes reach its caller as
    // false and other failures as exceptions.
    return result == E_OUTOFMEMORY || result == D3DERR_OUTOFVIDEOMEMORY || result == D3DERR_DRIVERINTERNALERROR;
}

bool PoolOfKind(uint32_t poolKind, D3DPOOL* pool) {
    // An unknown kind leaves *pool as it was. The scratch pool has no kind here, so it cannot be
    // asked for.
    switch (poolKind) {
        case kTextureDefault: *pool = D3DPOOL_DEFAULT; return true;
        case kTextureSystemMemory: *pool = D3DPOOL_SYSTEMMEM; return true;
        case kTextureManaged: *pool = D3DPOOL_MANAGED; return true;
        default: return false;
    }
}

// The kind a level surface gets from its texture's usage and pool.
uint32_t LevelKind(uint32_t usage, D3DPOOL pool) {
    // Usage outranks the pool: a render target in the default pool gets kLevelRenderTarget, not
    // kLevelDefaultPool.
    if (usage & D3DUSAGE_RENDERTARGET) return kLevelRenderTarget;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return kLevelDepthStencil;
    return pool == D3DPOOL_DEFAULT ? kLevelDefaultPool : kLevelLockable;
}

}  // namespace

HRESULT s2DTextureKind::Make(IDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t levels,
                             uint32_t usage, D3DFORMAT format, D3DPOOL pool, tD3DTexture** out) {
    return device->CreateTexture(width, height, levels, usage, format, pool, out, nullptr);
}

// The face is ignored. The surface comes back with a reference that the caller must release.
HRESULT s2DTextureKind::Surface(tD3DTexture* texture, uint32_t, uint32_t level, IDirect3DSurface9** out) {
    return texture->GetSurfaceLevel(level, out);
}

// The unnamed height keeps the signature equal to the 2D kind's, so CreateTexture can call either;
// the cube class passes the edge twice.
HRESULT sCubeTextureKind::Make(IDirect3DDevice9* device, uint32_t edge, uint32_t, uint32_t levels, uint32_t usage,
                               D3DFORMAT format, D3DPOOL pool, tD3DTexture** out) {
    return device->CreateCubeTexture(edge, levels, usage, format, pool, out, nullptr);
}

// Face numbers are cast straight to D3DCUBEMAP_FACES, whose values run from 0 for positive X to 5
// for negative Z.
HRESULT sCubeTextureKind::Surface(tD3DTexture* texture, uint32_t face, uint32_t level, IDirect3DSurface9** out) {
    return texture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, out);
}

// ---- cTextureBase ----

template <class tKind, class tInterface>
bool cTextureBase<tKind, tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case tKind::kRawQuery:
        case kD3DBaseTextureQuery:
        case kD3DResourceQuery:
            // The wrapped pointer itself: no reference added, null when none is held.
            *out = mTexture;
            return true;
        case cIManagedTexture::kIID: return KRAnswerInterface<cIManagedTexture>(&mManaged, out);
        case cIKRUnknown::kIID:
        case cIDeviceObject::kIID:
        case cIResource::kIID:
        case cIBaseTexture::kIID:
        case tInterface::kIID: return KRAnswerInterface<tInterface>(this, out);
        default: return false;
    }
}

template <class tKind, class tInterface>
cTextureBase<tKind, tInterface>::~cTextureBase() {
    // A failure while leaving the registry must not escape a destructor.
    try {
        cTextureBase::ReleaseDeviceObject();
    } catch (const std::exception&) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "texture: releasing its Direct3D texture failed\n");
    }
    for (cTextureSurface*& level : mLevels)
        if (level) std::exchange(level, nullptr)->Release();
    // Still set only when ReleaseDeviceObject threw before reaching its own release.
    if (mTexture) std::exchange(mTexture, nullptr)->Release();
}

template <class tKind, class tInterface>
void cTextureBase<tKind, tInterface>::ReleaseDeviceObject() {
    // Makes a second call harmless and lets CreateTexture call this on an object that has no
    // texture yet.
    if (!mTexture) return;
    // Unregistered first: the registry reads the texture's size and pool.
    mDevice->GetResourceRegistry()->UnregisterWithMemory(this);
    for (uint32_t face = 0; face < tKind::kFaces; ++face)
        for (uint32_t level = 0; level < mLevelCount; ++level)
            if (cTextureSurface* surface = mLevels[face * kMaxTextureLevels + level]) surface->Attach(nullptr, nullptr);
    // Cleared only after the loop above, which needs the count to find the attached wrappers.
    mLevelCount = 0;
    std::exchange(mTexture, nullptr)->Release();
    mDevice = nullptr;
}

template <class tKind, class tInterface>
D3DSURFACE_DESC cTextureBase<tKind, tInterface>::LevelDesc(uint32_t level) {
    KR_ASSERT(mTexture);
    D3DSURFACE_DESC desc{};
    nBQGraphic4::ThrowIfFailed(mTexture->GetLevelDesc(level, &desc));
    return desc;
}

template <class tKind, class tInterface>
cIPixelFormat* cTextureBase<tKind, tInterface>::GetPixelFormat() {
    // P8 is reported as A8, so a caller who asked for A8 and was given P8 as the substitute in
    // CreateTexture still sees the format it asked for.
    const D3DFORMAT code = LevelDesc(0).Format;
    return PixelFormatOfCode(code == D3DFMT_P8 ? D3DFMT_A8 : code);
}

template <class tKind, class tInterface>
uint32_t cTextureBase<tKind, tInterface>::GetLOD() {
    // In Direct3D 9 only managed textures have a level of detail; for the others the count starts
    // at level 0.
    return GetPool() == D3DPOOL_MANAGED ? mTexture->GetLOD() : 0;
}

template <class tKind, class tInterface>
uint64_t cTextureBase<tKind, tInterface>::LevelBytes(uint32_t level) {
    // A level past the last counts as 0 bytes and never reaches LevelDesc, which would throw. A
    // 256 by 128 level at 32 bits gives 256 * 128 * 32 / 8 = 131072.
    if (level >= mLevelCount) return 0;
    const D3DSURFACE_DESC desc = LevelDesc(level);
    return uint64_t(desc.Width) * desc.Height * uint64_t(std::max(GetPixelFormat()->GetBitsPerPixel(), 0)) / 8;
}

template <class tKind, class tInterface>
uint64_t cTextureBase<tKind, tInterface>::BytesFromLevel(uint32_t first) {
    // Sums one face, then multiplies by the number of faces. A 4 by 4 face at 32 bits with three
    // levels gives 64 + 16 + 4 = 84 from level 0 and 20 from level 1.
    uint64_t bytes = 0;
    for (uint32_t level = first; level < mLevelCount; ++level) bytes += LevelBytes(level);
    return bytes * tKind::kFaces;
}

template <class tKind, class tInterface>
uint64_t cTextureBase<tKind, tInterface>::GetMemoryFootprint() {
    // Default-pool pixels are left to GetVideoMemorySize. A managed texture counts in both
    // figures, since Direct3D keeps a system-memory copy of it.
    if (!mTexture || GetPool() == D3DPOOL_DEFAULT) return kTextureObjectFootprint;
    return kTextureObjectFootprint + BytesFromLevel(0);
}

template <class tKind, class tInterface>
uint64_t cTextureBase<tKind, tInterface>::GetVideoMemorySize() {
    const D3DPOOL pool = GetPool();
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return 0;
    // Levels finer than the current LOD are left out: a managed texture with levels of 64, 16 and
    // 4 bytes counts 20 at LOD 1.
    return BytesFromLevel(GetLOD());
}

template <class tKind, class tInterface>
bool cTextureBase<tKind, tInterface>::MatchesDevice() {
    return mDevice->GetCaps()->IsFormatSupportedForCurrentAdapter(GetPixelFormat(), tKind::kCapsKind);
}

template <class tKind, class tInterface>
void cTextureBase<tKind, tInterface>::SetBalanceWeight(float weight) {
    if (weight == mBalanceWeight) return;
    if (mTexture && GetPool() == D3DPOOL_MANAGED) {
        // Signed, in 64 bits: the change may shrink the balance's figure.
        const int64_t total = int64_t(BytesFromLevel(0));
        const int64_t resident = int64_t(BytesFromLevel(GetLOD()));
        // At LOD 0 the two sums are equal, so raising the weight reports 0 and lowering it reports
        // minus the total. With total 84 and resident 20, raising reports 64 and lowering 84 - 40
        // = 44.
        const int64_t change = weight < mBalanceWeight ? total - 2 * resident : total - resident;
        mDevice->GetResourceRegistry()->AddTextureMemoryChange(change);
    }
    mBalanceWeight = weight;
}

template <class tKind, class tInterface>
bool cTextureBase<tKind, tInterface>::CreateTexture(cIDevice* device, uint32_t width, uint32_t height,
                                                    cIPixelFormat* format, uint32_t levels, float balanceWeight,
                                                    uint32_t poolKind, uint32_t usage, bool alphaSubstitute) {
    KR_ASSERT(format);
    if (!device || !device->IsUsable()) return false;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    if (!PoolOfKind(poolKind, &pool)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "texture: pool kind %u is not 0 to 2\n", poolKind);
        return false;
    }
    auto code = static_cast<D3DFORMAT>(format->GetFormatCode());
    if (alphaSubstitute && code == D3DFMT_A8) {
        // An answer of 0 means there is no format to substitute, and the call fails with any
        // earlier texture untouched.
        const uint32_t alpha = device->GetCaps()->GetAlphaTextureFormat(kKindTexture);
        if (alpha == 0) return false;
        code = static_cast<D3DFORMAT>(alpha);
    }
    if (pool == D3DPOOL_DEFAULT) device->GetResourceRegistry()->RefreshAvailableMemory();
    tD3DTexture* made = nullptr;
    // Made before the old texture is released, so a failed creation leaves the object as it was.
    const HRESULT result = tKind::Make(device->GetD3DDevice(), width, height, levels, usage, code, pool, &made);
    if (IsOutOfMemory(result)) return false;
    nBQGraphic4::ThrowIfFailed(result);
    // A texture made again leaves the registry it was in first.
    ReleaseDeviceObject();
    mTexture = made;
    mDevice = device;
    // Asked of Direct3D rather than taken from the argument, since 0 levels requests a full chain.
    // The cap keeps each face within its kMaxTextureLevels slots.
    mLevelCount = std::min(made->GetLevelCount(), kMaxTextureLevels);
    const uint32_t kind = LevelKind(usage, pool);
    try {
        for (uint32_t face = 0; face < tKind::kFaces; ++face) {
            for (uint32_t level = 0; level < mLevelCount; ++level) {
                // Each face has a fixed run of slots, so face 2, level 3 is at 2 *
                // kMaxTextureLevels + 3 whatever the level count. A wrapper from an earlier
                // creation is used again, so a pointer already handed out refers to the new level.
                cTextureSurface*& wrapper = mLevels[face * kMaxTextureLevels + level];
                if (!wrapper) {
                    wrapper = new cTextureSurface;
                    wrapper->AddRef();
                }
                IDirect3DSurface9* surface = nullptr;
                nBQGraphic4::ThrowIfFailed(tKind::Surface(made, face, level, &surface));
                wrapper->SetKind(kind);
                wrapper->Attach(device, surface);
                surface->Release();  // the wrapper holds its own reference
            }
        }
    } catch (...) {
        // Not registered yet: detach what was attached and drop the texture.
        for (cTextureSurface* wrapper : mLevels)
            if (wrapper) wrapper->Attach(nullptr, nullptr);
        mLevelCount = 0;
        // With mTexture null, a later ReleaseDeviceObject returns at once and does not try to
        // unregister this object.
        std::exchange(mTexture, nullptr)->Release();
        mDevice = nullptr;
        throw;
    }
    // Set directly, because SetBalanceWeight would report a change for a texture the registry does
    // not hold yet.
    mBalanceWeight = balanceWeight;
    device->GetResourceRegistry()->RegisterWithMemory(this);
    return true;
}

// ---- the classes ----

bool cTexture::Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t levels,
                      float balanceWeight, uint32_t poolKind) {
    return CreateTexture(device, width, height, format, levels, balanceWeight, poolKind, 0, true);
}

bool cTexture::CreateRenderTarget(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                  uint32_t levels) {
    // Direct3D 9 takes render targets and depth/stencil textures only in the default pool, so the
    // caller is given no choice of pool. The format is used exactly as given, with no alpha
    // substitute.
    return CreateTexture(device, width, height, format, levels, 1.0f, kTextureDefault, D3DUSAGE_RENDERTARGET, false);
}

bool cTexture::CreateDepthStencil(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                  uint32_t levels) {
    return CreateTexture(device, width, height, format, levels, 1.0f, kTextureDefault, D3DUSAGE_DEPTHSTENCIL, false);
}

cISurface* cTexture::GetLevelSurface(uint32_t level) { return GetLockableLevelSurface(level); }
cILockableSurface* cTexture::GetLockableLevelSurface(uint32_t level) { return Level(0, level); }

bool cCubeTexture::Create(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels, float balanceWeight,
                          uint32_t poolKind) {
    return CreateTexture(device, edge, edge, format, levels, balanceWeight, poolKind, 0, true);
}

bool cCubeTexture::CreateRenderTarget(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) {
    return CreateTexture(device, edge, edge, format, levels, 1.0f, kTextureDefault, D3DUSAGE_RENDERTARGET, false);
}

bool cCubeTexture::CreateDepthStencil(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) {
    return CreateTexture(device, edge, edge, format, levels, 1.0f, kTextureDefault, D3DUSAGE_DEPTHSTENCIL, false);
}

cISurface* cCubeTexture::GetLevelSurface(uint32_t face, uint32_t level) { return GetLockableLevelSurface(face, level); }
cILockableSurface* cCubeTexture::GetLockableLevelSurface(uint32_t face, uint32_t level) { return Level(face, level); }

// The template's members are defined in this source file, so these instantiations supply them to
// the rest of the program; a further kind needs its own line here.
template class cTextureBase<s2DTextureKind, cITexture>;
template class cTextureBase<sCubeTextureKind, cICubeTexture>;

}  // namespace nKRGraphic4
