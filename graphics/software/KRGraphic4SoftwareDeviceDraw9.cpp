// The software device's resources, draws, clears and copies.
#include "graphics/software/KRGraphic4SoftwareDevice9.h"

#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/VertexInput.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nKRGraphic4 {

namespace {

constexpr uint32_t kProcessedFVF = 0x43C2;  // XYZW, diffuse, specular, three coordinate pairs
// Four position floats (16 bytes), two packed colours (8) and three coordinate pairs (24) make 48
// bytes. This has to agree with kProcessedFVF and with the words ProcessedProgram emits.
constexpr uint32_t kProcessedStride = 48;
// Extra bytes added whenever the processed buffer grows. They are sixteen vertices' worth, so a
// slightly larger draw next time finds room without a new buffer.
constexpr uint32_t kProcessedSlack = 768;
constexpr uint32_t kProcessedSets = 3;
// Upper limit for the processed buffer, tested in 64 bits before the size is narrowed for
// CreateVertexBuffer. At 48 bytes a vertex and with the slack added it allows 22,369,605 vertices.
constexpr uint64_t kMaxProcessedBytes = uint64_t(1) << 30;
// With four bytes a pixel the largest surface takes 16384 * 16384 * 4 = 2^30 bytes, which still
// fits 32 bits.
constexpr uint32_t kMaxEdge = 16384;
constexpr auto kVertexData = D3DFORMAT(100);

// The kit's primitive code and the number of vertices or indices the draw reads. The number is
// 64-bit because count * 3 can pass 32 bits; a caller has to bound it before narrowing.
struct sKitPrimitive {
    uint32_t code;
    uint64_t vertices;
};

// Ten triangles read 30 vertices as a list and 12 as a strip or fan. A count of zero still gives 2
// for triangle strips and fans and 1 for line strips.
sKitPrimitive MapPrimitive(D3DPRIMITIVETYPE type, uint32_t count) {
    switch (type) {
    case D3DPT_LINELIST: return {kKitLineList, uint64_t(count) * 2};
    case D3DPT_LINESTRIP: return {kKitLineStrip, uint64_t(count) + 1};
    case D3DPT_TRIANGLELIST: return {kKitTriangleList, uint64_t(count) * 3};
    case D3DPT_TRIANGLESTRIP: return {kKitTriangleStrip, uint64_t(count) + 2};
    case D3DPT_TRIANGLEFAN: return {kKitTriangleFan, uint64_t(count) + 2};
    // Point lists land here along with any type value not named above, at one vertex per
    // primitive.
    default: return {kKitPointList, count};
    }
}

// Index into the state record's local values: the render slots come first, then one block of
// kKitStageSlots per stage. Slot s of stage 1 is therefore kKitRenderSlots + kKitStageSlots + s.
uint32_t LocalStageSlot(uint32_t stage, uint32_t slot) { return kKitRenderSlots + kKitStageSlots * stage + slot; }

// The rectangle, or the whole surface without one; false when it leaves the surface.
bool WholeOr(const RECT* rect, const D3DSURFACE_DESC& desc, RECT* out) {
    *out = rect ? *rect : RECT{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    // The signed tests come first, so the casts below see positive numbers. Right and bottom are
    // exclusive: on a 640x480 surface {0, 0, 640, 480} passes, while a right edge of 641 or an
    // empty or reversed rectangle does not.
    return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
           uint32_t(out->right) <= desc.Width && uint32_t(out->bottom) <= desc.Height;
}

}  // namespace

// ---- resources ----

HRESULT cSoftwareDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    // Starts null, so a Create that fails without setting it hands the caller a null pointer
    // together with the error.
    cSoftwareTexture9* texture = nullptr;
    const HRESULT result = cSoftwareTexture9::Create(this, width, height, levels, usage, format, pool, &texture);
    *out = texture;
    return result;
}

// Wraps a system-memory buffer of the inner device, which both the inner device's ProcessVertices
// and the kit read. The caller's usage and pool live on only in the description; the shared handle
// is ignored.
HRESULT cSoftwareDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    IDirect3DVertexBuffer9* inner = nullptr;
    // D3DUSAGE_WRITEONLY is taken out because LockStreams later locks this buffer to read it.
    const HRESULT result = mInner->CreateVertexBuffer(length, (usage & ~D3DUSAGE_WRITEONLY) | D3DUSAGE_SOFTWAREPROCESSING,
                                                      fvf, D3DPOOL_SYSTEMMEM, &inner, nullptr);
    if (KRD3DFailed(result)) return result;
    // Reports the usage and pool that were asked for, not those the inner buffer was really made
    // with.
    const D3DVERTEXBUFFER_DESC desc{kVertexData, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    *out = new (std::nothrow) cSoftwareVertexBuffer9(this, D3DRTYPE_VERTEXBUFFER, desc, inner);
    if (*out) return D3D_OK;
    // On success the wrapper keeps the inner reference. Without a wrapper nobody would hold it, so
    // it is dropped here.
    inner->Release();
    return E_OUTOFMEMORY;
}

HRESULT cSoftwareDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The draws read indices as uint16_t and count them as Size() / 2, so 32-bit indices are
    // refused at creation.
    if (format != D3DFMT_INDEX16) return D3DERR_NOTAVAILABLE;
    IDirect3DIndexBuffer9* inner = nullptr;
    // As with vertex buffers, the write-only usage is removed because DrawIndexedPrimitive locks
    // the buffer to read it.
    const HRESULT result = mInner->CreateIndexBuffer(length, (usage & ~D3DUSAGE_WRITEONLY) | D3DUSAGE_SOFTWAREPROCESSING,
                                                     format, D3DPOOL_SYSTEMMEM, &inner, nullptr);
    if (KRD3DFailed(result)) return result;
    const D3DINDEXBUFFER_DESC desc{D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    *out = new (std::nothrow) cSoftwareIndexBuffer9(this, D3DRTYPE_INDEXBUFFER, desc, inner);
    if (*out) return D3D_OK;
    inner->Release();
    return E_OUTOFMEMORY;
}

// Quality and lockability are ignored. An unsupported format or any multisampling is answered with
// D3DERR_NOTAVAILABLE before the size is looked at, and *out is null on every failure past the
// first test.
HRESULT cSoftwareDevice9::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t,
                                             IDirect3DSurface9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!IsKitColourFormat(format) || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return D3DERR_INVALIDCALL;
    *out = cSoftwareSurface9::Create(
        this, {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height},
        4);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT cSoftwareDevice9::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t,
                                                    IDirect3DSurface9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Zero means the format is not a depth format the layer stores; any other value is the bytes
    // per pixel the surface is made with.
    const uint32_t bytes = SoftwareDepthBytes(format);
    if (bytes == 0 || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return D3DERR_INVALIDCALL;
    *out = cSoftwareSurface9::Create(
        this, {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height},
        bytes);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

// Like a render target but with no usage, and with the caller's pool only written into the
// description.
HRESULT cSoftwareDevice9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DSurface9** out, void**) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!IsKitColourFormat(format)) return D3DERR_NOTAVAILABLE;
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return D3DERR_INVALIDCALL;
    *out = cSoftwareSurface9::Create(this, {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height},
                                     4);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

// Makes the declaration on the inner device first, so its own refusals come back unchanged, then
// wraps it with the element list that BuildInputProgram and FVFFromDeclaration read later.
HRESULT cSoftwareDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** out) {
    if (!out || !elements) return D3DERR_INVALIDCALL;
    *out = nullptr;
    IDirect3DVertexDeclaration9* inner = nullptr;
    const HRESULT result = mInner->CreateVertexDeclaration(elements, &inner);
    if (KRD3DFailed(result)) return result;
    *out = cSoftwareVertexDeclaration9::Create(this, mInner, inner, elements);
    if (*out) return D3D_OK;
    // The wrapper refused the elements or could not be made, so the inner declaration has no owner
    // and is released.
    inner->Release();
    return D3DERR_INVALIDCALL;
}

HRESULT cSoftwareDevice9::SetFVF(uint32_t fvf) {
    // An unchanged format keeps its declaration unless a declaration bound since then made the
    // format unknown. A new device starts with format 0 known, so SetFVF(0) builds nothing there.
    if (fvf != mFVF || !mFVFKnown) {
        std::vector<sKRVertexInputElement> layout;
        KRLayoutFromFVF(fvf, &layout);
        std::vector<D3DVERTEXELEMENT9> elements;
        for (const sKRVertexInputElement& e : layout)
            elements.push_back({uint16_t(e.stream), uint16_t(e.offset), e.type, 0, e.usage, e.usageIndex});
        // The end marker carries stream 0xFF, which is how the loops over elements in this code
        // find the end.
        elements.push_back(D3DDECL_END);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (KRD3DSucceeded(CreateVertexDeclaration(elements.data(), &declaration))) {
            // Bound through the device's own method, so that the record sees the declaration as if
            // the caller had set it. The local reference is released right after, which leaves the
            // binding to hold its own.
            SetVertexDeclaration(declaration);
            declaration->Release();
        }
    }
    // Stored after the binding above, so these two values stand whatever SetVertexDeclaration did
    // to them.
    mFVF = fvf;
    mFVFKnown = true;
    return mInner->SetFVF(fvf);
}

namespace {

// The flexible vertex format that lays out exactly the declaration's elements, 0 when
// none does.
uint32_t FVFFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
    // Works in two passes: the first gathers format bits from the elements, the second expands the
    // result again and compares. A float3 position, a diffuse colour and one float2 set give 0x002
    // | 0x040 | 0x100 = 0x142.
    uint32_t fvf = 0, sets = 0, setFormats = 0;
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Stream == 0xFF) break;
        if (e.Usage == D3DDECLUSAGE_POSITIONT && e.Type == D3DDECLTYPE_FLOAT4) fvf |= D3DFVF_XYZRHW;
        else if (e.Usage == D3DDECLUSAGE_POSITION && e.Type == D3DDECLTYPE_FLOAT3) fvf |= D3DFVF_XYZ;
        else if (e.Usage == D3DDECLUSAGE_POSITION && e.Type == D3DDECLTYPE_FLOAT4) fvf |= D3DFVF_XYZW;
        else if (e.Usage == D3DDECLUSAGE_NORMAL) fvf |= D3DFVF_NORMAL;
        else if (e.Usage == D3DDECLUSAGE_PSIZE) fvf |= D3DFVF_PSIZE;
        else if (e.Usage == D3DDECLUSAGE_COLOR) fvf |= e.UsageIndex == 0 ? D3DFVF_DIFFUSE : D3DFVF_SPECULAR;
        else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8 && e.Type <= D3DDECLTYPE_FLOAT4) {
            // The count is the highest set index plus one. Sets 0 and 2 without 1 count as three,
            // and the comparison below then refuses the format because its layout contains set 1.
            sets = std::max<uint32_t>(sets, e.UsageIndex + 1u);
            // Two bits per set: 0 two floats, 1 three, 2 four, 3 one.
            const uint32_t code = e.Type == D3DDECLTYPE_FLOAT1 ? 3 : e.Type - D3DDECLTYPE_FLOAT2;
            // The size codes start at bit 16. A float3 in set 1 has code 1 and adds 1 << 18 =
            // 0x40000.
            setFormats |= code << (16 + 2 * e.UsageIndex);
        } else {
            // Something a flexible format is not used for here, such as blend weights or a packed
            // coordinate type.
            return 0;
        }
    }
    fvf |= sets << D3DFVF_TEXCOUNT_SHIFT | setFormats;
    // Only when the format lays the elements out where the declaration has them.
    std::vector<sKRVertexInputElement> layout;
    KRLayoutFromFVF(fvf, &layout);
    size_t k = 0;
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Stream == 0xFF) break;
        // The first pass does not check the type of normals, colours or point sizes, nor any order
        // or offset; this does. A float4 normal gets its bit above and is refused here.
        if (k >= layout.size() || layout[k].stream != e.Stream || layout[k].offset != e.Offset ||
            layout[k].type != e.Type || layout[k].usage != e.Usage || layout[k].usageIndex != e.UsageIndex)
            return 0;
        ++k;
    }
    // Elements left over in the layout mean the format describes more than the declaration has.
    return k == layout.size() ? fvf : 0;
}

}  // namespace

HRESULT cSoftwareDevice9::GetFVF(uint32_t* out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The format is worked out on the first question after it became unknown and kept until then
    // next time. With no declaration bound the answer is 0 whatever mFVF holds.
    if (!mFVFKnown) {
        mFVF = mRecord.declaration ? FVFFromDeclaration(mRecord.declaration->Elements()) : 0;
        mFVFKnown = true;
    }
    *out = mRecord.declaration ? mFVF : 0;
    return D3D_OK;
}

// ---- drawing ----

bool cSoftwareDevice9::UploadTextures() {
    // Nothing bound and nothing marked: no stage to hand the kit.
    if (!mStageMarked[0] && !mStageMarked[1] && !mRecord.textures[0] && !mRecord.textures[1]) return true;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        // The cast gives null for an empty stage and for any texture that is not a
        // cSoftwareTexture9; both end in ClearTextureStage below.
        auto* texture = dynamic_cast<cSoftwareTexture9*>(mRecord.textures[stage]);
        // The mark covers changes of the stage itself, the dirty test covers new contents in a
        // texture that stayed bound.
        if (!mStageMarked[stage] && !(texture && texture->IsDirty())) continue;
        if (texture) {
            // Brings the 32-bit levels up to date before the kit gets pointers to them. On failure
            // the stage keeps its mark, so the next draw tries again.
            if (!texture->Refresh32()) return false;
            // The kit first gets the base size and level count, then one pointer per level, and
            // the commit comes last, when all levels are in place.
            mKit->SetTextureStage(stage, 4, texture->LevelWidth(0), texture->LevelHeight(0), texture->GetLevelCount());
            for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
                mKit->SetTextureLevel(stage, level, texture->Level32(level));
            mKit->CommitTextureStage(stage);
            if (!texture->HasOwnFormat()) {
                // The kit reads these levels in place; they stay current without copies.
                texture->Refresh32();
            }
        } else {
            mKit->ClearTextureStage(stage);
        }
        mStageMarked[stage] = false;
    }
    return true;
}

// Walks the elements stream by stream and emits one word per element, with skips for the gaps, so
// that one run of the program reads exactly one vertex and advances each stream by its stride.
bool cSoftwareDevice9::BuildInputProgram(bool force) {
    cSoftwareVertexDeclaration9* declaration = mRecord.declaration;
    if (!declaration) return false;
    // The low 16 bits of the coordinate index name the set; the high bits select generated
    // coordinates and play no part here.
    uint32_t sets[2];
    for (uint32_t stage = 0; stage < 2; ++stage)
        sets[stage] = mRecord.local[LocalStageSlot(stage, kKitStageCoordIndexSlot)] & 0xFFFF;
    std::array<uint32_t, sSoftwareStateRecord::kStreams> strides{};
    for (uint32_t s = 0; s < strides.size(); ++s) strides[s] = mRecord.streams[s].stride;
    // Everything the words depend on is compared. mProgramDirty is needed too, because
    // DrawProcessed loads another program into the kit without touching these values.
    if (!force && !mProgramDirty && declaration == mProgramDeclaration && sets[0] == mProgramCoordSets[0] &&
        sets[1] == mProgramCoordSets[1] && strides == mProgramStrides)
        return true;

    std::vector<uint32_t> words;
    int32_t stream = -1;
    int64_t consumed = 0;
    // Emits a move in whole 32-bit words, held in a signed 16-bit range. An element at offset 20
    // after 12 consumed bytes gives a skip of 2. Zero emits nothing, and negative distances move
    // back for overlapping elements or short strides.
    auto skip = [&](int64_t bytes) {
        if (bytes == 0) return true;
        if (bytes % 4 != 0 || bytes / 4 < -32768 || bytes / 4 > 32767) return false;
        words.push_back(KitSkipWord(int32_t(bytes / 4)));
        return true;
    };
    for (const D3DVERTEXELEMENT9& e : declaration->Elements()) {
        if (e.Stream == 0xFF) break;
        // Tessellator methods have no kit word, and a stream beyond the record has no stride to
        // read.
        if (e.Method != 0 || e.Stream >= sSoftwareStateRecord::kStreams) return false;
        if (int32_t(e.Stream) != stream) {
            // Finishes the stream being left: with stride 32 and 20 bytes consumed it skips 3
            // words. A stride of 0 gives a skip of -5, so the next vertex reads the same data
            // again.
            if (stream >= 0 && !skip(int64_t(strides[size_t(stream)]) - consumed)) return false;
            stream = e.Stream;
            words.push_back(kKitSelectStream | uint32_t(stream) << 8);
            consumed = 0;
        }
        if (!skip(int64_t(e.Offset) - consumed)) return false;
        // The four float types are consecutive, so the component count follows from the
        // difference: FLOAT3 gives 3 floats and 12 bytes. Other types give 0, which the float
        // cases below refuse.
        const bool floatType = e.Type >= D3DDECLTYPE_FLOAT1 && e.Type <= D3DDECLTYPE_FLOAT4;
        const uint32_t floats = floatType ? uint32_t(e.Type - D3DDECLTYPE_FLOAT1 + 1) : 0;
        uint32_t size = floats * 4;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT:
            if (floats < 2) return false;
            words.push_back((e.Usage == D3DDECLUSAGE_POSITION ? kKitPosition : kKitPositionT) | floats << 8);
            break;
        case D3DDECLUSAGE_NORMAL:
            if (floats != 3) return false;
            words.push_back(kKitNormal);
            break;
        case D3DDECLUSAGE_PSIZE:
            if (floats != 1) return false;
            words.push_back(kKitPointSize);
            break;
        case D3DDECLUSAGE_COLOR:
            if (e.Type != D3DDECLTYPE_D3DCOLOR) return false;
            words.push_back(e.UsageIndex == 0 ? kKitDiffuse : kKitSpecular);
            size = 4;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (floats < 2) return false;
            // When both stages use this set, it is read twice by stepping back. For a float2 set
            // the words are stage 0 with 2 floats, skip -2, stage 1 with 2 floats.
            if (e.UsageIndex == sets[0]) {
                words.push_back(kKitStage0Coords | floats << 8);
                if (e.UsageIndex == sets[1]) {
                    words.push_back(KitSkipWord(-int32_t(floats)));
                    words.push_back(kKitStage1Coords | floats << 8);
                }
            } else if (e.UsageIndex == sets[1]) {
                words.push_back(kKitStage1Coords | floats << 8);
            } else {
                // No stage reads this set, but the read position must still pass it to agree with
                // consumed.
                words.push_back(KitSkipWord(int32_t(floats)));
            }
            break;
        default: return false;
        }
        consumed = int64_t(e.Offset) + size;
    }
    // The last stream has no successor to trigger its tail skip, so it is done here.
    if (stream >= 0 && !skip(int64_t(strides[size_t(stream)]) - consumed)) return false;
    words.push_back(kKitProgramEnd);
    // The remembered inputs below change only after the kit has accepted the words. A refused
    // program is thus not mistaken for the current one on the next draw.
    if (!mKit->SetVertexInput(words.data())) return false;
    mKit->SetSpecularFlag(declaration->HasSpecular() ? kKitSpecularOn : 0);
    SoftwareRebind(mProgramDeclaration, declaration);
    mProgramWords = std::move(words);
    mProgramCoordSets[0] = sets[0];
    mProgramCoordSets[1] = sets[1];
    mProgramStrides = strides;
    mProgramDirty = false;
    return true;
}

// Sets up the inner device and the kit for vertices that ProcessVertices transforms. It has to run
// before ProcessInto, since the specular flag set at its end decides which output layout
// ProcessedOutput picks.
void cSoftwareDevice9::PrepareProcessedPath() {
    uint32_t index[2], sets[2];
    for (uint32_t stage = 0; stage < 2; ++stage) {
        index[stage] = mRecord.local[LocalStageSlot(stage, kKitStageCoordIndexSlot)];
        sets[stage] = index[stage] & 0xFFFF;
    }
    // Coordinates count as generated when a stage's index has high bits set or a texture transform
    // is on.
    const bool generated = (index[0] >> 16) || (index[1] >> 16) ||
                           mRecord.local[LocalStageSlot(0, kKitStageTransformFlagsSlot)] ||
                           mRecord.local[LocalStageSlot(1, kKitStageTransformFlagsSlot)];
    // Two stages reading one set with generated or transformed coordinates need two.
    if (!mRecord.vertexShader && mRecord.textures[0] && mRecord.textures[1] && sets[0] == sets[1] && generated) {
        // With both stages on set 0, stage 1 is moved to set 1, so each stage's result gets its
        // own pair. Only the inner device is told; the record keeps the caller's index. The high
        // bits with the generation mode are kept.
        sets[1] = sets[0] == 0 ? 1 : 0;
        mInner->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, (index[1] & 0xFFFF0000u) | sets[1]);
    }
    // ProcessedProgram reads these, so the kit fetches the pairs where the inner device writes
    // them.
    mProcessedSets[0] = sets[0];
    mProcessedSets[1] = sets[1];
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const uint32_t flags = mRecord.local[LocalStageSlot(stage, kKitStageTransformFlagsSlot)];
        // The processed vertex has room for two floats per set. Flags of 3, 4 or the projected bit
        // 256 all become 2, while 0 and 1 pass unchanged.
        mInner->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, std::min(flags, 2u));
        // The inner device gets a plain operation in place of the stage's own, telling it just
        // whether the stage is in use.
        const uint32_t op = mRecord.textures[stage] ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        mInner->SetTextureStageState(stage, D3DTSS_COLOROP, op);
        mInner->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    }
    uint32_t lighting = 0, specular = 0;
    mInner->GetRenderState(D3DRS_LIGHTING, &lighting);
    specular = mRecord.local[kKitSpecularSlot];
    // Specular counts only with lighting on. Fog needs it as well, because vertex fog travels in
    // the alpha of the specular colour.
    const bool wanted = (lighting && specular) || mRecord.local[kKitFogSlot] != 0;
    mKit->SetSpecularFlag(wanted ? kKitSpecularOn : 0);
}

// The buffer only grows. Its contents need not survive, since each processed draw fills it again
// before DrawProcessed reads it.
HRESULT cSoftwareDevice9::EnsureProcessedBuffer(uint64_t bytes) {
    if (mProcessed && bytes <= mProcessedBytes) return D3D_OK;
    const uint64_t size = bytes + kProcessedSlack;
    if (size > kMaxProcessedBytes) return E_OUTOFMEMORY;
    if (mProcessed) mProcessed->Release();
    // Cleared before the new buffer is made, so a failed creation leaves no stale pointer or size
    // and the next draw starts from nothing.
    mProcessed = nullptr;
    mProcessedBytes = 0;
    const HRESULT result =
        mInner->CreateVertexBuffer(uint32_t(size), D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING, kProcessedFVF,
                                   D3DPOOL_SYSTEMMEM, &mProcessed, nullptr);
    if (KRD3DFailed(result)) return E_OUTOFMEMORY;
    mProcessedBytes = uint32_t(size);
    return D3D_OK;
}

bool cSoftwareDevice9::KitReadsSpecular() const {
    return mKit->SpecularFlag() == kKitSpecularOn || mKit->StagesReadSpecular();
}

IDirect3DVertexDeclaration9* cSoftwareDevice9::ProcessedOutput() {
    // Depends on the current textures and the kit's specular flag, so both must be settled for the
    // draw before this is called.
    const bool lean = !mRecord.textures[0] && !mRecord.textures[1] && !KitReadsSpecular();
    IDirect3DVertexDeclaration9*& output = mProcessedOutputs[lean ? 1 : 0];
    if (output) return output;
    std::vector<sKRVertexInputElement> layout;
    KRLayoutFromFVF(kProcessedFVF, &layout);
    std::vector<D3DVERTEXELEMENT9> elements;
    for (const sKRVertexInputElement& e : layout) {
        // The last coordinate pair at offset 40 stays even in the lean layout. It ends at byte 48,
        // so the vertex keeps the size that the buffer and the kit's program count on.
        const bool last = &e == &layout.back();
        if (lean && !last && e.usage == D3DDECLUSAGE_COLOR && e.usageIndex == 1) continue;
        // Drops the pairs at offsets 24 and 32. The remaining elements keep their offsets, so
        // ProcessedProgram serves both layouts.
        if (lean && !last && e.usage == D3DDECLUSAGE_TEXCOORD) continue;
        elements.push_back({uint16_t(e.stream), uint16_t(e.offset), e.type, 0, e.usage, e.usageIndex});
    }
    elements.push_back(D3DDECL_END);
    // A refusal is not remembered: the slot stays null and the next draw asks again.
    if (KRD3DFailed(mInner->CreateVertexDeclaration(elements.data(), &output))) output = nullptr;
    return output;
}

// Transforms count vertices from first into mProcessed, starting at destIndex. The buffer must
// already reach destIndex + count, and PrepareProcessedPath must have run.
HRESULT cSoftwareDevice9::ProcessInto(uint32_t first, uint32_t destIndex, uint32_t count) {
    cSoftwareVertexDeclaration9* declaration = mRecord.declaration;
    IDirect3DVertexDeclaration9* output = ProcessedOutput();
    if (!mRecord.vertexShader && declaration && declaration->Stripped()) {
        // The fixed pipeline uses the stripped form of the declaration for this one call. The
        // inner device gets the full one back even when processing fails, so its binding still
        // agrees with the record.
        mInner->SetVertexDeclaration(declaration->Stripped());
        const HRESULT result = mInner->ProcessVertices(first, destIndex, count, mProcessed, output, 0);
        mInner->SetVertexDeclaration(declaration->Inner());
        return result;
    }
    // The inner device's clipping state is saved, forced on for the call and put back. The
    // starting 1 is what gets put back if it cannot be read.
    uint32_t clipping = 1;
    mInner->GetRenderState(D3DRS_CLIPPING, &clipping);
    mInner->SetRenderState(D3DRS_CLIPPING, 1);
    const HRESULT result = mInner->ProcessVertices(first, destIndex, count, mProcessed, output, 0);
    mInner->SetRenderState(D3DRS_CLIPPING, clipping);
    return result;
}

std::array<uint32_t, cSoftwareDevice9::kProcessedProgramWords> cSoftwareDevice9::ProcessedProgram() const {
    // Processed vertices are on the screen already: the kit takes their positions as
    // pre-transformed.
    std::array<uint32_t, kProcessedProgramWords> program{};
    uint32_t* words = program.data();
    for (uint32_t word : {kKitSelectStream, kKitPositionT | 4 << 8, kKitDiffuse, kKitSpecular}) *words++ = word;
    // Each textured stage skips to its pair, reads two floats and returns to the first pair. Set 1
    // gives skip 2, read 2, skip -4. The closing skip of 6 then passes all three pairs, so the
    // program covers 6 + 6 words, or 48 bytes, whichever stages are textured.
    uint32_t order[2] = {0, 1};
    if (mProcessedSets[1] < mProcessedSets[0]) std::swap(order[0], order[1]);
    for (uint32_t stage : order) {
        if (!mRecord.textures[stage]) continue;
        // The processed vertex holds three pairs; a later set reads the last.
        const auto set = int32_t(std::min(mProcessedSets[stage], kProcessedSets - 1));
        *words++ = KitSkipWord(2 * set);
        *words++ = (stage == 0 ? kKitStage0Coords : kKitStage1Coords) | 2 << 8;
        *words++ = KitSkipWord(-(2 * set + 2));
    }
    *words++ = KitSkipWord(6);
    *words = kKitProgramEnd;
    return program;
}

const std::array<uint32_t, cSoftwareDevice9::kProcessedProgramWords>& cSoftwareDevice9::CurrentProcessedProgram() {
    // Only whether a stage has a texture matters, not which one, so changing textures does not
    // rebuild the words.
    const std::array<uint32_t, 4> from{mRecord.textures[0] != nullptr, mRecord.textures[1] != nullptr,
                                       mProcessedSets[0], mProcessedSets[1]};
    if (!mProcessedWordsMade || from != mProcessedWordsFrom) {
        mProcessedWords = ProcessedProgram();
        mProcessedWordsFrom = from;
        mProcessedWordsMade = true;
    }
    return mProcessedWords;
}

// Draws what ProcessInto left in mProcessed. Both ProcessInto and the program it uses must belong
// to the same state, so nothing may change between the two calls.
HRESULT cSoftwareDevice9::DrawProcessed(uint32_t primitive, uint32_t vertices, const uint16_t* indices,
                                        uint32_t minIndex, uint32_t end) {
    void* data = nullptr;
    HRESULT result = mProcessed->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (KRD3DFailed(result)) return result;
    // The positions are transformed already, so the kit gets no matrices. All three are marked
    // dirty so that SetKitMatrices hands them over again before the next direct draw.
    mKit->SetWorld(nullptr);
    mKit->SetView(nullptr);
    mKit->SetProjection(nullptr);
    mMatrixDirty.fill(true);
    mKit->SetVertexInput(CurrentProcessedProgram().data());
    // The kit now holds the processed program, so BuildInputProgram must load the declaration's
    // own again even if its inputs are unchanged.
    mProgramDirty = true;
    mKit->SetStreamPointer(0, static_cast<const uint8_t*>(data), mProcessedBytes);
    if (indices) {
        mKit->SetIndexRange(-1, minIndex, end);
        result = mKit->DrawIndexed(primitive, indices, vertices);
    } else {
        result = mKit->Draw(primitive, vertices);
    }
    // The kit's pointer is taken away before the unlock, after which the memory may no longer be
    // read.
    mKit->SetStreamPointer(0, nullptr, 0);
    mProcessed->Unlock();
    return result;
}

// Locks the streams the declaration uses and points the kit at firstVertex in each. Callers must
// run UnlockStreams whatever is returned, since a failure can come after some buffers are locked.
HRESULT cSoftwareDevice9::LockStreams(int64_t firstVertex, std::vector<IDirect3DVertexBuffer9*>* locked) {
    const uint32_t count = mRecord.declaration ? mRecord.declaration->StreamCount() : 0;
    for (uint32_t s = 0; s < count && s < sSoftwareStateRecord::kStreams; ++s) {
        const sSoftwareStreamBinding& binding = mRecord.streams[s];
        if (!binding.buffer) continue;
        void* data = nullptr;
        const HRESULT result = binding.buffer->Inner()->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (KRD3DFailed(result)) return result;
        // Listed before the range check, so a buffer refused there is still unlocked. A buffer
        // bound to two streams is locked and listed twice.
        locked->push_back(binding.buffer->Inner());
        // With offset 64, stride 32 and first vertex 10 the start is byte 384; a 1000-byte buffer
        // then leaves 616 bytes for the kit. A negative base vertex can make the start negative,
        // which is refused.
        const int64_t start = int64_t(binding.offset) + firstVertex * int64_t(binding.stride);
        if (start < 0 || uint64_t(start) > binding.buffer->Size()) return D3DERR_INVALIDCALL;
        mKit->SetStreamPointer(s, static_cast<const uint8_t*>(data) + start, binding.buffer->Size() - uint64_t(start));
    }
    return D3D_OK;
}

void cSoftwareDevice9::UnlockStreams(const std::vector<IDirect3DVertexBuffer9*>& locked) {
    // The kit forgets all its stream pointers before the first buffer is unlocked, including those
    // this draw did not set.
    for (uint32_t s = 0; s < kD3DStreamCount; ++s) mKit->SetStreamPointer(s, nullptr, 0);
    for (IDirect3DVertexBuffer9* buffer : locked) buffer->Unlock();
}

// A matrix is handed over when its flag is set, by a change or by DrawProcessed having removed it
// from the kit.
void cSoftwareDevice9::SetKitMatrices() {
    if (mMatrixDirty[0]) mKit->SetWorld(&mRecord.matrices[0]);
    if (mMatrixDirty[1]) mKit->SetView(&mRecord.matrices[1]);
    if (mMatrixDirty[2]) mKit->SetProjection(&mRecord.matrices[2]);
    mMatrixDirty.fill(false);
}

// Takes one of two ways. Vertices that still need transforming go through the inner device into
// mProcessed and are drawn from there; pre-transformed ones are read by the kit straight from the
// caller's streams.
HRESULT cSoftwareDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    const sKitPrimitive kit = MapPrimitive(type, primitiveCount);
    // Checked before narrowing: 0x60000000 triangles in a list would need 0x120000000 vertices.
    if (kit.vertices > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    if (!mRecord.declaration) return D3DERR_INVALIDCALL;
    if (!UploadTextures()) return D3DERR_INVALIDCALL;
    const auto vertices = uint32_t(kit.vertices);
    if (!mRecord.declaration->PreTransformed()) {
        // A list of 100 triangles needs 300 * 48 = 14,400 bytes.
        HRESULT result = EnsureProcessedBuffer(uint64_t(vertices) * kProcessedStride);
        if (KRD3DFailed(result)) return result;
        PrepareProcessedPath();
        result = ProcessInto(startVertex, 0, vertices);
        if (KRD3DFailed(result)) return result;
        return DrawProcessed(kit.code, vertices, nullptr, 0, 0);
    }
    std::vector<IDirect3DVertexBuffer9*> locked;
    // The stream pointers already start at startVertex, so the kit counts its vertices from 0.
    HRESULT result = LockStreams(startVertex, &locked);
    if (KRD3DSucceeded(result)) {
        SetKitMatrices();
        // A declaration the kit cannot read draws nothing rather than with another's layout.
        result = BuildInputProgram(false) ? mKit->Draw(kit.code, vertices) : D3DERR_INVALIDCALL;
    }
    UnlockStreams(locked);
    return result;
}

// Follows the same two ways as DrawPrimitive. Once the index buffer is locked, failures are
// carried in result instead of returned, so that the single unlock at the end is reached.
HRESULT cSoftwareDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
    if (!mRecord.indices || !mRecord.declaration) return D3DERR_INVALIDCALL;
    void* data = nullptr;
    if (KRD3DFailed(mRecord.indices->Inner()->Lock(0, 0, &data, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    const sKitPrimitive kit = MapPrimitive(type, primitiveCount);
    HRESULT result = D3D_OK;
    // The indices the draw reads lie inside the buffer.
    if (uint64_t(startIndex) + kit.vertices > mRecord.indices->Size() / 2) result = D3DERR_INVALIDCALL;
    if (KRD3DSucceeded(result) && !UploadTextures()) result = D3DERR_INVALIDCALL;
    const uint16_t* indices = static_cast<const uint16_t*>(data) + startIndex;
    // One past the highest vertex index, in 64 bits because the sum can pass 32.
    const uint64_t end = uint64_t(minIndex) + vertexCount;
    if (KRD3DSucceeded(result) && !mRecord.declaration->PreTransformed()) {
        // Vertices land at the index the caller's indices use, so the indices need no change. Base
        // 100, minimum 20 and count 50 read vertices 120 to 169 and write slots 20 to 69, in a
        // buffer of at least 70 * 48 = 3,360 bytes.
        const int64_t first = int64_t(baseVertex) + minIndex;
        if (first < 0 || end > 0xFFFFFFFFu) result = D3DERR_INVALIDCALL;
        if (KRD3DSucceeded(result)) result = EnsureProcessedBuffer(end * kProcessedStride);
        if (KRD3DSucceeded(result)) {
            PrepareProcessedPath();
            result = ProcessInto(uint32_t(first), minIndex, vertexCount);
        }
        if (KRD3DSucceeded(result))
            result = DrawProcessed(kit.code, uint32_t(kit.vertices), indices, minIndex, uint32_t(end));
    } else if (KRD3DSucceeded(result)) {
        std::vector<IDirect3DVertexBuffer9*> locked;
        // The base vertex goes into the stream pointers, which again leaves the indices as they
        // are.
        result = LockStreams(baseVertex, &locked);
        if (KRD3DSucceeded(result)) {
            SetKitMatrices();
            if (BuildInputProgram(false)) {
                // The end is capped at the largest 32-bit value; the processed way above refuses
                // such a range instead.
                mKit->SetIndexRange(-1, minIndex, uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu)));
                result = mKit->DrawIndexed(kit.code, indices, uint32_t(kit.vertices));
            } else {
                result = D3DERR_INVALIDCALL;
            }
        }
        UnlockStreams(locked);
    }
    mRecord.indices->Inner()->Unlock();
    return result;
}

HRESULT cSoftwareDevice9::Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float z,
                                uint32_t stencil) {
    uint32_t kitFlags = 0;
    if (flags & D3DCLEAR_TARGET) kitFlags |= kKitClearColour;
    if (flags & D3DCLEAR_STENCIL) kitFlags |= kKitClearStencil;
    if (flags & D3DCLEAR_ZBUFFER) kitFlags |= kKitClearDepth;
    // A null rectangle list clears everything too, whatever the count says.
    if (count == 0 || !rects) {
        mKit->ClearAll(kitFlags, color, z, stencil);
        return D3D_OK;
    }
    uint32_t x, y, width, height;
    // Rectangles are clipped to the viewport, in 64 bits so that x + width cannot wrap. With a
    // 640x480 viewport at 0, 0 the rectangle {600, -10, 700, 20} clears 40x20 pixels at 600, 0.
    mKit->GetViewport(&x, &y, &width, &height);
    const int64_t vl = x, vt = y, vr = int64_t(x) + width, vb = int64_t(y) + height;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t l = std::max<int64_t>(rects[i].left, vl), t = std::max<int64_t>(rects[i].top, vt);
        const int64_t r = std::min<int64_t>(rects[i].right, vr), b = std::min<int64_t>(rects[i].bottom, vb);
        // Nothing is left of this rectangle inside the viewport, or it was empty or reversed; the
        // others still count.
        if (l >= r || t >= b) continue;
        mKit->ClearRect(kitFlags, int32_t(l), int32_t(t), int32_t(r - l), int32_t(b - t), color, z, stencil);
    }
    return D3D_OK;
}

// ---- copies ----

HRESULT cSoftwareDevice9::UpdateSurface(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                                        IDirect3DSurface9* destInterface, const POINT* destPoint) {
    // Null pointers and surfaces of another implementation both give null here and are refused
    // below.
    auto* source = dynamic_cast<cSoftwareSurface9*>(sourceInterface);
    auto* dest = dynamic_cast<cSoftwareSurface9*>(destInterface);
    if (!source || !dest || source->Desc().Format != dest->Desc().Format) return D3DERR_INVALIDCALL;
    RECT from;
    if (!WholeOr(sourceRect, source->Desc(), &from)) return D3DERR_INVALIDCALL;
    const POINT to = destPoint ? *destPoint : POINT{0, 0};
    // The target has the source rectangle's size, as there is no scaling. It goes through the same
    // bounds check before a byte is written.
    const RECT into{to.x, to.y, to.x + (from.right - from.left), to.y + (from.bottom - from.top)};
    RECT checked;
    if (!WholeOr(&into, dest->Desc(), &checked)) return D3DERR_INVALIDCALL;
    const uint32_t bytes = source->BytesPerPixel();
    const size_t rowBytes = size_t(from.right - from.left) * bytes;
    // Copied row by row because the two pitches can differ.
    for (int32_t row = 0; row < from.bottom - from.top; ++row)
        std::memmove(dest->Data() + uint64_t(to.y + row) * dest->Pitch() + uint64_t(to.x) * bytes,
                     source->Data() + uint64_t(from.top + row) * source->Pitch() + uint64_t(from.left) * bytes,
                     rowBytes);
    // Lets UploadTextures notice the new contents when the surface is a level of a bound texture.
    dest->MarkContainerDirty();
    return D3D_OK;
}

HRESULT cSoftwareDevice9::UpdateTexture(IDirect3DBaseTexture9* sourceInterface, IDirect3DBaseTexture9* destInterface) {
    auto* source = dynamic_cast<cSoftwareTexture9*>(sourceInterface);
    auto* dest = dynamic_cast<cSoftwareTexture9*>(destInterface);
    if (!source || !dest || source->Format() != dest->Format()) return D3DERR_INVALIDCALL;
    // Finds the source level as large as the target's top level. From a 256x256 source with 9
    // levels to a 64x64 target with 7, this is level 2, and the 7 levels from there are enough.
    uint32_t first = 0;
    while (first < source->GetLevelCount() &&
           (source->LevelWidth(first) != dest->LevelWidth(0) || source->LevelHeight(first) != dest->LevelHeight(0)))
        ++first;
    // Without a matching level, or with too few below it, nothing is copied.
    if (first == source->GetLevelCount() || source->GetLevelCount() - first < dest->GetLevelCount())
        return D3DERR_INVALIDCALL;
    for (uint32_t level = 0; level < dest->GetLevelCount(); ++level) {
        const uint64_t texels = uint64_t(dest->LevelWidth(level)) * dest->LevelHeight(level);
        // Textures that keep their own format are copied in it and marked dirty, so their 32-bit
        // levels are made anew when next used. Otherwise the 32-bit levels are copied directly,
        // after the source's have been brought up to date.
        if (source->HasOwnFormat() && dest->HasOwnFormat()) {
            std::memcpy(dest->LevelOwn(level), source->LevelOwn(first + level), size_t(texels * source->Bytes()));
            dest->MarkDirty();
        } else {
            if (!source->Refresh32()) return D3DERR_INVALIDCALL;
            std::memcpy(dest->Level32(level), source->Level32(first + level), size_t(texels * 4));
        }
    }
    return D3D_OK;
}

HRESULT cSoftwareDevice9::GetRenderTargetData(IDirect3DSurface9* targetInterface, IDirect3DSurface9* destInterface) {
    auto* target = dynamic_cast<cSoftwareSurface9*>(targetInterface);
    auto* dest = dynamic_cast<cSoftwareSurface9*>(destInterface);
    if (!target || !dest) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& a = target->Desc();
    const D3DSURFACE_DESC& b = dest->Desc();
    // There is no scaling or conversion here, so size and format must agree exactly.
    if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format || !IsKitColourFormat(a.Format))
        return D3DERR_INVALIDCALL;
    // The back buffer's memory can lag behind the kit's colour rows, so they are taken again
    // before the copy.
    if (target == mBackBuffer) RefreshBackBuffer();
    KitCopyRect(dest->Data(), 0, 0, dest->Pitch(), target->Data(), 0, 0, a.Width, a.Height, target->Pitch());
    return D3D_OK;
}

HRESULT cSoftwareDevice9::StretchRect(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                                      IDirect3DSurface9* destInterface, const RECT* destRect,
                                      D3DTEXTUREFILTERTYPE filter) {
    auto* source = dynamic_cast<cSoftwareSurface9*>(sourceInterface);
    auto* dest = dynamic_cast<cSoftwareSurface9*>(destInterface);
    if (!source || !dest) return D3DERR_INVALIDCALL;
    RECT from, to;
    // Rectangles that leave their surfaces are refused, never followed out of memory.
    if (!WholeOr(sourceRect, source->Desc(), &from) || !WholeOr(destRect, dest->Desc(), &to))
        return D3DERR_INVALIDCALL;
    // WholeOr refused empty and reversed rectangles, so these differences are at least 1.
    const uint32_t sw = uint32_t(from.right - from.left), sh = uint32_t(from.bottom - from.top);
    const uint32_t dw = uint32_t(to.right - to.left), dh = uint32_t(to.bottom - to.top);
    const bool depthFrom = source->Desc().Usage & D3DUSAGE_DEPTHSTENCIL;
    const bool depthTo = dest->Desc().Usage & D3DUSAGE_DEPTHSTENCIL;
    if (depthFrom || depthTo) {
        // Depth is copied only between two whole depth surfaces of one size and pixel width; a
        // part, a scale or a mix with colour is refused.
        const bool whole = sw == source->Desc().Width && sh == source->Desc().Height && sw == dw && sh == dh &&
                           dw == dest->Desc().Width && dh == dest->Desc().Height;
        if (!depthFrom || !depthTo || !whole || source->BytesPerPixel() != dest->BytesPerPixel())
            return D3DERR_INVALIDCALL;
        for (uint32_t row = 0; row < sh; ++row)
            std::memcpy(dest->Data() + uint64_t(row) * dest->Pitch(), source->Data() + uint64_t(row) * source->Pitch(),
                        size_t(sw) * source->BytesPerPixel());
        return D3D_OK;
    }
    if (!IsKitColourFormat(source->Desc().Format) || !IsKitColourFormat(dest->Desc().Format) ||
        source->BytesPerPixel() != 4 || dest->BytesPerPixel() != 4)
        return D3DERR_INVALIDCALL;
    // Equal sizes are a plain copy and the filter is ignored. For a scaled copy, filters above
    // D3DTEXF_POINT go to the bilinear routine, while none and point go to the point routine.
    if (sw == dw && sh == dh)
        KitCopyRect(dest->Data(), to.left, to.top, dest->Pitch(), source->Data(), from.left, from.top, sw, sh,
                    source->Pitch());
    else if (filter > D3DTEXF_POINT)
        KitStretchBilinear(dest->Data(), to.left, to.top, dw, dh, dest->Pitch(), source->Data(), from.left, from.top,
                           sw, sh, source->Pitch());
    else
        KitStretchPoint(dest->Data(), to.left, to.top, dw, dh, dest->Pitch(), source->Data(), from.left, from.top, sw,
                        sh, source->Pitch());
    dest->MarkContainerDirty();
    return D3D_OK;
}

}  // namespace nKRGraphic4
