#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelSources.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/controllers/AnimBoneController.h"
#include "animation/ik/IAnimController.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "scenegraph/extensions/IBoneDataExtension.h"

#include <gtest/gtest.h>

namespace {

class BoneControllerTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        mSkeleton = std::make_unique<ChoreoSkeleton>();
        mEntry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryChannels::kCLSID);
        ASSERT_TRUE(mEntry);
        mSkeleton->queue->AddEntry(mEntry);
    }
    void TearDown() override {
        mNodes.clear();
        mEntry.Reset();
        mSkeleton.reset();
        ChoreoFixture::TearDown();
    }
    // Plays the clip on a new player node of the queue; its bone controller.
    cIAnimController* Play(cIAnimResource* clip) {
        sAnimPlayArgs args;
        args.queue = mSkeleton->queue;
        args.animation = clip;
        cKRAutoRef<cIAnimNode> node;
        EXPECT_TRUE(PlayOnPlayerNode(node, args));
        mNodes.push_back(node);
        return mEntry->FindControllerByHost(node);
    }
    cIBoneDataExtension* BoneData(const char* bone) {
        cKRAutoRef<cIBoneDataExtension> data;
        mSkeleton->bones[bone]->FindExtension(cIBoneDataExtension::kIID, data.ReceiveVoid(), nullptr);
        return data.Get();
    }
    static cChannelBase* Channel(cIAnimController* controller, uint32_t index) {
        cIChannel* channel = controller->GetChannel(index);
        return channel ? channel->GetBase() : nullptr;
    }
    // The node whose extension list holds the channel's outlet.
    static cIObjectGraphNode* OutletNode(cChannelBase* channel) {
        return channel->outlet ? channel->outlet->GetExtension()->GetOwner() : nullptr;
    }

    std::unique_ptr<ChoreoSkeleton> mSkeleton;
    cKRAutoRef<cIChoreoEntry> mEntry;
    std::vector<cKRAutoRef<cIAnimNode>> mNodes;
};

// "root_rot" with the queue holding a root bone: on a target of kind 3 a mode-7 channel on
// the character's node, then the keys on the root bone; on kind 5 the keys alone.
TEST_F(BoneControllerTest, TheRootRotationDrivesTheCharacterUnlessTheTargetIsOfKindFive) {
    struct Case {
        int32_t kind;
        bool constant;
        std::vector<int32_t> modes;
    };
    for (const Case& c : {Case{3, false, {7, 4}}, Case{3, true, {7, 5}}, Case{5, false, {4}}}) {
        SCOPED_TRACE(c.kind * 10 + c.constant);
        std::vector<ChoreoKey> keys = {{0, {0, 0, 0}}, {500, {0, 0, c.constant ? 0.0f : 40.0f}}};
        auto clip = ChoreoBoneClip(1000, c.kind, {ChoreoKeyedChannel("root_rot", GetChannelTypeQ(), keys)});
        cIAnimController* controller = Play(clip);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->GetChannelCount(), c.modes.size());
        for (uint32_t i = 0; i < c.modes.size(); ++i) EXPECT_EQ(Channel(controller, i)->mode, c.modes[i]);
        cChannelBase* keyed = Channel(controller, uint32_t(c.modes.size() - 1));
        EXPECT_TRUE(keyed->toWorld);
        EXPECT_FALSE(keyed->firstHostTransform);
        EXPECT_EQ(OutletNode(keyed), mSkeleton->bones["root_rot"].Get());
        if (c.modes.size() == 2) {
            EXPECT_EQ(OutletNode(Channel(controller, 0)), mSkeleton->character.Get());
            EXPECT_FALSE(Channel(controller, 0)->toWorld);
        }
        mSkeleton->queue->RemoveAllNodes();
    }
}

// The object a clip plays for is the motion source of the root channels bound for it, and
// only of them: their values turn by its angle of the kind and move by its offset.
TEST_F(BoneControllerTest, TheOwnerTurnsAndMovesTheRootChannels) {
    struct sOwner final : cIChannelMotionSource {
        int32_t GetKind() override { return 2; }
        float GetFirstAngle() override { return 1.0f; }
        float GetSecondAngle() override { return 1.5707964f; }
        Vector3f GetOffset() override { return {10, 20, 30}; }
    } owner;
    BoneData("root_trans")->SetAxisH(2);
    BoneData("spine0")->SetAxisH(2);
    std::vector<ChoreoKey> keys = {{0, {0, 0, 0}}, {500, {1, 0, 0}}};
    auto clip = ChoreoBoneClip(1000, 5, {ChoreoKeyedChannel("root_trans", GetChannelTypeXYZ(), keys),
                                         ChoreoKeyedChannel("spine0", GetChannelTypeXYZ(), keys)});
    sAnimPlayArgs args;
    args.queue = mSkeleton->queue;
    args.animation = clip;
    args.ownerNode = &owner;
    cKRAutoRef<cIAnimNode> node;
    ASSERT_TRUE(PlayOnPlayerNode(node, args));
    mNodes.push_back(node);
    cIAnimController* controller = mEntry->FindControllerByHost(node);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetChannelCount(), 2u);
    cChannelBase* root = nullptr;
    cChannelBase* spine = nullptr;
    for (uint32_t i = 0; i < 2; ++i)
        (OutletNode(Channel(controller, i)) == mSkeleton->bones["root_trans"].Get() ? root : spine) = Channel(controller, i);
    ASSERT_TRUE(root && spine);
    EXPECT_EQ(root->motionSource, &owner);
    EXPECT_EQ(spine->motionSource, nullptr);
    // With an owner both absolute channels turn about the bones' heading axis.
    EXPECT_EQ(root->headingAxis, 2);
    EXPECT_EQ(spine->headingAxis, 2);
}

// A constant channel plays its one value, turned by the clip's heading about the bone's
// heading axis when the clip has one.
TEST_F(BoneControllerTest, AConstantChannelIsTurnedByTheHeading) {
    BoneData("spine0")->SetAxisH(2);
    struct Case {
        float heading;
        float z, w;
    };
    // 30 degrees about Z, then a quarter turn more.
    for (const Case& c : {Case{0.0f, 0.25881904f, 0.96592583f}, Case{1.5707964f, 0.8660254f, 0.5f}}) {
        SCOPED_TRACE(c.heading);
        auto clip = ChoreoBoneClip(1000, 1, {ChoreoKeyedChannel("spine0", GetChannelTypeQ(), {{0, {0, 0, 30}}})});
        clip->SetHeadingOffset(c.heading);
        cIAnimController* controller = Play(clip);
        ASSERT_EQ(controller->GetChannelCount(), 1u);
        cChannelBase* channel = Channel(controller, 0);
        EXPECT_EQ(channel->mode, cChannelBase::kModeConstantKeys);
        const float* constant = controller->GetChannel(0)->AsQ()->constant;
        EXPECT_NEAR(constant[0], 0.0f, 1e-6f);
        EXPECT_NEAR(constant[2], c.z, 1e-6f);
        EXPECT_NEAR(constant[3], c.w, 1e-6f);
        mSkeleton->queue->RemoveAllNodes();
    }
}

// An additive channel (value flag clear) goes to the outlet's additive list, without the
// bone's rest rotation, heading axis or scale; an absolute one gets the rest rotation.
TEST_F(BoneControllerTest, AnAdditiveChannelIsNeitherTurnedNorScaled) {
    BoneData("spine1")->SetRotation(Quaternionf{0.0f, 0.0f, 0.38268343f, 0.92387953f});
    BoneData("spine1")->SetAxisH(2);
    BoneData("spine1")->SetAxisS(2);
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute);
        std::vector<ChoreoKey> keys = {{0, {0, 0, 0}}, {500, {0, 0, 10}}};
        auto clip = ChoreoBoneClip(1000, 1,
                             {ChoreoKeyedChannel("spine1", GetChannelTypeQ(), keys, absolute),
                              ChoreoKeyedChannel("spine1", GetChannelTypeXYZ(), keys, absolute)});
        clip->SetHeadingOffset(0.5f);
        cIAnimController* controller = Play(clip);
        ASSERT_EQ(controller->GetChannelCount(), 2u);
        cChannelBase* rotation = Channel(controller, 0);
        cChannelBase* position = Channel(controller, 1);
        EXPECT_EQ(rotation->outlet->GetAdditiveChannelCount(), absolute ? 0u : 1u);
        EXPECT_EQ(rotation->preRotation[2], absolute ? 0.38268343f : 0.0f);
        EXPECT_EQ(rotation->headingAxis, absolute ? 2 : cChannelBase::kNoAxis);
        EXPECT_EQ(position->scaleSource != nullptr, absolute);
        EXPECT_FALSE(rotation->mirror);
        mSkeleton->queue->RemoveAllNodes();
    }
}

// A second clip on the queue reuses the bones' outlets; new rotation outlets of the head,
// neck and spine let additive rotations play while idle, others do not.
TEST_F(BoneControllerTest, OutletsAreReusedAndOnlyHeadNeckAndSpineAddWhileIdle) {
    std::vector<cKRAutoRef<cISharedChannel>> channels;
    const char* names[] = {"spine0", "spine1", "spine2", "neck", "head", "root_rot"};
    for (const char* name : names)
        channels.push_back(ChoreoKeyedChannel(name, GetChannelTypeQ(), {{0, {0, 0, 0}}, {500, {5, 0, 0}}}, false));
    channels.push_back(ChoreoKeyedChannel("head", GetChannelTypeF1(), {{0, {1, 0, 0}}}));
    auto clip = ChoreoBoneClip(1000, 1, channels);
    cIAnimController* first = Play(clip);
    ASSERT_EQ(first->GetChannelCount(), 6u) << "one-float channels are not bound";
    const uint32_t outlets = mSkeleton->queue->GetOutletCount();
    EXPECT_EQ(outlets, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        auto* outlet = static_cast<cChannelUberOutletQ*>(Channel(first, i)->outlet.Get());
        EXPECT_EQ(outlet->GetAdditiveWhenIdle(), i < 5);
        EXPECT_EQ(OutletNode(Channel(first, i)), mSkeleton->bones[names[i]].Get());
    }
    cIAnimController* second = Play(clip);
    EXPECT_EQ(mSkeleton->queue->GetOutletCount(), outlets);
    EXPECT_EQ(Channel(second, 3)->outlet.Get(), Channel(first, 3)->outlet.Get());
    EXPECT_EQ(Channel(first, 3)->outlet->GetAdditiveChannelCount(), 2u);
}

}  // namespace
