/*
 * Puts a Direct3D 9 object for software rendering in front of an ordinary one.
 * CreateSoftwareDirect3D starts the rasterizer kit, obtains the inner Direct3D and wraps it; the
 * program then queries the wrapper and calls CreateDevice on it. Display modes, device types and
 * base capabilities come from the inner object and are then narrowed, while questions about
 * resource formats are settled here by helpers shared with the software resources. The reference
 * counts of the wrapper and the inner object move in step.
 */
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"

#include "graphics/software/KRGraphic4RasterizerKit.h"
#include "graphics/software/KRGraphic4SoftwareDevice9.h"
#include "graphics/software/KRGraphic4SoftwareResources9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <cfloat>
#include <cstring>

namespace nKRGraphic4 {

namespace {

// The Direct3D object's Release answers only the low 28 bits of its count.
constexpr uint32_t kReleaseCountMask = 0x0FFFFFFF;

// Usages the software device never offers: vertex textures, sRGB reads and writes,
// legacy bump maps and patches.
constexpr uint32_t kRefusedUsages = 0x158180;
constexpr uint32_t kUsageDisplacementMap = 0x4000;
constexpr uint32_t kRefusedCreateFlags = 0xD4;  // mixed and hardware processing, pure, multithreaded
constexpr uint32_t kCaps2CanAutoGenMipmap = 0x40000000;
constexpr uint32_t kCaps2CanManageResource = 0x10000000;
constexpr uint32_t kCaps2DynamicTextures = 0x20000000;

bool IsRenderTargetTextureFormat(D3DFORMAT format) { return IsKitColourFormat(format); }

}  // namespace

// Works in place on a structure the inner adapter has already filled: fields not assigned here,
// such as the vertex shader version, keep the inner values, so the structure must hold valid data
// before the call.
void ApplySoftwareCaps(D3DCAPS9* c) {
    c->DeviceType = D3DDEVTYPE_SW;
    // Caps2 is edited bit by bit, not replaced: an inner value of 0x40000000 becomes 0x30000000,
    // and unrelated bits pass through.
    c->Caps2 = (c->Caps2 & ~kCaps2CanAutoGenMipmap) | kCaps2CanManageResource | kCaps2DynamicTextures;
    c->DevCaps = 0x550;
    c->PrimitiveMiscCaps = 0x108FF2;
    c->RasterCaps = 0x4612090;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFE;
    c->SrcBlendCaps = c->DestBlendCaps = 0x3FFF;
    c->ShadeCaps = 0x84208;
    c->TextureCaps = 0x204047;
    c->TextureFilterCaps = 0x3030300;
    c->CubeTextureFilterCaps = c->VolumeTextureFilterCaps = c->VolumeTextureAddressCaps = 0;
    c->TextureAddressCaps = 5;
    c->LineCaps = 31;
    // The advertised edge is lower than the 16384 that the creation of software textures and
    // surfaces accepts.
    c->MaxTextureWidth = c->MaxTextureHeight = 2048;
    c->MaxVolumeExtent = c->MaxTextureRepeat = c->MaxTextureAspectRatio = c->MaxAnisotropy = 0;
    c->MaxVertexW = c->GuardBandLeft = c->GuardBandTop = c->GuardBandRight = c->GuardBandBottom = 0.0f;
    c->ExtentsAdjust = 0.0f;
    c->StencilCaps = 15;
    c->FVFCaps = 0x180002;
    c->TextureOpCaps = 0x39EF9FF;
    c->MaxTextureBlendStages = 3;
    c->MaxSimultaneousTextures = 2;
    c->MaxPointSize = FLT_MAX;
    // 65535 is the largest value of a 16-bit index, and CheckDeviceFormat accepts no wider index
    // format.
    c->MaxPrimitiveCount = c->MaxVertexIndex = 0xFFFF;
    c->MaxStreams = 8;
    // Version 0 announces that there are no pixel shaders, so the shader limits below are zero as
    // well.
    c->PixelShaderVersion = 0;
    c->PixelShader1xMaxValue = 0.0f;
    c->DevCaps2 = 17;
    c->MaxNpatchTessellationLevel = 0.0f;
    c->Reserved5 = 0;
    c->NumSimultaneousRTs = 1;
    c->StretchRectFilterCaps = 0;
    c->PS20Caps = {};
    c->MaxPShaderInstructionsExecuted = c->MaxPixelShader30InstructionSlots = 0;
}

IDirect3D9* CreateSoftwareDirect3D(uint32_t sdkVersion, IDirect3D9* existing) {
    // The kit comes first, so when it cannot start, the reference count of an existing Direct3D
    // has not been touched.
    cRasterizerKit* kit = cRasterizerKit::Start();
    if (!kit) return nullptr;
    // Flush-to-zero stays as it is: the rasterizer does not need it, and switching it for
    // the whole thread would change every float result of the program.
    sKitProcessor processor;
    kit->DescribeProcessor(&processor);
    IDirect3D9* inner = existing;
    // Either branch leaves one reference for the wrapper to own: an added one on a borrowed
    // object, or the creation reference of a new one. The caller keeps its own reference to the
    // existing object.
    if (inner) inner->AddRef();
    else inner = KRDirect3DCreate9(sdkVersion);
    if (!inner) return nullptr;
    return new cSoftwareDirect3D9(inner, kit);
}

HRESULT cSoftwareDirect3D9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// Takes over the caller's reference to the inner object without adding one. The destructor does
// not release it either, because Release hands each drop on to the inner object.
cSoftwareDirect3D9::cSoftwareDirect3D9(IDirect3D9* inner, cRasterizerKit* kit)
    : cKRUnknownOf<IDirect3D9>(kSoftwareCreatorReference), mInner(inner), mKit(kit) {}

// The inner Direct3D's count moves with ours.
uint32_t cSoftwareDirect3D9::AddRef() {
    mInner->AddRef();
    return cKRUnknownOf<IDirect3D9>::AddRef();
}

uint32_t cSoftwareDirect3D9::Release() {
    // The inner count must drop first: the base Release may destroy this object, and mInner could
    // not be read afterwards.
    mInner->Release();
    return cKRUnknownOf<IDirect3D9>::Release() & kReleaseCountMask;
}

HRESULT cSoftwareDirect3D9::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) {
    // Formats the software device cannot use are refused before the inner object is asked, so out
    // is left unwritten in that case.
    if (!IsSoftwareUsableFormat(format)) return D3DERR_NOTAVAILABLE;
    return mInner->EnumAdapterModes(adapter, format, mode, out);
}

HRESULT cSoftwareDirect3D9::CheckDeviceType(uint32_t adapter, D3DDEVTYPE, D3DFORMAT adapterFormat,
                                            D3DFORMAT backBufferFormat, int32_t windowed) {
    // The inner object is asked about its HAL device whatever type the caller named. Its answer
    // counts only when the back buffer format is usable here as well; otherwise the refusal
    // replaces it.
    const HRESULT result = mInner->CheckDeviceType(adapter, D3DDEVTYPE_HAL, adapterFormat, backBufferFormat, windowed);
    return IsSoftwareUsableFormat(backBufferFormat) ? result : D3DERR_NOTAVAILABLE;
}

HRESULT cSoftwareDirect3D9::CheckDeviceFormat(uint32_t, D3DDEVTYPE, D3DFORMAT, uint32_t usage,
                                              D3DRESOURCETYPE resourceType, D3DFORMAT format) {
    // One refused bit is enough to reject the whole request, whatever the other bits, the resource
    // type or the format say.
    if (usage & kRefusedUsages) return D3DERR_NOTAVAILABLE;
    // D3DOK_NOAUTOGEN is a success code, so a caller that tests only for failure goes on. The
    // format is not examined on this path.
    if (usage & (kUsageDisplacementMap | D3DUSAGE_AUTOGENMIPMAP)) return D3DOK_NOAUTOGEN;
    if (resourceType < D3DRTYPE_SURFACE || resourceType > D3DRTYPE_INDEXBUFFER) return D3D_OK;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE: {
        bool ok;
        // Depth usage is tested before render target usage and wins if both bits are set. A render
        // target texture must have a kit colour format, while a plain surface may use the wider
        // range: D3DFMT_R5G6B5 passes as a render target surface but not as a render target
        // texture.
        if (usage & D3DUSAGE_DEPTHSTENCIL) ok = SoftwareDepthBytes(format) != 0;
        else if (usage & D3DUSAGE_RENDERTARGET)
            ok = resourceType == D3DRTYPE_TEXTURE ? IsRenderTargetTextureFormat(format) : IsSoftwareUsableFormat(format);
        else ok = SoftwareTextureBytes(format) != 0;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Buffers are available only when the caller asks for software vertex processing, and index
    // buffers must also be 16-bit.
    case D3DRTYPE_VERTEXBUFFER: return (usage & D3DUSAGE_SOFTWAREPROCESSING) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return (usage & D3DUSAGE_SOFTWAREPROCESSING) && uint32_t(format) == D3DFMT_INDEX16 ? D3D_OK
                                                                                        : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

HRESULT cSoftwareDirect3D9::CheckDeviceMultiSampleType(uint32_t, D3DDEVTYPE, D3DFORMAT surfaceFormat, int32_t,
                                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) {
    // Only the absence of multisampling is supported, so a successful answer always reports zero
    // quality levels.
    if (multiSample != D3DMULTISAMPLE_NONE || !IsSoftwareUsableFormat(surfaceFormat)) return D3DERR_NOTAVAILABLE;
    if (qualityLevels) *qualityLevels = 0;
    return D3D_OK;
}

HRESULT cSoftwareDirect3D9::CheckDepthStencilMatch(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                                   D3DFORMAT depthStencilFormat) {
    // A depth size of zero marks a format that is no depth format. Sizes need not match: a 16-bit
    // colour target may be paired with a 32-bit depth buffer.
    return IsSoftwareUsableFormat(renderTargetFormat) && SoftwareDepthBytes(depthStencilFormat) != 0
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT cSoftwareDirect3D9::CheckDeviceFormatConversion(uint32_t, D3DDEVTYPE, D3DFORMAT sourceFormat,
                                                        D3DFORMAT targetFormat) {
    // The source must have a kit colour format, but the target may be any usable one, so X8R8G8B8
    // to R5G6B5 is accepted and the reverse is not.
    return IsKitColourFormat(sourceFormat) && IsSoftwareUsableFormat(targetFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT cSoftwareDirect3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE, D3DCAPS9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The HAL capabilities are read first because ApplySoftwareCaps changes only part of them. On
    // failure the software values are not applied.
    const HRESULT result = mInner->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, out);
    if (KRD3DFailed(result)) return result;
    ApplySoftwareCaps(out);
    return D3D_OK;
}

HRESULT cSoftwareDirect3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE, void* focusWindow, uint32_t behaviorFlags,
                                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) {
    if (!out || !parameters) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (behaviorFlags & kRefusedCreateFlags) return D3DERR_NOTAVAILABLE;
    // The device receives both this wrapper and the inner Direct3D. Since out was cleared above, a
    // refusal for the flags leaves the caller with null.
    return cSoftwareDevice9::Create(this, mInner, adapter, focusWindow, behaviorFlags, parameters, out);
}

}  // namespace nKRGraphic4
