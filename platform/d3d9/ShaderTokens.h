#pragma once
#include <cstdint>
#include <string_view>

// The shader token format shared by the assembler, the disassembler and the constant-table
// reader: opcodes, register files, modifiers and the operand shape of each instruction.
namespace nKRShaderTokens {

inline constexpr uint32_t kVertexVersionTag = 0xFFFE0000u;
inline constexpr uint32_t kPixelVersionTag = 0xFFFF0000u;
inline constexpr uint32_t kEndToken = 0x0000FFFFu;
inline constexpr uint32_t kSoftwareMinor = 0xFF;
// Comments carry at most this many tokens (15 bits of length).
inline constexpr uint32_t kMaxCommentTokens = 0x7FFF;
inline constexpr uint32_t kMaxRegisterIndex = 0x7FF;
inline constexpr uint32_t kParamBit = 0x80000000u;
inline constexpr uint32_t kRelativeBit = 1u << 13;
inline constexpr uint32_t kPredicatedBit = 1u << 28;
inline constexpr uint32_t kCoissueBit = 1u << 30;

enum eOpcode : uint32_t {
    kOpNop = 0, kOpMov = 1, kOpDcl = 31, kOpDefB = 47, kOpDefI = 48, kOpTexCoord = 64, kOpTex = 66,
    kOpDef = 81, kOpIfc = 41, kOpBreakc = 45, kOpSetp = 94, kOpSgn = 34, kOpSinCos = 37,
    kOpComment = 0xFFFE, kOpEnd = 0xFFFF,
};

enum eRegisterType : uint32_t {
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddress = 3, kRegRastOut = 4, kRegAttrOut = 5,
    kRegOutput = 6, kRegConstInt = 7, kRegColorOut = 8, kRegDepthOut = 9, kRegSampler = 10,
    kRegConst2 = 11, kRegConst3 = 12, kRegConst4 = 13, kRegConstBool = 14, kRegLoop = 15,
    kRegTempFloat16 = 16, kRegMisc = 17, kRegLabel = 18, kRegPredicate = 19,
};

// An instruction's operands: destinations (0 or 1) and sources.
struct sOpcodeInfo {
    const char* name;
    uint32_t opcode;
    uint8_t dests;
    uint8_t sources;
};

// Shader kind and version, from the version token.
struct sShaderVersion {
    bool pixel = false;
    uint32_t major = 0;
    uint32_t minor = 0;
    // Instructions carry their length from version 2 on.
    bool HasLengths() const { return major >= 2; }
    uint32_t Token() const { return (pixel ? kPixelVersionTag : kVertexVersionTag) | major << 8 | minor; }
};

// The instruction of that name in that version, or null. Aliases (texld, tex, texcrd)
// resolve to their opcode with the version's operand shape.
const sOpcodeInfo* FindOpcodeByName(std::string_view name, const sShaderVersion& version);
// The instruction of that code in that version, or null.
const sOpcodeInfo* FindOpcode(uint32_t opcode, const sShaderVersion& version);

inline uint32_t RegisterTypeOf(uint32_t param) { return ((param >> 28) & 7) | ((param >> 8) & 0x18); }
inline uint32_t RegisterTypeBits(uint32_t type) { return (type & 7) << 28 | (type & 0x18) << 8; }

// Declaration usages by their text names, and back; -1 / null when unknown.
int32_t FindUsage(std::string_view name);
const char* UsageName(uint32_t usage);
inline constexpr uint32_t kUsageCount = 14;

// Sampler texture types of a sampler declaration (bits 27-30).
inline constexpr uint32_t kSamplerTypeShift = 27;
int32_t FindSamplerType(std::string_view name);
const char* SamplerTypeName(uint32_t type);

// Source modifiers (bits 24-27) and the comparison controls (bits 16-18).
const char* ComparisonName(uint32_t control);
int32_t FindComparison(std::string_view name);

}  // namespace nKRShaderTokens
