#include "FaceSystemFixture.h"
#include "FaceTestGrid.h"
#include "NullPartCatalog.h"

#include "catalogs/parts/NQPartItemFaceModifier.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRCOM.h"
#include "geometry/GeometryClasses.h"
#include "geometry/node/GeometryNode.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FollowVectors = std::vector<Vector3f>;

constexpr uint32_t kFollowGrid = 6;  // quads per side of the neutral face
constexpr int32_t kFollowAdult = 3;
constexpr int32_t kFollowMale = 0;
constexpr uint16_t kFollowBeardCategory = 0x20;

cNQGUID FollowGuid(uint32_t last) { return cNQGUID{{0x0be4d000, 0x22223333, 0x44445555, last}}; }
std::string FollowGuidText(uint32_t last) {
    cKRString text;
    GUIDToString(FollowGuid(last), text);
    return text.CStr();
}

// A catalog of neutral faces, face modifiers and mesh overlays (by family).
class cFollowTestCatalog final : public cNullPartCatalog {
public:
    std::vector<cKRAutoRef<cINQPartFaceNeutral>> neutrals;
    std::vector<cKRAutoRef<cINQPartFaceModifier>> modifiers;
    std::vector<cKRAutoRef<cINQPartMeshOverlay>> meshOverlays;

    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
        for (const auto& item : neutrals) out.push_back(item.Get());
    }
    void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
        for (const auto& item : modifiers) out.push_back(item.Get());
    }
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                          const cNQGUID*, const cNQGUID* family, uint16_t) override {
        out.clear();
        for (const auto& item : meshOverlays)
            if (family && *item->GetFamily() == *family) out.push_back(item.Get());
    }

private:
    ~cFollowTestCatalog() override = default;
};

// A beard of 4 x 3 vertices over the lower face: the middle row lies on face vertices, the
// others hover above it; the mask holds all but the outer columns, which follow the held
// ones.
struct sFollowBeard {
    FollowVectors positions;
    std::vector<uint32_t> maskColours;
    std::vector<uint16_t> indices;

    sFollowBeard() {
        for (uint32_t j = 0; j < 3; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
                const float x = 1.0f + float(i) * (j == 1 ? 1.0f : 1.1f);
                const float y = 1.0f + float(j) + (j == 1 ? 0.0f : 0.15f);
                positions.push_back(Vector3f{x, y, j == 1 ? 0.0f : 0.2f});
                maskColours.push_back(i == 0 || i == 3 ? 0x00FFFFFFu : 0xFFFFFFFFu);
            }
        for (uint16_t j = 0; j < 2; ++j)
            for (uint16_t i = 0; i < 3; ++i) {
                const uint16_t a = uint16_t(j * 4 + i), b = uint16_t(a + 1), c = uint16_t(a + 4), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, c, c, b, d});
            }
    }
};

// A neutral face (a flat grid) for every age and gender, the face system over it.
class FaceOverlayFollow : public FaceSystemFixture<cFollowTestCatalog> {
protected:
    FaceOverlayFollow() : FaceSystemFixture(0x7f000020, 0x100) {}
    void SetUp() override {
        CatalogServiceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartFaceSystem());
        sFaceTestGrid neutral;
        neutral.n = kFollowGrid;
        cKRAutoRef<cNQPartItemFaceNeutral> item(new cNQPartItemFaceNeutral);
        item->SetShapeKey(AddShape(neutral.Build(), {0}));
        catalog->neutrals.emplace_back(item.Get());
    }
    // A modifier whose mesh lies below the neutral face, so its morph lifts the face by the
    // depth there.
    void AddModifier(uint32_t family) {
        sFaceTestGrid grid;
        grid.n = kFollowGrid;
        grid.height = [](uint32_t i, uint32_t j) { return -(0.1f * float(i) + 0.05f * float(j * j)); };
        cKRAutoRef<cNQPartItemFaceModifier> item(new cNQPartItemFaceModifier);
        item->SetFamily(FollowGuid(family));
        item->SetAge(0x1F);
        item->SetCompareAge(0x08);
        item->SetShapeKey(AddShape(grid.Build(), {0}));
        item->SetPositiveScale(1);
        item->SetNegativeScale(1);
        item->SetPositiveLimit(1);
        item->SetNegativeLimit(-1);
        catalog->modifiers.emplace_back(item.Get());
    }
    // The beard as a mesh overlay of the family; its shape through out.
    void AddBeard(uint32_t family, bool withMask, cIShape** shape) {
        const sFollowBeard beard;
        cKRAutoRef<cNQPartItemMeshOverlay> item(new cNQPartItemMeshOverlay);
        item->SetFamily(FollowGuid(family));
        item->SetCategory(kFollowBeardCategory);
        item->SetShapeKey(AddShape(FaceTestOverlayMesh(beard.positions, beard.indices, {}), {0}, shape));
        if (withMask)
            item->SetMaskShapeKey(AddShape(FaceTestOverlayMesh(beard.positions, beard.indices, beard.maskColours), {0}));
        catalog->meshOverlays.emplace_back(item.Get());
    }
    cNQFaceEntry OverlayEntry(uint32_t family) {
        cNQFaceEntry entry;
        entry.name = FollowGuidText(family).c_str();
        entry.kind = cNQFaceEntry::kOverlay;
        entry.amount = 1.0f;
        return entry;
    }
    // The reference's positions of the attachment's vertices on the face as it stands.
    FollowVectors Reference(const cNQFaceGeometry& face, const cNQFaceOverlayAttachment& attachment,
                            const FollowVectors& mask) {
        std::string json = "{\"face\": [";
        char text[192];
        for (size_t k = 0; k < face.groups.size(); ++k) {
            json += k ? ", [" : "[";
            for (size_t n = 0; n < face.groups[k].size(); ++n) {
                const cNQFaceVertex& v = face.groups[k][n];
                std::snprintf(text, sizeof text, "%s[%u, %u, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g]", n ? ", " : "",
                              unsigned(v.positionElement), unsigned(v.positionIndex), v.basePosition.x,
                              v.basePosition.y, v.basePosition.z, v.position.x, v.position.y, v.position.z);
                json += text;
            }
            json += "]";
        }
        json += "], \"overlay\": " + FaceTestJsonPoints(FollowVectors(attachment.base.begin(), attachment.base.end())) +
                ", \"mask\": " + FaceTestJsonPoints(mask) + "}";
        const std::string path = Host("follow.json");
        std::ofstream(path) << json;
        std::istringstream lines(RunSourceScript("characters/tests/face_overlay.py", {"follow", path}));
        FollowVectors out;
        for (Vector3f p; lines >> p.x >> p.y >> p.z;) out.push_back(p);
        return out;
    }

};

// The beard is fitted to the adult face, a morph lifts the face, and after the rebuild the
// beard's own mesh holds what the numpy reference computes from the rules alone.
TEST_F(FaceOverlayFollow, ABeardFollowsAMorph) {
    AddModifier(2);
    cIShape* beardShape = nullptr;
    AddBeard(1, true, &beardShape);
    AddBeard(3, false, nullptr);
    cNQFaceGeometry& adult = *faces->GetFaceGeometry(kFollowAdult, kFollowMale, 0);
    ASSERT_FALSE(adult.groups.empty());
    EXPECT_FALSE(faces->FitMeshOverlay(OverlayEntry(3), adult));  // no mask: not fitted
    EXPECT_FALSE(faces->FitMeshOverlay(OverlayEntry(9), adult));  // not in the catalog
    ASSERT_TRUE(faces->FitMeshOverlay(OverlayEntry(1), adult));
    ASSERT_EQ(adult.attachments.size(), 1u);
    const cNQFaceOverlayAttachment& attachment = adult.attachments[0];
    ASSERT_EQ(attachment.base.size(), 12u);

    faces->AddMorphEntry(FollowGuidText(2).c_str(), 1.0f);
    faces->RebuildFace(kFollowAdult, kFollowMale, false);
    const sFollowBeard beard;
    FollowVectors mask;
    for (size_t i = 0; i < beard.positions.size(); ++i)
        if (beard.maskColours[i] >> 24) mask.push_back(beard.positions[i]);
    const FollowVectors expected = Reference(adult, attachment, mask);
    ASSERT_EQ(expected.size(), attachment.base.size());
    cKRAutoRef<cIGeometryDataContainer> mesh;
    ASSERT_TRUE(beardShape->GetGeometry(0)->GetGeometryDataContainer(mesh.Receive()));
    const FollowVectors written = FaceTestVectorValues(mesh, 0);
    float largest = 0.0f;
    for (size_t i = 0; i < attachment.targets.size(); ++i) {
        const uint32_t entry = attachment.targets[i] >> 16;
        ASSERT_LT(entry, written.size());
        EXPECT_NEAR(written[entry].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(written[entry].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(written[entry].z, expected[i].z, 1e-4f) << i;
        largest = std::max(largest, std::fabs(written[entry].z - attachment.base[i].z));
    }
    EXPECT_GT(largest, 0.2f);  // the morph did move the beard
    // The middle row's held vertices (beard entries 5 and 6) sit on face vertices and copy them.
    for (size_t i = 0; i < attachment.targets.size(); ++i) {
        const uint32_t entry = attachment.targets[i] >> 16;
        if (entry != 5 && entry != 6) continue;
        const auto first = std::find_if(attachment.sources.begin(), attachment.sources.end(),
                                        [&](const sNQFaceOverlaySource& s) { return s.vertex == i; });
        ASSERT_NE(first, attachment.sources.end()) << entry;
        EXPECT_EQ(first->flags & sNQFaceOverlaySource::kCopy, sNQFaceOverlaySource::kCopy) << entry;
    }

    std::vector<cKRAutoRef<cIShape>> shapes;
    std::vector<uint32_t> categories;
    faces->GetMeshOverlayAttachments(kFollowAdult, kFollowMale, shapes, &categories);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].Get(), beardShape);
    EXPECT_EQ(categories, std::vector<uint32_t>{kFollowBeardCategory});

    // The beard's mesh loses vertices: the attachment is stale and the rebuild leaves the
    // mesh as it is.
    cKRAutoRef<cIGeometryDataContainer> smaller =
        FaceTestOverlayMesh(FollowVectors(beard.positions.begin(), beard.positions.begin() + 4), {0, 1, 2}, {});
    beardShape->GetGeometry(0)->SetGeometryDataContainer(smaller);
    const FollowVectors fitted(attachment.fitted.begin(), attachment.fitted.end());
    faces->AddMorphEntry(FollowGuidText(2).c_str(), 1.0f);
    faces->RebuildFace(kFollowAdult, kFollowMale, false);
    EXPECT_EQ(FaceTestVectorValues(smaller, 0), FollowVectors(beard.positions.begin(), beard.positions.begin() + 4));
    EXPECT_EQ(FollowVectors(attachment.fitted.begin(), attachment.fitted.end()), fitted);
}

// The face material build hands its selected overlays over: each selection replaces the
// fittings before it, on every level of the face, and overlays without a mask are passed over.
TEST_F(FaceOverlayFollow, ASelectionReplacesTheFittingsOfEveryLevel) {
    AddBeard(1, true, nullptr);
    AddBeard(3, false, nullptr);
    const cNQFaceEntry withMask = OverlayEntry(1);
    const cNQFaceEntry withoutMask = OverlayEntry(3);
    cNQFaceGeometry& adult = *faces->GetFaceGeometry(kFollowAdult, kFollowMale, 0);
    ASSERT_FALSE(adult.groups.empty());
    for (int round = 0; round < 2; ++round) {
        faces->FitSelectedMeshOverlays(kFollowAdult, kFollowMale, {&withMask, &withoutMask});
        EXPECT_EQ(adult.attachments.size(), 1u) << round;
    }
    faces->FitSelectedMeshOverlays(kFollowAdult, kFollowMale, {});
    EXPECT_TRUE(adult.attachments.empty());
}

}  // namespace
