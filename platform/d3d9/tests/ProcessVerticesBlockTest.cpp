// Vertices processed a block at a time come out bit for bit as one at a time: random
// vertices of several layouts, through the vertex program and the fixed-function stage,
// into output layouts that pack colours and copy floats.
#include "platform/d3d9/ProcessedVertexWriter.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/SoftwareRasterizer.h"
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace raster_test;

// Stands in for the device's rasterizer: each ProcessVertices runs both ways over the same
// destination bytes, and what differs is kept.
class BothWays final : public cIKRD3DRasterizer {
public:
    // The tests here only process vertices, so drawing is refused.
    HRESULT Draw(IDirect3DDevice9*, const sKRD3DDeviceState&, const sKRD3DDrawCall&) override { return E_NOTIMPL; }
    HRESULT ProcessVertices(const sKRD3DDeviceState& state, uint32_t source, uint32_t count,
                            const std::vector<D3DVERTEXELEMENT9>& output, uint8_t* destination,
                            uint32_t stride) override {
        const size_t bytes = size_t(count) * stride;
        // The reference starts from the bytes already in the destination. Bytes that neither route
        // writes therefore match, and a stray write by just one of them shows up.
        std::vector<uint8_t> reference(destination, destination + bytes);
        // The single-vertex route runs first and into the copy, so the destination still holds its
        // old bytes when the block route starts.
        const HRESULT expected = mOneByOne.ProcessVerticesOneByOne(state, source, count, output, reference.data(), stride);
        const HRESULT result = mBlocks.ProcessVertices(state, source, count, output, destination, stride);
        // The error text must agree as well as the result. A mismatch does not end the comparison:
        // the bytes are checked even after a failed run, which covers vertices written before the
        // failure.
        if (result != expected || mBlocks.LastError() != mOneByOne.LastError())
            differences.push_back("result " + std::to_string(result) + " '" + mBlocks.LastError() + "' against " +
                                  std::to_string(expected) + " '" + mOneByOne.LastError() + "'");
        // Only the first differing byte of a run is recorded. With a stride of 64, byte 130 is
        // reported as vertex 2 byte 2.
        for (size_t i = 0; i < bytes; ++i) {
            if (reference[i] == destination[i]) continue;
            differences.push_back("vertex " + std::to_string(i / stride) + " byte " + std::to_string(i % stride));
            break;
        }
        lastError = mBlocks.LastError();
        // The device sees the block route's result, so the tests can check the return value as
        // usual.
        return result;
    }
    // Grows over successive calls until the test reports and clears it.
    std::vector<std::string> differences;
    std::string lastError;

private:
    // Two objects, so that each keeps its own last error for the comparison.
    cKRD3DSoftwareRasterizer mBlocks, mOneByOne;
};

// Floats that test the edges of rounding and clamping, or plain values in -2..2.
float TestFloat(Random& random) {
    // Among these, 1e-40 is denormal, and 0.49999997 is the float just under a half, which becomes
    // 1 when 0.5 is added in single precision, so rounding by adding a half and truncating goes
    // wrong on it.
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                     INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e30f, 1e-40f,
                                     0.49999997f, 0.5f / 255.0f, std::nextafter(1.0f, 0.0f)};
    // Of sixteen picks, three take a special value, five land near a half step and eight are
    // plain.
    const uint32_t pick = random.Next() % 16;
    if (pick < 3) return kSpecial[random.Next() % std::size(kSpecial)];
    if (pick < 8) {
        // Near a half step of a channel: (k + 0.5) / 255 a few units in the last place off.
        const float half = (float(random.Next() % 256) + 0.5f) / 255.0f;
        // Adjacent positive floats have adjacent bit patterns, so adding -3 to 3 to the bits moves
        // that many floats down or up. The smallest half step, 0.5 / 255, is far enough from zero
        // for this not to wrap.
        return std::bit_cast<float>(std::bit_cast<uint32_t>(half) + (random.Next() % 7) - 3);
    }
    return float(random.Next() % 40001) / 10000.0f - 2.0f;
}

// One way of feeding the vertex stage. The input elements are kept without the end marker, which
// the test appends before creating the declaration.
struct sLayoutCase {
    const char* name;
    std::vector<D3DVERTEXELEMENT9> input;
    const char* program;  // assembly, or null for the fixed-function stage
    bool lighting;
};

// Installs the comparing rasterizer under the device, so an ordinary ProcessVertices call on the
// device runs both routes.
class ProcessVerticesBlocks : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        KRD3DSetRasterizer(both.get());
    }
    void TearDown() override {
        // The default goes back before the fixture is destroyed, because the comparing rasterizer
        // is owned by the fixture and dies with it.
        KRD3DSetRasterizer(KRD3DDefaultRasterizer());
        RasterTest::TearDown();
    }
    // Random bytes for the vertex buffer, a test float in most 4-byte words.
    Held<IDirect3DVertexBuffer9> RandomVertices(uint32_t bytes, Random& random) {
        Held<IDirect3DVertexBuffer9> buffer;
        // A function that returns a value cannot use the ASSERT macros, hence EXPECT here.
        EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
            // About a quarter of the words are arbitrary bits, which exercise the packed and
            // integer types; the others are test floats. Any layout can be read over the same
            // bytes.
            const uint32_t word = random.Next() % 4 == 0 ? random.Next() * 257u : std::bit_cast<uint32_t>(TestFloat(random));
            std::memcpy(static_cast<uint8_t*>(data) + at, &word, 4);
        }
        buffer->Unlock();
        return buffer;
    }
    void SetTransformsAndLights() {
        D3DMATRIX world{}, view{}, projection{};
        // All three start as identity; the entries set below are the departures from it. Vectors
        // are rows, so row 3 holds the translation.
        for (int i = 0; i < 4; ++i) world.m[i][i] = view.m[i][i] = projection.m[i][i] = 1.0f;
        world.m[0][1] = 0.25f, world.m[3][0] = 3.0f, world.m[2][2] = 1.5f;
        view.m[3][2] = 5.0f;
        // Clip w becomes the view depth and clip z that depth less 0.1. A vertex at z 2 goes to 3
        // in the world and 8 in view, then has z 7.9 and w 8.
        projection.m[2][3] = 1.0f, projection.m[3][3] = 0.0f, projection.m[3][2] = -0.1f;
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 directional{};
        directional.Type = D3DLIGHT_DIRECTIONAL;
        directional.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
        directional.Ambient = {0.1f, 0.1f, 0.2f, 1.0f};
        directional.Direction = {0.3f, -1.0f, 0.5f};
        D3DLIGHT9 point{};
        point.Type = D3DLIGHT_POINT;
        point.Diffuse = {0.5f, 0.9f, 0.3f, 1.0f};
        point.Position = {1.0f, 2.0f, -1.0f};
        point.Range = 6.0f;
        // The point light fades by 1 / (0.5 + 0.25 d): full strength at distance 2, and nothing
        // beyond the range of 6.
        point.Attenuation0 = 0.5f, point.Attenuation1 = 0.25f;
        device->SetLight(0, &directional);
        device->SetLight(1, &point);
        device->LightEnable(0, 1);
        device->LightEnable(1, 1);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF203040);
        D3DMATERIAL9 material{};
        material.Diffuse = {0.9f, 0.8f, 0.7f, 0.6f};
        material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
        device->SetMaterial(&material);
        // The offset and the narrowed depth range make every term of the viewport mapping count.
        D3DVIEWPORT9 viewport{4, 2, 50, 40, 0.1f, 0.9f};
        device->SetViewport(&viewport);
        // Four registers, c0 to c3. The first program uses c0 as scale and c1 as offset, so
        // position (1, 1) becomes (0.3, 0.8, 0, 0.1); the second uses all four as matrix rows, so
        // its w varies from vertex to vertex.
        const float constants[16] = {0.5f, 0.1f, 0, 0, -0.2f, 0.7f, 0, 0.1f, 0, 0, 1, 0.3f, 0.25f, -0.5f, 0.2f, 1};
        device->SetVertexShaderConstantF(0, constants, 4);
    }

    std::unique_ptr<BothWays> both = std::make_unique<BothWays>();
};

TEST_F(ProcessVerticesBlocks, BlocksMatchOneVertexAtATimeBitForBit) {
    constexpr uint8_t kFloat4 = D3DDECLTYPE_FLOAT4, kColour = D3DDECLTYPE_D3DCOLOR;
    // Through the program and through the fixed-function stage.
    const std::vector<D3DVERTEXELEMENT9> floatColours = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, {0, 12, kFloat4, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 28, kColour, 0, D3DDECLUSAGE_COLOR, 1}, {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 4, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1}};
    // Elements need not follow offset order: the first layout has its position last. Each must end
    // within the strides set below, 40 bytes for stream 0 and 16 for stream 1.
    const std::vector<sLayoutCase> layouts = {
        {"interface vertices through their program",
         {{0, 0, kColour, 0, D3DDECLUSAGE_COLOR, 0}, {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}},
         "vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmul r0, v0, c0\nadd r0, r0, c1\nmov oPos, r0\n"
         "mov oD0, v1\nmov oT0.xy, v2\n",
         false},
        {"float colours and two coordinate sets through a program", floatColours,
         "vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_color1 v2\ndcl_texcoord v3\ndcl_texcoord1 v4\n"
         "m4x4 oPos, v0, c0\nmul oD0, v1, c2\nmov oD1, v2\nmov oT0, v3\nmad oT1, v4, c1, -c3\n",
         false},
        {"float colours and two coordinate sets, fixed function unlit", floatColours, nullptr, false},
        {"normals, packed and half types, fixed function lit",
         {{0, 0, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_POSITION, 0}, {0, 8, D3DDECLTYPE_DEC3N, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 12, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 16, D3DDECLTYPE_USHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {1, 0, D3DDECLTYPE_FLOAT16_4, 0, D3DDECLUSAGE_TEXCOORD, 1}},
         nullptr, true},
        {"float positions, normals and colours, fixed function lit",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 24, kFloat4, 0, D3DDECLUSAGE_COLOR, 0}, {1, 8, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0}},
         nullptr, true},
        {"pre-transformed vertices with only a position and a packed colour",
         {{0, 0, kFloat4, 0, D3DDECLUSAGE_POSITIONT, 0}, {0, 20, kColour, 0, D3DDECLUSAGE_COLOR, 0}}, nullptr, false},
        {"pre-transformed vertices",
         {{0, 0, kFloat4, 0, D3DDECLUSAGE_POSITIONT, 0}, {0, 16, kFloat4, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 32, kColour, 0, D3DDECLUSAGE_COLOR, 1}, {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {1, 8, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 1}},
         nullptr, false},
    };
    // The layout the graphics layer asks for, and one that packs every register into
    // colours, with elements left alone (a normal, a short type) and one overlapping another.
    const std::vector<std::vector<D3DVERTEXELEMENT9>> outputs = {
        {},  // the buffer's own format
        {{0, 0, kFloat4, 0, D3DDECLUSAGE_POSITIONT, 0}, {0, 16, kColour, 0, D3DDECLUSAGE_COLOR, 0},
         {0, 20, kColour, 0, D3DDECLUSAGE_COLOR, 1}, {0, 24, kColour, 0, D3DDECLUSAGE_TEXCOORD, 0},
         {0, 28, kColour, 0, D3DDECLUSAGE_TEXCOORD, 1}, {0, 32, kColour, 0, D3DDECLUSAGE_POSITION, 0},
         {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}, {0, 48, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
         {0, 18, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 1}, {0, 52, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1}},
    };
    // This format takes 48 bytes: 16 for position, 4 for each colour and 8 for each of three
    // coordinate pairs. No input layout supplies the third pair.
    constexpr uint32_t kOutputFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (3u << D3DFVF_TEXCOUNT_SHIFT);
    // The output stride only sizes the destination, and must cover the largest layout: the packed
    // one ends at 52 + 12 = 64 bytes.
    constexpr uint32_t kStride0 = 40, kStride1 = 16, kVertices = 200, kOutputStride = 64;
    SetTransformsAndLights();
    Random random{0x5eed};
    for (const sLayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<D3DVERTEXELEMENT9> elements = layout.input;
        elements.push_back(D3DDECL_END);
        Held<IDirect3DVertexDeclaration9> input;
        ASSERT_EQ(device->CreateVertexDeclaration(elements.data(), &input), D3D_OK);
        device->SetVertexDeclaration(input);
        Held<IDirect3DVertexShader9> shader;
        if (layout.program) {
            std::vector<uint32_t> tokens;
            std::string messages;
            ASSERT_TRUE(KRAssembleShader(layout.program, nullptr, &tokens, &messages)) << messages;
            ASSERT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
        }
        // Set for every layout, since a null shader is what returns the device to the
        // fixed-function stage after a layout with a program.
        device->SetVertexShader(shader.p);
        device->SetRenderState(D3DRS_LIGHTING, layout.lighting ? 1 : 0);
        // Filled once per layout, so both output layouts are made from the same vertices.
        Held<IDirect3DVertexBuffer9> stream0 = RandomVertices(kVertices * kStride0, random);
        Held<IDirect3DVertexBuffer9> stream1 = RandomVertices(kVertices * kStride1, random);
        device->SetStreamSource(0, stream0, 0, kStride0);
        device->SetStreamSource(1, stream1, 0, kStride1);
        for (const std::vector<D3DVERTEXELEMENT9>& output : outputs) {
            // Stays null for the empty output, which selects the destination buffer's own format.
            Held<IDirect3DVertexDeclaration9> outputLayout;
            if (!output.empty()) {
                std::vector<D3DVERTEXELEMENT9> ended = output;
                ended.push_back(D3DDECL_END);
                ASSERT_EQ(device->CreateVertexDeclaration(ended.data(), &outputLayout), D3D_OK);
            }
            Held<IDirect3DVertexBuffer9> destination;
            ASSERT_EQ(device->CreateVertexBuffer(kVertices * kOutputStride, 0, kOutputFVF, D3DPOOL_MANAGED,
                                                 &destination, nullptr),
                      D3D_OK);
            // Several blocks and a part of one; then a run that leaves its stream part way
            // through a block, whose vertices before the first outside are still written.
            EXPECT_EQ(device->ProcessVertices(3, 0, 150, destination, outputLayout.p, 0), D3D_OK);
            // Starts at vertex 100 and asks for 120 where the stream holds 200, so the first
            // vertex outside is number 200, after 100 good ones.
            EXPECT_EQ(device->ProcessVertices(kVertices - 100, 0, 120, destination, outputLayout.p, 0),
                      D3DERR_INVALIDCALL);
            // The trailing space keeps a longer number such as 2000 from matching.
            EXPECT_NE(both->lastError.find("vertex 200 "), std::string::npos) << both->lastError;
        }
        // Reported inside the trace scope so that each failure names its layout, then cleared so
        // the next layout does not repeat it.
        for (const std::string& difference : both->differences) ADD_FAILURE() << difference;
        both->differences.clear();
    }
}

// The packed colour rounds every channel as lround(clamp(v, 0, 1) * 255): swept over the
// floats between 0 and 1 and around every half step, and at the values outside 0..1.
TEST(ProcessedVertexColour, RoundsEachChannelAsTheLibraryRoundsIt) {
    // lround takes halves away from zero: 0.5 scales to 127.5 and gives 128.
    auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    auto check = [&](float v) {
        // The value goes in as red and alpha with a fixed 0 and 1 between them, so a channel in
        // the wrong place or spilling into its neighbour also fails. For 0.5 the packed colour is
        // 0x808000FF.
        const uint32_t packed = KRPackVertexColour({v, 0.0f, 1.0f, v});
        const uint32_t expected = channel(v) << 24 | channel(v) << 16 | 0u << 8 | 255u;
        if (packed != expected) ADD_FAILURE() << "value " << v << " (bits " << std::bit_cast<uint32_t>(v) << ") packs "
                                              << packed << ", not " << expected;
        // The result lets the sweeps stop at their first failure instead of reporting thousands.
        return packed == expected;
    };
    for (float v : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), INFINITY,
                    -INFINITY, -0.0f, -1e-40f, 1e-40f, 1.5f, 1e30f, -2.0f})
        check(v);
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t half = std::bit_cast<uint32_t>((float(k) + 0.5f) / 255.0f);
        // Eight floats either side of each half step, where one unit in the last place can change
        // the rounded channel. The last half step, 255.5 / 255, lies above 1 and so tests the
        // clamp.
        for (uint32_t bits = half - 8; bits <= half + 8; ++bits)
            if (!check(std::bit_cast<float>(bits))) return;
    }
    // Rising bit patterns visit the floats from 0 to 1 in order. A step of 997 tries about 1.07
    // million of them, spread evenly over the exponents, so small values are covered as densely as
    // large ones.
    for (uint32_t bits = 0; bits <= std::bit_cast<uint32_t>(1.0f); bits += 997)
        if (!check(std::bit_cast<float>(bits))) return;
}

}  // namespace
