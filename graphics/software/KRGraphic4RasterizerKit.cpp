/*
 * Draws triangles, lines and points in software from vertex programs, state slots, texture levels
 * and raw target rows. The kit wraps the caller's memory in Direct3D 9 style views, gathers them
 * with the render states in mState and hands that state to a rasterizer at each draw. Vertex
 * pointers and strides are only noted when set and become views at the next draw; textures take
 * effect at CommitTextureStage. The wrapped memory must stay alive while it is bound.
 * Presentations own their pixel rows, and Destroy unbinds the targets before freeing them. The
 * free functions at the end copy, stretch and convert rectangles of 32-bit pixels.
 */
#include "graphics/software/KRGraphic4RasterizerKit.h"

#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/PrimitiveAssembly.h"
#include "platform/d3d9/SoftwareRasterizer.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace nKRGraphic4 {

namespace {

// Bounds both the level count a stage accepts and the level index SetTextureLevel may write.
constexpr uint32_t kMaxLevels = 11;
constexpr auto kVertexData = D3DFORMAT(100);
constexpr uint32_t kKindRender = 0, kKindStage = 1, kKindSampler = 2;

// Render-state slots 0-21; slot 14 asks for specular highlights and slot 15 (fog) needs
// the specular colour's alpha.
constexpr uint32_t kRenderSlotStates[kKitRenderSlots] = {
    D3DRS_ZENABLE,          D3DRS_FILLMODE,         D3DRS_SHADEMODE,        D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,  D3DRS_LASTPIXEL,        D3DRS_SRCBLEND,         D3DRS_DESTBLEND,
    D3DRS_CULLMODE,         D3DRS_ZFUNC,            D3DRS_ALPHAREF,         D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,     D3DRS_ALPHABLENDENABLE, D3DRS_SPECULARENABLE,   D3DRS_FOGENABLE,
    D3DRS_STENCILENABLE,    D3DRS_TEXTUREFACTOR,    D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,
    D3DRS_BLENDFACTOR,      D3DRS_SRGBWRITEENABLE,
};

// The fourteen slots of each stage: {kind, state}.
constexpr struct {
    // The kind is needed because the two enumerations overlap: D3DTSS_COLOROP and D3DSAMP_ADDRESSU
    // are both 1.
    uint32_t kind, type;
} kStageSlotStates[kKitStageSlots] = {
    {kKindStage, D3DTSS_COLOROP},       {kKindStage, D3DTSS_COLORARG1},   {kKindStage, D3DTSS_COLORARG2},
    {kKindStage, D3DTSS_ALPHAOP},       {kKindStage, D3DTSS_ALPHAARG1},   {kKindStage, D3DTSS_ALPHAARG2},
    {kKindStage, D3DTSS_TEXCOORDINDEX}, {kKindSampler, D3DSAMP_ADDRESSU}, {kKindSampler, D3DSAMP_ADDRESSV},
    {kKindSampler, D3DSAMP_MAGFILTER},  {kKindSampler, D3DSAMP_MINFILTER}, {kKindSampler, D3DSAMP_MIPFILTER},
    {kKindSampler, D3DSAMP_BORDERCOLOR}, {kKindStage, D3DTSS_TEXTURETRANSFORMFLAGS},
};

// Any value without a case of its own is drawn as points.
D3DPRIMITIVETYPE PrimitiveType(uint32_t primitive) {
    switch (primitive) {
    case kKitTriangleList: return D3DPT_TRIANGLELIST;
    case kKitTriangleStrip: return D3DPT_TRIANGLESTRIP;
    case kKitTriangleFan: return D3DPT_TRIANGLEFAN;
    case kKitLineList: return D3DPT_LINELIST;
    case kKitLineStrip: return D3DPT_LINESTRIP;
    default: return D3DPT_POINTLIST;
    }
}

// Primitives drawn by a vertex (or index) count; 0 when too few.
uint32_t PrimitiveCount(D3DPRIMITIVETYPE type, uint32_t vertices) {
    // Seven vertices make 2 triangles as a list, 5 as a strip or fan, 3 lines as a list and 6 as a
    // strip. Leftover vertices are dropped, and the guards keep the unsigned subtractions from
    // wrapping.
    switch (type) {
    case D3DPT_TRIANGLELIST: return vertices / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return vertices >= 3 ? vertices - 2 : 0;
    case D3DPT_LINELIST: return vertices / 2;
    case D3DPT_LINESTRIP: return vertices >= 2 ? vertices - 1 : 0;
    default: return vertices;
    }
}

// Only kKitDepth16 gives a 2-byte format. ClearRect picks its pixel size by the same test, so a
// new mode has to be added in both places.
D3DFORMAT DepthFormat(uint32_t mode) {
    if (mode == kKitDepth16) return D3DFMT_D16;
    return mode == kKitDepth32Stencil ? D3DFMT_D24S8 : D3DFMT_D24X8;
}

// Takes the range from D3DTOP_DISABLE to D3DTOP_LERP, less the two bump-map operations and the dot
// product, which lie together inside it.
bool Supported(uint32_t op) { return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP && (op < D3DTOP_BUMPENVMAP || op > D3DTOP_DOTPRODUCT3); }

// Bits set in keep survive from the old pixel. With keep 0x000000FF, a pixel 0x12345680 filled
// with 0xFFFFFF00 becomes 0xFFFFFF80. Pixels are 2 bytes wide, or 4 for any other value of bytes.
void FillRows(uint8_t* bits, uint32_t pitch, int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t bytes,
              uint32_t value, uint32_t keep) {
    // The height test matters because the first row is written outside the row loop.
    if (bytes == 4 && keep == 0 && height > 0) {
        // Whole 32-bit pixels replaced: the first row is filled and the others are copies
        // of it, which the C library moves far faster than a loop of 32-bit stores.
        uint8_t* first = bits + uint64_t(y) * pitch + uint64_t(x) * 4;
        std::fill_n(reinterpret_cast<uint32_t*>(first), width, value);
        for (uint32_t row = 1; row < height; ++row)
            std::memcpy(bits + uint64_t(y + row) * pitch + uint64_t(x) * 4, first, size_t(width) * 4);
        return;
    }
    for (uint32_t row = 0; row < height; ++row) {
        // The row offset is computed in 64 bits so that a large y times the pitch cannot overflow.
        uint8_t* p = bits + uint64_t(y + row) * pitch + uint64_t(x) * bytes;
        for (uint32_t i = 0; i < width; ++i, p += bytes) {
            if (bytes == 2) {
                uint16_t old;
                std::memcpy(&old, p, 2);
                const uint16_t v = uint16_t((old & keep) | (value & ~keep));
                std::memcpy(p, &v, 2);
            } else {
                uint32_t old;
                std::memcpy(&old, p, 4);
                const uint32_t v = (old & keep) | (value & ~keep);
                std::memcpy(p, &v, 4);
            }
        }
    }
}

}  // namespace

// The signed count sits in bits 8 to 23, and the cast to 16 bits keeps its sign from spilling into
// the top byte. -2 is stored as 0xFFFE, which SetVertexInput reads back as a step of 8 bytes
// backwards.
uint32_t KitSkipWord(int32_t words) { return kKitSkip | (uint32_t(uint16_t(int16_t(words))) << 8); }

cRasterizerKit* cRasterizerKit::Start() {
    // Created on the first call and shared by all later ones; if the allocation gives null, that
    // null is kept as well.
    static cRasterizerKit* kit = new (std::nothrow) cRasterizerKit();
    return kit;
}

cRasterizerKit::cRasterizerKit()
    : mCore(std::make_shared<sKRD3DDeviceCore>()), mRasterizer(std::make_unique<cKRD3DSoftwareRasterizer>()) {
    mCore->budget = ~uint64_t(0);
    ResetTranslator();
}

cRasterizerKit::~cRasterizerKit() = default;

void cRasterizerKit::DescribeProcessor(sKitProcessor* out) const {
    // Every x86-64 processor has SSE; the rasterizer relies on nothing else.
    out->features = kKitFeatureSSE;
}

// The defaults must be loaded first, since they would overwrite the kit's own settings, and the
// specular check must come last because it reads the stage states.
void cRasterizerKit::ResetTranslator() {
    KRD3DSetDefaultRenderStates(mState.renderStates, false);
    KRD3DSetDefaultStageStates(mState);
    // The kit keeps no scissor rectangle, and stage s always reads coordinate set s.
    mState.renderStates[D3DRS_SCISSORTESTENABLE] = 0;
    for (uint32_t stage = 0; stage < 3; ++stage) mStageCoordIndex[stage] = stage;
    NoteSpecularArguments();
}

// Ties the two named slots to their places in the table, so that reordering the table stops the
// build instead of changing behaviour.
static_assert(kRenderSlotStates[kKitSpecularSlot] == D3DRS_SPECULARENABLE &&
              kRenderSlotStates[kKitFogSlot] == D3DRS_FOGENABLE);

// Render states come first in the slot numbering, so the table index is the slot itself:
// D3DRS_FOGENABLE gives 15.
int32_t cRasterizerKit::MapRenderState(uint32_t state) const {
    for (uint32_t slot = 0; slot < kKitRenderSlots; ++slot)
        if (kRenderSlotStates[slot] == state) return int32_t(slot);
    return kKitNoSlot;
}

// After the 22 render slots come 14 per stage. D3DTSS_ALPHAOP has place 3, so in stage 1 its slot
// is 22 + 14 + 3 = 39.
int32_t cRasterizerKit::MapStageState(uint32_t stage, uint32_t type) const {
    if (stage > 2) return kKitNoSlot;
    for (uint32_t slot = 0; slot < kKitStageSlots; ++slot)
        if (kStageSlotStates[slot].kind == kKindStage && kStageSlotStates[slot].type == type)
            return int32_t(kKitRenderSlots + kKitStageSlots * stage + slot);
    return kKitNoSlot;
}

// Shares the numbering of MapStageState; only the kind differs. D3DSAMP_ADDRESSU has place 7, so
// in stage 0 its slot is 29.
int32_t cRasterizerKit::MapSamplerState(uint32_t stage, uint32_t type) const {
    if (stage > 2) return kKitNoSlot;
    for (uint32_t slot = 0; slot < kKitStageSlots; ++slot)
        if (kStageSlotStates[slot].kind == kKindSampler && kStageSlotStates[slot].type == type)
            return int32_t(kKitRenderSlots + kKitStageSlots * stage + slot);
    return kKitNoSlot;
}

// Answers from a freshly filled state, so values set since the last reset have no influence.
uint32_t cRasterizerKit::DefaultValue(uint32_t slot) const {
    sKRD3DDeviceState defaults;
    KRD3DSetDefaultRenderStates(defaults.renderStates, false);
    KRD3DSetDefaultStageStates(defaults);
    if (slot < kKitRenderSlots) return defaults.renderStates[kRenderSlotStates[slot]];
    if (slot >= kKitSlotCount) return 0;
    // Reverses the numbering of MapStageState: slot 39 gives 17, which divides into stage 1 and
    // place 3. The early return for render slots keeps the subtraction from wrapping.
    const uint32_t stage = (slot - kKitRenderSlots) / kKitStageSlots;
    const auto& entry = kStageSlotStates[(slot - kKitRenderSlots) % kKitStageSlots];
    return entry.kind == kKindStage ? defaults.stageStates[stage][entry.type] : defaults.samplerStates[stage][entry.type];
}

// Stores the value for the kit's own drawing. The result is true when the inner device has to take
// the state as well, which includes slots beyond the kit's range.
bool cRasterizerKit::RunHandler(uint32_t slot, uint32_t value, uint32_t stage) {
    if (slot < kKitRenderSlots) {
        const uint32_t state = kRenderSlotStates[slot];
        mState.renderStates[state] = value;
        // Vertex processing on the inner device makes the specular and fog colours.
        return state == D3DRS_SPECULARENABLE || state == D3DRS_FOGENABLE;
    }
    if (slot >= kKitSlotCount) return true;
    // The slot only supplies the place within a stage; which stage is written comes from the
    // parameter.
    const uint32_t local = (slot - kKitRenderSlots) % kKitStageSlots;
    const auto& entry = kStageSlotStates[local];
    if (stage > 2) return false;
    if (entry.kind == kKindSampler) {
        mState.samplerStates[stage][entry.type] = value;
        return false;
    }
    // The inner device generates and transforms coordinates; the kit's stages read the
    // coordinates its program hands them.
    if (entry.type == D3DTSS_TEXCOORDINDEX) {
        // The low 16 bits name the coordinate set; Direct3D keeps the coordinate generation mode
        // above them. 0x00010001 therefore stores 1.
        mStageCoordIndex[stage] = value & 0xFFFF;
        return true;
    }
    if (entry.type == D3DTSS_TEXTURETRANSFORMFLAGS) return true;
    mState.stageStates[stage][entry.type] = value;
    // Any stage state may have been an argument, so the flag is worked out again after each store.
    NoteSpecularArguments();
    return false;
}

// Starts over across all three stages, since the argument just changed may have been the last one
// to use the specular colour. Run reads the result to decide whether that colour can be left out.
void cRasterizerKit::NoteSpecularArguments() {
    constexpr uint32_t kArguments[] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                       D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
    mSpecularArgument = false;
    for (uint32_t stage = 0; stage < 3; ++stage)
        for (uint32_t argument : kArguments)
            if ((mState.stageStates[stage][argument] & D3DTA_SELECTMASK) == D3DTA_SPECULAR) mSpecularArgument = true;
}

// Takes over the caller's reference without adding one, and releases the old object first. The
// object passed in must therefore carry a reference of its own, even if it is already in the slot.
template <class T>
void cRasterizerKit::Replace(T*& slot, T* object) {
    if (slot) slot->Release();
    slot = object;
}

void cRasterizerKit::SetColourTarget(uint8_t* bits, uint32_t pitch, uint32_t width, uint32_t height) {
    const D3DSURFACE_DESC desc{D3DFMT_A8R8G8B8, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                               D3DMULTISAMPLE_NONE, 0, width, height};
    // Null rows unbind the target; Run and the clear methods then return without doing anything.
    Replace(mColour, bits ? cKRD3DSurface::CreateView(mCore, desc, bits, pitch, nullptr) : nullptr);
    // The state only borrows the pointer that mColour owns, so both have to change together.
    mState.renderTargets[0] = mColour;
}

void cRasterizerKit::SetDepthTarget(uint8_t* bits, uint32_t pitch, uint32_t mode, uint32_t width, uint32_t height) {
    // Kept even when the target is unbound; ClearRect and Destroy read it later.
    mDepthMode = mode;
    cKRD3DSurface* view = nullptr;
    if (bits) {
        const D3DSURFACE_DESC desc{DepthFormat(mode), D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                   D3DMULTISAMPLE_NONE, 0, width, height};
        view = cKRD3DSurface::CreateView(mCore, desc, bits, pitch, nullptr);
    }
    Replace(mDepth, view);
    // Borrowed from mDepth in the same way as the colour target, and null when there is no depth.
    mState.depthStencil = mDepth;
}

// Leaves the depth range alone, which SetDepthRange keeps in the same structure.
void cRasterizerKit::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    mState.viewport.X = x;
    mState.viewport.Y = y;
    mState.viewport.Width = width;
    mState.viewport.Height = height;
}

void cRasterizerKit::GetViewport(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const {
    *x = mState.viewport.X;
    *y = mState.viewport.Y;
    *width = mState.viewport.Width;
    *height = mState.viewport.Height;
}

void cRasterizerKit::SetDepthRange(float minZ, float maxZ) {
    mState.viewport.MinZ = minZ;
    mState.viewport.MaxZ = maxZ;
}

// A null matrix stands for identity: the entry is erased and its bit in mIdentities set, so the
// two always change together. The index is a bit number and must be below 32.
void cRasterizerKit::StoreMatrix(uint32_t which, uint32_t index, const D3DMATRIX* m) {
    const uint32_t bit = 1u << index;
    if (m) {
        mState.transforms[which] = *m;
        mIdentities &= ~bit;
    } else {
        mState.transforms.erase(which);
        mIdentities |= bit;
    }
}

// All or nothing: the new declaration, elements and strides are built in local variables, and a
// false result leaves the previous program in force.
bool cRasterizerKit::SetVertexInput(const uint32_t* program) {
    if (!program) return false;
    constexpr uint32_t kMaxWords = 256;
    uint32_t length = 0;
    while (length < kMaxWords && program[length] != kKitProgramEnd) ++length;
    // A program without an end word is refused here instead of being read further. The longest one
    // accepted has 255 words before its end word.
    if (length == kMaxWords) return false;
    // The program in force again: its declaration and strides stand.
    if (mState.declaration && std::equal(program, program + length + 1, mProgramWords.begin(), mProgramWords.end()))
        return true;
    // The program becomes a declaration of the kit's own: element offsets from the skips,
    // each stream's stride from what its part of the program steps over.
    std::vector<D3DVERTEXELEMENT9> elements;
    // Streams the program never selects keep a stride of 0.
    std::array<uint32_t, kD3DStreamCount> strides{};
    uint32_t stream = 0;
    int64_t at = 0;  // bytes into the current stream's vertex
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint32_t bytes) {
        // Declaration offsets are 16 bits wide, and an element cannot begin before its vertex
        // does. A refusal here makes the whole program fail.
        if (at < 0 || at + bytes > 0xFFFF) return false;
        elements.push_back({uint16_t(stream), uint16_t(at), type, 0, usage, index});
        at += bytes;
        return true;
    };
    auto closeStream = [&] {
        if (at < 0) return false;
        // A stream selected more than once keeps its largest extent.
        strides[stream] = std::max(strides[stream], uint32_t(at));
        return true;
    };
    // A float3 position, a diffuse colour and two floats for stage 0 get offsets 0, 12 and 16, and
    // the stream's stride becomes 24.
    for (uint32_t k = 0; k < length; ++k) {
        const uint32_t word = program[k];
        // The middle 16 bits mean a stream number, a skip distance or a float count, depending on
        // the rest of the word.
        const uint32_t n = (word >> 8) & 0xFFFF;
        // A count outside 1 to 4 becomes 0, which every case that needs floats refuses.
        const uint32_t floats = n >= 1 && n <= 4 ? n : 0;
        bool ok = true;
        switch (word & 0xFF0000FFu) {
        case kKitSelectStream:
            // closeStream still works on the old stream, so it must run before stream and at are
            // replaced.
            ok = closeStream() && n < kD3DStreamCount;
            stream = n;
            at = 0;
            break;
        // A skip counts signed 4-byte words. It may lead back over elements already placed, so
        // that two of them share bytes; a negative position is only refused once an element or the
        // end of the stream follows.
        case kKitSkip: at += int64_t(int16_t(uint16_t(n))) * 4; break;
        case kKitPosition:
            ok = floats >= 2 && add(uint8_t(D3DDECLTYPE_FLOAT1 + floats - 1), D3DDECLUSAGE_POSITION, 0, floats * 4);
            break;
        case kKitPositionT:
            ok = floats >= 2 && add(uint8_t(D3DDECLTYPE_FLOAT1 + floats - 1), D3DDECLUSAGE_POSITIONT, 0, floats * 4);
            break;
        case kKitStage0Coords:
        case kKitStage1Coords:
            ok = floats >= 1 && add(uint8_t(D3DDECLTYPE_FLOAT1 + floats - 1), D3DDECLUSAGE_TEXCOORD,
                                    (word & 0xFF) == kKitStage0Coords ? 0 : 1, floats * 4);
            break;
        default:
            // These words carry no count of their own, so the whole word has to match; anything
            // unknown ends the program with a refusal.
            if (word == kKitNormal) ok = add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
            else if (word == kKitPointSize) ok = add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
            else if (word == kKitDiffuse) ok = add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
            else if (word == kKitSpecular) ok = add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
            else ok = false;
        }
        if (!ok) return false;
    }
    // No select word follows the last stream, so its stride is recorded here.
    if (!closeStream()) return false;
    elements.push_back(D3DDECL_END);
    cKRD3DVertexDeclaration* declaration = cKRD3DVertexDeclaration::Create(mCore, elements.data());
    if (!declaration) return false;
    // The same without the specular colour, for the draws that read none.
    std::vector<D3DVERTEXELEMENT9> lean;
    // The remaining elements keep their offsets, so both declarations read the same buffers with
    // the same strides.
    for (const D3DVERTEXELEMENT9& e : elements)
        if (e.Usage != D3DDECLUSAGE_COLOR || e.UsageIndex != 1) lean.push_back(e);
    cKRD3DVertexDeclaration* leanDeclaration = nullptr;
    // Equal sizes mean the program has no specular colour; mLeanDeclaration then becomes null and
    // Run uses the full declaration.
    if (lean.size() != elements.size()) {
        leanDeclaration = cKRD3DVertexDeclaration::Create(mCore, lean.data());
        if (!leanDeclaration) {
            // Nothing owns the first declaration yet, so it has to be released by hand.
            declaration->Release();
            return false;
        }
    }
    Replace(mState.declaration, static_cast<IDirect3DVertexDeclaration9*>(declaration));
    Replace(mLeanDeclaration, static_cast<IDirect3DVertexDeclaration9*>(leanDeclaration));
    mElements = std::move(elements);
    mStrides = strides;
    // A new program can change the stride of any stream, so the next draw visits them all.
    mDirtyStreams = kAllStreams;
    // The end word is stored too, because the check for a repeated program compares it as well.
    mProgramWords.assign(program, program + length + 1);
    return true;
}

// Only notes the pointer; the view is made at the next draw, so the bytes must stay valid until
// they are replaced.
void cRasterizerKit::SetStreamPointer(uint32_t stream, const uint8_t* bytes, uint64_t size) {
    if (stream >= kD3DStreamCount) return;
    mStreamBytes[stream] = bytes;
    mStreamSizes[stream] = bytes ? size : 0;
    mDirtyStreams |= 1u << stream;
}

const uint8_t* cRasterizerKit::GetStreamPointer(uint32_t stream) const {
    return stream < kD3DStreamCount ? mStreamBytes[stream] : nullptr;
}

bool cRasterizerKit::BindVertexLayout() {
    // Only the streams handed a pointer or a stride since the last draw.
    for (uint32_t dirty = mDirtyStreams; dirty; dirty &= dirty - 1) {
        // Takes the lowest set bit, and the loop step clears it: a mask of binary 101 visits
        // streams 0 and 2.
        const auto s = uint32_t(__builtin_ctz(dirty));
        sKRD3DStreamSlot& slot = mState.streams[s];
        // Offset and stride are written before the shortcut below, since a new program can change
        // the stride while the bytes stay the same.
        slot.offset = 0;
        slot.stride = mStrides[s];
        // A pointer with size 0 counts as no stream and unbinds the buffer.
        const uint8_t* bytes = mStreamSizes[s] > 0 ? mStreamBytes[s] : nullptr;
        const uint64_t size = bytes ? mStreamSizes[s] : 0;
        // The view bound last covers these very bytes.
        if (bytes == mBoundBytes[s] && size == mBoundSizes[s]) continue;
        IDirect3DVertexBuffer9* view = nullptr;
        if (bytes) {
            // A buffer description holds a 32-bit size, so larger ones are cut to the maximum.
            const D3DVERTEXBUFFER_DESC desc{kVertexData, D3DRTYPE_VERTEXBUFFER, 0, D3DPOOL_SYSTEMMEM,
                                            uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)), 0};
            view = cKRD3DVertexBuffer::CreateView(mCore, desc, bytes);
            // The dirty mask is cleared only after the loop, so a failure here leaves every stream
            // marked and the next draw tries again.
            if (!view) return false;
        }
        Replace(slot.buffer, view);
        mBoundBytes[s] = bytes;
        mBoundSizes[s] = size;
    }
    mDirtyStreams = 0;
    return true;
}

HRESULT cRasterizerKit::Run(const sKRD3DDrawCall& call) {
    // A draw without a colour target, a program or enough vertices counts as done, not as an
    // error.
    if (!mColour || !mState.declaration || call.primitiveCount == 0) return D3D_OK;
    if (!BindVertexLayout()) return E_OUTOFMEMORY;
    // Stage s reads the coordinates the program gave it; the specular colour counts only
    // when the device asks for it.
    for (uint32_t stage = 0; stage < 2; ++stage) mState.stageStates[stage][D3DTSS_TEXCOORDINDEX] = stage;
    mState.renderStates[D3DRS_SPECULARENABLE] = mSpecularFlag == kKitSpecularOn;
    // Counts the draws that reach the rasterizer, whatever result it returns.
    ++mDrawCount;
    // Without specular highlights, fog or a stage that takes it, the specular colour
    // reaches no pixel: the rasterizer is spared reading it.
    IDirect3DVertexDeclaration9* const program = mState.declaration;
    if (mLeanDeclaration && mSpecularFlag != kKitSpecularOn && !mSpecularArgument)
        mState.declaration = mLeanDeclaration;
    const HRESULT result = Rasterizer()->Draw(nullptr, mState, call);
    // mState.declaration owns its object. If the lean one stayed there, the next SetVertexInput
    // would release the wrong declaration.
    mState.declaration = program;
    return result;
}

// An installed rasterizer takes precedence, but the library's default one does not: the kit then
// uses its own instance.
cIKRD3DRasterizer* cRasterizerKit::Rasterizer() {
    cIKRD3DRasterizer* hooked = KRD3DGetRasterizer();
    return hooked && hooked != KRD3DDefaultRasterizer() ? hooked : mRasterizer.get();
}

HRESULT cRasterizerKit::Draw(uint32_t primitive, uint32_t vertexCount) {
    sKRD3DDrawCall call;
    call.type = PrimitiveType(primitive);
    call.primitiveCount = PrimitiveCount(call.type, vertexCount);
    return Run(call);
}

// The first parameter is not used. The end is exclusive and raised to at least first, so a range
// from 10 to 4 gives a vertex count of 0 in DrawIndexed instead of wrapping.
void cRasterizerKit::SetIndexRange(int32_t, uint32_t first, uint32_t end) {
    mIndexFirst = first;
    mIndexEnd = std::max(first, end);
}

// Takes its vertex range from the last SetIndexRange, so that call has to come first. The indices
// are passed on as a pointer and only have to last for this draw.
HRESULT cRasterizerKit::DrawIndexed(uint32_t primitive, const uint16_t* indices, uint32_t indexCount) {
    if (!indices) return D3DERR_INVALIDCALL;
    sKRD3DDrawCall call;
    call.type = PrimitiveType(primitive);
    call.primitiveCount = PrimitiveCount(call.type, indexCount);
    call.indexed = true;
    call.minIndex = mIndexFirst;
    call.vertexCount = mIndexEnd - mIndexFirst;
    call.userIndices = indices;
    call.userIndexFormat = D3DFMT_INDEX16;
    return Run(call);
}

// Starts a new description of the stage: SetTextureLevel then supplies the texels and
// CommitTextureStage binds them. The texture bound so far stays in use until that commit.
void cRasterizerKit::SetTextureStage(uint32_t stage, uint32_t bytesPerTexel, uint32_t width, uint32_t height,
                                     uint32_t levels) {
    if (stage >= mStages.size()) return;
    sTextureStage& s = mStages[stage];
    // The kit reads 4-byte texels only.
    s.width = bytesPerTexel == 4 ? width : 0;
    // A size of 0 marks the stage as unusable, and the commit then unbinds its texture.
    s.height = bytesPerTexel == 4 ? height : 0;
    s.levels = std::min(levels, kMaxLevels);
    // Pointers of the earlier texture must not be combined with the new size, so levels set before
    // this call are lost.
    s.texels.fill(nullptr);
}

void cRasterizerKit::SetTextureLevel(uint32_t stage, uint32_t level, uint8_t* texels) {
    // Levels or stages out of range are ignored without an error.
    if (stage < mStages.size() && level < kMaxLevels) mStages[stage].texels[level] = texels;
}

bool cRasterizerKit::CommitTextureStage(uint32_t stage) {
    if (stage >= mStages.size()) return false;
    const sTextureStage& s = mStages[stage];
    IDirect3DBaseTexture9*& bound = mState.textures[stage];
    // Counts up to the first gap: with levels 0, 1 and 3 supplied, the texture gets two levels.
    uint32_t levels = 0;
    while (levels < s.levels && s.texels[levels]) ++levels;
    if (s.width == 0 || s.height == 0 || levels == 0) {
        Replace(bound, static_cast<IDirect3DBaseTexture9*>(nullptr));
        return false;
    }
    auto* texture = new (std::nothrow) cKRD3DTexture(mCore, D3DPOOL_SYSTEMMEM, levels, 0, D3DFMT_A8R8G8B8);
    // Unlike the failures around it, this one leaves the earlier texture bound.
    if (!texture) return false;
    if (!texture->BuildViews(s.width, s.height, s.texels.data())) {
        texture->Release();
        Replace(bound, static_cast<IDirect3DBaseTexture9*>(nullptr));
        return false;
    }
    // The slot takes over the reference from creation, so no Release follows.
    Replace(bound, static_cast<IDirect3DBaseTexture9*>(texture));
    return true;
}

// Drops the description and the bound texture at once; no commit is needed.
void cRasterizerKit::ClearTextureStage(uint32_t stage) {
    if (stage >= mStages.size()) return;
    mStages[stage] = {};
    Replace(mState.textures[stage], static_cast<IDirect3DBaseTexture9*>(nullptr));
}

void cRasterizerKit::SetSetupValues(int32_t, int32_t, int32_t) {
    // The rasterizer needs no set-up values of its own; they are accepted for the device.
}

void cRasterizerKit::ClearRect(uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                               float z, uint32_t stencil) {
    if (!mColour || width <= 0 || height <= 0) return;
    // Inside the colour target (and the depth rows cover the same size).
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    // The sum is made in 64 bits so that x plus width cannot overflow. With x = -10 and width =
    // 30, left is 0 and right is 20, so 20 columns are cleared.
    const int64_t right = std::min<int64_t>(int64_t(x) + width, mColour->Desc().Width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, mColour->Desc().Height);
    if (left >= right || top >= bottom) return;
    const auto w = uint32_t(right - left), h = uint32_t(bottom - top);
    if (flags & kKitClearColour)
        FillRows(mColour->Bits(), mColour->Pitch(), int32_t(left), int32_t(top), w, h, 4, colour, 0);
    // The depth rows may be larger than the colour target, never written past their own size.
    const int64_t depthRight = mDepth ? std::min<int64_t>(right, mDepth->Desc().Width) : 0;
    const int64_t depthBottom = mDepth ? std::min<int64_t>(bottom, mDepth->Desc().Height) : 0;
    if (mDepth && (flags & (kKitClearDepth | kKitClearStencil)) && left < depthRight && top < depthBottom) {
        const sKRD3DDepthValue value = KRD3DEncodeDepth(mDepth->Desc().Format, z, stencil);
        // Collects the bits to be rewritten; their complement becomes the keep mask of FillRows.
        // Clearing depth alone thus preserves the stencil bits that share the pixel.
        uint32_t change = 0;
        if (flags & kKitClearDepth) change |= value.depthMask;
        if (flags & kKitClearStencil) change |= value.stencilMask;
        // For 2-byte pixels FillRows uses only the low half of the value and the mask.
        const uint32_t bytes = mDepthMode == kKitDepth16 ? 2 : 4;
        FillRows(mDepth->Bits(), mDepth->Pitch(), int32_t(left), int32_t(top), uint32_t(depthRight - left),
                 uint32_t(depthBottom - top), bytes, value.value, ~change);
    }
}

// Covers the whole colour target; a larger depth target is cleared only within that area.
void cRasterizerKit::ClearAll(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    if (!mColour) return;
    ClearRect(flags, 0, 0, int32_t(mColour->Desc().Width), int32_t(mColour->Desc().Height), colour, z, stencil);
}

bool cRasterizerKit::ValidateColourOperations() const {
    // Only the two stages that can receive coordinates are checked. A disabled stage ends the
    // chain, so operations set behind it do not matter.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const uint32_t colourOp = mState.stageStates[stage][D3DTSS_COLOROP];
        if (colourOp == D3DTOP_DISABLE) break;
        if (!Supported(colourOp) || !Supported(mState.stageStates[stage][D3DTSS_ALPHAOP])) return false;
    }
    return true;
}

cKitPresentation* cRasterizerKit::CreatePresentation(HWND window, uint32_t width, uint32_t height, uint32_t flags) {
    // The limit keeps the allocation to 16384 × 16384 × 4 bytes, which is 1 GiB.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
    auto* presentation = new (std::nothrow) cKitPresentation();
    if (!presentation) return nullptr;
    // The pixel storage reports failure by an exception; it is turned into the same null result as
    // the other failures.
    try {
        presentation->mPixels.assign(size_t(uint64_t(width) * height * 4), 0);
    } catch (const std::bad_alloc&) {
        delete presentation;
        return nullptr;
    }
    presentation->mWindow = window;
    presentation->mWidth = width;
    presentation->mHeight = height;
    presentation->mFlags = flags;
    return presentation;
}

// Fails only for a null presentation; the second parameter has no effect.
bool cRasterizerKit::Acquire(cKitPresentation* presentation, bool) {
    if (!presentation) return false;
    presentation->mAcquired = true;
    return true;
}

void cRasterizerKit::Release(cKitPresentation*) {
    // The rows stay where they are: the device keeps drawing into them between frames.
}

void cRasterizerKit::Present(cKitPresentation* presentation) {
    if (!presentation) return;
    cIKRD3DPresentTarget* target = KRD3DGetPresentTarget();
    // Without a present target the frame is dropped silently.
    if (!target) return;
    // The rows are drawn as A8R8G8B8 and shown as X8R8G8B8: the layout is the same, but the alpha
    // byte is ignored.
    const sKRD3DFrame frame{presentation->mPixels.data(), int32_t(presentation->Pitch()), presentation->mWidth,
                            presentation->mHeight, D3DFMT_X8R8G8B8};
    target->PresentFrame(presentation->mWindow, frame, nullptr, nullptr);
}

void cRasterizerKit::Destroy(cKitPresentation* presentation) {
    // The colour view is recognised by the address of its rows, so a target in other memory stays
    // bound.
    if (mColour && presentation && mColour->Bits() == presentation->mPixels.data()) {
        // The target would outlive its rows.
        Replace(mColour, static_cast<cKRD3DSurface*>(nullptr));
        mState.renderTargets[0] = nullptr;
        // Depth is unbound together with the colour target, while the current mode is passed back
        // in so that it survives.
        SetDepthTarget(nullptr, 0, mDepthMode, 0, 0);
    }
    // Comes last because the pixel rows are freed with the object; a null presentation is harmless
    // here.
    delete presentation;
}

// ---- pixel copies ----

void KitCopyRect(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                 int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch) {
    // memmove permits the source and destination of a row to overlap, as when a picture is shifted
    // sideways within itself.
    for (uint32_t row = 0; row < height; ++row)
        std::memmove(dest + uint64_t(dy + row) * destPitch + uint64_t(dx) * 4,
                     source + uint64_t(sy + row) * sourcePitch + uint64_t(sx) * 4, size_t(width) * 4);
}

void KitStretchPoint(uint8_t* dest, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh, uint32_t destPitch,
                     const uint8_t* source, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint32_t sourcePitch) {
    for (uint32_t row = 0; row < dh; ++row) {
        // Samples at the middle of each destination row in whole numbers. Shrinking 4 rows to 2
        // reads rows 1 and 3; growing 2 to 4 reads 0, 0, 1, 1. The quotient always stays below sh,
        // so no clamp is needed.
        const uint64_t srcRow = uint64_t(sy) + (uint64_t(row) * 2 + 1) * sh / (uint64_t(dh) * 2);
        for (uint32_t col = 0; col < dw; ++col) {
            const uint64_t srcCol = uint64_t(sx) + (uint64_t(col) * 2 + 1) * sw / (uint64_t(dw) * 2);
            std::memcpy(dest + uint64_t(dy + row) * destPitch + uint64_t(dx + col) * 4,
                        source + srcRow * sourcePitch + srcCol * 4, 4);
        }
    }
}

void KitStretchBilinear(uint8_t* dest, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh, uint32_t destPitch,
                        const uint8_t* source, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                        uint32_t sourcePitch) {
    // Neighbours beyond the edge repeat the edge texel. The source must be at least one texel wide
    // and high, since clamp needs an upper bound that is not below the lower one.
    auto texel = [&](int64_t x, int64_t y) {
        x = std::clamp<int64_t>(x, 0, int64_t(sw) - 1);
        y = std::clamp<int64_t>(y, 0, int64_t(sh) - 1);
        uint32_t v;
        std::memcpy(&v, source + uint64_t(sy + y) * sourcePitch + uint64_t(sx + x) * 4, 4);
        return v;
    };
    for (uint32_t row = 0; row < dh; ++row) {
        const float fy = (float(row) + 0.5f) * float(sh) / float(dh) - 0.5f;
        // floor and not a cast: growing 2 rows to 4 gives -0.25 for row 0, which must become -1
        // with a weight of 0.75. A cast would give 0 and a negative weight.
        const auto y0 = int64_t(std::floor(fy));
        const float ty = fy - float(y0);
        for (uint32_t col = 0; col < dw; ++col) {
            const float fx = (float(col) + 0.5f) * float(sw) / float(dw) - 0.5f;
            const auto x0 = int64_t(std::floor(fx));
            const float tx = fx - float(x0);
            const uint32_t c[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)};
            uint32_t out = 0;
            // Blends each byte by itself, alpha included: first along both rows, then between
            // them. Values 100 and 200 with tx = 0.25 give 125.
            for (int shift = 0; shift < 32; shift += 8) {
                auto ch = [&](int i) { return float((c[i] >> shift) & 0xFF); };
                const float top = ch(0) + (ch(1) - ch(0)) * tx, bottom = ch(2) + (ch(3) - ch(2)) * tx;
                out |= uint32_t(std::lround(std::clamp(top + (bottom - top) * ty, 0.0f, 255.0f))) << shift;
            }
            std::memcpy(dest + uint64_t(dy + row) * destPitch + uint64_t(dx + col) * 4, &out, 4);
        }
    }
}

namespace {

// Shared loop of the three conversions below: pack turns a 32-bit pixel into a number whose low
// bytes are stored. The number of bytes must not exceed 4, the size of that number.
template <class Pack>
void Convert(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx, int32_t sy,
             uint32_t width, uint32_t height, uint32_t sourcePitch, uint32_t bytes, Pack pack) {
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* in = source + uint64_t(sy + row) * sourcePitch + uint64_t(sx) * 4;
        uint8_t* out = dest + uint64_t(dy + row) * destPitch + uint64_t(dx) * bytes;
        for (uint32_t col = 0; col < width; ++col, in += 4, out += bytes) {
            uint32_t argb;
            std::memcpy(&argb, in, 4);
            const uint32_t packed = pack(argb);
            std::memcpy(out, &packed, bytes);  // little-endian: the low bytes
        }
    }
}

}  // namespace

void KitConvertTo24(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch) {
    // Drops alpha: 0xFF112233 is stored as the bytes 33, 22, 11, with blue first.
    Convert(dest, dx, dy, destPitch, source, sx, sy, width, height, sourcePitch, 3,
            [](uint32_t argb) { return argb & 0xFFFFFFu; });
}

void KitConvertTo16(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch) {
    // R5G6B5 has no room for alpha, so it is lost here too.
    Convert(dest, dx, dy, destPitch, source, sx, sy, width, height, sourcePitch, 2,
            [](uint32_t argb) { return KRD3DPackColor(D3DFMT_R5G6B5, argb); });
}

void KitConvertTo15(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch) {
    // Also 2 bytes per pixel, but with 5 bits for each colour and the top bit unused.
    Convert(dest, dx, dy, destPitch, source, sx, sy, width, height, sourcePitch, 2,
            [](uint32_t argb) { return KRD3DPackColor(D3DFMT_X1R5G5B5, argb); });
}

}  // namespace nKRGraphic4
