// Every instruction, swizzle, mask, sign, addressed constant and output kind of the vertex
// program run over awkward floats (NaN, infinities, denormals, signed zeros, huge and tiny
// values): the output bits are pinned by digest, so that any change to how the interpreter
// runs shows as a changed bit; vertices run together must also match each run alone.
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/VertexProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kAwkward[] = {
    std::numeric_limits<float>::quiet_NaN(), -INFINITY, INFINITY, 1e-40f, -1e-42f, -0.0f, 0.0f, 1.0f,
    -1.0f, 0.5f, 2.5f, -3.75f, 1e30f, -7e-20f, 255.5f, 3.0f};
constexpr uint32_t kAwkwardCount = sizeof kAwkward / sizeof kAwkward[0];
// Across the interpreter's batches, with a short last one.
constexpr uint32_t kVertices = 75;
// v4 feeds the address register: values around the constants' range, halves included.
constexpr uint32_t kAddressInput = 4;

struct sProgramCase {
    const char* name;
    const char* text;
    uint64_t digest;  // of every output bit of every vertex
};

const sProgramCase kCases[] = {
    {"arithmetic",
     "vs_1_1\nadd r0, v0, v1\nsub r1, v0, -v1.yzwx\nmul r2, r0, c0\nmad oPos, r1, r2, c1\nmin r3, v0, v2\n"
     "max r4, v0.wzyx, r3\nmov_sat oD0, r4\nslt oT0, v0, v1\nsge oT1, v2, -v0\nlrp oD1.xz, v0, v1, v2\n",
     5067477666231481147ull},
    {"scalar",
     "vs_1_1\nrcp r0.x, v0.x\nrsq r0.y, v0.y\nexp r0.z, v1.z\nlog r0.w, v1.w\nmov oPos.xy, r0\nmov oT1, r0\n"
     "expp oT0, v2.x\nlogp r1, v2.y\nfrc r2, v3\nadd oT1.zw, r1, r2\nmov_sat oT0.zw, v3.yyxx\nlit oD0, v0\n"
     "dst oD1, v1, v2\nmov oT7, v0\n",
     15805334032134869522ull},
    {"matrix",
     "vs_1_1\nm4x4 oPos, v0, c0\nm4x3 oT0, v1, c4\nm3x4 oT1, v2, c8\nm3x3 r0, v0, c2\nm3x2 r0.xy, v3, c12\n"
     "dp3 oD0.x, v0, v1\ndp4 oD0.yw, v1, c3\nmov oD1, r0\n",
     16205162592348655340ull},
    {"relative",
     "vs_1_1\ndef c20, 1.5, -2, 0.25, 8\nmova a0.x, v4.x\nmov oT0, c2[a0.x]\nmov oPos, -c10[a0.x].wzyx\n"
     "mov a0.x, v4.y\nadd oD0, c[a0.x + 1], v0\nmad oT1, c16[a0.x], v1, c20\nmul oD1, c20.x, v2\n",
     17542102174879108791ull},
    {"temporaries",
     "vs_1_1\nadd r1.xy, r1, v0\nmad r3, v0, c4, c5\nmov oT1, r3\nadd r4, r3, c6\nmov oD1, r4\n"
     "m4x4 r5, v0, c0\nmov oPos, r5\nmov r6, c6\nm4x3 r6, v0, c0\nmov oT0, r6\nmov oD0.x, r1\nmov oD0.yz, v2\n",
     14481429305886261466ull},
    {"products added",
     "vs_1_1\nmul r0, v0, c0\nadd oPos, r0, c1\nmul r1, v1.yzwx, -c2\nadd r1, r1, v2\nmov oT0, r1\n"
     "mul r2, v2, c3\nadd_sat oD0.xw, r2, v3\nmul r3, v0, v1\nadd oT1, v2, r3\nmul r4, v3, c4\nadd oD1, r4, r4\n"
     "mul r5, v1, c5\nadd r6, r5, c6\nmov oT1.zw, r5\nadd oT0.yw, r6, r6\nmul r7.xy, v0, c7\nadd oD1.yz, r7, c8\n"
     "mul_sat r8, v1, c9\nadd oT1.y, r8, c10\nmul r9, v0, c[a0.x + 3]\nadd oD0.y, r9.wzyx, c11\n",
     327822593558405472ull},
    {"no outputs", "vs_1_1\nmov r0, v0\n", 8785251372265239368ull},
};

// Every bit but a NaN's sign and payload: which of two NaN operands an operation passes
// on depends on the order the compiler gives them, which nothing here sets.
uint64_t Digest(const std::vector<sKRRasterVertex>& vertices) {
    constexpr uint32_t kAnyNaN = 0x7FC00000;
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const sKRRasterVertex& v : vertices) {
        for (const tKRVec4* member : {&v.position, &v.diffuse, &v.specular, &v.tex[0], &v.tex[1]}) {
            for (float f : *member) {
                uint32_t bits = kAnyNaN;
                if (!std::isnan(f)) std::memcpy(&bits, &f, sizeof bits);
                for (int byte = 0; byte < 4; ++byte) h = (h ^ ((bits >> (8 * byte)) & 0xFF)) * 1099511628211ull;
            }
        }
    }
    return h;
}

std::vector<cKRVertexProgram::tInputs> Inputs() {
    std::vector<cKRVertexProgram::tInputs> inputs(kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) {
        for (uint32_t reg = 0; reg < kAddressInput; ++reg)
            for (uint32_t c = 0; c < 4; ++c) inputs[i][reg][c] = kAwkward[(i * 5 + reg * 3 + c * 7) % kAwkwardCount];
        const float address = 0.5f * float(i % 23) - 4.0f;
        inputs[i][kAddressInput] = {address, address * 3.0f, kAwkward[i % kAwkwardCount], 1.0f};
    }
    return inputs;
}

std::vector<float> Constants() {
    std::vector<float> constants(cKRVertexProgram::kConstantRegisters * 4);
    for (uint32_t k = 0; k < cKRVertexProgram::kConstantRegisters; ++k)
        for (uint32_t c = 0; c < 4; ++c)
            constants[k * 4 + c] = k < 16 ? kAwkward[(k * 3 + c) % kAwkwardCount] : 0.25f * float((k * 4 + c) % 29) - 3.0f;
    return constants;
}

TEST(VertexProgramBitsTest, EveryInstructionKeepsItsOutputBits) {
    const std::vector<cKRVertexProgram::tInputs> inputs = Inputs();
    const std::vector<float> constants = Constants();
    for (const sProgramCase& c : kCases) {
        std::vector<uint32_t> tokens;
        std::string messages;
        ASSERT_TRUE(KRAssembleShader(c.text, nullptr, &tokens, &messages)) << c.name << ": " << messages;
        cKRVertexProgram program;
        ASSERT_TRUE(program.Decode(tokens, &messages)) << c.name << ": " << messages;
        // Outputs start filled with a pattern the program must overwrite or reset.
        sKRRasterVertex stale;
        for (tKRVec4* member : {&stale.position, &stale.diffuse, &stale.specular, &stale.tex[0], &stale.tex[1]})
            member->fill(-12345.0f);
        std::vector<sKRRasterVertex> together(kVertices, stale);
        program.Run(inputs.data(), kVertices, constants.data(), together.data());
        for (uint32_t i = 0; i < kVertices; ++i) {
            sKRRasterVertex alone = stale;
            program.Run(inputs[i], constants.data(), &alone);
            EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof alone), 0) << c.name << ", vertex " << i;
        }
        EXPECT_EQ(Digest(together), c.digest) << c.name;
    }
}

}  // namespace
