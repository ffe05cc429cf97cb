#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"

#include <cstdint>

// The texture interfaces: what 2D and cube textures share, and each one's creates and
// level surfaces.
namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormat;

// Most mip levels a texture keeps surfaces for.
inline constexpr uint32_t kMaxTextureLevels = 16;
inline constexpr uint32_t kCubeFaceCount = 6;

// Pool kinds of the plain creates.
enum eTexturePool : uint32_t {
    kTextureDefault = 0,  // managed resources are evicted first
    kTextureSystemMemory = 1,
    kTextureManaged = 2,
};

class cIBaseTexture : public cIResource {
public:
    static constexpr uint32_t kIID = 0x694312a3;

    // A changed weight of a managed texture reports the texture memory it may now use
    // differently to the device's resource registry.
    virtual void SetBalanceWeight(float weight) = 0;
    virtual uint32_t GetLevelCount() = 0;
    // 0 for a level at or beyond the level count.
    virtual uint32_t GetLevelWidth(uint32_t level) = 0;
    virtual uint32_t GetLevelHeight(uint32_t level) = 0;
    // Level 0's format; D3DFMT_P8 standing in for D3DFMT_A8 is reported as A8.
    virtual cIPixelFormat* GetPixelFormat() = 0;
    // The Direct3D level of detail of a managed texture, else 0.
    virtual uint32_t GetLOD() = 0;
    // Larger weights keep their detail longer; 1.0 by default.
    virtual float GetBalanceWeight() = 0;

protected:
    ~cIBaseTexture() override = default;
};

class cITexture : public cIBaseTexture {
public:
    static constexpr uint32_t kIID = 0x5b891e1e;

    // levels 0 makes the full chain. D3DFMT_A8 is made in the alpha format the device
    // offers (A8 or P8); false when it offers none.
    virtual bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format, uint32_t levels,
                        float balanceWeight, uint32_t poolKind) = 0;
    virtual bool CreateRenderTarget(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                    uint32_t levels) = 0;
    virtual bool CreateDepthStencil(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                                    uint32_t levels) = 0;
    // The level's surface, no reference added; null for a level at or beyond the level
    // count. A dropped texture still answers the detached wrappers it keeps.
    virtual cISurface* GetLevelSurface(uint32_t level) = 0;
    virtual cISurface* GetLevelSurfaceDX(uint32_t level) = 0;
    // The same surface through its lock interface (levels in video memory refuse locks).
    virtual cILockableSurface* GetLockableLevelSurface(uint32_t level) = 0;
    virtual cILockableSurface* GetLockableLevelSurfaceDX(uint32_t level) = 0;

protected:
    ~cITexture() override = default;
};

class cICubeTexture : public cIBaseTexture {
public:
    static constexpr uint32_t kIID = 0xe9443438;

    virtual bool Create(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels, float balanceWeight,
                        uint32_t poolKind) = 0;
    virtual bool CreateRenderTarget(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) = 0;
    virtual bool CreateDepthStencil(cIDevice* device, uint32_t edge, cIPixelFormat* format, uint32_t levels) = 0;
    // Faces in Direct3D order; null for a face above 5 or a level beyond the count.
    virtual cISurface* GetLevelSurface(uint32_t face, uint32_t level) = 0;
    virtual cISurface* GetLevelSurfaceDX(uint32_t face, uint32_t level) = 0;
    virtual cILockableSurface* GetLockableLevelSurface(uint32_t face, uint32_t level) = 0;
    virtual cILockableSurface* GetLockableLevelSurfaceDX(uint32_t face, uint32_t level) = 0;

protected:
    ~cICubeTexture() override = default;
};

}  // namespace nKRGraphic4
