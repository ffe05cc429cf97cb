#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormat;

// The second interface of every texture: how the resource registry's texture-memory
// balance reaches it. The operations up to GetBalanceWeight repeat the texture's own;
// the rest are what the balance needs to lower the texture's level of detail.
class cIManagedTexture : public cIResource {
public:
    static constexpr uint32_t kIID = 0x1b891e38;

    // A changed weight reports the change of texture memory it causes to the registry.
    virtual void SetBalanceWeight(float weight) = 0;
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t GetLevelWidth(uint32_t level) = 0;
    virtual uint32_t GetLevelHeight(uint32_t level) = 0;
    virtual cIPixelFormat* GetPixelFormat() = 0;
    // The Direct3D level of detail of a managed texture, else 0.
    virtual uint32_t GetLOD() = 0;
    // Larger weights keep their detail longer; 1.0 by default.
    virtual float GetBalanceWeight() = 0;

    // The device the texture was created on; no reference added.
    virtual cIDevice* GetManagedDevice() = 0;
    // The Direct3D texture, no reference added; null when none is held.
    virtual IDirect3DBaseTexture9* GetD3DBaseTexture() = 0;
    // The Direct3D format code of level 0.
    virtual uint32_t GetD3DFormat() = 0;
    // Bytes of one level (a cube texture's six faces of it).
    virtual uint64_t GetLevelByteSize(uint32_t level) = 0;

protected:
    ~cIManagedTexture() override = default;
};

}  // namespace nKRGraphic4
