#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/base/KRGraphic4PooledObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <type_traits>

// The surface classes: stand-alone off-screen, render-target, depth/stencil and
// lockable render-target surfaces, made by class id and kept by the device's resource
// registry, and the texture-level surface that textures keep for each of their levels.
// Every surface copies to and from any other surface (KRGraphic4SurfaceCopy.h).
namespace nKRGraphic4 {

// The figure GetMemoryFootprint counts for the wrapper itself.
inline constexpr uint64_t kSurfaceObjectFootprint = 48;

// Samples of a multisample type: 0 counts 1; the non-maskable type 2, or 4 with a
// non-zero quality; any other its own number.
uint32_t CountSamples(uint32_t multiSampleType, uint32_t quality);
// The format descriptor of a Direct3D format code (the "UNKNOWN" one for codes the
// registry does not know).
cIPixelFormat* PixelFormatOfCode(uint32_t code);
// Bytes of a surface's data: samples x width x height x bits per pixel / 8.
uint64_t SurfaceDataSize(const D3DSURFACE_DESC& desc);

// Fields and operations every surface shares; tInterface is the class's own interface.
template <class tInterface>
class cSurfaceBase : public cKRUnknownOf<tInterface> {
public:
    static constexpr bool kLockable = std::is_base_of_v<cILockableSurface, tInterface>;

    // Stand-alone surfaces register with the device; texture levels do not.
    explicit cSurfaceBase(bool standAlone = true) : mStandAlone(standAlone), mOwnerLink(this) {}
    cSurfaceBase(const cSurfaceBase&) = delete;
    cSurfaceBase& operator=(const cSurfaceBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    // Stand-alone surfaces: leaves the registry and drops the Direct3D surface.
    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mSurface != nullptr; }
    uint64_t GetMemoryFootprint() override;
    bool SurvivesReset() override { return GetPool() != D3DPOOL_DEFAULT; }
    // Render targets and depth/stencil surfaces are made again after every creation or
    // reset.
    bool MatchesDevice() override { return false; }
    uint32_t SetPriority(uint32_t priority) override { return mSurface->SetPriority(priority); }
    void PreLoad() override { mSurface->PreLoad(); }
    D3DPOOL GetPool() override { return Desc().Pool; }
    uint64_t GetVideoMemorySize() override;
    uint32_t GetPriority() override { return mSurface->GetPriority(); }
    bool CopyRect(const sSurfacePoint& destination, cISurface* source, const sSurfaceRect& sourceRect) override;
    bool CopyAll(cISurface* source) override;
    bool StretchRect(const sSurfaceRect& destination, cISurface* source, const sSurfaceRect& sourceRect) override;
    bool StretchAll(cISurface* source) override;
    uint32_t GetWidth() override { return mWidth; }
    uint32_t GetHeight() override { return mHeight; }
    cIPixelFormat* GetPixelFormat() override;
    uint32_t GetMultiSampleType() override { return Desc().MultiSampleType; }
    uint32_t GetMultiSampleQuality() override { return Desc().MultiSampleQuality; }

    // The Direct3D surface, no reference added; null when none is held.
    IDirect3DSurface9* GetD3DSurface() const { return mSurface; }
    // Binds the wrapper to a device and a Direct3D surface (a reference is taken), or
    // empties it with a null surface; the size is copied from the description.
    void Attach(cIDevice* device, IDirect3DSurface9* surface);

protected:
    // The release of the last reference drops the Direct3D surface (registry first).
    virtual ~cSurfaceBase();
    bool IsStandAlone() const { return mStandAlone; }
    // The Create steps every stand-alone class shares: make is called with the
    // Direct3D device and answers the Direct3D result.
    template <class tMake>
    bool CreateSurface(cIDevice* device, bool evictFirst, tMake make);
    D3DSURFACE_DESC Desc();

    cIDevice* mDevice = nullptr;  // not counted
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    IDirect3DSurface9* mSurface = nullptr;

private:
    // A member, not a virtual: the destructor asks it after the derived part is gone.
    const bool mStandAlone;

    class cOwnerLink final : public cISurfaceOwnerLink {
    public:
        explicit cOwnerLink(cSurfaceBase* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        cIResource* GetOwner() override { return mOwner; }
        cIResource* GetOwnerDX() override { return mOwner; }
        cIDevice* GetDevice() override { return mOwner->mDevice; }
        IDirect3DResource9* GetD3DResource() override { return mOwner->mSurface; }
        void AttachAndRegister(cIDevice* device, IDirect3DSurface9* surface) override;

    private:
        cSurfaceBase* mOwner;
    };

    cOwnerLink mOwnerLink;
};

// Surfaces the processor can lock.
template <class tInterface>
class cLockableSurfaceBase : public cSurfaceBase<tInterface> {
public:
    using cSurfaceBase<tInterface>::cSurfaceBase;

    // Clips the rectangle to the surface; a rectangle left empty empties the record,
    // locks nothing and answers false. A failed Direct3D lock throws.
    bool LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t width, int32_t height, bool readOnly) override;
    bool Lock(cTextureLock* lock, bool readOnly) override;
    // Unlocks and empties the record, releasing its reference to this surface.
    bool Unlock(cTextureLock* lock) override;
    int32_t GetLockCount() override { return mLockCount; }

protected:
    int32_t mLockCount = 0;
};

class cOffscreenSurface final : public cLockableSurfaceBase<cIOffscreenSurface>,
                                public cPooledObject<cOffscreenSurface> {
public:
    static constexpr uint32_t kCLSID = 0x3b75b71b;
    static cIKRUnknown* Create() { return static_cast<cIOffscreenSurface*>(new cOffscreenSurface); }

    // Scratch surfaces always; others while the device can use the format for surfaces.
    bool MatchesDevice() override;
    uint32_t GetKindFlags() override { return kSurfaceLockable; }
    bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                uint32_t poolKind) override;

private:
    ~cOffscreenSurface() override = default;
};

class cDepthStencilSurface final : public cSurfaceBase<cIDepthStencilSurface>,
                                   public cPooledObject<cDepthStencilSurface> {
public:
    static constexpr uint32_t kCLSID = 0x7b75b73a;
    static cIKRUnknown* Create() { return static_cast<cIDepthStencilSurface*>(new cDepthStencilSurface); }

    uint32_t GetKindFlags() override { return kSurfaceDepthStencil; }
    bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t multiSampleType,
                uint32_t multiSampleQuality) override;

private:
    ~cDepthStencilSurface() override = default;
};

class cRenderTargetSurface final : public cSurfaceBase<cIRenderTargetSurface>,
                                   public cPooledObject<cRenderTargetSurface> {
public:
    static constexpr uint32_t kCLSID = 0x5b75b757;
    static cIKRUnknown* Create() { return static_cast<cIRenderTargetSurface*>(new cRenderTargetSurface); }

    uint32_t GetKindFlags() override { return kSurfaceRenderTarget; }
    bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t multiSampleType,
                uint32_t multiSampleQuality) override;

private:
    ~cRenderTargetSurface() override = default;
};

class cLockableRenderTargetSurface final : public cLockableSurfaceBase<cILockableRenderTargetSurface>,
                                           public cPooledObject<cLockableRenderTargetSurface> {
public:
    static constexpr uint32_t kCLSID = 0x4dee64d7;
    static cIKRUnknown* Create() {
        return static_cast<cILockableRenderTargetSurface*>(new cLockableRenderTargetSurface);
    }

    uint32_t GetKindFlags() override { return kSurfaceLockable | kSurfaceRenderTarget; }
    bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format) override;

private:
    ~cLockableRenderTargetSurface() override = default;
};

// Kinds of texture levels.
enum eTextureLevelKind : uint32_t {
    kLevelDefaultPool = kSurfaceTextureLevel,                     // 8: not lockable
    kLevelLockable = kSurfaceTextureLevel | kSurfaceLockable,     // 9
    kLevelDepthStencil = kSurfaceTextureLevel | kSurfaceDepthStencil,  // 10
    kLevelRenderTarget = kSurfaceTextureLevel | kSurfaceRenderTarget,  // 12
};

// One level (of one face) of a texture: attached and detached by its texture, never
// registered itself. It also serves as the short-lived system-memory twin of a copy.
class cTextureSurface final : public cLockableSurfaceBase<cIOffscreenSurface>, public cPooledObject<cTextureSurface> {
public:
    cTextureSurface() : cLockableSurfaceBase(false) {}

    void SetKind(uint32_t kind) { mKind = kind; }
    // The texture drops its levels itself.
    void ReleaseDeviceObject() override {}
    uint32_t GetKindFlags() override { return mKind; }
    // D3DFMT_P8 stands in for D3DFMT_A8 on some devices: levels report A8.
    cIPixelFormat* GetPixelFormat() override;
    bool Create(cIDevice*, uint32_t, uint32_t, cIPixelFormat*, uint32_t) override { return false; }

private:
    ~cTextureSurface() override = default;

    uint32_t mKind = kLevelLockable;
};

}  // namespace nKRGraphic4
