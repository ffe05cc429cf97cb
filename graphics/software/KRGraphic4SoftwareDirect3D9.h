#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>

namespace nKRGraphic4 {

class cRasterizerKit;

// The layer's own Direct3D object for the software device type. It wraps the inner
// Direct3D: adapter questions go to it, format questions are answered by the software
// device's own rules, capabilities are the inner adapter's with the software device's
// limits put over them, and CreateDevice builds a cSoftwareDevice9.
class cSoftwareDirect3D9 final : public cKRUnknownOf<IDirect3D9> {
public:
    cSoftwareDirect3D9(IDirect3D9* inner, cRasterizerKit* kit);

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetAdapterCount() override { return mInner->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* out) override {
        return mInner->GetAdapterIdentifier(adapter, flags, out);
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override {
        return mInner->GetAdapterModeCount(adapter, format);
    }
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) override {
        return mInner->GetAdapterDisplayMode(adapter, out);
    }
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
    void* GetAdapterMonitor(uint32_t adapter) override { return mInner->GetAdapterMonitor(adapter); }
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override;

    IDirect3D9* Inner() const { return mInner; }

private:
    ~cSoftwareDirect3D9() override = default;

    IDirect3D9* mInner;  // one reference, besides one per reference of ours
    cRasterizerKit* mKit;
};

// The software Direct3D object with one reference over the given inner Direct3D (which
// gains a reference) or, without one, a new inner Direct3D for the SDK version; null
// when the kit cannot start or no inner Direct3D can be had.
IDirect3D9* CreateSoftwareDirect3D(uint32_t sdkVersion, IDirect3D9* existing);

// Overwrites the capability fields the software device answers for itself.
void ApplySoftwareCaps(D3DCAPS9* caps);

}  // namespace nKRGraphic4
