/*
 * Gives the graphics layer its basic Direct3D vocabulary: result codes, format codes, flag bits,
 * capability records and the IDirect3D9 interface. A caller typically asks IDirect3D9 about
 * adapters, modes and formats, reads D3DCAPS9, then creates a device, checking each HRESULT by its
 * sign. Small constexpr helpers build and split the packed words, namely error codes,
 * four-character formats and shader versions. Static assertions pin the sizes of several records.
 * The device header is included at the very end, after the types above have been declared.
 */
#pragma once
#include <cstdint>

// The Direct3D 9 types, constants and result codes the graphics layer calls, declared
// here for the program's own software adapter. Every word is 32 bits wide, as on the
// original platform; records that the layer copies whole keep their sizes.

using HRESULT = int32_t;

// The sign bit alone decides, so S_FALSE (1) counts as success. Comparing with S_OK instead would
// treat it as a failure.
inline constexpr bool KRD3DSucceeded(HRESULT result) { return result >= 0; }
inline constexpr bool KRD3DFailed(HRESULT result) { return result < 0; }

// Result codes.
inline constexpr HRESULT KRD3DError(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// The same value as S_OK, so either name can be used in a comparison.
inline constexpr HRESULT D3D_OK = 0;
// The literals have the top bit set and don't fit a positive int32_t. The cast makes them
// negative, which is what KRD3DFailed tests.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// KRD3DError puts the decimal code in the low half: 2072 is 0x818, giving 0x88760818.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = KRD3DError(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = KRD3DError(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = KRD3DError(2074);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = KRD3DError(2075);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = KRD3DError(2076);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = KRD3DError(2077);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = KRD3DError(2078);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = KRD3DError(2079);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = KRD3DError(2081);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = KRD3DError(2082);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = KRD3DError(2086);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = KRD3DError(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = KRD3DError(2150);
inline constexpr HRESULT D3DERR_MOREDATA = KRD3DError(2151);
// While this is reported the device can't be reset yet. D3DERR_DEVICENOTRESET means the reset may
// now be tried, so recovery code must tell the two apart.
inline constexpr HRESULT D3DERR_DEVICELOST = KRD3DError(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = KRD3DError(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = KRD3DError(2154);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = KRD3DError(380);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = KRD3DError(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = KRD3DError(2156);
inline constexpr HRESULT D3DERR_DRIVERINVALIDCALL = KRD3DError(2157);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = KRD3DError(540);
// A success code despite its place among the errors: the top bit is clear, so KRD3DSucceeded
// accepts it. KRD3DError can't build it, because that helper sets the top bit.
inline constexpr HRESULT D3DOK_NOAUTOGEN = static_cast<HRESULT>(0x0876086Fu);

// The symbolic name of a result code ("D3DERR_DEVICELOST", "S_OK", ...), "Unknown" for
// a code outside the table. The text is static.
const char* KRD3DResultName(HRESULT result);

// Direct3D format codes put the first character in the lowest byte.
inline constexpr uint32_t KRD3DFourCC(char a, char b, char c, char d) {
    // The inner cast to uint8_t stops a negative char from spreading sign bits over the other
    // bytes. 'D', 'X', 'T', '1' gives 0x31545844.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Format codes.
enum D3DFORMAT : uint32_t {
    // The enum has a fixed 32-bit base so that small numbers and four-character codes fit in the
    // same type.
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2R10G10B10 = 35,
    // Red sits in the lowest byte here, the reverse of A8R8G8B8. KRD3DGetFormatInfo can size this
    // format, but KRD3DPackColor gives 0 for it.
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    // Stored like D3DFMT_D16; the format table differs only in marking this one as lockable.
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_DXT1 = KRD3DFourCC('D', 'X', 'T', '1'),
    // DXT2 and DXT4 use the block layouts of DXT3 and DXT5, with colour already multiplied by
    // alpha.
    D3DFMT_DXT2 = KRD3DFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = KRD3DFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = KRD3DFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = KRD3DFourCC('D', 'X', 'T', '5'),
};

// Names the kind of implementation asked for: hardware, reference, pluggable software or a null
// reference device.
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Default-pool resources must be released before a device reset and made again afterwards. Managed
// and system-memory ones survive it.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

inline constexpr uint32_t D3DADAPTER_DEFAULT = 0;
inline constexpr uint32_t D3DENUM_WHQL_LEVEL = 0x00000002;
// The number an application passes when it creates the Direct3D object, to show which headers it
// was built with.
inline constexpr uint32_t D3D_SDK_VERSION = 32;

// Usage bits.
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x00000001;
// Like render targets, depth-stencil resources belong in D3DPOOL_DEFAULT.
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x00000002;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x00000200;
// The two query bits are questions for CheckDeviceFormat, not usages to create a resource with.
inline constexpr uint32_t D3DUSAGE_QUERY_FILTER = 0x00020000;
inline constexpr uint32_t D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x00080000;

// Device creation behaviour.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
// Software, hardware and mixed vertex processing exclude one another, and a device is created with
// exactly one of them.
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;
// Valid only together with hardware vertex processing. It gives up most state Get calls, so code
// that reads state back can't rely on them.
inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x00000010;
inline constexpr uint32_t D3DCREATE_DISABLE_DRIVER_MANAGEMENT = 0x00000100;

// Lock flags.
inline constexpr uint32_t D3DLOCK_READONLY = 0x00000010;
// Gives up the old contents of the whole buffer, so everything still needed must be written again.
// NOOVERWRITE is the opposite promise: data used by pending draws stays untouched. Both are meant
// for dynamic resources.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x00002000;
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x00001000;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x00000800;

// Capability bits the layer reads.
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
inline constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x00100000;
inline constexpr uint32_t D3DDEVCAPS2_STREAMOFFSET = 0x00000001;
inline constexpr uint32_t D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES = 0x00000010;
inline constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// Read together with NONPOW2CONDITIONAL. POW2 alone demands power-of-two sizes, both bits (0x102)
// allow other sizes under restrictions, and neither bit means no such limit.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x00000004;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x00000080;
inline constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
inline constexpr uint32_t D3DPTEXTURECAPS_PROJECTED = 0x00000400;
inline constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
inline constexpr uint32_t D3DPTEXTURECAPS_VOLUMEMAP = 0x00002000;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x00004000;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
inline constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x00020000;
inline constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
inline constexpr uint32_t D3DVTXPCAPS_TEXGEN = 0x00000001;
inline constexpr uint32_t D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x00000008;
inline constexpr uint32_t D3DVTXPCAPS_POSITIONALLIGHTS = 0x00000010;
inline constexpr uint32_t D3DDTCAPS_UBYTE4 = 0x00000001;
// A comparison's bit is 1 << (D3DCMP code - 1): GREATER is 5, giving 0x10, and ALWAYS is 8, giving
// 0x80.
inline constexpr uint32_t D3DPCMPCAPS_NEVER = 0x00000001;
inline constexpr uint32_t D3DPCMPCAPS_ALWAYS = 0x00000080;
inline constexpr uint32_t D3DPCMPCAPS_GREATER = 0x00000010;
// The same rule as for comparisons links these to the D3DBLEND codes: SRCALPHA is 5, giving 0x10,
// and INVSRCALPHA is 6, giving 0x20.
inline constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x00000001;
inline constexpr uint32_t D3DPBLENDCAPS_ONE = 0x00000002;
inline constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x00000010;
inline constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x00000020;
inline constexpr uint32_t D3DPMISCCAPS_BLENDOP = 0x00000800;
// One word holds three groups: minification from bit 8, mip from bit 16 and magnification from bit
// 24. Within a group the order is point, linear, then anisotropic, so MINFLINEAR is 2 << 8 and
// MAGFLINEAR is 2 << 24.
inline constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;
inline constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x00000001;
inline constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x00000004;
// The bit is 0x10 << (D3DCULL code - 1), so CCW, code 3, gives 0x40.
inline constexpr uint32_t D3DPMISCCAPS_CULLNONE = 0x00000010;
inline constexpr uint32_t D3DPMISCCAPS_CULLCW = 0x00000020;
inline constexpr uint32_t D3DPMISCCAPS_CULLCCW = 0x00000040;
inline constexpr uint32_t D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080;
// Tells whether stages may use the temporary register, D3DTA_TEMP.
inline constexpr uint32_t D3DPMISCCAPS_TSSARGTEMP = 0x00000400;
inline constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
inline constexpr uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
inline constexpr uint32_t D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;
inline constexpr uint32_t D3DPSHADECAPS_FOGGOURAUD = 0x00080000;
inline constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
inline constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x00000100;
inline constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x00010000;
inline constexpr uint32_t D3DPRASTERCAPS_SCISSORTEST = 0x01000000;
inline constexpr uint32_t D3DVTXPCAPS_LOCALVIEWER = 0x00000020;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x00008000;
inline constexpr uint32_t D3DPTADDRESSCAPS_MIRROR = 0x00000002;
inline constexpr uint32_t D3DPTADDRESSCAPS_BORDER = 0x00000008;
inline constexpr uint32_t D3DPTADDRESSCAPS_INDEPENDENTUV = 0x00000010;
// Breaks the 1 << (address code - 1) pattern that WRAP, MIRROR, CLAMP and BORDER follow. Code 5
// would give 0x10, but INDEPENDENTUV holds that bit, so the bit can't be computed from the code
// for this mode.
inline constexpr uint32_t D3DPTADDRESSCAPS_MIRRORONCE = 0x00000020;

// Vertex version 2.0 is 0xFFFE0200 and pixel version 1.4 is 0xFFFF0104. Within one kind, versions
// compare as plain integers; across kinds the upper half decides, so don't mix them. The minor
// number must stay below 256 or it spills into the major.
inline constexpr uint32_t KRD3DVertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
inline constexpr uint32_t KRD3DPixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }
// Drops the upper half that marks the shader kind, so it works on vertex and pixel versions alike.
inline constexpr uint32_t KRD3DShaderMajor(uint32_t version) { return (version >> 8) & 0xFF; }
inline constexpr uint32_t KRD3DShaderMinor(uint32_t version) { return version & 0xFF; }

// The members add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, so GUIDs can be compared as raw
// memory.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};
static_assert(sizeof(D3DDISPLAYMODE) == 16);

// The adapter's identity. DriverVersion is the 64-bit version, four 16-bit parts from
// the most significant down; it sits at offset 1056 on a 4-byte boundary, so it is kept
// as two words.
struct D3DADAPTER_IDENTIFIER9 {
    // The three text arrays take 512 + 512 + 32 = 1056 bytes, which fixes where the version words
    // start. Changing a length moves every later field.
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // The low word comes first, as in a little-endian 64-bit integer. A real uint64_t would, where
    // it is 8-byte aligned, pad the record from 1100 to 1104 bytes and break the assertion below.
    uint32_t DriverVersionLowPart;
    uint32_t DriverVersionHighPart;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    GUID DeviceIdentifier;
    uint32_t WHQLLevel;
};
static_assert(sizeof(D3DADAPTER_IDENTIFIER9) == 1100);

// Four words, 16 bytes. The pixel counterpart has one more, NumInstructionSlots, so the two can't
// be swapped inside D3DCAPS9.
struct D3DVSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth;
    int32_t NumTemps;
    int32_t StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth;
    int32_t NumTemps;
    int32_t StaticFlowControlDepth;
    int32_t NumInstructionSlots;
};

// Field order and widths are the contract, as the record may be copied whole. The 62 words up to
// StretchRectFilterCaps take 248 bytes, the two nested records 16 + 20, and the last five words
// 20, which makes 304.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps;
    uint32_t Caps2;
    uint32_t Caps3;
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    // Takes D3DPCMPCAPS bits, as AlphaCmpCaps does. The depth and alpha tests are reported
    // separately, so check the field for the test in question.
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t ShadeCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t VolumeTextureAddressCaps;
    uint32_t LineCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    // Floats sit among the integer fields, so clearing the record to zero bytes is fine but
    // filling it through a uint32_t pointer would store wrong values here.
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    // Encoded as KRD3DVertexShaderVersion builds it. Compare it with that helper's result, or
    // split it with KRD3DShaderMajor and KRD3DShaderMinor.
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    float PixelShader1xMaxValue;
    uint32_t DevCaps2;
    float MaxNpatchTessellationLevel;
    uint32_t Reserved5;
    uint32_t MasterAdapterOrdinal;
    uint32_t AdapterOrdinalInGroup;
    uint32_t NumberOfAdaptersInGroup;
    uint32_t DeclTypes;
    uint32_t NumSimultaneousRTs;
    uint32_t StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    uint32_t VertexTextureFilterCaps;
    uint32_t MaxVShaderInstructionsExecuted;
    uint32_t MaxPShaderInstructionsExecuted;
    uint32_t MaxVertexShader30InstructionSlots;
    uint32_t MaxPixelShader30InstructionSlots;
};
// Catches a field added, dropped or resized, but not two fields of equal size swapped.
static_assert(sizeof(D3DCAPS9) == 304);

struct D3DDEVICE_CREATION_PARAMETERS {
    uint32_t AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    // A pointer, so the record's size follows the platform: 16 bytes with 32-bit pointers, usually
    // 24 with 64-bit ones. Don't assume a fixed size when copying it.
    void* hFocusWindow;
    uint32_t BehaviorFlags;
};

// Declared without a body because CreateDevice needs no more than pointers to these two types.
struct D3DPRESENT_PARAMETERS;
class IDirect3DDevice9;

// The Direct3D object: adapters, their modes and what they accept. The software
// adapter implements it; the device half adds device creation.
class IDirect3D9 {
public:
    // By the COM rule, a successful call hands out a pointer with its own reference, which the
    // caller must release.
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // Returns the count that remains. The pointer must not be used after the caller's last
    // reference is gone.
    virtual uint32_t Release() = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* out) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
    // Mode indices run from 0 to GetAdapterModeCount - 1, and the count must have been asked for
    // with the same adapter and format.
    virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) = 0;
    // windowed is a 32-bit truth value, not a bool: zero means full screen.
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed) = 0;
    // The answer holds for one combination of usage, resource type and format. A format accepted
    // as a texture still has to be asked about again as a render target.
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               int32_t windowed, D3DMULTISAMPLE_TYPE multiSample,
                                               uint32_t* qualityLevels) = 0;
    // Checks a pair: two formats that are each supported may still not work together, so ask after
    // both have passed CheckDeviceFormat.
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT CheckDeviceFormatConversion(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                D3DFORMAT targetFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out) = 0;
    virtual void* GetAdapterMonitor(uint32_t adapter) = 0;
    // parameters isn't const because Direct3D may write back the values it settled on, such as the
    // back-buffer size. On success the caller owns the reference placed in out.
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) = 0;

protected:
    // Protected, so deleting through an IDirect3D9 pointer doesn't compile and lifetime stays with
    // Release.
    virtual ~IDirect3D9() = default;
};

#include "platform/d3d9/D3D9Device.h"
