/*
 * Drives a time node along keyed paths and checks where it stands, which way it heads and when it
 * ends. MakeNode creates the node and gives it a path; a test then sets a speed or a speed profile
 * and calls Update with rising times. Times are in milliseconds and speeds in path units per
 * millisecond, so 0.01 covers 10 units in 1000 ms. The first Update, at 0, gives the walk its
 * starting time, and later ones advance the position from there. Further tests cover locomotion
 * states, loops, saving, a sync master and blending out.
 */
#include "animation/channels/IAnimNode.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/tests/AnimPathSupport.h"
#include "animation/time/IAnimPlayback.h"
#include "animation/time/IAnimTimeRange.h"
#include "framework/files/KRMemoryStream.h"
#include "scenegraph/tests/PythonScript.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace animtest;

namespace {

constexpr uint32_t kTimeNodeTestClass = 0x9c1d008c;

}  // namespace

class AnimTimeNodeTest : public AnimPathFixture {
protected:
    // A time node starting at 0 on the path, its time-node interface in mTimeNode.
    void MakeNode(cIAnimKeyedPointList* path) {
        // A second call replaces both members, so a test that still needs the earlier node must
        // take its own reference first.
        ASSERT_TRUE(KRCreateInstance(kTimeNodeTestClass, mNode.Receive()));
        ASSERT_TRUE(mNode->QueryInterface(cIAnimTimeNode::kIID, mTimeNode.ReceiveVoid()));
        mNode->SetStartTime(0);
        mTimeNode->SetPath(path);
    }
    // A playback of linear ranges {start value, end value, duration}.
    static cKRAutoRef<cIAnimPlayback> Profile(std::initializer_list<std::array<float, 3>> ranges) {
        cKRAutoRef<cIAnimPlayback> playback;
        // The ASSERT macros return without a value and so do not compile in a function that
        // returns one; hence EXPECT here.
        EXPECT_TRUE(KRCreateInstance(0x8b969d64, playback.Receive()));
        for (const auto& r : ranges) {
            cKRAutoRef<cIAnimTimeRange> range;
            EXPECT_TRUE(KRCreateInstance(0x4b96aa16, range.Receive()));
            range->SetStartValue(r[0]);
            range->SetEndValue(r[1]);
            range->SetDuration(r[2]);
            playback->AddRange(range);
        }
        return playback;
    }

    cKRAutoRef<cIAnimNode> mNode;
    cKRAutoRef<cIAnimTimeNode> mTimeNode;
};

TEST_F(AnimTimeNodeTest, AnswersItsInterfacesAndStoresItsValues) {
    MakeNode(nullptr);
    void* out = nullptr;
    for (uint32_t iid : {0xdc1d0085u, 1u, 0x5aff30d6u}) {
        ASSERT_TRUE(mNode->QueryInterface(iid, &out)) << std::hex << iid;
        // A successful query hands out a reference, which is given back at once.
        static_cast<cIKRUnknown*>(out)->Release();
    }
    EXPECT_EQ(mNode->GetKind(), 2);
    mNode->SetMirrored(true);
    // This kind of node does not take up mirroring, so the flag stays false after being set.
    EXPECT_FALSE(mNode->IsMirrored());
    mTimeNode->SetSpeedPerSecond(2.0f);
    // The speed is stored per millisecond: 2 per second becomes 0.002.
    EXPECT_EQ(mTimeNode->GetSpeed(), 0.002f);
    EXPECT_EQ(mTimeNode->GetSpeedPerSecond(), 2.0f);
    EXPECT_EQ(mTimeNode->GetLocoParam(0), 1.0f);
    mTimeNode->SetLocoParam(19, 4.0f);
    // Parameters run from 0 to 19. Writes to 20 and -1 are ignored, and reading 20 gives 0.
    mTimeNode->SetLocoParam(20, 5.0f);
    mTimeNode->SetLocoParam(-1, 5.0f);
    EXPECT_EQ(mTimeNode->GetLocoParam(19), 4.0f);
    EXPECT_EQ(mTimeNode->GetLocoParam(20), 0.0f);
    EXPECT_EQ(mTimeNode->GetLocoValueA(), -1.0f);
    EXPECT_EQ(mTimeNode->GetLocoValueC(), 0.5f);
    EXPECT_EQ(mTimeNode->GetExternalRemainingTime(), 2147483392);
}

TEST_F(AnimTimeNodeTest, WalksAPathAtItsSpeedAndEndsThere) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mTimeNode->SetSpeedPerSecond(2.0f);
    mNode->Update(0);
    // 2500 ms at 0.002 per ms is 5 of the path's 10 units, hence phase 0.5. Walking towards
    // positive x is heading minus half pi.
    mNode->Update(2500);
    EXPECT_FLOAT_EQ(mNode->GetPosition(), 5.0f);
    EXPECT_FLOAT_EQ(mNode->GetPhase(), 0.5f);
    EXPECT_EQ(*mTimeNode->GetPathPosition(), (Vector3f{5, 0, 0}));
    EXPECT_FLOAT_EQ(mTimeNode->GetHeading(), -3.14159265f / 2);
    EXPECT_EQ(mNode->GetEndTime(), 2147483392);
    // The prediction is the whole path at this speed, 10 / 0.002 = 5000, while GetEndTime gives no
    // real end until the node has finished.
    EXPECT_EQ(mNode->PredictEndTime(false), 5000);
    // 6000 ms would reach 12 units, so the position is held at the path's 10. The end time is that
    // of the update which noticed the end, 6000, and not the predicted 5000.
    mNode->Update(6000);
    EXPECT_EQ(mNode->GetPosition(), 10.0f);
    EXPECT_EQ(mNode->GetPhase(), 1.0f);
    EXPECT_EQ(mNode->GetEndTime(), 6000);
}

TEST_F(AnimTimeNodeTest, TurningInPlaceKeepsThePositionAndAnswersTheExternalTime) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mTimeNode->SetSpeed(0.01f);
    // In state 1 the position is held: 400 ms at 0.01 would add 4, yet it stays at 2. The
    // remaining time is then the external 321, which puts the predicted end at 721.
    mTimeNode->SetLocoState(1);
    mTimeNode->SetExternalRemainingTime(321);
    mNode->SetPosition(2.0f);
    mNode->Update(0);
    mNode->Update(400);
    EXPECT_EQ(mNode->GetPosition(), 2.0f);
    EXPECT_EQ(mNode->GetPhase(), 0.0f);
    EXPECT_EQ(mNode->RemainingTime(true), 321);
    EXPECT_EQ(mNode->PredictEndTime(false), 400 + 321);
    // Its end is judged by the external phase and weight.
    mNode->SetEndMode(5);
    mTimeNode->SetExternalPhase(1.0f);
    // With end mode 5 a full external phase is not enough: at weight 0.5 the node goes on, and it
    // counts as finished once the weight is 0.
    mTimeNode->SetExternalWeight(0.5f);
    EXPECT_FALSE(mNode->IsFinished());
    mTimeNode->SetExternalWeight(0.0f);
    EXPECT_TRUE(mNode->IsFinished());
}

TEST_F(AnimTimeNodeTest, SteppingKeepsTheStartHeadingUntilTheEndHeadingAtTheEnd) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mTimeNode->SetSpeed(0.01f);
    // In state 2 the node moves along the path but does not turn with it. The end heading shows up
    // in GetFinalHeading when the 10 units are done at 1000 ms, while GetHeading keeps the start
    // heading.
    mTimeNode->SetLocoState(2);
    mTimeNode->SetStartHeading(0.25f);
    mTimeNode->SetEndHeading(0.75f);
    mNode->Update(0);
    mNode->Update(500);
    EXPECT_EQ(*mTimeNode->GetPathPosition(), (Vector3f{5, 0, 0}));
    EXPECT_EQ(mTimeNode->GetHeading(), 0.25f);
    EXPECT_EQ(mTimeNode->GetFinalHeading(), 0.25f);
    mNode->Update(1000);
    EXPECT_EQ(mTimeNode->GetHeading(), 0.25f);
    EXPECT_EQ(mTimeNode->GetFinalHeading(), 0.75f);
}

TEST_F(AnimTimeNodeTest, OnAPathWithoutLengthTheHeadingTurnsOverThePredictedTime) {
    const struct {
        float endHeading, halfway;
    } cases[] = {{3.0f, -1.6415927f}, {2.9f, 1.45f}, {-3.0f, -1.5f}, {-4.0f, 1.1415927f}};
    for (const auto& c : cases) {
        cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{1, 2, 0}});
        // Each case gets a new node, so no heading carries over from the one before.
        MakeNode(path);
        mTimeNode->SetSpeedProfile(Profile({{0.01f, 0.01f, 1000.0f}}));
        mTimeNode->SetEndHeading(c.endHeading);
        mNode->SetLoopCount(2);
        mNode->Update(0);
        EXPECT_EQ(mTimeNode->GetHeading(), 0.0f) << "no end predicted before the first update";
        mNode->Update(500);
        EXPECT_FLOAT_EQ(mTimeNode->GetHeading(), c.halfway) << c.endHeading;
        EXPECT_EQ(mTimeNode->GetFinalHeading(), mTimeNode->GetHeading());
        EXPECT_EQ(*mTimeNode->GetPathPosition(), (Vector3f{1, 2, 0}));
    }
}

TEST_F(AnimTimeNodeTest, TimeForAmountIsLimitedToThePathLeft) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {0, 10, 0}});
    MakeNode(path);
    mTimeNode->SetSpeed(0.01f);
    EXPECT_EQ(mNode->TimeForAmount(12.0f), 2147483392) << "not yet updated";
    mNode->Update(0);
    // 12 units are cut to the 10 that are left, and the answer is one millisecond more than the
    // 1000 of RemainingTime. 5 units fit and take exactly 500.
    EXPECT_EQ(mNode->TimeForAmount(12.0f), 1001);
    EXPECT_EQ(mNode->TimeForAmount(5.0f), 500);
    EXPECT_EQ(mNode->TimeForAmount(0.0f), 0);
    EXPECT_EQ(mNode->RemainingTime(true), 1000);
}

TEST_F(AnimTimeNodeTest, LoopsWrapThePositionAndCountDown) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mTimeNode->SetSpeed(0.01f);
    mNode->SetLoopCount(3);
    mNode->Update(0);
    // 1500 ms make 15 units; taking off one length of 10 leaves 5 and uses up one of the three
    // loops.
    mNode->Update(1500);
    EXPECT_FLOAT_EQ(mNode->GetPosition(), 5.0f);
    EXPECT_EQ(mNode->GetLoopCount(), 2u);
    // A huge jump counts the loops directly instead of subtracting the length for ever.
    mNode->SetPosition(1e30f);
    mNode->Update(1600);
    EXPECT_EQ(mNode->GetLoopCount(), 1u);
    EXPECT_LE(mNode->GetPosition(), 10.0f);
}

TEST_F(AnimTimeNodeTest, WithoutAPathOnlyTheNodeBaseRuns) {
    MakeNode(nullptr);
    mTimeNode->SetSpeed(0.01f);
    mNode->Update(0);
    // Time moves on to 100, but without a path there is nothing to cover, so the speed has no
    // effect on the position.
    mNode->Update(100);
    EXPECT_EQ(mNode->GetCurrentTime(), 100);
    EXPECT_EQ(mNode->GetPosition(), 0.0f);
    EXPECT_EQ(mNode->TimeForAmount(5.0f), 0) << "no path: the wait only";
}

TEST_F(AnimTimeNodeTest, WritesItsTagBeforeTheNodePartAndReadsItBack) {
    MakeNode(nullptr);
    mNode->SetPriority(4);
    cKRAutoRef<cKRMemoryStream> head(new cKRMemoryStream), stream(new cKRMemoryStream);
    // The node is written twice because reading the tag and version uses up the first stream; the
    // second stays whole for Read.
    ASSERT_TRUE(mNode->Write(head->GetOStream()));
    ASSERT_TRUE(mNode->Write(stream->GetOStream()));
    uint32_t tag = 0, version = 0;
    ASSERT_TRUE(head->GetIStream()->ReadUint32(tag));
    ASSERT_TRUE(head->GetIStream()->ReadUint32(version));
    EXPECT_EQ(tag, kTimeNodeTestClass);
    EXPECT_EQ(version, 1u);
    cKRAutoRef<cIAnimNode> copy;
    ASSERT_TRUE(KRCreateInstance(kTimeNodeTestClass, copy.Receive()));
    ASSERT_TRUE(copy->Read(stream->GetIStream()));
    EXPECT_EQ(copy->GetPriority(), 4);
    cKRAutoRef<cKRMemoryStream> shortStream(new cKRMemoryStream);
    // This stream ends after the tag, so Read finds no version and must report failure.
    shortStream->GetOStream()->WriteUint32(kTimeNodeTestClass);
    EXPECT_FALSE(copy->Read(shortStream->GetIStream()));
}

// The done-when walk: 100 points under a ramped speed profile, against the B-spline's
// point at each distance.
TEST_F(AnimTimeNodeTest, WalksAHundredPointSplineUnderASpeedProfileOnTheReferenceCurve) {
    std::vector<Vector3f> points;
    for (int i = 0; i < 100; ++i) points.push_back({float(i), 2.0f * std::sin(0.3f * float(i)), 0.1f * float(i % 3)});
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, points);
    MakeNode(path);
    // The speed rises from 0 to 0.01 over 2000 ms and then stays there. The distance is 0.005 * t
    // * t / 2000 during the rise, which is 10 at 2000 ms, and grows by 0.01 per ms afterwards,
    // reaching 90 at 10000 ms.
    mTimeNode->SetSpeedProfile(Profile({{0.0f, 0.01f, 2000.0f}, {0.01f, 0.01f, 10000.0f}}));
    std::vector<float> distances;
    std::vector<Vector3f> walked;
    std::string list;
    for (int32_t t = 0; t <= 10000; t += 400) {
        mNode->Update(t);
        const double expected = t <= 2000 ? 0.5 * 0.01 * t * t / 2000.0 : 10.0 + 0.01 * (t - 2000);
        EXPECT_NEAR(mNode->GetPosition(), expected, 1e-3) << t;
        distances.push_back(mNode->GetPosition());
        walked.push_back(*mTimeNode->GetPathPosition());
        char text[32];
        // Nine significant digits are enough to give back the same float, so the script evaluates
        // the curve at exactly the distance the node reported.
        std::snprintf(text, sizeof text, "%s%.9g", list.empty() ? "" : ",", double(mNode->GetPosition()));
        list += text;
    }
    std::vector<std::string> arguments{"distances", list};
    for (const std::string& p : PointArguments(points)) arguments.push_back(p);
    const std::string out = RunSourceScript("animation/tests/anim_spline.py", arguments);
    ASSERT_FALSE(out.empty()) << "anim_spline.py failed (python3-scipy missing?)";
    std::istringstream lines(out);
    size_t i = 0;
    float d = 0;
    Vector3f expected;
    while (lines >> d >> expected.x >> expected.y >> expected.z) {
        // Guards the index in case the script prints more lines than there were distances; the
        // count after the loop catches fewer.
        ASSERT_LT(i, walked.size());
        EXPECT_NEAR(walked[i].x, expected.x, 1e-4f) << distances[i];
        EXPECT_NEAR(walked[i].y, expected.y, 1e-4f) << distances[i];
        EXPECT_NEAR(walked[i].z, expected.z, 1e-4f) << distances[i];
        ++i;
    }
    EXPECT_EQ(i, walked.size());
}

TEST_F(AnimTimeNodeTest, FollowsATimeNodeMastersPhaseScaledToItsOwnPath) {
    cKRAutoRef<cIAnimKeyedPointList> longPath = MakePath(kStrategyB, {{0, 0, 0}, {0, 20, 0}});
    MakeNode(longPath);
    mTimeNode->SetSpeed(0.01f);
    // Must come before the next MakeNode, which would otherwise let go of the first node.
    cKRAutoRef<cIAnimNode> master = mNode;
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mNode->SetSyncMaster(master);
    mNode->Update(0);
    // Only the follower is updated, and this moves the master too: 10 of 20 units, phase 0.5. The
    // follower takes that phase on its own 10 units and stands at 5, where its own speed would
    // have brought it to 10. Its rate is the ratio of the lengths, 10 / 20, and its stored speed
    // stays as set.
    mNode->Update(1000);
    EXPECT_FLOAT_EQ(master->GetPosition(), 10.0f);
    EXPECT_FLOAT_EQ(mNode->GetPhase(), 0.5f);
    EXPECT_FLOAT_EQ(mNode->GetPosition(), 5.0f);
    EXPECT_FLOAT_EQ(mNode->GetRate(), 0.5f);
    EXPECT_EQ(mTimeNode->GetSpeed(), 0.01f);
}

TEST_F(AnimTimeNodeTest, TheBlendOutPositionStepsBackAlongThePath) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    MakeNode(path);
    mTimeNode->SetSpeed(0.01f);
    cKRAutoRef<cIAnimPlayback> playback = Profile({{1.0f, 1.0f, 600.0f}, {1.0f, 0.0f, 400.0f}});
    // The second range starts at 600 ms, after the first one's duration, and its kind 2 makes that
    // moment the start of the blend-out.
    playback->GetRange(1)->SetKind(2);
    mNode->SetPlayback(playback);
    mNode->Update(0);
    // This update comes 100 ms after the blend-out began, so the node has to work out where it
    // stood then and not use its current position.
    mNode->Update(700);
    ASSERT_TRUE(mNode->IsBlendOutScheduled());
    EXPECT_EQ(mNode->GetBlendOutStartTime(), 600);
    EXPECT_FLOAT_EQ(mNode->GetBlendOutPosition(), 6.0f) << "100 ms back at 0.01 per ms from 7";
}
