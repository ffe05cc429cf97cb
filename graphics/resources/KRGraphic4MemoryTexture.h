#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

// Image data in the caller's memory presented as a 2D texture, so code that reads,
// converts, filters or software-renders textures also takes images that never went to
// the graphics card. The memory stays the caller's and must outlive the texture.
namespace nKRGraphic4 {

class cMemorySurface;

// The levels of a memory texture as a Direct3D texture: one memory surface per mip
// level, level 0 first. Every level's Direct3D face answers as a texture level whose
// container is this list. Count starts at 0; deleted at 0.
class cMemoryTextureLevels final : public cKRUnknownOf<IDirect3DTexture9> {
public:
    cMemoryTextureLevels() = default;
    cMemoryTextureLevels(const cMemoryTextureLevels&) = delete;
    cMemoryTextureLevels& operator=(const cMemoryTextureLevels&) = delete;

    // Appends the next level over the given memory.
    void Append(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch);
    // The level's memory surface, no reference added; null beyond the last level.
    cMemorySurface* Level(uint32_t level) const { return level < mLevels.size() ? mLevels[level] : nullptr; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(const GUID&, const void*, uint32_t, uint32_t) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPrivateData(const GUID&, void*, uint32_t*) override { return D3DERR_INVALIDCALL; }
    HRESULT FreePrivateData(const GUID&) override { return D3DERR_INVALIDCALL; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    uint32_t GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t) override { return 0; }
    uint32_t GetLOD() override { return 0; }
    uint32_t GetLevelCount() override { return uint32_t(mLevels.size()); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    void GenerateMipSubLevels() override {}
    // Levels beyond the last answer D3DERR_INVALIDCALL.
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

private:
    ~cMemoryTextureLevels() override;

    std::vector<cMemorySurface*> mLevels;  // one reference each
};

// A texture over caller memory: no device, never dropped by resets, created only by
// Attach. Made directly (no class id). Count starts at 0; deleted at 0.
class cMemoryTexture final : public cKRUnknownOf<cITexture> {
public:
    cMemoryTexture() = default;
    cMemoryTexture(const cMemoryTexture&) = delete;
    cMemoryTexture& operator=(const cMemoryTexture&) = delete;

    // Drops the current levels and makes level 0 over the given memory.
    void Attach(uint8_t* data, cIPixelFormat* format, uint32_t width, uint32_t height, int32_t pitch);
    // Appends the next level in level 0's format; nothing checks its size. Without a
    // level 0 nothing is appended.
    void AddLevel(uint8_t* data, uint32_t width, uint32_t height, int32_t pitch);
    // The level list, no reference added; null when empty.
    cMemoryTextureLevels* GetLevels() const { return mLevels; }

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    bool IsValid() override { return mLevels && mLevels->GetLevelCount() > 0; }
    uint64_t GetMemoryFootprint() override { return 0; }
    bool SurvivesReset() override { return true; }
    bool MatchesDevice() override { return true; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    D3DPOOL GetPool() override { return D3DPOOL_SCRATCH; }
    uint64_t GetVideoMemorySize() override { return 0; }
    uint32_t GetPriority() override { return 0; }
    void SetBalanceWeight(float) override {}
    uint32_t GetLevelCount() override { return mLevels ? mLevels->GetLevelCount() : 0; }
    uint32_t GetLevelWidth(uint32_t level) override;
    uint32_t GetLevelHeight(uint32_t level) override;
    // Level 0's format; null when empty.
    cIPixelFormat* GetPixelFormat() override;
    uint32_t GetLOD() override { return 0; }
    float GetBalanceWeight() override { return 1.0f; }
    bool Create(cIDevice*, uint32_t, uint32_t, cIPixelFormat*, uint32_t, float, uint32_t) override { return false; }
    bool CreateRenderTarget(cIDevice*, uint32_t, uint32_t, cIPixelFormat*, uint32_t) override { return false; }
    bool CreateDepthStencil(cIDevice*, uint32_t, uint32_t, cIPixelFormat*, uint32_t) override { return false; }
    cISurface* GetLevelSurface(uint32_t level) override { return GetLockableLevelSurface(level); }
    cISurface* GetLevelSurfaceDX(uint32_t level) override { return GetLockableLevelSurface(level); }
    cILockableSurface* GetLockableLevelSurface(uint32_t level) override;
    cILockableSurface* GetLockableLevelSurfaceDX(uint32_t level) override { return GetLockableLevelSurface(level); }

private:
    ~cMemoryTexture() override;

    cMemoryTextureLevels* mLevels = nullptr;  // one reference
};

}  // namespace nKRGraphic4
