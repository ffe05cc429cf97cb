/*
 * Declares the vocabulary for driving a Direct3D 9 device: plain records carry arguments, numeric
 * constants select states, and abstract classes leave the work to whatever implements them. The
 * device creates resources, shaders, queries and state blocks; the caller binds them through its
 * Set methods, and a draw call then works from what is bound. Lifetime runs through the reference
 * counts of IKRD3DUnknown, and an interface returned through an out pointer carries a reference
 * that the caller releases. Callers and implementations must agree on record layouts, constant
 * values and method signatures, so a change here touches both sides.
 */
#pragma once
// The device half of the Direct3D 9 declarations: the device, its resources, queries,
// state blocks and swap chains, with the records and constants they take. Included by
// D3D9Types.h; every method list is in the published order.
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

using HWND = void*;
using HDC = void*;
// Declared without a body, which is enough for the Present methods because they only take a
// pointer to it.
struct RGNDATA;

// Direct3D treats right and bottom as exclusive, so {10, 20, 74, 52} covers 64 by 32 pixels and a
// rectangle with left equal to right is empty.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
struct POINT {
    int32_t x;
    int32_t y;
};
struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};

// These are plain numbers and not D3DFORMAT values, which is why the index buffer description and
// the calls that take an index format use uint32_t. An index takes 2 or 4 bytes, so 300 indices
// need 600 or 1200 bytes.
inline constexpr uint32_t D3DFMT_INDEX16 = 101;
inline constexpr uint32_t D3DFMT_INDEX32 = 102;

// More usage bits.
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x00000008;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
inline constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x00000020;
inline constexpr uint32_t D3DUSAGE_POINTS = 0x00000040;
inline constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

// More lock flags.
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;
// With this flag a lock on a busy resource fails at once instead of waiting, so the caller must
// check the result before it uses the returned pointer.
inline constexpr uint32_t D3DLOCK_DONOTWAIT = 0x00004000;

// Clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
// Clear takes these flags ORed together: 0x1 | 0x2 = 0x3 clears colour and depth and leaves
// stencil alone. In Direct3D 9 the call fails if it asks for depth or stencil and the bound
// surface has none.
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Presentation.
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
inline constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr uint32_t D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
inline constexpr uint32_t D3DPRESENTFLAG_DEVICECLIP = 0x4;
// Zero, so a zero-filled D3DPRESENT_PARAMETERS asks for the default interval. The swap effects
// start at 1, so SwapEffect has to be filled in explicitly.
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Passed by non-const pointer to Reset and CreateAdditionalSwapChain because Direct3D 9 writes
// back what it chose, such as a back buffer count of 0 turned into 1. In windowed mode a zero
// width or height means the client size of the window, and the refresh rate must be 0.
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    // Counts only when EnableAutoDepthStencil is non-zero.
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

// Pitch is the distance in bytes between rows and can exceed width times pixel size, so rows must
// be stepped by it. With 4-byte pixels, pixel (3, 2) at a pitch of 512 lies 2 * 512 + 3 * 4 = 1036
// bytes after pBits. The pointer is valid only until the matching unlock.
struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

// Size is in bytes, not vertices: 36000 bytes at a 24-byte stride hold 1500 vertices. FVF is 0 for
// a buffer created without a fixed vertex format.
struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC {
    uint32_t Format;  // D3DFMT_INDEX16 or D3DFMT_INDEX32
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
};

// Maps clip space to pixels: x goes to X + (x + 1) * Width / 2, y to Y + (1 - y) * Height / 2 and
// z to MinZ + z * (MaxZ - MinZ). With X = 0 and Width = 640, x = 0.5 lands on pixel column 480.
struct D3DVIEWPORT9 {
    uint32_t X;
    uint32_t Y;
    uint32_t Width;
    uint32_t Height;
    float MinZ;
    float MaxZ;
};

// Direct3D's fixed pipeline multiplies row vectors from the left, so a translation sits in m[3][0]
// to m[3][2] and world * view * projection applies the world matrix first.
struct D3DMATRIX {
    float m[4][4];
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
struct D3DLIGHT9 {
    uint32_t Type;  // 1 point, 2 spot, 3 directional
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    // Brightness at distance d is divided by Attenuation0 + Attenuation1 * d + Attenuation2 * d *
    // d, and beyond Range the light has no effect. With 1, 0 and 0.01, a point 10 units away gets
    // 1 / (1 + 1) = half. Theta and Phi are the inner and outer cone angles in radians and matter
    // only for spot lights.
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DRASTER_STATUS {
    int32_t InVBlank;
    uint32_t ScanLine;
};
// Each table maps an 8-bit channel value to a 16-bit output. The identity ramp is i * 257, which
// takes 0 to 0 and 255 to 65535.
struct D3DGAMMARAMP {
    uint16_t red[256], green[256], blue[256];
};
struct D3DCLIPSTATUS9 {
    uint32_t ClipUnion;
    uint32_t ClipIntersection;
};
// Offset counts bytes from the start of the vertex within its own stream, so elements in different
// streams may share an offset.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// 2 + 2 + 1 + 1 + 1 + 1 = 8 bytes with no padding, so a declaration of n elements, end marker
// included, can be copied as n * 8 bytes.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);
// The element that ends a declaration.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, 17, 0, 0, 0};
struct D3DRECTPATCH_INFO;
struct D3DTRIPATCH_INFO;

// Draw calls count primitives, not vertices. For n primitives the vertices needed are n points, 2n
// for a line list, n + 1 for a line strip, 3n for a triangle list and n + 2 for a triangle strip
// or fan; 4 triangles take 12 vertices as a list but 6 as a strip.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
    // As the mip filter this turns mipmapping off, so only one level is sampled.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// The values run from 0 to 5 without gaps, so a face can index an array. face / 2 gives the axis
// and face % 2 the sign: 3 gives axis 1 (Y) and 1 (negative).
enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum D3DQUERYTYPE : uint32_t {
    D3DQUERYTYPE_VCACHE = 4,
    D3DQUERYTYPE_RESOURCEMANAGER = 5,
    D3DQUERYTYPE_VERTEXSTATS = 6,
    D3DQUERYTYPE_EVENT = 8,
    D3DQUERYTYPE_OCCLUSION = 9,
};
// The numeric order is not the call order: an occlusion query is issued with BEGIN, then the
// draws, then END. An event query takes END alone.
inline constexpr uint32_t D3DISSUE_END = 0x1;
inline constexpr uint32_t D3DISSUE_BEGIN = 0x2;
// A loop that polls GetData should pass this, since otherwise the commands the query waits for may
// still sit unsent in the command buffer and the loop may not finish.
inline constexpr uint32_t D3DGETDATA_FLUSH = 0x1;

enum D3DSTATEBLOCKTYPE : uint32_t { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };

// Transform slots: the world matrices start at 256.
using D3DTRANSFORMSTATETYPE = uint32_t;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
// Eight consecutive slots, one for each texture stage: stage n uses 16 + n, up to 23 for stage 7.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;
// Index 0 gives D3DTS_WORLD itself and index 3 gives 259. The index is not range-checked here;
// Direct3D 9 defines world matrices 0 to 255.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(uint32_t index) { return 256 + index; }

// Render states.
using D3DRENDERSTATETYPE = uint32_t;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
inline constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
inline constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
inline constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL = 16;
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
inline constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
// Only the low 8 bits count, whatever the render target format. With 0x80 and a greater-or-equal
// test, alpha 128 passes and 127 is rejected.
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
inline constexpr D3DRENDERSTATETYPE D3DRS_DITHERENABLE = 26;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGTABLEMODE = 35;
// SetRenderState takes 32-bit integers, so a float state such as this one must be passed as its
// bit pattern, not converted: 1.0f travels as 0x3F800000. Passing the integer 1 would be read as a
// number close to zero.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGSTART = 36;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGEND = 37;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGDENSITY = 38;
inline constexpr D3DRENDERSTATETYPE D3DRS_RANGEFOGENABLE = 48;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILFAIL = 53;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILZFAIL = 54;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILPASS = 55;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILFUNC = 56;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILREF = 57;
// The mask applies to both sides of the stencil comparison. With reference 5 and mask 3 the test
// uses 5 & 3 = 1, so a stored 9 compares equal because 9 & 3 is 1 too. D3DRS_STENCILWRITEMASK
// separately limits which bits are written.
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILMASK = 58;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILWRITEMASK = 59;
inline constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
// The wrap states lie in two ranges: coordinate set n is 128 + n for 0 to 7 and 190 + n for 8 to
// 15, so set 8 is 198. A loop that simply counts on from here would run into unrelated states at
// 136.
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP0 = 128;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP1 = 129;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP2 = 130;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP3 = 131;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP4 = 132;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP5 = 133;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP6 = 134;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP7 = 135;
inline constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
inline constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGVERTEXMODE = 140;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
inline constexpr D3DRENDERSTATETYPE D3DRS_LOCALVIEWER = 142;
inline constexpr D3DRENDERSTATETYPE D3DRS_NORMALIZENORMALS = 143;
inline constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr D3DRENDERSTATETYPE D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr D3DRENDERSTATETYPE D3DRS_VERTEXBLEND = 151;
// A bit mask, not a boolean: bit n turns on the plane given to SetClipPlane with index n, so
// planes 0 and 2 together are 1 | 4 = 5. Setting a plane has no visible effect until its bit is
// on.
inline constexpr D3DRENDERSTATETYPE D3DRS_CLIPPLANEENABLE = 152;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE = 154;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MIN = 155;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSPRITEENABLE = 156;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALEENABLE = 157;
// With point scaling on, the size in pixels is viewport height * point size * sqrt(1 / (A + B * d
// + C * d * d)). For A = B = 0, C = 1, height 480, size 0.5 and distance 10 that is 480 * 0.5 *
// 0.1 = 24. All three are float bit patterns.
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_A = 158;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_B = 159;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_C = 160;
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEANTIALIAS = 161;
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEMASK = 162;
inline constexpr D3DRENDERSTATETYPE D3DRS_PATCHEDGESTYLE = 163;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MAX = 166;
inline constexpr D3DRENDERSTATETYPE D3DRS_INDEXEDVERTEXBLENDENABLE = 167;
// One bit per channel: red 1, green 2, blue 4, alpha 8, so 0xF writes everything and 0x7 keeps the
// target's alpha. This state covers render target 0; targets 1 to 3 have their own at 190 to 192.
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
inline constexpr D3DRENDERSTATETYPE D3DRS_TWEENFACTOR = 170;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP = 171;
inline constexpr D3DRENDERSTATETYPE D3DRS_POSITIONDEGREE = 172;
inline constexpr D3DRENDERSTATETYPE D3DRS_NORMALDEGREE = 173;
// The rectangle from SetScissorRect clips drawing only while this is on.
inline constexpr D3DRENDERSTATETYPE D3DRS_SCISSORTESTENABLE = 174;
inline constexpr D3DRENDERSTATETYPE D3DRS_SLOPESCALEDEPTHBIAS = 175;
inline constexpr D3DRENDERSTATETYPE D3DRS_ANTIALIASEDLINEENABLE = 176;
inline constexpr D3DRENDERSTATETYPE D3DRS_MINTESSELLATIONLEVEL = 178;
inline constexpr D3DRENDERSTATETYPE D3DRS_MAXTESSELLATIONLEVEL = 179;
inline constexpr D3DRENDERSTATETYPE D3DRS_ADAPTIVETESS_X = 180;
inline constexpr D3DRENDERSTATETYPE D3DRS_ADAPTIVETESS_Y = 181;
inline constexpr D3DRENDERSTATETYPE D3DRS_ADAPTIVETESS_Z = 182;
inline constexpr D3DRENDERSTATETYPE D3DRS_ADAPTIVETESS_W = 183;
inline constexpr D3DRENDERSTATETYPE D3DRS_ENABLEADAPTIVETESSELLATION = 184;
// While this is on, counter-clockwise triangles use the CCW states. Those follow the order of the
// ordinary ones at a distance of 133 (53 + 133 = 186, 56 + 133 = 189), while the reference value
// and both masks are shared by the two sides.
inline constexpr D3DRENDERSTATETYPE D3DRS_TWOSIDEDSTENCILMODE = 185;
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILFAIL = 186;
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILZFAIL = 187;
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILPASS = 188;
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILFUNC = 189;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE1 = 190;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE2 = 191;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE3 = 192;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDFACTOR = 193;
inline constexpr D3DRENDERSTATETYPE D3DRS_SRGBWRITEENABLE = 194;
// The offset added to depth is the polygon's largest depth slope times D3DRS_SLOPESCALEDEPTHBIAS,
// plus this value. Both are float bit patterns.
inline constexpr D3DRENDERSTATETYPE D3DRS_DEPTHBIAS = 195;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP8 = 198;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP9 = 199;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP10 = 200;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP11 = 201;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP12 = 202;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP13 = 203;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP14 = 204;
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP15 = 205;
// The three alpha states that follow count only while this is on; otherwise alpha is blended with
// the same factors and operation as colour.
inline constexpr D3DRENDERSTATETYPE D3DRS_SEPARATEALPHABLENDENABLE = 206;
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLENDALPHA = 207;
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLENDALPHA = 208;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOPALPHA = 209;
// One more than the highest state, 209, so an array of this size can be indexed directly by state
// number. The numbering has gaps, and their slots stay unused.
inline constexpr uint32_t kD3DRenderStateCount = 210;

// Texture stage states.
using D3DTEXTURESTAGESTATETYPE = uint32_t;
// The first stage whose colour operation is disable ends the cascade, so later stages have no
// effect even if they are set up.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
// The four matrix entries, and the luminance scale and offset at 22 and 23, are floats passed as
// bit patterns.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT00 = 7;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT01 = 8;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT10 = 9;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT11 = 10;
// The low 16 bits choose the vertex's coordinate set and the high 16 bits may ask for generated
// coordinates. By default stage n reads set n.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLSCALE = 22;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLOFFSET = 23;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXTURETRANSFORMFLAGS = 24;
// The third operand, read only by operations that need three, such as multiply-add and
// interpolation.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG0 = 26;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG0 = 27;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_RESULTARG = 28;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_CONSTANT = 32;
// Highest state plus one, 32 + 1, for direct indexing by state number.
inline constexpr uint32_t kD3DTextureStageStateCount = 33;
// Fixed-function stages only. Pixel shaders can use 16 samplers, so a stage index and a sampler
// index have different limits.
inline constexpr uint32_t kD3DTextureStageCount = 8;

// Sampler states; the vertex samplers follow D3DDMAPSAMPLER.
using D3DSAMPLERSTATETYPE = uint32_t;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSU = 1;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSV = 2;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSW = 3;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_BORDERCOLOR = 4;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAGFILTER = 5;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MINFILTER = 6;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MIPFILTER = 7;
// A float bit pattern like the float render states; negative values pick sharper levels.
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MIPMAPLODBIAS = 8;
// The most detailed level that may be used, counted from the largest: 0 allows all levels, 2 skips
// the two largest.
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAXMIPLEVEL = 9;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAXANISOTROPY = 10;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_SRGBTEXTURE = 11;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ELEMENTINDEX = 12;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_DMAPOFFSET = 13;
// Highest state plus one, 13 + 1; slot 0 is unused because the states start at 1.
inline constexpr uint32_t kD3DSamplerStateCount = 14;
// Sampler numbers jump from 15 to 256, so they cannot index a table of kD3DSamplerCount entries
// directly. Subtracting 240 closes the gap: 256 becomes 16 and the last vertex sampler, 260,
// becomes 20.
inline constexpr uint32_t D3DDMAPSAMPLER = 256;
inline constexpr uint32_t D3DVERTEXTEXTURESAMPLER0 = 257;
// Texture-coordinate generation of D3DTSS_TEXCOORDINDEX and the projection flag of
// D3DTSS_TEXTURETRANSFORMFLAGS.
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
// Equal to the two values above ORed together, so the high half must be compared as a whole;
// testing single bits would take a reflection vector for a normal or a position.
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
// Combined with the number of coordinates to pass on: 3 | 256 = 259 transforms three and divides
// by the last. Code that wants the count has to mask this bit off first.
inline constexpr uint32_t D3DTTFF_PROJECTED = 256;
// Pixel samplers 0-15, the displacement-map sampler and vertex samplers 0-3.
inline constexpr uint32_t kD3DSamplerCount = 21;

inline constexpr uint32_t kD3DStreamCount = 16;

// Named ahead of their definitions because the interfaces refer to each other by pointer.
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DSwapChain9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
class IDirect3DVolumeTexture9;
class IDirect3DCubeTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DStateBlock9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DQuery9;

// The three operations every Direct3D object starts with.
class IKRD3DUnknown {
public:
    // On success the pointer written to out carries its own reference and needs its own Release.
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // Returns the count that is left. After the call the caller must treat its pointer as dead,
    // even if others still hold references.
    virtual uint32_t Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime has to go
    // through Release.
    virtual ~IKRD3DUnknown() = default;
};

class IDirect3DResource9 : public IKRD3DUnknown {
public:
    // Adds a reference to the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    virtual HRESULT SetPrivateData(const GUID& tag, const void* data, uint32_t size, uint32_t flags) = 0;
    // size goes in as the capacity of the buffer and comes back as the size of the stored data; a
    // null buffer asks for the size alone.
    virtual HRESULT GetPrivateData(const GUID& tag, void* data, uint32_t* size) = 0;
    virtual HRESULT FreePrivateData(const GUID& tag) = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual uint32_t GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

// Surfaces stand alone or belong to a texture or swap chain; GetContainer finds that owner and
// adds a reference to it.
class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetContainer(const GUID& iid, void** out) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* out) = 0;
    // A null rect locks the whole surface. With a rect, pBits points at its top left pixel and not
    // at the surface's origin, while Pitch is still that of the full surface.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    // Pairs with ReleaseDC; the surface cannot be locked while the device context is out.
    virtual HRESULT GetDC(HDC* out) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    // Returns the previous value. In Direct3D 9 this affects managed textures only.
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t GetLevelCount() = 0;
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) = 0;
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
    virtual void GenerateMipSubLevels() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) = 0;
    // The surface shares the texture's storage and comes with a reference, so forgetting to
    // release it keeps the texture alive.
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    // UpdateTexture copies only dirty regions, so this is needed after writing under
    // D3DLOCK_NO_DIRTY_UPDATE. A null rect marks the whole texture.
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** out) = 0;
    // Each face and level is locked and unlocked on its own, with the same pair of arguments for
    // both calls.
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // size 0 locks from offset to the end.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* out) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    // offset and size are in bytes, so 16-bit index number 100 starts at offset 200.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* out) = 0;
};

// Queries, state blocks, declarations, shaders and swap chains derive from IKRD3DUnknown directly.
// They have no private data or priority, and each declares its own GetDevice.
class IDirect3DQuery9 : public IKRD3DUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    virtual D3DQUERYTYPE GetType() = 0;
    virtual uint32_t GetDataSize() = 0;
    virtual HRESULT Issue(uint32_t flags) = 0;
    // S_OK with the data when the query is done, S_FALSE while it is not.
    virtual HRESULT GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

// The set of states is fixed when the block is made. Capture refreshes the stored values of that
// set from the device, and Apply writes them back.
class IDirect3DStateBlock9 : public IKRD3DUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    virtual HRESULT Capture() = 0;
    virtual HRESULT Apply() = 0;
};

class IDirect3DVertexDeclaration9 : public IKRD3DUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    // With a null array only the element count (with the end marker) is written.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) = 0;
};

class IDirect3DVertexShader9 : public IKRD3DUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    // Called with null data it reports only the size in bytes, so the usual pattern is two calls
    // with an allocation between them.
    virtual HRESULT GetFunction(void* data, uint32_t* size) = 0;
};

class IDirect3DPixelShader9 : public IKRD3DUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    virtual HRESULT GetFunction(void* data, uint32_t* size) = 0;
};

// Present takes flags that the device's version lacks, and the other methods need no swap chain
// index because the object is the chain.
class IDirect3DSwapChain9 : public IKRD3DUnknown {
public:
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty,
                            uint32_t flags) = 0;
    virtual HRESULT GetFrontBufferData(IDirect3DSurface9* dest) = 0;
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS* out) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* out) = 0;
};

class IDirect3DDevice9 : public IKRD3DUnknown {
public:
    // Tells a lost device from one that is ready for Reset; after a failed Present it is polled
    // until Reset is worth trying.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** out) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* out) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) = 0;
    virtual HRESULT SetCursorProperties(uint32_t x, uint32_t y, IDirect3DSurface9* bitmap) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
    virtual int32_t ShowCursor(int32_t show) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** out) = 0;
    virtual HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** out) = 0;
    virtual uint32_t GetNumberOfSwapChains() = 0;
    // In Direct3D 9 this fails while default-pool resources, extra swap chains or state blocks are
    // still alive, so they are released before and recreated after. Device states return to their
    // defaults.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** out) = 0;
    virtual HRESULT GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* out) = 0;
    virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* out) = 0;
    // levels 0 asks for the full mip chain: 256 by 64 gives 9 levels, from 256 down to 1.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** out, void** sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                              IDirect3DSurface9** out, void** sharedHandle) = 0;
    // Copies from system memory to the default pool without scaling or format conversion.
    // GetRenderTargetData goes the other way, from a render target to system memory.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                  const POINT* destPoint) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;
    virtual HRESULT GetFrontBufferData(uint32_t swapChain, IDirect3DSurface9* dest) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, uint32_t color) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** out, void** sharedHandle) = 0;
    // Setting target 0 also resets the viewport to the whole target, so a custom viewport must be
    // set afterwards. Target 0 cannot be null; other indices accept null to unbind.
    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* target) = 0;
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** out) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) = 0;
    // Draw calls belong between this and EndScene, and the pairs do not nest.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // count 0 with null rects clears the whole viewport, not necessarily the whole target. Only
    // the values whose flags are set are used.
    virtual HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) = 0;
    // Combines the matrix with the current one instead of replacing it, so repeated calls
    // accumulate.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* out) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* out) = 0;
    virtual HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(uint32_t index, D3DLIGHT9* out) = 0;
    virtual HRESULT LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HRESULT GetLightEnable(uint32_t index, int32_t* out) = 0;
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(uint32_t index, float* out) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* out) = 0;
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** out) = 0;
    // Until EndStateBlock, state-setting calls are recorded into the block and not applied to the
    // device.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(IDirect3DStateBlock9** out) = 0;
    virtual HRESULT SetClipStatus(const D3DCLIPSTATUS9* status) = 0;
    virtual HRESULT GetClipStatus(D3DCLIPSTATUS9* out) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) = 0;
    // The device keeps a reference while the texture is bound; binding null drops it.
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* out) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* out) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT ValidateDevice(uint32_t* passes) = 0;
    virtual HRESULT SetPaletteEntries(uint32_t palette, const PALETTEENTRY* entries) = 0;
    virtual HRESULT GetPaletteEntries(uint32_t palette, PALETTEENTRY* out) = 0;
    virtual HRESULT SetCurrentTexturePalette(uint32_t palette) = 0;
    virtual HRESULT GetCurrentTexturePalette(uint32_t* out) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* out) = 0;
    virtual HRESULT SetSoftwareVertexProcessing(int32_t software) = 0;
    virtual int32_t GetSoftwareVertexProcessing() = 0;
    virtual HRESULT SetNPatchMode(float segments) = 0;
    virtual float GetNPatchMode() = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Each index has baseVertex added, while minIndex and vertexCount bound the raw index values
    // before that. For a triangle list with baseVertex 100, startIndex 30 and 2 primitives,
    // indices 30 to 35 are read, and an index value of 4 fetches vertex 104.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Reads vertices straight from caller memory and leaves stream 0 unbound, so the vertex buffer
    // must be set again before the next ordinary draw. The indexed form also unbinds the index
    // buffer.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                           const void* vertices, uint32_t stride) = 0;
    virtual HRESULT ProcessVertices(uint32_t sourceStart, uint32_t destIndex, uint32_t vertexCount,
                                    IDirect3DVertexBuffer9* dest, IDirect3DVertexDeclaration9* declaration,
                                    uint32_t flags) = 0;
    // No count is passed: the array is read until D3DDECL_END, so leaving that element out runs
    // past the end.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** out) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) = 0;
    // Replaces the current vertex declaration, as SetVertexDeclaration replaces the format set
    // here; the last call wins.
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT GetFVF(uint32_t* out) = 0;
    virtual HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** out) = 0;
    // start and count are in registers of four floats: start 4 and count 3 read 12 floats into
    // registers 4 to 6. Integer constants also take four values per register, but boolean ones
    // take a single int32_t.
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count) = 0;
    virtual HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstantI(uint32_t start, int32_t* out, uint32_t count) = 0;
    virtual HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstantB(uint32_t start, int32_t* out, uint32_t count) = 0;
    // Vertex n starts at offset + n * stride, so offset 64 and stride 24 put vertex 10 at byte
    // 304.
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                    uint32_t stride) = 0;
    virtual HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** out, uint32_t* offset,
                                    uint32_t* stride) = 0;
    // The normal divider is 1; it has to be restored after instanced drawing or later draws read
    // the stream wrongly.
    virtual HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t divider) = 0;
    virtual HRESULT GetStreamSourceFreq(uint32_t stream, uint32_t* out) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** out) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** out) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** out) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstantF(uint32_t start, float* out, uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstantI(uint32_t start, int32_t* out, uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstantB(uint32_t start, int32_t* out, uint32_t count) = 0;
    virtual HRESULT DrawRectPatch(uint32_t handle, const float* segments, const D3DRECTPATCH_INFO* info) = 0;
    virtual HRESULT DrawTriPatch(uint32_t handle, const float* segments, const D3DTRIPATCH_INFO* info) = 0;
    virtual HRESULT DeletePatch(uint32_t handle) = 0;
    // A null out only asks whether the query type is supported, without creating anything.
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) = 0;
};
