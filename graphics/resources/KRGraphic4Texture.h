#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4ManagedTexture.h"
#include "graphics/base/KRGraphic4PooledObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <array>
#include <cstdint>

// 2D and cube textures: made empty by class id, bound to a device by a create, kept by
// the device's resource registry and balanced by it when managed. Each keeps a surface
// wrapper per level (and face), so levels are locked, copied and rendered into as
// surfaces; the wrappers outlive the Direct3D texture.
namespace nKRGraphic4 {

class cTextureSurface;

// The figure GetMemoryFootprint counts for the wrapper itself.
inline constexpr uint64_t kTextureObjectFootprint = 96;

// What differs between 2D and cube textures.
struct s2DTextureKind {
    using tD3DTexture = IDirect3DTexture9;
    static constexpr uint32_t kFaces = 1;
    static constexpr uint32_t kRawQuery = kD3DTextureQuery;
    static constexpr int32_t kCapsKind = 4;  // kKindTexture
    static HRESULT Make(IDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, tD3DTexture** out);
    static HRESULT Surface(tD3DTexture* texture, uint32_t face, uint32_t level, IDirect3DSurface9** out);
};

struct sCubeTextureKind {
    using tD3DTexture = IDirect3DCubeTexture9;
    static constexpr uint32_t kFaces = kCubeFaceCount;
    static constexpr uint32_t kRawQuery = kD3DCubeTextureQuery;
    static constexpr int32_t kCapsKind = 6;  // kKindCubeTexture
    // Cubes take the width as their edge.
    static HRESULT Make(IDirect3DDevice9* device, uint32_t edge, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, tD3DTexture** out);
    static HRESULT Surface(tD3DTexture* texture, uint32_t face, uint32_t level, IDirect3DSurface9** out);
};

// Fields and operations both texture classes share; tInterface is cITexture or
// cICubeTexture.
template <class tKind, class tInterface>
class cTextureBase : public cKRUnknownOf<tInterface> {
public:
    using tD3DTexture = typename tKind::tD3DTexture;

    cTextureBase() : mManaged(this) {}
    cTextureBase(const cTextureBase&) = delete;
    cTextureBase& operator=(const cTextureBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mTexture != nullptr; }
    uint64_t GetMemoryFootprint() override;
    bool SurvivesReset() override { return GetPool() != D3DPOOL_DEFAULT; }
    // While the device still takes the format for this kind of texture.
    bool MatchesDevice() override;
    uint32_t SetPriority(uint32_t priority) override { return mTexture->SetPriority(priority); }
    void PreLoad() override { mTexture->PreLoad(); }
    D3DPOOL GetPool() override { return LevelDesc(0).Pool; }
    // The levels from the level of detail on, over every face.
    uint64_t GetVideoMemorySize() override;
    uint32_t GetPriority() override { return mTexture->GetPriority(); }
    void SetBalanceWeight(float weight) override;
    uint32_t GetLevelCount() override { return mLevelCount; }
    uint32_t GetLevelWidth(uint32_t level) override { return level < mLevelCount ? LevelDesc(level).Width : 0; }
    uint32_t GetLevelHeight(uint32_t level) override { return level < mLevelCount ? LevelDesc(level).Height : 0; }
    cIPixelFormat* GetPixelFormat() override;
    uint32_t GetLOD() override;
    float GetBalanceWeight() override { return mBalanceWeight; }

    // The Direct3D texture, no reference added; null when none is held.
    tD3DTexture* GetD3DTexture() const { return mTexture; }
    // Bytes of one level of one face: width x height x bits per pixel / 8.
    uint64_t LevelBytes(uint32_t level);

protected:
    virtual ~cTextureBase();
    // The steps every create shares; alphaSubstitute makes D3DFMT_A8 in the device's
    // alpha texture format.
    bool CreateTexture(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t levels,
                       float balanceWeight, uint32_t poolKind, uint32_t usage, bool alphaSubstitute);
    // The wrapper of a level below the level count; a dropped texture still answers
    // the detached wrappers it keeps. Null for any other face or level.
    cTextureSurface* Level(uint32_t face, uint32_t level) const {
        if (face >= tKind::kFaces || level >= kMaxTextureLevels || (mTexture && level >= mLevelCount)) return nullptr;
        return mLevels[face * kMaxTextureLevels + level];
    }
    D3DSURFACE_DESC LevelDesc(uint32_t level);
    // Bytes of the levels from first to the last, over every face.
    uint64_t BytesFromLevel(uint32_t first);

private:
    // The second interface: how the registry's memory balance reaches the texture.
    class cManagedLink final : public cIManagedTexture {
    public:
        explicit cManagedLink(cTextureBase* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        void ReleaseDeviceObject() override { mOwner->ReleaseDeviceObject(); }
        cIDevice* GetDevice() override { return mOwner->GetDevice(); }
        cIDevice* GetDeviceDX() override { return mOwner->GetDevice(); }
        bool IsValid() override { return mOwner->IsValid(); }
        uint64_t GetMemoryFootprint() override { return mOwner->GetMemoryFootprint(); }
        bool SurvivesReset() override { return mOwner->SurvivesReset(); }
        bool MatchesDevice() override { return mOwner->MatchesDevice(); }
        uint32_t SetPriority(uint32_t priority) override { return mOwner->SetPriority(priority); }
        void PreLoad() override { mOwner->PreLoad(); }
        D3DPOOL GetPool() override { return mOwner->GetPool(); }
        uint64_t GetVideoMemorySize() override { return mOwner->GetVideoMemorySize(); }
        uint32_t GetPriority() override { return mOwner->GetPriority(); }
        void SetBalanceWeight(float weight) override { mOwner->SetBalanceWeight(weight); }
        uint32_t GetLevelCount() override { return mOwner->GetLevelCount(); }
        uint32_t GetLevelWidth(uint32_t level) override { return mOwner->GetLevelWidth(level); }
        uint32_t GetLevelHeight(uint32_t level) override { return mOwner->GetLevelHeight(level); }
        cIPixelFormat* GetPixelFormat() override { return mOwner->GetPixelFormat(); }
        uint32_t GetLOD() override { return mOwner->GetLOD(); }
        float GetBalanceWeight() override { return mOwner->GetBalanceWeight(); }
        cIDevice* GetManagedDevice() override { return mOwner->mDevice; }
        IDirect3DBaseTexture9* GetD3DBaseTexture() override { return mOwner->mTexture; }
        uint32_t GetD3DFormat() override { return uint32_t(mOwner->LevelDesc(0).Format); }
        uint64_t GetLevelByteSize(uint32_t level) override { return mOwner->LevelBytes(level) * tKind::kFaces; }

    private:
        cTextureBase* mOwner;
    };

    cManagedLink mManaged;
    float mBalanceWeight = 1.0f;
    cIDevice* mDevice = nullptr;  // not counted
    tD3DTexture* mTexture = nullptr;
    uint32_t mLevelCount = 0;
    // Made by the first create that needs them and kept for the texture's life.
    std::array<cTextureSurface*, tKind::kFaces * kMaxTextureLevels> mLevels{};
};

class cTexture final : public cTextureBase<s2DTextureKind, cITexture>, public cPooledObject<cTexture> {
public:
    static constexpr uint32_t kCLSID = 0xbb892198;
    static cIKRUnknown* Create() { return static_cast<cITexture*>(new cTexture); }

    bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t levels,
                float balanceWeight, uint32_t poolKind) override;
    bool CreateRenderTarget(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                            uint32_t levels) override;
    bool CreateDepthStencil(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                            uint32_t levels) override;
    cISurface* GetLevelSurface(uint32_t level) override;
    cISurface* GetLevelSurfaceDX(uint32_t level) override { return GetLevelSurface(level); }
    cILockableSurface* GetLockableLevelSurface(uint32_t level) override;
    cILockableSurface* GetLockableLevelSurfaceDX(uint32_t level) override { return GetLockableLevelSurface(level); }

private:
    ~cTexture() override = default;
};

class cCubeTexture final : public cTextureBase<sCubeTextureKind, cICubeTexture>, public cPooledObject<cCubeTexture> {
public:
    static constexpr uint32_t kCLSID = 0xe944343d;
    static cIKRUnknown* Create() { return static_cast<cICubeTexture*>(new cCubeTexture); }

    bool Create(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels, float balanceWeight,
                uint32_t poolKind) override;
    bool CreateRenderTarget(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) override;
    bool CreateDepthStencil(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) override;
    cISurface* GetLevelSurface(uint32_t face, uint32_t level) override;
    cISurface* GetLevelSurfaceDX(uint32_t face, uint32_t level) override { return GetLevelSurface(face, level); }
    cILockableSurface* GetLockableLevelSurface(uint32_t face, uint32_t level) override;
    cILockableSurface* GetLockableLevelSurfaceDX(uint32_t face, uint32_t level) override {
        return GetLockableLevelSurface(face, level);
    }

private:
    ~cCubeTexture() override = default;
};

}  // namespace nKRGraphic4
