/*
 * Turns a draw call's vertices into shaded pixels, and also runs vertices through the same stage
 * into caller memory. A draw readies the pixel and vertex stages, assembles an index list, fills a
 * vertex cache over the range of those indices, and then walks the list, trying neighbouring
 * triangles as one rectangle before drawing them singly. Vertices stay in clip space in the cache,
 * and copies of them are clipped and mapped to the screen. The vertex stage must be prepared
 * before a vertex is fetched, and the cache range set before a cached vertex is read. Both uses
 * share the same members, so one call must end before the next begins.
 */
#include "platform/d3d9/SoftwareRasterizer.h"

#include "platform/DebugOutput.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ExactCast.h"
#include "platform/d3d9/PrimitiveAssembly.h"
#include "platform/d3d9/PrimitiveClipper.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

// Pre-transformed vertices farther out than this are cut on the screen.
constexpr float kScreenLimit = 131072.0f;
// The largest vertex range cached densely per draw.
constexpr uint64_t kMaxCachedRange = uint64_t(1) << 20;
// Draw refuses a larger count before assembling anything. At three indices per triangle the
// largest list holds 50,331,645 indices, which fits 32 bits.
constexpr uint32_t kMaxPrimitives = 0x00FFFFFF;

// On false *out is left untouched. Draw takes that as an error for the colour target, but as
// drawing without depth for the depth surface.
bool TargetOf(IDirect3DSurface9* surface, sKRPixelTarget* out) {
    auto* s = KRD3DExactCast<cKRD3DSurface>(surface);
    if (!s || !s->Bits()) return false;
    *out = {s->Bits(), s->Pitch(), s->Desc().Width, s->Desc().Height, s->Desc().Format};
    return true;
}

// Whether each of four pre-transformed corners lies within the screen limit on both axes
// (a NaN does not): the x and y of two corners to a vector, the limit tested in every lane.
bool CornersWithinLimit(const sKRRasterVertex* const corner[4]) {
    // Each load takes eight bytes, the x and y of one corner, so the lanes are x and y of a, then
    // x and y of b. Depth and w play no part in the test.
    auto pair = [&](uint32_t a, uint32_t b) {
        return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadu_si64(corner[a]->position.data()),
                                                   _mm_loadu_si64(corner[b]->position.data())));
    };
    // -0.0f has just the sign bit set, so the and-not clears the sign and leaves the absolute
    // value. One comparison then covers both the positive and the negative limit.
    const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(kScreenLimit);
    const int first = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, pair(0, 1)), limit));
    const int second = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, pair(2, 3)), limit));
    // Each mask has one bit per coordinate. A single corner at x = 200000 clears one bit, the
    // result is no longer 0xF, and the rectangle is left to the path that clips.
    return (first & second) == 0xF;
}

}  // namespace

// Callers share one object, built on the first call. Its members hold the draw in progress, so
// devices on different threads must not draw through it at the same time.
cIKRD3DRasterizer* KRD3DDefaultRasterizer() {
    static cKRD3DSoftwareRasterizer rasterizer;
    return &rasterizer;
}

// mInput has to be prepared first: the choice of stage, the search for program inputs and the
// fixed-function setup all read it. After a false return the vertex stage must not be run.
bool cKRD3DSoftwareRasterizer::PrepareVertexStage(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call) {
    if (!mInput.Prepare(state, call, &mError)) return false;
    mUseProgram = false;
    if (auto* shader = KRD3DExactCast<cKRD3DVertexShader>(state.vertexShader)) {
        if (mInput.PreTransformed()) {
            mError = "a vertex program cannot take pre-transformed vertices";
            return false;
        }
        // Decoded once per program: the tokens of the last one decoded are kept to tell.
        if (mDecodedTokens.empty() || shader->Tokens() != mDecodedTokens) {
            // Forgotten before decoding, so that a failed decode leaves no tokens that a later
            // draw could match. The next draw with a program then decodes again.
            mDecodedTokens.clear();
            mInputsLayout.clear();  // its inputs are found again
            if (!mProgram.Decode(shader->Tokens(), &mError)) return false;
            mDecodedTokens = shader->Tokens();
        }
        // The elements feeding the input registers, found again when the layout changes.
        if (mInputsLayout.empty() || mInput.Elements() != mInputsLayout) {
            FindProgramInputs();
            mInputsLayout = mInput.Elements();
        }
        mUseProgram = true;
    } else {
        mFixed.Prepare(state, mInput);
    }
    const D3DVIEWPORT9& vp = state.viewport;
    mViewport = {float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height), vp.MinZ, vp.MaxZ};
    return true;
}

// Gives the vertex as the stage leaves it, still in clip space unless it was pre-transformed. A
// failed vertex is not marked as cached, so asking for it again fails again.
bool cKRD3DSoftwareRasterizer::Vertex(uint32_t index, const sKRD3DDeviceState& state, sKRRasterVertex* out) {
    // With a base of 100, index 103 gives slot 3, while index 99 wraps round to a huge value and
    // is not cacheable. A vertex outside the cached range is still processed, but not kept.
    const uint64_t slot = uint64_t(index) - mCacheBase;
    const bool cacheable = index >= mCacheBase && slot < mCached.size();
    if (cacheable && mCached[slot]) {
        *out = mCache[slot];
        return true;
    }
    if (mUseProgram) {
        // Just the registers that an element feeds are overwritten. The others keep the (0, 0, 0,
        // 1) that FindProgramInputs put there, so it must have run for this layout.
        for (const sProgramInput& in : mProgramInputs)
            if (!mInput.Read(index, in.element, &mProgramRegisters[in.reg])) return false;
        mProgram.Run(mProgramRegisters, state.vertexConstantsF.data(), out);
    } else if (!mFixed.Process(mInput, index, out)) {
        return false;
    }
    // Done before the vertex is cached, so later hits see the replaced value too. StageBlock makes
    // the same replacement, which keeps both ways of fetching a vertex in agreement.
    if (mInput.PreTransformed() && out->position[3] == 0.0f) out->position[3] = 1.0f;
    if (cacheable) {
        mCache[slot] = *out;
        mCached[slot] = 1;
    }
    return true;
}

// The result points at scratch even if the vertex has just been cached. Corners needed together
// therefore each need a scratch slot of their own.
const sKRRasterVertex* cKRD3DSoftwareRasterizer::VertexMiss(uint32_t index, const sKRD3DDeviceState& state,
                                                            sKRRasterVertex* scratch) {
    return Vertex(index, state, scratch) ? scratch : nullptr;
}

bool cKRD3DSoftwareRasterizer::RunAhead(const sKRD3DDeviceState& state) {
    const uint64_t count = mCached.size();
    // A count of 0 means an empty draw or a range too large to cache. Six indices are run ahead
    // over a range of up to 12 vertices; at 13 too many would be processed for nothing, and
    // vertices are fetched on demand. False is no error here.
    if (count == 0 || count > 2 * uint64_t(mIndices.size())) return false;
    for (uint32_t first = 0; first < count;) {
        // A range of 150 vertices goes through as blocks of 64, 64 and 22.
        const uint32_t n = uint32_t(std::min<uint64_t>(kAhead, count - first));
        const uint32_t ready = StageBlock(mCacheBase + first, n, state, &mCache[first]);
        // The vertices before a failing one are marked even when the block stops short, so the
        // draw loop reuses them. The failing vertex ends the draw only if an index really names
        // it.
        std::fill(mCached.begin() + first, mCached.begin() + first + ready, uint8_t(1));
        if (ready < n) return false;
        first += n;
    }
    return true;
}

uint32_t cKRD3DSoftwareRasterizer::RunProgramBlock(uint32_t first, uint32_t count, const sKRD3DDeviceState& state,
                                                   sKRRasterVertex* out) {
    uint32_t ready = std::min(count, kAhead);
    // Each element can only shorten the run. If the first can be read for 40 of 64 vertices, the
    // next is asked for 40, and the program runs over the vertices that all elements reached. The
    // last argument steps from one vertex's registers to the next vertex's.
    for (const sProgramInput& in : mProgramInputs)
        ready = mInput.ReadMany(first, ready, in.element, &mAheadInputs[0][in.reg], cKRVertexProgram::kInputRegisters);
    mProgram.Run(mAheadInputs.data(), ready, state.vertexConstantsF.data(), out);
    return ready;
}

void cKRD3DSoftwareRasterizer::FindProgramInputs() {
    mProgramInputs.clear();
    for (const cKRVertexProgram::sInput& in : mProgram.Inputs()) {
        const int element = mInput.Find(in.usage, in.usageIndex);
        // An input that the layout has no element for is skipped rather than refused, and its
        // register reads the default.
        if (element >= 0) mProgramInputs.push_back({in.reg, size_t(element)});
    }
    uint32_t fed = 0;
    // One bit per register: registers 0 and 3 give binary 1001.
    for (const sProgramInput& in : mProgramInputs) fed |= 1u << in.reg;
    // Registers no element feeds read (0, 0, 0, 1): only those the last layout fed and
    // this one does not need it again.
    if (mAheadInputs.empty()) {
        // First use: both the single set and the block of sets start at the default. mAheadFed is
        // still 0 then, so the loop below finds nothing to reset.
        for (tKRVec4& v : mProgramRegisters) v = {0, 0, 0, 1};
        mAheadInputs.assign(kAhead, mProgramRegisters);
    }
    // Walks the set bits from the lowest up. If registers 0, 1 and 3 were fed before and just 0 is
    // now, stale is binary 1010 and registers 1 and 3 are reset. Without this they would still
    // hold vertex data of an earlier draw.
    for (uint32_t stale = mAheadFed & ~fed; stale; stale &= stale - 1) {
        mProgramRegisters[__builtin_ctz(stale)] = {0, 0, 0, 1};
        for (cKRVertexProgram::tInputs& slot : mAheadInputs) slot[__builtin_ctz(stale)] = {0, 0, 0, 1};
    }
    mAheadFed = fed;
}

void cKRD3DSoftwareRasterizer::ToScreen(sKRRasterVertex* v) const {
    if (!mInput.PreTransformed()) mViewport.Apply(v);
}

namespace {

uint32_t PackColour(const tKRVec4& c) {
    // Clamping comes before rounding, so a channel cannot spill into its neighbour. The colour (1,
    // 0.5, 0, 1) packs to 0xFFFF8000: 0.5 becomes 127.5, which rounds to 128.
    auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

// Writes what the element names of the processed vertex; elements the vertex stage
// does not produce, and types that cannot hold them, are left as they are.
void WriteElement(const D3DVERTEXELEMENT9& e, const sKRRasterVertex& v, uint8_t* vertex) {
    const tKRVec4* source = nullptr;
    if (e.Usage == D3DDECLUSAGE_POSITIONT || e.Usage == D3DDECLUSAGE_POSITION) source = &v.position;
    else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex < 2) source = e.UsageIndex == 0 ? &v.diffuse : &v.specular;
    else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < kKRRasterTexCoordSets) source = &v.tex[e.UsageIndex];
    if (!source) return;
    if (e.Type == D3DDECLTYPE_D3DCOLOR) {
        const uint32_t packed = PackColour(*source);
        // Copied as bytes because the element's offset and the stride need not keep the address
        // aligned.
        std::memcpy(vertex + e.Offset, &packed, sizeof(packed));
    } else if (e.Type <= D3DDECLTYPE_FLOAT4) {
        // The float types are numbered in a row from FLOAT1, so FLOAT3 copies three floats, 12
        // bytes. The colour type has been dealt with above.
        std::memcpy(vertex + e.Offset, source->data(), sizeof(float) * (e.Type - D3DDECLTYPE_FLOAT1 + 1));
    }
}

}  // namespace

uint32_t cKRD3DSoftwareRasterizer::StageBlock(uint32_t first, uint32_t count, const sKRD3DDeviceState& state,
                                              sKRRasterVertex* out) {
    // RunAhead and ProcessVertices step by kAhead and take a shorter result as a vertex outside
    // its stream, so both stages must be able to fill a whole block.
    static_assert(kAhead == cKRFixedFunctionVertex::kBlock, "one block size for both vertex stages");
    const uint32_t ready = mUseProgram ? RunProgramBlock(first, count, state, out)
                                       : mFixed.ProcessMany(mInput, first, std::min(count, kAhead), out);
    // Matches what Vertex does for a single vertex. Entries from ready on are not results of this
    // block and are left alone.
    if (mInput.PreTransformed())
        for (uint32_t i = 0; i < ready; ++i)
            if (out[i].position[3] == 0.0f) out[i].position[3] = 1.0f;
    return ready;
}

bool cKRD3DSoftwareRasterizer::PrepareProcessing(const sKRD3DDeviceState& state, uint32_t source, uint32_t count) {
    mError.clear();
    sKRD3DDrawCall call;
    // A point list uses one vertex per primitive, so count primitives starting at source describe
    // exactly the vertices to process.
    call.type = D3DPT_POINTLIST;
    call.primitiveCount = count;
    call.startVertex = source;
    if (!PrepareVertexStage(state, call)) return false;
    // With mCached empty, Vertex finds no index cacheable and runs the stage for each one, instead
    // of returning a vertex of the last draw.
    mCache.clear();  // no draw's vertices apply here
    mCached.clear();
    return true;
}

// The destination must have room for count vertices at the given stride. A failure part of the way
// leaves the vertices before it written.
HRESULT cKRD3DSoftwareRasterizer::ProcessVertices(const sKRD3DDeviceState& state, uint32_t source, uint32_t count,
                                                  const std::vector<D3DVERTEXELEMENT9>& output, uint8_t* destination,
                                                  uint32_t stride) {
    if (!PrepareProcessing(state, source, count)) return D3DERR_INVALIDCALL;
    mWriter.Prepare(output);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kAhead, count - done);
        // With source 10 and count 100 the blocks start at vertices 10 and 74. If vertex 80 lies
        // outside its stream, the second block answers 6, 70 vertices are written and the error
        // names vertex 80.
        const uint32_t ready = StageBlock(source + done, n, state, mBlock.data());
        // Nothing is clipped on this path, so vertices outside the view are mapped and written
        // like the rest.
        if (!mInput.PreTransformed()) KRVerticesToScreen(mViewport, mBlock.data(), ready);
        // The vertices before one outside its stream are written, as one at a time would.
        mWriter.Write(mBlock.data(), ready, destination + uint64_t(done) * stride, stride);
        if (ready < n) {
            mError = "vertex " + std::to_string(source + done + ready) + " lies outside its stream";
            return D3DERR_INVALIDCALL;
        }
        done += n;
    }
    return D3D_OK;
}

HRESULT cKRD3DSoftwareRasterizer::ProcessVerticesOneByOne(const sKRD3DDeviceState& state, uint32_t source,
                                                          uint32_t count, const std::vector<D3DVERTEXELEMENT9>& output,
                                                          uint8_t* destination, uint32_t stride) {
    if (!PrepareProcessing(state, source, count)) return D3DERR_INVALIDCALL;
    for (uint32_t k = 0; k < count; ++k) {
        sKRRasterVertex v;
        if (!Vertex(source + k, state, &v)) {
            mError = "vertex " + std::to_string(source + k) + " lies outside its stream";
            return D3DERR_INVALIDCALL;
        }
        ToScreen(&v);
        for (const D3DVERTEXELEMENT9& e : output) WriteElement(e, v, destination + uint64_t(k) * stride);
    }
    return D3D_OK;
}

HRESULT cKRD3DSoftwareRasterizer::Draw(IDirect3DDevice9*, const sKRD3DDeviceState& state, const sKRD3DDrawCall& call) {
    mError.clear();
    // The lambda gathers the many early returns, so a refusal is reported at one place below, with
    // its reason in mError.
    const HRESULT result = [&]() -> HRESULT {
        if (call.primitiveCount > kMaxPrimitives) {
            mError = "primitive count " + std::to_string(call.primitiveCount) + " is above the limit " +
                     std::to_string(kMaxPrimitives);
            return D3DERR_INVALIDCALL;
        }
        sKRPixelTarget colour, depth;
        if (!TargetOf(state.renderTargets[0], &colour)) {
            mError = "no render target is set";
            return D3DERR_INVALIDCALL;
        }
        const bool hasDepth = TargetOf(state.depthStencil, &depth);
        if (!mPixels.Prepare(state, colour, hasDepth ? &depth : nullptr, &mError)) return D3DERR_INVALIDCALL;
        if (!PrepareVertexStage(state, call)) return D3DERR_INVALIDCALL;
        if (!KRD3DAssemblePrimitives(state, call, &mIndices, &mError)) return D3DERR_INVALIDCALL;

        // A dense vertex cache over the range the draw touches.
        const auto [low, high] = std::minmax_element(mIndices.begin(), mIndices.end());
        // An empty list makes both iterators the end, which must not be read.
        mCacheBase = mIndices.empty() ? 0 : *low;
        // Widened before adding 1: indices 0 and 0xFFFFFFFF span 2^32 vertices, which would wrap
        // to 0 in 32 bits.
        const uint64_t range = mIndices.empty() ? 0 : uint64_t(*high) - *low + 1;
        // Clears the flags of the last draw. A range above the limit gets no slots at all, and its
        // vertices are then processed each time an index names them.
        mCached.assign(range <= kMaxCachedRange ? size_t(range) : 0, 0);
        // The storage only grows: made again for every draw it would be set to default
        // vertices only to be overwritten.
        if (mCache.size() < mCached.size()) mCache.resize(mCached.size());
        // Every vertex the draw names is in the cache: no need to ask for each.
        const bool allCached = RunAhead(state);

        const auto& rs = state.renderStates;
        mCullMode = rs[D3DRS_CULLMODE];
        mFlat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        // The D3DFILLMODE values: 1 is points, 2 wireframe and 3 solid. The rectangle path is for
        // solid fill alone.
        mFillMode = rs[D3DRS_FILLMODE];
        const bool lastPixel = rs[D3DRS_LASTPIXEL] != 0;
        const uint32_t per = KRD3DVerticesPerPrimitive(call.type);
        if (allCached && per == 3) {
            DrawCachedTriangles();
            return D3D_OK;
        }
        sKRRasterVertex* const scratch = mScratch.data();
        const sKRRasterVertex* v[6];
        for (size_t first = 0; first + per <= mIndices.size(); first += per) {
            // Two whole triangles are fetched together where the list still has them, so they can
            // be tried as a rectangle. If they are not one, just the first is drawn and the second
            // leads the next pair.
            const size_t count = per == 3 && first + 6 <= mIndices.size() ? 6 : per;
            for (uint32_t k = 0; k < count; ++k) {
                v[k] = allCached ? &mCache[mIndices[first + k] - mCacheBase]
                                 : VertexRef(mIndices[first + k], state, &scratch[k]);
                // Primitives drawn before this one stay in the target, although the draw is
                // refused.
                if (!v[k]) {
                    mError = "vertex " + std::to_string(mIndices[first + k]) + " lies outside its vertex stream";
                    return D3DERR_INVALIDCALL;
                }
            }
            if (count == 6 && mFillMode == 3 && DrawRectangle(&mIndices[first], v)) {
                // Together with the loop's own step of 3, this moves past both triangles.
                first += 3;
                continue;
            }
            if (per == 1) DrawPoint(*v[0]);
            else if (per == 2) DrawLine(*v[0], *v[1], lastPixel);
            else DrawTriangle(*v[0], *v[1], *v[2]);
        }
        return D3D_OK;
    }();
    if (KRD3DFailed(result)) platform::WriteDebuggerText("Direct3D draw refused: " + mError + "\n");
    return result;
}

void cKRD3DSoftwareRasterizer::DrawCachedTriangles() {
    const size_t count = mIndices.size();
    const uint32_t* const indices = mIndices.data();
    for (size_t first = 0; first + 3 <= count; first += 3) {
        const uint32_t* const at = indices + first;
        // A quad listed as 0, 1, 2, 2, 1, 3 is consumed whole here. When the test fails, the
        // second triangle gets another chance with the one after it.
        if (first + 6 <= count && mFillMode == 3 && DrawCachedRectangle(at)) {
            first += 3;
            continue;
        }
        DrawTriangle(Cached(at[0]), Cached(at[1]), Cached(at[2]));
    }
}

bool cKRD3DSoftwareRasterizer::PairCorners(const uint32_t* indices, uint32_t second[3], uint32_t* fourth) {
    // The second triangle shares two corners with the first; its third is the fourth.
    // second[k]: which of the first triangle's corners the second's k-th is (3: none).
    uint32_t shared = 0;
    *fourth = 3;
    // For 0, 1, 2, 2, 1, 3 this gives second = {2, 1, 3} and fourth = 2. Corners are matched by
    // index, so two vertices at the same place under different indices do not count as shared.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t index = indices[3 + k];
        second[k] = index == indices[0] ? 0 : index == indices[1] ? 1 : index == indices[2] ? 2 : 3;
        if (second[k] < 3) ++shared;
        else *fourth = k;
    }
    return shared == 2;
}

bool cKRD3DSoftwareRasterizer::DrawRectangle(const uint32_t* indices, const sKRRasterVertex* const* v) {
    uint32_t second[3], fourth;
    if (!PairCorners(indices, second, &fourth)) return false;
    // fourth counts within the second triangle, whose corners start at v[3].
    const sKRRasterVertex* const distinct[4] = {v[0], v[1], v[2], v[3 + fourth]};
    return DrawCorners(distinct, second);
}

// Valid only after RunAhead has returned true, since Cached does not check the slot's flag.
bool cKRD3DSoftwareRasterizer::DrawCachedRectangle(const uint32_t* indices) {
    uint32_t second[3], fourth;
    if (!PairCorners(indices, second, &fourth)) return false;
    const sKRRasterVertex* const distinct[4] = {&Cached(indices[0]), &Cached(indices[1]), &Cached(indices[2]),
                                                &Cached(indices[3 + fourth])};
    return DrawCorners(distinct, second);
}

// On false the caller goes on to draw the triangles one at a time through DrawTriangle, which can
// clip them.
bool cKRD3DSoftwareRasterizer::DrawCorners(const sKRRasterVertex* const distinct[4], const uint32_t second[3]) {
    // Only when no corner needs clipping. The four corners (the first triangle's three
    // and the second's own) go to the screen once; the second triangle names the corners
    // it shares with the first.
    if (mInput.PreTransformed()) {
        if (!CornersWithinLimit(distinct)) return false;
        return cKRTriangleRasterizer::DrawRectangleCorners(distinct, second, mPixels.Bounds(), mCullMode, mFlat,
                                                           mPixels);
    }
    // Only the positions change on the way to the screen: the corners' other members are
    // read where the vertex stage left them.
    if (!KRCornerPositionsToScreen(distinct, mViewport, mScreenPositions.data())) return false;
    // The screen positions are passed beside the corners rather than written into them, because
    // later triangles may name the same cached vertices and need them in clip space.
    return cKRTriangleRasterizer::DrawRectangleCorners(mScreenPositions.data(), distinct, second, mPixels.Bounds(),
                                                       mCullMode, mFlat, mPixels);
}

void cKRD3DSoftwareRasterizer::DrawTriangle(const sKRRasterVertex& a, const sKRRasterVertex& b,
                                            const sKRRasterVertex& c) {
    // Works on copies, as clipping and ToScreen change the vertices and the originals may be
    // shared through the cache.
    mPolygon.assign({a, b, c});
    if (mInput.PreTransformed()) {
        cKRPrimitiveClipper::ClipScreen(&mPolygon, kScreenLimit);
    } else {
        // Has to come before ToScreen, since it works on clip-space positions. Clipping may add
        // corners, so a polygon and not a triangle goes on from here.
        cKRPrimitiveClipper::ClipHomogeneous(&mPolygon);
        for (sKRRasterVertex& v : mPolygon) ToScreen(&v);
    }
    if (mPolygon.size() < 3) return;
    if (mFillMode != 3) {
        // Wireframe and point fill draw the outline or the corners of what is visible.
        for (size_t i = 0; i < mPolygon.size(); ++i) {
            if (mFillMode == 1) {
                // Picks the pixel by its centre: x = 10.5 gives pixel 10 and x = 10.6 gives pixel
                // 11.
                ShadePixel(int32_t(std::ceil(mPolygon[i].position[0] - 0.5f)),
                           int32_t(std::ceil(mPolygon[i].position[1] - 0.5f)), mPolygon[i]);
                continue;
            }
            sKRRasterVertex p = mPolygon[i], q = mPolygon[(i + 1) % mPolygon.size()];
            // Already on the screen: draw without clipping again.
            const float dx = q.position[0] - p.position[0], dy = q.position[1] - p.position[1];
            // One step per pixel along the longer axis: from (2, 3) to (7, 5) there are 5 steps,
            // with y growing by 0.4 each. The end corner is left to the next edge, which starts
            // there. An edge of no length has no steps, so s / steps cannot divide by zero.
            const float steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
            for (float s = 0; s < steps; ++s) {
                const float t = s / steps;
                sKRRasterVertex m = p;
                m.position[0] += dx * t;
                m.position[1] += dy * t;
                ShadePixel(int32_t(std::floor(m.position[0] + 0.5f)), int32_t(std::floor(m.position[1] + 0.5f)), m);
            }
        }
        return;
    }
    // The first vertex leads every triangle of the fan, so flat shading keeps its colour.
    for (size_t i = 1; i + 1 < mPolygon.size(); ++i)
        cKRTriangleRasterizer::Draw(mPolygon[0], mPolygon[i], mPolygon[i + 1], mPixels.Bounds(), mCullMode, mFlat,
                                    mPixels);
}

void cKRD3DSoftwareRasterizer::ShadePixel(int32_t x, int32_t y, const sKRRasterVertex& v) {
    const sKRRect bounds = mPixels.Bounds();
    // Right and bottom are exclusive. This is what keeps points, lines and outlines inside the
    // target, since their callers do not test against its bounds.
    if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return;
    sKRAttributePlanes planes;
    planes.constantDiffuse = true;
    sKRSpan span;
    span.y = y;
    span.x0 = x;
    span.x1 = x + 1;
    KRRasterAttributes(v, false, span.at);
    // The span points at a local, so it is good only until this function returns. The planes go to
    // the pipeline before the span that uses them.
    span.planes = &planes;
    mPixels.Primitive(planes);
    mPixels.Span(span);
}

void cKRD3DSoftwareRasterizer::DrawPoint(sKRRasterVertex v) {
    if (!mInput.PreTransformed()) {
        // The point is clipped as a line from itself to itself, so a point outside the view is
        // dropped by the line clipper.
        sKRRasterVertex copy = v;
        if (!cKRPrimitiveClipper::ClipLineHomogeneous(&v, &copy)) return;
    }
    ToScreen(&v);
    // Written as a negated less-than so that NaN is dropped too. It must precede the conversions
    // to int32_t, which are undefined for NaN and for values out of range.
    if (!(std::fabs(v.position[0]) < kScreenLimit && std::fabs(v.position[1]) < kScreenLimit)) return;
    // The pixel whose centre the one-pixel square around the point covers.
    ShadePixel(int32_t(std::ceil(v.position[0] - 0.5f)), int32_t(std::ceil(v.position[1] - 0.5f)), v);
}

void cKRD3DSoftwareRasterizer::DrawLine(sKRRasterVertex a, sKRRasterVertex b, bool lastPixel) {
    if (!mInput.PreTransformed()) {
        if (!cKRPrimitiveClipper::ClipLineHomogeneous(&a, &b)) return;
        ToScreen(&a);
        ToScreen(&b);
    }
    // Along the major axis one pixel per column (or row): the pixel whose centre is
    // nearest the line, from the start pixel to the end pixel.
    const float dx = b.position[0] - a.position[0], dy = b.position[1] - a.position[1];
    // On a tie x leads. A line from (2, 3) to (7, 5) steps along x, and at column 4 t is 0.4 and y
    // is 3.8, which rounds to row 4.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float major0 = xMajor ? a.position[0] : a.position[1];
    const float majorDelta = xMajor ? dx : dy;
    const float minorDelta = xMajor ? dy : dx;
    const float minor0 = xMajor ? a.position[1] : a.position[0];
    // The whole line is dropped if either end is beyond the limit or NaN; pre-transformed lines
    // are not cut to fit. The integer conversions below rely on this.
    for (const sKRRasterVertex* v : {&a, &b})
        if (!(std::fabs(v->position[0]) < kScreenLimit && std::fabs(v->position[1]) < kScreenLimit)) return;
    const int32_t first = int32_t(std::floor(major0 + 0.5f));
    const int32_t last = int32_t(std::floor(major0 + majorDelta + 0.5f));
    const int32_t step = last >= first ? 1 : -1;
    // Without the last pixel the loop stops one short, so the joints of a strip are not drawn
    // twice. A line within one pixel then draws nothing, and with the last pixel it draws one.
    const int32_t end = lastPixel ? last + step : last;
    if (first == end) return;
    for (int32_t m = first; m != end; m += step) {
        // The first pixel's coordinate can lie just before the true start: a start at 2.4 rounds
        // to 2, which would give a negative t. Clamping keeps the mixed values between those of
        // the two ends.
        const float t = majorDelta == 0 ? 0.0f : std::clamp((float(m) - major0) / majorDelta, 0.0f, 1.0f);
        const int32_t n = int32_t(std::floor(minor0 + minorDelta * t + 0.5f));
        sKRRasterVertex p = a;
        auto mix = [t](tKRVec4& into, const tKRVec4& to) {
            for (int c = 0; c < 4; ++c) into[c] += (to[c] - into[c]) * t;
        };
        mix(p.position, b.position);
        mix(p.diffuse, b.diffuse);
        mix(p.specular, b.specular);
        for (size_t k = 0; k < p.tex.size(); ++k) mix(p.tex[k], b.tex[k]);
        ShadePixel(xMajor ? m : n, xMajor ? n : m, p);
    }
}
