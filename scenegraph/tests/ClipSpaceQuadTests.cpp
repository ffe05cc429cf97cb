// The clip-space quad grid writes its vertices and indices into the render context's
// dynamic buffers and draws them on the software device.
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/BackBufferPixels.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "scenegraph/drawing/SGClipSpaceQuad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// Mirrors the quad's vertex layout so that buffer bytes can be copied straight into it: 3 position
// floats and 2 texture floats, 20 bytes. DrawnVertices compares this size with the quad's stride
// before copying.
struct sVertex {
    float x, y, z, u, v;
};

// Each test draws through a FakeDevice that wraps the software device and records indexed draws.
// The tests then look at the last recorded draw and lock the buffers it used, which shows both
// what was submitted and what was written.
class ClipSpaceQuadTest : public ::testing::Test {
protected:
    // Size of the real back buffer. It is separate from the 640 x 480 that SetUp puts in
    // context.targetSize, so a test that compares pixels has to set the target size to these
    // values.
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;
    static constexpr uint32_t kBufferBytes = 1u << 20;

    // The order matters: the device state is built on the fake, takes its starting values from the
    // wrapped device and is then handed back to the fake, all before any buffer is created or
    // drawn from.
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        fake = new FakeDevice(standIn.device);
        heldDevice = fake;
        state = new cDeviceState(fake, fake->caps);
        state->InitializeFromDevice(standIn.device);
        fake->deviceState = state.Get();
        MakeBuffers(kBufferBytes, kBufferBytes);
        context.device = fake;
        context.deviceState = state.Get();
        context.targetSize = {640, 480, 0};
        quad = new cSGClipSpaceQuad;
    }
    // Releases in dependency order: the quad and buffers first, then the state is returned to its
    // defaults and flushed while the device still exists, then the device objects, and the device
    // reference last. The check on state covers a SetUp that stopped at its first assertion, where
    // fake is still null.
    void TearDown() override {
        quad.Reset();
        vertexBuffers.clear();
        indexBuffers.clear();
        if (state) {
            state->ResetToDefaults(kStateAll);
            state->Flush(kStateAll);
            state->ReleaseDeviceObjects();
            fake->registry->ReleaseAll();
            fake->deviceState = nullptr;
            state.Reset();
        }
        heldDevice.Reset();
    }
    // Pair 0 is created for hardware vertex processing and pair 1 for software. The context gets
    // plain pointers while the vectors hold the references, so both are replaced together. Tests
    // call this again to get buffers of an exact byte size.
    void MakeBuffers(uint32_t vertexBytes, uint32_t indexBytes) {
        vertexBuffers.clear();
        indexBuffers.clear();
        for (uint32_t pair = 0; pair < 2; ++pair) {
            cKRAutoRef<cDynamicVertexBuffer> vertices = new cDynamicVertexBuffer;
            cKRAutoRef<cDynamicIndexBuffer> indices = new cDynamicIndexBuffer;
            ASSERT_TRUE(vertices->Create(fake, vertexBytes, pair == 0 ? kBufferUsageHardware : kBufferUsageSoftware));
            ASSERT_TRUE(indices->Create(fake, indexBytes, pair == 0 ? kBufferUsageHardware : kBufferUsageSoftware));
            context.vertexBuffers[pair] = vertices.Get();
            context.indexBuffers[pair] = indices.Get();
            vertexBuffers.push_back(vertices);
            indexBuffers.push_back(indices);
        }
    }
    // The vertices and indices of the last draw, read back from the pair's buffers.
    std::vector<sVertex> DrawnVertices(uint32_t pair = 0) {
        // Reads the most recent draw, so at least one draw must have been recorded. The vertices
        // start baseVertex * 20 bytes into the buffer.
        const FakeDevice::sIndexedDraw& draw = fake->indexedDraws.back();
        EXPECT_EQ(quad->GetStride(), sizeof(sVertex));
        std::vector<sVertex> out(draw.vertexCount);
        void* bytes = nullptr;
        IDirect3DVertexBuffer9* raw = vertexBuffers[pair]->GetD3DBuffer();
        EXPECT_EQ(raw->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(out.data(), static_cast<uint8_t*>(bytes) + size_t(draw.baseVertex) * sizeof(sVertex),
                    out.size() * sizeof(sVertex));
        raw->Unlock();
        return out;
    }
    std::vector<uint16_t> DrawnIndices(uint32_t pair = 0) {
        const FakeDevice::sIndexedDraw& draw = fake->indexedDraws.back();
        // Three indices per primitive holds because the quad draws triangle lists. startIndex
        // counts indices, not bytes, so the pointer is cast to uint16_t before it is added.
        std::vector<uint16_t> out(draw.primitiveCount * 3);
        void* bytes = nullptr;
        IDirect3DIndexBuffer9* raw = indexBuffers[pair]->GetD3DBuffer();
        EXPECT_EQ(raw->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(out.data(), static_cast<uint16_t*>(bytes) + draw.startIndex, out.size() * 2);
        raw->Unlock();
        return out;
    }
    // Checks both pairs, whichever one the draw would have used. The recorded draws are not
    // cleared between calls, so this can follow several refused draws but no successful one.
    void ExpectNothingDrawnAndUnlocked() {
        EXPECT_TRUE(fake->indexedDraws.empty());
        for (uint32_t pair = 0; pair < 2; ++pair) {
            EXPECT_EQ(vertexBuffers[pair]->GetLockCount(), 0);
            EXPECT_EQ(indexBuffers[pair]->GetLockCount(), 0);
        }
    }

    // Declared first and therefore destroyed last, after the members that refer to its device.
    StandInDirect3D standIn{kWidth, kHeight};
    // Plain pointer for reaching the fake's records; heldDevice holds the reference that keeps it
    // alive.
    FakeDevice* fake = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
    std::vector<cKRAutoRef<cDynamicVertexBuffer>> vertexBuffers;
    std::vector<cKRAutoRef<cDynamicIndexBuffer>> indexBuffers;
    cKRRenderContext context;
    cKRAutoRef<cSGClipSpaceQuad> quad;
};

TEST_F(ClipSpaceQuadTest, AnswersItsInterfaceAndDescribesOnePart) {
    cKRAutoRef<cIGeometryParts> parts;
    EXPECT_TRUE(quad->QueryInterface(cIGeometryParts::kIID, parts.ReceiveVoid()));
    EXPECT_EQ(parts.Get(), static_cast<cIGeometryParts*>(quad.Get()));
    cKRAutoRef<cIKRUnknown> unknown;
    EXPECT_TRUE(quad->QueryInterface(cIKRUnknown::kIID, unknown.ReceiveVoid()));
    EXPECT_FALSE(quad->QueryInterface(0x5ba38381, unknown.ReceiveVoid()));
    const sGeometryDescription* description = quad->GetDescription();
    EXPECT_EQ(description->partCount, 1u);
    EXPECT_EQ(description->boneCount, 0u);
    EXPECT_EQ(description->box.min, (Vector3f{-1000, -1000, -1000}));
    EXPECT_EQ(description->box.max, (Vector3f{1000, 1000, 1000}));
    const sGeometryPart* part = quad->GetPart(0);
    EXPECT_EQ(part->vertexSpan, 4u);
    EXPECT_EQ(part->primitiveCount, 1u);
    ASSERT_NE(part->vertexFormat, nullptr);
    EXPECT_EQ(part->vertexFormat, quad->GetVertexFormat());
    EXPECT_EQ(part->box, description->box);
    EXPECT_TRUE(quad->PrepareForDevice(true));
    EXPECT_EQ(quad->ProcessPartVertices(0, &context, nullptr, false), 0);
    // Position then texture coordinate, 20 bytes.
    sVertexElement element;
    part->vertexFormat->FindElement(&element, kComponentTc, 0);
    EXPECT_EQ(element.type, kElementFloat2);
    // Three position floats of 4 bytes come first, so the texture coordinate starts at byte 12.
    EXPECT_EQ(part->vertexFormat->GetElementOffset(kComponentTc, 0), 12u);
}

TEST_F(ClipSpaceQuadTest, DefaultQuadAt640x480) {
    ASSERT_TRUE(quad->Draw(&context, false));
    ASSERT_EQ(fake->indexedDraws.size(), 1u);
    const FakeDevice::sIndexedDraw& draw = fake->indexedDraws[0];
    EXPECT_EQ(draw.type, 3u);  // triangle list
    EXPECT_EQ(draw.vertexCount, 4u);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.minIndex, 0u);
    // Half a texel of the 640 x 480 target: 0.5 / 640 = 1 / 1280 and 0.5 / 480 = 1 / 960. Direct3D
    // 9 puts pixel centres on whole coordinates, and this offset lines them up with texel centres.
    const float hu = 1.0f / 1280, hv = 1.0f / 960;
    // The corners run bottom left, bottom right, top left, top right. v runs against y: the bottom
    // edge, y = -1, has v = 1 plus the offset.
    const std::vector<sVertex> expected = {
        {-1, -1, 0, hu, 1 + hv}, {1, -1, 0, 1 + hu, 1 + hv}, {-1, 1, 0, hu, hv}, {1, 1, 0, 1 + hu, hv}};
    const std::vector<sVertex> vertices = DrawnVertices();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(vertices[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(vertices[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(vertices[i].z, expected[i].z) << i;
        EXPECT_NEAR(vertices[i].u, expected[i].u, 1e-6) << i;
        EXPECT_NEAR(vertices[i].v, expected[i].v, 1e-6) << i;
    }
    // Two triangles that share the edge between vertices 1 and 2.
    EXPECT_EQ(DrawnIndices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

// Cells are numbered up each column before the next column starts: cell = column * rows + row,
// here 1 * 3 + 2 = 5. Each cell has its own 4 vertices and 6 indices, so 6 cells give 24 and 36.
TEST_F(ClipSpaceQuadTest, GridOfTwoColumnsAndThreeRows) {
    quad->Settings().columns = 2;
    quad->Settings().rows = 3;
    ASSERT_TRUE(quad->Draw(&context, false));
    const std::vector<sVertex> vertices = DrawnVertices();
    const std::vector<uint16_t> indices = DrawnIndices();
    ASSERT_EQ(vertices.size(), 24u);
    ASSERT_EQ(indices.size(), 36u);
    // Column 1, row 2 is cell 5: vertices 20 to 23, indices 30 to 35.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 30, indices.end()),
              (std::vector<uint16_t>{20, 21, 22, 22, 21, 23}));
    EXPECT_FLOAT_EQ(vertices[20].x, 0.0f);
    // A row is 2 / 3 high in clip space, so row 2 starts at -1 + 2 * 2 / 3 = 1 / 3 and ends at the
    // top edge.
    EXPECT_FLOAT_EQ(vertices[20].y, -1.0f + 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(vertices[23].x, 1.0f);
    EXPECT_FLOAT_EQ(vertices[23].y, 1.0f);
    EXPECT_NEAR(vertices[20].u, 0.5f + 1.0f / 1280, 1e-6);
    // The bottom of row 2 lies two thirds of the way up, and v falls with height: 1 - 2 / 3 = 1 /
    // 3, plus the half texel.
    EXPECT_NEAR(vertices[20].v, 1.0f / 3.0f + 1.0f / 960, 1e-6);
    EXPECT_NEAR(vertices[23].v, 1.0f / 960, 1e-6);
}

TEST_F(ClipSpaceQuadTest, CellCentreModeGivesEveryVertexItsCellCentre) {
    quad->Settings().columns = 2;
    quad->Settings().rows = 2;
    quad->Settings().cellCentre = true;
    context.targetSize = {0, 0, 0};  // no half-texel offset
    ASSERT_TRUE(quad->Draw(&context, false));
    const std::vector<sVertex> vertices = DrawnVertices();
    ASSERT_EQ(vertices.size(), 16u);
    for (uint32_t cell = 0; cell < 4; ++cell) {
        // Cells 0 and 1 are column 0, whose centre is (0 + 0.5) / 2 = 0.25. With two rows, an even
        // cell is the bottom row, and its centre has v = 1 - 0.25 = 0.75.
        const float u = cell < 2 ? 0.25f : 0.75f;
        const float v = cell % 2 == 0 ? 0.75f : 0.25f;
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(vertices[cell * 4 + k].u, u) << cell << " " << k;
            EXPECT_FLOAT_EQ(vertices[cell * 4 + k].v, v) << cell << " " << k;
        }
    }
}

TEST_F(ClipSpaceQuadTest, ZeroTargetSizeAddsNoHalfTexel) {
    context.targetSize = {0, 0, 0};
    ASSERT_TRUE(quad->Draw(&context, false));
    const std::vector<sVertex> vertices = DrawnVertices();
    // Exact comparison on purpose: a size of 0 has to skip the offset, since dividing by it would
    // give infinity.
    EXPECT_EQ(vertices[0].u, 0.0f);
    EXPECT_EQ(vertices[0].v, 1.0f);
    EXPECT_EQ(vertices[3].u, 1.0f);
    EXPECT_EQ(vertices[3].v, 0.0f);
}

TEST_F(ClipSpaceQuadTest, RefusedGridsDrawNothing) {
    struct sCase {
        float columns, rows;
    } cases[] = {{0, 1}, {1, 0}, {200, 100}, {1.5f, 2}, {-3, 2}, {std::nanf(""), 1}, {16385, 1}};
    for (const sCase& c : cases) {
        quad->Settings().columns = c.columns;
        quad->Settings().rows = c.rows;
        EXPECT_FALSE(quad->Draw(&context, false)) << c.columns << " x " << c.rows;
        ExpectNothingDrawnAndUnlocked();
    }
    // The largest grid needs 16,384 * 4 = 65,536 vertices of 20 bytes, or 1,310,720 bytes, which
    // is more than kBufferBytes. Its last index is 65,535, the highest a 16-bit index can hold.
    MakeBuffers(65536 * 20, 6 * 16384 * 2);
    quad->Settings().columns = 128;
    quad->Settings().rows = 128;  // 16,384 cells: the most 16-bit indices reach
    EXPECT_TRUE(quad->Draw(&context, false));
    EXPECT_EQ(DrawnIndices().back(), 65535);
}

TEST_F(ClipSpaceQuadTest, AFailedReserveDrawsNothingAndLeavesBothBuffersUnlocked) {
    MakeBuffers(4 * 20 - 1, kBufferBytes);  // one vertex short
    EXPECT_FALSE(quad->Draw(&context, false));
    ExpectNothingDrawnAndUnlocked();
    // Here the vertices fit but the six indices need 12 bytes and find 10, so a vertex lock taken
    // before the failure has to be undone.
    MakeBuffers(kBufferBytes, 6 * 2 - 2);  // one index short
    EXPECT_FALSE(quad->Draw(&context, false));
    ExpectNothingDrawnAndUnlocked();
    // Clears just the context's pointer. The vector still holds the buffer, so its lock count can
    // be read afterwards.
    context.vertexBuffers[1] = nullptr;
    EXPECT_FALSE(quad->Draw(&context, true));
    ExpectNothingDrawnAndUnlocked();
}

TEST_F(ClipSpaceQuadTest, SoftwareDrawsUseTheSecondaryPair) {
    EXPECT_EQ(quad->DrawPart(0, &context, false, false), 0);  // software processing
    // GetSize follows the bytes written, not the capacity: 80 bytes after one quad in a buffer
    // created with kBufferBytes. The untouched pair stays at 0.
    EXPECT_EQ(vertexBuffers[1]->GetSize(), 4u * 20);
    EXPECT_EQ(vertexBuffers[0]->GetSize(), 0u);
    EXPECT_EQ(DrawnIndices(1), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(quad->DrawPart(0, &context, true, false), 0);  // hardware processing
    EXPECT_EQ(vertexBuffers[0]->GetSize(), 4u * 20);
}


// Draws a texture of the same size as the back buffer over the whole target and expects each pixel
// to equal the texel at the same place. The standard fixes the output of mt19937, so the seed
// gives the same texels on every run.
TEST_F(ClipSpaceQuadTest, TheDefaultGridDrawsATextureTexelForTexel) {
    IDirect3DDevice9* d3d = standIn.device;
    std::mt19937 random(20261216);
    std::vector<uint32_t> texels(kWidth * kHeight);
    for (uint32_t& t : texels) t = 0xFF000000u | (random() & 0xFFFFFFu);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d3d->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Copies row by row because the locked pitch may be larger than the 256 bytes of a row.
    for (uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kWidth], kWidth * 4);
    texture->UnlockRect(0);

    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    d3d->SetRenderState(D3DRS_ZENABLE, 0);
    d3d->SetTexture(0, texture);
    // Bilinear sampling: a coordinate half a texel off would blend neighbours.
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The half-texel offset has to come from the real target, 1 / 128 and 1 / 96 here; the 640 x
    // 480 from SetUp would shift the samples off the texel centres.
    context.targetSize = {kWidth, kHeight, 0};
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    ASSERT_TRUE(quad->Draw(&context, true));
    d3d->EndScene();
    // Unbinds first, since the device holds its own reference to a bound texture and Release alone
    // would leave it alive.
    d3d->SetTexture(0, nullptr);
    texture->Release();

    const std::vector<uint32_t> pixels = ReadBackBufferPixels(d3d);
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Compares colour only, because the top byte of an X8R8G8B8 pixel carries no defined
        // value.
        if ((pixels[i] & 0xFFFFFFu) == (texels[i] & 0xFFFFFFu)) continue;
        // Details are printed for the first five mismatches; the check after the loop reports the
        // total.
        if (++wrong <= 5) ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": 0x" << std::hex << pixels[i]
                                        << " instead of 0x" << texels[i];
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
