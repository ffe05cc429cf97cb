/*
 * Checks how face geometry is built from a mesh container and how the face system keeps the built
 * records. The first two tests pass an in-memory mesh to NQBuildFaceGeometry and read back the
 * record's groups and triangles, two parallel lists with one entry per mesh group. The last test
 * asks a face system for records directly, with no neutral face behind it, and follows them
 * through both kinds of reset.
 */
#include "FaceTestMesh.h"

#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FaceGeometry : public FrameWorkFixture {};

TEST_F(FaceGeometry, EveryCornerIsAVertexOfItsOwn) {
    cFaceTestMesh mesh;
    // Two triangles share the edge 1-2, so four list vertices must become six corners. The first
    // flag gives the group a texture, the second normals.
    mesh.AddGroup({true, true, {0, 1, 2, 2, 1, 3}});
    cNQFaceGeometry record;
    NQBuildFaceGeometry(mesh.container, record);
    ASSERT_EQ(record.groups.size(), 1u);
    const auto& vertices = record.groups[0];
    ASSERT_EQ(vertices.size(), 6u);
    ASSERT_EQ(record.triangles[0].size(), 2u);
    // Triangle corners index the record's own vertices, not the mesh list: triangle 1 starts at 1
    // * 3 = 3 and ends at 5.
    EXPECT_EQ(record.triangles[0][1].corners[0], 3);
    EXPECT_EQ(record.triangles[0][1].corners[2], 5);
    EXPECT_EQ(record.triangles[0][1].dominantAxis, 0);
    // Corners 1 and 4 come from list vertex 1, corners 2 and 3 from list vertex 2.
    for (auto [a, b] : {std::pair{1, 4}, std::pair{2, 3}}) {
        EXPECT_EQ(vertices[a].u, vertices[b].u);
        EXPECT_EQ(vertices[a].v, vertices[b].v);
        EXPECT_EQ(vertices[a].positionIndex, vertices[b].positionIndex);
        EXPECT_EQ(vertices[a].normalIndex, vertices[b].normalIndex);
        EXPECT_EQ(vertices[a].position, vertices[b].position);
    }
    const cNQFaceVertex& last = vertices[5];
    EXPECT_EQ(last.position, Vector3f(1, 1, 0.5f));
    EXPECT_EQ(last.basePosition, last.position);
    EXPECT_EQ(last.previousPosition, Vector3f());
    EXPECT_EQ(last.normal, Vector3f(0, 0.6f, 0.8f));
    EXPECT_EQ(last.u, 0.75f);  // the texture's class indices run backwards
    EXPECT_EQ(last.positionIndex, 3);
    EXPECT_EQ(last.positionElement, 0);
    EXPECT_EQ(last.normalElement, 1);
    EXPECT_EQ(last.normalSet, 0u);
}

TEST_F(FaceGeometry, UnusableGroupsKeepTheirEmptyPlace) {
    cFaceTestMesh mesh;
    struct sCase {
        const char* name;
        sFaceTestGroup group;
        size_t vertices;
    };
    // Each of the first five groups breaks one requirement. The whole one comes last, so it would
    // land at the wrong index if an unusable group were dropped.
    const std::vector<sCase> cases{{"no normals", {true, false, {0, 1, 2}}, 0},
                                   {"no texture", {false, true, {0, 1, 2}}, 0},
                                   {"no indices", {true, true, {}}, 0},
                                   {"not triangles", {true, true, {0, 1, 2, 3}}, 0},
                                   {"past the list", {true, true, {0, 1, 9}}, 0},
                                   {"whole", {true, true, {3, 2, 1}}, 3}};
    for (const sCase& c : cases) mesh.AddGroup(c.group);
    cNQFaceGeometry record;
    // Starts with more groups than the mesh has, so the size check below also proves that a build
    // replaces the old contents.
    record.groups.resize(9);
    NQBuildFaceGeometry(mesh.container, record);
    ASSERT_EQ(record.groups.size(), cases.size());
    ASSERT_EQ(record.triangles.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(record.groups[i].size(), cases[i].vertices) << cases[i].name;
        EXPECT_EQ(record.triangles[i].size(), cases[i].vertices / 3) << cases[i].name;
    }
}

TEST_F(FaceGeometry, RecordsAreKeptPerAgeGenderAndLevel) {
    auto* faces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
    cKRAutoRef<cIKRSystemService> hold(faces);
    // Baseline taken before any record exists; the last check compares against it.
    const uint32_t empty = faces->GetCurrentBytes();
    cNQFaceGeometry* adult = faces->GetFaceGeometry(7, 1, 0);
    ASSERT_NE(adult, nullptr);
    // Ages 7 and 3 share one record, filed under age code 3.
    EXPECT_EQ(adult, faces->GetFaceGeometry(3, 1, 0));
    EXPECT_EQ(adult->ageCode, 3);
    EXPECT_EQ(adult->genderCode, 1);
    // No neutral face: a record without groups.
    EXPECT_TRUE(adult->groups.empty());
    EXPECT_NE(adult, faces->GetFaceGeometry(3, 0, 0));
    EXPECT_NE(adult, faces->GetFaceGeometry(3, 1, 1));
    // Age 6 gets no record at all, unlike a missing neutral face, which still gives an empty one.
    EXPECT_EQ(faces->GetFaceGeometry(6, 0, 0), nullptr);
    // Resetting the face state forgets the neutral shapes, not the records.
    faces->ResetFaceState();
    EXPECT_EQ(faces->GetFaceGeometry(3, 1, 0), adult);
    // This reset does give up the records, so the adult pointer is not used after it.
    faces->Reset(cINQFaceSystem::kResetRegions);
    EXPECT_EQ(faces->GetCurrentBytes(), empty);
}

}  // namespace
