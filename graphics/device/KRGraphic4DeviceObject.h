#pragma once
#include "framework/com/KRUnknown.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormat;
class cTextureLock;

// Raw Direct3D queries: the wrapped Direct3D pointer, no reference added, null when
// none is held. The caller must not release it.
inline constexpr uint32_t kD3DResourceQuery = 0xcb60e61d;
inline constexpr uint32_t kD3DVertexBufferQuery = 0x0998d7e9;
inline constexpr uint32_t kD3DIndexBufferQuery = 0x4998d917;
inline constexpr uint32_t kD3DBaseTextureQuery = 0x0998dbd2;
inline constexpr uint32_t kD3DTextureQuery = 0x8b54da90;
inline constexpr uint32_t kD3DCubeTextureQuery = 0xab54dab1;
inline constexpr uint32_t kD3DSurfaceQuery = 0x4a5a7223;

// An object that holds a Direct3D object of one device. Dropping the Direct3D object
// leaves the wrapper alive and empty; its owner creates it again. The operations up to
// MatchesDevice are what the device's resource registry relies on in every registered
// object.
class cIDeviceObject : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xda02e09f;

    // Drops the Direct3D object and unregisters from the device's resource registry.
    virtual void ReleaseDeviceObject() = 0;
    // The device the object was created on, or null; no reference added.
    virtual cIDevice* GetDevice() = 0;
    virtual cIDevice* GetDeviceDX() = 0;
    // A Direct3D object is held (declarations, programs and state blocks call it
    // HasDeviceObject).
    virtual bool IsValid() = 0;
    // The object's own size, plus the data size outside D3DPOOL_DEFAULT; the one
    // question also asked of an object without a Direct3D object.
    virtual uint64_t GetMemoryFootprint() = 0;
    // The Direct3D object survives a device reset.
    virtual bool SurvivesReset() = 0;
    // After a creation or reset: the object may keep its Direct3D object.
    virtual bool MatchesDevice() = 0;

protected:
    ~cIDeviceObject() override = default;
};

// A buffer, texture or surface: a device object with a pool and a size. Its
// SurvivesReset answers whether the pool is not D3DPOOL_DEFAULT.
class cIResource : public cIDeviceObject {
public:
    static constexpr uint32_t kIID = 0x0973e60f;

    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
    virtual D3DPOOL GetPool() = 0;
    // 0 in D3DPOOL_SYSTEMMEM and D3DPOOL_SCRATCH, else the data size.
    virtual uint64_t GetVideoMemorySize() = 0;
    virtual uint32_t GetPriority() = 0;

protected:
    ~cIResource() override = default;
};

struct sSurfacePoint {
    int32_t x;
    int32_t y;
};

struct sSurfaceRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

enum eSurfaceKind : uint32_t {
    kSurfaceLockable = 0x1,
    kSurfaceDepthStencil = 0x2,
    kSurfaceRenderTarget = 0x4,
    kSurfaceTextureLevel = 0x8,
};

class cISurface : public cIResource {
public:
    static constexpr uint32_t kIID = 0x9b71bf9d;

    virtual bool CopyRect(const sSurfacePoint& destination, cISurface* source, const sSurfaceRect& sourceRect) = 0;
    virtual bool CopyAll(cISurface* source) = 0;
    virtual bool StretchRect(const sSurfaceRect& destination, cISurface* source, const sSurfaceRect& sourceRect) = 0;
    virtual bool StretchAll(cISurface* source) = 0;
    // eSurfaceKind bits.
    virtual uint32_t GetKindFlags() = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual cIPixelFormat* GetPixelFormat() = 0;
    virtual uint32_t GetMultiSampleType() = 0;
    virtual uint32_t GetMultiSampleQuality() = 0;

protected:
    ~cISurface() override = default;
};

class cILockableSurface : public cISurface {
public:
    static constexpr uint32_t kIID = 0xdb75b6e9;

    // Fill the record; every lock carries D3DLOCK_NOSYSLOCK.
    virtual bool LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t width, int32_t height, bool readOnly) = 0;
    virtual bool Lock(cTextureLock* lock, bool readOnly) = 0;
    virtual bool Unlock(cTextureLock* lock) = 0;
    virtual int32_t GetLockCount() = 0;

protected:
    ~cILockableSurface() override = default;
};

// The second interface of buffers and surfaces: the owning object, the device and the
// Direct3D object. Its id differs by class; surfaces add attaching and registering.
class cIResourceOwnerLink {
public:
    static constexpr uint32_t kVertexBufferIID = 0x5b7a96c6;
    static constexpr uint32_t kIndexBufferIID = 0xbb813fed;
    static constexpr uint32_t kSurfaceIID = 0x5b71b5ce;

    virtual bool QueryInterface(uint32_t iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual cIResource* GetOwner() = 0;
    virtual cIResource* GetOwnerDX() = 0;
    // The owner's device and Direct3D object; no references added, null when none.
    virtual cIDevice* GetDevice() = 0;
    virtual IDirect3DResource9* GetD3DResource() = 0;

protected:
    virtual ~cIResourceOwnerLink() = default;
};

// One outstanding lock of a lockable surface: the surface (counted), the rectangle and
// where its bytes are. Ending the lock unlocks the surface.
class cTextureLock {
public:
    cTextureLock() = default;
    cTextureLock(const cTextureLock&) = delete;
    cTextureLock& operator=(const cTextureLock&) = delete;
    ~cTextureLock() { End(); }

    // What a lockable surface writes when it locks: the record takes a reference to
    // the surface and drops the one it held.
    void Fill(cILockableSurface* object, const sSurfaceRect& rect, uint8_t* bits, int32_t pitch, int32_t rowBytes,
              int32_t rowCount);
    // Unlocks and releases the held surface; the record becomes empty.
    void End();

    cILockableSurface* object = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t rowBytes = 0;
    // In blocks for block-compressed formats; at least 1.
    int32_t rowCount = 0;
};

}  // namespace nKRGraphic4
