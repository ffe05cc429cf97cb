/*
 * Maps opcodes, usages, sampler types and comparisons between their numbers and their names in
 * assembly text. Instruction lookups ask VersionShaped first, for the four opcodes whose name or
 * operand count changes with the version, and then search kOpcodes. A failed lookup gives null
 * where a pointer is returned and -1 where a number is. The tables are constant, so returned
 * pointers stay valid for the whole run.
 */
#include "platform/d3d9/ShaderTokens.h"

#include <array>

namespace nKRShaderTokens {
namespace {

// Each entry holds name, opcode, destination count and source count. Opcodes 34, 37, 64 and 66
// must stay out of this table: a lookup that VersionShaped answers with null would otherwise find
// them here.
constexpr sOpcodeInfo kOpcodes[] = {
    {"nop", 0, 0, 0}, {"mov", 1, 1, 1}, {"add", 2, 1, 2}, {"sub", 3, 1, 2}, {"mad", 4, 1, 3},
    {"mul", 5, 1, 2}, {"rcp", 6, 1, 1}, {"rsq", 7, 1, 1}, {"dp3", 8, 1, 2}, {"dp4", 9, 1, 2},
    {"min", 10, 1, 2}, {"max", 11, 1, 2}, {"slt", 12, 1, 2}, {"sge", 13, 1, 2}, {"exp", 14, 1, 1},
    {"log", 15, 1, 1}, {"lit", 16, 1, 1}, {"dst", 17, 1, 2}, {"lrp", 18, 1, 3}, {"frc", 19, 1, 1},
    {"m4x4", 20, 1, 2}, {"m4x3", 21, 1, 2}, {"m3x4", 22, 1, 2}, {"m3x3", 23, 1, 2}, {"m3x2", 24, 1, 2},
    {"call", 25, 0, 1}, {"callnz", 26, 0, 2}, {"loop", 27, 0, 2}, {"ret", 28, 0, 0}, {"endloop", 29, 0, 0},
    {"label", 30, 0, 1}, {"pow", 32, 1, 2}, {"crs", 33, 1, 2}, {"abs", 35, 1, 1}, {"nrm", 36, 1, 1},
    {"rep", 38, 0, 1}, {"endrep", 39, 0, 0}, {"if", 40, 0, 1}, {"ifc", 41, 0, 2}, {"else", 42, 0, 0},
    {"endif", 43, 0, 0}, {"break", 44, 0, 0}, {"breakc", 45, 0, 2}, {"mova", 46, 1, 1},
    {"texkill", 65, 1, 0}, {"texbem", 67, 1, 1}, {"texbeml", 68, 1, 1}, {"texreg2ar", 69, 1, 1},
    {"texreg2gb", 70, 1, 1}, {"texm3x2pad", 71, 1, 1}, {"texm3x2tex", 72, 1, 1}, {"texm3x3pad", 73, 1, 1},
    {"texm3x3tex", 74, 1, 1}, {"texm3x3spec", 76, 1, 2}, {"texm3x3vspec", 77, 1, 1}, {"expp", 78, 1, 1},
    {"logp", 79, 1, 1}, {"cnd", 80, 1, 3}, {"texreg2rgb", 82, 1, 1}, {"texdp3tex", 83, 1, 1},
    {"texm3x2depth", 84, 1, 1}, {"texdp3", 85, 1, 1}, {"texm3x3", 86, 1, 1}, {"texdepth", 87, 1, 0},
    {"cmp", 88, 1, 3}, {"bem", 89, 1, 2}, {"dp2add", 90, 1, 3}, {"dsx", 91, 1, 1}, {"dsy", 92, 1, 1},
    {"texldd", 93, 1, 4}, {"setp", 94, 1, 2}, {"texldl", 95, 1, 2}, {"breakp", 96, 0, 1}, {"phase", 0xFFFD, 0, 0},
};

// Shapes that depend on the version.
constexpr sOpcodeInfo kSgn2 = {"sgn", 34, 1, 3}, kSgn3 = {"sgn", 34, 1, 1};
constexpr sOpcodeInfo kSinCos2 = {"sincos", 37, 1, 3}, kSinCos3 = {"sincos", 37, 1, 1};
// In pixel programs before 1.4 tex has a destination alone, 1.4 adds one source, and 2.0 and later
// take two.
constexpr sOpcodeInfo kTex1 = {"tex", 66, 1, 0}, kTexLd14 = {"texld", 66, 1, 1}, kTexLd2 = {"texld", 66, 1, 2};
constexpr sOpcodeInfo kTexCoord1 = {"texcoord", 64, 1, 0}, kTexCrd14 = {"texcrd", 64, 1, 1};

bool IsPs14(const sShaderVersion& v) { return v.pixel && v.major == 1 && v.minor >= 4; }

// Null means either that the opcode does not vary or that this version lacks it. Opcode 66 in a
// vertex program gives null, is absent from kOpcodes too, and so ends as unknown.
const sOpcodeInfo* VersionShaped(uint32_t opcode, const sShaderVersion& v) {
    switch (opcode) {
        case 34: return v.major >= 3 ? &kSgn3 : &kSgn2;
        case 37: return v.major >= 3 ? &kSinCos3 : &kSinCos2;
        case 66:
            if (!v.pixel) return nullptr;
            return v.major >= 2 ? &kTexLd2 : IsPs14(v) ? &kTexLd14 : &kTex1;
        case 64:
            if (!v.pixel || v.major >= 2) return nullptr;
            return IsPs14(v) ? &kTexCrd14 : &kTexCoord1;
        default: return nullptr;
    }
}

// The position in the array is the usage number, so texcoord is 5; reordering would change what
// declarations mean.
constexpr std::array<const char*, kUsageCount> kUsageNames{
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor", "positiont", "color", "fog", "depth", "sample"};

struct sNamed {
    const char* name;
    uint32_t value;
};
constexpr sNamed kSamplerTypes[] = {{"2d", 2}, {"cube", 3}, {"volume", 4}};
constexpr sNamed kComparisons[] = {{"gt", 1}, {"eq", 2}, {"ge", 3}, {"lt", 4}, {"ne", 5}, {"le", 6}};

}  // namespace

const sOpcodeInfo* FindOpcodeByName(std::string_view name, const sShaderVersion& version) {
    // Names are compared with the version's own shape, so texld is found for pixel 1.4 but not for
    // 1.1, where opcode 66 is called tex.
    for (uint32_t opcode : {34u, 37u, 66u, 64u}) {
        const sOpcodeInfo* shaped = VersionShaped(opcode, version);
        if (shaped && name == shaped->name) return shaped;
    }
    for (const sOpcodeInfo& info : kOpcodes)
        if (name == info.name) return &info;
    return nullptr;
}

const sOpcodeInfo* FindOpcode(uint32_t opcode, const sShaderVersion& version) {
    if (const sOpcodeInfo* shaped = VersionShaped(opcode, version)) return shaped;
    for (const sOpcodeInfo& info : kOpcodes)
        if (info.opcode == opcode) return &info;
    return nullptr;
}

int32_t FindUsage(std::string_view name) {
    for (uint32_t i = 0; i < kUsageNames.size(); ++i)
        if (name == kUsageNames[i]) return static_cast<int32_t>(i);
    return -1;
}

// The range test lets a caller pass a raw five-bit usage field, which can reach 31.
const char* UsageName(uint32_t usage) { return usage < kUsageNames.size() ? kUsageNames[usage] : nullptr; }

int32_t FindSamplerType(std::string_view name) {
    for (const sNamed& entry : kSamplerTypes)
        if (name == entry.name) return static_cast<int32_t>(entry.value);
    return -1;
}

// Types 0 and 1 have no name, so the disassembler refuses a sampler declaration that carries
// either.
const char* SamplerTypeName(uint32_t type) {
    for (const sNamed& entry : kSamplerTypes)
        if (entry.value == type) return entry.name;
    return nullptr;
}

// Controls outside 1 to 6 give null, which the disassembler reports as an unknown comparison.
const char* ComparisonName(uint32_t control) {
    for (const sNamed& entry : kComparisons)
        if (entry.value == control) return entry.name;
    return nullptr;
}

int32_t FindComparison(std::string_view name) {
    for (const sNamed& entry : kComparisons)
        if (name == entry.name) return static_cast<int32_t>(entry.value);
    return -1;
}

}  // namespace nKRShaderTokens
