/*
 * Answers what one Direct3D 9 adapter can do: display modes, usable formats, multisampling,
 * stretch copies, and numeric limits. The constructor identifies the adapter; Initialize must then
 * run before the flags, limits, modes and options mean anything, and running it again replaces
 * them. It picks the device type first, because the later Direct3D questions are asked for that
 * type, then lists modes, fetches and cleans capabilities, derives flags and limits from them, and
 * finally reads options that depend on those results. The format questions share one path: a null
 * or unknown adapter format is resolved to the current display mode, a kind is looked up in a
 * table, and a "not available" answer becomes false while other failures are thrown.
 */
#include "graphics/device/KRGraphic4DeviceCaps.h"

#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatList.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nKRGraphic4 {

namespace {

using nBQGraphic4::ThrowIfFailed;

// Arguments that CheckKind hands to CheckDeviceFormat. The table below is indexed directly by
// resource kind, so its rows must keep the order of eResourceKind.
struct sKindCheck {
    uint32_t usage;
    D3DRESOURCETYPE type;
};

// Asks for a render target that can also blend after the pixel shader. A format may pass as a
// plain render target and still fail this stricter question, which is why the kinds come in
// blended and unblended pairs.
constexpr uint32_t kBlendedRT = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;

// Usage and resource type of each resource kind; kind 0 (a back buffer) is checked as a
// blended render-target surface before its own rule.
constexpr sKindCheck kKindChecks[] = {
    {kBlendedRT, D3DRTYPE_SURFACE},
    {0, D3DRTYPE_SURFACE},
    {kBlendedRT, D3DRTYPE_SURFACE},
    {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE},
    {0, D3DRTYPE_TEXTURE},
    {0, D3DRTYPE_VOLUMETEXTURE},
    {0, D3DRTYPE_CUBETEXTURE},
    {kBlendedRT, D3DRTYPE_TEXTURE},
    {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE},
    {kBlendedRT, D3DRTYPE_CUBETEXTURE},
    {D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE},
    {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE},
    {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE},
    {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_CUBETEXTURE},
};

// Display formats whose modes are listed, in this order.
constexpr D3DFORMAT kModeFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5,
                                      D3DFMT_R5G6B5};
// Back buffer formats that IsFormatSupported lets through to Direct3D; a format missing here is
// refused without asking. A2R10G10B10 is accepted here although display modes are not listed for
// it.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5,
                                            D3DFMT_X8R8G8B8,    D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};

// Family handed to the registry to obtain the candidates for depth-stencil questions.
constexpr uint32_t kDepthStencilFamily = 0x5ac389b6;
constexpr uint32_t kDefaultSoftwareVideoMemory = 0x2000000;  // 32 MB
// Used as it stands for a reference device; unlike the other two device types, no option changes
// it.
constexpr uint32_t kReferenceVideoMemory = 0x10000000;       // 256 MB
constexpr uint32_t kDefaultMinTextureDimensionForBalance = 64;

// Stretch-copy permission by [source class][destination class]; classes: 0 texture,
// 1 render-target texture, 2 render-target surface, 3 off-screen plain surface.
using tStretchTable = bool[4][4];
// With the capability to stretch from textures, each source class may be scaled, but only into the
// two render-target classes.
constexpr tStretchTable kStretchCapStretching = {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}};
// Same as the stretching table except for [3][3]: a plain surface may be copied to another plain
// surface as long as the size does not change.
constexpr tStretchTable kStretchCapCopying = {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}};
// Without the capability both texture rows are zero, so a scaled copy must start from a surface.
constexpr tStretchTable kStretchNoCapStretching = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}};
// An unscaled copy from a render-target texture is still allowed without the capability, while one
// from an ordinary texture is not.
constexpr tStretchTable kStretchNoCapCopying = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}};

// Gives the row or column of the stretch tables. Volume textures and the depth-stencil kinds yield
// -1, which the caller must reject before indexing.
int32_t StretchClass(int32_t kind) {
    switch (kind) {
    case kKindBackBuffer:
    case kKindSurface:
        return 3;
    case kKindBlendedRenderTargetSurface:
    case kKindRenderTargetSurface:
        return 2;
    case kKindTexture:
    case kKindCubeTexture:
        return 0;
    case kKindBlendedRenderTargetTexture:
    case kKindRenderTargetTexture:
    case kKindBlendedRenderTargetCubeTexture:
    case kKindRenderTargetCubeTexture:
        return 1;
    default:
        return -1;
    }
}

// Recognizes the block-compressed formats, which CanStretchRect refuses to scale.
bool IsDXT(uint32_t code) {
    return code == D3DFMT_DXT1 || code == D3DFMT_DXT2 || code == D3DFMT_DXT3 || code == D3DFMT_DXT4 ||
           code == D3DFMT_DXT5;
}

// Lets callers pass an absent format: null becomes D3DFMT_UNKNOWN instead of being dereferenced.
uint32_t FormatCode(cIPixelFormat* format) { return format ? format->GetFormatCode() : D3DFMT_UNKNOWN; }

// Copies the registry's range for a family into a vector. The end position is tested before the
// current entry is read, so an empty range gives an empty vector.
std::vector<cIPixelFormat*> RegisteredFormats(uint32_t family) {
    std::vector<cIPixelFormat*> formats;
    cPixelFormatRange range = GetPixelFormatRegistry()->EnumeratePixelFormats(family);
    for (; !range.first->IsSamePosition(range.end.Get()); range.first->Next())
        formats.push_back(range.first->GetCurrent());
    return formats;
}

// Strict ordering that keeps mModes sorted and recognizes duplicates: format first, then width,
// height, refresh rate and pixel aspect. Within one format, 800x600 at 60 Hz precedes 800x600 at
// 75 Hz, which precedes 1024x768. Changing it affects both the insertion search and the duplicate
// test in ListDisplayModes.
bool ModeLess(const sDisplayMode& a, const sDisplayMode& b) {
    if (a.format != b.format) {
        if (a.format && b.format) {
            // Two different descriptors may rank equal, with neither less than the other; the
            // comparison then falls through to the dimensions.
            if (a.format->IsLess(b.format, false)) return true;
            if (b.format->IsLess(a.format, false)) return false;
        } else {
            // A mode without a format sorts before the modes that have one.
            return a.format == nullptr;
        }
    }
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    if (a.refreshRate != b.refreshRate) return a.refreshRate < b.refreshRate;
    return a.pixelAspectRatio < b.pixelAspectRatio;
}

std::string FormatGuid(const GUID& g) {
    // The text takes 32 hex digits and 4 dashes, 36 characters, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// The four 16-bit parts of the driver version, most significant first.
void DriverVersionParts(const D3DADAPTER_IDENTIFIER9& id, uint32_t parts[4]) {
    // For example, a high part of 0x0006000E gives 6 and 14, the first two numbers of the printed
    // version.
    parts[0] = id.DriverVersionHighPart >> 16;
    parts[1] = id.DriverVersionHighPart & 0xFFFF;
    parts[2] = id.DriverVersionLowPart >> 16;
    parts[3] = id.DriverVersionLowPart & 0xFFFF;
}

// Bounded copy of a fixed-size text field that may lack its terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

uint64_t VideoMemoryFromDisplayMemoryText(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    double megabytes = std::strtod(text, &end);
    // No digits at the start, NaN, infinity and negative numbers all give 0, the same value as
    // unmeasured memory.
    if (end == text || !std::isfinite(megabytes) || megabytes < 0) return 0;
    // Beyond any real display memory; keeps the arithmetic in range.
    megabytes = std::min(megabytes, 1.0e9);
    // Adding 4 before clearing the low 23 bits rounds to the nearest 8 MB. For 124 the sum is 128,
    // which stays 128 MB; for 123 the sum is 127, which drops to 120 MB.
    uint64_t bytes = (uint64_t(std::floor(megabytes)) + 4) << 20;
    return bytes & ~uint64_t(0x7FFFFF);
}

// Works in place on a freshly fetched set. Initialize runs it on each set before deriving flags
// and limits, so those never exceed the clamps below.
void CleanCaps(D3DCAPS9& caps, bool hardware, bool disableTextureProjection) {
    // Zeroing the version makes the shader major 0, which later keeps kFlagHWVertexShaders off.
    // Software sets are passed with hardware false and keep their vertex shader figures.
    if (hardware && KRD3DShaderMajor(caps.VertexShaderVersion) >= 1 && KRD3DShaderMajor(caps.PixelShaderVersion) == 0) {
        caps.VertexShaderVersion = 0;
        caps.MaxVertexShaderConst = 0;
        caps.VS20Caps = {};
        caps.MaxVShaderInstructionsExecuted = 0;
        caps.MaxVertexShader30InstructionSlots = 0;
    }
    if (disableTextureProjection) caps.TextureCaps &= ~D3DPTEXTURECAPS_PROJECTED;
    // The clamps only lower a count, so a device reporting less keeps its own figure, and the
    // constant count zeroed above stays 0.
    caps.NumSimultaneousRTs = std::min<uint32_t>(caps.NumSimultaneousRTs, 4);
    caps.MaxTextureBlendStages = std::min<uint32_t>(caps.MaxTextureBlendStages, 8);
    caps.MaxSimultaneousTextures = std::min<uint32_t>(caps.MaxSimultaneousTextures, 16);
    caps.MaxStreams = std::min<uint32_t>(caps.MaxStreams, 16);
    caps.MaxVertexShaderConst = std::min<uint32_t>(caps.MaxVertexShaderConst, 1024);
    caps.MaxActiveLights = std::min<uint32_t>(caps.MaxActiveLights, 16);
    // As a result kFlagNonPow2Textures and kFlagNonPow2Conditional are never both set: the first
    // means no power-of-two restriction, the second a restriction that is lifted under conditions.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_POW2)) caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
}

cDeviceCaps::cDeviceCaps(uint32_t adapter, cIDeviceCapsHost* host) : mAdapter(adapter), mHost(host) {
    // The hardware object identifies the adapter whatever device type is chosen later, since that
    // choice is not made until Initialize.
    IDirect3D9* hal = mHost->GetDirect3D(kDirect3DHAL);
    if (!hal) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    // The WHQL flag asks for the certification level, which ReadOptions and FormatInfo read later.
    ThrowIfFailed(hal->GetAdapterIdentifier(mAdapter, D3DENUM_WHQL_LEVEL, &mIdentifier));
    // The display-memory figure comes from the system's diagnostics provider, which this
    // platform does not have: the memory stays unmeasured (0) and the option
    // deviceLocalVideoMemorySizeDefault supplies the figure.
    mVideoMemory = 0;
}

// The three accepted ids lead to the same cIDeviceCaps interface. For another id the answer is
// false and *out is left untouched.
bool cDeviceCaps::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIDeviceCaps::kIID || iid == kAlternateIID)
        return KRAnswerInterface<cIDeviceCaps>(this, out);
    return false;
}

// Gives the Direct3D object matching the chosen device type, so the same question may be answered
// differently after Initialize changes that type. Throws rather than returning null.
IDirect3D9* cDeviceCaps::Direct3D() {
    IDirect3D9* d3d = mHost->GetDirect3D(int32_t(mDeviceType));
    if (!d3d) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    return d3d;
}

// Width of a pixel relative to its height. On a 4:3 monitor 1280x1024 gives 1280 / (1.3333 *
// 1024), about 0.94, so its pixels are slightly narrow. An unknown monitor shape or a zero height
// counts as square pixels.
float cDeviceCaps::PixelAspectRatio(uint32_t width, uint32_t height) {
    float aspect = mHost->GetMonitorAspect();
    if (aspect == 0.0f || height == 0) return 1.0f;
    return float(width) / (aspect * float(height));
}

// Can run with a null device to describe the adapter before a device exists, and again once there
// is one. The pointer is stored without taking a reference here, and GetDisplayMode and
// GetCurrentCaps use it later.
D3DDEVTYPE cDeviceCaps::Initialize(IDirect3DDevice9* device, uint32_t modeFlags) {
    mDevice = device;
    // Both sets are invalidated first, so a fetch that throws leaves GetCaps answering null
    // instead of figures from an earlier device.
    mHardwareCapsValid = false;
    mSoftwareCapsValid = false;

    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    if ((modeFlags & kModeSoftwareDevice) || mOptions.GetBool("forceSoftwareDevice", false)) type = D3DDEVTYPE_SW;
    // Tested after the software request, so a reference request wins when both are present.
    if (modeFlags & kModeReferenceDevice) type = D3DDEVTYPE_REF;
    // Falls back to hardware when the wanted type has no Direct3D object.
    if (!mHost->HasDirect3D(int32_t(type))) type = D3DDEVTYPE_HAL;
    // The list is kept between calls and rebuilt only for a new device type, because the
    // depth-stencil filter applied to the modes depends on that type.
    if (type != mDeviceType) mModes.clear();
    mDeviceType = type;

    // Needs mDeviceType already set, as the format checks inside use it.
    if (mModes.empty()) ListDisplayModes();

    // Held in 64 bits until the limit is stored. For hardware the larger of the measured and the
    // configured figure is taken, so the option can raise a measurement but not lower it.
    uint64_t videoMemory = 0;
    if (type == D3DDEVTYPE_SW)
        videoMemory = mOptions.GetUint("softwareDeviceLocalVideoMemorySize", kDefaultSoftwareVideoMemory);
    else if (type == D3DDEVTYPE_REF)
        videoMemory = kReferenceVideoMemory;
    else
        videoMemory = std::max<uint64_t>(mVideoMemory, mOptions.GetUint("deviceLocalVideoMemorySizeDefault", 0));

    mForceSoftwareVP = mOptions.GetBool("forceSoftwareVP", false) || (modeFlags & kModeSoftwareVertexProcessing);
    // Read before cleaning, which it affects.
    mTextureProjectionDisabled = mOptions.GetBool("disableTextureProjection", false);

    // The vertex processing flags set below decide which limits DeriveFlagsAndLimits fills, so
    // nothing may remain from an earlier call.
    std::fill(std::begin(mFlags), std::end(mFlags), false);
    D3DCAPS9 fetched{};
    if (device) {
        D3DDEVICE_CREATION_PARAMETERS parameters{};
        ThrowIfFailed(device->GetCreationParameters(&parameters));
        // A device created with software vertex processing has just the software set; the hardware
        // set stays invalid.
        if (parameters.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
            FetchDeviceCaps(device, true, false, mSoftwareCaps);
            mSoftwareCapsValid = true;
            fetched = mSoftwareCaps;
            mFlags[kFlagSWFixedFunction] = mFlags[kFlagSWVertexShaders] = true;
        } else {
            bool mixed = parameters.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING;
            // A mixed device reports different figures depending on its current processing mode.
            // The software set is read first, then the device is switched back, so that the next
            // fetch sees hardware figures and the device is left in hardware mode.
            if (mixed) {
                FetchDeviceCaps(device, true, false, mSoftwareCaps);
                mSoftwareCapsValid = true;
                ThrowIfFailed(device->SetSoftwareVertexProcessing(0));
            }
            FetchDeviceCaps(device, false, true, mHardwareCaps);
            mHardwareCapsValid = true;
            // For a mixed device the general flags and limits come from the hardware set; the
            // software limits are constants.
            fetched = mHardwareCaps;
            mFlags[kFlagHWFixedFunction] = fetched.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT;
            mFlags[kFlagHWVertexShaders] = KRD3DShaderMajor(fetched.VertexShaderVersion) != 0;
            mFlags[kFlagSWFixedFunction] = mFlags[kFlagSWVertexShaders] = mixed;
        }
    } else {
        // Without a device the figures go into a local set only, so GetCaps and GetCurrentCaps
        // answer null until a device is supplied.
        ThrowIfFailed(Direct3D()->GetDeviceCaps(mAdapter, type, &fetched));
        bool hwtl = fetched.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        CleanCaps(fetched, hwtl, mTextureProjectionDisabled);
        // Recorded only in this branch. A later call with a device keeps the value, and
        // ReadOptions uses it as a default.
        mStreamOffset = fetched.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET;
        // Hardware vertex processing the layer cannot feed is not used.
        if (hwtl && !(fetched.MaxStreamStride >= 252 && fetched.MaxVertexIndex >= 0xFFFF &&
                      (fetched.VertexProcessingCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS) &&
                      (fetched.VertexProcessingCaps & D3DVTXPCAPS_POSITIONALLIGHTS)))
            mForceSoftwareVP = true;
        // Before a device exists software processing counts as available, with hardware added when
        // the adapter has it and it is not ruled out.
        mFlags[kFlagSWFixedFunction] = mFlags[kFlagSWVertexShaders] = true;
        if (!mForceSoftwareVP && hwtl) {
            mFlags[kFlagHWFixedFunction] = true;
            mFlags[kFlagHWVertexShaders] = KRD3DShaderMajor(fetched.VertexShaderVersion) != 0;
        }
    }
    // Must come before the limits are derived: with this flag off, the hardware light limit stays
    // 0.
    if (!mOptions.GetBool("fixedFunctionHWVertexProcessingOK", true)) mFlags[kFlagHWFixedFunction] = false;

    DeriveFlagsAndLimits(fetched);
    // Stored after DeriveFlagsAndLimits, which zeroes the whole limit array. Sizes that do not fit
    // in 32 bits become 0xFFFFFFFF.
    mLimits[kLimitVideoMemory] = uint32_t(std::min<uint64_t>(videoMemory, 0xFFFFFFFFu));
    ReadOptions();
    return mDeviceType;
}

// Reads one cleaned set from the device. A software request switches the device to software
// processing and leaves it there, so the caller switches back where needed. The cleaning uses
// mTextureProjectionDisabled, which must have been read beforehand.
void cDeviceCaps::FetchDeviceCaps(IDirect3DDevice9* device, bool software, bool hardwareFlag, D3DCAPS9& into) {
    if (software) ThrowIfFailed(device->SetSoftwareVertexProcessing(1));
    ThrowIfFailed(device->GetDeviceCaps(&into));
    CleanCaps(into, hardwareFlag, mTextureProjectionDisabled);
}

// Turns a cleaned set into the indexed flags and limits. The four vertex processing flags are
// inputs chosen by Initialize; the limits of a kind of processing whose flag is off remain 0.
void cDeviceCaps::DeriveFlagsAndLimits(const D3DCAPS9& caps) {
    std::fill(std::begin(mLimits), std::end(mLimits), 0u);
    bool* f = mFlags;
    uint32_t* l = mLimits;
    f[kFlagCubeMap] = caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP;
    f[kFlagPureDevice] = caps.DevCaps & D3DDEVCAPS_PUREDEVICE;
    f[kFlagAlphaPalette] = caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE;
    f[kFlagNonPow2Textures] = !(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    f[kFlagNonPow2Conditional] = caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    l[kLimitSimultaneousRenderTargets] = caps.NumSimultaneousRTs;
    l[kLimitTextureBlendStages] = caps.MaxTextureBlendStages;
    l[kLimitSimultaneousTextures] = caps.MaxSimultaneousTextures;
    const uint32_t psMajor = KRD3DShaderMajor(caps.PixelShaderVersion);
    const uint32_t psMinor = KRD3DShaderMinor(caps.PixelShaderVersion);
    l[kLimitPixelShaderMajor] = psMajor;
    l[kLimitPixelShaderMinor] = psMinor;
    // Stream and index figures are shared by fixed-function and shader processing, so either flag
    // is enough.
    if (f[kFlagHWFixedFunction] || f[kFlagHWVertexShaders]) {
        f[kFlagUByte4] = caps.DeclTypes & D3DDTCAPS_UBYTE4;
        // A reported count of zero streams is treated as one.
        l[kLimitHWStreams] = caps.MaxStreams ? caps.MaxStreams : 1;
        l[kLimitHWMaxVertexIndex] = caps.MaxVertexIndex;
        l[kLimitHWStreamStride] = caps.MaxStreamStride;
    }
    if (f[kFlagHWVertexShaders]) {
        const uint32_t vsMajor = KRD3DShaderMajor(caps.VertexShaderVersion);
        l[kLimitHWVertexShaderMajor] = vsMajor;
        l[kLimitHWVertexShaderMinor] = KRD3DShaderMinor(caps.VertexShaderVersion);
        l[kLimitHWVertexShaderFloatConstants] = caps.MaxVertexShaderConst;
        // Integer and boolean constants exist from vertex shader 2.0 on; a 1.1 device gets 0.
        l[kLimitHWVertexShaderIntConstants] = l[kLimitHWVertexShaderBoolConstants] = vsMajor >= 2 ? 16 : 0;
    }
    if (f[kFlagHWFixedFunction]) l[kLimitHWActiveLights] = caps.MaxActiveLights;
    // Software processing is done by the runtime rather than the adapter, so its figures are fixed
    // numbers and not read from the capabilities.
    if (f[kFlagSWFixedFunction] || f[kFlagSWVertexShaders]) {
        f[kFlagSoftwareVertexProcessing] = true;
        l[kLimitSWStreams] = 16;
        l[kLimitSWMaxVertexIndex] = 0xFFFFFFFF;
        l[kLimitSWStreamStride] = 256;
    }
    if (f[kFlagSWVertexShaders]) {
        l[kLimitSWVertexShaderMajor] = 3;
        l[kLimitSWVertexShaderMinor] = 0;
        l[kLimitSWVertexShaderFloatConstants] = 1024;
        l[kLimitSWVertexShaderIntConstants] = l[kLimitSWVertexShaderBoolConstants] = 256;
    }
    if (f[kFlagSWFixedFunction]) l[kLimitSWActiveLights] = 16;
    // Follows from the pixel shader major version: 1.x gives 8, 2.x gives 32, 3.0 gives 224 and no
    // pixel shaders gives 0.
    l[kLimitPixelShaderFloatConstants] = psMajor == 1 ? 8 : psMajor == 2 ? 32 : psMajor >= 3 ? 224 : 0;
    // Version 2.0 has none of these constants, but 2.x with a nonzero minor has 16: major 2 minor
    // 0 gives 0, major 2 minor 1 gives 16.
    l[kLimitPixelShaderIntConstants] = l[kLimitPixelShaderBoolConstants] =
        (psMajor == 2 && psMinor != 0) || psMajor >= 3 ? 16 : 0;
}

// Reads the options whose defaults depend on the device type, the stream-offset capability or the
// driver's certification, so it runs last in Initialize.
void cDeviceCaps::ReadOptions() {
    // The order of the keys is the index callers pass to GetOptionFlag; inserting one in the
    // middle would shift the meaning of those after it.
    static constexpr const char* kFlagKeys[kOptionFlagCount] = {
        "queriesOK",
        "skipValidateDevice",
        "enableDriverMemoryManager",
        "disableVSyncSupport",
        "substituteFlipForDiscardSwapEffect",
        "disableTexMemEstimateAdjustment",
        "createNVidiaWorkaroundTexture",
    };
    for (int32_t i = 0; i < kOptionFlagCount; ++i)
        mOptionFlags[i] = mOptions.GetBool(kFlagKeys[i], i == 2);  // only the memory manager defaults on
    mOptionValue = mOptions.GetUint("minTextureDimensionForBalance", kDefaultMinTextureDimensionForBalance);
    mWindowedConversionAllowed = mOptions.GetBool("windowedModeFormatConversionOK", mStreamOffset);
    bool enumerate = mOptions.GetBool("enumerateMultisampleLevels", mStreamOffset && mIdentifier.WHQLLevel != 0);
    // A reference device may multisample whatever the option says, and a software device may not
    // even if the option is on.
    mMultiSampleAllowed = (enumerate || mDeviceType == D3DDEVTYPE_REF) && mDeviceType != D3DDEVTYPE_SW;
}

// Fills mModes with the modes that can be used full screen. The modes come from the hardware
// object even for other device types, while the depth-stencil test follows the chosen type.
void cDeviceCaps::ListDisplayModes() {
    IDirect3D9* hal = mHost->GetDirect3D(kDirect3DHAL);
    if (!hal) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    for (D3DFORMAT format : kModeFormats) {
        cIPixelFormat* descriptor = registry->GetPixelFormat(format);
        uint32_t count = hal->GetAdapterModeCount(mAdapter, format);
        for (uint32_t i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            ThrowIfFailed(hal->EnumAdapterModes(mAdapter, format, i, &mode));
            // The last argument, 0, asks about full-screen use with a back buffer in the display's
            // own format. A refusal skips the mode instead of failing the listing.
            if (KRD3DFailed(hal->CheckDeviceType(mAdapter, D3DDEVTYPE_HAL, mode.Format, mode.Format, 0))) continue;
            cIPixelFormat* modeFormat = registry->GetPixelFormat(mode.Format);
            // A mode with no matching depth-stencil surface format is left out.
            if (EnumDepthStencilFormats(kKindDepthStencilSurface, modeFormat, modeFormat).empty()) continue;
            sDisplayMode entry{mode.Width, mode.Height, PixelAspectRatio(mode.Width, mode.Height), mode.RefreshRate,
                               modeFormat ? modeFormat : descriptor};
            // Insertion at the sorted position keeps the order without a final sort. When neither
            // entry is less than the other they are equal and the repeat is dropped; modes
            // differing just in refresh rate are both kept.
            auto at = std::lower_bound(mModes.begin(), mModes.end(), entry, ModeLess);
            if (at == mModes.end() || ModeLess(entry, *at)) mModes.insert(at, entry);
        }
    }
}

cIDevice* cDeviceCaps::GetDevice() { return mHost->GetOwnerDevice(); }
cIDevice* cDeviceCaps::GetDeviceDX() { return mHost->GetOwnerDevice(); }

// Fills the strings the caller supplied and skips the null ones.
void cDeviceCaps::GetDriverInfo(const sDriverInfoOutputs& out) {
    if (out.name) *out.name = "Graphic4 DX9 Driver";
    if (out.version) *out.version = "4";
    if (out.file) *out.file = FieldText(mIdentifier.Driver, sizeof mIdentifier.Driver);
    if (out.driverVersion) {
        uint32_t parts[4];
        DriverVersionParts(mIdentifier, parts);
        char text[96];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u, GUID: %s", parts[0], parts[1], parts[2], parts[3],
                      FormatGuid(mIdentifier.DeviceIdentifier).c_str());
        *out.driverVersion = text;
    }
    if (out.description) *out.description = FieldText(mIdentifier.Description, sizeof mIdentifier.Description);
    if (out.ids) {
        char text[96];
        std::snprintf(text, sizeof text, "Vendor: %04x, Device: %04x, Board: %08x, Chipset: %04x", mIdentifier.VendorId,
                      mIdentifier.DeviceId, mIdentifier.SubSysId, mIdentifier.Revision);
        *out.ids = text;
    }
}

std::string cDeviceCaps::FormatInfo() const {
    uint32_t parts[4];
    DriverVersionParts(mIdentifier, parts);
    char text[256];
    std::string info = "Device name: '" + FieldText(mIdentifier.Description, sizeof mIdentifier.Description) + "'\n";
    std::snprintf(text, sizeof text, "Driver version: %u.%u.%u.%u\n", parts[0], parts[1], parts[2], parts[3]);
    info += text;
    std::snprintf(text, sizeof text, "VendorId: 0x%04x\nDeviceId: 0x%04x\nSubSysId: 0x%08x\nRevision: 0x%04x\n",
                  mIdentifier.VendorId, mIdentifier.DeviceId, mIdentifier.SubSysId, mIdentifier.Revision);
    info += text;
    // Levels 0 and 1 are plain no and yes. Larger values pack a certification date, with the year
    // in the upper 16 bits and the month and day in one byte each.
    const uint32_t level = mIdentifier.WHQLLevel;
    if (level == 0) {
        info += "WHQL cert: no\n";
    } else if (level == 1) {
        info += "WHQL cert: yes\n";
    } else {
        std::snprintf(text, sizeof text, "WHQL cert: %u-%u-%u\n", level >> 16, (level >> 8) & 0xFF, level & 0xFF);
        info += text;
    }
    return info;
}

void cDeviceCaps::WriteInfo(cIKROStream* stream) {
    if (!stream) return;
    std::string info = FormatInfo();
    // Writes the characters without a terminator.
    stream->WriteBytes(info.data(), uint32_t(info.size()));
}

// Asks the device for the mode of its first swap chain if there is one, otherwise the adapter for
// its current mode. A failure throws and leaves *out unchanged.
void cDeviceCaps::GetDisplayMode(sDisplayMode* out) {
    D3DDISPLAYMODE mode{};
    if (mDevice) {
        ThrowIfFailed(mDevice->GetDisplayMode(0, &mode));
    } else {
        IDirect3D9* hal = mHost->GetDirect3D(kDirect3DHAL);
        if (!hal) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
        ThrowIfFailed(hal->GetAdapterDisplayMode(mAdapter, &mode));
    }
    *out = {mode.Width, mode.Height, PixelAspectRatio(mode.Width, mode.Height), mode.RefreshRate,
            GetPixelFormatRegistry()->GetPixelFormat(mode.Format)};
}

// Formats are compared by pointer, so the caller must pass the same descriptor object that the
// registry gave for the modes.
std::vector<sDisplayMode> cDeviceCaps::EnumDisplayModes(cIPixelFormat* format) {
    std::vector<sDisplayMode> modes;
    for (const sDisplayMode& mode : mModes)
        if (!format || mode.format == format) modes.push_back(mode);
    return modes;
}

// Each format appears once, at the place of its first mode, so the result follows the mode order.
std::vector<cIPixelFormat*> cDeviceCaps::EnumDisplayFormats() {
    std::vector<cIPixelFormat*> formats;
    for (const sDisplayMode& mode : mModes)
        if (std::find(formats.begin(), formats.end(), mode.format) == formats.end()) formats.push_back(mode.format);
    return formats;
}

// Gives the format chosen for full-screen use, or the registry's unknown format when the settings
// name no particular mode. ResolveAdapterFormat takes that unknown format as windowed.
cIPixelFormat* cDeviceCaps::CurrentAdapterFormat() {
    sDisplaySettings settings;
    mHost->GetDisplaySettings(&settings);
    if (settings.IsDefaultMode() || !settings.mode.format) return GetPixelFormatRegistry()->GetUnknownPixelFormat();
    return settings.mode.format;
}

D3DFORMAT cDeviceCaps::ResolveAdapterFormat(cIPixelFormat* adapterFormat, bool* windowed) {
    *windowed = false;
    // Windowed questions are asked against the format now on the display, which has to be looked
    // up on each call because the user may change it.
    if (!adapterFormat || adapterFormat == GetPixelFormatRegistry()->GetUnknownPixelFormat()) {
        *windowed = true;
        sDisplayMode mode;
        GetDisplayMode(&mode);
        return D3DFORMAT(FormatCode(mode.format));
    }
    return D3DFORMAT(adapterFormat->GetFormatCode());
}

// Returns the raw result so that callers can tell "not available" from a real failure, and can try
// a second format before deciding.
HRESULT cDeviceCaps::CheckKind(int32_t kind, D3DFORMAT adapterFormat, D3DFORMAT format) {
    KR_ASSERT(kind >= 0 && kind <= kKindDepthStencilCubeTexture);
    const sKindCheck& check = kKindChecks[kind];
    return Direct3D()->CheckDeviceFormat(mAdapter, mDeviceType, adapterFormat, check.usage, check.type, format);
}

// Like the other functions ending in ForCurrentAdapter, this supplies the format from the display
// settings and leaves the decision to the general version.
std::vector<cIPixelFormat*> cDeviceCaps::EnumFormatsForCurrentAdapter(int32_t kind, uint32_t family) {
    return EnumFormats(kind, CurrentAdapterFormat(), family);
}

// Filters the family's registered formats one by one. An unexpected Direct3D failure on one of
// them throws and ends the whole listing.
std::vector<cIPixelFormat*> cDeviceCaps::EnumFormats(int32_t kind, cIPixelFormat* adapterFormat, uint32_t family) {
    std::vector<cIPixelFormat*> accepted;
    for (cIPixelFormat* format : RegisteredFormats(family))
        if (IsFormatSupported(format, kind, adapterFormat)) accepted.push_back(format);
    return accepted;
}

bool cDeviceCaps::IsFormatSupportedForCurrentAdapter(cIPixelFormat* format, int32_t kind) {
    return IsFormatSupported(format, kind, CurrentAdapterFormat());
}

bool cDeviceCaps::IsFormatSupported(cIPixelFormat* format, int32_t kind, cIPixelFormat* adapterFormat) {
    // P8 is not reported as a format of its own; it serves further down as a substitute for A8.
    if (!format || format->GetKind() == cIPixelFormat::kIID || format->GetFormatCode() == D3DFMT_P8) return false;
    bool windowed = false;
    const D3DFORMAT adapter = ResolveAdapterFormat(adapterFormat, &windowed);
    const D3DFORMAT code = D3DFORMAT(format->GetFormatCode());
    HRESULT result = S_OK;
    // A back buffer must pass three tests: the list above, use as a blended render target, and
    // agreement with the display format.
    if (kind == kKindBackBuffer) {
        if (std::find(std::begin(kBackBufferFormats), std::end(kBackBufferFormats), code) ==
            std::end(kBackBufferFormats))
            return false;
        result = CheckKind(kind, adapter, code);
        if (KRD3DSucceeded(result)) {
            // Without windowed format conversion the back buffer must have exactly the display's
            // format, so the answer is given here without asking CheckDeviceType.
            if (windowed && !mWindowedConversionAllowed) {
                sDisplayMode mode;
                GetDisplayMode(&mode);
                return mode.format == format;
            }
            result = Direct3D()->CheckDeviceType(mAdapter, mDeviceType, adapter, code, windowed ? 1 : 0);
        }
    } else {
        result = CheckKind(kind, adapter, code);
        // An alpha-only texture can be replaced by a palettized one whose palette carries alpha.
        // If A8 is unavailable for an ordinary texture, P8 being accepted therefore counts as
        // support for A8; GetAlphaTextureFormat tells which of the two to use.
        if (result == D3DERR_NOTAVAILABLE && code == D3DFMT_A8 && kind >= kKindTexture && kind <= kKindCubeTexture &&
            mFlags[kFlagAlphaPalette])
            result = CheckKind(kind, adapter, D3DFMT_P8);
    }
    if (KRD3DSucceeded(result)) return true;
    // "Not available" is a normal negative answer. Other failures, such as a lost device or a bad
    // argument, are thrown so that they are not mistaken for a missing format.
    if (result == D3DERR_NOTAVAILABLE) return false;
    throw nBQGraphic4::cD3DException(result);
}

std::vector<cIPixelFormat*> cDeviceCaps::EnumDepthStencilFormatsForCurrentAdapter(int32_t kind,
                                                                                  cIPixelFormat* renderTarget) {
    return EnumDepthStencilFormats(kind, CurrentAdapterFormat(), renderTarget);
}

std::vector<cIPixelFormat*> cDeviceCaps::EnumDepthStencilFormats(int32_t kind, cIPixelFormat* adapterFormat,
                                                                 cIPixelFormat* renderTarget) {
    std::vector<cIPixelFormat*> accepted;
    for (cIPixelFormat* format : RegisteredFormats(kDepthStencilFamily))
        if (IsDepthStencilSupported(format, kind, adapterFormat, renderTarget)) accepted.push_back(format);
    return accepted;
}

bool cDeviceCaps::IsDepthStencilSupportedForCurrentAdapter(cIPixelFormat* depth, int32_t kind,
                                                           cIPixelFormat* renderTarget) {
    return IsDepthStencilSupported(depth, kind, CurrentAdapterFormat(), renderTarget);
}

// Two questions in sequence: whether the depth format can exist as this kind of resource, and
// whether it can be used together with the render target. The second is asked only if the first
// succeeds, and its result then decides.
bool cDeviceCaps::IsDepthStencilSupported(cIPixelFormat* depth, int32_t kind, cIPixelFormat* adapterFormat,
                                          cIPixelFormat* renderTarget) {
    KR_ASSERT(kind >= kKindDepthStencilSurface && kind <= kKindDepthStencilCubeTexture);
    if (!depth) return false;
    bool windowed = false;
    const D3DFORMAT adapter = ResolveAdapterFormat(adapterFormat, &windowed);
    HRESULT result = CheckKind(kind, adapter, D3DFORMAT(depth->GetFormatCode()));
    if (KRD3DSucceeded(result))
        result = Direct3D()->CheckDepthStencilMatch(mAdapter, mDeviceType, adapter, D3DFORMAT(FormatCode(renderTarget)),
                                                    D3DFORMAT(depth->GetFormatCode()));
    if (KRD3DSucceeded(result)) return true;
    if (result == D3DERR_NOTAVAILABLE) return false;
    throw nBQGraphic4::cD3DException(result);
}

int32_t cDeviceCaps::GetMultiSampleQualityForCurrentAdapter(uint32_t type, cIPixelFormat* surface) {
    return GetMultiSampleQuality(type, CurrentAdapterFormat(), surface);
}

// Turns Direct3D's count of levels into the highest usable index: a count of 1 gives 0 and a count
// of 4 gives 3. Callers must test for a negative result, because 0 is a success.
int32_t cDeviceCaps::GetMultiSampleQuality(uint32_t type, cIPixelFormat* adapterFormat, cIPixelFormat* surface) {
    if (type == 0) return 0;
    if (!mMultiSampleAllowed) return -1;
    bool windowed = false;
    // Called for the windowed flag alone; the returned format is not needed here. In the windowed
    // case it still reads the display mode and can throw.
    ResolveAdapterFormat(adapterFormat, &windowed);
    uint32_t levels = 0;
    HRESULT result = Direct3D()->CheckDeviceMultiSampleType(mAdapter, mDeviceType, D3DFORMAT(FormatCode(surface)),
                                                            windowed ? 1 : 0, D3DMULTISAMPLE_TYPE(type), &levels);
    if (KRD3DSucceeded(result)) return int32_t(levels) - 1;
    if (result == D3DERR_NOTAVAILABLE) return -1;
    throw nBQGraphic4::cD3DException(result);
}

// Decides from cheap tests to specific ones: clipping, depth-stencil rules, compressed formats,
// format conversion, and last the permission tables. It performs no copy.
bool cDeviceCaps::CanStretchRect(int32_t sourceKind, uint32_t sourceWidth, uint32_t sourceHeight,
                                 const cKRRect& sourceRect, cIPixelFormat* sourceFormat, int32_t destinationKind,
                                 uint32_t destinationWidth, uint32_t destinationHeight,
                                 const cKRRect& destinationRect, cIPixelFormat* destinationFormat) {
    cKRRect source = sourceRect, destination = destinationRect;
    const cKRRect sourceBounds{0, 0, int32_t(sourceWidth), int32_t(sourceHeight)};
    const cKRRect destinationBounds{0, 0, int32_t(destinationWidth), int32_t(destinationHeight)};
    // Clipping works on the local copies, and the tests below use the clipped rectangles. When it
    // reports false the answer is yes before capabilities are consulted.
    if (!ClipStretchRects(source, sourceBounds, destination, destinationBounds)) return true;

    const D3DCAPS9* inUse = GetCurrentCaps();
    D3DCAPS9 adapterCaps{};
    // Without a valid set in use the adapter is asked directly. This set is not cleaned, which
    // makes no difference because CleanCaps leaves DevCaps2 alone.
    if (!inUse) {
        ThrowIfFailed(Direct3D()->GetDeviceCaps(mAdapter, mDeviceType, &adapterCaps));
        inUse = &adapterCaps;
    }
    const bool fromTextures = inUse->DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    // Depth-stencil surfaces can be copied only whole, between equal formats and sizes; a partial
    // rectangle on either side gives false. They have no class in the tables and so must be
    // settled here.
    if (sourceKind == kKindDepthStencilSurface || destinationKind == kKindDepthStencilSurface)
        return fromTextures && sourceFormat == destinationFormat && source == sourceBounds &&
               destination == destinationBounds && sourceWidth == destinationWidth &&
               sourceHeight == destinationHeight;

    // Only the sizes count: 64x64 to 64x64 at another position is a copy, 64x64 to 128x128 is a
    // stretch.
    const bool stretching =
        source.Width() != destination.Width() || source.Height() != destination.Height();
    if (stretching && (IsDXT(FormatCode(sourceFormat)) || IsDXT(FormatCode(destinationFormat)))) return false;
    // Equal descriptors need no conversion, so Direct3D is asked only when they differ.
    if (sourceFormat != destinationFormat &&
        KRD3DFailed(Direct3D()->CheckDeviceFormatConversion(mAdapter, mDeviceType, D3DFORMAT(FormatCode(sourceFormat)),
                                                            D3DFORMAT(FormatCode(destinationFormat)))))
        return false;
    const int32_t from = StretchClass(sourceKind), to = StretchClass(destinationKind);
    if (from < 0 || to < 0) return false;
    // For example, a render-target texture (1) to a render-target surface (2) without the
    // capability is allowed at equal size, where the entry is 1, and refused when scaled, where it
    // is 0.
    const tStretchTable& table = fromTextures ? (stretching ? kStretchCapStretching : kStretchCapCopying)
                                              : (stretching ? kStretchNoCapStretching : kStretchNoCapCopying);
    return table[from][to];
}

bool cDeviceCaps::GetFlag(int32_t index) {
    KR_ASSERT(index >= 0 && index < kCapsFlagCount);
    return mFlags[index];
}

uint32_t cDeviceCaps::GetLimit(int32_t index) {
    KR_ASSERT(index >= 0 && index < kCapsLimitCount);
    return mLimits[index];
}

// The pointer leads into this object, so the next Initialize changes or invalidates what it shows.
// A mixed device has both sets, other devices one.
const D3DCAPS9* cDeviceCaps::GetCaps(bool hardware) {
    if (hardware) return mHardwareCapsValid ? &mHardwareCaps : nullptr;
    return mSoftwareCapsValid ? &mSoftwareCaps : nullptr;
}

// Follows the device's present processing mode, so the answer for a mixed device changes when that
// mode is switched. Null is possible, notably without a device, and callers must check for it.
const D3DCAPS9* cDeviceCaps::GetCurrentCaps() {
    const bool software = mDevice && mDevice->GetSoftwareVertexProcessing() != 0;
    return GetCaps(!software);
}

bool cDeviceCaps::GetOptionFlag(int32_t index) {
    KR_ASSERT(index >= 0 && index < kOptionFlagCount);
    return mOptionFlags[index];
}

// There is a single numeric option, the minimum texture dimension, so 0 is the one valid index.
uint32_t cDeviceCaps::GetOptionValue(int32_t index) {
    KR_ASSERT(index == 0);
    return mOptionValue;
}

void cDeviceCaps::GetIdentifier(D3DADAPTER_IDENTIFIER9* out) { *out = mIdentifier; }

// Picks the format in which an alpha-only resource of this kind can be created, A8 before P8.
// Unlike IsFormatSupported it treats each failed check as unsupported instead of throwing, though
// resolving the adapter format can still throw. P8 is tried only if the palette can carry alpha.
uint32_t cDeviceCaps::GetAlphaTextureFormat(int32_t kind) {
    KR_ASSERT(kind >= 0 && kind <= kKindRenderTargetCubeTexture);
    bool windowed = false;
    const D3DFORMAT adapter = ResolveAdapterFormat(CurrentAdapterFormat(), &windowed);
    if (KRD3DSucceeded(CheckKind(kind, adapter, D3DFMT_A8))) return D3DFMT_A8;
    if (mFlags[kFlagAlphaPalette] && KRD3DSucceeded(CheckKind(kind, adapter, D3DFMT_P8))) return D3DFMT_P8;
    return 0;
}

}  // namespace nKRGraphic4
