#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIPixelFormat;

// Caller-owned pixel memory as a Direct3D surface, so copies written for Direct3D
// surfaces read and write plain memory. Count starts at 0; deleted at 0.
class cMemoryD3DSurface final : public cKRUnknownOf<IDirect3DSurface9> {
public:
    static constexpr uint32_t kKindLockable = kSurfaceLockable;
    static constexpr uint32_t kKindTextureLevel = kSurfaceLockable | kSurfaceTextureLevel;

    // format is a static descriptor; data must outlive every lock and reference.
    cMemoryD3DSurface(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch);

    // A memory texture makes its levels answer as texture levels of its level list.
    void SetTextureLevel(IKRD3DUnknown* container);
    uint32_t GetKind() const { return mKind; }
    int32_t GetLockCount() const { return mLockCount; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    cIPixelFormat* GetFormat() const { return mFormat; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(const GUID& tag, const void* data, uint32_t size, uint32_t flags) override;
    HRESULT GetPrivateData(const GUID& tag, void* data, uint32_t* size) override;
    HRESULT FreePrivateData(const GUID& tag) override;
    uint32_t SetPriority(uint32_t) override { return 0; }
    uint32_t GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(const GUID& iid, void** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* out) override;
    // The rectangle's right and bottom and the flags are not used.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* out) override;
    HRESULT ReleaseDC(HDC dc) override;

private:
    ~cMemoryD3DSurface() override = default;

    int32_t mLockCount = 0;
    uint32_t mKind = kKindLockable;
    IKRD3DUnknown* mContainer = nullptr;
    uint8_t* mData;
    int32_t mPitch;
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mBlockBytes = 0;
    cIPixelFormat* mFormat;
};

// A lockable graphics surface over caller-owned pixel memory, empty until attached.
// Count starts at 0; deleted at 0.
class cMemorySurface final : public cKRUnknownOf<cILockableSurface> {
public:
    cMemorySurface() = default;
    cMemorySurface(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch);

    // Drops the current memory and attaches the given one.
    void Attach(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch);
    // The Direct3D face of the memory; null when empty. No reference added.
    cMemoryD3DSurface* GetCore() const { return mCore; }

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceObject() override { DropCore(); }
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    bool IsValid() override { return mCore != nullptr; }
    uint64_t GetMemoryFootprint() override { return 0; }
    bool SurvivesReset() override { return true; }
    bool MatchesDevice() override { return true; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    D3DPOOL GetPool() override { return D3DPOOL_SCRATCH; }
    uint64_t GetVideoMemorySize() override { return 0; }
    uint32_t GetPriority() override { return 0; }
    bool CopyRect(const sSurfacePoint&, cISurface*, const sSurfaceRect&) override { return false; }
    bool CopyAll(cISurface*) override { return false; }
    bool StretchRect(const sSurfaceRect&, cISurface*, const sSurfaceRect&) override { return false; }
    bool StretchAll(cISurface*) override { return false; }
    uint32_t GetKindFlags() override { return mCore ? mCore->GetKind() : 0; }
    uint32_t GetWidth() override { return mCore ? mCore->GetWidth() : 0; }
    uint32_t GetHeight() override { return mCore ? mCore->GetHeight() : 0; }
    cIPixelFormat* GetPixelFormat() override { return mCore ? mCore->GetFormat() : nullptr; }
    uint32_t GetMultiSampleType() override { return 0; }
    uint32_t GetMultiSampleQuality() override { return 0; }
    // Clips the rectangle to the surface; a rectangle left empty empties the record.
    bool LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t width, int32_t height, bool readOnly) override;
    bool Lock(cTextureLock* lock, bool readOnly) override;
    // Unlocks and empties the record, releasing its reference to this surface.
    bool Unlock(cTextureLock* lock) override;
    int32_t GetLockCount() override { return mCore ? mCore->GetLockCount() : 0; }

private:
    ~cMemorySurface() override;
    void DropCore();

    cMemoryD3DSurface* mCore = nullptr;
};

}  // namespace nKRGraphic4
