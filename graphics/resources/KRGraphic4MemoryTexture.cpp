/*
 * Groups memory surfaces into a mip chain and shows that chain both as a Direct3D texture and as
 * an engine texture. The engine texture holds one reference to a level list, and the list holds
 * one reference to each level; size, format and lock requests travel down that path to the level
 * concerned. Attach must come before AddLevel, because later levels take their format from level
 * 0.
 */
#include "graphics/resources/KRGraphic4MemoryTexture.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"

#include <utility>

namespace nKRGraphic4 {

// ---- cMemoryTextureLevels ----

cMemoryTextureLevels::~cMemoryTextureLevels() {
    // Gives back the reference Append took for each level; a level that someone else still
    // references lives on.
    for (cMemorySurface* level : mLevels) level->Release();
}

void cMemoryTextureLevels::Append(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height,
                                  int32_t pitch) {
    auto* surface = new cMemorySurface(data, format, width, height, pitch);
    // The new surface starts at a count of 0, so this reference is what lets the destructor's
    // Release delete it.
    surface->AddRef();
    // The level's back reference is not counted: the list owns its levels.
    surface->GetCore()->SetTextureLevel(this);
    mLevels.push_back(surface);
}

HRESULT cMemoryTextureLevels::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT cMemoryTextureLevels::GetDevice(IDirect3DDevice9** out) {
    // The null device is reached through level 0, so an empty list has nobody to ask and fails
    // with a null output.
    if (mLevels.empty()) {
        if (out) *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return mLevels[0]->GetCore()->GetDevice(out);
}

HRESULT cMemoryTextureLevels::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) {
    cMemorySurface* surface = Level(level);
    return surface ? surface->GetCore()->GetDesc(out) : D3DERR_INVALIDCALL;
}

HRESULT cMemoryTextureLevels::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    cMemorySurface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    // The reference is taken on the Direct3D face, not on the engine surface around it, and the
    // caller must release it.
    surface->GetCore()->AddRef();
    *out = surface->GetCore();
    return D3D_OK;
}

// Each level counts its own locks, so an unlock must name the same level as the lock it ends.
HRESULT cMemoryTextureLevels::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    cMemorySurface* surface = Level(level);
    return surface ? surface->GetCore()->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT cMemoryTextureLevels::UnlockRect(uint32_t level) {
    cMemorySurface* surface = Level(level);
    return surface ? surface->GetCore()->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- cMemoryTexture ----

cMemoryTexture::~cMemoryTexture() { ReleaseDeviceObject(); }

void cMemoryTexture::ReleaseDeviceObject() {
    // The member is cleared before the release, so a repeated call, such as the destructor's after
    // an explicit one, does nothing.
    if (cMemoryTextureLevels* levels = std::exchange(mLevels, nullptr)) levels->Release();
}

void cMemoryTexture::Attach(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch) {
    KR_ASSERT(format);
    // Dropping the whole list also discards levels added earlier, so a chain must be rebuilt with
    // AddLevel after each Attach.
    ReleaseDeviceObject();
    mLevels = new cMemoryTextureLevels;
    mLevels->AddRef();
    mLevels->Append(data, format, width, height, pitch);
}

void cMemoryTexture::AddLevel(uint8_t* data, uint32_t width, uint32_t height, int32_t pitch) {
    cIPixelFormat* format = GetPixelFormat();
    // A null format also covers a null mLevels, as GetPixelFormat returns null without a list.
    // This test is therefore what protects the dereference below.
    if (!format) return;
    mLevels->Append(data, format, width, height, pitch);
}

bool cMemoryTexture::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case kD3DBaseTextureQuery:
        case kD3DTextureQuery:
        case kD3DResourceQuery:
            // The level list, without a reference; only when there is one.
            *out = static_cast<IDirect3DTexture9*>(mLevels);
            // Without a list the output has been set to null and the answer is false, so a caller
            // may test either one.
            return mLevels != nullptr;
        case cIKRUnknown::kIID:
        case cITexture::kIID:
        case cIBaseTexture::kIID:
        case cIDeviceObject::kIID:
        case cIResource::kIID: return KRAnswerInterface<cITexture>(this, out);
        default: return false;
    }
}

uint32_t cMemoryTexture::GetLevelWidth(uint32_t level) {
    // A missing list and a level past the end both give a size of 0, so callers can probe levels
    // without checking the count first.
    cMemorySurface* surface = mLevels ? mLevels->Level(level) : nullptr;
    return surface ? surface->GetWidth() : 0;
}

uint32_t cMemoryTexture::GetLevelHeight(uint32_t level) {
    cMemorySurface* surface = mLevels ? mLevels->Level(level) : nullptr;
    return surface ? surface->GetHeight() : 0;
}

cIPixelFormat* cMemoryTexture::GetPixelFormat() {
    cMemorySurface* surface = mLevels ? mLevels->Level(0) : nullptr;
    return surface ? surface->GetPixelFormat() : nullptr;
}

cILockableSurface* cMemoryTexture::GetLockableLevelSurface(uint32_t level) {
    // The other level getters of the class forward to this one. No reference is added, so the
    // pointer is good only while the list or another holder keeps the level.
    return mLevels ? mLevels->Level(level) : nullptr;
}

}  // namespace nKRGraphic4
