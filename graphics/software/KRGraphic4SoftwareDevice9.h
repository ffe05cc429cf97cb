#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/software/KRGraphic4RasterizerKit.h"
#include "graphics/software/KRGraphic4SoftwareResources9.h"
#include "platform/d3d9/D3D9Device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace nKRGraphic4 {

class cSoftwareDirect3D9;

// The layer's own Direct3D device of type D3DDEVTYPE_SW. It owns the colour and depth
// memory, textures and render targets and has the rasterizer kit draw into them; a device
// of the inner Direct3D on the same adapter (the inner device) keeps the rest of the
// pipeline state, processes vertices, and handles the cursor, gamma and presentation to
// the window when the frame is not presented by the kit itself. Single-threaded.
class cSoftwareDevice9 final : public cKRUnknownOf<IDirect3DDevice9> {
public:
    // Checks the parameters, makes the inner device and the kit's surfaces; the failure
    // is returned and nothing is left.
    static HRESULT Create(cSoftwareDirect3D9* direct3D, IDirect3D9* inner, uint32_t adapter, HWND focusWindow,
                          uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out);

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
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
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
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
    HRESULT SetClipPlane(uint32_t, const float*) override { return E_NOTIMPL; }
    HRESULT GetClipPlane(uint32_t, float*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* out) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** out) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** out) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS9*) override { return E_NOTIMPL; }
    HRESULT GetClipStatus(D3DCLIPSTATUS9*) override { return E_NOTIMPL; }
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* out) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* out) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT ValidateDevice(uint32_t* passes) override;
    HRESULT SetPaletteEntries(uint32_t, const PALETTEENTRY*) override { return D3D_OK; }
    HRESULT GetPaletteEntries(uint32_t, PALETTEENTRY*) override { return D3D_OK; }
    HRESULT SetCurrentTexturePalette(uint32_t) override { return D3D_OK; }
    HRESULT GetCurrentTexturePalette(uint32_t*) override { return D3D_OK; }
    HRESULT SetScissorRect(const RECT*) override { return D3D_OK; }
    HRESULT GetScissorRect(RECT*) override { return D3D_OK; }
    HRESULT SetSoftwareVertexProcessing(int32_t software) override { return software ? D3D_OK : E_NOTIMPL; }
    int32_t GetSoftwareVertexProcessing() override { return 1; }
    HRESULT SetNPatchMode(float segments) override { return segments < 1.0f ? D3D_OK : E_NOTIMPL; }
    float GetNPatchMode() override { return 0.0f; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, uint32_t, const void*, uint32_t) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, uint32_t, uint32_t, uint32_t, const void*, uint32_t, const void*,
                                   uint32_t) override {
        return D3D_OK;
    }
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
    HRESULT CreatePixelShader(const uint32_t*, IDirect3DPixelShader9**) override { return E_NOTIMPL; }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return shader ? E_NOTIMPL : D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9** out) override;
    HRESULT SetPixelShaderConstantF(uint32_t, const float*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantF(uint32_t, float*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantI(uint32_t, int32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantB(uint32_t, int32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT DrawRectPatch(uint32_t, const float*, const D3DRECTPATCH_INFO*) override { return E_NOTIMPL; }
    HRESULT DrawTriPatch(uint32_t, const float*, const D3DTRIPATCH_INFO*) override { return E_NOTIMPL; }
    HRESULT DeletePatch(uint32_t) override { return E_NOTIMPL; }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) override;

    // For the device's own objects.
    IDirect3DDevice9* Inner() const { return mInner; }
    cRasterizerKit* Kit() const { return mKit; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return mParameters; }
    cSoftwareDirect3D9* Direct3D() const { return mDirect3D; }
    cSoftwareSurface9* EmbeddedBackBuffer() const { return mBackBuffer; }
    // A surface lock of the embedded back buffer takes the kit's colour rows again when
    // the frame is shown halved.
    void RefreshBackBuffer();
    sSoftwareStateRecord& Record() { return mRecord; }
    sSoftwareChangedFlags& ChangedFlags() { return mChanged; }
    // Runs a local state's handler and stores the value (state-block apply).
    void ApplyLocal(uint32_t slot, uint32_t value);
    // Presents handed to the inner device (frames with rectangles or another window).
    uint32_t InnerPresentCount() const { return mInnerPresents; }
    // Builds the kit's vertex input program from the bound declaration, the stream
    // strides and the stages' coordinate sets when one of them changed (or when forced);
    // false when the kit cannot read the declaration.
    bool BuildInputProgram(bool force);
    // The words of the last program built from a declaration.
    const std::vector<uint32_t>& InputProgram() const { return mProgramWords; }

private:
    cSoftwareDevice9(cSoftwareDirect3D9* direct3D, cRasterizerKit* kit);
    ~cSoftwareDevice9();

    // Parameters: refusals and the window's size for zero sizes.
    HRESULT AdjustParameters(D3DPRESENT_PARAMETERS* parameters) const;
    D3DPRESENT_PARAMETERS InnerParameters(const D3DPRESENT_PARAMETERS& parameters) const;
    uint32_t DepthMode() const;
    bool BuildKitSurfaces();
    void DestroyKitSurfaces();
    void AttachBackBuffer();
    HRESULT FetchInnerBackBuffer();
    void ReleaseAll();
    void ResetViewport(uint32_t width, uint32_t height);
    HRESULT RouteState(int32_t slot, uint32_t stage, uint32_t value, bool* handled);

    // Drawing (the second half of the device).
    bool UploadTextures();
    void PrepareProcessedPath();
    HRESULT ProcessInto(uint32_t first, uint32_t destIndex, uint32_t count);
    // The inner device's output layout for the processed vertex, made on first use: every
    // element, or, for a draw whose stages read no texture and no specular colour, only
    // the position, the diffuse colour and the last coordinate pair (which fixes the
    // vertex size). Null when the inner device refuses it (its vertex format then stands).
    IDirect3DVertexDeclaration9* ProcessedOutput();
    // Whether the kit may read the processed specular colour: it is asked for, or a stage
    // takes it as an argument.
    bool KitReadsSpecular() const;
    HRESULT EnsureProcessedBuffer(uint64_t bytes);
    HRESULT DrawProcessed(uint32_t primitive, uint32_t vertices, const uint16_t* indices, uint32_t minIndex,
                          uint32_t end);
    HRESULT LockStreams(int64_t firstVertex, std::vector<IDirect3DVertexBuffer9*>* locked);
    void UnlockStreams(const std::vector<IDirect3DVertexBuffer9*>& locked);
    void SetKitMatrices();
    // Select, position, two colours, three words for each of two stages, skip and end.
    static constexpr size_t kProcessedProgramWords = 12;
    std::array<uint32_t, kProcessedProgramWords> ProcessedProgram() const;
    // The processed-vertex program for the draw, made again only when which stages have a
    // texture or the stages' coordinate sets changed since it was last made.
    const std::array<uint32_t, kProcessedProgramWords>& CurrentProcessedProgram();

    cSoftwareDirect3D9* mDirect3D;
    cRasterizerKit* mKit;
    IDirect3DDevice9* mInner = nullptr;
    D3DPRESENT_PARAMETERS mParameters{};
    HWND mWindow = nullptr;
    cSoftwareSurface9* mBackBuffer = nullptr;
    cSoftwareSurface9* mAutoDepth = nullptr;
    cKitPresentation* mPresentation = nullptr;
    std::unique_ptr<uint8_t[]> mDepthBlock;
    uint8_t* mDepthStart = nullptr;
    uint32_t mDepthPitch = 0;
    IDirect3DSurface9* mInnerBackBuffer = nullptr;
    void (*mConverter)(uint8_t*, int32_t, int32_t, uint32_t, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t,
                       uint32_t) = nullptr;
    cSoftwareSurface9* mRenderTarget = nullptr;
    cSoftwareSurface9* mDepthSurface = nullptr;
    sSoftwareStateRecord mRecord;
    sSoftwareChangedFlags mChanged;
    std::array<bool, 3> mMatrixDirty{true, true, true};
    bool mProgramDirty = true;
    std::array<bool, 2> mStageMarked{true, true};
    uint32_t mFVF = 0;
    bool mFVFKnown = true;
    uint32_t mProgramCoordSets[2] = {0, 1};
    uint32_t mProcessedSets[2] = {0, 1};
    // CurrentProcessedProgram's words and what they were made from: stage 0 textured,
    // stage 1 textured, and the two coordinate sets; empty until first made.
    std::array<uint32_t, kProcessedProgramWords> mProcessedWords{};
    std::array<uint32_t, 4> mProcessedWordsFrom{};
    bool mProcessedWordsMade = false;
    std::array<uint32_t, sSoftwareStateRecord::kStreams> mProgramStrides{};
    cSoftwareVertexDeclaration9* mProgramDeclaration = nullptr;
    IDirect3DVertexBuffer9* mProcessed = nullptr;
    uint32_t mProcessedBytes = 0;
    // ProcessedOutput's two layouts: every element, and the lean one.
    std::array<IDirect3DVertexDeclaration9*, 2> mProcessedOutputs{};
    cSoftwareStateBlock9* mInitialBlock = nullptr;
    cSoftwareStateBlock9* mRecording = nullptr;
    bool mInnerRecording = false;
    uint32_t mInnerPresents = 0;
    std::vector<uint32_t> mProgramWords;
};

}  // namespace nKRGraphic4
