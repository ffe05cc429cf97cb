/*
 * Checks that shader assembly text becomes the exact Direct3D 9 token stream, and that the
 * disassembler turns tokens back into equivalent text. The plain tests work on strings and token
 * vectors alone: some compare with tokens written out in the test, some send accepted programs
 * through assembler, disassembler and assembler again, and some feed broken input and expect a
 * refusal with cleared output. The last tests need a software device, which creates vertex shaders
 * from assembled tokens: one must colour the right pixel, the other must be turned down.
 */
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using raster_test::kUIProgram;
using raster_test::Held;

// Separate from the ShaderAssembler suite because GoogleTest does not allow TEST and TEST_F in one
// suite; only the tests of this class pay for creating a device.
class AssembledProgramTest : public raster_test::RasterTest {};

// The 2D drawing program, 133 characters.
constexpr char kDraw2DProgram[] =
    "vs_1_1\ndcl_position0 v0\ndcl_color0    v1\ndcl_texcoord0 v2\nmul r0, v0, c0\nadd r0, r0, c1\n"
    "mov oPos,   r0\nmov oD0,    v1\nmov oT0.xy, v2\n";
// sizeof counts the terminating zero, hence 134 for 133 characters. The run of spaces in the text
// counts too, so tidying the layout breaks this check.
static_assert(sizeof kDraw2DProgram == 134);

// Uses EXPECT because ASSERT macros only work in functions returning void. After a failed assembly
// the caller therefore carries on with whatever tokens came back, and has to check them itself
// before relying on them.
std::vector<uint32_t> Assemble(std::string_view text, const D3DXMACRO* macros = nullptr) {
    std::vector<uint32_t> tokens;
    std::string messages;
    EXPECT_TRUE(KRAssembleShader(text, macros, &tokens, &messages)) << messages << "\n" << text;
    return tokens;
}

TEST(ShaderAssembler, Draw2DProgramGivesItsGoldenTokens) {
    // The text is passed with its terminating zero, as the drawer does.
    EXPECT_EQ(Assemble(std::string_view(kDraw2DProgram, sizeof kDraw2DProgram)), kUIProgram);
}

// Each case pins particular bit fields. In the first, the mask .xz is 1 + 4 = 5, giving 0x80050001
// for r1; the swizzle .yyyw packs two bits per component from the lowest up, 1 + 4 + 16 + 192 =
// 0xD5, and the minus sign is the 1 in 0xA1D50003. From version 2 the instruction token also
// carries its operand token count in bits 24 to 27, and a relative address takes a token of its
// own, here 0xB0550000 for a0.y.
TEST(ShaderAssembler, EncodesModifiersSwizzlesAndVersionForms) {
    struct sCase {
        const char* text;
        std::vector<uint32_t> tokens;
    };
    const sCase cases[] = {
        {"vs_1_1\nmov r1.xz, -c3.yyyw", {0xFFFE0101, 1, 0x80050001, 0xA1D50003, 0xFFFF}},
        {"vs_1_1\nmov r0, c[a0.x + 7]", {0xFFFE0101, 1, 0x800F0000, 0xA0E42007, 0xFFFF}},
        {"vs_2_0\nmov r0, c[a0.y + 7]", {0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E42007, 0xB0550000, 0xFFFF}},
        {"vs_2_sw\nadd_sat r0.w, r1_abs, r2", {0xFFFE02FF, 0x03000002, 0x80180000, 0x8BE40001, 0x80E40002, 0xFFFF}},
        {"vs_2_x\nnop", {0xFFFE0201, 0x00000000, 0xFFFF}},
        {"ps_1_4\ntexld r0, t0\n+mov r1.w, 1-r0", {0xFFFF0104, 66, 0x800F0000, 0xB0E40000, 0x40000001, 0x80080001,
                                                   0x86E40000, 0xFFFF}},
        {"ps_2_0\ndcl_2d s0\ndcl t0.xy\ntexldp_pp r0, t0, s0",
         {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0800, 0x0200001F, 0x80000000, 0xB0030000, 0x03010042,
          0x802F0000, 0xB0E40000, 0xA0E40800, 0xFFFF}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Assemble(c.text), c.tokens);
    }
    const auto tokens = Assemble("vs_3_0\ndcl_texcoord3 o2.xy\nsetp_gt p0, r0, c0\n(p0) mov r1, r2");
    // Version 1, dcl 3, setp 4, predicated mov 4 and the end token 1 make 13. This check is fatal
    // because the lines below index into the vector.
    ASSERT_EQ(tokens.size(), 13u);
    EXPECT_EQ(tokens[2], 0x80030005u);   // texcoord 3
    EXPECT_EQ(tokens[4], 0x0301005Eu);   // setp, comparison gt, three operands
    EXPECT_EQ(tokens[8], 0x13000001u);   // predicated mov, three operands
    EXPECT_EQ(tokens[10], 0xB0E41000u);  // p0 between the destination and the source
}

// The renamed declaration shows in 0x80090005, which is usage 5 (texcoord) with index 9 from the
// replacement text. All three comment styles, including a block that runs over a line end, must
// leave no tokens behind. The pair of nulls ends the macro list.
TEST(ShaderAssembler, MacrosRenameWholeWords) {
    const D3DXMACRO macros[] = {{"dcl_texcoorddelta3", "dcl_texcoord9"}, {"loop", "loop"}, {nullptr, nullptr}};
    const auto tokens = Assemble("vs_1_1 ; comment\ndcl_texcoorddelta3 v3 /* block\n */ // line\n", macros);
    EXPECT_EQ(tokens, (std::vector<uint32_t>{0xFFFE0101, 31, 0x80090005, 0x900F0003, 0xFFFF}));
}

TEST(ShaderAssembler, FailuresAreMessagesWithTheLine) {
    const char* bad[] = {
        "",                              // no version
        "vs_4_0\nmov r0, r1",            // unknown version
        "ps_1_1\n",                      // fine text, but below: each fails on line 2
        "vs_1_1\nfoo r0, r1",            // unknown instruction
        "vs_1_1\nmov r0",                // operand count
        "vs_1_1\nmov r0.yx, r1",         // mask order
        "vs_1_1\nmov r0, r1.xq",         // swizzle letter
        "vs_1_1\nmov r99999, r1",        // index out of range
        "vs_1_1\nmov r0, c[a0.y]",       // version 1 addresses by a0.x only
        "vs_1_1\ndef c0, 1, 2, x, 4",    // not a number
        "vs_1_1\ndcl_bogus0 v0",         // unknown usage
        "vs_1_1\nadd_foo r0, r1, r2",    // unknown modifier
        "vs_2_0\nifc r0.x, r1.x",        // comparison missing
        "vs_1_1\nmov r0, c[a0.x",        // unclosed bracket
        "vs_1_1\n(p0) mov r0, r1",       // predication before version 2
    };
    for (const char* text : bad) {
        if (std::string_view(text) == "ps_1_1\n") continue;
        SCOPED_TRACE(text);
        // Starts non-empty so that the check below proves a failed call clears the tokens.
        std::vector<uint32_t> tokens{1, 2};
        std::string messages;
        EXPECT_FALSE(KRAssembleShader(text, nullptr, &tokens, &messages));
        EXPECT_TRUE(tokens.empty());
        // rfind with position 0 can only match at the very start, so this tests that the message
        // begins with "line ".
        EXPECT_EQ(messages.rfind("line ", 0), 0u) << messages;
    }
}

// Every program assembles, disassembles to text that assembles to the same tokens, and
// disassembles again to the same text.
TEST(ShaderAssembler, RoundTripsThroughTheDisassembler) {
    const char* programs[] = {
        kDraw2DProgram,
        "vs_1_1\ndcl_normal v3\ndcl_blendweight1 v4\ndef c9, 0.5, -1.25, 3e+07, 0\nm4x4 oPos, v0, c0\nm3x3 r1.xyz, v3, c4\n"
        "dp3 r1.w, r1, r1\nrsq r1.w, r1.w\nmul r1, r1, r1.w\nmad oD1, r1.xxxx, c[a0.x + 12], -c9.wzyx\nmova a0.x, r2.y\n"
        "exp r2, r0.x\nlogp r3.xy, r0.w\nlit oD0, r4\nsge r5, r0, c1\nmov oFog, r0.z\nmov oPts.x, c1.w\nexpp oT3, r0\n",
        "vs_2_0\ndefi i0, 3, 0, 1, -4\ndefb b2, true\nrep i0\nadd r0, r0, c[a0.w + 2]\nendrep\nif b2\nsgn r1, r0, r2, r3\n"
        "else\nsincos r4.xy, r0.x, c1, c2\nendif\ncall l1\nret\nlabel l1\nret\n",
        "vs_3_0\ndcl_position o0\ndcl_texcoord7 o9.zw\ndcl_2d s1\ntexldl r0, v0, s1\nloop aL, i1\nmov r1, c[aL + 5]\n"
        "breakc_le r1.x, r1.y\nendloop\nsetp_ne p0.xz, r0, c0\n(!p0.x) mov o0, r1\n(p0) breakp p0.z\nmov o9, r0\n",
        "ps_1_1\ndef c0, 1, 0, 0.25, 1\ntex t0\ntexcoord t1\nmul r0, t0, v0_bx2\n+mov r0.w, 1-t1\nadd_x2 r1, r0_bias, -c0_bx2\n"
        "cnd_d2 r0, r0.a, r1, c0\ntexm3x3pad t1, t0_bx2\n",
        "ps_1_4\ntexcrd r1.xyz, t0\ntexld r0, t1_dz\nphase\ncmp_sat r0, r0, c1, -c2\nbem r2.xy, r0, r1\n",
        "ps_2_x\ndcl v0.xyz\ndcl_cube s0\ndcl_volume s3\ntexldb r0, t0, s0\nabs r1, r0\ndsx r2, r1\ntexkill r0\n"
        "dp2add_pp r3.x, r0, r1, c0.x\nmov oC0, r3\nmov oDepth, r3.x\n",
        "ps_3_0\ndcl_texcoord0_centroid v0.xy\ndcl_color1 v1\nmov r0, vPos.xyxy\nmov r1, vFace\nnrm r2.xyz, v1\n"
        "texldd r3, v0, s0, r0, r1\nlrp oC0, v1, r0, r3\n",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const auto tokens = Assemble(program);
        // Assemble only records a failure, so stop here rather than disassemble an empty vector.
        ASSERT_FALSE(tokens.empty());
        std::string text, error;
        ASSERT_TRUE(KRDisassembleShader(tokens.data(), tokens.size(), &text, &error)) << error;
        // Compares tokens and not source text, since different spellings, such as extra spaces,
        // give the same program.
        EXPECT_EQ(Assemble(text), tokens) << text;
        std::string again;
        // The same tokens go through a second time into a fresh string, so the output must depend
        // on the tokens alone.
        ASSERT_TRUE(KRDisassembleShader(tokens.data(), tokens.size(), &again, &error));
        EXPECT_EQ(again, text);
    }
}

// Assembly refuses what the shader model does not allow, with the reason on the line;
// whatever it accepts disassembles and assembles again to the same tokens.
TEST(ShaderAssembler, AcceptsOnlyWhatTheShaderModelAllows) {
    struct sCase {
        const char* text;
        bool accepted;
    };
    const sCase cases[] = {
        // Pixel programs before 3.0 declare no usage; before 2.0 nothing at all.
        {"ps_1_1\ndcl_texcoord v0\n", false},
        {"ps_2_0\ndcl_texcoord v0\n", false},
        {"ps_2_0\ndcl_position v0\n", false},  // usage 0 is still a usage
        {"ps_1_1 ; renamed\ndcl_texcoorddelta v3 /* block", false},
        {"ps_1_4\ndcl t0\n", false},
        {"ps_2_0\ndcl t0.xy\ndcl v1\ndcl_2d s0\n", true},
        {"ps_2_0\ndcl r0\n", false},
        {"ps_2_0\ndcl_centroid_pp t0\n", true},
        {"ps_3_0\ndcl_texcoord0 v0\ndcl vPos.xy\ndcl_cube s2\n", true},
        {"ps_3_0\ndcl_texcoord0 t0\n", false},
        // Modifiers: pixel inputs only, in either order, once each.
        {"ps_3_0\ndcl_texcoord0_centroid_pp v0\n", true},
        {"ps_3_0\ndcl_texcoord0_pp_centroid v0\n", true},
        {"ps_3_0\ndcl_texcoord0_pp_pp v0\n", false},
        {"ps_3_0\ndcl_2d_pp s0\n", false},
        {"ps_3_0\ndcl_2d_pp_centroid s0\n", false},
        {"vs_1_1\ndcl_texcoord0_pp v0\n", false},
        // Vertex programs: inputs with a usage; outputs and samplers from 3.0.
        {"vs_1_1\ndcl_texcoord v0\n", true},
        {"vs_1_1\ndcl_2d s0\n", false},
        {"vs_2_0\ndcl_texcoord0 o0\n", false},
        {"vs_3_0\ndcl_texcoord0 o0\ndcl_2d s0\ndcl_normal v1\n", true},
        {"vs_3_0\ndcl_texcoord0 r0\n", false},
        // Definitions hold finite numbers only.
        {"vs_1_1\ndef c0, inf, 0, 0, 0\n", false},
        {"vs_1_1\ndef c0, nan, 0, 0, 0\n", false},
        {"vs_1_1\ndef c0, 1e38, -0, 0, 0\n", true},
    };
    // The list is passed with each case, but only the text using dcl_texcoorddelta is changed by
    // it, to usage texcoord with index 6.
    const D3DXMACRO macros[] = {{"dcl_texcoorddelta", "dcl_texcoord6"}, {nullptr, nullptr}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> tokens;
        std::string messages;
        ASSERT_EQ(KRAssembleShader(c.text, macros, &tokens, &messages), c.accepted) << messages;
        if (!c.accepted) {
            EXPECT_EQ(messages.rfind("line ", 0), 0u) << messages;
            // A refused program has nothing to disassemble; the message was its whole result.
            continue;
        }
        std::string text, error;
        ASSERT_TRUE(KRDisassembleShader(tokens.data(), tokens.size(), &text, &error)) << error;
        // No macros are passed this time, so the disassembled text has to stand on its own with
        // the real instruction names.
        EXPECT_EQ(Assemble(text), tokens) << text;
    }
}

TEST(ShaderDisassembler, RefusesBrokenTokens) {
    struct sCase {
        const char* why;
        std::vector<uint32_t> tokens;
    };
    // Each stream breaks one rule. The comment token 0x0005FFFE claims five following tokens where
    // two remain; 0x03000001 claims three operand tokens for a mov that takes two; 0x7F800000 is
    // the bit pattern of positive infinity; the register bits 7 and 0x1800 combine to file 7 + 24
    // = 31, beyond the known ones. The empty vector may hand over a null pointer with size 0, so
    // the count must be looked at before the first token is read.
    const sCase cases[] = {
        {"empty", {}},
        {"no version", {0x12345678, 0xFFFF}},
        {"no end", {0xFFFE0101, 1, 0x800F0000, 0x80E40001}},
        {"operand past the end", {0xFFFE0101, 1, 0x800F0000}},
        {"comment past the end", {0xFFFE0101, 0x0005FFFE, 1, 0xFFFF}},
        {"unknown opcode", {0xFFFE0101, 200, 0xFFFF}},
        {"operand without marker", {0xFFFE0101, 1, 0x000F0000, 0x80E40001, 0xFFFF}},
        {"length mismatch", {0xFFFE0200, 0x03000001, 0x800F0000, 0x80E40001, 0xFFFF}},
        {"infinite definition", {0xFFFE0101, 81, 0xA00F0000, 0x7F800000, 0, 0, 0, 0xFFFF}},
        {"unknown register file", {0xFFFE0101, 1, 0x800F0000 | 7u << 28 | 0x1800, 0x80E40001, 0xFFFF}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The old text shows that a refusal clears the output, while the error starts empty and
        // must be filled.
        std::string text = "old", error;
        EXPECT_FALSE(KRDisassembleShader(c.tokens.data(), c.tokens.size(), &text, &error));
        EXPECT_TRUE(text.empty());
        EXPECT_FALSE(error.empty());
    }
}

// The assembled 2D program drives the stand-in: a quad over the pixel square (0, 0)-(1, 1)
// colours exactly that pixel.
TEST_F(AssembledProgramTest, AssembledDraw2DProgramColoursExactlyPixelZero) {
    // Passed as a plain C string, so the view ends before the terminating zero, unlike in the
    // golden token test.
    const auto tokens = Assemble(kDraw2DProgram);
    // Offsets follow UIVertex: colour at 0, texture coordinate at 4, position at 12. Elements are
    // matched to the program's dcl lines by usage, not order, so position reaches v0 although it
    // comes last.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // The call takes no length; the end token marks where the program stops.
    ASSERT_EQ(device->CreateVertexShader(tokens.data(), &program), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(program);
    const float w = float(kSize), h = float(kSize);
    // The first four values are c0, the scale, and the rest c1, the offset. With a size of 64, x =
    // 0 becomes -1.015625 in clip space, which is -0.5 on screen, and x = 1 becomes 0.5. The quad
    // thus spans -0.5 to 0.5 both ways and holds just the pixel centre at 0. The two-component
    // position is filled up with z = 0 and w = 1, giving depth 0.5 and w 1.
    const float constants[8] = {2.0f / w, -2.0f / h, 0.0f, 1.0f, -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.5f, 0.0f};
    device->SetVertexShaderConstantF(0, constants, 2);
    // No texture is set, so stage 0 hands on the vertex colour and alpha unchanged and the pixel
    // can be compared exactly.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(UIRect(0, 0, 1, 1, 0xFF336699, 0, 0, 1, 1), D3D_OK);
    const std::vector<uint32_t> p = Pixels();
    // The other pixels keep the 0 that SetUp cleared them to. ASSERT stops at the first wrong
    // pixel instead of reporting up to 4096 of them.
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) ASSERT_EQ(p[y * kSize + x], x == 0 && y == 0 ? 0xFF336699u : 0u) << x << "," << y;
}

// The text itself must assemble, so the refusal comes from the device. The shader pointer has to
// stay null, and p is read directly because Held overloads the address operator.
TEST_F(AssembledProgramTest, VertexProgramsTheInterpreterCannotRunAreRefusedAtCreation) {
    const auto tokens = Assemble("vs_2_0\nmov r0, c0\n");
    Held<IDirect3DVertexShader9> refused;
    EXPECT_EQ(device->CreateVertexShader(tokens.data(), &refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(refused.p, nullptr);
}

}  // namespace
