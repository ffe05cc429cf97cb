/*
 * Wraps a Direct3D 9 device so that a test can check which state and draw calls the code under
 * test made, in what order and with what arguments. A recording method first appends a line of
 * text to a shared log and then, with one exception, passes the call on, so a call the inner
 * device rejects is still in the log. Matrices, lights and the material are too big for the text
 * and are kept as copies of the last value set. Resource creation, clears and surface copies go
 * straight through without an entry. The inner device has to outlive the recorder, which holds it
 * by bare pointer.
 */
#pragma once
// A Direct3D 9 device for tests that records every state call (with its arguments) and
// forwards everything to the stand-in device behind it.
#include "platform/d3d9/D3D9Device.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace nKRGraphic4::testing {

// "Name(a, b, ...)" with every argument as an unsigned number (pointers by address,
// floats by their bits): the form the recording device writes.
inline std::string CallText(const char* name, std::initializer_list<uint64_t> args) {
    // CallText("SetRenderState", {7, 1}) gives "SetRenderState(7, 1)", and an empty list gives
    // just "()" after the name. A test that builds its expected text here matches the log whatever
    // the separator.
    std::string text = std::string(name) + "(";
    bool first = true;
    for (uint64_t a : args) {
        if (!first) text += ", ";
        text += std::to_string(a);
        first = false;
    }
    return text + ")";
}

class RecordingDevice final : public IDirect3DDevice9 {
public:
    // No reference is taken on the wrapped device, and no destructor gives one back.
    explicit RecordingDevice(IDirect3DDevice9* forwardTo) : inner(forwardTo) {}

    // A null pointer becomes 0, so unbinding the texture of stage 0 reads "SetTexture(0, 0)".
    // Other addresses differ from run to run, so expected text should be built with this helper
    // and not written out.
    static uint64_t Ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
    // The bit pattern keeps the comparison exact and the text free of rounding: 1.0f is recorded
    // as 1065353216 and 0.0f as 0. The 32 bits are widened with zeros, not with a sign, so -1.0f
    // stays below 2^32.
    static uint64_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
    // Entries are kept in call order; nothing in the class removes them, so a test that wants only
    // a later phase has to clear the vector itself.
    void Note(const char* name, std::initializer_list<uint64_t> args) { calls.push_back(CallText(name, args)); }
    // The recorded calls whose text starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix = "") const {
        // The match is on the text alone: "SetTexture" also picks up "SetTextureStageState(...)",
        // while "SetTexture(" picks up just the one method. An entry shorter than the prefix does
        // not match. The result is a copy, so later calls do not change it.
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    // The inner device answers, so calls made through an interface obtained here reach it directly
    // and leave no entry in the log.
    HRESULT QueryInterface(const GUID& iid, void** out) override { return inner->QueryInterface(iid, out); }
    // The recorder lives on the test's stack; references go to nobody.
    uint32_t AddRef() override { return 1; }
    // A constant 1 means no caller sees the last reference go, however often it releases.
    uint32_t Release() override { return 1; }
    HRESULT TestCooperativeLevel() override { return inner->TestCooperativeLevel(); }
    uint32_t GetAvailableTextureMem() override { return inner->GetAvailableTextureMem(); }
    HRESULT EvictManagedResources() override { return inner->EvictManagedResources(); }
    HRESULT GetDirect3D(IDirect3D9** a0) override { return inner->GetDirect3D(a0); }
    HRESULT GetDeviceCaps(D3DCAPS9* a0) override { return inner->GetDeviceCaps(a0); }
    HRESULT GetDisplayMode(uint32_t a0, D3DDISPLAYMODE* a1) override { return inner->GetDisplayMode(a0, a1); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* a0) override {
        Note("GetCreationParameters", {});
        const HRESULT result = inner->GetCreationParameters(a0);
        // The override comes after the inner call, which fills the structure, and only on success.
        // With behaviour at D3DCREATE_MIXED_VERTEXPROCESSING (128) the caller sees a mixed device,
        // whatever flags the inner one was created with; the other members stay as the inner
        // device gave them.
        if (behaviour && KRD3DSucceeded(result)) a0->BehaviorFlags = behaviour;
        return result;
    }
    HRESULT SetCursorProperties(uint32_t a0, uint32_t a1, IDirect3DSurface9* a2) override {
        return inner->SetCursorProperties(a0, a1, a2);
    }
    void SetCursorPosition(int32_t a0, int32_t a1, uint32_t a2) override { inner->SetCursorPosition(a0, a1, a2); }
    int32_t ShowCursor(int32_t a0) override { return inner->ShowCursor(a0); }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* a0, IDirect3DSwapChain9** a1) override {
        return inner->CreateAdditionalSwapChain(a0, a1);
    }
    HRESULT GetSwapChain(uint32_t a0, IDirect3DSwapChain9** a1) override { return inner->GetSwapChain(a0, a1); }
    uint32_t GetNumberOfSwapChains() override { return inner->GetNumberOfSwapChains(); }
    // The log and the kept copies survive a reset, although Direct3D 9 puts the device's own state
    // back to defaults then.
    HRESULT Reset(D3DPRESENT_PARAMETERS* a0) override { return inner->Reset(a0); }
    HRESULT Present(const RECT* a0, const RECT* a1, HWND a2, const RGNDATA* a3) override {
        return inner->Present(a0, a1, a2, a3);
    }
    HRESULT GetBackBuffer(uint32_t a0, uint32_t a1, D3DBACKBUFFER_TYPE a2, IDirect3DSurface9** a3) override {
        return inner->GetBackBuffer(a0, a1, a2, a3);
    }
    HRESULT GetRasterStatus(uint32_t a0, D3DRASTER_STATUS* a1) override { return inner->GetRasterStatus(a0, a1); }
    HRESULT SetDialogBoxMode(int32_t a0) override { return inner->SetDialogBoxMode(a0); }
    void SetGammaRamp(uint32_t a0, uint32_t a1, const D3DGAMMARAMP* a2) override { inner->SetGammaRamp(a0, a1, a2); }
    void GetGammaRamp(uint32_t a0, D3DGAMMARAMP* a1) override { inner->GetGammaRamp(a0, a1); }
    HRESULT CreateTexture(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, D3DFORMAT a4, D3DPOOL a5,
                          IDirect3DTexture9** a6, void** a7) override {
        return inner->CreateTexture(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT CreateVolumeTexture(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, D3DFORMAT a5,
                                D3DPOOL a6, IDirect3DVolumeTexture9** a7, void** a8) override {
        return inner->CreateVolumeTexture(a0, a1, a2, a3, a4, a5, a6, a7, a8);
    }
    HRESULT CreateCubeTexture(uint32_t a0, uint32_t a1, uint32_t a2, D3DFORMAT a3, D3DPOOL a4,
                              IDirect3DCubeTexture9** a5, void** a6) override {
        return inner->CreateCubeTexture(a0, a1, a2, a3, a4, a5, a6);
    }
    HRESULT CreateVertexBuffer(uint32_t a0, uint32_t a1, uint32_t a2, D3DPOOL a3, IDirect3DVertexBuffer9** a4,
                               void** a5) override {
        return inner->CreateVertexBuffer(a0, a1, a2, a3, a4, a5);
    }
    HRESULT CreateIndexBuffer(uint32_t a0, uint32_t a1, uint32_t a2, D3DPOOL a3, IDirect3DIndexBuffer9** a4,
                              void** a5) override {
        return inner->CreateIndexBuffer(a0, a1, a2, a3, a4, a5);
    }
    HRESULT CreateRenderTarget(uint32_t a0, uint32_t a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, uint32_t a4, int32_t a5,
                               IDirect3DSurface9** a6, void** a7) override {
        return inner->CreateRenderTarget(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT CreateDepthStencilSurface(uint32_t a0, uint32_t a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, uint32_t a4,
                                      int32_t a5, IDirect3DSurface9** a6, void** a7) override {
        return inner->CreateDepthStencilSurface(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT UpdateSurface(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2, const POINT* a3) override {
        return inner->UpdateSurface(a0, a1, a2, a3);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* a0, IDirect3DBaseTexture9* a1) override {
        return inner->UpdateTexture(a0, a1);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* a0, IDirect3DSurface9* a1) override {
        return inner->GetRenderTargetData(a0, a1);
    }
    HRESULT GetFrontBufferData(uint32_t a0, IDirect3DSurface9* a1) override {
        return inner->GetFrontBufferData(a0, a1);
    }
    HRESULT StretchRect(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2, const RECT* a3,
                        D3DTEXTUREFILTERTYPE a4) override {
        return inner->StretchRect(a0, a1, a2, a3, a4);
    }
    HRESULT ColorFill(IDirect3DSurface9* a0, const RECT* a1, uint32_t a2) override {
        return inner->ColorFill(a0, a1, a2);
    }
    HRESULT CreateOffscreenPlainSurface(uint32_t a0, uint32_t a1, D3DFORMAT a2, D3DPOOL a3, IDirect3DSurface9** a4,
                                        void** a5) override {
        return inner->CreateOffscreenPlainSurface(a0, a1, a2, a3, a4, a5);
    }
    HRESULT SetRenderTarget(uint32_t a0, IDirect3DSurface9* a1) override {
        // In Direct3D 9, setting target 0 also resets the viewport to the whole surface. That
        // happens inside the device, so no SetViewport entry appears for it.
        Note("SetRenderTarget", {uint64_t(a0), Ptr(a1)});
        return inner->SetRenderTarget(a0, a1);
    }
    HRESULT GetRenderTarget(uint32_t a0, IDirect3DSurface9** a1) override { return inner->GetRenderTarget(a0, a1); }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* a0) override {
        Note("SetDepthStencilSurface", {Ptr(a0)});
        return inner->SetDepthStencilSurface(a0);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** a0) override { return inner->GetDepthStencilSurface(a0); }
    HRESULT BeginScene() override { return inner->BeginScene(); }
    HRESULT EndScene() override { return inner->EndScene(); }
    HRESULT Clear(uint32_t a0, const RECT* a1, uint32_t a2, uint32_t a3, float a4, uint32_t a5) override {
        return inner->Clear(a0, a1, a2, a3, a4, a5);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
        // The matrix is copied by value because the caller's may be gone by the time the test
        // looks; a later call for the same state overwrites it. The text names only the state, so
        // the world matrix gives "SetTransform(256)". The pointer is read here and must not be
        // null.
        transforms[a0] = *a1;
        Note("SetTransform", {a0});
        return inner->SetTransform(a0, a1);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE a0, D3DMATRIX* a1) override { return inner->GetTransform(a0, a1); }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
        return inner->MultiplyTransform(a0, a1);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* a0) override {
        // The pointer is read before the inner device can reject it, so it must not be null. A
        // full 640 x 480 viewport with depth 0 to 1 is recorded as "SetViewport(0, 0, 640, 480, 0,
        // 1065353216)", the depths being float bits.
        const D3DVIEWPORT9& v = *a0;
        Note("SetViewport", {v.X, v.Y, v.Width, v.Height, Bits(v.MinZ), Bits(v.MaxZ)});
        return inner->SetViewport(a0);
    }
    HRESULT GetViewport(D3DVIEWPORT9* a0) override { return inner->GetViewport(a0); }
    HRESULT SetMaterial(const D3DMATERIAL9* a0) override {
        // The entry is a bare "SetMaterial()" that gives only the place in the order; the values
        // of the latest one are read from the material field.
        material = *a0;
        Note("SetMaterial", {});
        return inner->SetMaterial(a0);
    }
    HRESULT GetMaterial(D3DMATERIAL9* a0) override { return inner->GetMaterial(a0); }
    HRESULT SetLight(uint32_t a0, const D3DLIGHT9* a1) override {
        // Copied per light index, whether or not the light is switched on; LightEnable is recorded
        // apart and leaves this map alone.
        lights[a0] = *a1;
        Note("SetLight", {a0});
        return inner->SetLight(a0, a1);
    }
    HRESULT GetLight(uint32_t a0, D3DLIGHT9* a1) override { return inner->GetLight(a0, a1); }
    HRESULT LightEnable(uint32_t a0, int32_t a1) override {
        // Signed arguments are widened with their sign, so TRUE is recorded as 1 and a -1 would
        // become 18446744073709551615.
        Note("LightEnable", {uint64_t(a0), uint64_t(int64_t(a1))});
        return inner->LightEnable(a0, a1);
    }
    HRESULT GetLightEnable(uint32_t a0, int32_t* a1) override { return inner->GetLightEnable(a0, a1); }
    HRESULT SetClipPlane(uint32_t a0, const float* a1) override { return inner->SetClipPlane(a0, a1); }
    HRESULT GetClipPlane(uint32_t a0, float* a1) override { return inner->GetClipPlane(a0, a1); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE a0, uint32_t a1) override {
        // Both numbers are the raw Direct3D values: switching the depth buffer on (D3DRS_ZENABLE,
        // 7) is "SetRenderState(7, 1)". Redundant sets are recorded too, which lets a test see
        // whether the caller filters them.
        Note("SetRenderState", {uint64_t(a0), uint64_t(a1)});
        return inner->SetRenderState(a0, a1);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE a0, uint32_t* a1) override { return inner->GetRenderState(a0, a1); }
    // The block belongs to the inner device, so the states it restores on Apply do not pass
    // through here and leave no entries.
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE a0, IDirect3DStateBlock9** a1) override {
        return inner->CreateStateBlock(a0, a1);
    }
    // Between this and EndStateBlock Direct3D 9 stores the state calls in the block instead of
    // applying them; the log shows them like any other.
    HRESULT BeginStateBlock() override { return inner->BeginStateBlock(); }
    HRESULT EndStateBlock(IDirect3DStateBlock9** a0) override { return inner->EndStateBlock(a0); }
    HRESULT SetClipStatus(const D3DCLIPSTATUS9* a0) override { return inner->SetClipStatus(a0); }
    HRESULT GetClipStatus(D3DCLIPSTATUS9* a0) override { return inner->GetClipStatus(a0); }
    HRESULT GetTexture(uint32_t a0, IDirect3DBaseTexture9** a1) override { return inner->GetTexture(a0, a1); }
    HRESULT SetTexture(uint32_t a0, IDirect3DBaseTexture9* a1) override {
        Note("SetTexture", {uint64_t(a0), Ptr(a1)});
        return inner->SetTexture(a0, a1);
    }
    HRESULT GetTextureStageState(uint32_t a0, D3DTEXTURESTAGESTATETYPE a1, uint32_t* a2) override {
        return inner->GetTextureStageState(a0, a1, a2);
    }
    HRESULT SetTextureStageState(uint32_t a0, D3DTEXTURESTAGESTATETYPE a1, uint32_t a2) override {
        // Stage, state and value in that order: D3DTSS_COLOROP (1) set to D3DTOP_DISABLE (1) on
        // stage 0 gives "SetTextureStageState(0, 1, 1)".
        Note("SetTextureStageState", {uint64_t(a0), uint64_t(a1), uint64_t(a2)});
        return inner->SetTextureStageState(a0, a1, a2);
    }
    HRESULT GetSamplerState(uint32_t a0, D3DSAMPLERSTATETYPE a1, uint32_t* a2) override {
        return inner->GetSamplerState(a0, a1, a2);
    }
    HRESULT SetSamplerState(uint32_t a0, D3DSAMPLERSTATETYPE a1, uint32_t a2) override {
        Note("SetSamplerState", {uint64_t(a0), uint64_t(a1), uint64_t(a2)});
        return inner->SetSamplerState(a0, a1, a2);
    }
    HRESULT ValidateDevice(uint32_t* a0) override {
        Note("ValidateDevice", {Ptr(a0)});
        return inner->ValidateDevice(a0);
    }
    HRESULT SetPaletteEntries(uint32_t a0, const PALETTEENTRY* a1) override {
        Note("SetPaletteEntries", {a0});
        return inner->SetPaletteEntries(a0, a1);
    }
    HRESULT GetPaletteEntries(uint32_t a0, PALETTEENTRY* a1) override { return inner->GetPaletteEntries(a0, a1); }
    HRESULT SetCurrentTexturePalette(uint32_t a0) override {
        Note("SetCurrentTexturePalette", {uint64_t(a0)});
        return inner->SetCurrentTexturePalette(a0);
    }
    HRESULT GetCurrentTexturePalette(uint32_t* a0) override { return inner->GetCurrentTexturePalette(a0); }
    HRESULT SetScissorRect(const RECT* a0) override {
        // The edges are signed and are recorded as left, top, right, bottom rather than as width
        // and height: {10, 20, 110, 70} reads "SetScissorRect(10, 20, 110, 70)". The pointer is
        // read here, so it must not be null.
        Note("SetScissorRect", {uint64_t(int64_t(a0->left)), uint64_t(int64_t(a0->top)), uint64_t(int64_t(a0->right)),
                                uint64_t(int64_t(a0->bottom))});
        return inner->SetScissorRect(a0);
    }
    HRESULT GetScissorRect(RECT* a0) override { return inner->GetScissorRect(a0); }
    // Recorded only: the stand-in device keeps the processing of its creation, while a
    // test may pretend the device was made for mixed processing.
    HRESULT SetSoftwareVertexProcessing(int32_t a0) override {
        Note("SetSoftwareVertexProcessing", {uint64_t(int64_t(a0))});
        return D3D_OK;
    }
    // This asks the inner device, so a switch made through SetSoftwareVertexProcessing above does
    // not show in the answer.
    int32_t GetSoftwareVertexProcessing() override { return inner->GetSoftwareVertexProcessing(); }
    HRESULT SetNPatchMode(float a0) override {
        Note("SetNPatchMode", {Bits(a0)});
        return inner->SetNPatchMode(a0);
    }
    float GetNPatchMode() override { return inner->GetNPatchMode(); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE a0, uint32_t a1, uint32_t a2) override {
        // Two triangles from vertex 0 give "DrawPrimitive(4, 0, 2)": the last number counts
        // primitives, not vertices.
        Note("DrawPrimitive", {uint64_t(a0), uint64_t(a1), uint64_t(a2)});
        return inner->DrawPrimitive(a0, a1, a2);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, int32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                                 uint32_t a5) override {
        // The base vertex is the one signed argument and may be negative; -4 is recorded as
        // 18446744073709551612, the same number a test gets by widening through int64_t.
        Note("DrawIndexedPrimitive",
             {uint64_t(a0), uint64_t(int64_t(a1)), uint64_t(a2), uint64_t(a3), uint64_t(a4), uint64_t(a5)});
        return inner->DrawIndexedPrimitive(a0, a1, a2, a3, a4, a5);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE a0, uint32_t a1, const void* a2, uint32_t a3) override {
        // No entry is made for draws from user memory. Direct3D 9 also unbinds stream 0 after such
        // a draw, so the last SetStreamSource entry need not be what is bound then.
        return inner->DrawPrimitiveUP(a0, a1, a2, a3);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE a0, uint32_t a1, uint32_t a2, uint32_t a3, const void* a4,
                                   uint32_t a5, const void* a6, uint32_t a7) override {
        return inner->DrawIndexedPrimitiveUP(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    HRESULT ProcessVertices(uint32_t a0, uint32_t a1, uint32_t a2, IDirect3DVertexBuffer9* a3,
                            IDirect3DVertexDeclaration9* a4, uint32_t a5) override {
        Note("ProcessVertices", {uint64_t(a0), uint64_t(a1), uint64_t(a2), Ptr(a3), Ptr(a4), uint64_t(a5)});
        return inner->ProcessVertices(a0, a1, a2, a3, a4, a5);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* a0, IDirect3DVertexDeclaration9** a1) override {
        return inner->CreateVertexDeclaration(a0, a1);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* a0) override {
        // SetVertexDeclaration and SetFVF replace each other's effect in the device, so the order
        // of their entries tells which vertex layout is in force at a draw.
        Note("SetVertexDeclaration", {Ptr(a0)});
        return inner->SetVertexDeclaration(a0);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** a0) override { return inner->GetVertexDeclaration(a0); }
    HRESULT SetFVF(uint32_t a0) override {
        // The format is one number of combined flags: D3DFVF_XYZ (2) with D3DFVF_DIFFUSE (64)
        // gives "SetFVF(66)".
        Note("SetFVF", {uint64_t(a0)});
        return inner->SetFVF(a0);
    }
    HRESULT GetFVF(uint32_t* a0) override { return inner->GetFVF(a0); }
    HRESULT CreateVertexShader(const uint32_t* a0, IDirect3DVertexShader9** a1) override {
        return inner->CreateVertexShader(a0, a1);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* a0) override {
        Note("SetVertexShader", {Ptr(a0)});
        return inner->SetVertexShader(a0);
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** a0) override { return inner->GetVertexShader(a0); }
    HRESULT SetVertexShaderConstantF(uint32_t a0, const float* a1, uint32_t a2) override {
        // Only the first register and the register count are recorded; the values are not kept
        // anywhere. The count is in four-float registers, so one 4 x 4 matrix at register 8 gives
        // "SetVertexShaderConstantF(8, 4)".
        Note("SetVertexShaderConstantF", {a0, a2});
        return inner->SetVertexShaderConstantF(a0, a1, a2);
    }
    HRESULT GetVertexShaderConstantF(uint32_t a0, float* a1, uint32_t a2) override {
        return inner->GetVertexShaderConstantF(a0, a1, a2);
    }
    HRESULT SetVertexShaderConstantI(uint32_t a0, const int32_t* a1, uint32_t a2) override {
        Note("SetVertexShaderConstantI", {a0, a2});
        return inner->SetVertexShaderConstantI(a0, a1, a2);
    }
    HRESULT GetVertexShaderConstantI(uint32_t a0, int32_t* a1, uint32_t a2) override {
        return inner->GetVertexShaderConstantI(a0, a1, a2);
    }
    HRESULT SetVertexShaderConstantB(uint32_t a0, const int32_t* a1, uint32_t a2) override {
        Note("SetVertexShaderConstantB", {a0, a2});
        return inner->SetVertexShaderConstantB(a0, a1, a2);
    }
    HRESULT GetVertexShaderConstantB(uint32_t a0, int32_t* a1, uint32_t a2) override {
        return inner->GetVertexShaderConstantB(a0, a1, a2);
    }
    HRESULT SetStreamSource(uint32_t a0, IDirect3DVertexBuffer9* a1, uint32_t a2, uint32_t a3) override {
        Note("SetStreamSource", {uint64_t(a0), Ptr(a1), uint64_t(a2), uint64_t(a3)});
        return inner->SetStreamSource(a0, a1, a2, a3);
    }
    HRESULT GetStreamSource(uint32_t a0, IDirect3DVertexBuffer9** a1, uint32_t* a2, uint32_t* a3) override {
        return inner->GetStreamSource(a0, a1, a2, a3);
    }
    HRESULT SetStreamSourceFreq(uint32_t a0, uint32_t a1) override {
        // The flag bits of the setting are not split off: D3DSTREAMSOURCE_INDEXEDDATA with 3
        // instances is recorded as 1073741827.
        Note("SetStreamSourceFreq", {uint64_t(a0), uint64_t(a1)});
        return inner->SetStreamSourceFreq(a0, a1);
    }
    HRESULT GetStreamSourceFreq(uint32_t a0, uint32_t* a1) override { return inner->GetStreamSourceFreq(a0, a1); }
    HRESULT SetIndices(IDirect3DIndexBuffer9* a0) override {
        Note("SetIndices", {Ptr(a0)});
        return inner->SetIndices(a0);
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** a0) override { return inner->GetIndices(a0); }
    HRESULT CreatePixelShader(const uint32_t* a0, IDirect3DPixelShader9** a1) override {
        return inner->CreatePixelShader(a0, a1);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* a0) override {
        Note("SetPixelShader", {Ptr(a0)});
        return inner->SetPixelShader(a0);
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** a0) override { return inner->GetPixelShader(a0); }
    HRESULT SetPixelShaderConstantF(uint32_t a0, const float* a1, uint32_t a2) override {
        Note("SetPixelShaderConstantF", {a0, a2});
        return inner->SetPixelShaderConstantF(a0, a1, a2);
    }
    HRESULT GetPixelShaderConstantF(uint32_t a0, float* a1, uint32_t a2) override {
        return inner->GetPixelShaderConstantF(a0, a1, a2);
    }
    HRESULT SetPixelShaderConstantI(uint32_t a0, const int32_t* a1, uint32_t a2) override {
        Note("SetPixelShaderConstantI", {a0, a2});
        return inner->SetPixelShaderConstantI(a0, a1, a2);
    }
    HRESULT GetPixelShaderConstantI(uint32_t a0, int32_t* a1, uint32_t a2) override {
        return inner->GetPixelShaderConstantI(a0, a1, a2);
    }
    HRESULT SetPixelShaderConstantB(uint32_t a0, const int32_t* a1, uint32_t a2) override {
        Note("SetPixelShaderConstantB", {a0, a2});
        return inner->SetPixelShaderConstantB(a0, a1, a2);
    }
    HRESULT GetPixelShaderConstantB(uint32_t a0, int32_t* a1, uint32_t a2) override {
        return inner->GetPixelShaderConstantB(a0, a1, a2);
    }
    HRESULT DrawRectPatch(uint32_t a0, const float* a1, const D3DRECTPATCH_INFO* a2) override {
        return inner->DrawRectPatch(a0, a1, a2);
    }
    HRESULT DrawTriPatch(uint32_t a0, const float* a1, const D3DTRIPATCH_INFO* a2) override {
        return inner->DrawTriPatch(a0, a1, a2);
    }
    HRESULT DeletePatch(uint32_t a0) override { return inner->DeletePatch(a0); }
    HRESULT CreateQuery(D3DQUERYTYPE a0, IDirect3DQuery9** a1) override { return inner->CreateQuery(a0, a1); }

    // Borrowed from the test, which can also call it directly to prepare state without leaving
    // entries in the log.
    IDirect3DDevice9* inner;
    // When not 0: the behaviour flags GetCreationParameters answers.
    uint32_t behaviour = 0;
    std::vector<std::string> calls;
    // A state is absent until it has been set; operator[] in a test would add an entry for it,
    // while at() or find() tells the two cases apart.
    std::map<uint32_t, D3DMATRIX> transforms;
    std::map<uint32_t, D3DLIGHT9> lights;
    D3DMATERIAL9 material{};
};

}  // namespace nKRGraphic4::testing
