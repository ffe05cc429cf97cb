#include "platform/d3d9/VertexProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

float Dot(const tKRVec4& a, const tKRVec4& b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// The version's 1/x and 1/sqrt(x) answers for 0 and infinity.
float Reciprocal(float x) { return x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / x; }
float ReciprocalRoot(float x) {
    x = std::fabs(x);
    return x == 1.0f ? 1.0f : x == 0.0f ? INFINITY : 1.0f / std::sqrt(x);
}

}  // namespace

bool cKRVertexProgram::Decode(const std::vector<uint32_t>& tokens, std::string* error) {
    mCode.clear();
    mInputs.clear();
    mDefinitions.clear();
    if (tokens.empty() || (tokens[0] & 0xFFFF0000u) != 0xFFFE0000u || ((tokens[0] >> 8) & 0xFF) != 1) {
        *error = "not a vertex program of version 1.x (version token " + std::to_string(tokens.empty() ? 0 : tokens[0]) + ")";
        return false;
    }
    size_t at = 1;
    auto need = [&](size_t n) {
        if (at + n <= tokens.size()) return true;
        *error = "program ends inside an instruction at token " + std::to_string(at);
        return false;
    };
    while (at < tokens.size()) {
        const uint32_t token = tokens[at++];
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == kEnd) return true;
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
            sDefinition d{tokens[at] & 0x7FF, {}};
            std::memcpy(d.value.data(), &tokens[at + 1], 16);
            at += 5;
            if (d.index < kConstantRegisters) mDefinitions.push_back(d);
            continue;
        }
        const int sources = SourceCount(opcode);
        if (sources < 0) {
            *error = "instruction " + std::to_string(opcode) + " at token " + std::to_string(at - 1) + " is not supported";
            return false;
        }
        if (opcode == kNop) continue;
        if (!need(1 + sources)) return false;
        sInstruction ins;
        ins.opcode = opcode;
        const uint32_t d = tokens[at++];
        ins.dest = {RegisterType(d), d & 0x7FF, (d >> 16) & 0xF, ((d >> 20) & 1) != 0};
        for (int s = 0; s < sources; ++s) {
            const uint32_t t = tokens[at++];
            sSource& src = ins.source[s];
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
        mCode.push_back(ins);
    }
    *error = "program has no end token";
    return false;
}

void cKRVertexProgram::Run(const std::array<tKRVec4, kInputRegisters>& inputs, const float* constants,
                           sKRRasterVertex* out) const {
    std::array<tKRVec4, 12> temps{};
    tKRVec4 address{};
    tKRVec4 position{0, 0, 0, 1};
    std::array<tKRVec4, 2> colours{{{0, 0, 0, 0}, {0, 0, 0, 0}}};
    std::array<tKRVec4, 8> texcoords{};
    bool coloursWritten[2] = {false, false};

    // Registers are read in place, a component at a time: copying whole registers just
    // written a component at a time stalls on every instruction.
    static constexpr tKRVec4 kZero{};
    auto constant = [&](int64_t index) __attribute__((always_inline)) -> const float* {
        if (index < 0 || index >= int64_t(kConstantRegisters)) return kZero.data();  // out of range reads zero
        for (const sDefinition& d : mDefinitions)
            if (d.index == uint32_t(index)) return d.value.data();
        return constants + index * 4;
    };
    auto read = [&](const sSource& s, int offset = 0) __attribute__((always_inline)) -> tKRVec4 {
        const float* raw = kZero.data();
        const uint32_t index = s.index + offset;
        switch (s.type) {
        case kTemp: raw = index < temps.size() ? temps[index].data() : kZero.data(); break;
        case kInput: raw = index < kInputRegisters ? inputs[index].data() : kZero.data(); break;
        case kConst: {
            // The address register reads rounded down; far out of range (or NaN) reads zero.
            const float a = s.relative ? std::floor(address[0]) : 0.0f;
            raw = a >= -1024.0f && a <= 1024.0f ? constant(int64_t(index) + int64_t(a)) : kZero.data();
            break;
        }
        case kAddress: raw = address.data(); break;
        default: break;
        }
        tKRVec4 v{raw[s.swizzle[0]], raw[s.swizzle[1]], raw[s.swizzle[2]], raw[s.swizzle[3]]};
        if (s.modifier == kSourceNegate)
            for (float& f : v) f = -f;
        return v;
    };
    auto write = [&](const sDest& d, const tKRVec4& v) __attribute__((always_inline)) {
        tKRVec4* target = nullptr;
        switch (d.type) {
        case kTemp: target = d.index < temps.size() ? &temps[d.index] : nullptr; break;
        case kAddress: target = &address; break;
        case kRastOut: target = d.index == 0 ? &position : nullptr; break;
        case kAttrOut:
            if (d.index < 2) {
                target = &colours[d.index];
                coloursWritten[d.index] = true;
            }
            break;
        case kTexOut: target = d.index < texcoords.size() ? &texcoords[d.index] : nullptr; break;
        default: break;
        }
        if (!target) return;
        for (int c = 0; c < 4; ++c) {
            if (!(d.mask & (1u << c))) continue;
            float f = v[c];
            if (d.saturate) f = std::clamp(f, 0.0f, 1.0f);
            (*target)[c] = f;
        }
    };

    for (const sInstruction& ins : mCode) {
        const sSource* s = ins.source;
        tKRVec4 r{};
        switch (ins.opcode) {
        case kMov: r = read(s[0]); break;
        case kMova: {
            const tKRVec4 a = read(s[0]);
            for (int c = 0; c < 4; ++c) r[c] = std::floor(a[c] + 0.5f);
            break;
        }
        case kAdd: case kSub: case kMul: case kMin: case kMax: case kSlt: case kSge: {
            const tKRVec4 a = read(s[0]), b = read(s[1]);
            for (int c = 0; c < 4; ++c) {
                switch (ins.opcode) {
                case kAdd: r[c] = a[c] + b[c]; break;
                case kSub: r[c] = a[c] - b[c]; break;
                case kMul: r[c] = a[c] * b[c]; break;
                case kMin: r[c] = a[c] < b[c] ? a[c] : b[c]; break;
                case kMax: r[c] = a[c] >= b[c] ? a[c] : b[c]; break;
                case kSlt: r[c] = a[c] < b[c] ? 1.0f : 0.0f; break;
                default: r[c] = a[c] >= b[c] ? 1.0f : 0.0f; break;
                }
            }
            break;
        }
        case kMad: case kLrp: {
            const tKRVec4 a = read(s[0]), b = read(s[1]), c3 = read(s[2]);
            for (int c = 0; c < 4; ++c)
                r[c] = ins.opcode == kMad ? a[c] * b[c] + c3[c] : a[c] * (b[c] - c3[c]) + c3[c];
            break;
        }
        case kRcp: r.fill(Reciprocal(read(s[0])[3])); break;  // the replicated (last swizzled) component
        case kRsq: r.fill(ReciprocalRoot(read(s[0])[3])); break;
        case kDp3: r.fill(Dot(read(s[0]), read(s[1]), 3)); break;
        case kDp4: r.fill(Dot(read(s[0]), read(s[1]), 4)); break;
        case kFrc: {
            const tKRVec4 a = read(s[0]);
            for (int c = 0; c < 4; ++c) r[c] = a[c] - std::floor(a[c]);
            break;
        }
        case kExp: r.fill(std::exp2(read(s[0])[3])); break;
        case kLog: {
            const float a = std::fabs(read(s[0])[3]);
            r.fill(a == 0.0f ? -INFINITY : std::log2(a));
            break;
        }
        case kExpp: {
            const float a = read(s[0])[3];
            r = {std::exp2(std::floor(a)), a - std::floor(a), std::exp2(a), 1.0f};
            break;
        }
        case kLogp: {
            const float a = std::fabs(read(s[0])[3]);
            if (a == 0.0f) {
                r = {-INFINITY, 1.0f, -INFINITY, 1.0f};
            } else {
                int exponent;
                const float mantissa = std::frexp(a, &exponent);
                r = {float(exponent - 1), mantissa * 2.0f, std::log2(a), 1.0f};
            }
            break;
        }
        case kLit: {
            const tKRVec4 a = read(s[0]);
            const float power = std::clamp(a[3], -128.0f, 128.0f);
            r = {1.0f, std::max(a[0], 0.0f), 0.0f, 1.0f};
            if (a[0] > 0.0f) r[2] = a[1] > 0.0f ? std::pow(a[1], power) : (power == 0.0f ? 1.0f : 0.0f);
            break;
        }
        case kDst: {
            const tKRVec4 a = read(s[0]), b = read(s[1]);
            r = {1.0f, a[1] * b[1], a[2], b[3]};
            break;
        }
        case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2: {
            const int width = ins.opcode == kM4x4 || ins.opcode == kM4x3 ? 4 : 3;
            const int rows = ins.opcode == kM4x4 || ins.opcode == kM3x4 ? 4 : ins.opcode == kM3x2 ? 2 : 3;
            const tKRVec4 a = read(s[0]);
            for (int row = 0; row < rows; ++row) r[row] = Dot(a, read(s[1], row), width);
            sDest d = ins.dest;
            d.mask &= (1u << rows) - 1;
            write(d, r);
            continue;
        }
        default: continue;
        }
        write(ins.dest, r);
    }
    out->position = position;
    // Colours leave the vertex stage saturated; an unwritten diffuse colour reads opaque
    // white and an unwritten specular colour black.
    for (int i = 0; i < 2; ++i) {
        tKRVec4& target = i == 0 ? out->diffuse : out->specular;
        if (!coloursWritten[i]) {
            target = i == 0 ? tKRVec4{1, 1, 1, 1} : tKRVec4{0, 0, 0, 0};
            continue;
        }
        for (int c = 0; c < 4; ++c) target[c] = std::clamp(colours[i][c], 0.0f, 1.0f);
    }
    for (uint32_t t = 0; t < kKRRasterTexCoordSets; ++t) out->tex[t] = texcoords[t];
}
