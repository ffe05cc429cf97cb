/*
 * Answers a program's questions about one software-rendered display adapter and makes devices on
 * it. KRDirect3DCreate9 reads the desktop and its modes through SDL once and hands the list to the
 * adapter object, whose mode queries then read from that list. The capability checks work from
 * small format predicates, so a format added to one predicate changes several answers together.
 * CreateDevice joins the two sides: it passes the filled caps and the first mode in the list,
 * which stands for the desktop, to the device's own Create.
 */
#include "platform/d3d9/SoftwareDirect3D9.h"

#include "platform/DebugOutput.h"
#include "platform/d3d9/SoftwareDevice9.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The adapter's identity: fixed, so that configuration written for it stays valid.
constexpr char kDriver[] = "krsoftd3d9";
constexpr char kDescription[] = "KR Software Rasterizer";
// With the escapes resolved this is \\.\DISPLAY1, the form Windows uses for a display's device
// name.
constexpr char kDeviceName[] = "\\\\.\\DISPLAY1";
constexpr uint32_t kVendorId = 0x4b52;  // "KR"
constexpr uint32_t kDeviceId = 0x0009;
constexpr uint32_t kDriverVersionHigh = (4u << 16) | 0u;  // 4.0
constexpr uint32_t kDriverVersionLow = (0u << 16) | 1u;   // .0.1
constexpr GUID kDeviceIdentifier = {0x6b7a0c41, 0x2f3e, 0x4d15, {0x9a, 0x61, 0x4b, 0x52, 0x53, 0x57, 0x44, 0x39}};

// Stands in when no mode could be read. The message in QueryDisplayModes names the same 1024x768,
// so the two have to change together.
constexpr D3DDISPLAYMODE kFallbackDesktop = {1024, 768, 60, D3DFMT_X8R8G8B8};

// Layouts a display mode can have, none with alpha. FormatOfSDLMode yields only these or
// D3DFMT_UNKNOWN, so each listed mode passes this test.
bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// The display layouts plus the alpha forms of the two that have a spare channel. Render targets
// and format conversions are judged by the same list.
bool IsBackBufferFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return true;
    default:
        return false;
    }
}

bool IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

bool IsCompressedFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Formats the rasterizer samples from.
bool IsTextureFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
        return true;
    default:
        return IsCompressedFormat(format);
    }
}

// Goes by bit depth alone, not channel order. SDL counts 24 bits for a 32-bit pixel whose last
// byte is unused, so 24 and 32 both mean X8R8G8B8. D3DFMT_UNKNOWN tells the caller to skip the
// mode.
D3DFORMAT FormatOfSDLMode(uint32_t sdlFormat) {
    switch (SDL_BITSPERPIXEL(sdlFormat)) {
    case 32:
    case 24:
        return D3DFMT_X8R8G8B8;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

}  // namespace

// Puts the desktop mode first, since GetAdapterDisplayMode reports the front of the list, then
// adds the other modes of display 0. An empty result is allowed: the constructor fills in the
// fallback.
std::vector<D3DDISPLAYMODE> cKRSoftwareDirect3D9::QueryDisplayModes() {
    std::vector<D3DDISPLAYMODE> modes;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string text = "Direct3D: no SDL video (";
        text += SDL_GetError();
        text += "); the adapter reports a 1024x768 desktop\n";
        platform::WriteDebuggerText(text);
        return modes;
    }
    // If the desktop can't be read or has an unknown format, nothing is added here and the first
    // usable mode of the enumeration takes the front place.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        D3DFORMAT format = FormatOfSDLMode(desktop.format);
        if (format != D3DFMT_UNKNOWN && desktop.w > 0 && desktop.h > 0)
            modes.push_back({uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(std::max(desktop.refresh_rate, 0)),
                             format});
    }
    // SDL returns a negative count on failure, which leaves the loop without a pass and keeps
    // whatever the desktop query gave.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
        D3DFORMAT format = FormatOfSDLMode(mode.format);
        if (format == D3DFMT_UNKNOWN) continue;
        // A negative refresh rate is raised to 0 before the cast, as it would otherwise become a
        // huge unsigned number.
        D3DDISPLAYMODE entry = {uint32_t(mode.w), uint32_t(mode.h), uint32_t(std::max(mode.refresh_rate, 0)), format};
        // The desktop usually turns up again in the enumeration, and modes that differ only in
        // SDL's pixel format can become equal once mapped: 1920x1080 at 60 Hz in 24 and in 32 bits
        // is one entry here.
        auto same = [&](const D3DDISPLAYMODE& m) {
            return m.Width == entry.Width && m.Height == entry.Height && m.RefreshRate == entry.RefreshRate &&
                   m.Format == entry.Format;
        };
        if (std::none_of(modes.begin(), modes.end(), same)) modes.push_back(entry);
    }
    // Balances the SDL_InitSubSystem above. SDL counts these calls, so video started elsewhere in
    // the program keeps running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return modes;
}

// Establishes that mModes has at least one entry, which GetAdapterDisplayMode relies on when it
// takes the front. The test reads the member because the parameter has already been moved from.
cKRSoftwareDirect3D9::cKRSoftwareDirect3D9(std::vector<D3DDISPLAYMODE> modes) : mModes(std::move(modes)) {
    if (mModes.empty()) mModes.push_back(kFallbackDesktop);
}

// Every interface id is refused, and the caller's pointer is cleared so that it holds no stale
// value.
HRESULT cKRSoftwareDirect3D9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t cKRSoftwareDirect3D9::GetAdapterCount() { return 1; }

// The three device types are accepted alike; the type changes what DeviceType reports in the caps
// and is passed on to the device.
bool cKRSoftwareDirect3D9::IsKnownDevice(uint32_t adapter, D3DDEVTYPE type) {
    return adapter == 0 && (type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF || type == D3DDEVTYPE_SW);
}

HRESULT cKRSoftwareDirect3D9::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    // Clearing first leaves the rest of each text field zero. The copies below take the size of
    // the source array, terminator included, so a longer name must still fit its field.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->Driver, kDriver, sizeof kDriver);
    std::memcpy(out->Description, kDescription, sizeof kDescription);
    std::memcpy(out->DeviceName, kDeviceName, sizeof kDeviceName);
    out->DriverVersionHighPart = kDriverVersionHigh;
    out->DriverVersionLowPart = kDriverVersionLow;
    out->VendorId = kVendorId;
    out->DeviceId = kDeviceId;
    out->DeviceIdentifier = kDeviceIdentifier;
    // No certification authority has seen this driver.
    out->WHQLLevel = 0;
    return D3D_OK;
}

// Gives the bound for EnumAdapterModes with the same format: valid indices run from 0 to this
// count less one. A format no mode has gives 0.
uint32_t cKRSoftwareDirect3D9::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) {
    if (adapter != 0) return 0;
    return uint32_t(std::count_if(mModes.begin(), mModes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT cKRSoftwareDirect3D9::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    // The index counts only modes of the asked format. With X8R8G8B8, R5G6B5, X8R8G8B8 in the
    // list, index 1 for X8R8G8B8 passes the first entry and drops to 0, skips the second and
    // returns the third.
    for (const D3DDISPLAYMODE& m : mModes) {
        if (m.Format != format) continue;
        if (mode-- == 0) {
            *out = m;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT cKRSoftwareDirect3D9::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = mModes.front();
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3D9::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                              D3DFORMAT backBufferFormat, int32_t windowed) {
    if (!IsKnownDevice(adapter, type)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat) || !IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    // Full screen, the back buffer has the display's layout (alpha aside); windowed,
    // Present converts.
    if (windowed) return D3D_OK;
    // An X8R8G8B8 display takes an A8R8G8B8 back buffer, but not an R5G6B5 one; an R5G6B5 display
    // takes only its own format.
    bool same = backBufferFormat == adapterFormat ||
                (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) ||
                (adapterFormat == D3DFMT_X1R5G5B5 && backBufferFormat == D3DFMT_A1R5G5B5);
    return same ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The usage flags pick the rule, in order: depth, then render target, then plain sampling. The
// first that applies decides, so a usage with both flags set is judged as depth.
HRESULT cKRSoftwareDirect3D9::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                uint32_t usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (!IsKnownDevice(adapter, type)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return IsDepthFormat(checkFormat) && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    // Without the depth usage a depth format is refused, and the test above admits surfaces only,
    // so depth textures are not offered.
    if (IsDepthFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (!IsBackBufferFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
        return resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE ||
                       resourceType == D3DRTYPE_CUBETEXTURE
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    // Volume textures and buffers fall to the default and are refused; only two-dimensional and
    // cube images can be sampled.
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
        return IsTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

// Only the single-sample case is granted, with one quality level. On a refusal qualityLevels is
// left as the caller had it.
HRESULT cKRSoftwareDirect3D9::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                         int32_t, D3DMULTISAMPLE_TYPE multiSample,
                                                         uint32_t* qualityLevels) {
    if (!IsKnownDevice(adapter, type)) return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (!IsBackBufferFormat(surfaceFormat) && !IsDepthFormat(surfaceFormat)) return D3DERR_NOTAVAILABLE;
    if (qualityLevels) *qualityLevels = 1;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3D9::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                     D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (!IsKnownDevice(adapter, type)) return D3DERR_INVALIDCALL;
    // Colour and depth are checked separately, so their bit depths need not agree: R5G6B5 with
    // D24S8 is accepted.
    if (!IsDisplayFormat(adapterFormat) || !IsBackBufferFormat(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Display formats are a subset of the back buffer formats, so this agrees with CheckDeviceType,
// which lets a windowed back buffer differ from the display.
HRESULT cKRSoftwareDirect3D9::CheckDeviceFormatConversion(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                          D3DFORMAT targetFormat) {
    if (!IsKnownDevice(adapter, type)) return D3DERR_INVALIDCALL;
    return IsBackBufferFormat(sourceFormat) && IsBackBufferFormat(targetFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The caps are the same for each device type; MakeCaps writes HAL and the requested type replaces
// it.
HRESULT cKRSoftwareDirect3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out) {
    if (!IsKnownDevice(adapter, type) || !out) return D3DERR_INVALIDCALL;
    *out = MakeCaps();
    out->DeviceType = type;
    return D3D_OK;
}

void* cKRSoftwareDirect3D9::GetAdapterMonitor(uint32_t) { return nullptr; }

HRESULT cKRSoftwareDirect3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviorFlags,
                                           D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) {
    if (out) *out = nullptr;
    D3DCAPS9 caps;
    // GetDeviceCaps also serves as the check of adapter and type. Once it succeeds the adapter is
    // 0, so the display mode call below can't fail and its result is not tested.
    if (!out || KRD3DFailed(GetDeviceCaps(adapter, type, &caps))) return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE desktop;
    GetAdapterDisplayMode(adapter, &desktop);
    return cKRSoftwareDirect3DDevice9::Create(this, adapter, type, focusWindow, behaviorFlags, parameters, caps,
                                              desktop, out);
}

// Starts from all zeros, so a capability not set here reads as absent. A program may choose its
// rendering path from these values, so they have to stay in step with what the rasterizer does.
D3DCAPS9 cKRSoftwareDirect3D9::MakeCaps() {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = 0x80000001u;  // immediate and one
    // No hardware transform and lighting: the layer runs vertex processing in software.
    caps.DevCaps = 0;
    caps.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    // The rasterizer culls either winding or none.
    caps.PrimitiveMiscCaps =
        D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;  // every comparison, GREATER and ALWAYS among them
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x1FFF;
    caps.ShadeCaps = 0x00004208;  // Gouraud colour and alpha
    // Textures of any size, no square-only or power-of-two rule.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                       D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_PROJECTED;
    // Mip levels are picked by point filtering only, with no blend between two levels, and no
    // anisotropic flag is set, in line with MaxAnisotropy of 1.
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.CubeTextureFilterCaps = caps.TextureFilterCaps;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                 D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Mirror and border addressing are not reported.
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = -8192.0f;
    caps.GuardBandTop = -8192.0f;
    caps.GuardBandRight = 8192.0f;
    caps.GuardBandBottom = 8192.0f;
    caps.FVFCaps = 8;  // texture coordinate sets
    caps.TextureOpCaps = 0x00FFFFFF;
    caps.MaxTextureBlendStages = 2;
    caps.MaxSimultaneousTextures = 2;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS;
    caps.MaxActiveLights = 8;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0x00FFFFFF;
    caps.MaxVertexIndex = 0x00FFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 256;
    // Vertex shaders are reported up to 1.1, while a pixel shader version of 0 means none, which
    // leaves pixel colour to the two texture stages.
    caps.VertexShaderVersion = KRD3DVertexShaderVersion(1, 1);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = 0;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = D3DDTCAPS_UBYTE4;
    caps.NumSimultaneousRTs = 1;
    return caps;
}

// A caller built against another SDK version gets null and SDL is not touched. The modes are read
// at this point, so a later desktop change does not show in an existing object.
IDirect3D9* KRDirect3DCreate9(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new cKRSoftwareDirect3D9(cKRSoftwareDirect3D9::QueryDisplayModes());
}
