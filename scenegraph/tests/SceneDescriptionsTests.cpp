/*
 * Compares the shared scene and animation descriptions with rows written out here, then looks for
 * the same rows in the transform node's message table. The rows serve both tests: the first walks
 * them by position, the second looks them up by id. A changed description therefore has to be
 * changed in kRows too, at the same place in the order.
 */
#include "framework/com/tests/EventTypeRows.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace {

// The scene and animation descriptions word by word.
const sKREventTypeRow kRows[] = {
    {"BoneID", 0xc9de8b96, 1, 0x7b22dd0f, 3, 12},
    {"BoneTranslation", 0xfb5b3383, 1, 0x7b5b330c, 3, 12},
    {"BoneOrientation", 0x9b5b3506, 1, 0x7b5b34d5, 3, 12},
    {"BoneTransform", 0x9b59fb00, 1, 0x9b5645f2, 3, 12},
    {"MorphWeight", 0x69c7eb40, 0, 0xbb22dd17, 3, 12},
    {"MaterialFloat1", 0x09f5fdb0, 0, 0xbb22dd17, 3, 12},
    {"MaterialFloat2", 0x09f5fdb6, 0, 0x9b5b3300, 3, 12},
    {"MaterialFloat3", 0x09f5fdbc, 0, 0x7b5b330c, 3, 12},
    {"MaterialFloat4", 0x09f5fdc0, 0, 0x5b5b331a, 3, 12},
    {"ShapeColor", 0x8c798726, 1, 0x5b5b331a, 3, 12},
    {"LightDiffuseScale", 0xe9d24d51, 0, 0xbb22dd17, 3, 12},
    {"LightRelSpecularScale", 0x69de427a, 0, 0xbb22dd17, 3, 12},
    {"LightColor", 0x29de3049, 0, 0x7b5b330c, 3, 12},
    {"LightFalloffRate", 0x49e37821, 0, 0xbb22dd17, 3, 12},
    {"LightRange", 0x0a5622e9, 0, 0xbb22dd17, 3, 12},
    {"LightConeAngle", 0x29de5328, 0, 0xbb22dd17, 3, 12},
    {"LightConePenumbra", 0x49de5331, 0, 0xbb22dd17, 3, 12},
    {"ViewerFOV", 0x4d40c00f, 0, 0xbb22dd17, 3, 12},
    {"ViewerNearFarClip", 0x4d40c014, 0, 0x9b5b3300, 3, 12},
    {"ConnectionChanged", 0x5b51e806, 1, 0xdb27d6d4, 2, 4},
    {"AttributeInfosUpdated", 0xe9dd42cf, 1, 0x7b256782, 2, 12},
    {"GraphConnChanged", 0x7b54c99c, 1, 0x3b5cb427, 2, 12},
    {"SubordinateListChanged", 0x1d05597b, 1, 0x9d054e5e, 2, 4},
    {"PartitioningUpdateReqStateChanged", 0x0a884a15, 1, 0x7b256782, 2, 12},
    {"IncludeInPartitionStateChanged", 0xcc6c9992, 1, 0x7b256782, 2, 12},
    {"GeometryNodeUpdated", 0x9bb24282, 1, 0x7b256782, 2, 8},
    {"HandleGeometryNodeUpdated", 0x2a7e3a48, 1, 0x7b256782, 1, 8},
    {"BuildGeometry", 0xbbb112f6, 1, 0x7b256782, 2, 8},
    {"BoundsUpdated", 0xdd041f30, 1, 0x7b256782, 2, 8},
    {"MaterialBindingsUpdated", 0x3d44b140, 1, 0x2c27f3de, 2, 8},
    {"PartCountUpdated", 0xedf79966, 1, 0x7b256782, 2, 8},
    {"LightDependentAttributesChanged", 0x69f75eba, 1, 0x7b256782, 2, 8},
};

// The sizes are asserted first because the loop indexes both arrays with the length of kRows.
// Position counts: swapping two descriptions fails even when their contents are unchanged.
TEST(SceneDescriptionsTest, TheSharedDescriptionsMatchWordByWord) {
    ASSERT_EQ(std::size(kSGSceneDescriptions), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) ExpectEventTypeRow(kSGSceneDescriptions[i], kRows[i]);
}

TEST(SceneDescriptionsTest, TheNodeTablesHoldTheSameCopies) {
    const cKREventTypeTable& table = SGTransformMessageTable();
    size_t found = 0;
    for (const sKREventTypeRow& row : kRows) {
        // The table holds only some of the descriptions, so a row that it lacks is skipped here.
        // The counts after the loop catch a table entry that matches no row.
        auto it = table.find(row.id);
        if (it == table.end()) continue;
        ExpectEventTypeRow(it->second, row);
        ++found;
    }
    EXPECT_EQ(found, table.size()) << "every row of the table is a shared description";
    EXPECT_EQ(found, 10u);
    // Registering an id again keeps one entry; an unknown id gives the empty description.
    cKREventTypeTable copy = table;
    // The copy keeps the shared table, which is held by const reference, out of the change.
    KRAddEventType(copy, kSGInfoBoneID);
    EXPECT_EQ(copy.size(), table.size());
    // The transform table has no entry for this id, so the lookup answers with id 0 and an empty
    // name, which callers can test for.
    const cKRAttributeInfo missing = KRFindEventType(table, kMorphWeight);
    EXPECT_EQ(missing.id, 0u);
    EXPECT_STREQ(missing.name, "");
}

}  // namespace
