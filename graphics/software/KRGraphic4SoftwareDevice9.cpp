/*
 * Implements a Direct3D 9 device that sits on an inner device and a software rasterizer kit.
 * Setters write into mRecord, flag the change in mChanged and pass the value to the kit, the inner
 * device or both, while dirty flags postpone costlier work such as rebuilding the vertex input
 * program. Colour lives in the kit's presentation and depth in a block the device owns; two
 * surface objects are attached to that memory and attached again when it is replaced. Present
 * shows the frame through the kit, or copies it into the inner back buffer when a rectangle,
 * window or dirty region is given. Create needs the inner device before the kit surfaces, because
 * binding a target also sets the inner viewport. Reset restores the state block captured at the
 * end of Create and then binds the default targets.
 */
#include "graphics/software/KRGraphic4SoftwareDevice9.h"

#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "platform/SystemInfo.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/D3DXSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nKRGraphic4 {

namespace {

constexpr uint32_t kDepthAlignment = 1024;
constexpr uint32_t kHalvedFrame = 0x1, kHalvedVerticallyOnly = 0x8000;
// The position in this array is also the index into mRecord.matrices, mMatrixDirty and
// mChanged.matrices, so its order must match theirs.
constexpr D3DTRANSFORMSTATETYPE kTransforms[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};

// Gives -1 for a transform the record does not hold, such as a texture matrix; the callers then
// leave it to the inner device alone.
int32_t MatrixIndex(D3DTRANSFORMSTATETYPE state) {
    for (int32_t i = 0; i < 3; ++i)
        if (kTransforms[i] == state) return i;
    return -1;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Shared tail of the getters: the caller receives a reference of its own and must release it. A
// null object is still a success with a null result, so getters that owe D3DERR_NOTFOUND test for
// null before calling this.
template <class T, class I>
HRESULT Answer(T* object, I** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = object;
    if (object) object->AddRef();
    return D3D_OK;
}

}  // namespace

// ---- creation and life ----

cSoftwareDevice9::cSoftwareDevice9(cSoftwareDirect3D9* direct3D, cRasterizerKit* kit)
    : cKRUnknownOf<IDirect3DDevice9>(kSoftwareCreatorReference), mDirect3D(direct3D), mKit(kit) {
    // The device keeps its parent alive; the destructor gives this reference back as its last
    // step.
    mDirect3D->AddRef();
    for (D3DMATRIX& m : mRecord.matrices) m = Identity();
}

// Fills in a zero width or height from the client area of mWindow, each on its own: a request of 0
// x 480 in an 800 x 600 window becomes 800 x 480. It fails when a size is still zero afterwards,
// as with no present target. It edits the structure in place, so Create and Reset hand it copies,
// and mWindow has to be set first.
HRESULT cSoftwareDevice9::AdjustParameters(D3DPRESENT_PARAMETERS* p) const {
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE || p->BackBufferCount > 1) return D3DERR_NOTAVAILABLE;
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
        uint32_t width = 0, height = 0;
        cIKRD3DPresentTarget* target = KRD3DGetPresentTarget();
        if (target) target->GetClientSize(mWindow, &width, &height);
        if (p->BackBufferWidth == 0) p->BackBufferWidth = width;
        if (p->BackBufferHeight == 0) p->BackBufferHeight = height;
    }
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The inner device gets no depth buffer, since depth is kept in the device's own block, and the
// depth discard flag goes with it. Its back buffer must be lockable because Present writes
// converted pixels into it through LockRect.
D3DPRESENT_PARAMETERS cSoftwareDevice9::InnerParameters(const D3DPRESENT_PARAMETERS& parameters) const {
    D3DPRESENT_PARAMETERS inner = parameters;
    inner.EnableAutoDepthStencil = 0;
    inner.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    inner.Flags = (inner.Flags & ~D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) | D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return inner;
}

// Builds the device step by step, each step running only if the ones before it succeeded. The
// caller's parameters are read but not changed, and out is written only on full success.
HRESULT cSoftwareDevice9::Create(cSoftwareDirect3D9* direct3D, IDirect3D9* inner, uint32_t adapter, HWND focusWindow,
                                 uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) {
    auto* device = new (std::nothrow) cSoftwareDevice9(direct3D, direct3D ? cRasterizerKit::Start() : nullptr);
    if (!device) return E_OUTOFMEMORY;
    device->mWindow = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    device->mParameters = *parameters;
    HRESULT result = device->AdjustParameters(&device->mParameters);
    if (KRD3DSucceeded(result)) {
        D3DPRESENT_PARAMETERS innerParameters = device->InnerParameters(device->mParameters);
        result = inner->CreateDevice(adapter, D3DDEVTYPE_HAL, focusWindow,
                                     behaviorFlags | D3DCREATE_DISABLE_DRIVER_MANAGEMENT, &innerParameters,
                                     &device->mInner);
    }
    if (KRD3DSucceeded(result)) {
        device->mRecord.viewport.MinZ = 0.0f;
        device->mRecord.viewport.MaxZ = 1.0f;
        // Comes after CreateDevice because BuildKitSurfaces binds the render target, which sets
        // the viewport on mInner as well.
        result = device->BuildKitSurfaces() ? D3D_OK : E_OUTOFMEMORY;
    }
    if (KRD3DSucceeded(result)) result = device->FetchInnerBackBuffer();
    if (KRD3DSucceeded(result)) {
        // The record starts with the default of each slot, so the getters can answer for a mapped
        // state that has not been set yet.
        device->mKit->ResetTranslator();
        for (uint32_t slot = 0; slot < kKitSlotCount; ++slot) device->mRecord.local[slot] = device->mKit->DefaultValue(slot);
        // Captured last, when targets, viewport and defaults are in place: this is the state that
        // Reset applies again.
        device->mInitialBlock = new (std::nothrow) cSoftwareStateBlock9(device, nullptr);
        result = device->mInitialBlock ? device->mInitialBlock->Capture() : E_OUTOFMEMORY;
    }
    // Dropping the creator's reference is the whole clean-up. Release copes with a missing inner
    // device, and the destructor tests for the parts that were not built.
    if (KRD3DFailed(result)) {
        device->Release();
        return result;
    }
    *out = device;
    return D3D_OK;
}

// Must agree with the format BuildKitSurfaces gives the depth surface: without an automatic depth
// buffer that is D3DFMT_D24X8, hence the 32-bit mode here.
uint32_t cSoftwareDevice9::DepthMode() const {
    if (!mParameters.EnableAutoDepthStencil) return kKitDepth32;
    if (mParameters.AutoDepthStencilFormat == D3DFMT_D24S8) return kKitDepth32Stencil;
    return SoftwareDepthBytes(mParameters.AutoDepthStencilFormat) == 2 ? kKitDepth16 : kKitDepth32;
}

// Frees the memory but leaves mBackBuffer and mAutoDepth attached to it, and the kit's targets as
// they were. Reset therefore clears the targets first, and BuildKitSurfaces attaches the surfaces
// again.
void cSoftwareDevice9::DestroyKitSurfaces() {
    if (mPresentation) mKit->Destroy(mPresentation);
    mPresentation = nullptr;
    mDepthBlock.reset();
    mDepthStart = nullptr;
}

// Replaces the presentation and the depth block with ones of the size in mParameters, then binds
// them as the current targets. On false the device may have no targets, so Create gives up and
// Reset answers D3DERR_DEVICELOST.
bool cSoftwareDevice9::BuildKitSurfaces() {
    const uint32_t mode = DepthMode();
    DestroyKitSurfaces();
    const uint32_t width = mParameters.BackBufferWidth, height = mParameters.BackBufferHeight;
    mPresentation = mKit->CreatePresentation(mWindow, width, height, 0);
    if (!mPresentation) return false;
    // The depth rows start at the colour rows' address less 8, modulo 1024, into their
    // block, so colour and depth of a pixel never share a cache set; sized in 64 bits
    // with the offset's slack.
    const uint32_t bytes = mode == kKitDepth16 ? 2 : 4;
    const uint64_t pitch = uint64_t(width) * bytes;
    // For 800 x 600 with 4-byte depth the pitch is 3200 and the size 3200 x 600 + 1024 = 1921024
    // bytes. In 32 bits a huge width times height could wrap to a small number and pass the limit
    // below.
    const uint64_t size = pitch * height + kDepthAlignment;
    // The block is zero-filled. A size above 4 GiB gives a null pointer, so it takes the same way
    // out as a failed allocation.
    mDepthBlock.reset(size <= (uint64_t(1) << 32) ? new (std::nothrow) uint8_t[size_t(size)]() : nullptr);
    if (!mDepthBlock) {
        DestroyKitSurfaces();
        return false;
    }
    // Colour() answers null unless the presentation is acquired, so its address has to be read
    // between Acquire and Release.
    mKit->Acquire(mPresentation, true);
    const auto colourAddress = reinterpret_cast<uintptr_t>(mPresentation->Colour());
    mKit->Release(mPresentation);
    // The offset is at most 1023, which the 1024 extra bytes cover. A colour address that is a
    // multiple of 1024 gives 1016, and one 16 bytes past such a multiple gives 8.
    mDepthStart = mDepthBlock.get() + (colourAddress - 8) % kDepthAlignment;
    mDepthPitch = uint32_t(pitch);
    mKit->SetSetupValues(-1, 1, 0);

    // The two surface objects are made once and only attached anew on later rebuilds, so the
    // pointers held in the device stay valid across Reset.
    if (!mBackBuffer) mBackBuffer = cSoftwareSurface9::CreateEmbedded(this);
    if (!mAutoDepth) mAutoDepth = cSoftwareSurface9::CreateEmbedded(this);
    if (!mBackBuffer || !mAutoDepth) return false;
    AttachBackBuffer();
    // Without an automatic depth buffer the surface is still attached, as D24X8, but it is not
    // bound below.
    const D3DFORMAT depthFormat = mParameters.EnableAutoDepthStencil ? mParameters.AutoDepthStencilFormat : D3DFMT_D24X8;
    mAutoDepth->Attach(mDepthStart, mDepthPitch,
                       {depthFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                        width, height},
                       bytes);
    // Null selects the back buffer. This has to follow AttachBackBuffer, since a surface without
    // memory is refused, and precede the depth call, which takes the viewport size from the bound
    // render target.
    SetRenderTarget(0, nullptr);
    SetDepthStencilSurface(mParameters.EnableAutoDepthStencil ? mAutoDepth : nullptr);
    return true;
}

// Reads address, pitch and size from the presentation again, so the surface follows whatever the
// presentation holds now. The rows are 32-bit whatever was asked for; a requested format other
// than A8R8G8B8 is reported as X8R8G8B8.
void cSoftwareDevice9::AttachBackBuffer() {
    mKit->Acquire(mPresentation, true);
    const D3DFORMAT format = mParameters.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    mBackBuffer->Attach(mPresentation->Colour(), mPresentation->Pitch(),
                        {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                         mPresentation->Width(), mPresentation->Height()},
                        4);
    mKit->Release(mPresentation);
}

// Matters only for a halved frame; otherwise the surface stays as last attached. When the back
// buffer is the render target, the kit must be told too, as it holds the raw address and not the
// surface.
void cSoftwareDevice9::RefreshBackBuffer() {
    if (!mPresentation || !(mPresentation->Flags() & kHalvedFrame)) return;
    AttachBackBuffer();
    if (mRenderTarget == mBackBuffer) {
        mKit->SetColourTarget(mBackBuffer->Data(), mBackBuffer->Pitch(), mBackBuffer->Desc().Width,
                              mBackBuffer->Desc().Height);
        // The record keeps the viewport as the program set it, so passing it in again works out
        // the halving afresh instead of halving an already halved rectangle.
        SetViewport(&mRecord.viewport);
    }
}

// Takes the inner back buffer and picks the routine that turns 32-bit pixels into its format. An
// unlisted format, or a failed GetDesc, leaves mConverter null and still succeeds: Present then
// skips the copying path.
HRESULT cSoftwareDevice9::FetchInnerBackBuffer() {
    if (mInnerBackBuffer) mInnerBackBuffer->Release();
    mInnerBackBuffer = nullptr;
    mConverter = nullptr;
    const HRESULT result = mInner->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &mInnerBackBuffer);
    if (KRD3DFailed(result)) return result;
    D3DSURFACE_DESC desc;
    if (KRD3DFailed(mInnerBackBuffer->GetDesc(&desc))) return D3D_OK;
    switch (desc.Format) {
    case D3DFMT_R8G8B8: mConverter = &KitConvertTo24; break;
    case D3DFMT_R5G6B5: mConverter = &KitConvertTo16; break;
    case D3DFMT_X1R5G5B5:
    // The formats with and without alpha share one bit layout for the colours, so one routine
    // serves both.
    case D3DFMT_A1R5G5B5: mConverter = &KitConvertTo15; break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: mConverter = &KitCopyRect; break;
    default: break;
    }
    return D3D_OK;
}

// Drops the references held in the record, the targets, the state blocks and the helper objects,
// clearing each pointer as it goes. The embedded surfaces, the kit's memory and the parent are
// left to the destructor.
void cSoftwareDevice9::ReleaseAll() {
    for (auto& texture : mRecord.textures) SoftwareRebind<IDirect3DBaseTexture9>(texture, nullptr);
    for (auto& stream : mRecord.streams) SoftwareRebind<cSoftwareVertexBuffer9>(stream.buffer, nullptr);
    SoftwareRebind<cSoftwareIndexBuffer9>(mRecord.indices, nullptr);
    SoftwareRebind<cSoftwareVertexDeclaration9>(mRecord.declaration, nullptr);
    SoftwareRebind<IDirect3DVertexShader9>(mRecord.vertexShader, nullptr);
    SoftwareRebind<cSoftwareSurface9>(mRenderTarget, nullptr);
    SoftwareRebind<cSoftwareSurface9>(mDepthSurface, nullptr);
    SoftwareRebind<cSoftwareVertexDeclaration9>(mProgramDeclaration, nullptr);
    if (mInitialBlock) mInitialBlock->Release();
    mInitialBlock = nullptr;
    if (mRecording) mRecording->Release();
    mRecording = nullptr;
    if (mInnerBackBuffer) mInnerBackBuffer->Release();
    mInnerBackBuffer = nullptr;
    if (mProcessed) mProcessed->Release();
    mProcessed = nullptr;
    for (IDirect3DVertexDeclaration9*& output : mProcessedOutputs) {
        if (output) output->Release();
        output = nullptr;
    }
}

cSoftwareDevice9::~cSoftwareDevice9() {
    ReleaseAll();
    if (mKit) {
        // The kit belongs to the process and outlives this device, so its raw texture and stream
        // pointers have to be cleared here.
        for (uint32_t stage = 0; stage < 2; ++stage) mKit->ClearTextureStage(stage);
        for (uint32_t s = 0; s < kD3DStreamCount; ++s) mKit->SetStreamPointer(s, nullptr, 0);
        // The kit must let go of the depth rows before DestroyKitSurfaces frees them.
        mKit->SetDepthTarget(nullptr, 0, kKitDepth32, 0, 0);
        DestroyKitSurfaces();
    }
    // The embedded surfaces are ended by Destroy, not by a released reference, and only after the
    // kit's memory is gone.
    if (mBackBuffer) mBackBuffer->Destroy();
    if (mAutoDepth) mAutoDepth->Destroy();
    if (mDirect3D) mDirect3D->Release();
}

HRESULT cSoftwareDevice9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// The inner device's count moves with ours and drops after ours, which may destroy us.
uint32_t cSoftwareDevice9::AddRef() {
    // mInner is null until Create has made it. A reference taken on this device before then would
    // not be mirrored, yet a later Release would take one from the inner device.
    if (mInner) mInner->AddRef();
    return cKRUnknownOf<IDirect3DDevice9>::AddRef();
}

uint32_t cSoftwareDevice9::Release() {
    // Copied to a local because the base Release may delete this object, after which the member
    // cannot be read. The destructor still releases objects of the inner device, such as its back
    // buffer, so the inner count has to drop last.
    IDirect3DDevice9* inner = mInner;
    const uint32_t count = cKRUnknownOf<IDirect3DDevice9>::Release();
    if (inner) inner->Release();
    return count;
}

// ---- passed to the inner device ----

HRESULT cSoftwareDevice9::TestCooperativeLevel() { return mInner->TestCooperativeLevel(); }
HRESULT cSoftwareDevice9::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* out) {
    return mInner->GetDisplayMode(swapChain, out);
}
void cSoftwareDevice9::SetCursorPosition(int32_t x, int32_t y, uint32_t flags) { mInner->SetCursorPosition(x, y, flags); }
int32_t cSoftwareDevice9::ShowCursor(int32_t show) { return mInner->ShowCursor(show); }
HRESULT cSoftwareDevice9::GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* out) {
    return mInner->GetRasterStatus(swapChain, out);
}
HRESULT cSoftwareDevice9::SetDialogBoxMode(int32_t enable) { return mInner->SetDialogBoxMode(enable); }
void cSoftwareDevice9::SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) {
    mInner->SetGammaRamp(swapChain, flags, ramp);
}
void cSoftwareDevice9::GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* out) { mInner->GetGammaRamp(swapChain, out); }
HRESULT cSoftwareDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) {
    return mInner->GetTransform(state, out);
}
HRESULT cSoftwareDevice9::SetMaterial(const D3DMATERIAL9* material) { return mInner->SetMaterial(material); }
HRESULT cSoftwareDevice9::GetMaterial(D3DMATERIAL9* out) { return mInner->GetMaterial(out); }
HRESULT cSoftwareDevice9::SetLight(uint32_t index, const D3DLIGHT9* light) { return mInner->SetLight(index, light); }
HRESULT cSoftwareDevice9::GetLight(uint32_t index, D3DLIGHT9* out) { return mInner->GetLight(index, out); }
HRESULT cSoftwareDevice9::LightEnable(uint32_t index, int32_t enable) { return mInner->LightEnable(index, enable); }
HRESULT cSoftwareDevice9::GetLightEnable(uint32_t index, int32_t* out) { return mInner->GetLightEnable(index, out); }
// Shaders are the inner device's own objects, with no wrapper, so SetVertexShader can pass them on
// as they are, unlike buffers and declarations.
HRESULT cSoftwareDevice9::CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) {
    return mInner->CreateVertexShader(function, out);
}
HRESULT cSoftwareDevice9::GetVertexShader(IDirect3DVertexShader9** out) { return mInner->GetVertexShader(out); }
HRESULT cSoftwareDevice9::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return mInner->SetVertexShaderConstantF(start, data, count);
}
HRESULT cSoftwareDevice9::GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count) {
    return mInner->GetVertexShaderConstantF(start, out, count);
}
HRESULT cSoftwareDevice9::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
    return mInner->SetVertexShaderConstantI(start, data, count);
}
HRESULT cSoftwareDevice9::GetVertexShaderConstantI(uint32_t start, int32_t* out, uint32_t count) {
    return mInner->GetVertexShaderConstantI(start, out, count);
}
HRESULT cSoftwareDevice9::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    return mInner->SetVertexShaderConstantB(start, data, count);
}
HRESULT cSoftwareDevice9::GetVertexShaderConstantB(uint32_t start, int32_t* out, uint32_t count) {
    return mInner->GetVertexShaderConstantB(start, out, count);
}
HRESULT cSoftwareDevice9::SetStreamSourceFreq(uint32_t stream, uint32_t divider) {
    return mInner->SetStreamSourceFreq(stream, divider);
}
HRESULT cSoftwareDevice9::GetStreamSourceFreq(uint32_t stream, uint32_t* out) {
    return mInner->GetStreamSourceFreq(stream, out);
}
HRESULT cSoftwareDevice9::EvictManagedResources() {
    mInner->EvictManagedResources();
    return D3D_OK;
}

// The inner device knows only its own objects, so both wrappers are opened first. A destination
// that is not one of this device's buffers is refused; a declaration of another kind is passed as
// null.
HRESULT cSoftwareDevice9::ProcessVertices(uint32_t sourceStart, uint32_t destIndex, uint32_t vertexCount,
                                          IDirect3DVertexBuffer9* dest, IDirect3DVertexDeclaration9* declaration,
                                          uint32_t flags) {
    auto* buffer = dynamic_cast<cSoftwareVertexBuffer9*>(dest);
    auto* layout = dynamic_cast<cSoftwareVertexDeclaration9*>(declaration);
    if (!buffer) return D3DERR_INVALIDCALL;
    return mInner->ProcessVertices(sourceStart, destIndex, vertexCount, buffer->Inner(),
                                   layout ? layout->Inner() : nullptr, flags);
}

// ---- fixed answers ----

uint32_t cSoftwareDevice9::GetAvailableTextureMem() {
    platform::PhysicalMemory memory;
    if (!platform::ReadPhysicalMemory(memory)) return 0;
    constexpr uint64_t kMegabyte = uint64_t(1) << 20;
    // Adding half a megabyte before the division rounds to the nearest one: 1000000000 bytes
    // become 954 MB, or 1000341504 bytes. The limit below comes to 4095 MB.
    const uint64_t whole = (memory.totalBytes + 512 * 1024) / kMegabyte * kMegabyte;
    // The answer is a 32-bit count of bytes: the largest whole number of megabytes it holds.
    return uint32_t(std::min<uint64_t>(whole, 0xFFFFFFFFu / kMegabyte * kMegabyte));
}

HRESULT cSoftwareDevice9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareDevice9::GetFrontBufferData(uint32_t, IDirect3DSurface9*) { return D3D_OK; }
HRESULT cSoftwareDevice9::ColorFill(IDirect3DSurface9*, const RECT*, uint32_t) { return D3D_OK; }

HRESULT cSoftwareDevice9::GetPixelShader(IDirect3DPixelShader9** out) {
    if (out) *out = nullptr;
    return D3D_OK;
}

// D3DERR_NOTAVAILABLE is how Direct3D 9 says that a query type is unsupported, so a program that
// probes for queries learns there are none.
HRESULT cSoftwareDevice9::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** out) {
    if (out) *out = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT cSoftwareDevice9::CreateVolumeTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, D3DFORMAT, D3DPOOL,
                                              IDirect3DVolumeTexture9** out, void**) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareDevice9::CreateCubeTexture(uint32_t, uint32_t, uint32_t, D3DFORMAT, D3DPOOL,
                                            IDirect3DCubeTexture9** out, void**) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareDevice9::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// ---- device-level work ----

HRESULT cSoftwareDevice9::GetDirect3D(IDirect3D9** out) { return Answer(mDirect3D, out); }

// Asks the parent and not the inner device, so the device and its Direct3D object report the same
// capabilities.
HRESULT cSoftwareDevice9::GetDeviceCaps(D3DCAPS9* out) { return mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, out); }

HRESULT cSoftwareDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) {
    if (!out) return D3DERR_INVALIDCALL;
    const HRESULT result = mInner->GetCreationParameters(out);
    // The inner device was created as a HAL device; callers are told that this one renders in
    // software.
    out->DeviceType = D3DDEVTYPE_SW;
    return result;
}

// The bitmap may be one of this layer's software surfaces, which the inner device cannot take. Its
// pixels are therefore copied, unscaled and without a colour key, into an A8R8G8B8 scratch surface
// that the inner device made.
HRESULT cSoftwareDevice9::SetCursorProperties(uint32_t x, uint32_t y, IDirect3DSurface9* bitmap) {
    if (!bitmap) return mInner->SetCursorProperties(x, y, nullptr);
    D3DSURFACE_DESC desc;
    HRESULT result = bitmap->GetDesc(&desc);
    if (KRD3DFailed(result)) return result;
    IDirect3DSurface9* scratch = nullptr;
    result = mInner->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &scratch,
                                                 nullptr);
    if (KRD3DFailed(result)) return result;
    result = D3DXLoadSurfaceFromSurface(scratch, nullptr, nullptr, bitmap, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    if (KRD3DSucceeded(result)) result = mInner->SetCursorProperties(x, y, scratch);
    scratch->Release();
    return result;
}

HRESULT cSoftwareDevice9::GetSwapChain(uint32_t index, IDirect3DSwapChain9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    IDirect3DSwapChain9* inner = nullptr;
    const HRESULT result = mInner->GetSwapChain(index, &inner);
    if (KRD3DFailed(result)) return result;
    *out = new (std::nothrow) cSoftwareSwapChain9(this, inner);
    if (!*out) {
        inner->Release();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT cSoftwareDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS wanted = *parameters;
    // Set before AdjustParameters, which measures this window when a size is zero.
    if (wanted.hDeviceWindow) mWindow = wanted.hDeviceWindow;
    const HRESULT refused = AdjustParameters(&wanted);
    if (KRD3DFailed(refused)) return refused;
    // The kit's memory depends on the size and the depth settings alone; if these are unchanged,
    // the presentation and the depth block are kept.
    const bool rebuild = wanted.BackBufferWidth != mParameters.BackBufferWidth ||
                         wanted.BackBufferHeight != mParameters.BackBufferHeight ||
                         wanted.EnableAutoDepthStencil != mParameters.EnableAutoDepthStencil ||
                         wanted.AutoDepthStencilFormat != mParameters.AutoDepthStencilFormat;
    mParameters = wanted;
    if (!wanted.hDeviceWindow) mParameters.hDeviceWindow = mWindow;
    if (rebuild) {
        // The targets must not outlive their memory.
        SoftwareRebind<cSoftwareSurface9>(mRenderTarget, nullptr);
        SoftwareRebind<cSoftwareSurface9>(mDepthSurface, nullptr);
        mKit->SetColourTarget(nullptr, 0, 0, 0);
        mKit->SetDepthTarget(nullptr, 0, kKitDepth32, 0, 0);
        if (!BuildKitSurfaces()) return D3DERR_DEVICELOST;
    }
    // Direct3D 9 refuses to reset a device while references to its back buffers are held, so this
    // one is given up first and fetched again afterwards.
    if (mInnerBackBuffer) mInnerBackBuffer->Release();
    mInnerBackBuffer = nullptr;
    D3DPRESENT_PARAMETERS inner = InnerParameters(mParameters);
    const HRESULT result = mInner->Reset(&inner);
    // After a failed inner reset mInnerBackBuffer stays null, and Present skips the copying path
    // until a later Reset succeeds.
    if (KRD3DSucceeded(result)) FetchInnerBackBuffer();
    if (mInitialBlock) mInitialBlock->Apply();
    // Bound after the initial block is applied, so that the default targets and a viewport of the
    // current size have the last word over what the block puts back.
    SetRenderTarget(0, nullptr);
    SetDepthStencilSurface(mParameters.EnableAutoDepthStencil ? mAutoDepth : nullptr);
    return result;
}

// With no arguments the kit shows its own frame. Otherwise the frame is converted into the inner
// back buffer and the inner device deals with the rectangles, window and region. Without a
// converter or an inner back buffer nothing is shown, and the answer is D3D_OK.
HRESULT cSoftwareDevice9::Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) {
    HRESULT result = D3D_OK;
    if (!source && !dest && !destWindow && !dirty) {
        mKit->Present(mPresentation);
    } else if (mConverter && mInnerBackBuffer) {
        D3DLOCKED_RECT locked;
        result = mInnerBackBuffer->LockRect(&locked, nullptr, 0);
        if (KRD3DSucceeded(result)) {
            D3DSURFACE_DESC desc;
            mInnerBackBuffer->GetDesc(&desc);
            mKit->Acquire(mPresentation, true);
            // The two buffers can differ in size, and the smaller extent on each axis keeps the
            // copy inside both: 800 x 600 into 640 x 480 copies the top left 640 x 480 without
            // scaling.
            const uint32_t width = std::min(desc.Width, mPresentation->Width());
            const uint32_t height = std::min(desc.Height, mPresentation->Height());
            mConverter(static_cast<uint8_t*>(locked.pBits), 0, 0, uint32_t(locked.Pitch), mPresentation->Colour(), 0, 0,
                       width, height, mPresentation->Pitch());
            mKit->Release(mPresentation);
            mInnerBackBuffer->UnlockRect();
            ++mInnerPresents;
            result = mInner->Present(source, dest, destWindow, dirty);
        }
    }
    // Both paths end here: the surface takes up the presentation's current memory, and the kit is
    // given the address again if it draws into the back buffer.
    AttachBackBuffer();
    if (mRenderTarget == mBackBuffer) {
        mKit->SetColourTarget(mBackBuffer->Data(), mBackBuffer->Pitch(), mBackBuffer->Desc().Width,
                              mBackBuffer->Desc().Height);
        SetViewport(&mRecord.viewport);
    }
    return result;
}

HRESULT cSoftwareDevice9::GetBackBuffer(uint32_t, uint32_t, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
    return Answer(mBackBuffer, out);
}

void cSoftwareDevice9::ResetViewport(uint32_t width, uint32_t height) {
    const D3DVIEWPORT9 whole{0, 0, width, height, 0.0f, 1.0f};
    SetViewport(&whole);
}

// Null means the back buffer. The kit draws 32-bit pixels only, so a surface of another pixel
// size, without memory or of a foreign class is refused before any state changes. On success the
// viewport becomes the whole target, so callers set their own viewport afterwards.
HRESULT cSoftwareDevice9::SetRenderTarget(uint32_t, IDirect3DSurface9* targetInterface) {
    cSoftwareSurface9* target = targetInterface ? dynamic_cast<cSoftwareSurface9*>(targetInterface) : mBackBuffer;
    if (!target || target->BytesPerPixel() != 4 || !target->Data()) return D3DERR_INVALIDCALL;
    SoftwareRebind(mRenderTarget, target);
    mKit->SetColourTarget(target->Data(), target->Pitch(), target->Desc().Width, target->Desc().Height);
    ResetViewport(target->Desc().Width, target->Desc().Height);
    return D3D_OK;
}

HRESULT cSoftwareDevice9::GetRenderTarget(uint32_t, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    return mRenderTarget ? Answer(mRenderTarget, out) : D3DERR_NOTFOUND;
}

// Null turns the depth buffer off. The mode is chosen from the format by the same rule as in
// DepthMode, and a surface of a foreign class is refused with the old one still bound.
HRESULT cSoftwareDevice9::SetDepthStencilSurface(IDirect3DSurface9* surfaceInterface) {
    auto* surface = surfaceInterface ? dynamic_cast<cSoftwareSurface9*>(surfaceInterface) : nullptr;
    if (surfaceInterface && !surface) return D3DERR_INVALIDCALL;
    SoftwareRebind(mDepthSurface, surface);
    if (surface) {
        const D3DFORMAT format = surface->Desc().Format;
        const uint32_t mode = format == D3DFMT_D24S8 ? kKitDepth32Stencil
                              : SoftwareDepthBytes(format) == 2 ? kKitDepth16
                                                                : kKitDepth32;
        mKit->SetDepthTarget(surface->Data(), surface->Pitch(), mode, surface->Desc().Width, surface->Desc().Height);
    } else {
        mKit->SetDepthTarget(nullptr, 0, kKitDepth32, 0, 0);
    }
    // Binding a depth surface also sets the viewport back to the whole render target, so one set
    // earlier is lost. During a rebuild there may be no target yet.
    if (mRenderTarget) ResetViewport(mRenderTarget->Desc().Width, mRenderTarget->Desc().Height);
    return D3D_OK;
}

HRESULT cSoftwareDevice9::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    return mDepthSurface ? Answer(mDepthSurface, out) : D3DERR_NOTFOUND;
}

HRESULT cSoftwareDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    // Only this copy is scaled; the record and the inner device receive the caller's rectangle.
    // With flags 0x1 a 640 x 480 viewport reaches the kit as 320 x 240, with 0x8001 as 640 x 240.
    // While the presentation is busy nothing is halved.
    D3DVIEWPORT9 kit = *viewport;
    if (mRenderTarget == mBackBuffer && mPresentation && (mPresentation->Flags() & kHalvedFrame) &&
        !mPresentation->Busy()) {
        kit.Y /= 2;
        kit.Height /= 2;
        if (!(mPresentation->Flags() & kHalvedVerticallyOnly)) {
            kit.X /= 2;
            kit.Width /= 2;
        }
    }
    mKit->SetViewport(kit.X, kit.Y, kit.Width, kit.Height);
    mKit->SetDepthRange(kit.MinZ, kit.MaxZ);
    mRecord.viewport = *viewport;
    mChanged.viewport = true;
    // Processed vertices come out in the inner device's viewport; a viewport the inner
    // back buffer cannot hold keeps the inner device's last one.
    mInner->SetViewport(viewport);
    return D3D_OK;
}

HRESULT cSoftwareDevice9::GetViewport(D3DVIEWPORT9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mRecord.viewport;
    return D3D_OK;
}

HRESULT cSoftwareDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    const int32_t index = MatrixIndex(state);
    if (index >= 0) {
        mRecord.matrices[size_t(index)] = *matrix;
        // The matrix is only marked for the kit here, so several changes between draws need not
        // each reach it. The inner device, which processes vertices, gets it at once.
        mMatrixDirty[size_t(index)] = true;
        mChanged.matrices[size_t(index)] = true;
    }
    return mInner->SetTransform(state, matrix);
}

// The inner device does the multiplication and the product is read back, which keeps the record
// equal to the inner matrix.
HRESULT cSoftwareDevice9::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const HRESULT result = mInner->MultiplyTransform(state, matrix);
    if (KRD3DFailed(result)) return result;
    const int32_t index = MatrixIndex(state);
    if (index >= 0) {
        mInner->GetTransform(state, &mRecord.matrices[size_t(index)]);
        mMatrixDirty[size_t(index)] = true;
        mChanged.matrices[size_t(index)] = true;
    }
    return D3D_OK;
}

// ---- state routing ----

void cSoftwareDevice9::ApplyLocal(uint32_t slot, uint32_t value) {
    if (slot >= kKitSlotCount) return;
    // Slots 0-21 are render states, and each stage has 14 after them: 22-35 for stage 0, 36-49 for
    // stage 1 and 50-63 for stage 2. Render states count as stage 0.
    const uint32_t stage = slot < 36 ? 0 : slot < 50 ? 1 : 2;
    mRecord.local[slot] = value;
    mChanged.local[slot] = true;
    mKit->RunHandler(slot, value, stage);
    // The coordinate index (slots 28, 42 and 56) decides which texture coordinates the input
    // program reads, so a change calls for a new program. The first test is needed because the
    // subtraction is unsigned: render slot 10 would wrap and also leave a remainder of 6.
    if (slot >= kKitRenderSlots && (slot - kKitRenderSlots) % kKitStageSlots == kKitStageCoordIndexSlot)
        mProgramDirty = true;
}

// Records the value and runs the kit's handler. The caller forwards the state to the inner device
// unless handled comes back true; a state without a slot leaves it false and is not recorded here.
HRESULT cSoftwareDevice9::RouteState(int32_t slot, uint32_t stage, uint32_t value, bool* handled) {
    *handled = false;
    if (slot == kKitNoSlot) return D3D_OK;
    mRecord.local[size_t(slot)] = value;
    mChanged.local[size_t(slot)] = true;
    if ((uint32_t(slot) - kKitRenderSlots) % kKitStageSlots == kKitStageCoordIndexSlot && uint32_t(slot) >= kKitRenderSlots)
        mProgramDirty = true;
    *handled = !mKit->RunHandler(uint32_t(slot), value, stage);
    return D3D_OK;
}

HRESULT cSoftwareDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    bool handled;
    RouteState(mKit->MapRenderState(state), 0, value, &handled);
    return handled ? D3D_OK : mInner->SetRenderState(state, value);
}

HRESULT cSoftwareDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* out) {
    if (!out) return D3DERR_INVALIDCALL;
    const int32_t slot = mKit->MapRenderState(state);
    // A mapped state is answered from the record, since the inner device may not have been given
    // it.
    if (slot == kKitNoSlot) return mInner->GetRenderState(state, out);
    *out = mRecord.local[size_t(slot)];
    return D3D_OK;
}

HRESULT cSoftwareDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    // The local slots cover stages 0 to 2; higher ones are accepted and ignored.
    if (stage > 2) return D3D_OK;
    bool handled;
    RouteState(mKit->MapStageState(stage, type), stage, value, &handled);
    return handled ? D3D_OK : mInner->SetTextureStageState(stage, type, value);
}

HRESULT cSoftwareDevice9::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* out) {
    if (!out) return D3DERR_INVALIDCALL;
    const int32_t slot = mKit->MapStageState(stage, type);
    if (slot == kKitNoSlot) return mInner->GetTextureStageState(stage, type, out);
    *out = mRecord.local[size_t(slot)];
    return D3D_OK;
}

HRESULT cSoftwareDevice9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    if (sampler > 2) return D3D_OK;
    bool handled;
    RouteState(mKit->MapSamplerState(sampler, type), sampler, value, &handled);
    return handled ? D3D_OK : mInner->SetSamplerState(sampler, type, value);
}

HRESULT cSoftwareDevice9::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* out) {
    if (!out) return D3DERR_INVALIDCALL;
    const int32_t slot = mKit->MapSamplerState(sampler, type);
    if (slot == kKitNoSlot) return mInner->GetSamplerState(sampler, type, out);
    *out = mRecord.local[size_t(slot)];
    return D3D_OK;
}

// ---- object bindings ----

HRESULT cSoftwareDevice9::GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    return stage < sSoftwareStateRecord::kStages ? Answer(mRecord.textures[stage], out) : D3D_OK;
}

// Textures are recorded but not passed to the inner device. Only stages 0 and 1 are marked, as the
// kit rasterizes two texture stages; ValidateDevice looks at those recorded from stage 3 up.
HRESULT cSoftwareDevice9::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    if (stage >= sSoftwareStateRecord::kStages) return D3D_OK;
    if (texture && !dynamic_cast<cSoftwareTexture9*>(texture)) return D3DERR_INVALIDCALL;
    SoftwareRebind(mRecord.textures[stage], texture);
    mChanged.textures[stage] = true;
    if (stage < 2) mStageMarked[stage] = true;
    return D3D_OK;
}

HRESULT cSoftwareDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* bufferInterface, uint32_t offset,
                                          uint32_t stride) {
    // Clearing a stream beyond the supported ones is harmless and succeeds; binding a buffer there
    // is an error.
    if (stream >= sSoftwareStateRecord::kStreams) return bufferInterface ? D3DERR_INVALIDCALL : D3D_OK;
    auto* buffer = bufferInterface ? dynamic_cast<cSoftwareVertexBuffer9*>(bufferInterface) : nullptr;
    if (bufferInterface && !buffer) return D3DERR_INVALIDCALL;
    sSoftwareStreamBinding& binding = mRecord.streams[stream];
    // The kit takes a stream as a pointer and a size, so the stride has to come from the input
    // program. A new buffer or offset alone does not outdate the program.
    if (binding.stride != stride) mProgramDirty = true;
    SoftwareRebind(binding.buffer, buffer);
    binding.offset = offset;
    binding.stride = stride;
    mChanged.streams[stream] = true;
    return mInner->SetStreamSource(stream, buffer ? buffer->Inner() : nullptr, offset, stride);
}

HRESULT cSoftwareDevice9::GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** out, uint32_t* offset,
                                          uint32_t* stride) {
    if (!out || !offset || !stride || stream >= sSoftwareStateRecord::kStreams) return D3DERR_INVALIDCALL;
    *offset = mRecord.streams[stream].offset;
    *stride = mRecord.streams[stream].stride;
    return Answer(mRecord.streams[stream].buffer, out);
}

HRESULT cSoftwareDevice9::SetIndices(IDirect3DIndexBuffer9* indicesInterface) {
    auto* indices = indicesInterface ? dynamic_cast<cSoftwareIndexBuffer9*>(indicesInterface) : nullptr;
    if (indicesInterface && !indices) return D3DERR_INVALIDCALL;
    SoftwareRebind(mRecord.indices, indices);
    mChanged.indices = true;
    return mInner->SetIndices(indices ? indices->Inner() : nullptr);
}

HRESULT cSoftwareDevice9::GetIndices(IDirect3DIndexBuffer9** out) { return Answer(mRecord.indices, out); }

HRESULT cSoftwareDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declarationInterface) {
    auto* declaration = declarationInterface ? dynamic_cast<cSoftwareVertexDeclaration9*>(declarationInterface) : nullptr;
    if (declarationInterface && !declaration) return D3DERR_INVALIDCALL;
    // Compared before the rebind, which would make the two equal. Setting the same declaration
    // again keeps the program that was built for it.
    if (declaration != mRecord.declaration) {
        mProgramDirty = true;
        mFVFKnown = false;
    }
    SoftwareRebind(mRecord.declaration, declaration);
    mChanged.declaration = true;
    return mInner->SetVertexDeclaration(declaration ? declaration->Inner() : nullptr);
}

HRESULT cSoftwareDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
    return Answer(mRecord.declaration, out);
}

HRESULT cSoftwareDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    SoftwareRebind(mRecord.vertexShader, shader);
    mChanged.vertexShader = true;
    return mInner->SetVertexShader(shader);
}

// ---- validation ----

HRESULT cSoftwareDevice9::ValidateDevice(uint32_t* passes) {
    // Checks whether the current state can be drawn, from the cheapest test to a trial run. The
    // pass count is 1 even when the state is refused.
    if (passes) *passes = 1;
    for (uint32_t stage = 3; stage < sSoftwareStateRecord::kStages; ++stage)
        if (mRecord.textures[stage]) return D3DERR_TOOMANYOPERATIONS;
    if (!mKit->ValidateColourOperations()) return D3DERR_UNSUPPORTEDCOLOROPERATION;
    // D3DTTFF_COUNT4 is 4 and D3DTTFF_PROJECTED is 256, so projected coordinates are refused:
    // COUNT2 with PROJECTED is 258. The slots read are 35 and 49.
    for (uint32_t stage = 0; stage < 2; ++stage)
        if (mRecord.local[kKitRenderSlots + kKitStageSlots * stage + kKitStageTransformFlagsSlot] > 4)
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
    if (!UploadTextures()) return D3DERR_UNSUPPORTEDTEXTUREFILTER;
    if (!mRecord.streams[0].buffer) return D3D_OK;
    // Pre-transformed vertices need no vertex processing, so it is enough that an input program
    // can be built for them.
    if (mRecord.declaration && mRecord.declaration->PreTransformed())
        return BuildInputProgram(true) ? D3D_OK : D3DERR_UNSUPPORTEDTEXTUREFILTER;
    // Other vertices pass through the inner device, so one vertex is processed as a trial.
    const HRESULT made = EnsureProcessedBuffer(48);
    if (KRD3DFailed(made)) return E_OUTOFMEMORY;
    PrepareProcessedPath();
    return KRD3DSucceeded(ProcessInto(0, 0, 1)) ? D3D_OK : D3DERR_UNSUPPORTEDTEXTUREFILTER;
}

// ---- state blocks ----

HRESULT cSoftwareDevice9::BeginStateBlock() {
    // Recordings do not nest: a second begin is refused until EndStateBlock.
    if (mRecording) return D3DERR_INVALIDCALL;
    // An inner device that records no blocks keeps its states out of them.
    const HRESULT result = mInner->BeginStateBlock();
    if (KRD3DFailed(result) && result != E_NOTIMPL) return result;
    mInnerRecording = KRD3DSucceeded(result);
    mRecording = new (std::nothrow) cSoftwareStateBlock9(this, nullptr);
    if (!mRecording) return E_OUTOFMEMORY;
    // Keeps the state from before the recording. The change flags are cleared after it, so that
    // from here on they name just what the program sets while recording; those sets still act on
    // the device.
    mRecording->Capture();
    mChanged.SetAll(false);
    return D3D_OK;
}

HRESULT cSoftwareDevice9::EndStateBlock(IDirect3DStateBlock9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!mRecording) return D3DERR_INVALIDCALL;
    IDirect3DStateBlock9* inner = nullptr;
    // The inner recording has to end before the old state is applied below, or the restoring calls
    // would be recorded as well.
    const HRESULT result = mInnerRecording ? mInner->EndStateBlock(&inner) : D3D_OK;
    mInnerRecording = false;
    auto* block = KRD3DSucceeded(result) ? new (std::nothrow) cSoftwareStateBlock9(this, nullptr) : nullptr;
    // The new block takes the recorded values, the flags saying which of them count, and the inner
    // block. If no block could be made, the inner one is released here.
    if (block) block->Take(mRecord, mChanged, inner);
    else if (inner) inner->Release();
    // Recording does not change the device: the state from before comes back.
    cSoftwareStateBlock9* recording = mRecording;
    // Cleared before Apply, so the device no longer counts as recording while the old state
    // returns. That happens even when the inner block failed or memory ran out.
    mRecording = nullptr;
    recording->Apply();
    recording->Release();
    if (KRD3DFailed(result)) return result;
    if (!block) return E_OUTOFMEMORY;
    *out = block;
    return D3D_OK;
}

}  // namespace nKRGraphic4
