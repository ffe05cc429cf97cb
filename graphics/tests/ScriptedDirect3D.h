#pragma once
// A Direct3D object for device tests: the software stand-in behind it does the work, a
// script makes chosen calls fail (creation, reset, present, the cooperative level,
// validation) and notes what the device under test asked for. No test framework here,
// so benchmarks can use it too.
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"
#include "platform/d3d9/SoftwareRasterizer.h"

#include <deque>
#include <vector>

namespace nKRGraphic4::testing {

class ScriptedDevice;

struct Direct3DScript {
    // Answered in turn before the stand-in is asked; an empty list lets every call through.
    std::deque<HRESULT> createResults, resetResults, presentResults, cooperativeResults, validateResults;
    // The adapter claims multisampling up to this type (0: as the stand-in, none); the
    // stand-in itself refuses multisampled swap chains with D3DERR_INVALIDCALL.
    uint32_t multiSampleUpTo = 0;
    // The video memory of new devices (0: the stand-in's) and how far off their reported
    // figure is.
    uint64_t videoMemoryBudget = 0;
    int64_t reportedMemoryError = 0;

    // What was asked.
    std::vector<D3DPRESENT_PARAMETERS> createParameters, resetParameters;
    // Clear adds to both lists, so entry i of each belongs to the same call. Rectangles are not
    // kept: a partial clear looks like a full one here.
    std::vector<uint32_t> clearFlags, clearColors;
    // Counted on entry, so calls that then fail are included.
    int beginScenes = 0, endScenes = 0, presents = 0, cooperativeTests = 0;
    ScriptedDevice* lastDevice = nullptr;  // no reference held

    static HRESULT Next(std::deque<HRESULT>& results, HRESULT otherwise) {
        if (results.empty()) return otherwise;
        const HRESULT result = results.front();
        results.pop_front();
        return result;
    }
};

class ScriptedDevice final : public cKRSoftwareDirect3DDevice9 {
public:
    ScriptedDevice(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DDISPLAYMODE& desktop,
                   Direct3DScript* script)
        : cKRSoftwareDirect3DDevice9(owner, creation, cKRSoftwareDirect3D9::MakeCaps(), desktop), mScript(script) {}

    // Builds the swap chain as the stand-in's creation does, and like it installs the
    // program's rasterizer when none is: without one every draw is refused.
    HRESULT Build(D3DPRESENT_PARAMETERS* parameters) {
        if (!KRD3DGetRasterizer()) KRD3DSetRasterizer(KRD3DDefaultRasterizer());
        // Names the base class's Reset so that creation neither adds to resetParameters nor uses
        // up an entry of resetResults.
        return cKRSoftwareDirect3DDevice9::Reset(parameters);
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        // Copied before the call, so the log keeps what was asked even when the reset fails.
        if (mScript) mScript->resetParameters.push_back(*parameters);
        const HRESULT scripted = mScript ? Direct3DScript::Next(mScript->resetResults, D3D_OK) : D3D_OK;
        return KRD3DFailed(scripted) ? scripted : cKRSoftwareDirect3DDevice9::Reset(parameters);
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) override {
        ++mScript->presents;
        const HRESULT scripted = Direct3DScript::Next(mScript->presentResults, D3D_OK);
        return KRD3DFailed(scripted) ? scripted : cKRSoftwareDirect3DDevice9::Present(source, dest, window, dirty);
    }
    HRESULT TestCooperativeLevel() override {
        ++mScript->cooperativeTests;
        const HRESULT scripted = Direct3DScript::Next(mScript->cooperativeResults, D3D_OK);
        // Unlike Reset and Present, this hands back any code other than D3D_OK, success codes too.
        // ValidateDevice does the same, and then leaves passes unwritten.
        return scripted != D3D_OK ? scripted : cKRSoftwareDirect3DDevice9::TestCooperativeLevel();
    }
    HRESULT ValidateDevice(uint32_t* passes) override {
        const HRESULT scripted = Direct3DScript::Next(mScript->validateResults, D3D_OK);
        return scripted != D3D_OK ? scripted : cKRSoftwareDirect3DDevice9::ValidateDevice(passes);
    }
    HRESULT BeginScene() override {
        ++mScript->beginScenes;
        return cKRSoftwareDirect3DDevice9::BeginScene();
    }
    HRESULT EndScene() override {
        ++mScript->endScenes;
        return cKRSoftwareDirect3DDevice9::EndScene();
    }
    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override {
        mScript->clearFlags.push_back(flags);
        mScript->clearColors.push_back(color);
        return cKRSoftwareDirect3DDevice9::Clear(count, rects, flags, color, z, stencil);
    }

private:
    // Private, so outside code has to end a device through Release. The comparison keeps an older
    // device that dies late from clearing the pointer to a newer one.
    ~ScriptedDevice() override {
        if (mScript->lastDevice == this) mScript->lastDevice = nullptr;
    }

    Direct3DScript* mScript;
};

class ScriptedDirect3D final : public IDirect3D9 {
public:
    // The first mode is the desktop's.
    explicit ScriptedDirect3D(std::vector<D3DDISPLAYMODE> modes)
        : mDesktop(modes.front()), mInner(new cKRSoftwareDirect3D9(std::move(modes))) {}

    HRESULT QueryInterface(const GUID& iid, void** out) override { return mInner->QueryInterface(iid, out); }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    uint32_t GetAdapterCount() override { return mInner->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(uint32_t a, uint32_t f, D3DADAPTER_IDENTIFIER9* out) override {
        return mInner->GetAdapterIdentifier(a, f, out);
    }
    uint32_t GetAdapterModeCount(uint32_t a, D3DFORMAT f) override { return mInner->GetAdapterModeCount(a, f); }
    HRESULT EnumAdapterModes(uint32_t a, D3DFORMAT f, uint32_t m, D3DDISPLAYMODE* out) override {
        return mInner->EnumAdapterModes(a, f, m, out);
    }
    HRESULT GetAdapterDisplayMode(uint32_t a, D3DDISPLAYMODE* out) override {
        return mInner->GetAdapterDisplayMode(a, out);
    }
    HRESULT CheckDeviceType(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT bf, int32_t w) override {
        return mInner->CheckDeviceType(a, t, af, bf, w);
    }
    HRESULT CheckDeviceFormat(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, uint32_t u, D3DRESOURCETYPE r,
                              D3DFORMAT f) override {
        return mInner->CheckDeviceFormat(a, t, af, u, r, f);
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t a, D3DDEVTYPE t, D3DFORMAT f, int32_t w, D3DMULTISAMPLE_TYPE m,
                                       uint32_t* levels) override {
        if (m != D3DMULTISAMPLE_NONE && uint32_t(m) <= script.multiSampleUpTo) {
            if (levels) *levels = 1;
            return D3D_OK;
        }
        return mInner->CheckDeviceMultiSampleType(a, t, f, w, m, levels);
    }
    HRESULT CheckDepthStencilMatch(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT rf, D3DFORMAT df) override {
        return mInner->CheckDepthStencilMatch(a, t, af, rf, df);
    }
    HRESULT CheckDeviceFormatConversion(uint32_t a, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override {
        return mInner->CheckDeviceFormatConversion(a, t, s, d);
    }
    HRESULT GetDeviceCaps(uint32_t a, D3DDEVTYPE t, D3DCAPS9* out) override { return mInner->GetDeviceCaps(a, t, out); }
    void* GetAdapterMonitor(uint32_t a) override { return mInner->GetAdapterMonitor(a); }
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override {
        script.createParameters.push_back(*parameters);
        *out = nullptr;
        const HRESULT scripted = Direct3DScript::Next(script.createResults, D3D_OK);
        if (KRD3DFailed(scripted)) return scripted;
        const D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviour};
        auto* device = new ScriptedDevice(this, creation, mDesktop, &script);
        // Budget and reporting error are set before Build, so they already hold while the swap
        // chain is made.
        if (script.videoMemoryBudget) device->SetVideoMemoryBudget(script.videoMemoryBudget);
        device->SetReportedMemoryError(script.reportedMemoryError);
        const HRESULT built = device->Build(parameters);
        if (KRD3DFailed(built)) {
            // Drops the reference that came with new. The caller's pointer stays null, and
            // lastDevice still has the value it had before this call.
            device->Release();
            return built;
        }
        script.lastDevice = device;
        *out = device;
        return D3D_OK;
    }

    Direct3DScript script;

private:
    ~ScriptedDirect3D() { mInner->Release(); }

    // The creator holds the first reference and must give it up with Release, which deletes the
    // object at 0.
    uint32_t mRefCount = 1;
    // Must stay declared before mInner: members are initialised in this order, and mInner's
    // initialiser moves away the mode list that this one reads with front(). That list must not be
    // empty.
    D3DDISPLAYMODE mDesktop;
    cKRSoftwareDirect3D9* mInner;
};

}  // namespace nKRGraphic4::testing
