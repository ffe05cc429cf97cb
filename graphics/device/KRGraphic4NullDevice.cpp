/*
 * Implements the whole Direct3D 9 device interface without a driver behind it, so code that holds
 * a device pointer can call through it instead of testing for null. Methods that return an HRESULT
 * fail, those that return a plain value answer a constant, and the void ones do nothing. No
 * argument is read, and apart from QueryInterface no output is written. GetNullDevice hands out
 * the single instance, and no call order matters because no call changes what a later one answers.
 */
#include "framework/com/KRUnknownOwned.h"
#include "graphics/device/KRGraphic4NullDevice.h"

namespace nKRGraphic4 {
namespace {

// The class has to override each pure method of the interface, or the static object in
// GetNullDevice could not be created. It adds no fields, so nothing a caller sets is remembered.
class cNullDevice final : public cKRUnknownOwned<IDirect3DDevice9> {
public:
  // Refuses every interface id, including that of the device interface itself. The output is
  // cleared because COM callers expect a null pointer on failure; a null out is tolerated.
  HRESULT QueryInterface(const GUID &, void **out) override {
    if (out)
      *out = nullptr;
    return E_NOINTERFACE;
  }

  // The answer is neither D3DERR_DEVICELOST nor D3DERR_DEVICENOTRESET, so code that waits or
  // resets on those two codes does not take this object for a lost device.
  HRESULT TestCooperativeLevel() override { return D3DERR_INVALIDCALL; }
  // With a return type that cannot carry an error, zero reports no room for textures, in line with
  // the create methods, which all fail.
  uint32_t GetAvailableTextureMem() override { return 0; }
  HRESULT EvictManagedResources() override { return D3DERR_INVALIDCALL; }
  // The output pointer is left as it was, not set to null. A caller must initialise its pointer or
  // check the result before using or releasing it; the same holds for the other getters and create
  // methods that hand out an object.
  HRESULT GetDirect3D(IDirect3D9 **) override { return D3DERR_INVALIDCALL; }
  // The structure is not filled in, not even with zeros, so capabilities may be read from it only
  // after a successful result.
  HRESULT GetDeviceCaps(D3DCAPS9 *) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDisplayMode(uint32_t, D3DDISPLAYMODE *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetCursorProperties(uint32_t, uint32_t,
                              IDirect3DSurface9 *) override {
    return D3DERR_INVALIDCALL;
  }
  // A void method has no way to report the refusal, so the call is simply dropped.
  void SetCursorPosition(int32_t, int32_t, uint32_t) override {}
  // Direct3D returns the previous visibility here; 0 says the cursor was hidden, whatever earlier
  // calls asked for.
  int32_t ShowCursor(int32_t) override { return 0; }
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *,
                                    IDirect3DSwapChain9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetSwapChain(uint32_t, IDirect3DSwapChain9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // Zero agrees with GetSwapChain, which refuses every index, so a loop over the swap chains runs
  // no passes.
  uint32_t GetNumberOfSwapChains() override { return 0; }
  // Since a reset cannot succeed, a retry loop around it needs its own end. The present parameters
  // are not updated either, whereas a real device may write the back buffer size and count into
  // them.
  HRESULT Reset(D3DPRESENT_PARAMETERS *) override { return D3DERR_INVALIDCALL; }
  // Nothing is shown, and the result is a plain failure rather than the lost-device code that a
  // real present can give.
  HRESULT Present(const RECT *, const RECT *, HWND, const RGNDATA *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetBackBuffer(uint32_t, uint32_t, D3DBACKBUFFER_TYPE,
                        IDirect3DSurface9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // The status is not written, so code that polls for the vertical blank must look at the result;
  // the flag in its structure would never change.
  HRESULT GetRasterStatus(uint32_t, D3DRASTER_STATUS *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetDialogBoxMode(int32_t) override { return D3DERR_INVALIDCALL; }
  void SetGammaRamp(uint32_t, uint32_t, const D3DGAMMARAMP *) override {}
  // The caller's ramp keeps its old contents and there is no result to reveal it, so a caller that
  // reads the ramp afterwards should have filled it beforehand.
  void GetGammaRamp(uint32_t, D3DGAMMARAMP *) override {}
  // As with the other create methods below, neither the size nor the format is examined: a valid
  // request fails just like an invalid one, and a smaller or simpler second attempt cannot help.
  HRESULT CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t, D3DFORMAT,
                        D3DPOOL, IDirect3DTexture9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateVolumeTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                              D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9 **,
                              void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateCubeTexture(uint32_t, uint32_t, uint32_t, D3DFORMAT, D3DPOOL,
                            IDirect3DCubeTexture9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateVertexBuffer(uint32_t, uint32_t, uint32_t, D3DPOOL,
                             IDirect3DVertexBuffer9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateIndexBuffer(uint32_t, uint32_t, uint32_t, D3DPOOL,
                            IDirect3DIndexBuffer9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateRenderTarget(uint32_t, uint32_t, D3DFORMAT, D3DMULTISAMPLE_TYPE,
                             uint32_t, int32_t, IDirect3DSurface9 **,
                             void **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateDepthStencilSurface(uint32_t, uint32_t, D3DFORMAT,
                                    D3DMULTISAMPLE_TYPE, uint32_t, int32_t,
                                    IDirect3DSurface9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  // The copying calls from here to ColorFill move no pixels, so a destination surface or texture
  // keeps what it had.
  HRESULT UpdateSurface(IDirect3DSurface9 *, const RECT *, IDirect3DSurface9 *,
                        const POINT *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture9 *,
                        IDirect3DBaseTexture9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetRenderTargetData(IDirect3DSurface9 *,
                              IDirect3DSurface9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetFrontBufferData(uint32_t, IDirect3DSurface9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT StretchRect(IDirect3DSurface9 *, const RECT *, IDirect3DSurface9 *,
                      const RECT *, D3DTEXTUREFILTERTYPE) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT ColorFill(IDirect3DSurface9 *, const RECT *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateOffscreenPlainSurface(uint32_t, uint32_t, D3DFORMAT, D3DPOOL,
                                      IDirect3DSurface9 **, void **) override {
    return D3DERR_INVALIDCALL;
  }
  // The surface is not bound and gains no reference, so the caller's own references are the only
  // ones to account for. A real device would hold on to its current target.
  HRESULT SetRenderTarget(uint32_t, IDirect3DSurface9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetRenderTarget(uint32_t, IDirect3DSurface9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // A caller that skips drawing when the scene fails to begin never reaches the draw calls, which
  // would fail in the same way.
  HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
  HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
  HRESULT Clear(uint32_t, const RECT *, uint32_t, uint32_t, float,
                uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // Transforms, like the viewport, material, light and clip plane settings after them, are not
  // stored; the matching getters fail too instead of reporting defaults.
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetViewport(const D3DVIEWPORT9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetViewport(D3DVIEWPORT9 *) override { return D3DERR_INVALIDCALL; }
  HRESULT SetMaterial(const D3DMATERIAL9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetMaterial(D3DMATERIAL9 *) override { return D3DERR_INVALIDCALL; }
  HRESULT SetLight(uint32_t, const D3DLIGHT9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetLight(uint32_t, D3DLIGHT9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT LightEnable(uint32_t, int32_t) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLightEnable(uint32_t, int32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetClipPlane(uint32_t, const float *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetClipPlane(uint32_t, float *) override {
    return D3DERR_INVALIDCALL;
  }
  // Code that caches render states must not record the new value on this failure, or its cache
  // would claim a state that no device holds.
  HRESULT SetRenderState(D3DRENDERSTATETYPE, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // The value is left unwritten, so a save-and-restore sequence must not restore from it without
  // checking the result.
  HRESULT GetRenderState(D3DRENDERSTATETYPE, uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE,
                           IDirect3DStateBlock9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // No recording starts, so EndStateBlock has nothing to deliver and fails as well.
  HRESULT BeginStateBlock() override { return D3DERR_INVALIDCALL; }
  HRESULT EndStateBlock(IDirect3DStateBlock9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetClipStatus(const D3DCLIPSTATUS9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetClipStatus(D3DCLIPSTATUS9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetTexture(uint32_t, IDirect3DBaseTexture9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // A real device keeps a reference to a bound texture; here none is taken, so there is nothing to
  // unbind before the texture is released.
  HRESULT SetTexture(uint32_t, IDirect3DBaseTexture9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetTextureStageState(uint32_t, D3DTEXTURESTAGESTATETYPE,
                               uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetTextureStageState(uint32_t, D3DTEXTURESTAGESTATETYPE,
                               uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetSamplerState(uint32_t, D3DSAMPLERSTATETYPE, uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetSamplerState(uint32_t, D3DSAMPLERSTATETYPE, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // The pass count is not written, so a failed validation must not be read as a number of passes.
  HRESULT ValidateDevice(uint32_t *) override { return D3DERR_INVALIDCALL; }
  HRESULT SetPaletteEntries(uint32_t, const PALETTEENTRY *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetPaletteEntries(uint32_t, PALETTEENTRY *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetCurrentTexturePalette(uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetCurrentTexturePalette(uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetScissorRect(const RECT *) override { return D3DERR_INVALIDCALL; }
  HRESULT GetScissorRect(RECT *) override { return D3DERR_INVALIDCALL; }
  HRESULT SetSoftwareVertexProcessing(int32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // The one constant answer that is not zero: vertex processing is reported as software, fitting a
  // device with no hardware. The setter above fails, so the answer stays 1 even after a request
  // for 0.
  int32_t GetSoftwareVertexProcessing() override { return 1; }
  HRESULT SetNPatchMode(float) override { return D3DERR_INVALIDCALL; }
  // Zero is the Direct3D value for N-patches being off.
  float GetNPatchMode() override { return 0.0f; }
  // Draw calls fail without looking at the bound streams, shaders or counts, so even a call for
  // zero primitives is refused.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, uint32_t, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, int32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // The vertex memory passed in is never read, so its lifetime and stride have no influence here.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, uint32_t, const void *,
                          uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, uint32_t, uint32_t, uint32_t,
                                 const void *, uint32_t, const void *,
                                 uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT ProcessVertices(uint32_t, uint32_t, uint32_t,
                          IDirect3DVertexBuffer9 *,
                          IDirect3DVertexDeclaration9 *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *,
                                  IDirect3DVertexDeclaration9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetFVF(uint32_t) override { return D3DERR_INVALIDCALL; }
  HRESULT GetFVF(uint32_t *) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateVertexShader(const uint32_t *,
                             IDirect3DVertexShader9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9 **) override {
    return D3DERR_INVALIDCALL;
  }
  // Shader constants of all three kinds, for vertex and pixel shaders alike, are dropped on
  // setting and left unwritten on getting.
  HRESULT SetVertexShaderConstantF(uint32_t, const float *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetVertexShaderConstantF(uint32_t, float *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetVertexShaderConstantI(uint32_t, const int32_t *,
                                   uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetVertexShaderConstantI(uint32_t, int32_t *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetVertexShaderConstantB(uint32_t, const int32_t *,
                                   uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetVertexShaderConstantB(uint32_t, int32_t *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  // The buffer gains no reference, as with SetTexture.
  HRESULT SetStreamSource(uint32_t, IDirect3DVertexBuffer9 *, uint32_t,
                          uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetStreamSource(uint32_t, IDirect3DVertexBuffer9 **, uint32_t *,
                          uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetStreamSourceFreq(uint32_t, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetStreamSourceFreq(uint32_t, uint32_t *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetIndices(IDirect3DIndexBuffer9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreatePixelShader(const uint32_t *,
                            IDirect3DPixelShader9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9 *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetPixelShader(IDirect3DPixelShader9 **) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetPixelShaderConstantF(uint32_t, const float *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetPixelShaderConstantF(uint32_t, float *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetPixelShaderConstantI(uint32_t, const int32_t *,
                                  uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetPixelShaderConstantI(uint32_t, int32_t *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetPixelShaderConstantB(uint32_t, const int32_t *,
                                  uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetPixelShaderConstantB(uint32_t, int32_t *, uint32_t) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT DrawRectPatch(uint32_t, const float *,
                        const D3DRECTPATCH_INFO *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT DrawTriPatch(uint32_t, const float *,
                       const D3DTRIPATCH_INFO *) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT DeletePatch(uint32_t) override { return D3DERR_INVALIDCALL; }
  // Direct3D lets a caller probe for a query type by passing a null output. Such a probe fails
  // here for every type, with the general error rather than D3DERR_NOTAVAILABLE.
  HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9 **) override {
    return D3DERR_INVALIDCALL;
  }
};

} // namespace

// The object is built on the first call, which C++ makes thread-safe for local statics, and each
// call returns the same address, so callers can recognise it by comparing pointers. It belongs to
// the function and must not be deleted.
IDirect3DDevice9 *GetNullDevice() {
  static cNullDevice device;
  return &device;
}

} // namespace nKRGraphic4
