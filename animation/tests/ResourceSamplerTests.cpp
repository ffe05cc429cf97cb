/*
 * Tests the sampler that turns a walker's position and time into fade weights, playback rates and
 * start times for up to two clip players, A and B. The fixture builds one sampler, an animation
 * node on a straight path and the node's time part. A test sets clips, range and speeds, evaluates
 * at chosen positions or times, and then reads the sampler's weight and its players. The sampler
 * keeps its players between evaluations, so the order of the cases inside a test matters.
 */
#include "animation/tests/LocoTestSupport.h"

#include <cmath>

using namespace locotest;

namespace {

class ResourceSamplerTest : public LocoFixture {
protected:
    void SetUp() override {
        LocoFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(0xaac27e64, mSampler.Receive()));
        // The path is 10 units long. At the speed of 0.001 units per ms set below, one unit takes
        // 1000 ms.
        mPath = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 10, 0}});
        ASSERT_TRUE(KRCreateInstance(0x9c1d008c, mNode.Receive()));
        mTimeNode = TimeNodeOf(mNode);
        mNode->SetStartTime(0);
        mTimeNode->SetPath(mPath);
        mTimeNode->SetSpeed(0.001f);
    }
    // The references are dropped before the base class tears down. Left to the member destructors,
    // they would be released only after LocoFixture::TearDown had run.
    void TearDown() override {
        mSampler.Reset();
        mNode.Reset();
        mPath.Reset();
        LocoFixture::TearDown();
    }
    // Sets the position by hand, so time and position can be chosen independently and need not
    // agree with the path speed.
    bool EvaluateAt(int32_t time, float position) {
        mNode->SetPosition(position);
        return mSampler->Evaluate(time, mSkeleton->queue, mNode);
    }

    cKRAutoRef<cIAnimResourceSampler> mSampler;
    cKRAutoRef<cIAnimKeyedPointList> mPath;
    cKRAutoRef<cIAnimNode> mNode;
    // A plain pointer into mNode that holds no reference, so it must not be used once mNode is
    // reset.
    cIAnimTimeNode* mTimeNode = nullptr;
};

TEST_F(ResourceSamplerTest, WithoutClipAItDoesNothing) {
    // Only B is given. Without clip A not even B gets a player, and nothing is queued.
    mSampler->SetClipB(ClipNamed("walk"));
    EXPECT_FALSE(EvaluateAt(100, 1.0f));
    EXPECT_EQ(mSampler->GetPlayerA(), nullptr);
    EXPECT_EQ(mSampler->GetPlayerB(), nullptr);
    EXPECT_EQ(mSkeleton->queue->GetNodeCount(), 0u);
    EXPECT_EQ(mTimeNode->GetExternalWeight(), 0.0f) << "nothing reported";
}

TEST_F(ResourceSamplerTest, WithoutFadeLengthTheWeightJumpsAtStartAndEnd) {
    mSampler->SetClipA(ClipNamed("idle"));
    mSampler->SetStart(1.0f);
    mSampler->SetEnd(2.0f);
    struct {
        float position;
        bool evaluated;
        float weight;
    } cases[] = {{0.99f, false, 0.0f}, {1.0f, true, 1.0f}, {1.5f, true, 1.0f}, {2.0f, true, 1.0f}, {2.01f, true, 0.0f}};
    // The cases run in order on one sampler: 0.99 lies before the start and must come first,
    // because the player made at 1.0 stays for the later cases. Both ends of the range count as
    // inside, so 2.0 still has weight 1 and 2.01 has 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_FALSE(EvaluateAt(100, c.position));
        EXPECT_EQ(mSampler->GetPlayerA() != nullptr, c.evaluated || c.position > 1.0f);
        if (c.evaluated) {
            EXPECT_FLOAT_EQ(mSampler->GetFadeWeight(), c.weight);
        }
    }
    // The zero weight is sent as the floor, so the fading player stays.
    ASSERT_TRUE(mSampler->GetPlayerA());
    EXPECT_FLOAT_EQ(mSampler->GetPlayerA()->GetWeight(), 0.001f);
}

TEST_F(ResourceSamplerTest, AFadeLengthEasesTheWeightInAroundTheStart) {
    mSampler->SetClipA(ClipNamed("idle"));
    mSampler->SetFadeLength(0.4f);
    mSampler->SetStart(1.0f);
    mSampler->SetEnd(5.0f);
    struct {
        float position, weight;
    } cases[] = {{0.8f, 0.0f}, {0.9f, 0.1464466f}, {1.0f, 0.5f}, {1.2f, 1.0f}, {5.0f, 0.5f}, {5.2f, 0.0f}};
    // The fade is centred on the start and on the end, half its length to each side: 0.8 to 1.2
    // and 4.8 to 5.2. At 0.9 a quarter of the first window has passed, and (1 - cos(pi / 4)) / 2 =
    // 0.1464466.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EvaluateAt(100, c.position);
        EXPECT_NEAR(mSampler->GetFadeWeight(), c.weight, 1e-5f);
    }
}

// The stride changes from A to B while the speed decelerates from the start to the end
// speed over the deceleration time; player A's rate follows the stride.
TEST_F(ResourceSamplerTest, TheStrideFollowsTheDecelerationAndEqualSpeedsTakeTheLinearForm) {
    struct {
        float r0, r1, t0, rate;
    } cases[] = {
        {0.001f, 0.001f, 1000.0f, 1000.0f / 1500.0f},    // linear: half-way after 500 ms
        {0.001f, 0.0010000001f, 1000.0f, 1000.0f / 1500.0f},
        {0.002f, 0.0f, 1000.0f, 1000.0f / 1292.893f},    // quadratic
        {0.001f, 0.001f, 0.0f, 0.5f},                    // no time: at once
        {0.0f, 0.0f, 1000.0f, 1.0f},                     // no speed: nothing travelled yet
    };
    // The expected rate is 1 / stride here, with the stride going from 1 to 2 by the share of the
    // deceleration time used up at position 0.5. In the quadratic case 0.002 t - 0.000001 t^2 =
    // 0.5 gives t = 292.893 ms, so the stride is 1.292893.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r1);
        // A new sampler for each case, so no player or rate of the case before it carries over.
        ASSERT_TRUE(KRCreateInstance(0xaac27e64, mSampler.Receive()));
        mSampler->SetClipA(ClipNamed("walk"));
        mSampler->SetEnd(10.0f);
        mSampler->SetStrideA(1.0f);
        mSampler->SetStrideB(2.0f);
        mSampler->SetTransitionStart(0.0f);
        mSampler->SetStartSpeed(c.r0);
        mSampler->SetEndSpeed(c.r1);
        mSampler->SetDecelerationTime(c.t0);
        EvaluateAt(100, 0.5f);
        ASSERT_TRUE(mSampler->GetPlayerA());
        EXPECT_NEAR(mSampler->GetPlayerA()->GetRate(), c.rate, 1e-4f);
        // Zero speeds and a zero time are possible divisors, so the phase is checked for infinity
        // and NaN as well.
        EXPECT_TRUE(std::isfinite(mSampler->GetPlayerA()->GetPhase()));
        mSampler->Clear();
    }
}

TEST_F(ResourceSamplerTest, TheImmediateKindFadesOver110MillisecondsAroundTheStart) {
    mTimeNode->SetLocoState(cIAnimTimeNode::kLocoTurnInPlace);
    mNode->SetStartTime(1000);
    mSampler->SetClipA(ClipNamed("turn_left"));
    struct {
        int32_t time;
        float weight;
    } cases[] = {{900, 0.0f}, {945, 0.0f}, {1000, 0.5f}, {1055, 1.0f}, {1200, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // The position stays at 0, so only the time drives this fade. The window reaches 55 ms to
        // each side of the start time 1000, from 945 to 1055.
        EvaluateAt(c.time, 0.0f);
        EXPECT_NEAR(mSampler->GetFadeWeight(), c.weight, 1e-5f);
    }
}

TEST_F(ResourceSamplerTest, AFinishedTimeNodeSilencesTheSamplerUnlessItMayFinish) {
    mSampler->SetClipA(ClipNamed("walk"));
    mSampler->SetClipB(ClipNamed("walk_fast"));
    mSampler->SetEnd(10.0f);
    EvaluateAt(100, 1.0f);
    ASSERT_TRUE(mSampler->GetPlayerA() && mSampler->GetPlayerB());
    EXPECT_EQ(mSampler->GetPlayerB()->GetSyncMaster(), mSampler->GetPlayerA()) << "B follows A";
    EXPECT_EQ(mSampler->GetPlayerA()->GetSyncMaster(), nullptr);
    // Finishes the node itself. The sampler notices at its next evaluation, not at this call.
    mNode->AdvanceState(150, cIAnimNode::kFinished, false);
    EXPECT_FALSE(EvaluateAt(200, 1.0f));
    // -1 marks a silenced sampler and lies outside the 0 to 1 range of real fade weights.
    EXPECT_EQ(mSampler->GetFadeWeight(), -1.0f);
    EXPECT_EQ(mSampler->GetPlayerA()->GetWeight(), 0.0f) << "a silenced sampler sends 0, not the floor";
    EXPECT_EQ(mSampler->GetPlayerB()->GetWeight(), 0.0f);
    EXPECT_EQ(mTimeNode->GetExternalWeight(), 0.0f);
    mSampler->SetMayFinish(true);
    EXPECT_TRUE(EvaluateAt(300, 1.0f)) << "the last sampler of the chain ends the walk";
    EXPECT_GT(mSampler->GetPlayerA()->GetWeight(), 0.0f);
}

TEST_F(ResourceSamplerTest, AnIdleClipLeadsNoPartnerAndLoopsEndlessly) {
    mSampler->SetClipA(ClipNamed("idle"));
    mSampler->SetClipB(ClipNamed("walk"));
    mSampler->SetEnd(10.0f);
    EvaluateAt(100, 1.0f);
    ASSERT_TRUE(mSampler->GetPlayerA() && mSampler->GetPlayerB());
    // With "walk" as clip A, B would follow A. An idle A leaves B unsynchronised.
    EXPECT_EQ(mSampler->GetPlayerB()->GetSyncMaster(), nullptr);
    EXPECT_EQ(mSampler->GetPlayerA()->GetLoopCount(), 0xFFFFFFFFu);
}

TEST_F(ResourceSamplerTest, AStartBehindThePositionStartsThePlayersInThePast) {
    mSampler->SetClipA(ClipNamed("walk"));
    mSampler->SetStart(1.0f);
    mSampler->SetEnd(10.0f);
    mNode->Update(3000);  // 3 units along at 0.001 per ms
    ASSERT_NEAR(mNode->GetPosition(), 3.0f, 1e-4f);
    // Evaluate is called directly because EvaluateAt would overwrite the position that Update has
    // just worked out. The start at 1.0 was passed 2 units ago, which is 2000 ms at this speed, so
    // the player starts at 3000 - 2000 = 1000.
    mSampler->Evaluate(3000, mSkeleton->queue, mNode);
    ASSERT_TRUE(mSampler->GetPlayerA());
    EXPECT_NEAR(mSampler->GetPlayerA()->GetStartTime(), 1000, 2);
}

TEST_F(ResourceSamplerTest, DependentsTakeTheRootsFadeSharedWithTheCompanion) {
    cKRAutoRef<cIAnimResourceSampler> dependent, companion;
    ASSERT_TRUE(KRCreateInstance(0xaac27e64, dependent.Receive()));
    ASSERT_TRUE(KRCreateInstance(0xaac27e64, companion.Receive()));
    mSampler->SetClipA(ClipNamed("idle"));
    mSampler->SetFadeLength(0.4f);
    mSampler->SetEnd(10.0f);
    mSampler->SetSuccessor(dependent);
    EXPECT_EQ(dependent->GetPredecessor(), mSampler.Get());
    EXPECT_EQ(dependent->GetRoot(), mSampler.Get());
    dependent->SetClipA(ClipNamed("swing"));
    dependent->SetEnd(10.0f);
    companion->SetClipA(ClipNamed("idle"));
    companion->SetEnd(10.0f);
    dependent->SetCompanion(companion);
    // The root is fading in, the companion (without fade length) is fully in.
    mNode->SetPosition(0.1f);
    // The companion and the root are evaluated first, because the dependent's weight is built from
    // theirs.
    companion->Evaluate(100, mSkeleton->queue, mNode);
    mSampler->Evaluate(100, mSkeleton->queue, mNode);
    dependent->Evaluate(100, mSkeleton->queue, mNode);
    const float root = mSampler->GetFadeWeight();
    // The companion's weight is 1, so its share is 1 / (1 + root) and the dependent keeps the rest
    // of the root's fade. A root weight of 0.5 would give 0.5 * (1 - 1 / 1.5), about 0.167.
    EXPECT_NEAR(dependent->GetFadeWeight(), root * (1.0f - 1.0f / (1.0f + root)), 1e-5f);
    // Unlinking also clears the dependent's pointer back to the root. It is done while both
    // samplers are still alive.
    mSampler->SetSuccessor(nullptr);
    EXPECT_EQ(dependent->GetPredecessor(), nullptr);
    dependent->Clear();
    companion->Clear();
}

}  // namespace
