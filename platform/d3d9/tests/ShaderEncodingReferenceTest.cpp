// Our shader opcodes, register files, declaration types and usages against the values
// of an independent Direct3D 9 header (mingw-w64's d3d9types.h), read as text at run
// time: the header is a reference for this test only and no code includes it.
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ShaderTokens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

using namespace nKRShaderTokens;

// Every "NAME = number" enumerator and "#define NAME number" of the header.
std::map<std::string, uint32_t> ReadReferenceValues() {
    std::map<std::string, uint32_t> values;
    std::ifstream in(KR_D3D9_REFERENCE_TYPES);
    const std::regex entry(R"(^\s*(?:#define\s+)?(D3D\w+)\s*=?\s*(0[xX][0-9A-Fa-f]+|\d+)\b)");
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_search(line, match, entry))
            values[match[1]] = static_cast<uint32_t>(std::stoul(match[2], nullptr, 0));
    return values;
}

class ShaderEncodingReference : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(reference.empty()) << "cannot read " << KR_D3D9_REFERENCE_TYPES
                                        << "; scripts/setup installs mingw-w64-common";
    }
    // The value of a header name; a missing name fails the test.
    uint32_t Value(const std::string& name) {
        const auto found = reference.find(name);
        EXPECT_NE(found, reference.end()) << name;
        return found == reference.end() ? 0xFFFFFFFFu : found->second;
    }

    std::map<std::string, uint32_t> reference = ReadReferenceValues();
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The header's name of an instruction: the version-1.4-on spellings take their base
// opcode's name, and matrix opcodes keep a lower-case x (D3DSIO_M4x4, D3DSIO_TEXM3x2PAD).
std::string OpcodeName(const std::string& mnemonic) {
    const std::map<std::string, std::string> aliases = {{"texld", "tex"}, {"texcrd", "texcoord"}};
    const auto alias = aliases.find(mnemonic);
    std::string name = "D3DSIO_" + Upper(alias == aliases.end() ? mnemonic : alias->second);
    for (size_t i = 8; i + 1 < name.size(); ++i)
        if (name[i] == 'X' && std::isdigit(static_cast<unsigned char>(name[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(name[i + 1])))
            name[i] = 'x';
    return name;
}

// Versions that between them accept every instruction of the token format.
const sShaderVersion kVersions[] = {
    {false, 1, 1}, {false, 2, 1}, {false, 3, 0}, {true, 1, 1}, {true, 1, 4}, {true, 2, 1}, {true, 3, 0},
};

TEST_F(ShaderEncodingReference, EveryInstructionWeKnowHasTheReferenceOpcode) {
    size_t compared = 0;
    for (const sShaderVersion& version : kVersions) {
        // Opcodes take the low 16 bits; those above 127 are the three markers.
        for (uint32_t code = 0; code <= kOpEnd; code = code == 127 ? 0xFFFD : code + 1) {
            const sOpcodeInfo* info = FindOpcode(code, version);
            if (!info) continue;
            SCOPED_TRACE(info->name);
            EXPECT_EQ(Value(OpcodeName(info->name)), code);
            ++compared;
        }
    }
    EXPECT_GT(compared, 80u);
}

TEST_F(ShaderEncodingReference, EveryReferenceInstructionIsKnownOrSpecial) {
    // Instructions the assembler writes itself rather than through the opcode table, and
    // the one the reference reserves without a text form.
    const std::map<std::string, uint32_t> special = {
        {"D3DSIO_DCL", kOpDcl},         {"D3DSIO_DEF", kOpDef},   {"D3DSIO_DEFI", kOpDefI},
        {"D3DSIO_DEFB", kOpDefB},       {"D3DSIO_COMMENT", kOpComment}, {"D3DSIO_END", kOpEnd},
        {"D3DSIO_TEXM3x3DIFF", 75},     {"D3DSIO_FORCE_DWORD", 0x7FFFFFFF},
    };
    size_t compared = 0;
    for (const auto& [name, value] : reference) {
        if (name.rfind("D3DSIO_", 0) != 0) continue;
        SCOPED_TRACE(name);
        ++compared;
        if (auto found = special.find(name); found != special.end()) {
            EXPECT_EQ(value, found->second);
            continue;
        }
        bool known = false;
        for (const sShaderVersion& version : kVersions) known = known || FindOpcode(value, version) != nullptr;
        EXPECT_TRUE(known);
    }
    EXPECT_EQ(compared, 86u);
    EXPECT_EQ(Value("D3DSIO_TEX"), kOpTex);
    EXPECT_EQ(Value("D3DSIO_TEXCOORD"), kOpTexCoord);
    EXPECT_EQ(Value("D3DSIO_SETP"), kOpSetp);
    EXPECT_EQ(Value("D3DSIO_SINCOS"), kOpSinCos);
    EXPECT_EQ(Value("D3DSIO_SGN"), kOpSgn);
    EXPECT_EQ(Value("D3DSIO_IFC"), kOpIfc);
    EXPECT_EQ(Value("D3DSIO_BREAKC"), kOpBreakc);
    EXPECT_EQ(Value("D3DSIO_END"), kEndToken);
}

TEST_F(ShaderEncodingReference, RegisterFilesAndTheirBits) {
    const std::pair<const char*, uint32_t> files[] = {
        {"D3DSPR_TEMP", kRegTemp},           {"D3DSPR_INPUT", kRegInput},
        {"D3DSPR_CONST", kRegConst},         {"D3DSPR_ADDR", kRegAddress},
        {"D3DSPR_TEXTURE", kRegAddress},     {"D3DSPR_RASTOUT", kRegRastOut},
        {"D3DSPR_ATTROUT", kRegAttrOut},     {"D3DSPR_OUTPUT", kRegOutput},
        {"D3DSPR_TEXCRDOUT", kRegOutput},    {"D3DSPR_CONSTINT", kRegConstInt},
        {"D3DSPR_COLOROUT", kRegColorOut},   {"D3DSPR_DEPTHOUT", kRegDepthOut},
        {"D3DSPR_SAMPLER", kRegSampler},     {"D3DSPR_CONST2", kRegConst2},
        {"D3DSPR_CONST3", kRegConst3},       {"D3DSPR_CONST4", kRegConst4},
        {"D3DSPR_CONSTBOOL", kRegConstBool}, {"D3DSPR_LOOP", kRegLoop},
        {"D3DSPR_TEMPFLOAT16", kRegTempFloat16}, {"D3DSPR_MISCTYPE", kRegMisc},
        {"D3DSPR_LABEL", kRegLabel},         {"D3DSPR_PREDICATE", kRegPredicate},
    };
    for (const auto& [name, ours] : files) EXPECT_EQ(Value(name), ours) << name;

    // The type's low three bits sit at D3DSP_REGTYPE_SHIFT, the upper two at
    // D3DSP_REGTYPE_SHIFT2 (mask 0x1800).
    const uint32_t shift = Value("D3DSP_REGTYPE_SHIFT"), shift2 = Value("D3DSP_REGTYPE_SHIFT2");
    const uint32_t mask2 = Value("D3DSP_REGTYPE_MASK2");
    for (uint32_t type = 0; type <= kRegPredicate; ++type) {
        SCOPED_TRACE(type);
        const uint32_t expected = (type & 7) << shift | ((type << shift2) & mask2);
        EXPECT_EQ(RegisterTypeBits(type), expected);
        EXPECT_EQ(RegisterTypeOf(expected | kParamBit), type);
    }
}

TEST_F(ShaderEncodingReference, DeclarationTypesAndUsages) {
    const std::pair<const char*, uint32_t> types[] = {
        {"D3DDECLTYPE_FLOAT1", D3DDECLTYPE_FLOAT1},       {"D3DDECLTYPE_FLOAT2", D3DDECLTYPE_FLOAT2},
        {"D3DDECLTYPE_FLOAT3", D3DDECLTYPE_FLOAT3},       {"D3DDECLTYPE_FLOAT4", D3DDECLTYPE_FLOAT4},
        {"D3DDECLTYPE_D3DCOLOR", D3DDECLTYPE_D3DCOLOR},   {"D3DDECLTYPE_UBYTE4", D3DDECLTYPE_UBYTE4},
        {"D3DDECLTYPE_SHORT2", D3DDECLTYPE_SHORT2},       {"D3DDECLTYPE_SHORT4", D3DDECLTYPE_SHORT4},
        {"D3DDECLTYPE_UBYTE4N", D3DDECLTYPE_UBYTE4N},     {"D3DDECLTYPE_SHORT2N", D3DDECLTYPE_SHORT2N},
        {"D3DDECLTYPE_SHORT4N", D3DDECLTYPE_SHORT4N},     {"D3DDECLTYPE_USHORT2N", D3DDECLTYPE_USHORT2N},
        {"D3DDECLTYPE_USHORT4N", D3DDECLTYPE_USHORT4N},   {"D3DDECLTYPE_UDEC3", D3DDECLTYPE_UDEC3},
        {"D3DDECLTYPE_DEC3N", D3DDECLTYPE_DEC3N},         {"D3DDECLTYPE_FLOAT16_2", D3DDECLTYPE_FLOAT16_2},
        {"D3DDECLTYPE_FLOAT16_4", D3DDECLTYPE_FLOAT16_4}, {"D3DDECLTYPE_UNUSED", D3DDECLTYPE_UNUSED},
    };
    for (const auto& [name, ours] : types) EXPECT_EQ(Value(name), ours) << name;

    // The usages by the names dcl instructions give them.
    for (uint32_t usage = 0; usage < kUsageCount; ++usage) {
        const std::string name = "D3DDECLUSAGE_" + Upper(UsageName(usage));
        EXPECT_EQ(Value(name), usage) << name;
        EXPECT_EQ(FindUsage(UsageName(usage)), static_cast<int32_t>(usage));
    }
}

}  // namespace
