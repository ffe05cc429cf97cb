#include "framework/com/KRServiceRef.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/ReferentNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace spatialtest;
using nodetest::Bytes;

constexpr uint32_t kSceneType = cSceneNode::kCLSID;

class BoundedNodeTest : public SpatialFixture {
protected:
    cKRAutoRef<cISceneNode> NewScene() {
        cKRAutoRef<cISceneNode> scene;
        KRCreateInstance(cSceneNode::kCLSID, scene.Receive());
        return scene;
    }
    cKRResKey SceneKey(const char* name) {
        cKRResKey key{};
        SGResourceNameToKey(&key, name, kSceneType, nullptr);
        return key;
    }
    Bytes SaveScene(cISceneNode* scene, const char* name) {
        cISGResource* resource = scene->GetSGResource();
        EXPECT_TRUE(resource->SetName(name, mSegment));
        resource->SetModified(true);
        EXPECT_TRUE(resource->FlushModified());
        mManager->RemoveResource(SceneKey(name));
        return mSegment->Get(SceneKey(name));
    }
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
        scene->RemoveChild(child);
        cKRAutoRef<cISceneNode> loaded = LoadScene(name, record);
        cKRAutoRef<T> read;
        if (loaded && loaded->GetFirstChild()) loaded->GetFirstChild()->QueryInterface(T::kIID, read.ReceiveVoid());
        return read;
    }
    static std::vector<std::string> Names(cIRenderableNode* node) {
        sSGRenderGroupNameRange range;
        node->GetRenderGroupNames(&range);
        return range.names;
    }
};

// The names a renderable writes, and what it reads back, for all groups and for two.
TEST_F(BoundedNodeTest, RenderGroupsAreWrittenByNameAndReadBack) {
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
    const std::vector<sCase> cases = {
        {"all_scen", 0xFFFFFFFF, {"Practical", "Sky", "Water", "Walls"}, "0104000000095072616374696361"},
        {"two_scen", 0x9, {"Practical", "Walls"}, "0002000000095072616374696361"},
    };
    for (const sCase& c : cases) {
        cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
        node->RemoveRenderGroups(0xFFFFFFFF);
        node->AddRenderGroups(c.groups);
        EXPECT_EQ(node->GetRenderGroupCount(), c.names.size()) << c.name;
        EXPECT_EQ(Names(node), c.names) << c.name;
        cKRAutoRef<cISceneNode> scene = NewScene();
        scene->AddChild(node);
        const Bytes record = SaveScene(scene, c.name);
        const Bytes expected = nodetest::FromHex(c.written);
        EXPECT_NE(std::search(record.begin(), record.end(), expected.begin(), expected.end()), record.end()) << c.name;
        scene->RemoveChild(node);
        cKRAutoRef<cISceneNode> loaded = LoadScene(c.name, record);
        ASSERT_TRUE(loaded && loaded->GetFirstChild()) << c.name;
        cKRAutoRef<cIRenderableNode> read;
        ASSERT_TRUE(loaded->GetFirstChild()->QueryInterface(cIRenderableNode::kIID, read.ReceiveVoid()));
        sSGRenderGroups groups;
        read->GetRenderGroups(&groups);
        EXPECT_EQ(groups.bits, c.groups) << c.name;
    }
}

// A name the full registry cannot take sets no group: group 0 would regroup the node.
TEST_F(BoundedNodeTest, AFullRegistryGivesNoGroup) {
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    ASSERT_NE(registry, nullptr);
    for (uint32_t i = registry->GetNameCount(); i < cKRNameIndexRegistry::kMaxNames; ++i)
        registry->RegisterName(("Group" + std::to_string(i)).c_str());
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    node->RemoveRenderGroups(0xFFFFFFFF);
    node->AddRenderGroup("OneTooMany");
    sSGRenderGroups groups;
    node->GetRenderGroups(&groups);
    EXPECT_EQ(groups.bits, 0u);
    uint32_t index = 99;
    EXPECT_FALSE(registry->TryRegisterName("OneTooMany", &index));
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(registry->RegisterName("OneTooMany"), 0u);
    EXPECT_TRUE(registry->TryRegisterName("Group5", &index));
    EXPECT_EQ(index, 5u);
}

// The display list's stamp is taken at effective changes only.
TEST_F(BoundedNodeTest, OnlyEffectiveGroupChangesTakeANewFrame) {
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    FrameStamp() = 7;
    node->AddRenderGroups(0x6);
    EXPECT_EQ(node->GetLastModifiedFrame(), 7u);
    FrameStamp() = 8;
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
    ASSERT_NE(GetSGNameIndexRegistry(), nullptr);
    ASSERT_NE(GetSGDisplayList(), nullptr);
    mFrameWork->StopServices(1);
    EXPECT_EQ(GetSGNameIndexRegistry(), nullptr);
    EXPECT_EQ(GetSGDisplayList(), nullptr);
    EXPECT_EQ(SGDisplayListFrameStamp(), 0u);
}

TEST_F(BoundedNodeTest, AnExplicitBoundKeepsItsOwnCloneOfTheVolume) {
    cKRAutoRef<cIExplicitBoundNode> node;
    ASSERT_TRUE(KRCreateInstance(cExplicitBoundNode::kCLSID, node.Receive()));
    node->SetTranslation({5, 0, 0});
    cKRBoundingBox box;
    node->GetWorldBox(&box);
    EXPECT_EQ(box, (cKRBoundingBox{{5, 0, 0}, {5, 0, 0}}));
    cKRAutoRef<cKRSphereVolume> probe = Sphere({5, 0, 0}, 1);
    EXPECT_FALSE(node->IntersectsVolume(probe, cKRTransform{}));
    EXPECT_FALSE(node->IntersectsQuery(probe));

    cKRAutoRef<cKRSphereVolume> sphere = Sphere({0, 0, 0}, 2);
    node->SetBoundingVolume(sphere);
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
    EXPECT_EQ(box, (cKRBoundingBox{{5, 0, 0}, {5, 0, 0}}));
}

// Include-in-partition is read for ordinary bounded nodes and ignored by partitions.
TEST_F(BoundedNodeTest, TheIncludeFlagIsReadExceptByPartitions) {
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    node->SetIncludeInPartition(false);
    cKRAutoRef<cIRenderableNode> read = RoundTripChild<cIRenderableNode>(node, "flag_scen");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->TestMaskBit(kIncludeInPartitionMaskBit), 0u);
    EXPECT_EQ(read->TestMaskBit(kPartitioningUpdateReqMaskBit), 0u);
}

// A scene is a resource of its own: its name and partition part come back, its members
// come back only from its nodes.
TEST_F(BoundedNodeTest, AScenesRecordKeepsNameAndTree) {
    cKRAutoRef<cISceneNode> scene = NewScene();
    cKRAutoRef<BoxNode> node = BoxNode::Make({1, 1, 1});
    scene->AddChild(node);
    scene->FlushPartitioningUpdates();
    cKRAutoRef<cISceneNode> loaded = LoadScene("kept_scen", SaveScene(scene, "kept_scen"));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetSGResource()->GetName(), "kept_scen");
    const uint32_t sceneBits = (1u << kTransformNodeMaskBit) | (1u << kBoundedNodeMaskBit) |
                               (1u << kPartitionNodeMaskBit) | (1u << kSceneNodeMaskBit) |
                               (1u << kIncludeInPartitionMaskBit) | (1u << kPartitioningUpdateReqMaskBit);
    EXPECT_EQ(loaded->GetMaskBits() & sceneBits, sceneBits & ~(1u << kPartitioningUpdateReqMaskBit));
    auto* read = dynamic_cast<cSceneNode*>(loaded.Get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetObjects().size(), 0u);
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
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), static_cast<cIKRUnknown*>(scene.Get())), scenes.end());
    scene.Reset();
    EXPECT_TRUE(system->GetScenes().empty());
}

}  // namespace


namespace {

// A tree node that records the messages handed to it.
class MessageProbe final : public cCompositionTreeNodeT<cICompositionTreeNode> {
public:
    static cKRAutoRef<MessageProbe> Make() { return cKRAutoRef<MessageProbe>(new MessageProbe); }
    void HandleMessage(uint32_t messageId, uintptr_t, void*, cIKRConnectable* source) override {
        received.push_back({messageId, source});
    }
    bool HandleQuery(uint32_t, uintptr_t, void*) override { return answer; }
    struct sReceived {
        uint32_t id;
        cIKRConnectable* source;
        bool operator==(const sReceived&) const = default;
    };
    std::vector<sReceived> received;
    bool answer = false;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

class TestReferent final : public cReferentNodeT<cIObjectGraphNode> {
public:
    bool Clone(uint32_t, uint32_t, void**, cSGCloneContext*) override { return false; }
    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadReferentPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteReferentPart(serializer); }
};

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
    EXPECT_EQ(a->received, std::vector<MessageProbe::sReceived>{expected});
    EXPECT_EQ(b->received, std::vector<MessageProbe::sReceived>{expected});
    EXPECT_FALSE(referent->BroadcastQuery(kMessage, 0, nullptr));
    b->answer = true;
    EXPECT_TRUE(referent->BroadcastQuery(kMessage, 0, nullptr));
}

}  // namespace
