#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/D3DCounted.h"
#include "platform/d3d9/SoftwareResources9.h"
#include "platform/d3d9/VertexInput.h"

#include <cstdint>
#include <memory>
#include <vector>

class cKRD3DSwapChain;

// The copies a device has been asked for, so a caller's choice between them can be seen.
struct sKRD3DCopyCounts {
    uint32_t updateSurface = 0;
    uint32_t renderTargetData = 0;
    uint32_t stretchRect = 0;
    D3DTEXTUREFILTERTYPE lastStretchFilter = D3DTEXF_NONE;
};

// The software adapter's device. It keeps its resources in memory with a video-memory
// budget, records the pipeline state, clears, copies and presents itself, and hands
// draws to the process's rasterizer. Single-threaded, like the program's graphics.
class cKRSoftwareDirect3DDevice9 : public cKRD3DCounted<uint32_t, IDirect3DDevice9> {
public:
    // The video memory a new device reports.
    static constexpr uint64_t kDefaultVideoMemory = uint64_t(256) << 20;

    // Checks the parameters and makes the swap chain; a failure is returned and no
    // device made. owner gains a reference for the device's life.
    static HRESULT Create(IDirect3D9* owner, uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                          uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters, const D3DCAPS9& caps,
                          const D3DDISPLAYMODE& desktop, IDirect3DDevice9** out);

    // The video memory budget; allocations in D3DPOOL_DEFAULT beyond it fail with
    // D3DERR_OUTOFVIDEOMEMORY.
    void SetVideoMemoryBudget(uint64_t bytes);
    // How far the figure GetAvailableTextureMem reports is off from the memory really
    // free, as drivers' figures are (positive: more is reported than can be had); 0 by
    // default.
    void SetReportedMemoryError(int64_t bytes) { mReportedMemoryError = bytes; }
    uint64_t GetVideoMemoryUsed() const { return mCore->used; }
    // Puts the device in the lost state, as when a full-screen device loses the display:
    // Present answers D3DERR_DEVICELOST and TestCooperativeLevel D3DERR_DEVICENOTRESET
    // until a Reset succeeds.
    void MarkLost() { mLost = true; }
    const sKRD3DDeviceState& GetState() const { return mState; }
    uint32_t GetPresentCount() const { return mPresentCount; }
    const sKRD3DCopyCounts& GetCopyCounts() const { return mCopyCounts; }
    bool IsInScene() const { return mInScene; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** out) override;
    HRESULT GetDeviceCaps(D3DCAPS9* out) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* out) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) override;
    HRESULT SetCursorProperties(uint32_t x, uint32_t y, IDirect3DSurface9* bitmap) override;
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override;
    int32_t ShowCursor(int32_t show) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** out) override;
    HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** out) override;
    uint32_t GetNumberOfSwapChains() override { return 1; }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** out) override;
    HRESULT GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* out) override;
    HRESULT SetDialogBoxMode(int32_t enable) override;
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* out) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** out, void** sharedHandle) override;
    HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                void** sharedHandle) override;
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** out, void** sharedHandle) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out, void** sharedHandle) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** out, void** sharedHandle) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               uint32_t quality, int32_t lockable, IDirect3DSurface9** out,
                               void** sharedHandle) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                      IDirect3DSurface9** out, void** sharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT GetFrontBufferData(uint32_t swapChain, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, uint32_t color) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out, void** sharedHandle) override;
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** out) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* out) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* out) override;
    HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) override;
    HRESULT GetLight(uint32_t index, D3DLIGHT9* out) override;
    HRESULT LightEnable(uint32_t index, int32_t enable) override;
    HRESULT GetLightEnable(uint32_t index, int32_t* out) override;
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT GetClipPlane(uint32_t index, float* out) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* out) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** out) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** out) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS9* status) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS9* out) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* out) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* out) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT ValidateDevice(uint32_t* passes) override;
    HRESULT SetPaletteEntries(uint32_t palette, const PALETTEENTRY* entries) override;
    HRESULT GetPaletteEntries(uint32_t palette, PALETTEENTRY* out) override;
    HRESULT SetCurrentTexturePalette(uint32_t palette) override;
    HRESULT GetCurrentTexturePalette(uint32_t* out) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* out) override;
    HRESULT SetSoftwareVertexProcessing(int32_t software) override;
    int32_t GetSoftwareVertexProcessing() override;
    HRESULT SetNPatchMode(float segments) override;
    float GetNPatchMode() override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                   const void* vertices, uint32_t stride) override;
    HRESULT ProcessVertices(uint32_t sourceStart, uint32_t destIndex, uint32_t vertexCount,
                            IDirect3DVertexBuffer9* dest, IDirect3DVertexDeclaration9* declaration,
                            uint32_t flags) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT GetFVF(uint32_t* out) override;
    HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** out) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count) override;
    HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantI(uint32_t start, int32_t* out, uint32_t count) override;
    HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantB(uint32_t start, int32_t* out, uint32_t count) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride) override;
    HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** out, uint32_t* offset,
                            uint32_t* stride) override;
    HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t divider) override;
    HRESULT GetStreamSourceFreq(uint32_t stream, uint32_t* out) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** out) override;
    HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** out) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** out) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantF(uint32_t start, float* out, uint32_t count) override;
    HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantI(uint32_t start, int32_t* out, uint32_t count) override;
    HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantB(uint32_t start, int32_t* out, uint32_t count) override;
    HRESULT DrawRectPatch(uint32_t handle, const float* segments, const D3DRECTPATCH_INFO* info) override;
    HRESULT DrawTriPatch(uint32_t handle, const float* segments, const D3DTRIPATCH_INFO* info) override;
    HRESULT DeletePatch(uint32_t handle) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) override;

protected:
    cKRSoftwareDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DCAPS9& caps,
                               const D3DDISPLAYMODE& desktop);
    virtual ~cKRSoftwareDirect3DDevice9();

private:
    // Checks and completes the parameters (a zero size takes the desktop's in a window).
    HRESULT CompleteParameters(D3DPRESENT_PARAMETERS* parameters) const;
    // Makes the back buffer, the front buffer and the automatic depth surface.
    HRESULT BuildSwapChain(const D3DPRESENT_PARAMETERS& parameters);
    void ReleaseSwapChain();
    // Every state to its default and every binding dropped; targets on the swap chain.
    void ResetState();
    void ReleaseBindings();
    // Makes a standalone surface charged to the budget when in D3DPOOL_DEFAULT.
    HRESULT MakeSurface(const D3DSURFACE_DESC& desc, bool lockable, bool counted, cKRD3DSurface** out);
    // A new texture of either kind in video memory takes its bytes from the budget; the
    // texture is released when they do not fit.
    template <class Texture>
    HRESULT ChargeTexture(Texture* texture, D3DPOOL pool);
    // The same for a vertex or index buffer of length bytes.
    template <class Buffer>
    HRESULT ChargeBuffer(Buffer* buffer, D3DPOOL pool, uint32_t length);
    // The hand-off of every draw.
    HRESULT Draw(const sKRD3DDrawCall& call);
    // The target's pixels inside the viewport (and scissor when enabled).
    RECT ClearArea() const;
    // ProcessVertices' output layout into mProcessOutput: the declaration's stream 0 when
    // there is one, else the vertex format's; false for an element of unknown type.
    bool PrepareProcessOutput(const cKRD3DVertexDeclaration* layout, uint32_t fvf);

    IDirect3D9* mOwner;
    D3DDEVICE_CREATION_PARAMETERS mCreation;
    D3DCAPS9 mCaps;
    D3DDISPLAYMODE mDesktop;
    D3DPRESENT_PARAMETERS mParameters{};
    tKRD3DCore mCore;
    sKRD3DDeviceState mState;
    cKRD3DSurface* mBackBuffer = nullptr;
    cKRD3DSurface* mFrontBuffer = nullptr;
    cKRD3DSurface* mAutoDepth = nullptr;
    cKRD3DSwapChain* mSwapChain = nullptr;
    D3DGAMMARAMP mGamma{};
    bool mInScene = false;
    bool mLost = false;
    bool mCursorShown = false;
    uint32_t mPresentCount = 0;
    sKRD3DCopyCounts mCopyCounts;
    int64_t mReportedMemoryError = 0;
    // ProcessVertices' output layout, kept between calls so that a run of them with one
    // vertex format neither works it out again nor allocates.
    struct sProcessOutput {
        std::vector<D3DVERTEXELEMENT9> elements;
        uint32_t stride = 0;
        uint32_t fvf = 0;  // the vertex format it was made from; 0 when from a declaration
        std::vector<D3DVERTEXELEMENT9> declared;  // the declaration's elements it was made from
        std::vector<sKRVertexInputElement> formatElements;  // the format's, as read
    };
    sProcessOutput mProcessOutput;
};
