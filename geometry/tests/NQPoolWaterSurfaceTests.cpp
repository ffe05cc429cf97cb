// The pool-water surface: made by class id through the common director, its grids, layers
// and materials by style, the size limits, disturbances, ticks and messages, the wave
// against numpy (geometry/tests/pool_water.py), and the heights its layer node draws.
#include "geometry/pool/NQPoolWaterSurface.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/pool/NQPoolWaterLayerNode.h"
#include "geometry/tests/GeometryDeviceDirectors.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/CurrentDeviceEventSystem.h"
#include "graphics/tests/FakeDevice.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/tests/DrawItemFakes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

using namespace geomtest;

namespace {

// Hands out one index per material name, so that bindings can be read back by name.
class PoolWaterNamingManager final : public drawitemtest::NullMaterialManager {
public:
    // The index is the name's position in names. Entries are only appended, so an index once
    // handed out keeps its meaning, and asking again for the same name returns the same index.
    int32_t AcquireMaterial(const char* name) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return int32_t(i);
        names.emplace_back(name);
        return int32_t(names.size() - 1);
    }
    // The pointer refers into names, so it holds only until a new name makes the vector grow. An
    // unknown index gives null.
    const char* GetMaterialName(int32_t index) override {
        return index >= 0 && size_t(index) < names.size() ? names[size_t(index)].c_str() : nullptr;
    }
    std::vector<std::string> names;
};

// Supplies a material manager and nothing else. The manager is a member, so the library must
// outlive whatever still uses it.
class PoolWaterMaterials final : public cISGMaterialsLibrary {
public:
    cIKRSceneGraphTextureManager* GetTextureManager() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return &manager; }
    cIKRSceneGraphMaterialParser* CreateMaterialParser() override { return nullptr; }
    PoolWaterNamingManager manager;
};

// Installs the naming library, then makes a surface by class id. The tests drive it through the
// interface (made) and look inside it through the concrete class (surface).
class PoolWaterTest : public GeometryFixture {
protected:
    void SetUp() override {
        // The library is process-wide, so the earlier one is kept for TearDown. The replacement
        // goes in before the surface exists, so that materials are bound through it from the
        // start.
        previousLibrary = SGGetMaterialsLibrary();
        SGSetMaterialsLibrary(&materials);
        GeometryFixture::SetUp();
        LinkGameDirectors();
        ASSERT_TRUE(KRCreateInstance(cNQPoolWaterSurface::kCLSID, made.Receive()));
        surface = dynamic_cast<cNQPoolWaterSurface*>(made.Get());
        ASSERT_NE(surface, nullptr);
    }
    void TearDown() override {
        // The surface is released while the framework and the naming library are still in place.
        made.Reset();
        GeometryFixture::TearDown();
        SGSetMaterialsLibrary(previousLibrary);  // other tests of the process may rely on it
    }
    // Reads the shapes under the root node, which exists only after Rebuild; before that
    // GetRootNode is null. The result holds references, so shapes fetched before a Rebuild have to
    // be fetched again to see the new ones.
    std::vector<cKRAutoRef<cIShape>> Shapes() {
        std::vector<cIKRUnknown*> raw;
        surface->GetRootNode()->GetShapes(&raw);
        std::vector<cKRAutoRef<cIShape>> shapes;
        for (cIKRUnknown* s : raw) shapes.push_back(SGQueryAs<cIShape>(s));
        return shapes;
    }
    // Gives an empty reference for a null shape or one without geometry, so callers assert on the
    // result before using it.
    static cKRAutoRef<cIGeometryDataContainer> ContainerOf(cIShape* shape) {
        cKRAutoRef<cIGeometryDataContainer> container;
        cIGeometryNode* node = shape ? shape->GetGeometry(0) : nullptr;
        if (node) node->GetGeometryDataContainer(container.Receive());
        return container;
    }
    static uint32_t VertexCount(cIGeometryDataContainer* container) {
        sGeometryListInfo list;
        container->GetElementList(&list, 0);
        return list.vertexCount;
    }
    // Looks the position element up by its component and format instead of assuming a place in the
    // vertex. Without such an element the list is empty.
    static std::vector<Vector3f> Positions(cIGeometryDataContainer* container) {
        const int32_t pos = FindVertexElementIndex(container, 0, nKRGraphic4::kComponentPos, 0, kGeometryFloat3);
        if (pos < 0) return {};
        cGeometryVector3Range positions;
        GetElementVector3Range(&positions, container, 0, uint32_t(pos));
        return Walk(positions);
    }
    float Height(int32_t x, int32_t y) { return surface->GetCurrentHeights()->At(x, y); }

    // The reference's active flag and heights (rows) and grid normals after the steps.
    struct sReference {
        bool active = false;
        std::vector<float> heights;
        std::vector<float> normals;  // x, y per point
    };
    // Runs the script for a grid of cell size 0.25; each hit is written as "x,y,strength,rings".
    // The output is read in order: the active flag, one height per point, then two normal
    // components per point, so 17 x 17 gives 289 heights and 578 normal values.
    static sReference Reference(int32_t width, int32_t height, int32_t steps, const std::vector<std::string>& hits) {
        std::vector<std::string> arguments{std::to_string(width), std::to_string(height), "0.25", std::to_string(steps)};
        arguments.insert(arguments.end(), hits.begin(), hits.end());
        std::istringstream in(RunSourceScript("geometry/tests/pool_water.py", arguments));
        sReference out;
        // With no output this stays -1, which counts as inactive; the size check below then
        // reports the failure.
        int active = -1;
        in >> active;
        out.active = active == 1;
        const size_t points = size_t(width) * size_t(height);
        // The size is tested before reading. The other way round, the loop would take the first
        // normal value off the stream and lose it.
        for (float v; out.heights.size() < points && in >> v;) out.heights.push_back(v);
        for (float v; out.normals.size() < 2 * points && in >> v;) out.normals.push_back(v);
        // EXPECT, since ASSERT cannot be used in a function that returns a value. Callers that
        // index the heights assert their count first.
        EXPECT_EQ(out.normals.size(), 2 * points) << "pool_water.py failed (python3-numpy missing?)";
        return out;
    }

    // Declared before made, so it is destroyed after it.
    PoolWaterMaterials materials;
    cISGMaterialsLibrary* previousLibrary = nullptr;
    cKRAutoRef<cINQPoolWaterSurface> made;
    // The same object as made, without a reference of its own; it is valid only while made or
    // another reference holds the surface.
    cNQPoolWaterSurface* surface = nullptr;
};

TEST_F(PoolWaterTest, StyleOneBuildsASeventeenSquareGridAndFourLayersWithTheirMaterials) {
    ASSERT_TRUE(made->Init());
    EXPECT_FALSE(made->Init());
    EXPECT_EQ(made->GetRootNode(), nullptr);
    made->Rebuild();
    // Sixteen cells of 0.25 span a pool 4 units wide, and 16 cells need 17 points.
    EXPECT_EQ(surface->GetVerticesAcross(), 17);
    EXPECT_EQ(surface->GetVerticesAlong(), 17);
    EXPECT_EQ(surface->GetCellSize(), 0.25f);
    EXPECT_EQ(surface->GetCurrentHeights()->GetWidth(), 17);
    ASSERT_NE(made->GetRootNode(), nullptr);
    std::vector<cKRAutoRef<cIShape>> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_STREQ(shapes[0]->GetBoundMaterialName("subset0"), "poolWater-1");
    cKRAutoRef<cIGeometryDataContainer> water = ContainerOf(shapes[0]);
    ASSERT_TRUE(water);
    EXPECT_EQ(VertexCount(water), 17u * 17u);
    EXPECT_EQ(dynamic_cast<cNQPoolWaterLayerNode*>(shapes[0]->GetGeometry(0)) != nullptr, true);
    const sGeometryPart* part = shapes[0]->GetGeometry(0)->GetGeometryParts()->GetPart(0);
    ASSERT_NE(part, nullptr);
    // Two triangles for each of the 16 x 16 cells, 512 in all.
    EXPECT_EQ(part->primitiveCount, 2u * 16u * 16u);

    cKRAutoRef<cIGeometryDataContainer> layers = ContainerOf(shapes[1]);
    ASSERT_TRUE(layers);
    // The set drops repeated depths and sorts the rest, so the layers are compared deepest first
    // whatever their vertex order. Each layer must have exactly one z value, or the count would
    // exceed four.
    std::set<float> depths;
    for (const Vector3f& p : Positions(layers)) depths.insert(p.z);
    ASSERT_EQ(depths.size(), 4u);
    const float expectedDepths[] = {-1.8f, -1.2f, -0.6f, 0.0f};
    size_t d = 0;
    for (float z : depths) EXPECT_NEAR(z, expectedDepths[d++], 1e-6f);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(shapes[1]->GetBoundMaterialName(("layer_" + std::to_string(i)).c_str()),
                     ("poolWaterLayer-" + std::to_string(i)).c_str());
    // Rebuilt, the same root holds new shapes only.
    cIShapeRefNode* root = made->GetRootNode();
    made->SetStyle(2);
    // SetStyle takes effect in the scene here, on Rebuild.
    made->Rebuild();
    EXPECT_EQ(made->GetRootNode(), root);
    EXPECT_EQ(Shapes().size(), 1u);
    EXPECT_TRUE(made->Shutdown());
    EXPECT_FALSE(made->Shutdown());
    EXPECT_EQ(made->GetRootNode(), nullptr);
}

TEST_F(PoolWaterTest, StylesThreeAndNineAndZero) {
    ASSERT_TRUE(made->Init());
    made->SetStyle(3);
    made->Rebuild();
    std::vector<cKRAutoRef<cIShape>> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    cKRAutoRef<cIGeometryDataContainer> diamond = ContainerOf(shapes[0]);
    ASSERT_TRUE(diamond);
    // The 17 x 17 grid points plus one more vertex for each of the 16 x 16 cells: 289 + 256 = 545.
    // Each cell then has four triangles instead of two.
    EXPECT_EQ(VertexCount(diamond), 545u);
    EXPECT_EQ(shapes[0]->GetGeometry(0)->GetGeometryParts()->GetPart(0)->primitiveCount, 4u * 16u * 16u);

    made->SetStyle(9);
    made->Rebuild();
    shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    // Style 9 still has a shape with a bound material, but no geometry, so ContainerOf must not be
    // expected to find anything here.
    EXPECT_EQ(shapes[0]->GetGeometry(0), nullptr);
    EXPECT_STREQ(shapes[0]->GetBoundMaterialName("subset0"), "poolWater-9");

    // Style 0: the scene graph's grid mesh and one layer; the simulation is not reset.
    made->Disturb(8, 8, 1.0f, 1);
    made->SetStyle(0);
    made->Rebuild();
    EXPECT_EQ(Shapes().size(), 2u);
    EXPECT_NE(Shapes()[0]->GetGeometry(0), nullptr);
    EXPECT_NE(Height(8, 8), 0.0f);
}

TEST_F(PoolWaterTest, SizesBelowOneOrBeyondSixteenBitIndicesAreRefused) {
    // With four cells per unit, 45 x 45 has 181 x 181 points and 180 x 180 cells, 65161 vertices
    // in style 3's layout, which 16-bit indices can reach; 46 x 46 would need 68081. The last case
    // multiplied by four wraps to 0 in 32 bits, so it catches a limit check that overflows.
    struct sCase {
        int32_t width, depth;
        bool taken;
    } cases[] = {{0, 4, false}, {4, 0, false}, {-3, 2, false}, {1, 1, true}, {45, 45, true}, {46, 46, false},
                 {1, 2000, false}, {0x40000000, 0x40000000, false}};
    for (const sCase& c : cases) EXPECT_EQ(made->SetSize(c.width, c.depth), c.taken) << c.width << " x " << c.depth;
    ASSERT_TRUE(made->Init());
    made->Rebuild();
    // The sizes refused after 45 x 45 left it in force: 45 * 4 + 1 points across.
    EXPECT_EQ(surface->GetVerticesAcross(), 45 * 4 + 1);
}

TEST_F(PoolWaterTest, DisturbRaisesASteppedPyramidWithinTheInterior) {
    ASSERT_TRUE(made->Init());
    made->Disturb(8, 8, 1.0f, 2);  // before Rebuild: no heights, nothing happens
    EXPECT_FALSE(surface->IsActive());
    made->Rebuild();
    made->Disturb(8, 8, 1.0f, 2);
    EXPECT_TRUE(surface->IsActive());
    // Each ring adds its own square. The centre lies in both and gets 0.125 twice, (7, 9) lies
    // only in the 3 x 3 square, and (6, 8) is outside both.
    EXPECT_FLOAT_EQ(Height(8, 8), 0.25f);
    EXPECT_FLOAT_EQ(Height(7, 9), 0.125f);
    EXPECT_EQ(Height(6, 8), 0.0f);
    // Rebuild flattens the heights in this style, which also gives each of the next cases a clean
    // start.
    made->Rebuild();
    EXPECT_EQ(Height(8, 8), 0.0f);
    made->Disturb(0, 0, 1.0f, 2);  // the corner: its first ring lies outside the interior
    // Nothing rises at all, not even (1, 1), which the second ring's square would touch: a centre
    // outside the interior ends the disturbance.
    for (float h : surface->GetCurrentHeights()->Heights()) EXPECT_EQ(h, 0.0f);
    made->Disturb(1, 1, 1.0f, 2);  // the second ring is cut to the interior
    EXPECT_FLOAT_EQ(Height(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(Height(2, 2), 0.125f);
    EXPECT_EQ(Height(0, 0), 0.0f);
    EXPECT_EQ(Height(0, 1), 0.0f);
    made->Rebuild();
    // Zero rings raise nothing but still wake the simulation.
    made->Disturb(8, 8, 1.0f, 0);
    EXPECT_TRUE(surface->IsActive());
    EXPECT_EQ(Height(8, 8), 0.0f);
    // A ring count past the pool covers the interior once per ring, at once.
    made->Disturb(8, 8, 1.0f, 0x7fffffff);
    EXPECT_GT(Height(1, 1), 0.0f);
    EXPECT_TRUE(std::isfinite(Height(8, 8)));
    EXPECT_EQ(Height(0, 8), 0.0f);
}

TEST_F(PoolWaterTest, TicksStepEveryThirtiethOfASecondAndAtMostThirtyTimes) {
    ASSERT_TRUE(made->Init());
    made->Rebuild();
    // A resting surface does not collect time either, so a later disturbance does not begin with a
    // backlog of steps.
    made->Tick(1.0f);  // at rest: nothing
    EXPECT_EQ(surface->GetTimeAccumulator(), 0.0f);
    made->Disturb(8, 8, 1.0f, 2);
    // 0.02 is short of a step of 1/30 second. The second tick brings the sum to 0.04, which pays
    // for one step and leaves about 0.0067.
    made->Tick(0.02f);
    EXPECT_FLOAT_EQ(Height(8, 8), 0.25f);
    made->Tick(0.02f);
    EXPECT_FLOAT_EQ(surface->GetTimeAccumulator(), 0.006666665f);
    EXPECT_NE(Height(8, 8), 0.25f);
    // A long pause runs 30 steps, as 30 steps run one by one do.
    cKRAutoRef<cINQPoolWaterSurface> twin;
    ASSERT_TRUE(KRCreateInstance(cNQPoolWaterSurface::kCLSID, twin.Receive()));
    auto* other = dynamic_cast<cNQPoolWaterSurface*>(twin.Get());
    ASSERT_TRUE(twin->Init());
    twin->Rebuild();
    twin->Disturb(8, 8, 1.0f, 2);
    // Matches the one step the first surface has already taken, so both have run 31 steps when
    // they are compared.
    other->Step(cNQPoolWaterSurface::kStep);
    for (int i = 0; i < 30; ++i) other->Step(cNQPoolWaterSurface::kStep);
    // 1000 seconds would be about 30000 steps. Only 30 are run, and the unused time is dropped
    // rather than carried to the next tick, as the accumulator check shows.
    made->Tick(1000.0f);
    EXPECT_LT(surface->GetTimeAccumulator(), cNQPoolWaterSurface::kStep);
    // Compared exactly: both surfaces do the same float operations in the same order.
    EXPECT_EQ(surface->GetCurrentHeights()->Heights(), other->GetCurrentHeights()->Heights());
    // Times that are not finite and forward are ignored.
    const float before = surface->GetTimeAccumulator();
    for (float t : {-1.0f, std::nanf(""), INFINITY}) made->Tick(t);
    EXPECT_EQ(surface->GetTimeAccumulator(), before);
}

TEST_F(PoolWaterTest, FiftyStepsMatchNumpyAndTheWaveComesToRest) {
    ASSERT_TRUE(made->Init());
    made->Rebuild();
    made->Disturb(8, 8, 1.0f, 2);
    made->Disturb(3, 12, 0.5f, 3);
    // Calling Step directly bypasses the accumulator, so the number of steps is exact and can be
    // handed to the reference.
    for (int i = 0; i < 50; ++i) surface->Step(cNQPoolWaterSurface::kStep);
    const sReference expected = Reference(17, 17, 50, {"8,8,1.0,2", "3,12,0.5,3"});
    ASSERT_EQ(expected.heights.size(), 17u * 17u);
    EXPECT_EQ(surface->IsActive(), expected.active);
    const std::vector<float>& heights = surface->GetCurrentHeights()->Heights();
    float largest = 0.0f;
    // The largest height guards against a comparison that passes only because both waves are
    // already flat.
    for (size_t i = 0; i < heights.size(); ++i) {
        EXPECT_NEAR(heights[i], expected.heights[i], 1e-6f) << "point " << i;
        largest = std::max(largest, std::fabs(heights[i]));
    }
    EXPECT_GT(largest, 0.001f) << "the wave still moves";
    // Counts on from the 50 steps already made, so that the reference can be run for the same
    // total. The limit keeps a wave that never settles from hanging the test.
    int steps = 50;
    for (; surface->IsActive() && steps < 5000; ++steps) surface->Step(cNQPoolWaterSurface::kStep);
    EXPECT_FALSE(surface->IsActive());
    const sReference rest = Reference(17, 17, steps, {"8,8,1.0,2", "3,12,0.5,3"});
    EXPECT_FALSE(rest.active);
    // Exactly zero, not merely small: coming to rest leaves the surface flat.
    for (float h : heights) EXPECT_EQ(h, 0.0f);
}

TEST_F(PoolWaterTest, DisturbanceMessagesScaleRoundAndStayWithinThePool) {
    cKRAutoRef<cIKRSystemService> service(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
    // The message server is in the framework, and the cached lookups are reset, before Init, so
    // that the surface can find this server.
    ASSERT_TRUE(mFrameWork->AddSystemService(service));
    KRResetCachedServices();
    cIKRMessageServer2* server = KRGetMessageServer2();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(made->Init());
    made->Rebuild();
    // Positions, strength and radius travel as hundredths: 201 is 2.01 and a strength of 100 is
    // 1.0. Being a lambda, a failed ASSERT leaves only this call, not the test. The heights are
    // read straight after it, so delivery must happen within SendMessage.
    auto send = [&](uint32_t type, uint32_t x, uint32_t y, int32_t strength, int32_t radius) {
        cKRAutoRef<cIKRMessage2> message;
        ASSERT_TRUE(server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()));
        message->SetType(type);
        message->SetData1(x);
        message->SetData2(y);
        message->SetData3(strength);
        message->SetData4(radius);
        server->SendMessage(message);
    };
    // x 2.01 and y 1.99 land on cell (8, 8); radius 1.5 makes two rings.
    send(cNQPoolWaterSurface::kDisturbMessage, 201, 199, 100, 150);
    // 2.01 / 0.25 is 8.04 and 1.99 / 0.25 is 7.96; both give 8 because the cell is rounded to the
    // nearest, not cut off.
    EXPECT_FLOAT_EQ(Height(8, 8), 0.25f);
    EXPECT_FLOAT_EQ(Height(7, 9), 0.125f);
    EXPECT_EQ(Height(6, 8), 0.0f);
    made->Rebuild();
    send(cNQPoolWaterSurface::kDisturbMessage + 1, 201, 199, 100, 150);  // another type
    send(cNQPoolWaterSurface::kDisturbMessage, 400, 199, 100, 150);      // x not below the width
    // Whether read as -1 or as a huge unsigned number, this lies outside the pool.
    send(cNQPoolWaterSurface::kDisturbMessage, 0xffffffff, 0xffffffff, 100, 150);
    for (float h : surface->GetCurrentHeights()->Heights()) EXPECT_EQ(h, 0.0f);
    // Shut down and gone, it is no longer listed (a listed one would be reached, freed).
    EXPECT_TRUE(made->Shutdown());
    made.Reset();
    // made held the object, so the plain pointer is cleared along with it.
    surface = nullptr;
    send(cNQPoolWaterSurface::kDisturbMessage, 201, 199, 100, 150);
}

// The water drawn on the stand-in device: the vertices its layer node hands the device
// carry the numpy reference's heights and normals, and are flat again once it rests.
class PoolWaterDrawnTest : public PoolWaterTest {
protected:
    void SetUp() override {
        PoolWaterTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        geomtest::LinkGeometryDeviceDirectors();
        ASSERT_NE(standIn.device, nullptr);
        // device is the plain pointer the tests use, and heldDevice is the reference that keeps
        // the object alive.
        device = new nKRGraphic4::testing::FakeDevice(standIn.device);
        heldDevice = device;
        // Set before the device state is built, since the state is given these caps.
        device->caps->limits = nKRGraphic4::testing::kBothProcessingLimits;
        state = new nKRGraphic4::cDeviceState(device, device->caps);
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        system = new CurrentDeviceEventSystem;
        system->device = device;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        KRResetCachedServices();
        ASSERT_TRUE(KRCreateInstance(nKRGraphic4::cDynamicVertexBuffer::kCLSID, output.Receive()));
        // Room for the water's 289 vertices at up to 226 bytes each.
        ASSERT_TRUE(output->Create(device, 64 * 1024, nKRGraphic4::kBufferUsageSoftware));
    }
    void TearDown() override {
        // Whatever uses the device goes first: the output buffer and the surface, then the
        // registry's resources, then the state. The device's pointer to the state is cleared
        // before the state's reference is dropped, and the device itself is let go after that.
        output.Reset();
        made.Reset();
        device->registry->ReleaseAll();
        state->ReleaseDeviceObjects();
        device->deviceState = nullptr;
        state.Reset();
        heldDevice = nullptr;
        KRResetCachedServices();
        PoolWaterTest::TearDown();
    }
    // Draws the water's part and reads back the vertices it drew: z and the normal's x, y.
    std::vector<std::array<float, 3>> DrawnVertices() {
        std::vector<std::array<float, 3>> drawn;
        std::vector<cKRAutoRef<cIShape>> shapes = Shapes();
        cIGeometryParts* parts = shapes.empty() ? nullptr : shapes[0]->GetGeometry(0)->GetGeometryParts();
        if (!parts || !parts->PrepareForDevice(false)) {
            // Failures are recorded with ADD_FAILURE and an empty list is returned, because ASSERT
            // needs a void function.
            ADD_FAILURE() << "the water cannot be prepared";
            return drawn;
        }
        cKRRenderContext context;
        context.device = device;
        context.deviceState = state;
        // Both entries name the same buffer, so the drawn vertices land in output whichever one
        // the draw uses.
        context.vertexBuffers = {output.Get(), output.Get()};
        EXPECT_EQ(standIn.device->BeginScene(), D3D_OK);
        EXPECT_EQ(parts->DrawPart(0, &context, false, false), 0);
        EXPECT_EQ(standIn.device->EndScene(), D3D_OK);
        // Stride and offsets come from the format the part was drawn with, so a change of vertex
        // layout needs no change here.
        nKRGraphic4::cIVertexFormat* format = parts->GetPart(0)->softwareStream0Declaration->GetVertexFormat();
        const uint32_t stride = format->GetStreamStride(0);
        const uint32_t position = format->GetElementOffsetInStream(0, nKRGraphic4::kComponentPos, 0);
        const uint32_t normal = format->GetElementOffsetInStream(0, nKRGraphic4::kComponentNorm, 0);
        const auto* bytes = static_cast<const uint8_t*>(output->Lock(false, 0, 0));
        if (!bytes) {
            ADD_FAILURE() << "the drawn vertices cannot be read";
            return drawn;
        }
        // The test expects 289 vertices, so GetSize has to be the bytes in use, not the 64 KB
        // asked for.
        const uint32_t count = output->GetSize() / stride;
        for (uint32_t v = 0; v < count; ++v) {
            float p[3], n[3];
            // Copied bytewise, as the raw buffer is not an array of floats to be read through a
            // cast.
            std::memcpy(p, bytes + size_t(v) * stride + position, sizeof p);
            std::memcpy(n, bytes + size_t(v) * stride + normal, sizeof n);
            drawn.push_back({p[2], n[0], n[1]});
        }
        output->Unlock();
        return drawn;
    }

    nKRGraphic4::testing::StandInDirect3D standIn{64, 32};
    nKRGraphic4::testing::FakeDevice* device = nullptr;
    cKRAutoRef<nKRGraphic4::cIDevice> heldDevice;
    cKRAutoRef<nKRGraphic4::cDeviceState> state;
    CurrentDeviceEventSystem* system = nullptr;
    cKRAutoRef<nKRGraphic4::cIDynamicVertexBuffer> output;
};

TEST_F(PoolWaterDrawnTest, ADisturbedPoolDrawsTheReferenceHeightsAndRestsFlat) {
    ASSERT_TRUE(made->Init());
    made->Rebuild();
    made->Disturb(8, 8, 1.0f, 2);
    // The extra 1e-4 makes each tick reach a full step despite rounding. Over 12 ticks the surplus
    // is 0.0012, far below a step, so exactly 12 steps run.
    for (int i = 0; i < 12; ++i) made->Tick(cNQPoolWaterSurface::kStep + 1e-4f);
    const sReference expected = Reference(17, 17, 12, {"8,8,1.0,2"});
    ASSERT_EQ(expected.heights.size(), 17u * 17u);
    const std::vector<std::array<float, 3>> drawn = DrawnVertices();
    ASSERT_EQ(drawn.size(), 17u * 17u);
    size_t moved = 0;
    for (size_t v = 0; v < drawn.size(); ++v) {
        EXPECT_NEAR(drawn[v][0], expected.heights[v], 1e-6f) << "vertex " << v;
        // The reference's normals are stored in pairs, so vertex v has x at 2v and y at 2v + 1.
        // Vertices and reference points must share the same row order.
        EXPECT_NEAR(drawn[v][1], expected.normals[2 * v], 1e-5f) << "vertex " << v;
        EXPECT_NEAR(drawn[v][2], expected.normals[2 * v + 1], 1e-5f) << "vertex " << v;
        // Counts the vertices off zero, so that a flat drawing cannot pass as a match.
        moved += drawn[v][0] != 0.0f;
    }
    EXPECT_GT(moved, 20u);
    // Here the surplus may add up to an extra step now and then, which does no harm because only
    // coming to rest matters.
    for (int i = 0; i < 5000 && surface->IsActive(); ++i) made->Tick(cNQPoolWaterSurface::kStep + 1e-4f);
    EXPECT_FALSE(surface->IsActive());
    // Drawn again after the last step, so the layer node must pick up the flattened grid: height
    // zero and a normal without x or y.
    for (const auto& vertex : DrawnVertices()) {
        EXPECT_EQ(vertex[0], 0.0f);
        EXPECT_EQ(vertex[1], 0.0f);
        EXPECT_EQ(vertex[2], 0.0f);
    }
}

}  // namespace
