// The geometry node on a device: its shared buffers, preparation and the failed flag, the
// draws through its parts compared with a direct draw of the same triangles on the
// stand-in device, and a buffer failure.
#include "framework/log/tests/MessageCapture.h"
#include "geometry/tests/NodeTestSupport.h"
#include "geometry/tests/GeometryDeviceDirectors.h"

#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/builders/IndexedMeshBuilder.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/BackBufferPixels.h"
#include "graphics/tests/CurrentDeviceEventSystem.h"
#include "graphics/tests/FakeDevice.h"
#include "math/Matrix4f.h"
#include "platform/Environment.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/tests/TempFolder.h"
#include "resdb/tests/PackedTestSupport.h"
#include "framework/com/KRResKeyFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace geomtest;
using namespace nodetest;
using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

namespace {

// The size also enters the pixel-to-clip matrix of the processed-vertex test, which must agree
// with the back buffer.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;

using EventSystem = CurrentDeviceEventSystem;


class GeometryNodeDeviceTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        static bool linked = false;
        if (!linked) {
            LinkGeometryDeviceDirectors();
            linked = true;
        }
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        // This counted pointer keeps the fake device alive for the whole test; the plain one
        // beside it is only for reaching its members.
        heldDevice = device;
        // The limits are set before the device state is constructed from the same caps.
        device->caps->limits = kBothProcessingLimits;
        state = new cDeviceState(device, device->caps);
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        system = new EventSystem;
        system->device = device;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        // Service lookups are cached. Dropping the cache once the event system is registered makes
        // the next lookup find this test's system and not one from an earlier test.
        KRResetCachedServices();
    }
    void TearDown() override {
        // The flag is global and outlives the fixture. It is cleared here as well as in the test
        // that sets it, because a failed ASSERT there would leave before its own reset.
        gFailIndexBuffers = false;
        // The order matters: registered objects and the state's device objects are released while
        // the device still exists, then the device lets go of the state, and only then are the
        // state and the device reference dropped. The cached services go before the base class
        // tears the framework down.
        device->registry->ReleaseAll();
        state->ReleaseDeviceObjects();
        device->deviceState = nullptr;
        state.Reset();
        heldDevice = nullptr;
        KRResetCachedServices();
        GeometryFixture::TearDown();
    }

    // A grid of cells x cells quads across clip space with a colour per vertex, built by an
    // indexed-mesh builder in the group "grid".
    cKRAutoRef<cGeometryNode> GridNode(int32_t cells) {
        // The calls follow the builder's order: the mesh is begun, all vertices are added, the
        // group is named, the polygons refer to the vertices by number, and the mesh is ended. The
        // builder is attached to the node beforehand, and callers use the node's parts without a
        // Rebuild of their own.
        auto node = NewNode();
        cKRAutoRef<cIGeometryBuilder> builder;
        EXPECT_TRUE(KRCreateInstance(cIndexedMeshBuilder::kCLSID, builder.Receive()));
        void* out = nullptr;
        EXPECT_TRUE(builder->QueryInterface(cIIndexedMeshBuilder::kIID, &out));
        auto* mesh = static_cast<cIIndexedMeshBuilder*>(out);
        builder->Release();  // the builder itself holds the object
        node->AddBuilder(builder);
        mesh->BeginMesh(false);
        // A row of cells needs one more vertex than it has cells: 4 cells give 5 x 5 = 25 vertices
        // and 16 quads.
        const int32_t side = cells + 1;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                // The grid spans -0.8 to 0.8 across and -0.7 to 0.7 up, which is 0.8 x 0.7 = 56
                // percent of the target. The grid test relies on this when it asks for more than
                // half of the pixels to be lit.
                mesh->AddPosition({-0.8f + 1.6f * float(x) / float(cells), -0.7f + 1.4f * float(y) / float(cells),
                                   0.5f});
                // Blue stays at 0.25 so that no covered pixel is black, not even at the corner
                // where red and green are 0. A pixel of 0 therefore means that nothing was drawn
                // there.
                const float rgba[] = {float(x) / float(cells), float(y) / float(cells), 0.25f, 1.0f};
                mesh->AddColor(rgba, 0);
            }
        }
        mesh->SetGroupName("grid");
        for (int32_t y = 0; y < cells; ++y) {
            for (int32_t x = 0; x < cells; ++x) {
                const int32_t v = y * side + x;
                // The corners go round the cell. With 4 cells a side is 5, so the cell at x 1, y 1
                // starts at vertex 6 and has the corners 6, 7, 12 and 11.
                const int32_t quad[] = {v, v + 1, v + side + 1, v + side};
                mesh->BeginPolygon();
                mesh->AddIndices(0x01 | 0x40, 4, quad, 0);
                mesh->EndPolygon();
            }
        }
        mesh->EndMesh();
        return node;
    }

    void BeginFrame() {
        IDirect3DDevice9* d3d = standIn.device;
        // Clears to opaque black; once EndFrame has dropped the alpha, an untouched pixel reads as
        // 0.
        ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d->SetRenderState(D3DRS_LIGHTING, 0);
        // The first texture stage passes the interpolated vertex colour through unchanged, so a
        // frame depends on positions and colours alone and needs no texture.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    }

    // The back buffer's pixels, 0x00RRGGBB, row by row.
    std::vector<uint32_t> EndFrame() {
        EXPECT_EQ(standIn.device->EndScene(), D3D_OK);
        std::vector<uint32_t> out = ReadBackBufferPixels(standIn.device);
        // Alpha is masked out so that two frames are compared by colour only, and so that the
        // cleared 0xFF000000 counts as unlit.
        for (uint32_t& p : out) p &= 0x00FFFFFF;
        return out;
    }

    // Draws every triangle group of the container straight from its values (positions and
    // colours read through the list's value ranges) with the stand-in's own call.
    void DrawDirect(cIGeometryDataContainer* container) {
        // Must match the vertex format committed below: three floats and one packed colour make 12
        // + 4 = 16 bytes. The stride check further down stops the draw if the two ever differ.
        struct sVertex {
            float x, y, z;
            uint32_t colour;
        };
        cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
        // A format is collected between BeginFormat and CommitFormat on the shared registry, so no
        // other format may be started in between.
        registry->BeginFormat();
        registry->AddElement(0, kElementFloat3, kComponentPos, 0);
        registry->AddElement(0, kElementARGB, kComponentCol, 0);
        cKRAutoRef<cIVertexFormat> format;
        registry->CommitFormat(format.Receive());
        cKRAutoRef<cIVertexDeclaration> declaration;
        // A failed ASSERT in this helper leaves only the helper. The calling test goes on, with
        // the failure recorded and perhaps nothing drawn.
        ASSERT_TRUE(GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
        ASSERT_EQ(format->GetStreamStride(0), sizeof(sVertex));
        standIn.device->SetVertexDeclaration(declaration->GetD3DDeclaration());
        for (uint32_t g = 0; g < container->GetGroupCount(); ++g) {
            sGeometryGroupInfo group;
            container->GetGroup(&group, g);
            // Groups of other primitive types are passed over, so a container holding them would
            // not be drawn whole by this reference.
            if (group.primitiveType != kGeometryTriangleList) continue;
            sGeometryListInfo list;
            container->GetElementList(&list, group.elementList);
            // The search asks for the component and the value format together, and a negative
            // result means the list has no such element. That is checked before the number is
            // turned into an unsigned index.
            const int32_t pos = FindVertexElementIndex(container, group.elementList, kComponentPos, 0, kGeometryFloat3);
            const int32_t col = FindVertexElementIndex(container, group.elementList, kComponentCol, 0, kGeometryPacked);
            ASSERT_GE(pos, 0);
            ASSERT_GE(col, 0);
            cGeometryVector3Range positions;
            cGeometryPackedRange colours;
            GetElementVector3Range(&positions, container, group.elementList, uint32_t(pos));
            GetElementPackedRange(&colours, container, group.elementList, uint32_t(col));
            const std::vector<Vector3f> p = Walk(positions);
            const std::vector<uint32_t> c = Walk(colours);
            // The loop below reads one position for each vertex of the list, so a shorter range
            // has to stop here.
            ASSERT_EQ(p.size(), list.vertexCount);
            std::vector<sVertex> vertices;
            for (uint32_t v = 0; v < list.vertexCount; ++v) vertices.push_back({p[v].x, p[v].y, p[v].z, c[v]});
            cGeometryIndexRange indexRange;
            container->GetGroupVertexIndices(&indexRange, g);
            const std::vector<uint16_t> indices = Walk(indexRange);
            // This call takes vertices and indices straight from memory, so none of the node's
            // buffers, base vertices or relative indices can affect the reference picture. The
            // group's indices count from the start of its list, which is why the base is 0 and the
            // whole list is passed; three indices make a triangle.
            ASSERT_EQ(standIn.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, list.vertexCount,
                                                             uint32_t(indices.size() / 3), indices.data(),
                                                             D3DFMT_INDEX16, vertices.data(), sizeof(sVertex)),
                      D3D_OK);
        }
    }

    // Both vertex buffer slots get the same buffer. Tests that draw only from the node's own
    // buffers pass null.
    cKRRenderContext Context(cIDynamicVertexBuffer* buffer) {
        cKRRenderContext context;
        context.device = device;
        context.deviceState = state;
        context.vertexBuffers = {buffer, buffer};
        return context;
    }

    // Declared first so that it is constructed before the other members and destroyed after them:
    // the fake device and the state both refer to the Direct3D device it owns.
    StandInDirect3D standIn{kWidth, kHeight};
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
    EventSystem* system = nullptr;
};

// The same grid is drawn three times: once as the reference, then through DrawPart with each value
// of its last argument. Both ways must give the reference's exact pixels.
TEST_F(GeometryNodeDeviceTest, AGridDrawsThroughItsPartsAsADirectDrawOfItsTriangles) {
    auto node = GridNode(4);
    ASSERT_EQ(node->CountPartsNamed("grid"), 1u);
    cKRAutoRef<cIGeometryDataContainer> container;
    ASSERT_TRUE(node->GetGeometryDataContainer(container.Receive()));

    BeginFrame();
    DrawDirect(container);
    const std::vector<uint32_t> direct = EndFrame();
    const size_t lit = size_t(std::count_if(direct.begin(), direct.end(), [](uint32_t p) { return p != 0; }));
    // Guards the comparisons that follow: two frames in which nothing was drawn would be equal as
    // well.
    ASSERT_GT(lit, direct.size() / 2);

    cKRRenderContext context = Context(nullptr);
    cIGeometryParts* parts = node->GetGeometryParts();
    BeginFrame();
    // Every part is drawn into one frame, since the reference also shows the whole container.
    // Results below zero are failures in the Direct3D manner.
    for (uint32_t part = 0; part < parts->GetDescription()->partCount; ++part)
        EXPECT_GE(parts->DrawPart(part, &context, false, false), 0);
    EXPECT_EQ(EndFrame(), direct);

    BeginFrame();
    for (uint32_t part = 0; part < parts->GetDescription()->partCount; ++part)
        EXPECT_GE(parts->DrawPart(part, &context, false, true), 0);
    EXPECT_EQ(EndFrame(), direct);
}

// The vertices of each part are first processed into a dynamic buffer, then drawn from the
// position where ProcessPartVertices put them. Nothing may change on screen against the direct
// draw, so the processing and the way back to clip space must cancel out exactly.
TEST_F(GeometryNodeDeviceTest, AGridDrawsThroughProcessedVerticesAsADirectDraw) {
    auto node = GridNode(3);
    cKRAutoRef<cIGeometryDataContainer> container;
    ASSERT_TRUE(node->GetGeometryDataContainer(container.Receive()));
    BeginFrame();
    DrawDirect(container);
    const std::vector<uint32_t> direct = EndFrame();

    // The processed vertices are in pixels: the output format's four-float position goes
    // back to clip space through the projection when they are drawn.
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    registry->AddElement(0, kElementFloat4, kComponentPos, 0);
    registry->AddElement(0, kElementARGB, kComponentCol, 0);
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    cKRAutoRef<cIVertexDeclaration> output;
    ASSERT_TRUE(GetVertexDeclarationTable()->CreateDeclaration(device, format, output.Receive()));
    cKRAutoRef<cIDynamicVertexBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cDynamicVertexBuffer::kCLSID, buffer.Receive()));
    // The output format takes 16 + 4 = 20 bytes a vertex, so 64 KB leaves ample room for this
    // grid.
    ASSERT_TRUE(buffer->Create(device, 64 * 1024, kBufferUsageSoftware));
    cKRRenderContext context = Context(buffer);

    cIGeometryParts* parts = node->GetGeometryParts();
    BeginFrame();
    for (uint32_t part = 0; part < parts->GetDescription()->partCount; ++part) {
        // Returns the first vertex of the part in the dynamic buffer, or a negative number when
        // nothing was processed. The draw below needs this number to find the vertices again.
        const int32_t first = parts->ProcessPartVertices(part, &context, output, false);
        ASSERT_GE(first, 0);
        // Maps pixels to clip space: x from 0 to 64 becomes -1 to 1, and y from 0 to 32 becomes 1
        // to -1, since rows count downwards. Pixel (16, 8), for instance, goes to 16 x 2/64 - 1 =
        // -0.5 and 1 - 8 x 2/32 = 0.5.
        Matrix4f toClip = Matrix4f::Identity();
        toClip.At(0, 0) = 2.0f / kWidth;
        toClip.At(1, 1) = -2.0f / kHeight;
        toClip.At(0, 3) = -1.0f;  // column vectors: the translation is the fourth column
        toClip.At(1, 3) = 1.0f;
        state->SetProjectionTransform(toClip);
        EXPECT_EQ(parts->DrawProcessedPart(part, &context, first), D3D_OK);
        // The projection goes back to identity before the next part is processed; otherwise that
        // part's vertices would pass through the pixel mapping on their way into the buffer.
        state->SetProjectionTransform(Matrix4f::Identity());
    }
    const std::vector<uint32_t> processed = EndFrame();
    EXPECT_EQ(processed, direct) << std::count_if(processed.begin(), processed.end(), [](uint32_t p) { return p; });

    // A buffer too small for the part's vertices: nothing is processed.
    cKRAutoRef<cIDynamicVertexBuffer> small;
    ASSERT_TRUE(KRCreateInstance(cDynamicVertexBuffer::kCLSID, small.Receive()));
    // 20 bytes hold exactly one vertex of the output format, fewer than a part of the grid needs.
    ASSERT_TRUE(small->Create(device, 20, kBufferUsageSoftware));
    cKRRenderContext tight = Context(small);
    EXPECT_EQ(parts->ProcessPartVertices(0, &tight, output, false), -1);
}

// Two lists with different strides share the stream buffers. A draw addresses vertices by number,
// so each list must start at a multiple of its own stride, and the test checks the resulting
// sizes, bases, relative indices and boxes.
TEST_F(GeometryNodeDeviceTest, BuffersHoldTheListsAtWholeVertexBases) {
    auto node = NewNode();
    ContainerMaker maker;
    using namespace nGeometryElement;
    const uint32_t a = maker.AddList(3, {Pos(3), {kNormal, kGeometryFloat3, Repeated(3, {0, 0, 1}), {}},
                                         {kTexCoord, kGeometryFloat2, Repeated(3, {0.5f, 0.5f}), {}}});
    const uint32_t b = maker.AddList(2, {Pos(2), {kTexCoord, kGeometryFloat2, Repeated(2, {0, 1}), {}},
                                         {kBlendIndices, kGeometryPacked, {}, {0x01020304, 0}},
                                         {kWeights, kGeometryFloat1, {0.25f, 1.0f}, {}}});
    maker.AddGroup(kGeometryTriangleList, "a", a, {2, 1, 2});
    maker.AddGroup(kGeometryLineList, "b", b, {1, 0});
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    const sGeometryNodeData& data = node->GetData();
    ASSERT_TRUE(data.stream0Buffer);
    ASSERT_TRUE(data.stream1Buffer);
    // Stream 0: 96 bytes, raised to 100, then 2 x 20; stream 1: raised to 5 x 8, then 2 x 8.
    EXPECT_EQ(data.stream0Buffer->GetSize(), 140u);
    // One base vertex serves both streams of a list. List b starts at 100 / 20 = 5 in stream 0, so
    // its data in stream 1 must start at vertex 5 too, although list a puts nothing there.
    EXPECT_EQ(data.stream1Buffer->GetSize(), 56u);
    // Both parts share one index buffer: 3 + 2 indices of two bytes each.
    EXPECT_EQ(data.indexBuffer->GetSize(), 10u);
    const auto* s1 = static_cast<const uint8_t*>(data.stream1Buffer->Lock(false, 0, 0));
    uint32_t blend = 0;
    float weight = 0;
    // The weight first, then the blend indices (the device's element order).
    std::memcpy(&blend, s1 + 5 * 8 + 4, 4);
    // Vertex 6 is list b's second vertex, whose weight is 1.0; the blend indices above were read
    // from its first one, vertex 5, behind the four bytes of the weight.
    std::memcpy(&weight, s1 + 6 * 8, 4);
    data.stream1Buffer->Unlock();
    EXPECT_EQ(blend, 0x01020304u);
    EXPECT_EQ(weight, 1.0f);
    // Indices are relative to each part's smallest vertex.
    const auto* indices = static_cast<const uint16_t*>(data.indexBuffer->Lock(false, 0, 0));
    // Part a's 2, 1, 2 less its smallest index 1 gives 1, 0, 1. Part b already starts at 0 and
    // keeps 1, 0.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 5), (std::vector<uint16_t>{1, 0, 1, 1, 0}));
    data.indexBuffer->Unlock();
    // The base makes up for what was taken off the indices: list a starts at 0 and its part's
    // smallest index is 1, giving 1. For part b it is 5 + 0.
    EXPECT_EQ(data.description.parts[0].baseVertex, 1u);
    EXPECT_EQ(data.description.parts[1].baseVertex, 5u);
    // Boxes from the positions: (1, 1, 0.5) and (2, 0, 0.5) for part a.
    EXPECT_EQ(data.description.parts[0].box, (cKRBoundingBox{{1, 0, 0.5f}, {2, 1, 0.5f}}));
    // The whole box reaches back to x 0, where part b's vertex 0 lies, although part a's own box
    // starts at x 1.
    EXPECT_EQ(data.description.box, (cKRBoundingBox{{0, 0, 0.5f}, {2, 1, 0.5f}}));
}

// A stream buffer's bytes, read through a lock.
std::vector<uint8_t> BufferBytes(cIBuffer* buffer) {
    // The bytes are copied out before the unlock, so the result stays usable when the buffer is
    // locked, refilled or released later.
    const auto* bytes = static_cast<const uint8_t*>(buffer->Lock(false, 0, 0));
    std::vector<uint8_t> copy(bytes, bytes + buffer->GetSize());
    buffer->Unlock();
    return copy;
}

// Overwrites the whole buffer with a pattern, so that any byte a later rebuild leaves alone, gaps
// between lists included, shows up in a comparison with a newly made buffer.
void Scribble(cIBuffer* buffer) {
    std::memset(buffer->Lock(true, 0, 0), 0xA5, buffer->GetSize());
    buffer->Unlock();
}

// One node is built once to give the reference bytes. A second one over the same container has its
// buffers scribbled over and is rebuilt, which must reuse those buffers and still end with the
// same bytes.
TEST_F(GeometryNodeDeviceTest, ARebuildRefillsItsOwnBuffersToTheBytesOfNewOnes) {
    ContainerMaker maker;
    using namespace nGeometryElement;
    // Whole-vertex rounding leaves bytes between the lists in both streams.
    const uint32_t a = maker.AddList(3, {Pos(3), {kNormal, kGeometryFloat3, Repeated(3, {0, 0, 1}), {}},
                                         {kTexCoord, kGeometryFloat2, Repeated(3, {0.5f, 0.5f}), {}}});
    // A second texture set of usage 0: a component no element fills.
    const uint32_t b = maker.AddList(2, {Pos(2), {kTexCoord, kGeometryFloat2, Repeated(2, {0, 1}), {}},
                                         {kTexCoord, kGeometryFloat2, Repeated(2, {1, 0}), {}},
                                         {kBlendIndices, kGeometryPacked, {}, {0x01020304, 0}},
                                         {kWeights, kGeometryFloat1, {0.25f, 1.0f}, {}}});
    maker.AddGroup(kGeometryTriangleList, "a", a, {2, 1, 2});
    maker.AddGroup(kGeometryLineList, "b", b, {1, 0});
    auto fresh = NewNode();
    fresh->SetGeometryDataContainer(maker.container);
    fresh->Rebuild();
    // Of two elements of one component the later one's values stand.
    const sGeometryStreamLayout& layoutB = fresh->GetData().description.streamLayouts[b];
    cIVertexFormat* formatB = layoutB.vertexFormat.Get();
    const std::vector<uint8_t> freshBytes = BufferBytes(fresh->GetData().stream0Buffer.Get());
    for (uint32_t v = 0; v < 2; ++v) {
        float uv[2];
        std::memcpy(uv, &freshBytes[(layoutB.baseVertex + v) * formatB->GetStreamStride(0) +
                                    formatB->GetElementOffsetInStream(0, kTexCoord, 0)], sizeof uv);
        EXPECT_EQ(uv[0], 1.0f);
        EXPECT_EQ(uv[1], 0.0f);
    }
    auto node = NewNode();
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    // Plain pointers on purpose: a counted pointer would be another holder of the buffer, and the
    // rebuild would then make a new one, as the last part of this test shows.
    cIVertexBuffer* stream0 = node->GetData().stream0Buffer.Get();
    cIVertexBuffer* stream1 = node->GetData().stream1Buffer.Get();
    cIIndexBuffer* indices = node->GetData().indexBuffer.Get();
    ASSERT_TRUE(stream0 && stream1 && indices);
    Scribble(stream0);
    Scribble(stream1);
    Scribble(indices);
    node->Rebuild();
    // The same buffers, every byte as a new buffer's.
    EXPECT_EQ(node->GetData().stream0Buffer.Get(), stream0);
    EXPECT_EQ(node->GetData().stream1Buffer.Get(), stream1);
    EXPECT_EQ(node->GetData().indexBuffer.Get(), indices);
    EXPECT_EQ(BufferBytes(stream0), BufferBytes(fresh->GetData().stream0Buffer.Get()));
    EXPECT_EQ(BufferBytes(stream1), BufferBytes(fresh->GetData().stream1Buffer.Get()));
    EXPECT_EQ(BufferBytes(indices), BufferBytes(fresh->GetData().indexBuffer.Get()));
    // A buffer someone else holds keeps its bytes: the rebuild makes another.
    cKRAutoRef<cIVertexBuffer> held(stream0);
    node->Rebuild();
    // The extra reference keeps the old buffer alive, so its address cannot be given to the new
    // one and comparing the pointers is meaningful. Stream 1 has no other holder and is kept.
    EXPECT_NE(node->GetData().stream0Buffer.Get(), stream0);
    EXPECT_EQ(node->GetData().stream1Buffer.Get(), stream1);
    EXPECT_EQ(BufferBytes(node->GetData().stream0Buffer.Get()), BufferBytes(fresh->GetData().stream0Buffer.Get()));
}

// The bytes a list's vertices should hold, value by value: for each vertex every element
// in list order writes its value (zeros past its values) into its component, and bytes no
// element writes are zero.
std::vector<uint8_t> ExpectedListBytes(const std::vector<sElement>& elements, const sGeometryStreamLayout& layout,
                                       uint32_t stream) {
    // Works out the bytes plainly, one element and one vertex at a time, to have something
    // independent to hold the node's fill against. It covers only the list's own vertices, counted
    // from 0; the caller adds the base vertex.
    cIVertexFormat* format = layout.vertexFormat.Get();
    const uint32_t stride = format->GetStreamStride(stream);
    std::vector<uint8_t> bytes(uint64_t(stride) * layout.vertexCount, 0);
    for (const sElement& element : elements) {
        sVertexElement component;
        format->FindElement(&component, element.id, element.usage);
        const uint32_t size = GeometryValueSize(element.format);
        // An element adds nothing to this stream if the format has no component for it, if the
        // component lies in the other stream, or if the component's size differs from that of the
        // element's values.
        if (component.type == kElementNone || component.stream != stream || GetVertexElementSize(component.type) != size)
            continue;
        const uint32_t offset = format->GetElementOffsetInStream(stream, element.id, element.usage);
        // An element must carry either floats or words, not both: each copy below takes the full
        // size from its one source.
        std::vector<uint8_t> data(element.floats.size() * 4 + element.words.size() * 4);
        if (!element.floats.empty()) std::memcpy(data.data(), element.floats.data(), data.size());
        if (!element.words.empty()) std::memcpy(data.data(), element.words.data(), data.size());
        for (uint32_t v = 0; v < layout.vertexCount; ++v) {
            uint8_t* out = &bytes[uint64_t(v) * stride + offset];
            // A value counts only if it is there in full. With 7 vertices and 4 normals of 12
            // bytes, vertex 3 ends at byte 48 of 48 and is copied, while vertex 4 would end at 60
            // and gets zeros. Those zeros also replace what an earlier element wrote into the same
            // component.
            if ((uint64_t(v) + 1) * size <= data.size()) std::memcpy(out, &data[uint64_t(v) * size], size);
            else std::memset(out, 0, size);
        }
    }
    return bytes;
}

// Lists of many layouts (both streams, two elements of one component, a list with fewer
// values than vertices) and vertex counts across the fill's blocks and runs: each list's
// vertices hold, byte for byte, its values in its components, in new buffers and in kept
// ones that held other bytes.
TEST_F(GeometryNodeDeviceTest, ListsHoldTheirValuesComponentByComponent) {
    using namespace nGeometryElement;
    // A fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937 random(119);
    const auto values = [&](uint32_t count, uint32_t floats) {
        std::vector<float> out(uint64_t(count) * floats);
        // Gives -125 to 125 in steps of an eighth, all of which a float holds exactly.
        for (float& f : out) f = float(int32_t(random() % 2001) - 1000) / 8.0f;
        return out;
    };
    const auto words = [&](uint32_t count) {
        std::vector<uint32_t> out(count);
        for (uint32_t& w : out) w = uint32_t(random());
        return out;
    };
    const auto layouts = [&](uint32_t n) -> std::vector<std::vector<sElement>> {
        return {
            {Pos(n), {kNormal, kGeometryFloat3, values(n, 3), {}}, {kTexCoord, kGeometryFloat2, values(n, 2), {}},
             {kColour, kGeometryPacked, {}, words(n)}},
            {{kColour, kGeometryPacked, {}, words(n)}, {kTexCoord, kGeometryFloat2, values(n, 2), {}}, Pos(n),
             {kTexCoord, kGeometryFloat2, values(n, 2), {}, 1}},
            {Pos(n), {kTangent, kGeometryFloat3, values(n, 3), {}}, {kBinormal, kGeometryFloat3, values(n, 3), {}},
             {kNormal, kGeometryFloat3, values(n, 3), {}}, {kNormal, kGeometryFloat3, values(n, 3), {}}},
            {Pos(n), {kTexCoord, kGeometryFloat2, values(n, 2), {}}, {kWeights, kGeometryFloat1, values(n, 1), {}},
             {kBlendIndices, kGeometryPacked, {}, words(n)}, {kPositionDelta, kGeometryFloat3, values(n, 3), {}},
             {kNormalDelta, kGeometryFloat3, values(n, 3), {}}},
            {Pos(n), {kNormal, kGeometryFloat3, values(n > 3 ? n - 3 : 0, 3), {}},
             {kTexCoord, kGeometryFloat2, values(n / 2, 2), {}}},
        };
    };
    // The small counts reach the edges of the last layout: for 1 vertex there are no normals and,
    // as 1 / 2 is 0, no texture coordinates, so everything behind the position must be zero. For 5
    // vertices there are two of each.
    for (uint32_t vertices : {1u, 2u, 5u, 7u, 256u, 301u, 1029u}) {
        SCOPED_TRACE(vertices);
        ContainerMaker maker;
        const std::vector<std::vector<sElement>> lists = layouts(vertices);
        for (const auto& elements : lists) {
            const uint32_t list = maker.AddList(vertices, elements);
            // One group per list is enough, since only the vertices are checked. Index 0 exists in
            // every list, even in those of a single vertex.
            maker.AddGroup(kGeometryTriangleList, "g", list, {0, 0, 0});
        }
        auto node = NewNode();
        node->SetGeometryDataContainer(maker.container);
        // Fetches the node's data and copies the buffers anew on each call, because a rebuild may
        // have changed either. A failed ASSERT leaves only this lambda, so the second check still
        // runs after a failed first one.
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const sGeometryNodeData& data = node->GetData();
            ASSERT_TRUE(data.stream0Buffer && data.stream1Buffer);
            const std::vector<uint8_t> streams[2] = {BufferBytes(data.stream0Buffer.Get()),
                                                     BufferBytes(data.stream1Buffer.Get())};
            for (uint32_t l = 0; l < lists.size(); ++l) {
                const sGeometryStreamLayout& layout = data.description.streamLayouts[l];
                ASSERT_TRUE(layout.vertexFormat) << "list " << l;
                for (uint32_t stream = 0; stream < 2; ++stream) {
                    const uint32_t stride = layout.vertexFormat->GetStreamStride(stream);
                    const std::vector<uint8_t> expected = ExpectedListBytes(lists[l], layout, stream);
                    // The list's base vertex is the same for both streams, but each stream has its
                    // own stride and so its own starting byte. A stream the list does not use has
                    // stride 0 and nothing to compare.
                    const uint64_t begin = uint64_t(layout.baseVertex) * stride;
                    // The comparison below reads as many bytes as are expected without looking for
                    // the buffer's end, so the range is checked first.
                    ASSERT_LE(begin + expected.size(), streams[stream].size());
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), streams[stream].begin() + begin))
                        << "list " << l << " stream " << stream;
                }
            }
        };
        node->Rebuild();
        check("new buffers");
        // Stale bytes go in before the second rebuild, so that a component the fill forgot to
        // write or to zero cannot pass on what the first rebuild left there.
        Scribble(node->GetData().stream0Buffer.Get());
        Scribble(node->GetData().stream1Buffer.Get());
        node->Rebuild();
        check("kept buffers");
    }
}

// The box of a group's positions grown point by point in index order (all zeros when empty
// on an axis), as every part's box must be.
cKRBoundingBox BoxInIndexOrder(const std::vector<float>& positions, const std::vector<uint16_t>& indices) {
    cKRBoundingBox box = cKRBoundingBox::Empty();
    // The order of the points matters: 0 and -0 compare equal, so which of them stays as an
    // extreme depends on which one was met first or last.
    for (uint16_t index : indices) box.ExtendByPoint({positions[3 * index], positions[3 * index + 1], positions[3 * index + 2]});
    // A box that was not extended on some axis still has its largest value below its smallest
    // there. If a NaN does this to a single axis, the whole box becomes zeros and not just that
    // axis.
    if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) box = cKRBoundingBox{};
    return box;
}

// Part boxes the fill's list box may stand for (indices that reach every vertex, first in
// vertex order) and those it must not (a vertex skipped or unused, another order, several
// groups over one list), with 0 and -0 at the extremes, NaNs and a list the fill writes
// without taking a box: each is the box grown in index order, bit for bit.
TEST_F(GeometryNodeDeviceTest, PartBoxesAreGrownInIndexOrder) {
    using namespace nGeometryElement;
    const float nan = std::nanf("");
    // Vertex 2 holds the smallest x, vertex 5 the largest, vertex 0 the largest z.
    const std::vector<float> six = {0, 0, 7, 1, 1, 2, -5, 2, 1, 3, 3, 4, 2, -4, 3, 9, 1, 2};
    // 0 and -0 taking turns in every axis.
    const std::vector<float> zeros = {-0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f, 0, 0, 0, -0.0f, -0.0f, -0.0f};
    // Each row pairs positions with index groups that do or do not allow the shortcut. In "the
    // extreme vertex unused" the indices stop at vertex 4, so the largest x must be 3; a box taken
    // over the whole list would wrongly give vertex 5's 9.
    const struct {
        const char* what;
        std::vector<float> positions;
        std::vector<std::vector<uint16_t>> groups;
        bool plainFill = true;  // false: a layout the fill writes element by element
    } cases[] = {
        {"every vertex in order", six, {{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}}},
        {"a skipped vertex inside the range", six, {{0, 1, 3, 1, 3, 4, 3, 4, 5}}},
        {"the extreme vertex unused", six, {{0, 1, 2, 1, 2, 3, 2, 3, 4}}},
        {"the first vertex unused", six, {{1, 2, 3, 2, 3, 4, 3, 4, 5}}},
        {"every vertex in another order", six, {{0, 2, 1, 1, 2, 3, 5, 3, 4}}},
        {"every vertex, the first index not the smallest", six, {{1, 0, 2, 2, 3, 4, 4, 5, 3}}},
        {"groups sharing the list", six, {{0, 1, 2, 2, 3, 4, 4, 5, 0}, {0, 1, 2}, {5, 4, 3, 2, 1, 0}}},
        {"0 and -0 in order", zeros, {{0, 1, 2, 1, 2, 3, 2, 3, 4}}},
        {"0 and -0 in another order", zeros, {{0, 2, 1, 1, 2, 3, 2, 3, 4}}},
        {"one vertex", {-0.0f, 0, nan}, {{0, 0, 0}}},
        {"a degenerate triangle", six, {{0, 0, 0}}},
        {"NaNs", {nan, 1, 2, 3, nan, 0, -0.0f, 0, nan, 0, -1, 0}, {{0, 1, 2, 1, 2, 3}}},
        {"a layout without the list box", six, {{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}}, false},
    };
    // Builds a node with one list and one part per group, then compares each part's box with the
    // one grown by BoxInIndexOrder.
    const auto check = [&](const char* what, const std::vector<float>& positions,
                           const std::vector<std::vector<uint16_t>>& groups, bool plainFill) {
        SCOPED_TRACE(what);
        const uint32_t n = uint32_t(positions.size() / 3);
        ContainerMaker maker;
        std::vector<sElement> elements = {{kPosition, kGeometryFloat3, positions, {}}};
        // Two texture sets after the position: no fill of whole vertices knows the layout.
        if (!plainFill)
            elements.insert(elements.end(), {{kTexCoord, kGeometryFloat2, Repeated(n, {0, 1}), {}},
                                             {kTexCoord, kGeometryFloat2, Repeated(n, {1, 0}), {}, 1}});
        const uint32_t list = maker.AddList(n, elements);
        for (const auto& indices : groups) maker.AddGroup(kGeometryTriangleList, "g", list, indices);
        auto node = NewNode();
        node->SetGeometryDataContainer(maker.container);
        node->Rebuild();
        const sGeometryNodeData& data = node->GetData();
        ASSERT_EQ(data.description.parts.size(), groups.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            const cKRBoundingBox expected = BoxInIndexOrder(positions, groups[g]);
            const cKRBoundingBox& box = data.description.parts[g].box;
            // Compared as bytes because == takes 0 and -0 for equal, and it is just the sign of a
            // zero that tells one order of growing from another.
            EXPECT_EQ(std::memcmp(&box, &expected, sizeof box), 0)
                << "group " << g << ": min " << box.min.x << " " << box.min.y << " " << box.min.z << " ("
                << std::signbit(box.min.z) << ") expected " << expected.min.x << " " << expected.min.y << " "
                << expected.min.z << " (" << std::signbit(expected.min.z) << ")";
        }
    };
    for (const auto& c : cases) check(c.what, c.positions, c.groups, c.plainFill);
    // Longer lists in first-use order from few values, so that the fill's running boxes end
    // on 0 and -0 of one axis, now and then with a vertex skipped or left unused.
    const float values[] = {-1.0f, -0.0f, 0.0f, 1.0f, nan};
    std::mt19937 random(137);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = 3 + random() % 60;
        std::vector<float> positions(3 * n);
        for (float& f : positions) f = values[random() % std::size(values)];
        std::vector<uint16_t> indices{0};
        uint32_t largest = 0;
        // Goes on until every vertex has been used and the indices make whole triangles. For 3
        // vertices it cannot stop before index 2 has come up and the count is a multiple of 3.
        while (largest + 1 < n || indices.size() % 3) {
            // About one time in three the next unused vertex, otherwise one already seen. No index
            // is ever more than one past the largest before it, which is what first-use order
            // means.
            const uint32_t next = random() % 3 == 0 && largest + 1 < n ? largest + 1 : random() % (largest + 1);
            indices.push_back(uint16_t(next));
            largest = std::max(largest, next);
        }
        // Puts the last vertex at a random place, mostly too early, which breaks the first-use
        // order while the range of the indices stays the same.
        if (round % 4 == 1) indices[random() % indices.size()] = uint16_t(n - 1);
        // Here the last vertex is replaced by vertex 0 throughout, so it belongs to the list but
        // not to the part, and its position must not enter the box.
        if (round % 4 == 2) std::replace(indices.begin(), indices.end(), uint16_t(n - 1), uint16_t(0));
        // Every eighth round takes the layout that is written element by element, so that path
        // meets the random data too.
        check("grown", positions, {indices}, round % 8 != 7);
    }
}

// Follows one node through a missing device, the failed flag, the event that clears it, and a
// preparation that succeeds once the caps offer a hardware path.
TEST_F(GeometryNodeDeviceTest, PreparationFailsWithoutADeviceUntilADeviceEvent) {
    // The device is taken away before the node is built, and the cached lookups are dropped so
    // that the node cannot still find it.
    system->device = nullptr;
    KRResetCachedServices();
    auto node = GridNode(2);
    EXPECT_FALSE(node->GetData().stream0Buffer);
    // Without a device the two arguments part ways: false still succeeds, while true fails and
    // sets the flag.
    EXPECT_TRUE(node->PrepareForDevice(false));
    EXPECT_FALSE(node->PrepareForDevice(true));
    EXPECT_TRUE(node->HasFailed());
    system->device = device;
    KRResetCachedServices();
    EXPECT_FALSE(node->PrepareForDevice(true));  // still failed: no event yet
    // Not every event helps: after event 2 the preparation still fails. Event 1 clears the flag
    // and also brings the buffers, with no Rebuild called by the test.
    system->SendDeviceEvent(2);
    EXPECT_FALSE(node->PrepareForDevice(true));
    system->SendDeviceEvent(1);
    EXPECT_FALSE(node->HasFailed());
    EXPECT_TRUE(node->GetData().stream0Buffer);
    // A default box is all zeros, so this shows that the boxes were worked out along with the
    // buffers.
    EXPECT_NE(node->GetData().description.box, cKRBoundingBox{});
    // With a hardware path the preparation records the state blocks.
    device->caps->flags[kFlagHWFixedFunction] = true;
    device->caps->limits[kLimitHWStreamStride] = 256;
    // The caps have changed since the last event, so event 1 is sent again before the node is
    // prepared against them.
    system->SendDeviceEvent(1);
    EXPECT_TRUE(node->PrepareForDevice(true));
    EXPECT_TRUE(node->IsPrepared());
    EXPECT_TRUE(node->GetData().description.parts[0].stateBlock);
    EXPECT_TRUE(node->GetData().description.parts[0].hardwareFormat);
    cKRRenderContext context = Context(nullptr);
    BeginFrame();
    EXPECT_GE(node->DrawPart(0, &context, true, true), 0);
    // The pixels are not looked at; the call is needed to close the scene that BeginFrame opened.
    EndFrame();
}

// A list whose one sparse position sits at class index 2 claims 20,000,000 vertices: it
// takes no room in the buffers, and only the list its values back is drawn.
TEST_F(GeometryNodeDeviceTest, AListPastWhatItsValuesReachTakesNoBufferRoom) {
    using namespace nGeometryElement;
    ContainerMaker maker;
    // An ordinary list goes first, so the test can tell that leaving out the second one does not
    // cost the node the geometry it can draw.
    const uint32_t backed = maker.AddList(3, {Pos(3)});
    maker.AddGroup(kGeometryTriangleList, "backed", backed, {0, 1, 2});
    cIGeometryDataContainer* container = maker.container;
    const uint32_t claimed = container->GetElementListCount();
    container->AddElementList();
    const uint32_t element = container->AddVertexElement(kPosition, 0, kGeometryFloat3, kGeometryPerVertex);
    const float position[3] = {1, 2, 3};
    const uint16_t classIndex = 2;
    // One value with one class index makes the element sparse: the position belongs to class index
    // 2, so the list's data reaches 2 + 1 = 3 vertices. The count set below claims far more. The
    // container is filled through its interface here, so the node has to notice the mismatch by
    // itself.
    container->SetVertexElementData(element, 1, position, sizeof position, &classIndex, 1);
    container->AddElementToList(claimed, element);
    container->SetListVertexCount(claimed, 20000000);
    // The group's indices 0 to 2 all lie within those 3 vertices, so it is the list's vertex count
    // and not a stray index that keeps the part out.
    maker.AddGroup(kGeometryTriangleList, "claimed", claimed, {0, 1, 2});
    auto node = NewNode();
    MessageCapture messages;
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    const sGeometryNodeData& data = node->GetData();
    ASSERT_TRUE(data.stream0Buffer);
    // Had the second list been placed, its positions alone would have asked for 20,000,000 x 12
    // bytes, which is 240 MB.
    EXPECT_EQ(data.stream0Buffer->GetSize(), 3u * 12u) << "three positions of the backed list";
    // The dropped group leaves no empty part behind: the list of parts holds only the backed one,
    // as part 0.
    ASSERT_EQ(data.description.parts.size(), 1u);
    EXPECT_STREQ(node->GetPartName(0), "backed");
    EXPECT_EQ(messages.Count("list 1 has 20000000 vertices, its class indices and elements reach 3; not placed"), 1u)
        << messages.Text();
}

// The whole package of 1.7 KB: two nodes naming one container whose list claims
// 20,000,000 vertices. The container fails to read with the reason, and neither node
// makes a buffer larger than the file.
TEST_F(GeometryNodeDeviceTest, PackageWhoseContainerClaimsMillionsOfVerticesMakesNoLargeBuffer) {
    const Bytes file = DataFile("gmdc_20M_sparse_vertices.package");
    // Makes sure the data file is the one this test was written for before anything is concluded
    // from it.
    ASSERT_EQ(file.size(), 1677u);
    TempFolder folder;
    {
        // The stream lives in its own block, so the file is flushed and closed before it is opened
        // as a package.
        std::ofstream out(folder.HostPath("claims.package"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    cKRAutoRef<cKRDBSegmentPackedFile> package;
    package.Adopt(OpenSegment(cKRString(folder.Program("claims.package").c_str()), false));
    ASSERT_TRUE(package);
    // The package is added to the manager because the nodes are asked for by key there, and a node
    // in turn names its container by key.
    ASSERT_TRUE(mManager->AddSegment(package));
    MessageCapture messages;
    cKRResKeyList keys;
    cKRResKeyFilterType nodes(kNodeType);
    ASSERT_EQ(package->GetRecordKeys(&keys, &nodes), 2u);
    for (const cKRResKey& key : keys) {
        cKRAutoRef<cIGeometryNode> node;
        mManager->GetResource(key, cIGeometryNode::kIID, node.ReceiveVoid(), 0, 0);
        ASSERT_TRUE(node) << "a node whose container cannot be read loads without it";
        const sGeometryNodeData& data = static_cast<cGeometryNode*>(node.Get())->GetData();
        for (cIBuffer* buffer : {static_cast<cIBuffer*>(data.stream0Buffer.Get()),
                                 static_cast<cIBuffer*>(data.stream1Buffer.Get())}) {
            // A node without its container may have no buffers at all, which is fine; only a
            // buffer that exists is measured.
            if (buffer) {
                EXPECT_LE(buffer->GetSize(), file.size());
            }
        }
    }
    // More than zero and not exactly one, since two nodes name the container and its failed read
    // may be reported for each of them.
    EXPECT_GT(messages.Count("list 0: 20000000 vertices, its class indices and elements reach 4"), 0u)
        << messages.Text();
    // The segment is taken out of the manager before the package pointer and the temporary folder
    // go out of scope.
    mManager->RemoveSegment(package);
}

TEST_F(GeometryNodeDeviceTest, AnIndexBufferFailureIsLoggedAndEmptiesTheNode) {
    auto node = NewNode();
    ContainerMaker maker;
    const uint32_t list = maker.AddList(3, {Pos(3)});
    maker.AddGroup(kGeometryTriangleList, "Body", list, {0, 1, 2});
    node->SetGeometryDataContainer(maker.container);
    // Set before the rebuild because the class is chosen when an index buffer is created. A new
    // node has no index buffer to keep, so it must create one and gets the refusing kind.
    gFailIndexBuffers = true;
    {
        MessageCapture messages;
        node->Rebuild();
        EXPECT_NE(messages.Text().find("Failure whilst initializing geometry node: Failed initialization of vertex "
                                      "index array!\n"),
                  std::string::npos)
            << messages.Text();
    }
    // The vertex buffer itself was not refused, yet it goes as well: a node is left either
    // complete or empty, never with vertices but no indices.
    EXPECT_TRUE(node->GetData().description.parts.empty());
    EXPECT_FALSE(node->GetData().stream0Buffer);
    EXPECT_EQ(node->GetDescription()->partCount, 0u);
    gFailIndexBuffers = false;
    // The failure does not stick to the node: once index buffers can be made again, a plain
    // Rebuild brings the part back without any device event.
    node->Rebuild();
    EXPECT_EQ(node->GetDescription()->partCount, 1u);
}

}  // namespace
