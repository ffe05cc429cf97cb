/*
 * Tests how a choreo queue and its manager schedule work: the order of entries, nodes added or
 * finished during an update, late outlets, the bone map, IK morphs and root references.
 * ChoreoTestEntry is the probe; it logs each update to a shared vector and can add nodes from
 * inside one, which drives the repeated sweeps and the mid-walk activations. The manager tests
 * rely on deferral: Deactivate and RemoveQueue take effect at ProcessRemovals, so that call stands
 * between a request and its check. Time comes from the arguments of Update or from a clock moved
 * by Reset.
 */
#include "animation/channels/ChannelQ.h"
#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoEntry.h"
#include "animation/common/RotationFunctions.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/tests/ChannelTestSupport.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "animation/time/AnimClock.h"
#include "animation/time/AnimStopwatch.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/nodes/TransformNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Shared by all test entries, so the sequence shows the order between entries and not just a count
// for each. It outlives a test and is cleared in SetUp.
std::vector<int32_t> gChoreoUpdates;

// An entry of a set kind that writes down its updates and binds; it can add a node to its
// queue from its update, a given number of times.
class ChoreoTestEntry final : public cChoreoEntryT<cIChoreoEntryChannels> {
public:
    explicit ChoreoTestEntry(int32_t kind) : mKind(kind) {}
    int32_t GetKind() override { return mKind; }
    void Update(int32_t time) override {
        gChoreoUpdates.push_back(mKind);
        // GetQueue can give null for an entry that is in no queue, hence the check of target
        // below.
        cIChoreoQueue* target = other ? other : GetQueue();
        if (addNodes > 0 && target) {
            // Counted down before the node is added, so the limit already holds if adding leads
            // back into this method.
            --addNodes;
            cKRAutoRef<cIAnimNode> node(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
            target->AddNode(node);
        }
        // The base class still has to see the time, as the tests read it back through GetTime.
        cChoreoEntryT<cIChoreoEntryChannels>::Update(time);
    }
    int addNodes = 0;
    // Where added nodes go instead of the entry's own queue.
    cIChoreoQueue* other = nullptr;
    // One record for each BindNode call. The pointers hold no reference, so they may be counted or
    // compared but not followed.
    std::vector<std::pair<cIAnimNode*, bool>> binds;

private:
    bool BindNode(cIAnimNode* node) override {
        binds.emplace_back(node, true);
        return false;
    }
    int32_t mKind;
};

cKRAutoRef<ChoreoTestEntry> NewChoreoEntry(int32_t kind) { return cKRAutoRef<ChoreoTestEntry>(new ChoreoTestEntry(kind)); }

// The start time is set before the node reaches a queue, so the queue sees it from the start.
cKRAutoRef<cIAnimNode> ChoreoNodeStartedAt(int32_t start) {
    cKRAutoRef<cIAnimNode> node(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    node->SetStartTime(start);
    return node;
}

class ChoreoStopwatch final : public cIAnimStopwatch {
public:
    void Resume() override {}
    void Stop() override {}
    void Clear() override {}
    bool IsRunning() const override { return false; }
    // A constant 0 leaves the clock's time entirely to Reset.
    uint64_t GetElapsed() const override { return 0; }
};

class ChoreoQueueTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        // Updates logged by an earlier test would otherwise be counted in this one.
        gChoreoUpdates.clear();
    }
};

TEST_F(ChoreoQueueTest, EntriesRunInKindOrderAndANodeAddedInASweepSweepsAgain) {
    ChoreoSkeleton skeleton;
    std::vector<cKRAutoRef<ChoreoTestEntry>> entries;
    // Added out of order on purpose, so that insertion order cannot pass for kind order. The
    // vector keeps the order of insertion: entries[0] is kind 4 and entries[3] is kind 2.
    for (int32_t kind : {4, 1, 3, 2}) {
        entries.push_back(NewChoreoEntry(kind));
        skeleton.queue->AddEntry(entries.back());
    }
    skeleton.queue->AddNode(ChoreoNodeStartedAt(0));
    skeleton.queue->Update(10, 0, false, false, 0);
    EXPECT_EQ(gChoreoUpdates, (std::vector<int32_t>{1, 2, 3, 4}));
    gChoreoUpdates.clear();
    entries[3]->addNodes = 1;  // the kind-2 entry
    skeleton.queue->Update(20, 0, false, false, 0);
    // Kind 2 adds its node in the middle of the sweep. Kinds 3 and 4 still finish that sweep, and
    // then a second one runs from kind 1 again.
    EXPECT_EQ(gChoreoUpdates, (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(skeleton.queue->GetNodeCount(), 2u);
    EXPECT_EQ(entries[0]->binds.size(), 2u) << "every entry binds every new node";
    // An entry that adds a node on every sweep is stopped after a bounded number.
    gChoreoUpdates.clear();
    // The supply of 1000 nodes has to exceed kMaxEntrySweeps, so that the bound ends the loop and
    // not the entry running out. With four entries the log then holds four updates for each sweep.
    entries[3]->addNodes = 1000;
    skeleton.queue->Update(30, 0, false, false, 0);
    EXPECT_EQ(gChoreoUpdates.size(), 4u * cChoreoQueue::kMaxEntrySweeps);
    EXPECT_EQ(entries[0]->GetTime(), 30);
}

TEST_F(ChoreoQueueTest, PassOneWithoutLateOutletsDoesNothing) {
    ChoreoSkeleton skeleton;
    cKRAutoRef<ChoreoTestEntry> entry = NewChoreoEntry(2);
    skeleton.queue->AddEntry(entry);
    skeleton.queue->AddNode(ChoreoNodeStartedAt(0));
    skeleton.queue->SetBillboard(1);
    // The second argument is the pass. A node and an entry are present, so pass 0 would have work
    // to do; with no late outlet, pass 1 leaves the entry untouched and its time at the initial
    // kAnimTimeMin.
    skeleton.queue->Update(10, 1, true, false, 0);
    EXPECT_TRUE(gChoreoUpdates.empty());
    EXPECT_EQ(entry->GetTime(), kAnimTimeMin);
}

// The billboard is the character's text display "AnimBillboard": any mode but 1 takes it
// away; without the material and texture managers mode 1 makes nothing (the display's own
// tests draw it with them).
TEST_F(ChoreoQueueTest, BillboardModesShowAndRemoveTheCharactersTextDisplay) {
    ChoreoSkeleton skeleton;
    cKRAutoRef<cICompositionTreeNode> shown;
    ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, shown.Receive()));
    // A plain transform node given the display's name, which lets the test follow showing and
    // removal without the managers needed to build a real one.
    shown->SetName("@@TextOutput_AnimBillboard");
    ASSERT_TRUE(skeleton.character->AddChild(shown));
    // Counts the direct children with that name. A node may have no name, so the null check has to
    // come before the std::string is made.
    auto displays = [&] {
        uint32_t count = 0;
        for (cICompositionTreeNode* c = skeleton.character->GetFirstChild(); c; c = c->GetNextSibling())
            count += c->GetName() && std::string(c->GetName()) == "@@TextOutput_AnimBillboard";
        return count;
    };
    skeleton.queue->SetBillboard(1);
    EXPECT_EQ(skeleton.queue->GetBillboard(), 1);
    // Mode 1 finds the node already there and neither removes it nor adds a second.
    EXPECT_EQ(displays(), 1u);
    skeleton.queue->Update(10, 0, true, false, 0);
    skeleton.queue->SetBillboard(0);
    EXPECT_EQ(displays(), 0u);
    // Mode 1 again after the removal: nothing is left to find and nothing can be made, so the
    // count stays 0.
    skeleton.queue->SetBillboard(1);
    EXPECT_EQ(displays(), 0u);
}

TEST_F(ChoreoQueueTest, StopAllButLatestKeepsTheFirstOfTheLatestStarts) {
    ChoreoSkeleton skeleton;
    std::vector<cKRAutoRef<cIAnimNode>> nodes;
    for (int32_t start : {100, 300, 300}) {
        nodes.push_back(ChoreoNodeStartedAt(start));
        // Finished is not the same as stopped: nodes[1] goes through this too and still reports
        // that it is not stopped.
        nodes.back()->AdvanceState(start, cIAnimNode::kFinished, false);
        skeleton.queue->AddNode(nodes.back());
    }
    // The latest start is 300, shared by nodes[1] and nodes[2]. The tie goes to the one added
    // first, so nodes[2] is stopped along with the older nodes[0].
    skeleton.queue->StopAllButLatest();
    EXPECT_TRUE(nodes[0]->IsStopped());
    EXPECT_FALSE(nodes[1]->IsStopped());
    EXPECT_TRUE(nodes[2]->IsStopped());
}

TEST_F(ChoreoQueueTest, FinishedNodesAreStoppedRemovedAndUnbound) {
    ChoreoSkeleton skeleton;
    cKRAutoRef<ChoreoTestEntry> entry = NewChoreoEntry(2);
    skeleton.queue->AddEntry(entry);
    // This reference keeps the node alive after the queue lets go of it, so its state can still be
    // checked.
    cKRAutoRef<cIAnimNode> node = ChoreoNodeStartedAt(0);
    skeleton.queue->AddNode(node);
    node->AdvanceState(0, cIAnimNode::kFinished, false);
    skeleton.queue->Update(5, 0, false, true, 0);
    EXPECT_EQ(skeleton.queue->GetNodeCount(), 0u);
    EXPECT_TRUE(node->IsStopped());
    EXPECT_EQ(node->GetQueue(), nullptr);
}

// The manager's lists: removals once, a cancelled deactivation, the late list, a clock wrap.
TEST_F(ChoreoQueueTest, TheManagerDefersRemovalsAndDeactivations) {
    // One long sequence in which later steps build on earlier ones; in particular first.queue
    // stays on both update lists until it is removed near the end.
    ChoreoSkeleton first, second;
    cKRAutoRef<cIAnimManager> manager = ChoreoCreate<cIAnimManager>(cAnimManager::kCLSID);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->AddQueue(first.queue));
    manager->AddQueue(second.queue);
    EXPECT_EQ(first.queue->GetManager(), manager.Get());
    first.queue->AddNode(ChoreoNodeStartedAt(0));
    // The first node puts the queue on update list 0. The result is an index in that list, and -1
    // means not found.
    EXPECT_EQ(manager->FindUpdateItem(first.queue, 0), 0);
    // Deactivate just marks the queue for removal. Activate before ProcessRemovals withdraws the
    // mark, so the list still has one item.
    manager->Deactivate(first.queue, 0);
    manager->Activate(first.queue, 0);
    manager->ProcessRemovals();
    EXPECT_EQ(manager->GetUpdateItemCount(0), 1) << "Activate cancels the pending Deactivate";
    // Lists 0 and 1 are the valid ones, so this request has no effect. A lookup with a bad list,
    // as here, or a bad index, as below, gives null.
    manager->Activate(first.queue, 2);
    EXPECT_EQ(manager->GetUpdateItem(0, 2), nullptr) << "there are two lists";
    EXPECT_EQ(manager->GetUpdateItem(3, 0), nullptr);

    auto outlet = cKRAutoRef<cIChannelUberOutlet>(static_cast<cIChannelUberOutlet*>(cChannelUberOutletQ::Create()));
    first.queue->AddOutlet(outlet);
    // The first late outlet puts the queue on list 1, the list for pass 1.
    first.queue->AddLateOutlet(outlet);
    EXPECT_EQ(manager->GetUpdateItemCount(1), 1);
    first.queue->RemoveLateOutlet(outlet);
    manager->ProcessRemovals();
    EXPECT_EQ(manager->GetUpdateItemCount(1), 0) << "removing the last late outlet deactivates";
    first.queue->AddLateOutlet(outlet);
    // Unlike RemoveLateOutlet, this leaves the queue on list 1 although its late outlets are gone.
    // The checks further down count on that.
    first.queue->RemoveAllOutlets(false);
    manager->ProcessRemovals();
    EXPECT_EQ(manager->GetUpdateItemCount(1), 1) << "RemoveAllOutlets does not";

    cKRAutoRef<cAnimClock> clock(new cAnimClock(std::make_unique<ChoreoStopwatch>()));
    manager->SetClock(clock);
    // Setting the same clock again must not register the manager twice, or it would handle each
    // clock event two times.
    manager->SetClock(clock);
    EXPECT_EQ(clock->GetListenerCount(), 1);
    cKRAutoRef<ChoreoTestEntry> entries[2] = {NewChoreoEntry(2), NewChoreoEntry(2)};
    first.queue->AddEntry(entries[0]);
    second.queue->AddEntry(entries[1]);
    second.queue->AddNode(ChoreoNodeStartedAt(0));
    // Both queues have a node and are on list 0, so this update gives both entries the time
    // kWrapTime - 10. When the clock reaches kWrapTime the tick takes that span off all stored
    // times, which leaves (kWrapTime - 10) - kWrapTime = -10.
    clock->Reset(cAnimClock::kWrapTime - 10);
    manager->Update(false, false);
    clock->Reset(cAnimClock::kWrapTime);
    clock->Tick();
    EXPECT_EQ(entries[0]->GetTime(), -10);
    EXPECT_EQ(entries[1]->GetTime(), -10);

    // A queue that gets its first node during the walk of list 0 is updated in the same walk.
    ChoreoSkeleton third;
    manager->AddQueue(third.queue);
    cKRAutoRef<ChoreoTestEntry> thirdEntry = NewChoreoEntry(2);
    third.queue->AddEntry(thirdEntry);
    // The third queue has no node and so is not on list 0 yet. The entry of the second queue adds
    // one during the walk, which appends the third queue behind it, and the walk must notice the
    // longer list to reach it at time 100.
    entries[1]->other = third.queue;
    entries[1]->addNodes = 1;
    clock->Reset(100);
    manager->Update(false, false);
    EXPECT_EQ(thirdEntry->GetTime(), 100);
    // Deactivating from list 0 also takes the queue off list 1.
    third.queue->AddLateOutlet(outlet);
    // Index 1, because first.queue still holds index 0 of list 1.
    EXPECT_EQ(manager->FindUpdateItem(third.queue, 1), 1);
    manager->Deactivate(third.queue, 0);
    manager->ProcessRemovals();
    EXPECT_EQ(manager->FindUpdateItem(third.queue, 0), -1);
    EXPECT_EQ(manager->FindUpdateItem(third.queue, 1), -1);
    third.queue->RemoveLateOutlet(outlet);

    // Asking twice before the removals run must take out one queue, not two: three were added, and
    // two remain.
    manager->RemoveQueue(first.queue);
    manager->RemoveQueue(first.queue);
    manager->ProcessRemovals();
    EXPECT_EQ(manager->GetQueueCount(), 2u);
    EXPECT_EQ(manager->FindQueue(first.queue), -1);
    // Removal also cuts the queue's link to the manager, drops its nodes and takes it off both
    // update lists.
    EXPECT_EQ(first.queue->GetManager(), nullptr);
    EXPECT_EQ(first.queue->GetNodeCount(), 0u);
    EXPECT_EQ(manager->FindUpdateItem(first.queue, 0), -1);
    EXPECT_EQ(manager->FindUpdateItem(first.queue, 1), -1);
    // Drops the remaining queues and the clock listener, so the clock keeps no pointer to the
    // manager.
    manager->Detach();
    EXPECT_EQ(manager->GetQueueCount(), 0u);
    EXPECT_EQ(clock->GetListenerCount(), 0);
}

TEST_F(ChoreoQueueTest, RebuildingTheBoneMapTwiceGivesTheSameMap) {
    ChoreoSkeleton skeleton;
    // A turn of 45 degrees about z: sin(22.5°) = 0.38268 and cos(22.5°) = 0.92388. It comes back
    // below as the angle 0.7853982, which is pi / 4 in radians.
    const Quaternionf turn{0.0f, 0.0f, 0.38268343f, 0.92387953f};
    skeleton.bones["neck"]->SetRotation(turn);
    skeleton.bones["head"]->SetTranslation(Vector3f{0.0f, 0.0f, 0.25f});
    // Gathers each bone with its data extension. A set leaves out the order of the walk, and
    // comparing the extension pointers shows that a second rebuild reuses the data of the first
    // instead of attaching new data.
    auto collect = [&] {
        std::set<std::pair<cITransformNode*, cIExtension*>> pairs;
        cIExtension* data = nullptr;
        for (cITransformNode* bone = skeleton.queue->FirstBone(&data); bone; bone = skeleton.queue->NextBone(&data))
            pairs.emplace(bone, data);
        return pairs;
    };
    skeleton.queue->RebuildBoneMap(false);
    const auto once = collect();
    skeleton.queue->RebuildBoneMap(false);
    EXPECT_EQ(collect(), once);
    EXPECT_EQ(once.size(), 7u);
    EXPECT_EQ(skeleton.queue->GetBoneCount(), 7u);
    for (const auto& [bone, data] : once) EXPECT_NE(data, nullptr);
    // Bones are looked up by a numeric id, not by the name string.
    EXPECT_EQ(skeleton.queue->FindBoneNode(0x42cd1793), skeleton.bones["head"].Get());
    EXPECT_FLOAT_EQ(skeleton.queue->GetHeadReference()->translation.z, 0.25f);
    // Index 3 reads the neck's angles and is the last valid one; index 4 gives null.
    EXPECT_NEAR(skeleton.queue->GetBoneAngles(3)->z, 0.7853982f, 1e-6f);
    EXPECT_EQ(skeleton.queue->GetBoneAngles(4), nullptr);
    // Starts as a non-null value that is never followed, so the null check below proves that a
    // failed lookup clears the output.
    cIExtension* data = reinterpret_cast<cIExtension*>(1);
    EXPECT_EQ(skeleton.queue->FindBone(0x1234, &data), nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(skeleton.queue->HasRootBone());
    EXPECT_EQ(skeleton.queue->GetRootRotationBone(), skeleton.bones["root_rot"].Get());
    skeleton.queue->RebuildBoneMap(true);
    EXPECT_EQ(skeleton.queue->GetBoneCount(), 8u) << "the owner's own name joins";
}

// Returns the list interface while the node gets the extension interface of the same object.
// Callers can therefore go on filling the list after it is attached.
cKRAutoRef<cIDataListExtension> ChoreoAddDataList(cITransformNode* node, const char* name) {
    cKRAutoRef<cIDataListExtension> list;
    cDataListExtension::Create()->QueryInterface(cIDataListExtension::kIID, list.ReceiveVoid());
    list->SetName(name);
    cKRAutoRef<cIExtension> extension;
    list->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
    node->AddExtension(extension);
    return list;
}

TEST_F(ChoreoQueueTest, AnIKMorphOfWeightZeroRestoresTheBasePose) {
    ChoreoSkeleton skeleton;
    cITransformNode* spine = skeleton.bones["spine1"];
    // The base pose lies at (0, 0, 1) with no turn; the delta adds 0.5 in x and a turn of 90
    // degrees about z.
    auto base = ChoreoAddDataList(spine, "IKTargetMorphBase");
    base->SetVector3f("IKTargetMorphBoneTranslation", Vector3f{0.0f, 0.0f, 1.0f});
    base->SetQuaternionf("IKTargetMorphBoneRotation", Quaternionf{0.0f, 0.0f, 0.0f, 1.0f});
    auto delta = ChoreoAddDataList(spine, "IKTargetMorphDelta");
    delta->SetString("IKTargetMorphName", "_fat");
    delta->SetVector3f("IKTargetMorphBoneTranslation", Vector3f{0.5f, 0.0f, 0.0f});
    delta->SetQuaternionf("IKTargetMorphBoneRotation", Quaternionf{0.0f, 0.0f, 0.70710677f, 0.70710677f});
    // The rebuild is what finds the morph lists, so it has to follow once both are attached and
    // filled.
    skeleton.queue->RebuildBoneMap(false);
    ASSERT_EQ(skeleton.queue->GetIKMorphNodeCount(), 1);
    cKRRigidTransform local;
    // At full weight the whole delta lies on top of the base, giving x = 0.5 and a rotation z of
    // 0.7071.
    skeleton.queue->SetIKTargetMorph("_fat", 1.0f, true);
    spine->GetLocalRigidTransform(&local);
    EXPECT_NEAR(local.translation.x, 0.5f, 1e-6f);
    EXPECT_NEAR(local.rotation.z, 0.70710677f, 1e-6f);
    // Weight 0 must write the base pose back. Merely skipping the morph would leave the bone where
    // weight 1 put it.
    skeleton.queue->SetIKTargetMorph("_fat", 0.0f, true);
    spine->GetLocalRigidTransform(&local);
    EXPECT_NEAR(local.translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(local.translation.z, 1.0f, 1e-6f);
    EXPECT_NEAR(local.rotation.w, 1.0f, 1e-6f);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    float weight = -1.0f;
    EXPECT_TRUE(skeleton.queue->GetIKTargetMorphWeight("_fat", &weight));
    EXPECT_EQ(weight, 0.0f);
    skeleton.queue->RemoveIKTargetMorph("_fat");
    EXPECT_EQ(skeleton.queue->GetIKTargetMorphCount(), 0);
}

// A channel in mode 7 takes the rotation of the queue's root local reference.
TEST_F(ChoreoQueueTest, ARootReferenceChannelReadsTheQueuesReference) {
    ChoreoSkeleton skeleton;
    cKRRigidTransform local;
    // A turn of 90 degrees about z, which the channel is expected to give back.
    local.rotation = Quaternionf{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    skeleton.queue->SetRootReferences(local, local);
    cKRAutoRef<cIAnimNode> host = ChoreoNodeStartedAt(0);
    // The channel reaches the reference through its controller, the controller's host node and
    // that node's queue, so the node must be in the queue before Evaluate.
    skeleton.queue->AddNode(host);
    auto controller = NewController();
    controller->SetHost(host);
    auto channel = cKRAutoRef<cChannelQ>(static_cast<cChannelQ*>(static_cast<cIChannel*>(cChannelQ::Create())));
    controller->AddChannel(channel.Get());
    channel->mode = cChannelBase::kModeRootReference;
    // The keys hold zero angles, so evaluating them would give the identity; a z of 0.7071 can
    // come from the reference alone.
    channel->keySource = ChoreoKeyedChannel("root_rot", GetChannelTypeQ(), {{0, {0, 0, 0}}});
    host->SetWeight(1.0f);
    sChannelConnection record;
    EXPECT_GT(channel->Evaluate(0, &record), 0.0f);
    EXPECT_NEAR(record.rotation[2], 0.70710677f, 1e-6f);
    EXPECT_NEAR(record.rotation[3], 0.70710677f, 1e-6f);
    // Unties the controller from the node before both go out of scope.
    controller->SetHost(nullptr);
}

// A final flush takes an outlet left without channels off the queue and its bone; the
// late list loses an angle-mode channel's outlet.
TEST_F(ChoreoQueueTest, AFinalFlushTakesEmptiedOutletsOffTheQueue) {
    ChoreoSkeleton skeleton;
    cKRAutoRef<cIChannelUberOutlet> outlet(static_cast<cIChannelUberOutlet*>(cChannelUberOutletQ::Create()));
    // The outlet is tied in three places: to the bone as an extension, to the queue's outlets and
    // to its late list. The flush has to undo all three.
    skeleton.bones["neck"]->AddExtension(outlet->GetExtension());
    skeleton.queue->AddOutlet(outlet);
    skeleton.queue->AddLateOutlet(outlet);
    // The tag names the queue that holds the outlet; it goes back to null when the outlet is taken
    // off.
    EXPECT_EQ(outlet->GetTag(), skeleton.queue.Get());
    auto controller = NewController();
    auto channel = cKRAutoRef<cChannelQ>(static_cast<cChannelQ*>(static_cast<cIChannel*>(cChannelQ::Create())));
    controller->AddChannel(channel.Get());
    channel->mode = cChannelBase::kModeAngles;
    outlet->AddChannel(channel.Get(), 4, cChannelBase::kModeAngles);
    // A final flush takes the channel out of the outlet. That was its last channel, so the outlet
    // leaves the queue and the bone too.
    controller->Flush(true);
    EXPECT_EQ(skeleton.queue->GetOutletCount(), 0u);
    EXPECT_EQ(outlet->GetTag(), nullptr);
    EXPECT_FALSE(skeleton.bones["neck"]->HasExtension(outlet->GetExtension()));
    // Runs the late pass once more: with the late list empty it must not touch the outlet that was
    // taken off.
    skeleton.queue->Update(0, 1, true, false, 0);
}

}  // namespace
