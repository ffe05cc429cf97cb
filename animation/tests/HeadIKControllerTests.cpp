/*
 * Drives an IK chain controller with a counting stub in place of its real solver, so each test can
 * tell whether a solve reached the strategy and with which vectors. The fixture builds a
 * three-bone rig and a controller over it, then swaps the strategy in the controller's chain.
 * Target and pole come from outlets, each fed by one constant channel, and the controller samples
 * them for the time it is asked to solve. Tests set the outlets they need before solving, and one
 * leaves the pole out on purpose.
 */
#include "animation/channels/ChannelXYZ.h"
#include "animation/controllers/AnimBoneController.h"
#include "animation/controllers/AnimHeadIKController.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/outlets/ChannelUberOutletXYZ.h"
#include "animation/tests/LookAtTestSupport.h"
#include "framework/com/KRUnknownCounted.h"

#include <gtest/gtest.h>

namespace {

// Counts the solves it is asked for and answers true.
class HeadIKCountingStrategy final : public cKRUnknownOfMT<cIIKStrategy> {
public:
    // Both ids are answered with the cIIKStrategy pointer; for another id the call returns false
    // and leaves out untouched.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIIKStrategy::kIID) return false;
        return KRAnswerInterface<cIIKStrategy>(this, out);
    }
    bool SolveTarget(cIAnimController*, const Vector3f& target, const Vector3f& pole) override {
        ++targetSolves;
        lastTarget = target;
        lastPole = pole;
        return true;
    }
    // Rotation solves succeed without being counted, so targetSolves stands for target solves
    // alone.
    bool SolveRotation(cIAnimController*, const Quaternionf&) override { return true; }
    void SetUp(cIAnimController*) override {}

    int targetSolves = 0;
    Vector3f lastTarget;
    Vector3f lastPole;
};

class HeadIKControllerTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        mRig = std::make_unique<LookAtRig>(
            std::vector<std::pair<std::string, float>>{{"arm0", 0.0f}, {"arm1", 0.5f}, {"arm2", 0.5f}}, Vector3f{});
        mController = mRig->AddChainController("arm0", "arm2", cIKStrategy7DOF::kCLSID);
        mStrategy = cKRAutoRef<HeadIKCountingStrategy>(new HeadIKCountingStrategy);
        // The swap comes after AddChainController because the chain is bound with the real
        // strategy first: a chain made the same way in IKStrategyTests already has its roles and
        // split. The stub's empty SetUp adds nothing to that.
        HeadIK()->GetChain()->SetStrategy(mStrategy);
    }
    // Releases in reverse order of dependence: the feeders before the hosts they were given, the
    // controller before the rig whose bones it is bound to, and the base fixture last.
    void TearDown() override {
        mFeeders.clear();
        mHosts.clear();
        mStrategy.Reset();
        mController.Reset();
        mRig.reset();
        ChoreoFixture::TearDown();
    }
    cAnimHeadIKController* HeadIK() { return LookAtRig::HeadIK(mController); }
    // A position outlet fed one constant channel whose host plays at the weight.
    cKRAutoRef<cIChannelUberOutlet> ConstantOutlet(const Vector3f& value, float weight) {
        auto outlet = ChoreoCreate<cIChannelUberOutlet>(cChannelUberOutletXYZ::kCLSID);
        auto host = ChoreoCreate<cIAnimNode>(cAnimPlayerNode::kCLSID);
        // The weight sits on the host, not on the channel, and reaches the channel through the
        // feeder. A weight of 0 therefore gives an outlet that has a channel but nothing to blend.
        host->SetWeight(weight);
        auto feeder = ChoreoCreate<cIAnimController>(cAnimBoneController::kCLSID);
        feeder->SetHost(host);
        auto channel = ChoreoCreate<cIChannel>(cChannelXYZ::kCLSID);
        channel->GetBase()->mode = cChannelBase::kModeConstant;
        channel->AsXYZ()->constant[0] = value.x, channel->AsXYZ()->constant[1] = value.y,
        channel->AsXYZ()->constant[2] = value.z;
        feeder->AddChannel(channel);
        outlet->AddChannel(channel, 8, cChannelBase::kModeConstant);
        // The caller receives only the outlet, so the fixture keeps host and feeder referenced
        // until TearDown.
        mHosts.push_back(host);
        mFeeders.push_back(feeder);
        return outlet;
    }

    std::unique_ptr<LookAtRig> mRig;
    cKRAutoRef<cIAnimController> mController;
    cKRAutoRef<HeadIKCountingStrategy> mStrategy;
    std::vector<cKRAutoRef<cIAnimNode>> mHosts;
    std::vector<cKRAutoRef<cIAnimController>> mFeeders;
};

// The solve is cached per time: a second solve at the same time does not ask the strategy
// again; a new time (or reset solve times) does.
TEST_F(HeadIKControllerTest, TwoSolvesAtOneTimeRunTheStrategyOnce) {
    HeadIK()->SetTargetOutlet(ConstantOutlet({0.1f, 0.6f, 0.2f}, 1.0f));
    HeadIK()->SetPoleOutlet(ConstantOutlet({0.0f, 0.0f, 1.0f}, 1.0f));
    EXPECT_TRUE(HeadIK()->SolveTarget(100));
    EXPECT_TRUE(HeadIK()->SolveTarget(100));
    EXPECT_EQ(mStrategy->targetSolves, 1);
    // One channel at weight 1 passes its constant through unchanged, which is why exact comparison
    // works here.
    EXPECT_EQ(mStrategy->lastTarget.y, 0.6f);
    EXPECT_EQ(mStrategy->lastPole.z, 1.0f);
    EXPECT_TRUE(HeadIK()->SolveTarget(133));
    EXPECT_EQ(mStrategy->targetSolves, 2);
    // Time 133 was solved just above, so only the reset can make the next call count a third
    // solve.
    HeadIK()->ResetSolveTimes();
    EXPECT_TRUE(HeadIK()->SolveTarget(133));
    EXPECT_EQ(mStrategy->targetSolves, 3);
    EXPECT_EQ(HeadIK()->GetTargetConnections(), 1);
}

// A pole outlet whose channels carry no weight, or a missing outlet, fails the solve
// without asking the strategy.
TEST_F(HeadIKControllerTest, APoleWithoutWeightFailsTheSolve) {
    HeadIK()->SetTargetOutlet(ConstantOutlet({0.1f, 0.6f, 0.2f}, 1.0f));
    EXPECT_FALSE(HeadIK()->SolveTarget(10));
    HeadIK()->SetPoleOutlet(ConstantOutlet({0.0f, 0.0f, 1.0f}, 0.0f));
    EXPECT_FALSE(HeadIK()->SolveTarget(20));
    // A failed solve records its time too, 20 here, so the repeat must still answer false and not
    // take the matching time for a success.
    EXPECT_FALSE(HeadIK()->SolveTarget(20));
    EXPECT_EQ(mStrategy->targetSolves, 0);
    EXPECT_EQ(HeadIK()->GetLastTargetSolveTime(), 20);
}

// ShiftTimes moves the solve times, but kAnimTimeMin stays.
TEST_F(HeadIKControllerTest, ShiftingTimesKeepsTheSentinel) {
    HeadIK()->SetTargetOutlet(ConstantOutlet({0.1f, 0.6f, 0.2f}, 1.0f));
    HeadIK()->SetPoleOutlet(ConstantOutlet({0.0f, 0.0f, 1.0f}, 1.0f));
    HeadIK()->SolveTarget(500);
    // The target time goes from 500 to 300. No rotation was solved, so that time still holds
    // kAnimTimeMin, and moving it by -200 would lose the mark for "not solved yet".
    mController->ShiftTimes(-200);
    EXPECT_EQ(HeadIK()->GetLastTargetSolveTime(), 300);
    EXPECT_EQ(HeadIK()->GetLastRotationSolveTime(), kAnimTimeMin);
    EXPECT_EQ(mController->GetControllerKind(), 2);
}

// Without a host the controller binds its chain: the bones found, a solved rotation
// channel on each bone's outlet, which the queue applies late.
TEST_F(HeadIKControllerTest, BindingTargetsPutsSolvedChannelsOnTheBones) {
    EXPECT_EQ(HeadIK()->GetFirstBinding(), static_cast<cIKRUnknown*>(mRig->bones["arm0"].Get()));
    EXPECT_EQ(HeadIK()->GetSecondBinding(), static_cast<cIKRUnknown*>(mRig->bones["arm2"].Get()));
    ASSERT_EQ(mController->GetChannelCount(), 3u);
    const char* names[] = {"arm0", "arm1", "arm2"};
    // Channels follow the chain from its first bone to its last, so channel 1 belongs to arm1, the
    // bone between the two bindings.
    for (uint32_t i = 0; i < 3; ++i) {
        cChannelBase* channel = mController->GetChannel(i)->GetBase();
        ASSERT_TRUE(channel->outlet);
        EXPECT_EQ(channel->outlet->GetExtension()->GetOwner(),
                  static_cast<cIObjectGraphNode*>(mRig->bones[names[i]].Get()));
        EXPECT_EQ(channel->outlet->GetTag(), mRig->queue.Get());
    }
    // Flushing undoes the binding: the split goes back to 0 and the queue holds no outlets.
    mController->Flush(true);
    EXPECT_EQ(HeadIK()->GetChannelSplit(), 0);
    EXPECT_EQ(mRig->queue->GetOutletCount(), 0u);
}

}  // namespace
