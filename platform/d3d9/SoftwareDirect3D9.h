#pragma once
#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/D3DCounted.h"

#include <atomic>
#include <vector>

// The program's one Direct3D adapter: its own software rasterizer. It has an identity
// of its own, takes its display modes from SDL's first display, and reports
// capabilities that lead the graphics layer to software vertex processing with what
// the user interface draws with (alpha test and blending, two texture stages, textures
// of any size, 32- and 16-bit back buffers, 16- to 32-bit depth buffers).
class cKRSoftwareDirect3D9 final : public cKRD3DCounted<std::atomic<uint32_t>, IDirect3D9> {
public:
    // Modes as SDL reports them for its first display; empty when SDL has no video.
    static std::vector<D3DDISPLAYMODE> QueryDisplayModes();

    // Modes given by the caller (the first is the desktop mode); tests and headless
    // runs without an SDL display use it.
    explicit cKRSoftwareDirect3D9(std::vector<D3DDISPLAYMODE> modes);

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* out) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            int32_t windowed) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, int32_t windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out) override;
    // No monitor handles: the window layer places windows.
    void* GetAdapterMonitor(uint32_t adapter) override;
    // A software device (cKRSoftwareDirect3DDevice9) on the one adapter.
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override;

    // The adapter's capabilities, the same for every device type it answers.
    static D3DCAPS9 MakeCaps();

private:
    ~cKRSoftwareDirect3D9() override = default;
    // The adapter answers every device type but the null reference device.
    static bool IsKnownDevice(uint32_t adapter, D3DDEVTYPE type);

    std::vector<D3DDISPLAYMODE> mModes;
};

// Creates the Direct3D object with one reference, over SDL's display modes; null for
// another SDK version. Without SDL video the adapter reports one 1024 x 768 desktop.
IDirect3D9* KRDirect3DCreate9(uint32_t sdkVersion);
