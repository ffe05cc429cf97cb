/*
 * Checks a viewer record's projection and viewport matrices and the reading and writing of viewer
 * resources. The matrix tests fill a record, call ComputeProjection or GetViewportMatrix, and
 * compare the result with hand-derived numbers or with a numpy script that is given the same
 * inputs as text. The resource tests decode encoded blocks into a viewer made by the factory, then
 * inspect its record through the fixture's naming material manager. The usePixel flag of a
 * projection case has to agree with the application property in force when ComputeProjection runs,
 * since the script learns it only as an argument.
 */
#include "framework/com/KRCOM.h"
#include "scenegraph/resources/Viewer.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "scenegraph/tests/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using viewertest::ViewerFixture;

// gtest builds a new fixture object for each test, so the material manager inside it starts
// without names and no index carries over from another test.
class ViewerRecordTest : public ViewerFixture {
protected:
    // Nine significant digits are enough for a finite 32-bit float to survive the trip through
    // decimal text, so the script starts from the same value as the C++ code. The longest such
    // text, sign and exponent included, fits easily in 32 bytes.
    static std::string Text(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", double(v));
        return buffer;
    }
    // The numpy projection of the record for the aspect.
    std::vector<float> ReferenceProjection(const cViewerRecord& r, float aspect, bool usePixel) {
        // The script gets its arguments by position: the type, the two flags and the aspect, then
        // 18 floats. A field added or moved here needs the same change in viewers.py.
        std::vector<std::string> args{"projection", Text(float(r.projectionType)), r.ignoreTargetAspect ? "1" : "0",
                                      usePixel ? "1" : "0", Text(aspect)};
        for (float v : {r.viewport.x, r.viewport.y, r.viewport.width, r.viewport.height, r.window.x, r.window.y,
                        r.window.width, r.window.height, r.nearClip, r.farClip, r.fov, r.pixelAspectRatio,
                        r.projectionOffsetX, r.projectionOffsetY, r.orthoLeft, r.orthoRight, r.orthoBottom,
                        r.orthoTop})
            args.push_back(Text(v));
        return Reference(args);
    }
    // The size check turns a failed script, which yields no floats, into a test failure before
    // anything is indexed. ASSERT leaves only this helper, so the caller goes on with its next
    // case. The tolerance grows with the element: 1e-5 at 0, about 4e-3 at 400.
    static void ExpectMatrix(const Matrix4f& m, const std::vector<float>& expected, const char* what) {
        ASSERT_EQ(expected.size(), 16u) << what;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[size_t(i)], expected[size_t(i)], 1e-5f * (1.0f + std::fabs(expected[size_t(i)])))
                << what << " element " << i;
    }
    cKRAutoRef<cViewer> NewViewer() {
        cKRAutoRef<cIViewer> viewer;
        EXPECT_TRUE(KRCreateInstance(cViewer::kCLSID, viewer.Receive()));
        return cKRAutoRef<cViewer>(dynamic_cast<cViewer*>(viewer.Get()));
    }
    // Gives an empty reference when the record can't be read, so a caller can test for failure as
    // well as for success.
    cKRAutoRef<cViewer> ReadViewer(const sgtest::Bytes& record) {
        cKRAutoRef<cViewer> viewer = NewViewer();
        cKRAutoRef<cIKRPersistResource> resource;
        EXPECT_TRUE(viewer->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        if (!ReadRecord(resource, record, cViewer::kCLSID)) return {};
        return viewer;
    }
    // An empty handle adds "" instead of being skipped, so a name's position in the result is its
    // material slot.
    std::vector<std::string> MaterialNames(const cViewerRecord& r) {
        std::vector<std::string> names;
        for (const cSGMaterialHandle& handle : r.materials) names.push_back(Materials().NameOf(handle.GetIndex()));
        return names;
    }
};

// The expected rows of the default record at aspect 4/3 (the property unset).
TEST_F(ViewerRecordTest, DefaultRecordAtFourThirds) {
    cViewerRecord record;
    record.ComputeProjection(4.0f / 3.0f);
    // Half of the 60 degree field is 30 degrees, so f is about 1.732 and the vertical scale f *
    // 4/3 about 2.309. Row 3 copies eye y into w, making y the forward axis. Depth is then (100/99
    // * y - 100/99) / y, which is 0 at y = 1 and 1 at y = 100.
    const float f = 1.0f / std::tan(30.0f * kSGDegreesToRadians);
    const float expected[16] = {f, 0, 0, 0, 0, 0, f * 4.0f / 3.0f, 0, 0, 100.0f / 99.0f, 0, -100.0f / 99.0f, 0, 1, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(record.projection.m[size_t(i)], expected[i], 1e-6f) << i;
    EXPECT_EQ(DegreesToRadians(60.0f), cViewerRecord::kDefaultFov);
}

// Each case's projection equals numpy's, computed from the description in float64.
TEST_F(ViewerRecordTest, ProjectionsEqualTheReference) {
    struct sCase {
        const char* what;
        void (*set)(cViewerRecord&);
        float aspect;
        bool usePixel;
    };
    const sCase cases[] = {
        {"default", [](cViewerRecord&) {}, 4.0f / 3.0f, true},
        {"half off the left", [](cViewerRecord& r) { r.viewport = {-0.5f, 0, 1, 1}; }, 1.0f, true},
        {"ignores the target",
         [](cViewerRecord& r) {
             r.ignoreTargetAspect = true;
             r.pixelAspectRatio = 0.75f;
         },
         16.0f / 9.0f, true},
        {"pixel aspect without the property", [](cViewerRecord& r) { r.pixelAspectRatio = 0.5f; }, 1.5f, false},
        {"window and offset",
         [](cViewerRecord& r) {
             r.window = {0.25f, 0.1f, 0.5f, 0.4f};
             r.projectionOffsetX = 0.1f;
             r.projectionOffsetY = -0.2f;
             r.viewport = {0.1f, 0.2f, 0.6f, 0.5f};
         },
         1.25f, true},
        {"orthographic",
         [](cViewerRecord& r) {
             r.projectionType = cViewerRecord::kProjectionOrthographic;
             r.orthoLeft = -3;
             r.orthoRight = 5;
             r.orthoBottom = -1;
             r.orthoTop = 2;
             r.nearClip = 0.5f;
             r.farClip = 20;
             r.viewport = {0.5f, -0.25f, 0.75f, 1};
         },
         4.0f / 3.0f, true},
        {"zero window", [](cViewerRecord& r) { r.window.height = 0; }, 1.0f, true},
    };
    for (const sCase& c : cases) {
        // The property is set only for a case that turns the pixel aspect off; left unset, it
        // counts as on, which is what the reference is told. Removing it at the end of each pass
        // keeps it from reaching the next case.
        if (!c.usePixel) mProperties->SetProperty(cViewerRecord::kUsePixelAspectProperty, AnyBoolean(false));
        cViewerRecord record;
        c.set(record);
        record.ComputeProjection(c.aspect);
        ExpectMatrix(record.projection, ReferenceProjection(record, c.aspect, c.usePixel), c.what);
        mProperties->RemoveProperty(cViewerRecord::kUsePixelAspectProperty);
    }
}

// The visible half of a viewport half off the target shows the right half of the full
// view; a pixel aspect of 0.75 gives a = 1/0.75 whatever the target when the target is
// ignored; an explicit matrix stays, even with a zero window.
TEST_F(ViewerRecordTest, ClippedViewportIgnoredTargetAndExplicitMatrix) {
    cViewerRecord half;
    // The viewport covers -0.5 to 0.5 of the target, so only 0 to 0.5 is visible. That part holds
    // device x from 0 to 1 of the full view, and x' = 2x - 1 stretches it to -1 to 1: hence the
    // doubled scale and the -1 in the forward column.
    half.viewport = {-0.5f, 0, 1, 1};
    half.ComputeProjection(1.0f);
    const float f = 1.0f / std::tan(30.0f * kSGDegreesToRadians);
    EXPECT_NEAR(half.projection.At(0, 0), 2.0f * f, 1e-5f);
    EXPECT_NEAR(half.projection.At(0, 1), -1.0f, 1e-6f);

    cViewerRecord ignoring;
    ignoring.ignoreTargetAspect = true;
    ignoring.pixelAspectRatio = 0.75f;
    // An aspect of 7 would give 7f if it were used; the expected scale is f / 0.75, about 2.309.
    ignoring.ComputeProjection(7.0f);
    EXPECT_NEAR(ignoring.projection.At(1, 2), f / 0.75f, 1e-5f);

    cViewerRecord explicitRecord;
    explicitRecord.projectionType = cViewerRecord::kProjectionExplicit;
    explicitRecord.window = {0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) explicitRecord.projection.m[size_t(i)] = float(i + 1);
    const Matrix4f given = explicitRecord.projection;
    explicitRecord.ComputeProjection(2.0f);
    EXPECT_EQ(explicitRecord.projection, given);

    // A pixel aspect of 0 would make a = infinity: it counts as 1.
    cViewerRecord flat;
    flat.pixelAspectRatio = 0;
    flat.ComputeProjection(1.0f);
    for (float v : flat.projection.m) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ViewerRecordTest, ViewportMatricesEqualTheReference) {
    struct sCase {
        sViewerRect viewport;
        float zMin, zMax;
        uint32_t width, height;
    };
    const sCase cases[] = {{{0, 0, 1, 1}, 0, 1, 800, 600},
                           {{-0.5f, 0.25f, 1, 0.5f}, 0.2f, 0.7f, 1280, 720},
                           {{1.5f, 0, 1, 1}, 0, 1, 640, 480}};  // wholly off the target: the identity
    for (const sCase& c : cases) {
        cViewerRecord record;
        record.viewport = c.viewport;
        record.zMin = c.zMin;
        record.zMax = c.zMax;
        ExpectMatrix(record.GetViewportMatrix(c.width, c.height),
                     Reference({"viewport", Text(c.viewport.x), Text(c.viewport.y), Text(c.viewport.width),
                                Text(c.viewport.height), Text(c.zMin), Text(c.zMax), std::to_string(c.width),
                                std::to_string(c.height)}),
                     "viewport");
    }
    cViewerRecord off;
    off.viewport = {1.5f, 0, 1, 1};
    // Exact equality, unlike the tolerance in the loop: a viewport starting at 1.5 lies past the
    // right edge at 1 and must give the identity itself.
    EXPECT_EQ(off.GetViewportMatrix(640, 480), Matrix4f::Identity());
}

// Version 16 carries seven more words than 17; both give the same record, the absent
// material an empty handle at its place.
TEST_F(ViewerRecordTest, ViewerBlocksOfVersionsSixteenAndSeventeen) {
    const sgtest::Bytes v16 = Encode({"view", "cam_view", "16"});
    const sgtest::Bytes v17 = Encode({"view", "cam_view", "17"});
    ASSERT_FALSE(v17.empty());
    ASSERT_EQ(v16.size(), v17.size() + 7 * 4);
    for (const sgtest::Bytes& bytes : {v16, v17}) {
        cKRAutoRef<cViewer> viewer = ReadViewer(bytes);
        ASSERT_TRUE(viewer);
        const cViewerRecord& r = viewer->GetViewerRecord();
        EXPECT_EQ(MaterialNames(r), (std::vector<std::string>{"mirror", "", "glass"}));
        EXPECT_TRUE(r.materials[1].IsEmpty());
        // Reading a viewer resource fills the material handles but registers no material list.
        EXPECT_EQ(r.materialListId, cViewerRecord::kNoMaterialList);
        EXPECT_EQ(r.viewport, (sViewerRect{0.1f, 0.2f, 0.5f, 0.6f}));
        EXPECT_EQ(r.window, (sViewerRect{0, 0, 1, 1}));
        EXPECT_EQ(r.nearClip, 2.0f);
        EXPECT_EQ(r.farClip, 50.0f);
        EXPECT_EQ(r.fov, 0.8f);
        EXPECT_EQ(r.pixelAspectRatio, 0.75f);
        EXPECT_EQ(r.zMin, 0.1f);
        EXPECT_EQ(r.zMax, 0.9f);
        EXPECT_EQ(r.projectionOffsetX, 0.05f);
        EXPECT_EQ(r.projectionOffsetY, -0.05f);
        EXPECT_EQ(r.projectionType, cViewerRecord::kProjectionOrthographic);
        EXPECT_EQ(r.orthoLeft, -2.0f);
        EXPECT_EQ(r.orthoTop, 1.0f);
        EXPECT_STREQ(viewer->GetName(), "cam_view");
    }
    // A count beyond the record fails the read.
    sgtest::Bytes hostile = v17;
    const uint32_t three = 3;
    // The search goes byte by byte because the count need not be aligned, and alters only the
    // first match. On a little-endian machine byte i + 3 is the highest, so 3 becomes 0x40000003,
    // over a billion entries. Without a match the record would stay valid and the expectation
    // below would fail.
    for (size_t i = 0; i + 4 <= hostile.size(); ++i)
        if (std::memcmp(&hostile[i], &three, 4) == 0) {
            hostile[i + 3] = 0x40;
            break;
        }
    EXPECT_FALSE(ReadViewer(hostile));
}

// What Write writes, Read reads back unchanged.
TEST_F(ViewerRecordTest, WrittenViewerReadsBackEqual) {
    cKRAutoRef<cViewer> viewer = ReadViewer(Encode({"view", "cam_view", "17"}));
    ASSERT_TRUE(viewer);
    // Changing the record after the read shows that Write takes the current values and doesn't
    // repeat the block that was read.
    viewer->Record().projectionType = cViewerRecord::kProjectionPerspective;
    viewer->Record().viewport = {0.3f, 0.1f, 0.4f, 0.8f};
    const sgtest::Bytes written = WriteRecord(viewer->GetPersistResource(), cViewer::kCLSID);
    ASSERT_FALSE(written.empty());
    cKRAutoRef<cViewer> back = ReadViewer(written);
    ASSERT_TRUE(back);
    const cViewerRecord& a = viewer->GetViewerRecord();
    const cViewerRecord& b = back->GetViewerRecord();
    EXPECT_EQ(MaterialNames(b), MaterialNames(a));
    EXPECT_EQ(b.viewport, a.viewport);
    EXPECT_EQ(b.projectionType, a.projectionType);
    EXPECT_EQ(b.fov, a.fov);
    EXPECT_EQ(b.pixelAspectRatio, a.pixelAspectRatio);
    // The orthographic bounds must survive although the record is now perspective, so they are
    // written whatever the projection type.
    EXPECT_EQ(b.orthoRight, a.orthoRight);
    EXPECT_EQ(b.projectionOffsetY, a.projectionOffsetY);
}

}  // namespace
