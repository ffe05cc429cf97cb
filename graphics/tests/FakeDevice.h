#pragma once
// A graphics device for tests and benchmarks until the real one exists: a cIDevice over
// the software Direct3D device, with scripted capabilities and a real resource registry.
// No test framework here, so benchmarks can use it too.
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4ResourceRegistry.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include "framework/com/KRAutoRef.h"
#include "graphics/tests/QuietConnectable.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace nKRGraphic4::testing {

// Limits of a device drawing in both vertex-processing modes: one render target; the
// streams, constants and lights of hardware and software processing.
inline const std::map<int32_t, uint32_t> kBothProcessingLimits = {
    {1, 1},  {10, 16}, {11, 16}, {16, 256}, {17, 256}, {18, 16}, {19, 16},
    {20, 16}, {21, 16}, {22, 8}, {23, 0},   {24, 0},   {25, 8},  {26, 8}};

// Capabilities whose answers a test writes: flags, option flags and value, options, the
// display mode and multisample answers (every type but 0 unsupported unless given).
class FakeDeviceCaps final : public cIDeviceCaps {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cIDeviceCaps::kIID)) return false;
        return KRAnswerInterface<cIDeviceCaps>(this, out);
    }
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override {
        const uint32_t count = --refCount;
        if (count == 0) delete this;
        return count;
    }
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    void GetDriverInfo(const sDriverInfoOutputs& out) override {
        std::string* outputs[] = {out.name, out.version, out.file, out.driverVersion, out.description, out.ids};
        for (size_t i = 0; i < 6; ++i)
            if (outputs[i]) *outputs[i] = driverInfo[i];
    }
    void GetDisplayMode(sDisplayMode* out) override { *out = displayMode; }
    std::vector<sDisplayMode> EnumDisplayModes(cIPixelFormat*) override { return {}; }
    std::vector<cIPixelFormat*> EnumDisplayFormats() override { return {}; }
    std::vector<cIPixelFormat*> EnumFormatsForCurrentAdapter(int32_t, uint32_t) override { return currentFormats; }
    std::vector<cIPixelFormat*> EnumFormats(int32_t, cIPixelFormat*, uint32_t) override { return {}; }
    bool IsFormatSupportedForCurrentAdapter(cIPixelFormat*, int32_t) override { return true; }
    bool IsFormatSupported(cIPixelFormat*, int32_t, cIPixelFormat*) override { return true; }
    std::vector<cIPixelFormat*> EnumDepthStencilFormatsForCurrentAdapter(int32_t, cIPixelFormat*) override {
        return depthFormats;
    }
    std::vector<cIPixelFormat*> EnumDepthStencilFormats(int32_t, cIPixelFormat*, cIPixelFormat*) override {
        return {};
    }
    bool IsDepthStencilSupportedForCurrentAdapter(cIPixelFormat*, int32_t, cIPixelFormat*) override { return true; }
    bool IsDepthStencilSupported(cIPixelFormat*, int32_t, cIPixelFormat*, cIPixelFormat*) override { return true; }
    int32_t GetMultiSampleQualityForCurrentAdapter(uint32_t type, cIPixelFormat* surface) override {
        return GetMultiSampleQuality(type, nullptr, surface);
    }
    int32_t GetMultiSampleQuality(uint32_t type, cIPixelFormat*, cIPixelFormat*) override {
        multiSampleQueries.push_back(type);
        if (type == 0) return 0;
        auto found = multiSampleQualities.find(type);
        return found == multiSampleQualities.end() ? -1 : found->second;
    }
    bool CanStretchRect(int32_t, uint32_t, uint32_t, const cKRRect&, cIPixelFormat*, int32_t, uint32_t, uint32_t,
                        const cKRRect&, cIPixelFormat*) override {
        return canStretch;
    }
    bool GetFlag(int32_t index) override { return index >= 0 && index < kCapsFlagCount && flags[index]; }
    uint32_t GetLimit(int32_t index) override {
        auto found = limits.find(index);
        return found == limits.end() ? 0 : found->second;
    }
    cDeviceOptions* GetOptions() override { return &options; }
    const D3DCAPS9* GetCaps(bool hardware) override { return hardware ? hardwareCaps : softwareCaps; }
    const D3DCAPS9* GetCurrentCaps() override { return hasCurrentCaps ? &currentCaps : nullptr; }
    bool GetOptionFlag(int32_t index) override { return index >= 0 && index < kOptionFlagCount && optionFlags[index]; }
    uint32_t GetOptionValue(int32_t) override { return minTextureDimensionForBalance; }
    void GetIdentifier(D3DADAPTER_IDENTIFIER9* out) override { *out = identifier; }
    uint32_t GetAlphaTextureFormat(int32_t) override { return alphaTextureFormat; }

    // GetDriverInfo's six texts: name, version, file, driver version, description, ids.
    std::string driverInfo[6];
    // Software vertex processing only, as the software adapter is created.
    bool flags[kCapsFlagCount] = {false, true, false, true};
    bool optionFlags[kOptionFlagCount] = {};
    uint32_t minTextureDimensionForBalance = 64;
    cDeviceOptions options;
    sDisplayMode displayMode;
    std::map<uint32_t, int32_t> multiSampleQualities;
    // Limits by index; unset ones answer 0.
    std::map<int32_t, uint32_t> limits;
    std::vector<uint32_t> multiSampleQueries;
    // What GetCaps answers for each vertex-processing mode (null: none).
    const D3DCAPS9* hardwareCaps = nullptr;
    const D3DCAPS9* softwareCaps = nullptr;
    // GetCurrentCaps answers currentCaps once hasCurrentCaps is set.
    D3DCAPS9 currentCaps{};
    bool hasCurrentCaps = false;
    uint32_t alphaTextureFormat = D3DFMT_A8;
    bool canStretch = true;
    // What GetIdentifier answers (the adapter's identity the device recorded).
    D3DADAPTER_IDENTIFIER9 identifier{};
    // What EnumFormatsForCurrentAdapter answers for every kind and family.
    std::vector<cIPixelFormat*> currentFormats;
    std::vector<cIPixelFormat*> depthFormats;  // for any colour format; none by default
    uint32_t refCount = 0;

private:
    ~FakeDeviceCaps() override = default;
};

// The software Direct3D object and one windowed device on it.
struct StandInDirect3D {
    explicit StandInDirect3D(uint32_t width = 64, uint32_t height = 32) {
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = width;
        params.BackBufferHeight = height;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        IDirect3DDevice9* created = nullptr;
        if (KRD3DSucceeded(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                             &created)))
            device = static_cast<cKRSoftwareDirect3DDevice9*>(created);
    }
    ~StandInDirect3D() {
        if (device) device->Release();
        d3d->Release();
    }
    StandInDirect3D(const StandInDirect3D&) = delete;
    StandInDirect3D& operator=(const StandInDirect3D&) = delete;

    cKRSoftwareDirect3D9* d3d = nullptr;
    cKRSoftwareDirect3DDevice9* device = nullptr;
};

// A device over a stand-in Direct3D device (or none): usable while `usable` is set and
// a Direct3D device is given; records flushes and what the current-device services ask.
class FakeDevice final : public QuietConnectable<cIDevice> {
public:
    explicit FakeDevice(IDirect3DDevice9* d3dDevice = nullptr) : mD3DDevice(d3dDevice) {
        caps = new FakeDeviceCaps;
        mCaps = caps;
        registry = new cResourceRegistry(this);
        mRegistry = registry;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cIDevice::kIID)) return false;
        return KRAnswerInterface<cIDevice>(this, out);
    }
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override {
        const uint32_t count = --refCount;
        if (count == 0) delete this;
        return count;
    }

    cIDeviceCaps* GetCaps() override { return caps; }
    cIResourceRegistry* GetResourceRegistry() override { return registry; }
    cIDeviceState* GetDeviceState() override { return deviceState; }
    bool SetModeFlags(uint32_t flags) override {
        modeFlagRequests.push_back(flags);
        const bool accepted = NextAnswer(modeFlagAnswers);
        if (accepted) settings.modeFlags = flags;
        return accepted;
    }
    bool ApplySettings(const sDisplaySettings& requested) override {
        applied.push_back(requested);
        const bool accepted = NextAnswer(applyAnswers);
        if (accepted) settings = requested;
        return accepted;
    }
    void MarkLost() override { ++markLostCount; }
    void ReleaseDeviceResources() override { ++releaseResourcesCount; }
    // With a Direct3D device the deferred states are flushed first and the vertices are
    // processed into the buffer, as the device does; otherwise nothing happens.
    void ProcessVertices(uint32_t source, uint32_t destination, uint32_t count, cIBuffer* buffer,
                         cIVertexDeclaration* declaration) override {
        if (deviceState) deviceState->Flush(kStateAll);
        void* raw = nullptr;
        if (!mD3DDevice || !buffer || !declaration || !buffer->QueryInterface(kD3DVertexBufferQuery, &raw) || !raw)
            return;
        mD3DDevice->ProcessVertices(source, destination, count, static_cast<IDirect3DVertexBuffer9*>(raw),
                                    declaration->GetD3DDeclaration(), 0);
    }
    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        clears.push_back({flags, color, z, stencil});
    }
    void ClearTargets(const cRenderTargetsState& targets, const sSurfaceRect& rect, uint32_t flags, uint32_t colour,
                      float depth, uint32_t stencil) override {
        targetClears.push_back({targets, rect, flags, colour, depth, stencil});
    }
    // Scenes reach the Direct3D device, when there is one, and are counted.
    HRESULT BeginScene() override {
        ++beginSceneCount;
        inScene = true;
        return mD3DDevice ? mD3DDevice->BeginScene() : D3D_OK;
    }
    HRESULT EndScene() override {
        ++endSceneCount;
        inScene = false;
        return mD3DDevice ? mD3DDevice->EndScene() : D3D_OK;
    }
    HRESULT DrawPrimitive(uint32_t, uint32_t, uint32_t) override { return D3D_OK; }
    // Recorded; with a Direct3D device the deferred states are flushed first and the
    // draw reaches it (types count from 0, Direct3D's less one), as the device does.
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override {
        indexedDraws.push_back({type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount});
        if (deviceState) deviceState->Flush(kStateAll);
        if (!mD3DDevice) return D3D_OK;
        return mD3DDevice->DrawIndexedPrimitive(D3DPRIMITIVETYPE(type + 1), baseVertex, minIndex, vertexCount,
                                                startIndex, primitiveCount);
    }
    void GetDisplaySettings(sDisplaySettings* out) override { *out = settings; }
    bool HasDevice() override { return hasDevice; }
    bool IsUsable() override { return usable && mD3DDevice; }
    bool IsInScene() override { return inScene; }
    bool IsFullScreen() override { return fullScreen && IsUsable(); }
    uint32_t GetBackBufferCount() override { return 1; }
    cISurface* GetRenderTarget(uint32_t) override { return renderTarget; }
    cISurface* GetDepthStencilSurface() override { return nullptr; }
    sRenderTargetSize GetRenderTargetSize() override { return renderTargetSize; }
    cIDisplayDeviceInfo* GetDisplayDeviceInfo() override { return displayInfo; }
    void WriteInfo(cIKROStream*) override {}
    cIDeviceCaps* GetCapsDX() override { return caps; }
    void Flush(uint32_t) override { ++flushCount; }
    cIDisplayDeviceInfo* GetDisplayDeviceInfoDX() override { return nullptr; }
    IDirect3DDevice9* GetD3DDevice() override { return mD3DDevice; }

    struct sIndexedDraw {
        uint32_t type;
        int32_t baseVertex;
        uint32_t minIndex, vertexCount, startIndex, primitiveCount;
    };

    // One ClearTargets call.
    struct sTargetClear {
        cRenderTargetsState targets;
        sSurfaceRect rect;
        uint32_t flags, colour;
        float depth;
        uint32_t stencil;
    };

    FakeDeviceCaps* caps;
    cResourceRegistry* registry;
    std::vector<sTargetClear> targetClears;
    // Answered by GetDeviceState (not counted; the test keeps it alive).
    cDeviceState* deviceState = nullptr;
    sRenderTargetSize renderTargetSize{0, 0};
    std::vector<sIndexedDraw> indexedDraws;
    // The arguments of every Clear.
    struct sClear {
        uint32_t flags;
        uint32_t color;
        float z;
        uint32_t stencil;
    };
    std::vector<sClear> clears;
    bool usable = true;
    bool fullScreen = false;
    bool hasDevice = true;
    cISurface* renderTarget = nullptr;
    cIDisplayDeviceInfo* displayInfo = nullptr;  // not counted
    sDisplaySettings settings;
    // Answers of ApplySettings and SetModeFlags in turn; true once used up.
    std::deque<bool> applyAnswers, modeFlagAnswers;
    std::vector<sDisplaySettings> applied;
    std::vector<uint32_t> modeFlagRequests;
    int flushCount = 0;
    bool inScene = false;
    int beginSceneCount = 0;
    int endSceneCount = 0;
    int markLostCount = 0;
    int releaseResourcesCount = 0;
    uint32_t refCount = 0;

private:
    ~FakeDevice() override = default;
    static bool NextAnswer(std::deque<bool>& answers) {
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    IDirect3DDevice9* mD3DDevice;
    cKRAutoRef<cIDeviceCaps> mCaps;
    cKRAutoRef<cIResourceRegistry> mRegistry;
};

}  // namespace nKRGraphic4::testing
