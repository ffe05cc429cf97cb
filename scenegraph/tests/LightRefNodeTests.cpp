/*
 * Tests a scene node that places a light in the world: its box, culling, attributes, cloning and
 * records. The light may be shared between nodes. A fitting attribute write goes to an override
 * copy owned by one node, and the node then shows that copy. Drawing is observed through
 * Recorder(), which gains an entry when Render accepts the light. Reading is checked with records
 * from a separate encoder and with records written by the program. The last test compares the
 * visibility walk and Render together with a plain plane test over many random lights.
 */
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/EnvironmentCubeLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/tests/LightTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

namespace {

using namespace lighttest;
using spatialtest::DrawnView;
using spatialtest::Recorder;

class LightRefNodeTest : public LightFixture {
protected:
    // Made through the class id, then cast to the concrete class, because the tests call members
    // beyond the interface. A failed creation is reported here and gives a null reference.
    static cKRAutoRef<cLightRefNode> NewNode() {
        cKRAutoRef<cILightRefNode> node;
        EXPECT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, node.Receive()));
        return cKRAutoRef<cLightRefNode>(dynamic_cast<cLightRefNode*>(node.Get()));
    }
    // A white point light of the given range.
    static cKRAutoRef<cPointLight> NewPoint(float range) {
        cKRAutoRef<cPointLight> light = Make<cPointLight>(cPointLight::kCLSID);
        light->SetColor({1, 1, 1});
        light->SetDiffuseScale(1);
        light->SetRange(range);
        return light;
    }
    // Reads what the node shows, so the override's colour once there is one. The light's own
    // colour has to be read from the light.
    static Vector3f Color(cLightRefNode* node) {
        cKRTypedFloat3 value;
        node->GetAttribute(&value, kLightColor, 0);
        return {value.values[0], value.values[1], value.values[2]};
    }
    // A view looking down +z from z = -100 (the clip matrix of the scene tests).
    static Matrix4f View() {
        Matrix4f view = Matrix4f::Identity();
        // Taken as rows, x and y pass unchanged and w = z + 100. At z = 0 the view therefore spans
        // -100 to 100 in x and y, and a point at z = -1000 has w = -900, which puts it behind the
        // view.
        view.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f / 400, 100.0f / 400, 0, 0, 1, 100};
        return view;
    }
};

TEST_F(LightRefNodeTest, InflationWidensTheOwnBoxOnly) {
    // Set before the node is made. The end of the test shows that a node made after the property
    // is removed has inflation 0.
    mProperties->SetProperty(cLightRefNode::kInflateProperty, AnyUint32(2));
    cKRAutoRef<cLightRefNode> node = NewNode();
    EXPECT_EQ(node->GetBoundsInflation(), 2.0f);
    node->SetLight(NewPoint(3));
    EXPECT_FALSE(node->IsInfinite());
    cKRBoundingBox box;
    // Range 3 plus inflation 2 gives 5 on each side.
    node->GetWorldBox(&box);
    EXPECT_EQ(box.min, (Vector3f{-5, -5, -5}));
    EXPECT_EQ(box.max, (Vector3f{5, 5, 5}));
    // The overload that takes a placing leaves the inflation out, so the same light gives 3 on
    // each side.
    node->GetWorldBox(&box, cKRTransform{});
    EXPECT_EQ(box.min, (Vector3f{-3, -3, -3}));
    EXPECT_EQ(box.max, (Vector3f{3, 3, 3}));
    mProperties->RemoveProperty(cLightRefNode::kInflateProperty);
    EXPECT_EQ(NewNode()->GetBoundsInflation(), 0.0f);
}

TEST_F(LightRefNodeTest, LightsWithoutVolumeAreInfiniteAndNeverCulled) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    cKRAutoRef<cAmbientLight> ambient = Make<cAmbientLight>(cAmbientLight::kCLSID);
    node->SetLight(ambient);
    node->SetTranslation({0, 0, -1000});  // far behind the view
    EXPECT_TRUE(node->IsInfinite());
    cKRBoundingBox box;
    // The infinite box is not moved by the node's translation.
    node->GetWorldBox(&box);
    EXPECT_EQ(box.min, (Vector3f{-FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_EQ(box.max, (Vector3f{FLT_MAX, FLT_MAX, FLT_MAX}));
    DrawnView view(View());
    // Mode 0 means that no plane has been passed yet, so a light with a volume at this place would
    // be culled.
    EXPECT_TRUE(node->Render(&view, 0));
    ASSERT_EQ(Recorder()->lights.size(), 1u);
    EXPECT_EQ(Recorder()->lights[0].light, static_cast<cILight*>(ambient.Get()));
    // The placing still carries the node's position, although it has no effect on the box.
    EXPECT_EQ(Recorder()->lights[0].placing.translation, (Vector3f{0, 0, -1000}));
}

TEST_F(LightRefNodeTest, NodeWithoutLightIsAPointAndDrawsNothing) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    node->SetTranslation({1, 2, 3});
    cKRBoundingBox box;
    node->GetWorldBox(&box);
    EXPECT_EQ(box.min, (Vector3f{1, 2, 3}));
    EXPECT_EQ(box.max, (Vector3f{1, 2, 3}));
    EXPECT_FALSE(node->IsInfinite());
    float distance = 10;
    // The sphere is centred on the node and would meet any volume there, so a false answer can
    // only come from the missing light.
    EXPECT_FALSE(node->IntersectNearest(&distance, spatialtest::Sphere({1, 2, 3}, 5)));
    DrawnView view(View());
    EXPECT_FALSE(node->Render(&view, 0));
    EXPECT_TRUE(Recorder()->lights.empty());
}

// Mode '?' says every plane was passed: no frustum test.
TEST_F(LightRefNodeTest, ModeAllInsideSkipsTheFrustumTest) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    node->SetLight(NewPoint(1));
    node->SetTranslation({0, 0, -1000});
    DrawnView view(View());
    // Needed as the counterpart: the same node and view must be culled in mode 0, or the success
    // below would not show that the test was skipped.
    EXPECT_FALSE(node->Render(&view, 0));
    EXPECT_TRUE(Recorder()->lights.empty());
    // The character '?' is 63, which has bits 0 to 5 set. OutsideByBruteForce reads its mask the
    // same way, one bit per plane.
    EXPECT_TRUE(node->Render(&view, '?'));
    EXPECT_EQ(Recorder()->lights.size(), 1u);
}

// The first attribute write makes the override copy; a change of the light itself
// replaces it by a fresh clone, so the node shows the light's new values again.
TEST_F(LightRefNodeTest, OverrideIsMadeOnWriteAndReplacedWhenTheLightChanges) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    cKRAutoRef<cPointLight> light = NewPoint(2);
    node->SetLight(light);
    // The user count follows the nodes that show the light, not the references to it: the local
    // variable holds one too and is not counted.
    EXPECT_EQ(light->GetUserCount(), 1u);
    EXPECT_EQ(node->GetOverride(), nullptr);
    const float red[3] = {1, 0, 0};
    cKRTypedFloat3 color(red);
    node->SetAttribute(kLightColor, 0, &color);
    ASSERT_NE(node->GetOverride(), nullptr);
    EXPECT_EQ(Color(node), (Vector3f{1, 0, 0}));
    // The shared light must stay white, since the red went to the node's copy only.
    Vector3f shared;
    light->GetColor(&shared);
    EXPECT_EQ(shared, (Vector3f{1, 1, 1}));

    // Changing the light discards the node's own red. The override is still there afterwards, but
    // as a clone of the blue light.
    light->SetColor({0, 0, 1});
    ASSERT_NE(node->GetOverride(), nullptr);
    EXPECT_EQ(Color(node), (Vector3f{0, 0, 1}));

    node->ResetOverride();
    EXPECT_EQ(node->GetOverride(), nullptr);
    // The count falls to 0 while the local reference keeps the light alive for the last check.
    node->SetLight(nullptr);
    EXPECT_EQ(light->GetUserCount(), 0u);
}

// Writes with an unknown id, a value of another kind, or to a light that is no standard
// light change nothing.
TEST_F(LightRefNodeTest, IllFittingAttributeWritesChangeNothing) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    node->SetLight(NewPoint(2));
    cKRTypedFloat1 one(5.0f);
    // A colour takes three floats and this value has one, so the kind does not fit. The next write
    // has an unknown id instead.
    node->SetAttribute(kLightColor, 0, &one);
    node->SetAttribute(0x12345678, 0, &one);
    EXPECT_EQ(node->GetOverride(), nullptr);
    // The same value fits the range. That it works here shows that the two writes before failed
    // for their id or kind.
    node->SetAttribute(kLightRange, 0, &one);
    ASSERT_NE(node->GetOverride(), nullptr);
    cKRTypedFloat1 range;
    node->GetAttribute(&range, kLightRange, 0);
    EXPECT_EQ(range.values[0], 5.0f);

    cKRAutoRef<cLightRefNode> cube = NewNode();
    cube->SetLight(Make<cEnvironmentCubeLight>(cEnvironmentCubeLight::kCLSID));
    cube->SetAttribute(kLightRange, 0, &one);
    EXPECT_EQ(cube->GetOverride(), nullptr);
    // Filled with 7 beforehand, so that a read which writes nothing can be told from one that
    // writes 0.
    cKRTypedFloat1 untouched(7.0f);
    cube->GetAttribute(&untouched, kLightRange, 0);
    EXPECT_EQ(untouched.values[0], 7.0f);
}

TEST_F(LightRefNodeTest, AttributeRowsFollowTheLightAndItsGroup) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    sKREventType info;
    // Without a light the type of the attribute is known, but it counts no parameters and its
    // group is empty.
    node->FindAttributeInfo(&info, kLightRange);
    EXPECT_EQ(info.parameterCount, 0u);
    EXPECT_EQ(info.parameterType, kKRTypedFloat1);
    sSGAttributeGroupRange rows;
    node->GetAttributeGroupRange(&rows, kLightRange);
    EXPECT_EQ(rows.begin, rows.end);

    cKRAutoRef<cPointLight> light = NewPoint(2);
    node->SetLight(light);
    node->FindAttributeInfo(&info, kLightRange);
    EXPECT_EQ(info.parameterCount, 1u);
    node->GetAttributeGroupRange(&rows, kLightColor);
    ASSERT_NE(rows.begin, rows.end);
    // The range holds untyped pointers. For a node with a standard light they point to rows of
    // this type.
    const auto* row = static_cast<const sSGLightAttributeRow*>(rows.begin);
    EXPECT_EQ(row->group, "lightsGroup");
    EXPECT_STREQ(row->name, "color");
    // The group is renamed on the light and the node is not told separately. The rows asked for
    // afterwards carry the new name in lower case.
    light->SetGroupName("Stage");
    node->GetAttributeGroupRange(&rows, kLightColor);
    EXPECT_EQ(static_cast<const sSGLightAttributeRow*>(rows.begin)->group, "stage");
    // Ids that are no light attribute, such as this message, are answered too.
    node->FindAttributeInfo(&info, kSGMsgBoundsUpdated);
    EXPECT_EQ(info.parameterSize, 4u);
}

TEST_F(LightRefNodeTest, ClonesShareTheLightAndCopyTheOverride) {
    cKRAutoRef<cLightRefNode> node = NewNode();
    cKRAutoRef<cPointLight> light = NewPoint(2);
    node->SetLight(light);
    node->SetFlagByte(9);
    cKRTypedFloat1 range(4.0f);
    // Makes the override, so that Clone has one to copy. Its range 4 differs from the light's 2,
    // which shows below where the clone's value came from.
    node->SetAttribute(kLightRange, 0, &range);
    cKRAutoRef<cILightRefNode> clone;
    ASSERT_TRUE(node->Clone(0, cILightRefNode::kIID, clone.ReceiveVoid(), nullptr));
    EXPECT_EQ(clone->GetLight(), static_cast<cILight*>(light.Get()));
    // One user for each of the two nodes.
    EXPECT_EQ(light->GetUserCount(), 2u);
    EXPECT_EQ(clone->GetRenderByte(), 9);
    ASSERT_NE(clone->GetOverride(), nullptr);
    // They must be separate objects, or a write to one node would show on the other.
    EXPECT_NE(clone->GetOverride(), node->GetOverride());
    cKRTypedFloat1 read;
    clone->GetAttribute(&read, kLightRange, 0);
    EXPECT_EQ(read.values[0], 4.0f);
}

// Records of both forms written by the independent encoder: the node, its light (an
// object of the record, read with its derived range) and its override copy.
TEST_F(LightRefNodeTest, EncodedNodesOfVersionsNineAndTenRead) {
    struct Case {
        const char* version;
        const char* override;
    };
    // Both versions are read with and without an override.
    for (const Case& c : {Case{"10", "0"}, Case{"10", "1"}, Case{"9", "0"}, Case{"9", "1"}}) {
        const sgtest::Bytes record = Encode(
            {"lightnode", "room_cres", c.version, "point", c.override, "", "1", "1", "1,1,1", "0.4", "9"});
        // The light node is not a resource by itself, so it is read as the first child of a
        // resource node.
        cKRAutoRef<cIResourceNode> room(static_cast<cIResourceNode*>(cResourceNode::Create()));
        cKRAutoRef<cIKRPersistResource> resource;
        ASSERT_TRUE(room->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        ASSERT_TRUE(ReadRecord(resource, record, cResourceNode::kCLSID)) << c.version << c.override;
        auto* node = dynamic_cast<cLightRefNode*>(room->GetFirstChild());
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->GetName(), "Lamp");
        EXPECT_EQ(node->GetRenderByte(), 7);
        ASSERT_NE(node->GetLight(), nullptr);
        EXPECT_NEAR(node->GetLight()->GetStandardLight()->GetRange(), 2.4820f, 1e-4f);
        EXPECT_EQ(node->GetOverride() != nullptr, c.override[0] == '1');
        cKRBoundingBox box;
        node->GetWorldBox(&box);
        // The node stands at x = 1 and z = 3, so with a range of about 2.4820 the box begins at x
        // = -1.4820 and ends at z = 5.4820.
        EXPECT_NEAR(box.min.x, 1 - 2.4820f, 1e-4f);
        EXPECT_NEAR(box.max.z, 3 + 2.4820f, 1e-4f);
        // One user also when there is an override: the copy does not count as another user of the
        // light.
        EXPECT_TRUE(node->GetLight()->GetUserCount() == 1u);
    }
    // An override copy of a class the program does not know fails the read. The class id
    // comes in the object table, then before the embedded copy (the one changed), then
    // in the class headers.
    sgtest::Bytes record = Encode({"lightnode", "room_cres", "10", "fog", "1"});
    const uint32_t fog = 0xac06a66f;
    int seen = 0;
    // Written as i + 4 <= size, because size - 4 would wrap around for a record shorter than four
    // bytes.
    for (size_t i = 0; i + 4 <= record.size(); ++i)
        if (std::memcmp(&record[i], &fog, 4) == 0 && ++seen == 2) {
            // One changed byte is enough to make the id unknown. On a little-endian host the first
            // byte 0x6f becomes 0x35.
            record[i] ^= 0x5a;
            break;
        }
    // With fewer than two finds the record would be unchanged, and the failing read below would
    // not be tested.
    ASSERT_EQ(seen, 2);
    cKRAutoRef<cIResourceNode> room(static_cast<cIResourceNode*>(cResourceNode::Create()));
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(room->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    EXPECT_FALSE(ReadRecord(resource, record, cResourceNode::kCLSID));
}

TEST_F(LightRefNodeTest, WrittenNodesReadBack) {
    cKRAutoRef<cIResourceNode> room(static_cast<cIResourceNode*>(cResourceNode::Create()));
    cKRAutoRef<cLightRefNode> node = NewNode();
    cKRAutoRef<cSpotLight> spot = Make<cSpotLight>(cSpotLight::kCLSID);
    spot->SetColor({1, 1, 1});
    spot->SetDiffuseScale(1);
    spot->SetConeAngle(1);
    node->SetLight(spot);
    node->SetFlagByte(3);
    cKRTypedFloat1 penumbra(0.5f);
    // Only the override gets the penumbra of 0.5. The spot light keeps 0, so the two can be told
    // apart after reading.
    node->SetAttribute(kLightConePenumbra, 0, &penumbra);
    room->AddChild(node);
    // The light is a resource of its own, which the node's record refers to by key.
    sgtest::SaveToSegment(mManager, mSegment, spot.Get(), "beam_lght", cSpotLight::kCLSID);
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(room->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    const sgtest::Bytes record = WriteRecord(resource, cResourceNode::kCLSID);
    cKRAutoRef<cIResourceNode> read(static_cast<cIResourceNode*>(cResourceNode::Create()));
    cKRAutoRef<cIKRPersistResource> readResource;
    ASSERT_TRUE(read->QueryInterface(cIKRPersistResource::kIID, readResource.ReceiveVoid()));
    ASSERT_TRUE(ReadRecord(readResource, record, cResourceNode::kCLSID));
    auto* readNode = dynamic_cast<cLightRefNode*>(read->GetFirstChild());
    ASSERT_NE(readNode, nullptr);
    EXPECT_EQ(readNode->GetRenderByte(), 3);
    ASSERT_NE(readNode->GetOverride(), nullptr);
    // The override travels inside the node's record with its 0.5, while the light found by its key
    // still has 0.
    EXPECT_EQ(readNode->GetOverride()->GetStandardLight()->GetConePenumbra(), 0.5f);
    ASSERT_NE(readNode->GetLight(), nullptr);
    EXPECT_EQ(readNode->GetLight()->GetStandardLight()->GetConePenumbra(), 0.0f);
}

// Outside, for the planes of the mask not yet passed, when all eight corners of the
// inflated box, placed by the node's world transform, lie on the outer side of one plane
// (the planes' normals point out of the view).
bool OutsideByBruteForce(cLightRefNode* node, const tKRFrustumPlanes& planes, uint8_t mask) {
    // The override decides the volume when there is one, as it does for what the node shows.
    cILight* shown = node->GetOverride() ? node->GetOverride() : node->GetLight();
    cIKRShapeVolume* volume = shown->GetBoundingVolume();
    // No volume means an infinite light, which is never outside. With all planes passed there is
    // nothing left to test.
    if (!volume || mask == cKRFrustum::kFrustumAllInside) return false;
    cKRBoundingBox box;
    volume->GetBoundingBox(box);
    const float inflation = node->GetBoundsInflation();
    // Widened in the light's own space, before the world transform, so the margin turns with the
    // node.
    box.min = box.min - Vector3f{inflation, inflation, inflation};
    box.max = box.max + Vector3f{inflation, inflation, inflation};
    cKRRigidTransform world;
    node->GetWorldRigidTransform(&world);
    const cKRTransform place = SGTransformOf(world);
    for (size_t p = 0; p < planes.size(); ++p) {
        if (mask & (1u << p)) continue;
        int outside = 0;
        for (unsigned k = 0; k < 8; ++k) {
            // The low three bits of k choose the corner: k = 5 is 101 in binary and takes max x,
            // min y and max z.
            Vector3f corner{(k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                            (k & 4) ? box.max.z : box.min.z};
            Vector3f at;
            place.TransformPoint(at, corner);
            // A little margin: corners within rounding of the plane count as touching.
            outside += Vector3fDot(planes[p].normal, at) + planes[p].d > 1e-3f;
        }
        // All eight corners must be beyond the same plane. A box near an edge of the view, with
        // corners beyond different planes, counts as visible even if it misses the view.
        if (outside == 8) return true;
    }
    return false;
}

// Lights in a scene (some in a turned octree, some turned themselves, point and spot) are
// listed by the visibility walk and then culled by Render exactly when the brute-force
// plane test finds their inflated box outside the view.
TEST_F(LightRefNodeTest, SceneLightsAreCulledExactlyWhenOutsideTheFrustum) {
    mProperties->SetProperty(cLightRefNode::kInflateProperty, AnyUint32(1));
    cKRAutoRef<cSceneNode> scene;
    scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
    scene->AddRef();
    cKRAutoRef<cLooseOctreePartitionNode> octree;
    octree.Adopt(static_cast<cLooseOctreePartitionNode*>(
        static_cast<cILooseOctreePartitionNode*>(cLooseOctreePartitionNode::Create())));
    octree->AddRef();
    octree->SetSize(200);
    // The last two parts are the sine and cosine of 15 degrees, which is a turn of 30 degrees
    // about z.
    octree->SetLocalTransform({5, -3, 2}, {0, 0, 0.258819f, 0.9659258f});
    scene->AddChild(octree);

    // The fixed seed repeats the same scene on each run with the same library.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> place(-150, 150), unit(0, 1), range(0.5f, 12);
    std::vector<cKRAutoRef<cLightRefNode>> nodes;
    for (int i = 0; i < 600; ++i) {
        cKRAutoRef<cLightRefNode> node = NewNode();
        // Odd numbers become point lights and even ones spot lights, 300 of each.
        if (i % 2) {
            node->SetLight(NewPoint(range(random)));
        } else {
            cKRAutoRef<cSpotLight> spot = Make<cSpotLight>(cSpotLight::kCLSID);
            spot->SetConeAngle(unit(random) * 2);
            spot->SetConePenumbra(unit(random) * 0.5f);
            spot->SetRange(range(random) * 2);
            node->SetLight(spot);
        }
        const float angle = unit(random) * 3.14159f;
        // The braces fix the order in which x, y and z are drawn. The axis (0.6, 0, 0.8) has
        // length 1, so the rotation stays a unit quaternion for every angle.
        node->SetLocalTransform({place(random), place(random), place(random)},
                                {std::sin(angle) * 0.6f, 0, std::sin(angle) * 0.8f, std::cos(angle)});
        scene->AddChild(node);
        nodes.push_back(node);
    }
    const Matrix4f view = View();
    spatialtest::ViewRecord walk(view);
    // The walk has to come first: it fills the list of light nodes, each with the mode that Render
    // is given below.
    scene->QueryVisible(&walk);
    DrawnView drawn(view);
    std::set<cILightRefNode*> added, expected;
    for (const auto& listed : Recorder()->lightNodes) {
        auto* node = dynamic_cast<cLightRefNode*>(listed.node);
        ASSERT_NE(node, nullptr);
        const size_t before = Recorder()->lights.size();
        const bool drawnIt = node->Render(&drawn, listed.mode);
        // The answer of Render must agree with the record: true exactly when one light was added.
        EXPECT_EQ(drawnIt, Recorder()->lights.size() == before + 1);
        if (drawnIt) added.insert(node);
    }
    // Goes over all nodes, not only the listed ones, and with no plane marked as passed. A light
    // wrongly dropped by the walk is therefore missing from added and fails the comparison.
    for (auto& node : nodes)
        if (!OutsideByBruteForce(node, drawn.planes, 0)) expected.insert(node.Get());
    EXPECT_EQ(added, expected);
    // Guards against an empty proof: some lights must be seen and some culled.
    EXPECT_GT(expected.size(), 20u);
    EXPECT_LT(expected.size(), nodes.size());
}

}  // namespace
