#include "platform/d3d9/VertexProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

enum : uint32_t { kTemp = 0, kInput = 1, kConst = 2, kAddress = 3, kPos = 4, kColour = 5, kTex = 6 };

uint32_t Dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF) { return 0x80000000u | type << 28 | mask << 16 | reg; }
uint32_t Src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4, bool negate = false, bool relative = false) {
    return 0x80000000u | type << 28 | swizzle << 16 | (negate ? 1u << 24 : 0) | (relative ? 1u << 13 : 0) | reg;
}
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(VertexProgramTest, RunsTheArithmeticMatrixAndAddressInstructions) {
    const std::vector<uint32_t> tokens = {
        0xFFFE0101,
        31, 0x80000000, Dst(kInput, 0),                                   // dcl_position v0
        81, Dst(kConst, 7), Bits(1), Bits(2), Bits(3), Bits(4),            // def c7
        20, Dst(kPos, 0), Src(kInput, 0), Src(kConst, 0),                  // m4x4 oPos, v0, c0
        4, Dst(kTemp, 0), Src(kInput, 0), Src(kConst, 4), Src(kConst, 5),  // mad r0, v0, c4, c5
        12, Dst(kTemp, 2), Src(kConst, 5), Src(kInput, 0),                 // slt r2, c5, v0
        11, Dst(kColour, 0), Src(kTemp, 0), Src(kTemp, 2, 0xE4, true),     // max oD0, r0, -r2
        6, Dst(kTemp, 1, 1), Src(kConst, 6, 0x55),                         // rcp r1.x, c6.y
        1, Dst(kAddress, 0, 1), Src(kConst, 6, 0x55),                      // mov a0.x, c6.y
        1, Dst(kTex, 0), Src(kConst, 2, 0xE4, false, true),                // mov oT0, c2[a0.x]
        1, Dst(kTex, 1, 3), Src(kTemp, 1, 0x00),                           // mov oT1.xy, r1.x
        2, Dst(kTex, 1, 0xC), Src(kConst, 7), Src(kConst, 7),              // add oT1.zw, c7, c7
        0x0000FFFE | (2u << 16), 0xDEADBEEF, 0x12345678,                   // a comment
        0x0000FFFF};
    cKRVertexProgram program;
    std::string error;
    ASSERT_TRUE(program.Decode(tokens, &error)) << error;
    ASSERT_EQ(program.Inputs().size(), 1u);
    float constants[256 * 4] = {};
    const float c[7][4] = {{2, 0, 0, 1}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                           {0.5f, 0.5f, 0.5f, 0.5f}, {0.1f, 0.2f, 2, 0}, {7, 4, 0, 0}};
    std::memcpy(constants, c, sizeof c);
    std::array<tKRVec4, cKRVertexProgram::kInputRegisters> inputs{};
    inputs[0] = {1, 2, 3, 1};
    sKRRasterVertex out;
    program.Run(inputs, constants, &out);
    EXPECT_EQ(out.position, (tKRVec4{3, 6, 3, 1}));
    EXPECT_FLOAT_EQ(out.diffuse[0], 0.6f);
    EXPECT_EQ(out.diffuse[1], 1.0f);  // saturated
    EXPECT_EQ(out.diffuse[2], 1.0f);
    EXPECT_FLOAT_EQ(out.diffuse[3], 0.5f);
    EXPECT_EQ(out.tex[0], (tKRVec4{7, 4, 0, 0}));
    EXPECT_EQ(out.tex[1], (tKRVec4{0.25f, 0.25f, 6, 8}));
}

// The program's definitions override the constants however they are reached, also when
// they follow the instructions reading them; constants out of range read zero.
TEST(VertexProgramTest, DefinitionsOverrideConstantsWhereverTheyStand) {
    const std::vector<uint32_t> tokens = {
        0xFFFE0101,
        1, Dst(kAddress, 0, 1), Src(kConst, 0, 0x00),                     // mov a0.x, c0.x (3)
        1, Dst(kPos, 0), Src(kConst, 5),                                  // mov oPos, c5
        1, Dst(kTex, 0), Src(kConst, 2, 0xE4, false, true),               // mov oT0, c[a0.x + 2]
        1, Dst(kTex, 1), Src(kConst, 254, 0xE4, true, true),              // mov oT1, -c[a0.x + 254]
        1, Dst(kColour, 0), Src(kConst, 1),                               // mov oD0, c1
        81, Dst(kConst, 5), Bits(5), Bits(6), Bits(7), Bits(8),            // def c5, after its reads
        0x0000FFFF};
    cKRVertexProgram program;
    std::string error;
    ASSERT_TRUE(program.Decode(tokens, &error)) << error;
    float constants[256 * 4];
    for (int i = 0; i < 256 * 4; ++i) constants[i] = 0.5f;
    constants[0] = 3.0f;
    std::array<tKRVec4, cKRVertexProgram::kInputRegisters> inputs{};
    sKRRasterVertex out;
    program.Run(inputs, constants, &out);
    EXPECT_EQ(out.position, (tKRVec4{5, 6, 7, 8}));
    EXPECT_EQ(out.tex[0], (tKRVec4{5, 6, 7, 8}));
    EXPECT_EQ(out.tex[1], (tKRVec4{0, 0, 0, 0}));  // c257
    EXPECT_EQ(out.diffuse, (tKRVec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(out.specular, (tKRVec4{0, 0, 0, 0}));  // never written
}

// Vertices run together (across the interpreter's batches) come out exactly as each run
// alone: masked and saturated writes, a temporary read before any write, addressed
// constants per vertex and outputs never written.
TEST(VertexProgramTest, ManyVerticesAtOnceMatchOneAtATime) {
    constexpr uint32_t kSaturate = 1u << 20;
    const std::vector<uint32_t> tokens = {
        0xFFFE0101,
        31, 0x80000000, Dst(kInput, 0),                                            // dcl_position v0
        31, 0x8000000A, Dst(kInput, 1),                                            // dcl_color v1
        1, Dst(kAddress, 0, 1), Src(kInput, 1, 0x00),                               // mov a0.x, v1.x
        2, Dst(kTemp, 1, 3), Src(kTemp, 1), Src(kInput, 0),                         // add r1.xy, r1, v0
        4, Dst(kColour, 0) | kSaturate, Src(kInput, 0), Src(kConst, 0), Src(kInput, 1, 0x39, true),  // mad_sat oD0
        1, Dst(kTex, 0, 0xC), Src(kConst, 1, 0xE4, false, true),                    // mov oT0.zw, c[a0.x + 1]
        9, Dst(kTex, 0, 1), Src(kInput, 0), Src(kConst, 2),                         // dp4 oT0.x, v0, c2
        5, Dst(kPos, 0), Src(kInput, 0, 0x1B), Src(kTemp, 1, 0x50),                 // mul oPos, v0.wzyx, r1.xxyy
        0x0000FFFF};
    cKRVertexProgram program;
    std::string error;
    ASSERT_TRUE(program.Decode(tokens, &error)) << error;
    float constants[256 * 4];
    for (int i = 0; i < 256 * 4; ++i) constants[i] = 0.25f * float(i % 13) - 1.0f;
    constexpr uint32_t kCount = 75;
    std::vector<cKRVertexProgram::tInputs> inputs(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        const float f = float(i);
        inputs[i][0] = {0.5f * f, -f, 3 + f, 1 + 0.1f * f};
        inputs[i][1] = {float(i % 5), 0.25f * f, 2, -1};
    }
    std::vector<sKRRasterVertex> together(kCount);
    program.Run(inputs.data(), kCount, constants, together.data());
    for (uint32_t i = 0; i < kCount; ++i) {
        sKRRasterVertex alone;
        program.Run(inputs[i], constants, &alone);
        EXPECT_EQ(together[i].position, alone.position) << "vertex " << i;
        EXPECT_EQ(together[i].diffuse, alone.diffuse) << "vertex " << i;
        EXPECT_EQ(together[i].specular, alone.specular) << "vertex " << i;
        EXPECT_EQ(together[i].tex, alone.tex) << "vertex " << i;
    }
    // One vertex by hand: a0.x = 2 reads c3; r1 starts at zero; oT0.y and oT1 were never written.
    const sKRRasterVertex& v = together[2];
    EXPECT_EQ(v.position, (tKRVec4{inputs[2][0][3], 5, 4, -2}));  // (w, z, y, x) of v0 times (1, 1, -2, -2)
    EXPECT_EQ(v.tex[0][1], 0.0f);
    EXPECT_EQ(v.tex[0][2], constants[3 * 4 + 2]);
    EXPECT_EQ(v.tex[0][3], constants[3 * 4 + 3]);
    EXPECT_EQ(v.tex[1], (tKRVec4{0, 0, 0, 0}));
    EXPECT_EQ(v.specular, (tKRVec4{0, 0, 0, 0}));
}

// A temporary moved on into an output keeps its value for instructions reading it later;
// a matrix instruction of three rows leaves the fourth component of its temporary as it was.
TEST(VertexProgramTest, MovedTemporariesKeepTheirValues) {
    const std::vector<uint32_t> tokens = {
        0xFFFE0101,
        31, 0x80000000, Dst(kInput, 0),                                    // dcl_position v0
        4, Dst(kTemp, 3), Src(kInput, 0), Src(kConst, 4), Src(kConst, 5),  // mad r3, v0, c4, c5
        1, Dst(kTex, 1), Src(kTemp, 3),                                    // mov oT1, r3
        2, Dst(kTemp, 4), Src(kTemp, 3), Src(kConst, 6),                   // add r4, r3, c6
        1, Dst(kColour, 1), Src(kTemp, 4),                                 // mov oD1, r4
        20, Dst(kTemp, 5), Src(kInput, 0), Src(kConst, 0),                 // m4x4 r5, v0, c0
        1, Dst(kPos, 0), Src(kTemp, 5),                                    // mov oPos, r5
        1, Dst(kTemp, 6), Src(kConst, 6),                                  // mov r6, c6
        21, Dst(kTemp, 6), Src(kInput, 0), Src(kConst, 0),                 // m4x3 r6, v0, c0
        1, Dst(kTex, 0), Src(kTemp, 6),                                    // mov oT0, r6
        0x0000FFFF};
    cKRVertexProgram program;
    std::string error;
    ASSERT_TRUE(program.Decode(tokens, &error)) << error;
    float constants[256 * 4] = {};
    const float c[7][4] = {{1, 2, 0, 0}, {0, 1, 0, 3}, {0.5f, 0, 1, 0}, {0, 0, 0, 1},
                           {0.5f, 2, -1, 0.25f}, {0.1f, -0.3f, 0.2f, 0}, {0.25f, 0.5f, 0.75f, -1}};
    std::memcpy(constants, c, sizeof c);
    std::array<tKRVec4, cKRVertexProgram::kInputRegisters> inputs{};
    inputs[0] = {0.5f, 0.25f, -2, 1};
    sKRRasterVertex out;
    program.Run(inputs, constants, &out);
    const tKRVec4& v = inputs[0];
    tKRVec4 r3, position;
    for (int k = 0; k < 4; ++k) r3[k] = v[k] * c[4][k] + c[5][k];
    for (int row = 0; row < 4; ++row) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += v[k] * c[row][k];
        position[row] = sum;
    }
    EXPECT_EQ(out.tex[1], r3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.specular[k], std::clamp(r3[k] + c[6][k], 0.0f, 1.0f)) << k;
    EXPECT_EQ(out.position, position);
    EXPECT_EQ(out.tex[0], (tKRVec4{position[0], position[1], position[2], c[6][3]}));
}

TEST(VertexProgramTest, RefusesWhatItCannotRun) {
    struct Case {
        std::vector<uint32_t> tokens;
        const char* reason;
    } cases[] = {
        {{0xFFFF0101, 0x0000FFFF}, "not a vertex program"},
        {{0xFFFE0200, 0x0000FFFF}, "not a vertex program"},
        {{0xFFFE0101, 95, Dst(kTemp, 0), Src(kConst, 0), 0x0000FFFF}, "instruction 95"},
        {{0xFFFE0101, 2, Dst(kTemp, 0), Src(kConst, 0)}, "ends inside an instruction"},
        {{0xFFFE0101, 1, Dst(kTemp, 0), Src(kConst, 0)}, "no end token"},
    };
    for (const Case& c : cases) {
        cKRVertexProgram program;
        std::string error;
        EXPECT_FALSE(program.Decode(c.tokens, &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
