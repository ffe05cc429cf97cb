#include "platform/d3d9/VertexProgram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <xmmintrin.h>

namespace {

// Instruction codes of the token format.
enum : uint32_t {
    kNop = 0, kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9,
    kMin = 10, kMax = 11, kSlt = 12, kSge = 13, kExp = 14, kLog = 15, kLit = 16, kDst = 17, kLrp = 18,
    kFrc = 19, kM4x4 = 20, kM4x3 = 21, kM3x4 = 22, kM3x3 = 23, kM3x2 = 24, kDcl = 31, kMova = 46,
    kExpp = 78, kLogp = 79, kDef = 81, kComment = 0xFFFE, kEnd = 0xFFFF,
};
// Register files.
enum : uint32_t { kTemp = 0, kInput = 1, kConst = 2, kAddress = 3, kRastOut = 4, kAttrOut = 5, kTexOut = 6 };
constexpr uint32_t kSourceNegate = 1;
constexpr uint32_t kRelativeBit = 1u << 13;

// Sources each instruction reads; -1 for one the interpreter does not run.
int SourceCount(uint32_t opcode) {
    switch (opcode) {
    case kNop: return 0;
    case kMov: case kRcp: case kRsq: case kExp: case kLog: case kLit: case kFrc: case kExpp: case kLogp: case kMova:
        return 1;
    case kAdd: case kSub: case kMul: case kDp3: case kDp4: case kMin: case kMax: case kSlt: case kSge: case kDst:
    case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2:
        return 2;
    case kMad: case kLrp: return 3;
    default: return -1;
    }
}

uint32_t RegisterType(uint32_t token) { return ((token >> 28) & 7) | ((token >> 8) & 0x18); }

// The version's 1/x and 1/sqrt(x) answers for 0 and infinity.
float Reciprocal(float x) { return x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / x; }
float ReciprocalRoot(float x) {
    x = std::fabs(x);
    return x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / std::sqrt(x);
}

}  // namespace

namespace {

// A register token as read, before it is resolved.
struct sRawRegister {
    uint32_t type = 0, index = 0;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    uint32_t modifier = 0;
    bool relative = false;
    uint32_t mask = 0xF;
    bool saturate = false;
};

struct sRawInstruction {
    uint32_t opcode = 0;
    sRawRegister dest;
    sRawRegister source[3];
};

// Rows the matrix instructions write (0 for the others).
int MatrixRows(uint32_t opcode) {
    switch (opcode) {
    case kM4x4: case kM3x4: return 4;
    case kM4x3: case kM3x3: return 3;
    case kM3x2: return 2;
    default: return 0;
    }
}

// Whether the instruction reads temporary `temp`; a matrix instruction reads its second
// source's register and the rows after it.
bool ReadsTemp(const sRawInstruction& ins, uint32_t temp) {
    const int sources = SourceCount(ins.opcode), rows = MatrixRows(ins.opcode);
    for (int s = 0; s < sources; ++s) {
        const sRawRegister& r = ins.source[s];
        const uint32_t span = s == 1 && rows > 0 ? uint32_t(rows) : 1;
        if (r.type == kTemp && temp >= r.index && temp - r.index < span) return true;
    }
    return false;
}

// A whole temporary (one of `temps`) moved on unchanged right after the instruction
// computing it, and read by nothing later, is computed straight into the move's
// register: one pass over the vertices less for every such move.
void ForwardMoves(std::vector<sRawInstruction>* code, uint32_t temps) {
    std::vector<sRawInstruction>& raw = *code;
    for (size_t j = 1; j < raw.size(); ++j) {
        const sRawInstruction& move = raw[j];
        const sRawRegister& from = move.source[0];
        sRawInstruction& producer = raw[j - 1];
        const int rows = MatrixRows(producer.opcode);
        const bool plainMove = move.opcode == kMov && move.dest.mask == 0xF && !move.dest.saturate &&
                               from.type == kTemp && from.index < temps && from.modifier == 0 && !from.relative &&
                               from.swizzle[0] == 0 && from.swizzle[1] == 1 && from.swizzle[2] == 2 &&
                               from.swizzle[3] == 3;
        const bool wholeProducer = producer.opcode != kMova && producer.dest.type == kTemp &&
                                   producer.dest.index == from.index && producer.dest.mask == 0xF &&
                                   (rows == 0 || rows == 4);
        if (!plainMove || !wholeProducer) continue;
        bool readLater = false;
        for (size_t k = j + 1; k < raw.size() && !readLater; ++k) readLater = ReadsTemp(raw[k], from.index);
        if (readLater) continue;
        producer.dest.type = move.dest.type;
        producer.dest.index = move.dest.index;
        raw.erase(raw.begin() + std::ptrdiff_t(j));
        --j;  // the producer may now feed a move after it
    }
}

bool PlainTemp(const sRawRegister& r, uint32_t temps) {
    return r.type == kTemp && r.index < temps && r.modifier == 0 && !r.relative && r.swizzle[0] == 0 &&
           r.swizzle[1] == 1 && r.swizzle[2] == 2 && r.swizzle[3] == 3;
}

// A whole product in a temporary (one of `temps`) added to something else right after,
// first as the addition reads it, and read by nothing later, is one multiply-add: the
// same two roundings, operands in the same order, one pass over the vertices less.
void FuseProducts(std::vector<sRawInstruction>* code, uint32_t temps) {
    std::vector<sRawInstruction>& raw = *code;
    for (size_t j = 1; j < raw.size(); ++j) {
        const sRawInstruction& sum = raw[j];
        const sRawInstruction& product = raw[j - 1];
        const bool wholeProduct = product.opcode == kMul && product.dest.type == kTemp && product.dest.index < temps &&
                                  product.dest.mask == 0xF && !product.dest.saturate;
        if (!wholeProduct || sum.opcode != kAdd || !PlainTemp(sum.source[0], temps) ||
            sum.source[0].index != product.dest.index)
            continue;
        const sRawRegister& other = sum.source[1];
        if (other.type == kTemp && other.index == product.dest.index) continue;
        bool readLater = false;
        for (size_t k = j + 1; k < raw.size() && !readLater; ++k) readLater = ReadsTemp(raw[k], product.dest.index);
        if (readLater) continue;
        sRawInstruction fused = product;
        fused.opcode = kMad;
        fused.dest = sum.dest;
        fused.source[2] = other;
        raw[j - 1] = fused;
        raw.erase(raw.begin() + std::ptrdiff_t(j));
        --j;
    }
}

}  // namespace

cKRVertexProgram::sSource cKRVertexProgram::Resolve(uint32_t type, uint32_t index, uint32_t offset,
                                                     bool relative) const {
    sSource s;
    const uint64_t at = uint64_t(index) + offset;
    switch (type) {
    case kTemp:
        if (at < kTemps) s.file = kFileOwn, s.index = uint32_t(at);
        break;
    case kInput:
        if (at < kInputRegisters) s.file = kFileInput, s.index = uint32_t(at);
        break;
    case kAddress: s.file = kFileOwn, s.index = kOwnAddress; break;
    case kConst:
        if (relative) {
            s.file = kFileRelative, s.index = uint32_t(at);
        } else if (at < kConstantRegisters) {
            // The program's own definitions override the constants; the first one counts.
            s.file = kFileConstant, s.index = uint32_t(at);
            for (size_t d = 0; d < mDefinedIndices.size(); ++d) {
                if (mDefinedIndices[d] != at) continue;
                s.file = kFileDefined, s.index = uint32_t(d);
                break;
            }
        }
        break;
    default: break;
    }
    return s;
}

bool cKRVertexProgram::Decode(const std::vector<uint32_t>& tokens, std::string* error) {
    mCode.clear();
    mInputs.clear();
    mDefinedIndices.clear();
    mDefinedValues.clear();
    mOwnCleared = 0;
    mVertexStart = 0;
    if (tokens.empty() || (tokens[0] & 0xFFFF0000u) != 0xFFFE0000u || ((tokens[0] >> 8) & 0xFF) != 1) {
        *error = "not a vertex program of version 1.x (version token " + std::to_string(tokens.empty() ? 0 : tokens[0]) + ")";
        return false;
    }
    std::vector<sRawInstruction> raw;
    size_t at = 1;
    auto need = [&](size_t n) {
        if (at + n <= tokens.size()) return true;
        *error = "program ends inside an instruction at token " + std::to_string(at);
        return false;
    };
    bool ended = false;
    while (at < tokens.size()) {
        const uint32_t token = tokens[at++];
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == kEnd) {
            ended = true;
            break;
        }
        if (opcode == kComment) {
            const uint32_t length = (token >> 16) & 0x7FFF;
            if (!need(length)) return false;
            at += length;
            continue;
        }
        if (opcode == kDcl) {
            if (!need(2)) return false;
            const uint32_t usage = tokens[at], reg = tokens[at + 1];
            at += 2;
            if (RegisterType(reg) == kInput && (reg & 0x7FF) < kInputRegisters)
                mInputs.push_back({reg & 0x7FF, uint8_t(usage & 0x1F), uint8_t((usage >> 16) & 0xF)});
            continue;
        }
        if (opcode == kDef) {
            if (!need(5)) return false;
            const uint32_t index = tokens[at] & 0x7FF;
            tKRVec4 value;
            std::memcpy(value.data(), &tokens[at + 1], 16);
            at += 5;
            if (index < kConstantRegisters) {
                mDefinedIndices.push_back(index);
                mDefinedValues.push_back(value);
            }
            continue;
        }
        const int sources = SourceCount(opcode);
        if (sources < 0) {
            *error = "instruction " + std::to_string(opcode) + " at token " + std::to_string(at - 1) + " is not supported";
            return false;
        }
        if (opcode == kNop) continue;
        if (!need(1 + sources)) return false;
        sRawInstruction ins;
        ins.opcode = opcode;
        const uint32_t d = tokens[at++];
        ins.dest.type = RegisterType(d);
        ins.dest.index = d & 0x7FF;
        ins.dest.mask = (d >> 16) & 0xF;
        ins.dest.saturate = ((d >> 20) & 1) != 0;
        for (int s = 0; s < sources; ++s) {
            const uint32_t t = tokens[at++];
            sRawRegister& src = ins.source[s];
            src.type = RegisterType(t);
            src.index = t & 0x7FF;
            for (int c = 0; c < 4; ++c) src.swizzle[c] = uint8_t((t >> (16 + 2 * c)) & 3);
            src.modifier = (t >> 24) & 0xF;
            src.relative = (t & kRelativeBit) != 0;
            const bool known = src.type == kTemp || src.type == kInput || src.type == kConst || src.type == kAddress;
            if (!known || (src.modifier != 0 && src.modifier != kSourceNegate)) {
                *error = "source register " + std::to_string(src.type) + " with modifier " + std::to_string(src.modifier) +
                         " at token " + std::to_string(at - 1) + " is not supported";
                return false;
            }
        }
        raw.push_back(ins);
    }
    if (!ended) {
        *error = "program has no end token";
        return false;
    }
    ForwardMoves(&raw, kTemps);
    FuseProducts(&raw, kTemps);
    // Definitions may follow the instructions reading them: registers are resolved once all are known.
    auto source = [&](const sRawRegister& r, uint32_t offset) {
        sSource s = Resolve(r.type, r.index, offset, r.relative);
        std::memcpy(s.swizzle, r.swizzle, sizeof s.swizzle);
        s.negate = r.modifier == kSourceNegate;
        s.inOrder = s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
        s.inPlace = s.inOrder && !s.negate && s.file != kFileRelative;
        return s;
    };
    uint32_t whole = 0;          // own registers an instruction so far wrote all of
    uint32_t wholeMembers = 0;   // and vertex members
    uint32_t membersWritten = 0;
    for (const sRawInstruction& r : raw) {
        sInstruction ins;
        ins.opcode = r.opcode;
        const sRawRegister& d = r.dest;
        int32_t member = -1;
        switch (d.type) {
        case kTemp: ins.dest.reg = d.index < kTemps ? int32_t(d.index) : -1; break;
        case kAddress: ins.dest.reg = kOwnAddress; break;
        case kRastOut: member = d.index == 0 ? int32_t(kMemberPosition) : -1; break;
        case kAttrOut: member = d.index < 2 ? int32_t(kMemberDiffuse + d.index) : -1; break;
        // Texture outputs past the sets the rasterizer carries are never seen: not run at all.
        case kTexOut: member = d.index < kKRRasterTexCoordSets ? int32_t(kMemberTexture + d.index) : -1; break;
        default: break;
        }
        ins.dest.mask = d.mask;
        ins.dest.saturate = d.saturate;
        if (member >= 0) {
            ins.dest.reg = member;
            ins.dest.toVertex = true;
            // Colours leave the vertex stage saturated: each write saturated is the same,
            // component by component, as the last one saturated at the end.
            if (member == int32_t(kMemberDiffuse) || member == int32_t(kMemberSpecular)) ins.dest.saturate = true;
        }
        const int sources = SourceCount(r.opcode);
        for (int s = 0; s < sources; ++s) ins.source[s] = source(r.source[s], 0);
        const int rows = MatrixRows(r.opcode);
        for (int row = 0; row < rows; ++row) ins.rows[row] = source(r.source[1], uint32_t(row));
        if (rows) ins.dest.mask &= (1u << rows) - 1;
        ins.sources = uint8_t(sources);
        ins.matrixRows = uint8_t(rows);
        for (int c = 0; c < 4; ++c) ins.dest.keep[c] = ins.dest.mask & (1u << c) ? 0 : -1;
        // A register read before an instruction wrote all of it must start cleared.
        auto readBefore = [&](uint32_t reg) {
            if (!(whole & (1u << reg))) mOwnCleared |= 1u << reg;
        };
        for (const sSource* from : {ins.source, ins.rows}) {
            for (int k = 0; k < (from == ins.source ? 3 : 4); ++k) {
                if (from[k].file == kFileOwn) readBefore(from[k].index);
                if (from[k].file == kFileRelative) readBefore(kOwnAddress);
            }
        }
        if (ins.dest.toVertex) {
            const uint32_t bit = 1u << ins.dest.reg;
            membersWritten |= bit;
            // A member first written in part keeps its start in the other components.
            if (ins.dest.mask == 0xF) wholeMembers |= bit;
            else if (!(wholeMembers & bit)) mVertexStart |= bit;
        } else if (ins.dest.reg >= 0) {
            if (ins.dest.mask == 0xF) whole |= 1u << ins.dest.reg;
            else readBefore(uint32_t(ins.dest.reg));  // the other components stay
        }
        mCode.push_back(ins);
    }
    // Members never written leave as they start: the position at (0, 0, 0, 1), the diffuse
    // colour opaque white, the rest zeros. Written in part, a colour starts at zero.
    mVertexStart |= ~membersWritten & ((1u << kMembers) - 1);
    for (tKRVec4& start : mMemberStart) start = {0, 0, 0, 0};
    mMemberStart[kMemberPosition] = {0, 0, 0, 1};
    if (!(membersWritten & (1u << kMemberDiffuse))) mMemberStart[kMemberDiffuse] = {1, 1, 1, 1};
    return true;
}

const float* cKRVertexProgram::RelativeConstant(uint32_t index, float address, const float* constants) const {
    static constexpr tKRVec4 kZero{};
    // The address register reads rounded down; far out of range (or NaN) reads zero.
    const float a = std::floor(address);
    if (!(a >= -1024.0f && a <= 1024.0f)) return kZero.data();
    const int64_t at = int64_t(index) + int64_t(a);
    if (at < 0 || at >= int64_t(kConstantRegisters)) return kZero.data();
    for (size_t d = 0; d < mDefinedIndices.size(); ++d)
        if (mDefinedIndices[d] == uint32_t(at)) return mDefinedValues[d].data();
    return constants + at * 4;
}

namespace {

// Four lanes in SSE registers: whole-register results stay out of memory, so reading a
// register component by component right after writing it does not stall.
using tLanes = float __attribute__((vector_size(16)));
using tLaneMask = int32_t __attribute__((vector_size(16)));

// As std::clamp (below 0 reads 0, above 1 reads 1, NaN and -0 stay) in two instructions:
// maxps and minps give their second operand where the first is not the greater or lesser,
// NaN included.
tLanes Clamp01(tLanes v) {
    return tLanes(_mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), __m128(v))));
}

tLanes Splat(float f) { return tLanes{f, f, f, f}; }


float Dot(tLanes a, tLanes b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// Writes result(i) into the register at to + stride * i (in floats) for each vertex i of
// the batch, saturated and merged with the components the mask keeps (keep: -1 per kept
// component) as the instruction asks.
template <bool kSaturate, bool kMasked, class tResult>
__attribute__((always_inline)) inline void StoreResults(float* to, uint64_t stride, uint32_t count,
                                                        const int32_t* keepComponents, const tResult& result) {
    tLaneMask keep;
    std::memcpy(&keep, keepComponents, sizeof keep);
    for (uint32_t i = 0; i < count; ++i) {
        tLanes v = result(i);
        if constexpr (kSaturate) v = Clamp01(v);
        float* const at = to + stride * i;
        if constexpr (kMasked) {
            tLaneMask old;
            std::memcpy(&old, at, sizeof old);
            v = tLanes((tLaneMask(v) & ~keep) | (old & keep));
        }
        std::memcpy(at, &v, sizeof v);
    }
}

// A vertex's members as floats, in the order of the output members.
constexpr uint64_t kVertexFloats = sizeof(sKRRasterVertex) / sizeof(float);
static_assert(offsetof(sKRRasterVertex, diffuse) == 4 * sizeof(float) &&
                  offsetof(sKRRasterVertex, specular) == 8 * sizeof(float) &&
                  offsetof(sKRRasterVertex, tex) == 12 * sizeof(float) && kVertexFloats == 4 * (3 + kKRRasterTexCoordSets),
              "a vertex is its members' registers one after another");

}  // namespace

void cKRVertexProgram::Run(const tInputs* inputs, uint32_t count, const float* constants, sKRRasterVertex* out) const {
    for (uint32_t first = 0; first < count; first += kBatch)
        RunBatch(inputs + first, std::min(kBatch, count - first), constants, out + first);
}

void cKRVertexProgram::RunBatch(const tInputs* inputs, uint32_t count, const float* constants,
                                sKRRasterVertex* out) const {
    alignas(16) float own[kBatch][kOwnCount][4];
    const tLanes zero{}, one{1, 1, 1, 1};
    // Register by register: the set is the same for every vertex.
    for (uint32_t clear = mOwnCleared; clear; clear &= clear - 1) {
        const uint32_t reg = uint32_t(__builtin_ctz(clear));
        for (uint32_t i = 0; i < count; ++i) std::memcpy(own[i][reg], &zero, sizeof zero);
    }
    StartVertices(count, out);
    float* const vertexFloats = reinterpret_cast<float*>(out);
    static constexpr tKRVec4 kZero{};
    // By eFile, with the floats from one vertex's registers to the next; relative
    // constants are found apart.
    const float* const files[] = {own[0][0], inputs[0][0].data(), constants,
                                  mDefinedValues.empty() ? kZero.data() : mDefinedValues[0].data(), kZero.data()};
    const uint64_t strides[] = {kOwnCount * 4, kInputRegisters * 4, 0, 0, 0};

    auto gather = [](const float* raw, const sSource& s) __attribute__((always_inline)) {
        tLanes v;
        if (s.inOrder) std::memcpy(&v, raw, sizeof v);
        else v = tLanes{raw[s.swizzle[0]], raw[s.swizzle[1]], raw[s.swizzle[2]], raw[s.swizzle[3]]};
        return s.negate ? -v : v;
    };
    // A source's value for each vertex of the batch: read in place where it needs no
    // swizzle, sign or address, else gathered into its scratch lanes first.
    struct sView {
        const float* base;
        uint64_t stride;  // floats from one vertex's value to the next
        tLanes operator[](uint32_t i) const {
            tLanes v;
            std::memcpy(&v, base + stride * i, sizeof v);
            return v;
        }
    };
    alignas(16) tLanes scratch[7][kBatch];  // the three sources, then the matrix rows
    auto view = [&](const sSource& s, tLanes* into) __attribute__((always_inline)) -> sView {
        if (s.inPlace) return {files[s.file] + 4 * uint64_t(s.index), strides[s.file]};
        const float* gathered = reinterpret_cast<const float*>(into);
        if (s.file == kFileRelative) {
            for (uint32_t i = 0; i < count; ++i)
                into[i] = gather(RelativeConstant(s.index, own[i][kOwnAddress][0], constants), s);
            return {gathered, 4};
        }
        const float* base = files[s.file] + 4 * uint64_t(s.index);
        const uint64_t stride = strides[s.file];
        if (stride == 0) {
            into[0] = gather(base, s);
            return {gathered, 0};
        }
        for (uint32_t i = 0; i < count; ++i) into[i] = gather(base + stride * i, s);
        return {gathered, 4};
    };
    // The instruction's result for each vertex of the batch, written where it goes. Each
    // vertex reads only its own registers, so writing one vertex's result cannot change
    // what the next reads. The loop is chosen once per instruction by saturation and mask.
    auto each = [&](const sDest& d, auto result) __attribute__((always_inline)) {
        float* const to = (d.toVertex ? vertexFloats : own[0][0]) + 4 * uint32_t(d.reg);
        const uint64_t stride = d.toVertex ? kVertexFloats : kOwnCount * 4;
        if (d.mask == 0xF) {
            if (d.saturate) StoreResults<true, false>(to, stride, count, d.keep, result);
            else StoreResults<false, false>(to, stride, count, d.keep, result);
        } else {
            if (d.saturate) StoreResults<true, true>(to, stride, count, d.keep, result);
            else StoreResults<false, true>(to, stride, count, d.keep, result);
        }
    };

    for (const sInstruction& ins : mCode) {
        const sDest& d = ins.dest;
        if (d.reg < 0) continue;  // nothing to see of it
        sView op[7];
        for (uint32_t k = 0; k < ins.sources; ++k) op[k] = view(ins.source[k], scratch[k]);
        for (uint32_t row = 0; row < ins.matrixRows; ++row) op[3 + row] = view(ins.rows[row], scratch[3 + row]);
        switch (ins.opcode) {
        case kMov: each(d, [&](uint32_t i) { return op[0][i]; }); break;
        case kMova:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i];
                tLanes r;
                for (int c = 0; c < 4; ++c) r[c] = std::floor(a[c] + 0.5f);
                return r;
            });
            break;
        case kAdd: each(d, [&](uint32_t i) { return op[0][i] + op[1][i]; }); break;
        case kSub: each(d, [&](uint32_t i) { return op[0][i] - op[1][i]; }); break;
        case kMul: each(d, [&](uint32_t i) { return op[0][i] * op[1][i]; }); break;
        case kMin:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i], b = op[1][i];
                return a < b ? a : b;
            });
            break;
        case kMax:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i], b = op[1][i];
                return a >= b ? a : b;
            });
            break;
        case kSlt: each(d, [&](uint32_t i) { return op[0][i] < op[1][i] ? one : zero; }); break;
        case kSge: each(d, [&](uint32_t i) { return op[0][i] >= op[1][i] ? one : zero; }); break;
        case kMad:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i], b = op[1][i], c = op[2][i];
                return a * b + c;
            });
            break;
        case kLrp:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i], b = op[1][i], c = op[2][i];
                return a * (b - c) + c;
            });
            break;
        // The replicated (last swizzled) component.
        case kRcp: each(d, [&](uint32_t i) { return Splat(Reciprocal(op[0][i][3])); }); break;
        case kRsq: each(d, [&](uint32_t i) { return Splat(ReciprocalRoot(op[0][i][3])); }); break;
        case kDp3: each(d, [&](uint32_t i) { return Splat(Dot(op[0][i], op[1][i], 3)); }); break;
        case kDp4: each(d, [&](uint32_t i) { return Splat(Dot(op[0][i], op[1][i], 4)); }); break;
        case kFrc:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i];
                tLanes r;
                for (int c = 0; c < 4; ++c) r[c] = a[c] - std::floor(a[c]);
                return r;
            });
            break;
        case kExp: each(d, [&](uint32_t i) { return Splat(std::exp2(op[0][i][3])); }); break;
        case kLog:
            each(d, [&](uint32_t i) {
                const float a = std::fabs(op[0][i][3]);
                return Splat(a == 0.0f ? -INFINITY : std::log2(a));
            });
            break;
        case kExpp:
            each(d, [&](uint32_t i) {
                const float a = op[0][i][3];
                return tLanes{std::exp2(std::floor(a)), a - std::floor(a), std::exp2(a), 1.0f};
            });
            break;
        case kLogp:
            each(d, [&](uint32_t i) {
                const float a = std::fabs(op[0][i][3]);
                if (a == 0.0f) return tLanes{-INFINITY, 1.0f, -INFINITY, 1.0f};
                int exponent;
                const float mantissa = std::frexp(a, &exponent);
                return tLanes{float(exponent - 1), mantissa * 2.0f, std::log2(a), 1.0f};
            });
            break;
        case kLit:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i];
                const float power = std::clamp(a[3], -128.0f, 128.0f);
                tLanes r{1.0f, std::max(a[0], 0.0f), 0.0f, 1.0f};
                if (a[0] > 0.0f) r[2] = a[1] > 0.0f ? std::pow(a[1], power) : (power == 0.0f ? 1.0f : 0.0f);
                return r;
            });
            break;
        case kDst:
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i], b = op[1][i];
                return tLanes{1.0f, a[1] * b[1], a[2], b[3]};
            });
            break;
        case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2: {
            const int width = ins.opcode == kM4x4 || ins.opcode == kM4x3 ? 4 : 3;
            const int rows = MatrixRows(ins.opcode);
            each(d, [&](uint32_t i) {
                const tLanes a = op[0][i];
                tLanes r{};
                for (int row = 0; row < rows; ++row) r[row] = Dot(a, op[3 + row][i], width);
                return r;
            });
            break;
        }
        default: break;
        }
    }
}

void cKRVertexProgram::StartVertices(uint32_t count, sKRRasterVertex* out) const {
    // Whole SSE registers: a start built in memory and read back at once would stall
    // every vertex on the store.
    // Every member at once, in one pass: a member the program then writes whole is
    // written again, which costs less than a pass of its own for each member to start.
    if (!mVertexStart) return;
    static_assert(kMembers == 5, "one register per member");
    const __m128 m0 = _mm_loadu_ps(mMemberStart[0].data()), m1 = _mm_loadu_ps(mMemberStart[1].data());
    const __m128 m2 = _mm_loadu_ps(mMemberStart[2].data()), m3 = _mm_loadu_ps(mMemberStart[3].data());
    const __m128 m4 = _mm_loadu_ps(mMemberStart[4].data());
    float* to = reinterpret_cast<float*>(out);
    for (uint32_t i = 0; i < count; ++i, to += kVertexFloats) {
        _mm_storeu_ps(to, m0);
        _mm_storeu_ps(to + 4, m1);
        _mm_storeu_ps(to + 8, m2);
        _mm_storeu_ps(to + 12, m3);
        _mm_storeu_ps(to + 16, m4);
    }
}
