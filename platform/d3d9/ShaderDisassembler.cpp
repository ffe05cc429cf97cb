/*
 * Decodes shader tokens into assembly text in a single forward pass. Run reads the version token,
 * then hands each instruction token to Instruction, which calls Declaration, Definition, or
 * Destination and Source for the operands. These draw further tokens through Take, so the shared
 * position mAt moves on in stream order. Text is appended as decoding goes on, so a failed run
 * leaves part of it behind. KRMeasureShader runs the same pass and keeps just the final position.
 */
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/ShaderTokens.h"

#include <cstdio>
#include <cmath>
#include <cstring>

using namespace nKRShaderTokens;

namespace {

class cDisassembler {
public:
    cDisassembler(const uint32_t* tokens, size_t count, std::string* text, std::string* error)
        : mTokens(tokens), mCount(count), mText(text), mError(error) {}
    bool Run();
    // Tokens read so far; after a successful run, the program's length with its end token.
    size_t Consumed() const { return mAt; }

private:
    // mAt is already past the last token taken, so a bad version token at index 0 is reported as
    // token 1.
    bool Fail(const std::string& reason) {
        if (mError) *mError = "token " + std::to_string(mAt) + ": " + reason;
        return false;
    }
    // The one place that indexes mTokens, so this bounds check covers all token reads. A program
    // that lacks its end token fails here on reaching mCount, unless it failed earlier.
    bool Take(uint32_t* out) {
        if (mAt >= mCount) return Fail("program ends inside an instruction");
        *out = mTokens[mAt++];
        return true;
    }
    bool Instruction(uint32_t token);
    bool Declaration();
    bool Definition(uint32_t opcode);
    bool RegisterName(uint32_t param, bool relative, std::string* out);
    bool Destination(uint32_t param, std::string* out);
    bool Source(std::string* out);

    const uint32_t* mTokens;
    size_t mCount;
    std::string* mText;
    std::string* mError;
    size_t mAt = 0;
    // Set by Run before the first instruction; register names, operand counts and length checks
    // depend on it.
    sShaderVersion mVersion;
};

bool cDisassembler::Run() {
    uint32_t version = 0;
    if (!Take(&version)) return false;
    const uint32_t tag = version & 0xFFFF0000u;
    if (tag != kVertexVersionTag && tag != kPixelVersionTag) return Fail("not a shader version token");
    mVersion.pixel = tag == kPixelVersionTag;
    // A low half of 0x0201 gives major 2 and minor 1, printed below as vs_2_x or ps_2_x.
    mVersion.major = version >> 8 & 0xFF;
    mVersion.minor = version & 0xFF;
    if (mVersion.major < 1 || mVersion.major > 3) return Fail("unknown shader version " + std::to_string(mVersion.major));
    char line[32];
    if (mVersion.minor == kSoftwareMinor) std::snprintf(line, sizeof line, "%s_%u_sw\n", mVersion.pixel ? "ps" : "vs", mVersion.major);
    else if (mVersion.major == 2 && mVersion.minor == 1) std::snprintf(line, sizeof line, "%s_2_x\n", mVersion.pixel ? "ps" : "vs");
    else std::snprintf(line, sizeof line, "%s_%u_%u\n", mVersion.pixel ? "ps" : "vs", mVersion.major, mVersion.minor);
    *mText = line;
    for (;;) {
        uint32_t token = 0;
        if (!Take(&token)) return false;
        const uint32_t opcode = token & 0xFFFF;
        if (token == kEndToken) return true;
        if (opcode == kOpComment) {
            const size_t length = token >> 16 & kMaxCommentTokens;
            // mAt stands behind the comment token and cannot exceed mCount, so the subtraction
            // does not wrap. A comment adds no text.
            if (length > mCount - mAt) return Fail("comment runs past the end");
            mAt += length;
            continue;
        }
        if (!Instruction(token)) return false;
    }
}

// Turns one instruction token and its operands into a line. The opcode table says how many
// operands to take; versions without lengths give no other clue to where the next instruction
// starts, so an unknown opcode has to fail.
bool cDisassembler::Instruction(uint32_t token) {
    const uint32_t opcode = token & 0xFFFF;
    // Taken after the instruction token, so the length compared at the end counts operand tokens
    // alone: add r0, r1, r2 has length 3.
    const size_t start = mAt;
    // Bits the text cannot say would not survive a round trip.
    if ((token & 0xA0000000u) != 0 || (!mVersion.HasLengths() && (token & 0x0F000000u) != 0))
        return Fail("reserved instruction bits set");
    if ((token & kCoissueBit) && !(mVersion.pixel && mVersion.major == 1)) return Fail("co-issue outside pixel shader 1.x");
    if ((token & kPredicatedBit) && mVersion.major < 2) return Fail("predication before version 2");
    // The mask leaves out bits 24 to 27, where the length sits, so these instructions may carry a
    // length but nothing else beside the opcode.
    if ((opcode == kOpDcl || opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB) &&
        (token & 0xF0FF0000u) != 0)
        return Fail("modifiers on a declaration or definition");
    if (opcode == kOpDcl) {
        if (!Declaration()) return false;
    } else if (opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB) {
        if (!Definition(opcode)) return false;
    } else {
        const sOpcodeInfo* info = FindOpcode(opcode, mVersion);
        if (!info) return Fail("unknown instruction " + std::to_string(opcode));
        const uint32_t control = token >> 16 & 0xFF;
        std::string name = info->name;
        // The control bits choose the comparison here, so setp with control 1 becomes setp_gt.
        // Zero has no name and is refused.
        if (opcode == kOpIfc || opcode == kOpBreakc || opcode == kOpSetp) {
            const char* comparison = ComparisonName(control);
            if (!comparison) return Fail("unknown comparison " + std::to_string(control));
            name += std::string("_") + comparison;
        } else if (opcode == kOpTex && mVersion.major >= 2 && control != 0) {
            if (control > 2) return Fail("unknown texld control " + std::to_string(control));
            name = control == 1 ? "texldp" : "texldb";
        } else if (control != 0) {
            return Fail("unexpected control bits on " + name);
        }
        std::vector<std::string> operands;
        std::string prefix;
        if (token & kCoissueBit) prefix += "+";
        if (info->dests) {
            uint32_t param = 0;
            std::string dest;
            if (!Take(&param) || !Destination(param, &dest)) return false;
            // Bits 20 to 23 are result flags and bits 24 to 27 a signed 4-bit power of two: 1 is
            // _x2, while 15 stands for -1 and gives _d2. Flags 3 with shift 1 turn mul into
            // mul_sat_pp_x2.
            const uint32_t result = param >> 20 & 0xF, shift = param >> 24 & 0xF;
            if (result & 1) name += "_sat";
            if (result & 2) name += "_pp";
            if (result & 4) name += "_centroid";
            static const char* const kShifts[16] = {"", "_x2", "_x4", "_x8", nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, "_d8", "_d4", "_d2"};
            // Shifts 4 to 12 have no spelling and flag 8 has no suffix, so both are refused
            // instead of being dropped from the text.
            if (!kShifts[shift] || result > 7) return Fail("unknown result modifier");
            name += kShifts[shift];
            operands.push_back(dest);
        }
        // The predicate token lies between the destination and the sources, so it must be taken
        // here although the text puts it in front, as in (p0) mov r0, c1.
        if (token & kPredicatedBit) {
            std::string predicate;
            if (!Source(&predicate)) return false;
            prefix += "(" + predicate + ") ";
        }
        for (uint32_t i = 0; i < info->sources; ++i) {
            std::string source;
            if (!Source(&source)) return false;
            operands.push_back(source);
        }
        *mText += prefix + name;
        for (size_t i = 0; i < operands.size(); ++i) *mText += (i == 0 ? " " : ", ") + operands[i];
        *mText += "\n";
    }
    // The stated length must equal the tokens really taken, relative address tokens included,
    // which catches operand counts that disagree with the opcode table.
    if (mVersion.HasLengths() && (token >> 24 & 0xF) != mAt - start) return Fail("instruction length does not match its operands");
    return true;
}

// Takes both tokens first because the register type in the second decides how the usage token is
// read: as a sampler type, or as a usage with an index.
bool cDisassembler::Declaration() {
    uint32_t usage = 0, param = 0;
    if (!Take(&usage) || !Take(&param)) return false;
    std::string name = "dcl";
    const uint32_t samplerType = usage >> kSamplerTypeShift & 0xF;
    if (RegisterTypeOf(param) == kRegSampler) {
        const char* type = SamplerTypeName(samplerType);
        if (!type) return Fail("unknown sampler type " + std::to_string(samplerType));
        name += std::string("_") + type;
    } else {
        // The range check also guarantees that UsageName below returns a name rather than null.
        if (samplerType != 0 || (usage & 0x1F) >= kUsageCount) return Fail("bad declaration usage token");
        // Pixel programs before 3.0 declare plain registers.
        if (!(mVersion.pixel && mVersion.major < 3)) {
            // Usage 5 with index 1 gives _texcoord1; index 0 is written out too, as in _position0.
            char usageName[32];
            std::snprintf(usageName, sizeof usageName, "_%s%u", UsageName(usage & 0x1F), usage >> 16 & 0xF);
            name += usageName;
        } else if ((usage & 0x000F001F) != 0) {
            return Fail("pixel declarations before 3.0 carry no usage");
        }
    }
    // What is left after removing the usage, index and sampler type fields must be exactly the
    // marker bit, so a missing marker is refused as well as stray bits.
    if ((usage & ~(0x000F001Fu | 0xFu << kSamplerTypeShift)) != kParamBit) return Fail("bad declaration usage token");
    std::string dest;
    if (!Destination(param, &dest)) return false;
    const uint32_t result = param >> 20 & 0xF;
    // Flags 2 and 4, _pp and _centroid, are the ones a declaration accepts; ~6u catches the
    // others, and the shift must be zero.
    if ((param >> 24 & 0xF) != 0 || (result & ~6u) != 0) return Fail("bad declaration modifiers");
    if (result & 4) name += "_centroid";
    if (result & 2) name += "_pp";
    *mText += name + " " + dest + "\n";
    return true;
}

// Writes a constant definition. Its values are raw tokens, not operands, so they are taken
// directly, without the marker bit test that RegisterName makes.
bool cDisassembler::Definition(uint32_t opcode) {
    uint32_t param = 0;
    std::string dest;
    if (!Take(&param) || !Destination(param, &dest)) return false;
    const uint32_t wanted = opcode == kOpDef ? kRegConst : opcode == kOpDefI ? kRegConstInt : kRegConstBool;
    // The text shows the bare register, so modifiers, a shift or a partial write mask would be
    // lost and are refused.
    if (RegisterTypeOf(param) != wanted || (param & 0x0FF00000u) != 0 || (param >> 16 & 0xF) != 0xF)
        return Fail("bad definition register");
    *mText += (opcode == kOpDef ? "def " : opcode == kOpDefI ? "defi " : "defb ") + dest.substr(0, dest.find('.'));
    const int values = opcode == kOpDefB ? 1 : 4;
    for (int i = 0; i < values; ++i) {
        uint32_t bits = 0;
        if (!Take(&bits)) return false;
        char number[48];
        if (opcode == kOpDef) {
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            // Infinity and NaN are refused because they do not print as numbers. Nine significant
            // digits identify a float exactly: 0x3DCCCCCD prints as 0.100000001.
            if (!std::isfinite(value)) return Fail("definition of a value that is not a finite number");
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
        } else if (opcode == kOpDefI) {
            // Printed as signed, so 0xFFFFFFFF becomes -1.
            std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(bits));
        } else {
            if (bits > 1) return Fail("boolean definition of " + std::to_string(bits));
            std::snprintf(number, sizeof number, "%s", bits ? "true" : "false");
        }
        *mText += std::string(", ") + number;
    }
    *mText += "\n";
    return true;
}

// Builds a register's name from its type and index. The type number alone is not enough: one type
// is a in vertex programs and t in pixel programs, another is o from 3.0 on and oT before.
// relative says whether the caller can handle the relative bit; Source can, Destination cannot.
bool cDisassembler::RegisterName(uint32_t param, bool relative, std::string* out) {
    if ((param & kParamBit) == 0) return Fail("operand token without its marker bit");
    const uint32_t type = RegisterTypeOf(param), index = param & kMaxRegisterIndex;
    const bool pixel = mVersion.pixel;
    const char* prefix = nullptr;
    bool indexed = true;
    switch (type) {
        case kRegTemp: prefix = "r"; break;
        case kRegInput: prefix = "v"; break;
        case kRegConst: prefix = "c"; break;
        case kRegAddress: prefix = pixel ? "t" : "a"; break;
        case kRegRastOut:
            if (pixel || index > 2) return Fail("bad rasterizer output");
            *out = index == 0 ? "oPos" : index == 1 ? "oFog" : "oPts";
            indexed = false;
            break;
        case kRegAttrOut: prefix = pixel ? nullptr : "oD"; break;
        case kRegOutput: prefix = pixel ? nullptr : mVersion.major >= 3 ? "o" : "oT"; break;
        case kRegConstInt: prefix = "i"; break;
        case kRegColorOut: prefix = pixel ? "oC" : nullptr; break;
        case kRegDepthOut:
            if (!pixel || index != 0) return Fail("bad depth output");
            *out = "oDepth";
            indexed = false;
            break;
        case kRegSampler: prefix = "s"; break;
        case kRegConstBool: prefix = "b"; break;
        case kRegLoop:
            if (index != 0) return Fail("bad loop register");
            *out = "aL";
            indexed = false;
            break;
        case kRegMisc:
            if (!pixel || index > 1) return Fail("bad misc register");
            *out = index == 0 ? "vPos" : "vFace";
            indexed = false;
            break;
        case kRegLabel: prefix = "l"; break;
        case kRegPredicate: prefix = "p"; break;
        default: break;
    }
    if (indexed) {
        // A null prefix means a type the switch does not list, or one that does not exist for this
        // kind of program.
        if (!prefix) return Fail("register type " + std::to_string(type) + " not known in this program kind");
        *out = prefix + std::to_string(index);
    }
    if ((param & kRelativeBit) && !relative) return Fail("relative addressing not allowed here");
    return true;
}

// Mask bit 0 is x and bit 3 is w, so mask 5 gives .xz. A full mask is left unwritten; an empty one
// is refused.
bool cDisassembler::Destination(uint32_t param, std::string* out) {
    if ((param & 0x0000C000u) != 0) return Fail("reserved operand bits set");
    if (!RegisterName(param, false, out)) return false;
    const uint32_t mask = param >> 16 & 0xF;
    if (mask == 0) return Fail("empty write mask");
    if (mask != 0xF) {
        *out += ".";
        for (int c = 0; c < 4; ++c)
            if (mask & 1u << c) *out += "xyzw"[c];
    }
    return true;
}

bool cDisassembler::Source(std::string* out) {
    uint32_t param = 0;
    if (!Take(&param)) return false;
    std::string reg;
    if (!RegisterName(param, true, &reg)) return false;
    if (param & kRelativeBit) {
        const uint32_t index = param & kMaxRegisterIndex;
        std::string address = "a0.x";
        // Version 1.x has no address token and implies a0.x. From 2.0 on the token right behind
        // the operand names a0 with a component, or aL, and must be taken before the next operand.
        if (mVersion.major >= 2) {
            uint32_t relative = 0;
            if (!Take(&relative)) return false;
            const uint32_t type = RegisterTypeOf(relative);
            if ((relative & kParamBit) == 0 || (type != kRegAddress && type != kRegLoop) || (relative & kMaxRegisterIndex) != 0)
                return Fail("bad relative address token");
            const uint32_t component = relative >> 16 & 3;
            if (type == kRegLoop) address = "aL";
            else address = std::string("a0.") + "xyzw"[component];
            // With marker and type removed, the component must be repeated in all four swizzle
            // slots: z is 2, and 2 * 0x55 = 0xAA, so 0x00AA0000 has to remain.
            if ((relative & ~(kParamBit | RegisterTypeBits(type))) != (component * 0x55u) << 16)
                return Fail("bad relative address token");
        }
        // Cuts the number off the name and moves it inside the brackets: c12 becomes c[a0.x + 12],
        // and c0 becomes c[a0.x].
        const size_t digits = reg.find_first_of("0123456789");
        reg = reg.substr(0, digits) + "[" + address + (index ? " + " + std::to_string(index) : "") + "]";
    }
    const uint32_t swizzle = param >> 16 & 0xFF, modifier = param >> 24 & 0xF;
    std::string swizzleText;
    // 0xE4 is the identity swizzle, two bits per component with x lowest, and is left out. 0x1B
    // gives .wzyx.
    if (swizzle != 0xE4) {
        swizzleText = ".";
        for (int c = 0; c < 4; ++c) swizzleText += "xyzw"[swizzle >> (2 * c) & 3];
    }
    if ((param & 0x0000C000u) != 0) return Fail("reserved operand bits set");
    // Negation, complement and logical not go in front, while the other modifiers follow the
    // swizzle: modifier 5 on c0 with swizzle 0 gives -c0.xxxx_bx2.
    switch (modifier) {
        case 0: *out = reg + swizzleText; break;
        case 1: *out = "-" + reg + swizzleText; break;
        case 2: *out = reg + swizzleText + "_bias"; break;
        case 3: *out = "-" + reg + swizzleText + "_bias"; break;
        case 4: *out = reg + swizzleText + "_bx2"; break;
        case 5: *out = "-" + reg + swizzleText + "_bx2"; break;
        case 6: *out = "1-" + reg + swizzleText; break;
        case 7: *out = reg + swizzleText + "_x2"; break;
        case 8: *out = "-" + reg + swizzleText + "_x2"; break;
        case 9: *out = reg + swizzleText + "_dz"; break;
        case 10: *out = reg + swizzleText + "_dw"; break;
        case 11: *out = reg + swizzleText + "_abs"; break;
        case 12: *out = "-" + reg + swizzleText + "_abs"; break;
        case 13: *out = "!" + reg + swizzleText; break;
        default: return Fail("unknown source modifier " + std::to_string(modifier));
    }
    return true;
}

}  // namespace

bool KRDisassembleShader(const uint32_t* tokens, size_t count, std::string* text, std::string* error) {
    text->clear();
    if (!tokens) {
        if (error) *error = "no tokens";
        return false;
    }
    cDisassembler disassembler(tokens, count, text, error);
    if (disassembler.Run()) return true;
    // Drops the lines decoded before the failure, so callers see a complete program or nothing.
    text->clear();
    return false;
}

// Decodes into a scratch string that is thrown away, so a program the disassembler refuses cannot
// be measured either. count is written on success alone.
bool KRMeasureShader(const uint32_t* tokens, size_t limit, size_t* count, std::string* error) {
    if (!tokens || !count) {
        if (error) *error = "no tokens";
        return false;
    }
    std::string text;
    cDisassembler walker(tokens, limit, &text, error);
    if (!walker.Run()) return false;
    *count = walker.Consumed();
    return true;
}
