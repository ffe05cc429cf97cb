#pragma once
#include "framework/com/KRConnectable.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class cIKROStream;

namespace nKRGraphic4 {

class cIPixelFormat;
class cIDeviceCaps;
class cIResourceRegistry;
class cIDeviceState;
class cISurface;
class cIDisplayDeviceInfo;
class cIBuffer;
class cIVertexBuffer;
class cIVertexDeclaration;
class cRenderTargetsState;
struct sSurfaceRect;

// A display mode. The all-zero mode (kDefaultDisplayMode) means rendering into the
// device window.
struct sDisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    // width / (monitor aspect x height); 1.0 when the monitor aspect is 0.
    float pixelAspectRatio = 0.0f;
    uint32_t refreshRate = 0;
    cIPixelFormat* format = nullptr;  // a static descriptor, not counted

    bool operator==(const sDisplayMode&) const = default;
};

inline constexpr sDisplayMode kDefaultDisplayMode{};

// Display-mode flags.
enum : uint32_t {
    kModeWaitForVSync = 0x1,
    kModeSoftwareVertexProcessing = 0x2,
    kModePreferMixedVertexProcessing = 0x4,
    kModeReferenceDevice = 0x8,
    kModeSoftwareDevice = 0x10,
    kModeWaitForGPU = 0x20,
    kModeKeepBackBuffer = 0x40,
};

// The settings a device is created in, copied as a whole.
struct sDisplaySettings {
    sDisplayMode mode;
    cIPixelFormat* backBufferFormat = nullptr;    // null: chosen by the device
    cIPixelFormat* depthStencilFormat = nullptr;  // null: chosen by the device
    uint32_t backBufferCount = 1;                 // used up to 3
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t modeFlags = 0;

    bool IsDefaultMode() const { return mode == kDefaultDisplayMode; }
};

// Device events: DeviceEvent carries one of the codes, DeviceRenderSceneEvent a stage.
inline constexpr uint32_t kDeviceEventID = 0x9b6c3e15;
inline constexpr uint32_t kDeviceEventParameterType = 0x3b6c3e0a;
inline constexpr uint32_t kDeviceRenderSceneEventID = 0xeb573db7;
inline constexpr uint32_t kDeviceRenderSceneParameterType = 0xcb573da1;

enum eDeviceEvent : int32_t {
    kDeviceBeforeCreate = 0,  // before every creation or reset, after the formats are chosen
    kDeviceCreated = 1,       // 1, then 2: after a creation or reset that left the device usable
    kDeviceCreatedLate = 2,
    kDeviceBeforeRelease = 3,  // before the resources are released (only when usable)
    kDeviceLost = 4,
};

enum eRenderSceneStage : int32_t { kBeforeScene = 0, kInScene = 1, kAfterScene = 2 };

// The records the two device events point at.
struct sDeviceEventRecord {
    uint32_t header = kDeviceEventParameterType;
    int32_t code = 0;
};
struct sRenderSceneEventRecord {
    uint32_t header = kDeviceRenderSceneParameterType;
    int32_t stage = 0;
};

// The Direct3D device pointer, answered without a reference.
inline constexpr uint32_t kD3DDeviceQuery = 0x4b536705;

struct sRenderTargetSize {
    uint32_t width;
    uint32_t height;
};

// Every part of the graphics layer works with a device through this interface.
class cIDevice : public cIKRConnectable {
public:
    static constexpr uint32_t kIID = 0x0553b7cf;
    static constexpr uint32_t kAlternateIID = 0xe553b633;

    virtual cIDeviceCaps* GetCaps() = 0;
    virtual cIResourceRegistry* GetResourceRegistry() = 0;
    virtual cIDeviceState* GetDeviceState() = 0;
    virtual bool SetModeFlags(uint32_t flags) = 0;
    virtual bool ApplySettings(const sDisplaySettings& settings) = 0;
    virtual void MarkLost() = 0;
    virtual void ReleaseDeviceResources() = 0;
    // Runs the source streams through the bound vertex processing into the destination (a
    // static or a dynamic vertex buffer); a failure is swallowed (callers use it as a probe).
    virtual void ProcessVertices(uint32_t sourceStart, uint32_t destinationIndex, uint32_t count,
                                 cIBuffer* destination, cIVertexDeclaration* declaration) = 0;
    // flags: 1 target, 2 depth, 4 stencil; depth and stencil only where a surface has them.
    virtual void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    // Clears the rectangle of every target of the set, depth and stencil with the first.
    virtual void ClearTargets(const cRenderTargetsState& targets, const sSurfaceRect& rect, uint32_t flags,
                              uint32_t color, float z, uint32_t stencil) = 0;
    // The scene nesting count, or a failed Direct3D result.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual void GetDisplaySettings(sDisplaySettings* out) = 0;
    // A Direct3D device exists or the device is marked lost.
    virtual bool HasDevice() = 0;
    virtual bool IsUsable() = 0;
    virtual bool IsInScene() = 0;
    virtual bool IsFullScreen() = 0;
    virtual uint32_t GetBackBufferCount() = 0;
    virtual cISurface* GetRenderTarget(uint32_t index) = 0;
    virtual cISurface* GetDepthStencilSurface() = 0;
    virtual sRenderTargetSize GetRenderTargetSize() = 0;
    virtual cIDisplayDeviceInfo* GetDisplayDeviceInfo() = 0;
    virtual void WriteInfo(cIKROStream* stream) = 0;
    virtual cIDeviceCaps* GetCapsDX() = 0;
    virtual void Flush(uint32_t flags) = 0;
    virtual cIDisplayDeviceInfo* GetDisplayDeviceInfoDX() = 0;
    // No reference added.
    virtual IDirect3DDevice9* GetD3DDevice() = 0;

protected:
    ~cIDevice() override = default;
};

// The class id of the device object the graphics system makes per adapter.
inline constexpr uint32_t kDeviceCLSID = 0x0553b7c1;

// What the graphics system asks of its devices besides cIDevice.
class cIDeviceSetup : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0553b7c5;

    // Builds the adapter's objects; false when a Direct3D query failed meanwhile.
    virtual bool Initialize(uint32_t adapter) = 0;
    // After a display change: the Direct3D device goes, the settings are kept and the
    // next frame recreates it.
    virtual void StoreSettingsAndMarkLost(const sDisplaySettings& settings) = 0;
    // A creation, reset or release is in progress.
    virtual bool IsBusy() = 0;
    virtual bool IsMarkedLost() = 0;
    virtual uint32_t GetAdapterOrdinal() = 0;

protected:
    ~cIDeviceSetup() override = default;
};

}  // namespace nKRGraphic4
