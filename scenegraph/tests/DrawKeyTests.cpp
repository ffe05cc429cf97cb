// Draw keys as text, the material routines between geometry and materials, and the
// projections of boxes the display list orders and clips by.
#include "framework/com/KRAutoRef.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "scenegraph/tests/DrawItemFakes.h"
#include "scenegraph/tests/PythonScript.h"
#include "scenegraph/drawing/SGDrawKey.h"
#include "scenegraph/drawing/SGMaterialApplication.h"
#include "scenegraph/drawing/SGProjectedBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace {

using namespace drawitemtest;

// Light fields 0 to 11 as running totals.
cKRRenderShaderContext KeyWithLights(std::initializer_list<uint32_t> fields, uint32_t flags) {
    cKRRenderShaderContext key;
    uint32_t k = 0;
    for (uint32_t value : fields) key.SetLightField(k++, value);
    // The whole of word 2 is assigned, so flags must already hold the complete packed word, as
    // MakeFlagsWord returns it.
    key.words[2] = flags;
    return key;
}

// Everything after "vf:<name>": the format's name depends on the registry's ids.
std::string AfterFormat(const std::string& text) { return text.substr(text.find(' ')); }

// The flag bits are 1 for hwvp, 2 for skin and 4 for morph, so 0x5 prints "hwvp|morph". A light
// count is a field minus the one before: with 0, 0, 2, 3 there are 2 - 0 point lights and 3 - 2
// spots. An ambient light is not named but still shows, as a trailing comma after the others or as
// a bare "lights:".
TEST(DescribeDrawKey, FlagsAndLightsTable) {
    struct sCase {
        const char* name;
        cKRRenderShaderContext key;
        const char* tail;
    } cases[] = {
        {"no flags, no lights", KeyWithLights({}, 0), " vrt:0 tfs:0 morphs:0"},
        {"hwvp and morph", KeyWithLights({}, 0x5), " vrt:0 tfs:0 morphs:0 flags:hwvp|morph"},
        {"every flag", KeyWithLights({}, 0x7), " vrt:0 tfs:0 morphs:0 flags:hwvp|skin|morph"},
        {"skin alone", KeyWithLights({}, 0x2), " vrt:0 tfs:0 morphs:0 flags:skin"},
        // Field i counts the lights of kinds 0 to i: two point lights (kind 2), one spot (3).
        {"point 2, spot 1", KeyWithLights({0, 0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0),
         " vrt:0 tfs:0 morphs:0 lights:point 2,spot 1"},
        {"with an ambient light", KeyWithLights({1, 1, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0),
         " vrt:0 tfs:0 morphs:0 lights:point 2,spot 1,"},
        {"environment cube", KeyWithLights({0, 0, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}, 0),
         " vrt:0 tfs:0 morphs:0 lights:point 2,environmentCube 1"},
        {"ambient alone lists nothing", KeyWithLights({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0),
         " vrt:0 tfs:0 morphs:0 lights:"},
        {"user4", KeyWithLights({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 0), " vrt:0 tfs:0 morphs:0 lights:user4 2"},
        {"fields", KeyWithLights({}, cKRRenderShaderContext::MakeFlagsWord(1, 0, 9, 70, 33)),
         " vrt:9 tfs:70 morphs:33 flags:hwvp"},
    };
    for (const sCase& c : cases) {
        std::string text;
        DescribeDrawKey(&text, c.key);
        // The format part is cut off because its id depends on which formats the process
        // registered earlier.
        EXPECT_EQ(AfterFormat(text), c.tail) << c.name;
    }
}

TEST(DescribeDrawKey, NamesTheVertexFormatAndPrintsAQuestionMarkForAnUnknownIndex) {
    nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
    // A format is described element by element between BeginFormat and CommitFormat, and the
    // committed format carries the id that goes into the key.
    registry->BeginFormat();
    registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    ASSERT_TRUE(format);
    std::string text;
    DescribeDrawKey(&text, KeyWithLights({}, cKRRenderShaderContext::MakeFlagsWord(0, uint32_t(format->GetId()), 0, 0, 0)));
    EXPECT_EQ(text.rfind("vf:id:", 0), 0u) << text;
    EXPECT_NE(text.find("pos"), std::string::npos) << text;

    // The key has 7 bits for the format id, so 127 is the highest it can hold. The assertion makes
    // sure that no registered format occupies that slot.
    ASSERT_LT(registry->GetSlotCount(), 127u);
    DescribeDrawKey(&text, KeyWithLights({}, cKRRenderShaderContext::MakeFlagsWord(0, 127, 0, 0, 0)));
    // The string still held the previous description, so this also shows that the text is
    // replaced, not appended to.
    EXPECT_EQ(text, "vf:? vrt:0 tfs:0 morphs:0");
}

// A part whose format is registered, with hardware data and two bones.
class MaterialRoutines : public ::testing::Test {
protected:
    // Sets up part 0 so that each field shows in the key or the entry: hardwareFormat and
    // boneCount raise the two lowest flag bits, and groupFlags reappears as the entry's alpha sort
    // key.
    void SetUp() override {
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentNorm, 0);
        registry->CommitFormat(format.Receive());
        ASSERT_TRUE(format);
        sGeometryPart& part = geometry.description.parts[0];
        part.vertexFormat = format.Get();
        part.hardwareFormat = 1;
        part.boneCount = 2;
        part.groupFlags = 0x31;
        context.viewerRenderType = 0x15;  // only 4 bits reach the key
    }
    // Packs word 2 by hand instead of calling MakeFlagsWord, so the routines are checked against
    // the bit layout itself: flags in bits 0 to 2, the format id from bit 3 and the render type
    // from bit 10. For 0x15 the low 4 bits are 5, which adds 5 << 10 = 5120.
    uint32_t ExpectedFlags(uint32_t renderType) const {
        return (uint32_t(format->GetId()) << 3) | ((renderType & 0xf) << 10) | 0x3;
    }

    // Holds the reference to the format; the geometry's part has only the plain pointer.
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    RecordingGeometry geometry;
    RecordingMaterialManager manager;
    // FakeShader has no passes until SetPasses is called with a count above 0, so empty stands for
    // a variant with nothing to draw.
    FakeShader drawing, empty;
    cKRRenderContext context;
};

TEST_F(MaterialRoutines, ApplyMaterialToPartWithNoMaterialDoesNothing) {
    ApplyMaterialToPart(&geometry, 0, -1, &manager);
    EXPECT_TRUE(manager.asked.empty());
    EXPECT_TRUE(manager.enumerated.empty());
    EXPECT_TRUE(geometry.prepared.empty());
}

// Of the three listed shaders just one has passes. The shader without passes and the null entry
// are skipped, so the geometry is prepared once, with the drawing shader's hardware stream flag.
TEST_F(MaterialRoutines, ApplyMaterialToPartAsksTheVariantAndPreparesForEveryDrawingVariant) {
    drawing.SetPasses(2, 3, true);
    manager.shaders = {&empty, &drawing, nullptr};
    ApplyMaterialToPart(&geometry, 0, 7, &manager);
    ASSERT_EQ(manager.asked.size(), 1u);
    EXPECT_EQ(manager.asked[0].material, 7);
    EXPECT_EQ(manager.asked[0].context.words[0], 0u);
    EXPECT_EQ(manager.asked[0].context.words[1], 0u);
    // This routine gets no render context, so the render type in the key is 0 and not the
    // fixture's 0x15.
    EXPECT_EQ(manager.asked[0].context.words[2], ExpectedFlags(0));
    EXPECT_EQ(manager.enumerated, std::vector<int32_t>{7});
    EXPECT_EQ(geometry.prepared, std::vector<bool>{true});

    // The geometry has one part, so index 1 is out of range and must return before the manager is
    // asked again.
    ApplyMaterialToPart(&geometry, 1, 7, &manager);  // beyond the part count
    EXPECT_EQ(manager.asked.size(), 1u);
}

// Each call gets one step further than the one before: no context, no material, no shader, a
// shader without passes, a geometry that is not ready, and finally success. The same entry is
// reused throughout.
TEST_F(MaterialRoutines, PrepareDrawItemCases) {
    cKRDisplayListEntry item;
    EXPECT_FALSE(PrepareDrawItem(&item, &geometry, &manager, 4, nullptr));  // no light set
    EXPECT_FALSE(PrepareDrawItem(&item, &geometry, &manager, -1, &context));
    EXPECT_TRUE(manager.asked.empty());
    // No variant yet (no shader cache): false, the entry filled as far as it got.
    EXPECT_FALSE(PrepareDrawItem(&item, &geometry, &manager, 4, &context));
    EXPECT_EQ(item.shader, nullptr);
    empty.SetPasses(0, 5, false);
    manager.variant = &empty;
    EXPECT_FALSE(PrepareDrawItem(&item, &geometry, &manager, 4, &context));
    drawing.SetPasses(1, 3, false);
    manager.variant = &drawing;
    geometry.ready = false;
    EXPECT_FALSE(PrepareDrawItem(&item, &geometry, &manager, 4, &context));
    geometry.ready = true;
    EXPECT_TRUE(PrepareDrawItem(&item, &geometry, &manager, 4, &context));
    // Two calls reached the geometry, the refused one and the successful one. The earlier failures
    // must stop before PrepareForDevice; false is the shader's hardware stream flag.
    EXPECT_EQ(geometry.prepared, (std::vector<bool>{false, false}));
}

TEST_F(MaterialRoutines, PrepareDrawItemFillsTheEntry) {
    drawing.SetPasses(1, 3, true);
    manager.variant = &drawing;
    cKRDisplayListEntry item;
    // The entry starts with two marks: globalPartIndex has to survive the call, while lights has
    // to be overwritten with null.
    item.globalPartIndex = 99;  // left alone
    item.lights = &item;
    ASSERT_TRUE(PrepareDrawItem(&item, &geometry, &manager, 4, &context));
    EXPECT_EQ(item.shader, &drawing);
    EXPECT_EQ(item.layer, 3);
    EXPECT_EQ(item.geometry, &geometry);
    EXPECT_EQ(item.globalPartIndex, 99u);
    EXPECT_EQ(item.partIndex, 0);
    EXPECT_EQ(item.flags, 6);
    EXPECT_EQ(item.alphaSortKey, 0x31);
    EXPECT_EQ(item.depth, 0.0f);
    EXPECT_EQ(item.partWord, 0u);
    EXPECT_EQ(item.morphWeights, nullptr);
    // Points into the context itself, so the context must outlive the entry.
    EXPECT_EQ(item.instance, &context.defaultInstance);
    EXPECT_EQ(item.context.words[0], 0u);
    EXPECT_EQ(item.context.words[1], 0u);
    EXPECT_EQ(item.context.words[2], ExpectedFlags(0x15));
    EXPECT_EQ(item.lights, nullptr);
    EXPECT_EQ(item.material, 4);
    // The key stored in the entry is the same one the shader was looked up with.
    EXPECT_EQ(manager.asked.back().context, item.context);
    EXPECT_EQ(geometry.prepared, std::vector<bool>{true});
    // The shared default block: 13 words, 1.0 in words 1, 5 and 9.
    uint32_t words[13];
    std::memcpy(words, item.transform, sizeof words);
    for (uint32_t i = 0; i < 13; ++i) {
        float value;
        std::memcpy(&value, &words[i], sizeof value);
        EXPECT_EQ(value, (i == 1 || i == 5 || i == 9) ? 1.0f : 0.0f) << "word " << i;
    }
}

::testing::AssertionResult Near(double actual, double expected, double relative) {
    // The tolerance is relative for large values and absolute below 1: with 1e-5, an expected 0.5
    // may be off by 0.00001 and an expected -49999 by about 0.5. A NaN fails, because the
    // comparison is then false.
    if (std::fabs(actual - expected) <= relative * std::max(1.0, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " vs " << expected;
}

// A camera at the origin looking along +z: w' = z.
Matrix4f Perspective() {
    Matrix4f m;
    // Row by row: z' = z - 0.5 and w' = z, so the depth is 1 - 0.5 / z. That gives 0.75 at z = 2
    // and 0.875 at z = 4.
    m.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.5f, 0, 0, 1, 0};
    return m;
}

TEST(ProjectedBox, EdgeCases) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix4f orthographic = Matrix4f::Identity();
    // The rest of the last row is 0, which marks the matrix as orthographic: coordinates come out
    // undivided, even behind the viewer.
    orthographic.m[15] = -3.0f;  // w' never above 0, but it is not consulted
    Matrix4f huge = Perspective();
    // x = 1 at z = 2 projects to 1e12 / 2, far beyond the limit of 1e6 on each side.
    huge.m[0] = 1e12f;
    Matrix4f wide = Perspective();
    wide.m[0] = 100.0f;  // crossing points reach 1e7 in x
    Matrix4f nanMatrix = Perspective();
    nanMatrix.m[0] = nan;
    struct sCase {
        const char* name;
        cKRBoundingBox box;
        Matrix4f matrix;
        Vector3f min, max;
    } cases[] = {
        {"in front", {{-1, -1, 2}, {1, 1, 4}}, Perspective(), {-0.5f, -0.5f, 0.75f}, {0.5f, 0.5f, 0.875f}},
        {"behind the viewer", {{-1, -1, -4}, {1, 1, -2}}, Perspective(), {-1, -1, -1}, {-1, -1, -1}},
        {"orthographic, behind", {{-1, -2, -4}, {1, 2, -2}}, orthographic, {-1, -2, -4}, {1, 2, -2}},
        {"clamped", {{-1, -1, 2}, {1, 1, 4}}, huge, {-1e6f, -0.5f, 0.75f}, {1e6f, 0.5f, 0.875f}},
        // Corners at z = 1 in front, z = -1 behind: edges cross at w' = 0.00001, t = 0.500005.
        {"crossing", {{-1, -1, -1}, {1, 1, 1}}, Perspective(), {-1e5f, -1e5f, -49999.0f}, {1e5f, 1e5f, 0.5f}},
        {"crossing clamped", {{-1, -1, -1}, {1, 1, 1}}, wide, {-1e6f, -1e5f, -49999.0f}, {1e6f, 1e5f, 0.5f}},
        // Infinite corners give NaN products (0 x inf), which take no part.
        {"infinite box", {{-inf, -1, 2}, {inf, 1, 4}}, Perspective(), {-1, -1, -1}, {-1, -1, -1}},
        {"NaN in x", {{-1, -1, 2}, {1, 1, 4}}, nanMatrix, {-1, -1, -1}, {-1, -1, -1}},
    };
    for (const sCase& c : cases) {
        Vector3f min, max;
        GetProjectedBoxExtents(&min, &max, c.box, c.matrix);
        const float got[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
        const float want[6] = {c.min.x, c.min.y, c.min.z, c.max.x, c.max.y, c.max.z};
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(got[i], want[i], 1e-5)) << c.name << " value " << i;
    }
    // A box with one NaN corner coordinate: what takes part stays finite and within bounds.
    Vector3f min, max;
    // A single NaN spoils just the corners that use it, and the rest still give extents. The exact
    // values are left open; the check is for finite results within the clamp.
    GetProjectedBoxExtents(&min, &max, {{-1, -1, -1}, {nan, 1, 1}}, Perspective());
    for (float v : {min.x, min.y, min.z, max.x, max.y, max.z}) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_LE(std::fabs(v), 1e6f);
    }
}

TEST(ProjectedBox, DepthsOfTheNearestCornerAndTheCentre) {
    EXPECT_FLOAT_EQ(GetBoxMinProjectedDepth({{-1, -1, 2}, {1, 1, 4}}, Perspective()), 0.75f);
    // The centre lies at z = 3, so its depth is 1 - 0.5 / 3, about 0.833.
    EXPECT_FLOAT_EQ(GetBoxCentreProjectedDepth({{-1, -1, 2}, {1, 1, 4}}, Perspective()), 1.0f - 0.5f / 3.0f);
    // A corner behind the viewer counts as depth 0; wholly behind, the centre is 0 too.
    EXPECT_EQ(GetBoxMinProjectedDepth({{-1, -1, -1}, {1, 1, 4}}, Perspective()), 0.0f);
    EXPECT_EQ(GetBoxCentreProjectedDepth({{-1, -1, -4}, {1, 1, -2}}, Perspective()), 0.0f);
    Matrix4f far = Perspective();
    // The depth at z = 2 becomes about 1e9 / 2 = 5e8 and at z = 4 about 2.5e8. The search for the
    // minimum starts at 1e6, so no corner lowers it and 1e6 is returned.
    far.m[11] = 1e9f;  // every depth beyond the start value
    EXPECT_EQ(GetBoxMinProjectedDepth({{-1, -1, 2}, {1, 1, 4}}, far), 1e6f);
}

// Compares the three routines with results computed by a Python script, one case per line.
TEST(ProjectedBox, RandomBoxesMatchNumpy) {
    const std::string out = RunTestScript("projected_boxes.py", {"20261216", "400"});
    ASSERT_FALSE(out.empty()) << "projected_boxes.py failed (python3-numpy missing?)";
    std::istringstream lines(out);
    int cases = 0, crossing = 0;
    for (std::string line; std::getline(lines, line); ++cases) {
        std::istringstream values(line);
        // The columns are 6 box values, 16 matrix values, the two depths at 22 and 23, and the
        // extents from 24 to 29. A short or unreadable line leaves the stream failed and stops the
        // test.
        double v[6 + 16 + 2 + 6];
        for (double& x : v) values >> x;
        ASSERT_TRUE(values) << "line " << cases;
        const cKRBoundingBox box{{float(v[0]), float(v[1]), float(v[2])}, {float(v[3]), float(v[4]), float(v[5])}};
        Matrix4f m;
        for (int i = 0; i < 16; ++i) m.m[i] = float(v[6 + i]);
        EXPECT_TRUE(Near(GetBoxMinProjectedDepth(box, m), v[22], 1e-4)) << "case " << cases;
        EXPECT_TRUE(Near(GetBoxCentreProjectedDepth(box, m), v[23], 1e-4)) << "case " << cases;
        Vector3f min, max;
        GetProjectedBoxExtents(&min, &max, box, m);
        const float got[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
        // Ten times the tolerance of the depths: dividing by a w' close to 0 magnifies float
        // rounding.
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(got[i], v[24 + i], 1e-3)) << "case " << cases << " value " << i;
        // Looks at the smallest and largest x. A value beyond 2 either way serves as the sign that
        // a box came close to the w' = 0 plane or crossed it.
        if (std::fabs(v[24]) > 2.0 || std::fabs(v[27]) > 2.0) ++crossing;
    }
    // Catches a script that ended early, since the loop would simply run fewer times.
    EXPECT_EQ(cases, 400);
    EXPECT_GT(crossing, 20);  // the set reaches the crossing and clamping paths
}

}  // namespace
