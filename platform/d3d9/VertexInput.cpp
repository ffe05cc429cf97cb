/*
 * Turns the vertex layout and streams of a draw into four-float registers for the vertex stage. A
 * call to Prepare comes first: it settles the element list, kept from one draw to the next while
 * its source is unchanged, and then points each stream the list uses at its bytes and their size.
 * Find gives the position of an element in that list, which Read and ReadMany take to fetch it for
 * one vertex or a run of them. Both measure against the stream sizes recorded by Prepare, so the
 * buffers or user pointer must stay valid until the reading is done.
 */
#include "platform/d3d9/VertexInput.h"

#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ExactCast.h"
#include "platform/d3d9/PrimitiveAssembly.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {

// Copies the value out byte by byte because offsets and strides come from the application and p
// need not be aligned for T.
template <class T>
T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// b / 255 for every byte b, as the division gives it.
struct sByteFractions {
    // Built at compile time, so a colour read costs four lookups in place of four divisions.
    float of[256];
    constexpr sByteFractions() : of() {
        for (int b = 0; b < 256; ++b) of[b] = float(b) / 255.0f;
    }
};
constexpr sByteFractions kByteFractions;

// Widens a 16-bit float to 32 bits without loss. The exponent bias goes from 15 to 127, hence the
// 112 added below, and the 10 mantissa bits move up by 13 to the top of the 23. For example 0x3C00
// has exponent 15, which becomes 127, and gives 1.0.
float HalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31;
    int32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            // Zero keeps its sign, so 0x8000 becomes -0.0.
            bits = sign;
        } else {  // subnormal: normalise
            // A subnormal half has no implied leading one, but its value is a normal 32-bit float.
            // The mantissa is shifted until bit 10 is set and the exponent drops by one per shift.
            // For 0x0001 that takes ten shifts, leaving exponent -9, stored as 103, which is
            // 2^-24.
            exponent = 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            // The leading one is implied in the result, so it is cut off before the bits are
            // joined; left in, it would spill into the exponent.
            mantissa &= 0x3FF;
            bits = sign | uint32_t(exponent + 112) << 23 | mantissa << 13;
        }
    } else if (exponent == 31) {
        // Infinity has a zero mantissa and stays infinity; a nonzero one stays nonzero, so NaN
        // stays NaN.
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | uint32_t(exponent + 112) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

uint32_t KRVertexElementSize(uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    // A size of 0 marks a type that cannot be read: PrepareLayout refuses a declaration that holds
    // one.
    default: return 0;
    }
}

// Walks the format in the fixed order its fields have in memory, with a running offset. A position
// of three floats, a normal and one texture set of two floats land at 0, 12 and 24, and the vertex
// size is 32.
uint32_t KRLayoutFromFVF(uint32_t fvf, std::vector<sKRVertexInputElement>* elements) {
    uint32_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        // The offset advances even without a list, so a caller that wants only the size passes
        // null.
        if (elements) elements->push_back({0, offset, type, usage, index});
        offset += KRVertexElementSize(type);
    };
    const uint32_t position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    } else if (position == D3DFVF_XYZW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    } else if (position != 0) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // Blend weights follow the position; the fixed path does not blend, so they are
        // only stepped over.
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) offset += 4 * ((position - D3DFVF_XYZ) / 2);
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // The float count of a set, 1 to 4, picks among the consecutive types FLOAT1 to FLOAT4, and
    // its size steps the offset on to the next set.
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t set = 0; set < sets && set < 8; ++set)
        add(uint8_t(D3DDECLTYPE_FLOAT1 + KRD3DFVFTexCoordFloats(fvf, set) - 1), D3DDECLUSAGE_TEXCOORD, uint8_t(set));
    return offset;
}

void cKRVertexInput::LayoutFromFVF(uint32_t fvf) { KRLayoutFromFVF(fvf, &mElements); }

// A bound declaration wins over the vertex format, which is looked at only when there is none.
bool cKRVertexInput::PrepareLayout(const sKRD3DDeviceState& state, std::string* error) {
    auto* declaration = KRD3DExactCast<cKRD3DVertexDeclaration>(state.declaration);
    // The layout of the last call stands while it comes from the same elements or format.
    if (declaration ? KRSameVertexElements(declaration->Elements(), mDeclared) : state.fvf != 0 && state.fvf == mFVF)
        return true;
    // The keys are cleared along with the elements, so a layout that fails halfway is not taken
    // for a finished one by the next call.
    mElements.clear();
    mDeclared.clear();
    mFVF = 0;
    if (declaration) {
        for (const D3DVERTEXELEMENT9& e : declaration->Elements()) {
            // Stream 0xFF is the end marker of a Direct3D declaration, not an element.
            if (e.Stream == 0xFF) break;
            // The stream number later indexes mStreams and picks a bit of mUsedStreams, so it is
            // bounded here once and not at each read.
            if (e.Stream >= kD3DStreamCount || KRVertexElementSize(e.Type) == 0) {
                *error = "vertex declaration element with stream " + std::to_string(e.Stream) + " and type " +
                         std::to_string(e.Type) + " is unusable";
                mElements.clear();
                return false;
            }
            mElements.push_back({e.Stream, e.Offset, e.Type, e.Usage, e.UsageIndex});
        }
        // Recorded only after every element was accepted; a refused declaration is therefore
        // examined, and its error reported, again on the next call.
        mDeclared = declaration->Elements();
    } else if (state.fvf != 0) {
        LayoutFromFVF(state.fvf);
        mFVF = state.fvf;
    } else {
        *error = "no vertex declaration or vertex format is set";
        return false;
    }
    // Derived from the elements and kept with them: the early return above leaves both this and
    // the stream mask standing.
    mPreTransformed = Find(D3DDECLUSAGE_POSITIONT, 0) >= 0;
    mUsedStreams = 0;
    for (const sKRVertexInputElement& e : mElements) mUsedStreams |= 1u << e.stream;
    return true;
}

bool cKRVertexInput::Prepare(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call, std::string* error) {
    if (!PrepareLayout(state, error)) return false;
    // Only the streams the layout reads are looked at; the others are never read.
    for (uint32_t used = mUsedStreams; used; used &= used - 1) mStreams[size_t(__builtin_ctz(used))] = sStream{};
    // User memory serves stream 0 alone. This path returns before the check for unset streams, so
    // an element on another stream shows up only as a read answering false.
    if (call.userVertices) {
        // A user-pointer draw holds exactly the vertices it names.
        const uint64_t count = call.indexed ? uint64_t(call.minIndex) + call.vertexCount
                                            : KRD3DPrimitiveVertexCount(call.type, call.primitiveCount);
        // An indexed draw with minIndex 10 and 20 vertices of 16 bytes spans 30 * 16 = 480 bytes,
        // since its indices count from the start of the pointer.
        mStreams[0] = {static_cast<const uint8_t*>(call.userVertices), count * call.userStride, call.userStride};
        return true;
    }
    for (uint32_t used = mUsedStreams; used; used &= used - 1) {
        const auto s = uint32_t(__builtin_ctz(used));
        const sKRD3DStreamSlot& slot = state.streams[s];
        auto* buffer = KRD3DExactCast<cKRD3DVertexBuffer>(slot.buffer);
        // The stream stays empty as reset above, and the loop over the elements below reports it.
        if (!buffer) continue;
        buffer->MakeResident();
        const uint64_t size = buffer->Description().Size;
        // An offset beyond the buffer is held at its end with no bytes left: offset 100 in a
        // buffer of 64 gives size 0, and every read from it answers false.
        mStreams[s] = {buffer->Bytes() + std::min<uint64_t>(slot.offset, size),
                       slot.offset < size ? size - slot.offset : 0, slot.stride};
    }
    for (const sKRVertexInputElement& e : mElements) {
        if (!mStreams[e.stream].bytes) {
            *error = "vertex stream " + std::to_string(e.stream) + " is not set";
            return false;
        }
    }
    return true;
}

// The first match counts if a usage appears twice. The answer is an index for Read and ReadMany,
// but -1 must be sorted out before it is passed as their unsigned element.
int cKRVertexInput::Find(uint8_t usage, uint8_t usageIndex) const {
    for (size_t i = 0; i < mElements.size(); ++i)
        if (mElements[i].usage == usage && mElements[i].usageIndex == usageIndex) return int(i);
    return -1;
}

bool cKRVertexInput::Read(uint32_t index, size_t element, tKRVec4* out) const {
    const sKRVertexInputElement& e = mElements[element];
    const sStream& s = mStreams[e.stream];
    const uint32_t bytes = KRVertexElementSize(e.type);
    // Computed in 64 bits, as index times stride can exceed 32. With stride 32, offset 12 and a
    // 12-byte element in 320 bytes, vertex 9 ends at 312 and is read, while vertex 10 would end at
    // 344 and is refused. On refusal out is left untouched.
    const uint64_t at = uint64_t(index) * s.stride + e.offset;
    if (!s.bytes || at + bytes > s.size) return false;
    const uint8_t* p = s.bytes + at;
    tKRVec4& v = *out;
    v = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (e.type) {
    // The wider types load their last components and fall through to the narrower ones; what no
    // case loads keeps the default set above.
    case D3DDECLTYPE_FLOAT4: v[3] = Load<float>(p + 12); [[fallthrough]];
    case D3DDECLTYPE_FLOAT3: v[2] = Load<float>(p + 8); [[fallthrough]];
    case D3DDECLTYPE_FLOAT2: v[1] = Load<float>(p + 4); [[fallthrough]];
    case D3DDECLTYPE_FLOAT1: v[0] = Load<float>(p); break;
    case D3DDECLTYPE_D3DCOLOR: {  // bytes blue, green, red, alpha
        const float* f = kByteFractions.of;
        v = {f[p[2]], f[p[1]], f[p[0]], f[p[3]]};
        break;
    }
    case D3DDECLTYPE_UBYTE4: v = {float(p[0]), float(p[1]), float(p[2]), float(p[3])}; break;
    case D3DDECLTYPE_UBYTE4N: {
        const float* f = kByteFractions.of;
        v = {f[p[0]], f[p[1]], f[p[2]], f[p[3]]};
        break;
    }
    case D3DDECLTYPE_SHORT4: v[2] = Load<int16_t>(p + 4), v[3] = Load<int16_t>(p + 6); [[fallthrough]];
    case D3DDECLTYPE_SHORT2: v[0] = Load<int16_t>(p), v[1] = Load<int16_t>(p + 2); break;
    case D3DDECLTYPE_SHORT4N:
        // -32768 / 32767 lies just below -1, so the two lowest values both read as -1.
        v[2] = std::max(Load<int16_t>(p + 4) / 32767.0f, -1.0f), v[3] = std::max(Load<int16_t>(p + 6) / 32767.0f, -1.0f);
        [[fallthrough]];
    case D3DDECLTYPE_SHORT2N:
        v[0] = std::max(Load<int16_t>(p) / 32767.0f, -1.0f), v[1] = std::max(Load<int16_t>(p + 2) / 32767.0f, -1.0f);
        break;
    case D3DDECLTYPE_USHORT4N: v[2] = Load<uint16_t>(p + 4) / 65535.0f, v[3] = Load<uint16_t>(p + 6) / 65535.0f; [[fallthrough]];
    case D3DDECLTYPE_USHORT2N: v[0] = Load<uint16_t>(p) / 65535.0f, v[1] = Load<uint16_t>(p + 2) / 65535.0f; break;
    case D3DDECLTYPE_UDEC3: {
        const uint32_t w = Load<uint32_t>(p);
        v = {float(w & 0x3FF), float((w >> 10) & 0x3FF), float((w >> 20) & 0x3FF), 1.0f};
        break;
    }
    case D3DDECLTYPE_DEC3N: {
        const uint32_t w = Load<uint32_t>(p);
        auto field = [&](uint32_t shift) {
            int32_t f = int32_t((w >> shift) & 0x3FF);
            // Sign-extends the ten bits: 0x3FF becomes -1, and 0x200 becomes -512, whose quotient
            // just below -1 is held at -1.
            if (f & 0x200) f -= 0x400;
            return std::max(f / 511.0f, -1.0f);
        };
        v = {field(0), field(10), field(20), 1.0f};
        break;
    }
    case D3DDECLTYPE_FLOAT16_4: v[2] = HalfToFloat(Load<uint16_t>(p + 4)), v[3] = HalfToFloat(Load<uint16_t>(p + 6)); [[fallthrough]];
    case D3DDECLTYPE_FLOAT16_2: v[0] = HalfToFloat(Load<uint16_t>(p)), v[1] = HalfToFloat(Load<uint16_t>(p + 2)); break;
    default: return false;
    }
    return true;
}

uint32_t cKRVertexInput::ReadMany(uint32_t first, uint32_t count, size_t element, tKRVec4* out, size_t stride) const {
    const sKRVertexInputElement& e = mElements[element];
    const sStream& s = mStreams[e.stream];
    const uint64_t bytes = KRVertexElementSize(e.type);
    // The vertices whose element lies inside the stream, from first on.
    uint64_t inside = 0;
    const uint64_t start = uint64_t(first) * s.stride + e.offset;
    if (s.bytes && bytes && start + bytes <= s.size)
        inside = s.stride ? (s.size - start - bytes) / s.stride + 1 : count;
    // With 100 bytes, stride 32 and a 12-byte element at 0, (100 - 12) / 32 + 1 = 3 vertices fit;
    // the fourth would end at 108. A stride of 0 reads the same bytes for every vertex, so all of
    // them fit. If not even the first fits, n is 0 and no loop below touches p.
    const uint32_t n = uint32_t(std::min<uint64_t>(count, inside));
    const uint8_t* p = s.bytes + start;
    // The common types without a decision per vertex; the others one by one.
    switch (e.type) {
    case D3DDECLTYPE_FLOAT1:
        for (uint32_t i = 0; i < n; ++i, p += s.stride) out[i * stride] = {Load<float>(p), 0.0f, 0.0f, 1.0f};
        return n;
    case D3DDECLTYPE_FLOAT2:
        for (uint32_t i = 0; i < n; ++i, p += s.stride) out[i * stride] = {Load<float>(p), Load<float>(p + 4), 0.0f, 1.0f};
        return n;
    case D3DDECLTYPE_FLOAT3:
        for (uint32_t i = 0; i < n; ++i, p += s.stride)
            out[i * stride] = {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8), 1.0f};
        return n;
    case D3DDECLTYPE_FLOAT4:
        for (uint32_t i = 0; i < n; ++i, p += s.stride) out[i * stride] = Load<tKRVec4>(p);
        return n;
    case D3DDECLTYPE_D3DCOLOR: {
        // The four bytes widened in the lanes of red, green, blue and alpha, each divided by
        // 255 as the table's entries were: a correctly rounded division in every lane.
        const __m128i zero = _mm_setzero_si128();
        const __m128 scale = _mm_set1_ps(255.0f);
        for (uint32_t i = 0; i < n; ++i, p += s.stride) {
            const __m128i packed = _mm_cvtsi32_si128(int32_t(Load<uint32_t>(p)));
            const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(packed, zero), zero);
            // The lanes arrive as blue, green, red, alpha; the shuffle swaps the first and third
            // to match the order Read gives.
            const __m128i rgba = _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 0, 1, 2));
            _mm_storeu_ps(out[i * stride].data(), _mm_div_ps(_mm_cvtepi32_ps(rgba), scale));
        }
        return n;
    }
    default:
        // Types without a loop of their own go through Read, so its conversions exist only once.
        for (uint32_t i = 0; i < n; ++i)
            if (!Read(first + i, element, &out[i * stride])) return i;
        return n;
    }
}
