/*
 * Checks how bounded, renderable, scene and viewer reference nodes keep their groups, bounds,
 * flags and targets, in memory and through a written record. To persist a node, a test puts it in
 * a scene. SaveScene flushes the scene into mSegment and drops the live resource, then LoadScene
 * puts the bytes, edited in some tests, under the same key and reads a separate tree from them.
 * The name registry, frame stamp, display list switch and recorder are state outside the nodes, so
 * tests set or clear them before the call they observe. Two small classes near the middle stand in
 * as message receiver and referent.
 */
#include "framework/com/KRServiceRef.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/ReferentNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace spatialtest;
using nodetest::Bytes;

// The scene's class id doubles as the resource type in its key.
constexpr uint32_t kSceneType = cSceneNode::kCLSID;

class BoundedNodeTest : public SpatialFixture {
protected:
    cKRAutoRef<cISceneNode> NewScene() {
        cKRAutoRef<cISceneNode> scene;
        KRCreateInstance(cSceneNode::kCLSID, scene.Receive());
        return scene;
    }
    // Saving, loading and removing must all build the key here: the record is found in mSegment
    // only under the same name and type.
    cKRResKey SceneKey(const char* name) {
        cKRResKey key{};
        SGResourceNameToKey(&key, name, kSceneType, nullptr);
        return key;
    }
    // Marks the scene modified so that FlushModified has something to write, then reads the bytes
    // back from the segment. Removing the resource from the manager matters: otherwise a later
    // GetResource under this name could answer the live scene instead of reading the record.
    Bytes SaveScene(cISceneNode* scene, const char* name) {
        cISGResource* resource = scene->GetSGResource();
        // EXPECT rather than ASSERT, here and below, because a fatal assertion can only be used in
        // a function that returns void.
        EXPECT_TRUE(resource->SetName(name, mSegment));
        resource->SetModified(true);
        EXPECT_TRUE(resource->FlushModified());
        mManager->RemoveResource(SceneKey(name));
        return mSegment->Get(SceneKey(name));
    }
    // Answers an empty reference when the record cannot be read, so callers assert on the result.
    // A loaded scene is taken out of the manager at once. The caller's reference then holds it,
    // and the name is free for another load.
    cKRAutoRef<cISceneNode> LoadScene(const char* name, const Bytes& record) {
        mSegment->Put(SceneKey(name), record);
        cKRAutoRef<cISceneNode> loaded;
        mManager->GetResource(SceneKey(name), cISceneNode::kIID, loaded.ReceiveVoid(), 0, 0);
        if (loaded) mManager->RemoveResource(SceneKey(name));
        return loaded;
    }
    // The scene written and read back; its first child answered as T.
    template <class T>
    cKRAutoRef<T> RoundTripChild(cICompositionTreeNode* child, const char* name) {
        cKRAutoRef<cISceneNode> scene = NewScene();
        scene->AddChild(child);
        const Bytes record = SaveScene(scene, name);
        // The bytes are already taken, so the caller gets its node back without a parent, and what
        // is read below cannot be the original.
        scene->RemoveChild(child);
        cKRAutoRef<cISceneNode> loaded = LoadScene(name, record);
        cKRAutoRef<T> read;
        // The result stays empty if loading fails, the scene has no child or the child lacks the
        // interface. Callers need only one check.
        if (loaded && loaded->GetFirstChild()) loaded->GetFirstChild()->QueryInterface(T::kIID, read.ReceiveVoid());
        return read;
    }
    // Copies the names out, so the result does not depend on the range, which ends with this call.
    static std::vector<std::string> Names(cIRenderableNode* node) {
        sSGRenderGroupNameRange range;
        node->GetRenderGroupNames(&range);
        return range.names;
    }
};

// The names a renderable writes, and what it reads back, for all groups and for two.
TEST_F(BoundedNodeTest, RenderGroupsAreWrittenByNameAndReadBack) {
    // "Practical" already holds index 0, so the three names below get 1, 2 and 3. Group bits
    // follow these indices: 0x9 is bits 0 and 3, which gives Practical and Walls.
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    ASSERT_NE(registry, nullptr);
    registry->RegisterName("Sky");
    registry->RegisterName("Water");
    registry->RegisterName("Walls");  // index 3
    struct sCase {
        const char* name;
        uint32_t groups;
        std::vector<std::string> names;
        std::string written;  // all flag, count and the first name as written (hex)
    };
    // With all 32 bits set only the four registered names are listed, so the expected count is 4,
    // not 32.
    const std::vector<sCase> cases = {
        {"all_scen", 0xFFFFFFFF, {"Practical", "Sky", "Water", "Walls"}, "0104000000095072616374696361"},
        {"two_scen", 0x9, {"Practical", "Walls"}, "0002000000095072616374696361"},
    };
    for (const sCase& c : cases) {
        cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
        // Clears the groups a new node starts with; otherwise the two-group case would count those
        // as well.
        node->RemoveRenderGroups(0xFFFFFFFF);
        node->AddRenderGroups(c.groups);
        EXPECT_EQ(node->GetRenderGroupCount(), c.names.size()) << c.name;
        EXPECT_EQ(Names(node), c.names) << c.name;
        cKRAutoRef<cISceneNode> scene = NewScene();
        scene->AddChild(node);
        const Bytes record = SaveScene(scene, c.name);
        const Bytes expected = nodetest::FromHex(c.written);
        // The position of the node's block in the record is not assumed: the expected bytes may
        // start anywhere, and only a failed search answers the end.
        EXPECT_NE(std::search(record.begin(), record.end(), expected.begin(), expected.end()), record.end()) << c.name;
        scene->RemoveChild(node);
        cKRAutoRef<cISceneNode> loaded = LoadScene(c.name, record);
        ASSERT_TRUE(loaded && loaded->GetFirstChild()) << c.name;
        cKRAutoRef<cIRenderableNode> read;
        ASSERT_TRUE(loaded->GetFirstChild()->QueryInterface(cIRenderableNode::kIID, read.ReceiveVoid()));
        sSGRenderGroups groups;
        read->GetRenderGroups(&groups);
        // For the first case the bits must come back as 0xFFFFFFFF, not as the 0xF that four names
        // alone would give. This is what the all flag is for: names registered later are then
        // covered too.
        EXPECT_EQ(groups.bits, c.groups) << c.name;
    }
}

// A name the full registry cannot take sets no group: group 0 would regroup the node.
TEST_F(BoundedNodeTest, AFullRegistryGivesNoGroup) {
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    ASSERT_NE(registry, nullptr);
    // Starts at the present count, so each new name's number equals its index. The lookup of
    // "Group5" at index 5 below relies on this.
    for (uint32_t i = registry->GetNameCount(); i < cKRNameIndexRegistry::kMaxNames; ++i)
        registry->RegisterName(("Group" + std::to_string(i)).c_str());
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    node->RemoveRenderGroups(0xFFFFFFFF);
    node->AddRenderGroup("OneTooMany");
    sSGRenderGroups groups;
    node->GetRenderGroups(&groups);
    EXPECT_EQ(groups.bits, 0u);
    // A start value no call here would produce: if 99 is still there after the failed call, the
    // output was left untouched.
    uint32_t index = 99;
    EXPECT_FALSE(registry->TryRegisterName("OneTooMany", &index));
    EXPECT_EQ(index, 99u);
    // RegisterName answers 0 when it fails, which is also the index of a real group. Code that
    // must tell the two apart has to use TryRegisterName.
    EXPECT_EQ(registry->RegisterName("OneTooMany"), 0u);
    // A full registry still finds names it already holds; only new ones are refused.
    EXPECT_TRUE(registry->TryRegisterName("Group5", &index));
    EXPECT_EQ(index, 5u);
}

// The display list's stamp is taken at effective changes only.
TEST_F(BoundedNodeTest, OnlyEffectiveGroupChangesTakeANewFrame) {
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    FrameStamp() = 7;
    // Sets groups 1 and 2, a real change, so the node takes stamp 7.
    node->AddRenderGroups(0x6);
    EXPECT_EQ(node->GetLastModifiedFrame(), 7u);
    FrameStamp() = 8;
    // Bit 0x2 is already part of 0x6. Nothing changes, and the node must keep 7 although the
    // current frame is 8.
    node->AddRenderGroups(0x2);
    EXPECT_EQ(node->GetLastModifiedFrame(), 7u);
    node->SetTranslation({1, 2, 3});
    cKRBoundingBox box;
    node->GetWorldBox(&box);  // the refresh stores the new world transform
    EXPECT_EQ(node->GetLastModifiedFrame(), 8u);
}

// The cached getters forget the system's objects when it stops: a later call must not hand
// out an object the stopped system has dropped.
TEST_F(BoundedNodeTest, CachedGettersAreEmptyAfterAStop) {
    // These first calls fill the caches. Without them the null answers after the stop would not
    // show that a cached pointer was dropped.
    ASSERT_NE(GetSGNameIndexRegistry(), nullptr);
    ASSERT_NE(GetSGDisplayList(), nullptr);
    mFrameWork->StopServices(1);
    EXPECT_EQ(GetSGNameIndexRegistry(), nullptr);
    EXPECT_EQ(GetSGDisplayList(), nullptr);
    // With no display list left the stamp is 0 instead of a read through a dead pointer.
    EXPECT_EQ(SGDisplayListFrameStamp(), 0u);
}

// Without a volume the node's world box is the point at its own place, and it meets nothing. With
// one, the box is the volume moved by the node. The volume belongs to this node alone: neither a
// clone nor a written record carries it.
TEST_F(BoundedNodeTest, AnExplicitBoundKeepsItsOwnCloneOfTheVolume) {
    cKRAutoRef<cIExplicitBoundNode> node;
    ASSERT_TRUE(KRCreateInstance(cExplicitBoundNode::kCLSID, node.Receive()));
    node->SetTranslation({5, 0, 0});
    cKRBoundingBox box;
    node->GetWorldBox(&box);
    EXPECT_EQ(box, (cKRBoundingBox{{5, 0, 0}, {5, 0, 0}}));
    // A sphere centred exactly on the node, so the misses below come from the lacking volume and
    // not from distance.
    cKRAutoRef<cKRSphereVolume> probe = Sphere({5, 0, 0}, 1);
    EXPECT_FALSE(node->IntersectsVolume(probe, cKRTransform{}));
    EXPECT_FALSE(node->IntersectsQuery(probe));

    cKRAutoRef<cKRSphereVolume> sphere = Sphere({0, 0, 0}, 2);
    node->SetBoundingVolume(sphere);
    // Changes the caller's sphere after it was handed over. The node at x = 5 must still answer 3
    // to 7 for radius 2; sharing the sphere would give -5 to 15.
    sphere->Block().radius = 10;
    node->GetWorldBox(&box);
    EXPECT_EQ(box, (cKRBoundingBox{{3, -2, -2}, {7, 2, 2}}));
    EXPECT_NE(node->GetBoundingVolume(), static_cast<cIKRShapeVolume*>(sphere.Get()));
    EXPECT_TRUE(node->IntersectsVolume(probe, cKRTransform{}));
    EXPECT_TRUE(node->IntersectsQuery(probe));

    cKRAutoRef<cIExplicitBoundNode> clone;
    ASSERT_TRUE(node->Clone(0, cIExplicitBoundNode::kIID, clone.ReceiveVoid(), nullptr));
    EXPECT_EQ(clone->GetBoundingVolume(), nullptr);
    cKRAutoRef<cIExplicitBoundNode> read = RoundTripChild<cIExplicitBoundNode>(node, "bound_scen");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetBoundingVolume(), nullptr);
    read->GetWorldBox(&box);
    // The translation is in the record though the volume is not, so the box is again the point at
    // x = 5.
    EXPECT_EQ(box, (cKRBoundingBox{{5, 0, 0}, {5, 0, 0}}));
}

// The node keeps its world placement for its tests: each move and turn, its own or its
// parent's, is seen by the next test.
TEST_F(BoundedNodeTest, AnExplicitBoundsTestsFollowEveryMove) {
    cKRAutoRef<cIExplicitBoundNode> node;
    ASSERT_TRUE(KRCreateInstance(cExplicitBoundNode::kCLSID, node.Receive()));
    // Half extents, so the rod spans x from -3 to 3 and only 0.2 to each side in y. Turned a
    // quarter about z it reaches y = 3 and crosses the probe, which lies between y = 2.4 and 2.6.
    cKRAutoRef<cKRAxisBoxVolume> rod = Box({0, 0, 0}, {3, 0.2f, 0.2f});
    node->SetBoundingVolume(rod);
    cKRAutoRef<cISceneNode> parent = NewScene();
    parent->AddChild(node);
    cKRAutoRef<cKRAxisBoxVolume> probe = Box({0, 2.5f, 0}, {0.1f, 0.1f, 0.1f});
    // A quaternion stores the sine and cosine of half the angle: for 90 degrees both are those of
    // 45 degrees, 0.7071.
    const Quaternionf none{0, 0, 0, 1}, quarterAboutZ{0, 0, 0.70710678f, 0.70710678f};
    struct sPlaceCase {
        Vector3f nodeAt;
        Quaternionf nodeTurn;
        Vector3f parentAt;
        bool meets;
        float boxHighY;  // of the world box
    };
    // The cases run in order on the same nodes, so each one also checks that the placement before
    // it is forgotten. In the fifth, -2.5 plus the parent's 5 puts the rod at 2.5, a hit with a
    // top of 2.7. The last repeats the first to show that nothing lingers.
    const sPlaceCase cases[] = {
        {{0, 0, 0}, none, {0, 0, 0}, false, 0.2f},
        {{0, 0, 0}, quarterAboutZ, {0, 0, 0}, true, 3.0f},
        {{0, 2.5f, 0}, none, {0, 0, 0}, true, 2.7f},
        {{0, 2.5f, 0}, none, {0, 5, 0}, false, 7.7f},
        {{0, -2.5f, 0}, none, {0, 5, 0}, true, 2.7f},
        {{0, 0, 0}, none, {0, 0, 0}, false, 0.2f},
    };
    for (const sPlaceCase& c : cases) {
        node->SetLocalTransform(c.nodeAt, c.nodeTurn);
        parent->SetTranslation(c.parentAt);
        // Asked before GetWorldBox, so the intersection test has to notice the move itself and
        // cannot profit from a refresh made for the box.
        EXPECT_EQ(node->IntersectsVolume(probe, cKRTransform{}), c.meets) << c.nodeAt.y << " " << c.parentAt.y;
        EXPECT_EQ(node->IntersectsQuery(probe), c.meets) << c.nodeAt.y << " " << c.parentAt.y;
        cKRBoundingBox box;
        node->GetWorldBox(&box, cKRTransform{});
        // The quarter turn is rounded in floats, so the box is compared with a tolerance.
        EXPECT_NEAR(box.max.y, c.boxHighY, 1e-5f) << c.nodeAt.y << " " << c.parentAt.y;
    }
}

// Include-in-partition is read for ordinary bounded nodes and ignored by partitions.
TEST_F(BoundedNodeTest, TheIncludeFlagIsReadExceptByPartitions) {
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    node->SetIncludeInPartition(false);
    cKRAutoRef<cIRenderableNode> read = RoundTripChild<cIRenderableNode>(node, "flag_scen");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->TestMaskBit(kIncludeInPartitionMaskBit), 0u);
    // A node left out of the partition must not ask for a partitioning update after reading
    // either.
    EXPECT_EQ(read->TestMaskBit(kPartitioningUpdateReqMaskBit), 0u);
}

// A scene is a resource of its own: its name and partition part come back, its members
// come back only from its nodes.
TEST_F(BoundedNodeTest, AScenesRecordKeepsNameAndTree) {
    cKRAutoRef<cISceneNode> scene = NewScene();
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    scene->AddChild(node);
    // Makes the node a member before the scene is saved. The empty object list after loading then
    // shows that membership is not taken from the record.
    scene->FlushPartitioningUpdates();
    cKRAutoRef<cISceneNode> loaded = LoadScene("kept_scen", SaveScene(scene, "kept_scen"));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetSGResource()->GetName(), "kept_scen");
    const uint32_t sceneBits = (1u << kTransformNodeMaskBit) | (1u << kBoundedNodeMaskBit) |
                               (1u << kPartitionNodeMaskBit) | (1u << kSceneNodeMaskBit) |
                               (1u << kIncludeInPartitionMaskBit) | (1u << kPartitioningUpdateReqMaskBit);
    // Only the listed bits are compared. All of them must be set except the update request: the
    // scene is included but has no update of its own outstanding.
    EXPECT_EQ(loaded->GetMaskBits() & sceneBits, sceneBits & ~(1u << kPartitioningUpdateReqMaskBit));
    // The object list and the pending count are reached through the class, not the interface.
    auto* read = dynamic_cast<cSceneNode*>(loaded.Get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetObjects().size(), 0u);
    // The node read from the record waits as pending; the flush below moves it into the object
    // list.
    EXPECT_EQ(read->GetPendingCount(), 1u);
    read->FlushPartitioningUpdates();
    EXPECT_EQ(read->GetObjects().size(), 1u);
}

// Scenes register with the system for their whole life.
TEST_F(BoundedNodeTest, ScenesRegisterWithTheSystem) {
    cKRServiceRef<cIKRSceneGraphSystem> system(cIKRSceneGraphSystem::kServiceID);
    ASSERT_TRUE(system);
    cKRAutoRef<cISceneNode> scene = NewScene();
    std::vector<cIKRUnknown*> scenes = system->GetScenes();
    // The list holds cIKRUnknown pointers, so the scene is cast to that base before the
    // comparison.
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), static_cast<cIKRUnknown*>(scene.Get())), scenes.end());
    // Drops the last reference. The system's list must not keep the scene alive, and the pointers
    // copied into scenes may not be followed after this.
    scene.Reset();
    EXPECT_TRUE(system->GetScenes().empty());
}

}  // namespace


namespace {

// A tree node that records the messages handed to it.
class MessageProbe final : public cCompositionTreeNodeT<cICompositionTreeNode> {
public:
    static cKRAutoRef<MessageProbe> Make() { return cKRAutoRef<MessageProbe>(new MessageProbe); }
    // Keeps only the id and the source; the two parameters of the message are dropped.
    void HandleMessage(uint32_t messageId, uintptr_t, void*, cIKRConnectable* source) override {
        received.push_back({messageId, source});
    }
    bool HandleQuery(uint32_t, uintptr_t, void*) override { return answer; }
    struct sReceived {
        uint32_t id;
        cIKRConnectable* source;
        // Lets whole lists of received messages be compared with one EXPECT_EQ.
        bool operator==(const sReceived&) const = default;
    };
    std::vector<sReceived> received;
    // What HandleQuery answers; false until a test changes it.
    bool answer = false;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

// The smallest concrete referent: reading and writing go straight to the referent part, and
// cloning is refused.
class TestReferent final : public cReferentNodeT<cIObjectGraphNode> {
public:
    bool Clone(uint32_t, uint32_t, void**, cSGCloneContext*) override { return false; }
    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadReferentPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteReferentPart(serializer); }
};

// A user may be entered more than once, and RemoveUser takes off one entry, the earliest: a, b, a
// becomes b, a. The order of the remaining entries is kept.
TEST_F(BoundedNodeTest, ReferentsListTheirUsersAndTellThemFirst) {
    cKRAutoRef<TestReferent> referent(new TestReferent);
    cKRAutoRef<MessageProbe> a = MessageProbe::Make(), b = MessageProbe::Make();
    referent->AddUser(a);
    referent->AddUser(b);
    referent->AddUser(a);
    referent->RemoveUser(a);
    EXPECT_EQ(referent->GetUsers(), (std::vector<cICompositionTreeNode*>{b.Get(), a.Get()}));
    constexpr uint32_t kMessage = 0x1234;
    referent->BroadcastMessage(kMessage, 0, nullptr);
    const MessageProbe::sReceived expected{kMessage, static_cast<cIObjectGraphNode*>(referent.Get())};
    // One entry is left for a, so it gets the message exactly once, with the referent as source.
    EXPECT_EQ(a->received, std::vector<MessageProbe::sReceived>{expected});
    EXPECT_EQ(b->received, std::vector<MessageProbe::sReceived>{expected});
    // A query is true as soon as one user says so: false while both answer false, true once b
    // alone agrees.
    EXPECT_FALSE(referent->BroadcastQuery(kMessage, 0, nullptr));
    b->answer = true;
    EXPECT_TRUE(referent->BroadcastQuery(kMessage, 0, nullptr));
}

// ---- viewer references ----------------------------------------------------------------

using viewertest::TestViewerNode;
using nKRGraphic4::cISurface;

void ExpectSize(cIViewerRefNode* viewer, const sSGTargetSize& expected, const char* label) {
    // Starts from zeros, which no caller expects, so a GetTargetSize that writes nothing fails the
    // checks.
    sSGTargetSize size{0, 0, 0.0f};
    viewer->GetTargetSize(&size);
    EXPECT_EQ(size.width, expected.width) << label;
    EXPECT_EQ(size.height, expected.height) << label;
    EXPECT_EQ(size.pixelAspect, expected.pixelAspect) << label;
}

// A new viewer reference is in every group, not partitioned, has render byte 2 and the
// default clear, and draws into the back buffer: without a device no surface and a 1 x 1
// size of aspect 1. It holds the display list's handle when the display list makes them.
TEST_F(BoundedNodeTest, ANewViewerReferenceDrawsIntoTheBackBuffer) {
    // The counter is not assumed to be zero here; the test checks that it grows by one.
    const uint32_t made = RecordingDisplayListHandle::Made();
    cKRAutoRef<TestViewerNode> viewer = TestViewerNode::Make();
    EXPECT_NE(viewer->TestMaskBit(kViewerRefNodeBaseMaskBit), 0u);
    EXPECT_EQ(viewer->TestMaskBit(kIncludeInPartitionMaskBit), 0u);
    sSGRenderGroups groups;
    viewer->GetRenderGroups(&groups);
    EXPECT_EQ(groups.bits, 0xFFFFFFFFu);
    EXPECT_EQ(viewer->GetRenderByte(), 2);
    // Each field starts with a value other than its default, so one that GetClearParameters leaves
    // unwritten shows up below.
    sSGClearParameters clear{0, 9, 9, 9, 9, 9, 9};
    viewer->GetClearParameters(&clear);
    EXPECT_EQ(std::vector<float>({float(clear.flags), clear.a, clear.r, clear.g, clear.b, clear.depth,
                                  float(clear.stencil)}),
              std::vector<float>({3, 0, 0, 0, 0, 1, 0}));
    EXPECT_TRUE(viewer->UsesBackBuffer());
    EXPECT_TRUE(viewer->HasNoOutputSurface());
    // The back buffer counts as one target although there is no surface to answer for it.
    EXPECT_EQ(viewer->GetRenderTargetCount(), 1u);
    EXPECT_EQ(viewer->GetRenderTarget(0), nullptr);
    EXPECT_EQ(viewer->GetDepthTarget(), nullptr);
    EXPECT_EQ(viewer->GetOutputSurface(), nullptr);
    EXPECT_EQ(viewer->GetRenderTargetInit(), nullptr);
    ExpectSize(viewer, {1, 1, 1.0f}, "no device");
    EXPECT_NE(viewer->GetDisplayListHandle(), nullptr);
    EXPECT_EQ(RecordingDisplayListHandle::Made(), made + 1);

    DisplayListWanted() = false;
    EXPECT_EQ(TestViewerNode::Make()->GetDisplayListHandle(), nullptr);
    // Put back because the switch outlives the viewer made above.
    DisplayListWanted() = true;
}

// Surfaces of its own: up to four, the first's size with the stored aspect; a count
// outside 1 to 4 changes nothing; an empty texture handle means the back buffer again.
TEST_F(BoundedNodeTest, RenderTargetsAnswerTheirSurfaces) {
    // Room for the largest surface, 64 x 32 pixels of 4 bytes. All three surfaces use this memory
    // without owning it, so it is declared first and goes last.
    std::vector<uint8_t> pixels(64 * 32 * 4);
    auto surface = [&](uint32_t width, uint32_t height) {
        return cKRAutoRef<cISurface>(new nKRGraphic4::cMemorySurface(
            pixels.data(), SGImagePixelFormat(kSGImageARGB32), width, height, int32_t(width * 4)));
    };
    cKRAutoRef<cISurface> first = surface(64, 32), second = surface(8, 8), depth = surface(64, 32);
    cKRAutoRef<TestViewerNode> viewer = TestViewerNode::Make();
    cISurface* both[] = {first, second};
    ASSERT_TRUE(viewer->SetRenderTargets(2, both, depth, 0.5f));
    EXPECT_FALSE(viewer->UsesBackBuffer());
    EXPECT_EQ(viewer->GetRenderTargetCount(), 2u);
    EXPECT_EQ(viewer->GetRenderTarget(0), first.Get());
    EXPECT_EQ(viewer->GetRenderTarget(1), second.Get());
    // An index at or past the count answers null.
    EXPECT_EQ(viewer->GetRenderTarget(2), nullptr);
    EXPECT_EQ(viewer->GetDepthTarget(), depth.Get());
    ExpectSize(viewer, {64, 32, 0.5f}, "two targets");
    // The array has only two entries, so the count must be refused before any entry is read. A
    // refused call leaves the two targets in place.
    EXPECT_FALSE(viewer->SetRenderTargets(5, both, nullptr, 1.0f));
    EXPECT_FALSE(viewer->SetRenderTargets(0, both, nullptr, 1.0f));
    EXPECT_EQ(viewer->GetRenderTargetCount(), 2u);

    // Replaces the whole set, not just the first entry: index 1 is empty afterwards and the size
    // comes from the new surface.
    viewer->SetRenderTarget(second, nullptr, 2.0f);
    EXPECT_EQ(viewer->GetRenderTargetCount(), 1u);
    EXPECT_EQ(viewer->GetRenderTarget(1), nullptr);
    ExpectSize(viewer, {8, 8, 2.0f}, "one target");
    viewer->SetOutputSurfaces(first, depth);
    EXPECT_FALSE(viewer->HasNoOutputSurface());
    EXPECT_EQ(viewer->GetOutputSurface(), first.Get());
    EXPECT_EQ(viewer->GetOutputDepthSurface(), depth.Get());

    viewer->SetTargetTexture(cSGTextureHandle{});
    EXPECT_TRUE(viewer->UsesBackBuffer());
    ExpectSize(viewer, {1, 1, 1.0f}, "back buffer again");
}

// The viewer's fields are the last bytes of its block, and its block is the record's last.
constexpr size_t kClearBytes = 28;
// The render byte and the four-byte viewer word.
constexpr size_t kByteAndWord = 5;
constexpr size_t kTargetFlagsBytes = 4;
// Four floats: the plane's normal and its distance.
constexpr size_t kPlaneBytes = 16;
constexpr size_t kReferenceBytes = 6;

// Patches the version in place and changes no length, so the caller has to cut the parts an older
// version lacks. It finds the first block with that name, which is enough for a scene with one
// viewer.
void SetViewerVersion(Bytes& record, uint8_t version) {
    const std::string name = "cViewerRefNodeBase";
    auto at = std::search(record.begin(), record.end(), name.begin(), name.end());
    ASSERT_NE(at, record.end());
    *(at + name.size() + 4) = version;  // after the name and the tag
}

// Records of every version: 4 turns target flag 1 into 5; 3 has no clear values (the
// defaults stay), 2 no target and 1 no texture either; a target reference that does not
// resolve leaves no target but keeps plane and flags.
TEST_F(BoundedNodeTest, ViewerRecordsOfEveryVersionRead) {
    struct sCase {
        const char* name;
        bool target;
        uint8_t version;
        bool nullReference;
        uint32_t flags;
        uint32_t clearFlags;
    };
    // The scene is always written as version 5 and then cut back. Target flag 1 stays 1 in version
    // 5 and reads as 5 in versions 4 and 3. Clear flags are 1 where they are stored and the
    // default 3 where they are not.
    const sCase cases[] = {
        {"v5_scen", true, 5, false, 1, 1}, {"v4_scen", true, 4, false, 5, 1}, {"v3_scen", true, 3, false, 5, 3},
        {"nul_scen", true, 5, true, 1, 1}, {"v2_scen", false, 2, false, 0, 3}, {"v1_scen", false, 1, false, 0, 3},
    };
    const Planef plane{{0, 0, 1}, -2};
    for (const sCase& c : cases) {
        cKRAutoRef<cISceneNode> scene = NewScene();
        cKRAutoRef<BoxNode> box = BoxNode::Make({1, 1, 1});
        cKRAutoRef<TestViewerNode> viewer = TestViewerNode::Make();
        viewer->SetRenderByte(7);
        viewer->SetViewerWord(9);
        // Flags 1 and stencil 5 differ from the defaults 3 and 0, so the checks can tell stored
        // values from defaults.
        viewer->SetClearParameters({1, 0.5f, 0.25f, 0.125f, 1.0f, 0.75f, 5});
        if (c.target) viewer->SetTarget(box, plane, 1);
        scene->AddChild(viewer);
        scene->AddChild(box);  // in front of the viewer, whose block is then written last
        Bytes record = SaveScene(scene, c.name);
        scene->RemoveChild(viewer);
        scene->RemoveChild(box);
        ASSERT_GT(record.size(), kClearBytes + kByteAndWord + 2) << c.name;
        ASSERT_EQ(record.back(), 0) << c.name;  // the top byte of stencil 5
        // Together with the line above this proves that the record ends with the clear values, on
        // which the offsets counted from the end depend.
        ASSERT_EQ(record[record.size() - 4], 5) << c.name;
        SetViewerVersion(record, c.version);
        if (c.nullReference)  // the local index past the object table
            record[record.size() - kClearBytes - kByteAndWord - kTargetFlagsBytes - kPlaneBytes - kReferenceBytes + 2] = 99;
        // The clear values go first, so that the byte and word become the end of the record and
        // the next two cuts can count from there.
        if (c.version < 4) record.resize(record.size() - kClearBytes);
        // These cases have no target, so the target part is a single byte just before the byte and
        // word. Once it is gone, the texture part's single byte is in the same place, and the same
        // expression removes that for version 1.
        if (c.version < 3) record.erase(record.end() - kByteAndWord - 1);
        if (c.version < 2) record.erase(record.end() - kByteAndWord - 1);

        cKRAutoRef<cISceneNode> loaded = LoadScene(c.name, record);
        ASSERT_TRUE(loaded && loaded->GetFirstChild()) << c.name;
        cKRAutoRef<cIViewerRefNode> read;
        cKRAutoRef<cIBoundedNode> boxBounds;
        // Tells the children apart by interface, so their order after loading does not matter.
        for (cICompositionTreeNode* child = loaded->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (child->IsSupportedInterface(cIViewerRefNode::kIID))
                child->QueryInterface(cIViewerRefNode::kIID, read.ReceiveVoid());
            else
                child->QueryInterface(cIBoundedNode::kIID, boxBounds.ReceiveVoid());
        }
        ASSERT_TRUE(read && boxBounds) << c.name;
        EXPECT_EQ(read->GetTarget(), c.target && !c.nullReference ? boxBounds.Get() : nullptr) << c.name;
        EXPECT_EQ(read->GetTargetFlags(), c.flags) << c.name;
        // The unresolved reference case still expects the plane; only records without a target
        // part give an empty one.
        EXPECT_EQ(read->GetClipPlane(), c.target ? plane : Planef{}) << c.name;
        EXPECT_EQ(read->GetRenderByte(), 7) << c.name;
        EXPECT_EQ(read->GetViewerWord(), 9u) << c.name;
        sSGClearParameters clear;
        read->GetClearParameters(&clear);
        EXPECT_EQ(clear.flags, c.clearFlags) << c.name;
        EXPECT_EQ(clear.stencil, c.clearFlags == 1 ? 5u : 0u) << c.name;
    }
}

// The target lends its bounds and its include-in-partition flag; when it goes, the
// connection tells the viewer, which is left with the point at its own place.
TEST_F(BoundedNodeTest, AViewerReferenceFollowsItsTargetUntilItGoes) {
    cKRAutoRef<BoxNode> box = BoxNode::Make({1, 2, 3});
    box->SetTranslation({10, 0, 0});
    cKRAutoRef<TestViewerNode> viewer = TestViewerNode::Make();
    viewer->SetTranslation({-5, 0, 0});
    viewer->SetTarget(box, Planef{{0, 0, 1}, 0}, 4);
    EXPECT_NE(viewer->TestMaskBit(kIncludeInPartitionMaskBit), 0u);
    cKRBoundingBox bounds;
    viewer->GetWorldBox(&bounds);
    // The box's half extents 1, 2, 3 around x = 10. The viewer's own place at x = -5 plays no part
    // while it has a target.
    EXPECT_EQ(bounds, (cKRBoundingBox{{9, -2, -3}, {11, 2, 3}}));
    box->SetIncludeInPartition(false);
    EXPECT_EQ(viewer->TestMaskBit(kIncludeInPartitionMaskBit), 0u);
    box->SetIncludeInPartition(true);
    EXPECT_NE(viewer->TestMaskBit(kIncludeInPartitionMaskBit), 0u);

    // The last reference to the box: the viewer must not hold one, or its target would never go.
    box.Reset();
    EXPECT_EQ(viewer->GetTarget(), nullptr);
    // Only the pointer is cleared; the flags set with the target stay.
    EXPECT_EQ(viewer->GetTargetFlags(), 4u);
    viewer->GetWorldBox(&bounds);
    EXPECT_EQ(bounds, (cKRBoundingBox{{-5, 0, 0}, {-5, 0, 0}}));
}

// The culling of a viewer reference against a view of the clip cube (x, y in -1..1, z in
// 0..1; planes near, far, left, right, top, bottom): its own view never lists it, an eye
// behind the target's clip plane skips it, and the target's box is tested against the
// planes not yet passed.
TEST_F(BoundedNodeTest, ViewerReferencesCullByTheirTarget) {
    struct sCase {
        const char* name;
        bool ownView;
        bool target;
        Vector3f targetAt;
        uint32_t flags;
        float eyeZ;
        // One bit per plane, in the order given above, for the planes already known to be passed;
        // their tests are skipped.
        uint8_t mask;
        bool listed;
        char listedMask;
    };
    // Bit 3 is the right plane. A box at x = 0.95 with half extent 0.1 reaches from 0.85 to 1.05
    // and crosses x = 1, so that bit stays clear: 0x3F without 0x08 is 0x37. With 0x3F going in,
    // even a box at x = 5 is listed, because no plane is left to test. Without a target the listed
    // mask is 0, whatever came in.
    const sCase cases[] = {
        {"own view", true, true, {0, 0, 0.5f}, 0, -1, 0, false, 0},
        {"no target", false, false, {}, 0, -1, 5, true, 0},
        {"eye behind the plane", false, true, {0, 0, 0.5f}, 4, -1, 0, false, 0},
        {"eye before the plane", false, true, {0, 0, 0.5f}, 4, 2, 0, true, 0x3F},
        {"plane not asked", false, true, {0, 0, 0.5f}, 0, -1, 0, true, 0x3F},
        {"outside", false, true, {5, 0, 0.5f}, 0, -1, 0, false, 0},
        {"outside but known inside", false, true, {5, 0, 0.5f}, 0, -1, 0x3F, true, 0x3F},
        {"across the right plane", false, true, {0.95f, 0, 0.5f}, 0, -1, 0, true, 0x37},
    };
    for (const sCase& c : cases) {
        cKRAutoRef<BoxNode> box = BoxNode::Make({0.1f, 0.1f, 0.1f});
        box->SetTranslation(c.targetAt);
        cKRAutoRef<TestViewerNode> viewer = TestViewerNode::Make();
        if (c.target) viewer->SetTarget(box, Planef{{0, 0, 1}, 0}, c.flags);
        ViewRecord view(Matrix4f::Identity());
        view.eye = {0, 0, c.eyeZ};
        if (c.ownView) view.viewer = viewer.Get();
        // The recorder gathers across calls, so it is emptied for each case before the size is
        // checked.
        Recorder()->viewerNodes.clear();
        EXPECT_EQ(viewer->AddToView(static_cast<cISGDrawContext*>(&view), char(c.mask)), c.listed) << c.name;
        ASSERT_EQ(Recorder()->viewerNodes.size(), c.listed ? 1u : 0u) << c.name;
        if (!c.listed) continue;
        EXPECT_EQ(Recorder()->viewerNodes[0].node, static_cast<cIRenderableNode*>(viewer.Get())) << c.name;
        EXPECT_EQ(Recorder()->viewerNodes[0].mode, c.listedMask) << c.name;
    }
}

// A copy of a tree: a target inside it becomes the target's copy (made on demand when
// the viewer comes first), one outside stays; render byte, word, targets and referent
// come along, the clear values and linked objects do not.
TEST_F(BoundedNodeTest, AClonedViewerFollowsTheCloneOfItsTarget) {
    cKRAutoRef<BoxNode> root = BoxNode::Make({1, 1, 1});
    cKRAutoRef<BoxNode> inside = BoxNode::Make({1, 1, 1});
    cKRAutoRef<BoxNode> outside = BoxNode::Make({1, 1, 1});
    cKRAutoRef<TestViewerNode> first = TestViewerNode::Make();
    cKRAutoRef<TestViewerNode> second = TestViewerNode::Make();
    // The plane, flags, byte and word all differ from a new viewer's values, so a copy that missed
    // one of them would fail below.
    first->SetTarget(inside, Planef{{0, 1, 0}, 3}, 4);
    second->SetTarget(outside, Planef{}, 0);
    first->SetRenderByte(6);
    first->SetViewerWord(11);
    first->SetReferent(static_cast<cIRenderableNode*>(outside.Get()));
    // The same node serves as referent and as linked object, so the differing results show a
    // difference in how the two are copied, not in what they point to.
    first->SetLinkedObject1(static_cast<cIRenderableNode*>(outside.Get()));
    // Flags 0 here against the default 3: the copy answering 3 shows that it kept its own clear
    // values.
    first->SetClearParameters({0, 1, 1, 1, 1, 0.5f, 2});
    root->AddChild(first);
    root->AddChild(inside);
    root->AddChild(second);

    cKRAutoRef<cICompositionTreeNode> copy;
    ASSERT_TRUE(root->Clone(BoxNode::kCloneTree, cICompositionTreeNode::kIID, copy.ReceiveVoid(), nullptr));
    cICompositionTreeNode* copyFirst = copy->GetFirstChild();
    // The copy's children are expected as first, inside, second; the casts below rely on that
    // order.
    ASSERT_TRUE(copyFirst && copyFirst->GetNextSibling() && copyFirst->GetNextSibling()->GetNextSibling());
    cKRAutoRef<cIViewerRefNode> viewer, other;
    cKRAutoRef<cIBoundedNode> copiedTarget;
    ASSERT_TRUE(copyFirst->QueryInterface(cIViewerRefNode::kIID, viewer.ReceiveVoid()));
    ASSERT_TRUE(copyFirst->GetNextSibling()->QueryInterface(cIBoundedNode::kIID, copiedTarget.ReceiveVoid()));
    ASSERT_TRUE(copyFirst->GetNextSibling()->GetNextSibling()->QueryInterface(cIViewerRefNode::kIID,
                                                                               other.ReceiveVoid()));
    EXPECT_EQ(viewer->GetTarget(), copiedTarget.Get());
    // Still pointing at the original would tie the copied viewer to the tree it came from.
    EXPECT_NE(viewer->GetTarget(), static_cast<cIBoundedNode*>(inside.Get()));
    EXPECT_EQ(viewer->GetClipPlane(), (Planef{{0, 1, 0}, 3}));
    EXPECT_EQ(viewer->GetTargetFlags(), 4u);
    EXPECT_EQ(other->GetTarget(), static_cast<cIBoundedNode*>(outside.Get()));
    EXPECT_EQ(viewer->GetRenderByte(), 6);
    EXPECT_EQ(viewer->GetViewerWord(), 11u);
    // The referent is shared, not copied: both viewers answer the same object.
    EXPECT_EQ(viewer->GetReferent(), first->GetReferent());
    EXPECT_EQ(viewer->GetLinkedObject1(), nullptr);
    sSGClearParameters clear;
    viewer->GetClearParameters(&clear);
    EXPECT_EQ(clear.flags, 3u);
}

}  // namespace
