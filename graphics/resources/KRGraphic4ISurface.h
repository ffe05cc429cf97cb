#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// The surface classes' own interfaces: each adds the create operation of its class to
// the common surface operations.
namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormat;

// Pool kinds of the off-screen create.
enum eOffscreenPool : uint32_t {
    kOffscreenDefault = 0,
    kOffscreenSystemMemory = 1,
    kOffscreenScratch = 2,
    // System memory when the device can use the format for surfaces, else scratch.
    kOffscreenSystemMemoryOrScratch = 3,
};

// A stand-alone off-screen plain surface; texture levels answer the same interface.
class cIOffscreenSurface : public cILockableSurface {
public:
    static constexpr uint32_t kIID = 0x1b75b70b;

    // Texture levels are made by their texture: their Create answers false.
    virtual bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                        uint32_t poolKind) = 0;

protected:
    ~cIOffscreenSurface() override = default;
};

class cIDepthStencilSurface : public cISurface {
public:
    static constexpr uint32_t kIID = 0xfb75b72b;

    virtual bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                        uint32_t multiSampleType, uint32_t multiSampleQuality) = 0;

protected:
    ~cIDepthStencilSurface() override = default;
};

class cIRenderTargetSurface : public cISurface {
public:
    static constexpr uint32_t kIID = 0xbb75b749;

    virtual bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format,
                        uint32_t multiSampleType, uint32_t multiSampleQuality) = 0;

protected:
    ~cIRenderTargetSurface() override = default;
};

// A render target the processor can lock: never multisampled.
class cILockableRenderTargetSurface : public cILockableSurface {
public:
    static constexpr uint32_t kIID = 0x4dee64cf;

    virtual bool Create(cIDevice* device, uint32_t width, uint32_t height, cIPixelFormat* format) = 0;

protected:
    ~cILockableRenderTargetSurface() override = default;
};

// The owner link of surfaces: it also binds a Direct3D surface to the wrapper and, for
// stand-alone surfaces, registers the wrapper with the device's resource registry.
class cISurfaceOwnerLink : public cIResourceOwnerLink {
public:
    virtual void AttachAndRegister(cIDevice* device, IDirect3DSurface9* surface) = 0;

protected:
    ~cISurfaceOwnerLink() override = default;
};

}  // namespace nKRGraphic4
