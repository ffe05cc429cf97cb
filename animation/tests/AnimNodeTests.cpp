/*
 * Drives animation player nodes through chosen clock times and checks the position, phase, weight,
 * state and end time they report. Player builds a node over a Clip, Envelope gives it a weight
 * curve, and single Update calls or UpdateEvery carry the time forward; loop count, rate and
 * playback are set before the updates that should see them. kAnimTimeMax stands for an end or
 * blend-out that has not come yet. The stream test writes a node to memory and reads back every
 * shorter prefix. The last test runs a hundred nodes on one real clock, fed by a hand-stepped
 * stopwatch, while a listener shifts their times at the re-base.
 */
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/resources/AnimResource.h"
#include "animation/time/AnimClock.h"
#include "animation/time/AnimPlayback.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The duration in milliseconds is the one property the tests need; the clip holds no animation
// data set here. The returned reference keeps it alive until a node takes it.
cKRAutoRef<cIAnimResource> Clip(float duration) {
    cKRAutoRef<cIAnimResource> clip;
    cAnimResource::Create()->QueryInterface(cIAnimResource::kIID, clip.ReceiveVoid());
    clip->SetDuration(duration);
    return clip;
}

// A negative duration leaves the node without a clip, which the stream test uses as a blank
// target. Zero is different: it sets a clip of no length, which loops by rules of its own.
cKRAutoRef<cAnimPlayerNode> Player(float clipDuration, int32_t start = 0) {
    cKRAutoRef<cIAnimNode> node(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    if (clipDuration >= 0.0f) node->SetAnimation(Clip(clipDuration));
    node->SetStartTime(start);
    return cKRAutoRef<cAnimPlayerNode>(static_cast<cAnimPlayerNode*>(node.Get()));
}

// Updates the node every step milliseconds from..to (both included).
void UpdateEvery(cIAnimNode* node, int32_t from, int32_t to, int32_t step = 10) {
    // The last update falls on to only when to - from is a multiple of step, so callers choose
    // ranges that fit the step of 10.
    for (int32_t t = from; t <= to; t += step) node->Update(t);
}

// The weight rises over the first 200 ms, holds, then falls over the last 300 ms of 1000, so the
// blend-out starts at 700 ms from the node's start. Expected weights follow from that: 100 / 200 =
// 0.5 at 100 ms, and 1 - 100 / 300 = 0.6666667 at 800 ms.
cKRAutoRef<cIAnimPlayback> Envelope() {
    cKRAutoRef<cIAnimPlayback> playback(static_cast<cIAnimPlayback*>(cAnimPlayback::Create()));
    playback->Build(1, 0, 0, 1, 0, 200, 300, 1000, false, 0, 0, 0, 0);
    return playback;
}

TEST(AnimNode, WaitsThenDetectsTheBlendOutWhereTheEnvelopeSays) {
    cKRAutoRef<cAnimPlayerNode> node = Player(1000, 1000);
    // Endless looping keeps the 1000 ms clip from ending the node, so the envelope alone decides
    // the state.
    node->SetLoopCount(cAnimNode::kEndlessLoops);
    EXPECT_TRUE(node->IsLooping());
    node->SetPlayback(Envelope());
    node->Update(900);
    EXPECT_EQ(node->GetState(), cIAnimNode::kWaiting);
    EXPECT_EQ(node->GetCurrentTime(), 900);
    EXPECT_EQ(node->GetPosition(), 0.0f);
    UpdateEvery(node, 1000, 1690);
    EXPECT_EQ(node->GetState(), cIAnimNode::kPlaying);
    // Jumps from 1690 over the blend-out at 1000 + 700 = 1700. The node must still report 1700 and
    // not 1800, the time of the update that noticed it, and must step its position of 800 back by
    // the 100 ms in between.
    node->Update(1800);
    EXPECT_EQ(node->GetState(), cIAnimNode::kBlendingOut);
    EXPECT_EQ(node->GetBlendOutStartTime(), 1700);
    EXPECT_EQ(node->GetPosition(), 800.0f);
    EXPECT_EQ(node->GetBlendOutPosition(), 700.0f) << "the position 100 ms back";
    EXPECT_FLOAT_EQ(node->GetWeight(), 0.6666667f);
}

// Stepping back from the update at 800 to the blend-out at 700 would take position 50 to -50,
// outside the clip. The result has to land in 0..1000 although the node does not loop.
TEST(AnimNode, BlendOutPositionsWrapIntoTheClipWithoutLooping) {
    for (float position : {50.0f, 1.0e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(position);
        cKRAutoRef<cAnimPlayerNode> node = Player(1000, 0);
        node->SetPlayback(Envelope());
        node->SetPaused(true);
        node->SetPosition(position);
        node->Update(800);
        EXPECT_TRUE(node->IsBlendOutScheduled());
        const float wrapped = node->GetBlendOutPosition();
        // An infinite position has no meaningful wrapped value, so for it the test asks only that
        // the update returns and the blend-out is scheduled.
        if (std::isfinite(position)) {
            EXPECT_TRUE(wrapped >= 0.0f && wrapped <= 1000.0f) << wrapped;
        }
    }
}

// kAnimTimeMin and kAnimTimeMax are markers rather than times: shifting one would turn "not set"
// into an ordinary time, so ShiftTimes must leave them alone.
TEST(AnimNode, ShiftsOnlyRealTimesAndStatesNeverGoBack) {
    cKRAutoRef<cAnimPlayerNode> fresh = Player(1000, kAnimTimeMin);
    fresh->ShiftTimes(500);
    EXPECT_EQ(fresh->GetStartTime(), kAnimTimeMin);
    EXPECT_EQ(fresh->GetCurrentTime(), kAnimTimeMin);
    EXPECT_EQ(fresh->GetEndTime(), kAnimTimeMax);
    EXPECT_EQ(fresh->GetBlendOutStartTime(), kAnimTimeMax);
    // This start is 647 below INT32_MAX, so a shift of 1000 would overflow.
    cKRAutoRef<cAnimPlayerNode> node = Player(1000, 2147483000);
    node->Update(2147483000);
    node->ShiftTimes(1000);
    EXPECT_EQ(node->GetStartTime(), INT32_MAX) << "saturated, not wrapped";
    node->AdvanceState(5, cIAnimNode::kBlendingOut, false);
    // A request for an earlier state is ignored, while kFinished is later than kBlendingOut and is
    // taken; its time argument, 7, becomes the end time.
    node->AdvanceState(6, cIAnimNode::kPlaying, false);
    EXPECT_EQ(node->GetState(), cIAnimNode::kBlendingOut);
    EXPECT_TRUE(node->WasStateSet());
    node->AdvanceState(7, cIAnimNode::kFinished, false);
    EXPECT_EQ(node->GetEndTime(), 7);
}

// The table fixes what each mode waits for: mode 2 finishes at once, 3 needs the phase at its end,
// 4 the weight at zero, 5 both, and 6 finishes on neither. Values within a small tolerance count
// as reached, as the phase of 0.9999995 and the weight of 0.001 show.
TEST(AnimNode, EndModesFinishNodesThatDoNotLoop) {
    const struct {
        int32_t mode;
        float phase;
        float weight;
        bool finished;
    } cases[] = {{2, 0, 1, true},         {3, 0.5f, 1, false},     {3, 0.9999995f, 1, true}, {4, 0, 0.001f, true},
                 {4, 0, 0.5f, false},     {5, 1, 0.5f, false},     {5, 1, 0, true},          {6, 1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        cKRAutoRef<cAnimPlayerNode> node = Player(1000, 0);
        // Pausing keeps Update from moving the position, so the phase and weight set below are the
        // ones the mode judges. The end time is then 10, the time of the only update.
        node->SetPaused(true);
        node->Update(10);
        node->SetEndMode(c.mode);
        node->SetPhase(c.phase);
        node->SetWeight(c.weight);
        EXPECT_EQ(node->IsFinished(), c.finished);
        EXPECT_EQ(node->GetEndTime(), c.finished ? 10 : kAnimTimeMax);
        node->SetLoopCount(2);
        if (!c.finished) {
            EXPECT_FALSE(node->IsFinished()) << "a looping node never finishes by its mode";
        }
    }
    cKRAutoRef<cAnimPlayerNode> stopped = Player(1000, 0);
    stopped->SetPlayback(Envelope());
    stopped->SetEndMode(4);
    stopped->Update(100);
    EXPECT_FALSE(stopped->IsFinished()) << "weight 0.5 on the blend-in";
    // Stop drops the envelope and sets the weight to zero, and zero weight is what mode 4 waits
    // for, so the node finishes without another update.
    stopped->Stop();
    EXPECT_EQ(stopped->GetWeight(), 0.0f);
    EXPECT_EQ(stopped->GetPlayback(), nullptr);
    EXPECT_TRUE(stopped->IsStopped());
    EXPECT_TRUE(stopped->IsFinished());
}

TEST(AnimPlayerNode, PlaysLoopsReversesAndPauses) {
    cKRAutoRef<cAnimPlayerNode> once = Player(1000);
    UpdateEvery(once, 0, 1500);
    EXPECT_EQ(once->GetPosition(), 1000.0f);
    EXPECT_EQ(once->GetPhase(), 1.0f);
    EXPECT_EQ(once->GetEndTime(), 1000);

    cKRAutoRef<cAnimPlayerNode> loops = Player(1000);
    // The loop count runs down as loops are used: 2500 ms uses two of three, leaving 1 and a
    // position of 500. With one loop left the node no longer counts as looping, and it ends at 3 x
    // 1000 = 3000.
    loops->SetLoopCount(3);
    UpdateEvery(loops, 0, 2500);
    EXPECT_EQ(loops->GetPosition(), 500.0f);
    EXPECT_EQ(loops->GetLoopCount(), 1u);
    EXPECT_FALSE(loops->IsLooping());
    UpdateEvery(loops, 2510, 4000);
    EXPECT_EQ(loops->GetEndTime(), 3000);

    cKRAutoRef<cAnimPlayerNode> backward = Player(1000);
    backward->SetRate(-1.0f);
    // Backward play has to start from the end of the clip. The phase measures progress in the
    // direction of play, so 250 ms gives position 750 but phase 0.25.
    backward->SetPosition(1000.0f);
    UpdateEvery(backward, 0, 250);
    EXPECT_EQ(backward->GetPosition(), 750.0f);
    EXPECT_EQ(backward->GetPhase(), 0.25f);

    // A clip without length uses one loop per millisecond, not one per update: after 400 ms 1000 -
    // 400 = 600 loops remain, and the node ends at 1000.
    cKRAutoRef<cAnimPlayerNode> empty = Player(0);
    empty->SetLoopCount(1000);
    UpdateEvery(empty, 0, 400);
    EXPECT_EQ(empty->GetLoopCount(), 600u);
    EXPECT_EQ(empty->GetPhase(), 1.0f);
    EXPECT_EQ(empty->GetEndTime(), kAnimTimeMax);
    UpdateEvery(empty, 410, 1100);
    EXPECT_EQ(empty->GetLoopCount(), 1u);
    EXPECT_EQ(empty->GetEndTime(), 1000);

    cKRAutoRef<cAnimPlayerNode> paused = Player(1000);
    paused->SetPlayback(Envelope());
    paused->SetPaused(true);
    UpdateEvery(paused, 0, 100);
    EXPECT_EQ(paused->GetPosition(), 0.0f);
    EXPECT_EQ(paused->GetPhase(), 0.0f);
    EXPECT_EQ(paused->GetWeight(), 0.5f) << "the weight still follows the envelope";
}

// Wraps are computed, not looped: a huge or infinite position ends at once.
TEST(AnimPlayerNode, HostilePositionsAndSentinelTimesEndAtOnce) {
    for (float position : {1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(position);
        cKRAutoRef<cAnimPlayerNode> node = Player(1000);
        node->SetLoopCount(1000);
        node->SetPosition(position);
        // One update must use up the whole loop count, whatever the distance; subtracting one
        // duration at a time from 1e30 would never finish, as the float would not change.
        node->Update(10);
        EXPECT_EQ(node->GetLoopCount(), 1u) << "every loop used";
        if (std::isfinite(position)) {
            EXPECT_TRUE(node->GetPosition() >= 0.0f && node->GetPosition() <= 1000.0f) << node->GetPosition();
        }
    }
    cKRAutoRef<cAnimPlayerNode> late = Player(1000, kAnimTimeMin);
    // From kAnimTimeMin to kAnimTimeMax the elapsed time does not fit into int32_t, and the next
    // update runs backward by as much. The node has to come out ended, with no time remaining.
    late->Update(kAnimTimeMax);
    late->Update(kAnimTimeMin);
    late->SetRate(std::numeric_limits<float>::infinity());
    late->Update(0);
    EXPECT_EQ(late->RemainingTime(false), 0) << "ended";
    EXPECT_EQ(late->TimeForAmount(1.0e30f), 0);
}

TEST(AnimPlayerNode, FollowsItsSyncMastersPhaseAndRate) {
    cKRAutoRef<cAnimPlayerNode> master = Player(1000);
    master->SetLoopCount(cAnimNode::kEndlessLoops);
    cKRAutoRef<cAnimPlayerNode> follower = Player(500);
    follower->SetSyncMaster(master);
    // Only the follower is updated; the master's phase of 0.25 shows that it is brought up to date
    // through the follower. The follower takes the rate 500 / 1000 = 0.5, so both clips finish a
    // loop together, and its position is 0.25 x 500 = 125.
    UpdateEvery(follower, 0, 250);
    EXPECT_EQ(master->GetPhase(), 0.25f);
    EXPECT_EQ(follower->GetPhase(), 0.25f);
    EXPECT_EQ(follower->GetRate(), 0.5f);
    EXPECT_EQ(follower->GetPosition(), 125.0f);
}

TEST(AnimPlayerNode, PredictsRemainingTimeAndTimeForAnAmount) {
    cKRAutoRef<cAnimPlayerNode> node = Player(1000);
    EXPECT_EQ(node->RemainingTime(false), kAnimTimeMax) << "not updated yet";
    node->SetLoopCount(cAnimNode::kEndlessLoops);
    node->Update(0);
    node->Update(250);
    EXPECT_EQ(node->RemainingTime(false), kAnimTimeMax);
    // With true the prediction covers the current loop alone: 1000 - 250 = 750 ms, ending at clock
    // time 1000. With false an endless node has no end.
    EXPECT_EQ(node->RemainingTime(true), 750);
    EXPECT_EQ(node->PredictEndTime(true), 1000);
    EXPECT_EQ(node->TimeForAmount(300.0f), 300);
    // Two loops leave 750 ms of the current one plus a full 1000. That 1750 also caps
    // TimeForAmount.
    node->SetLoopCount(2);
    EXPECT_EQ(node->RemainingTime(false), 1750);
    EXPECT_EQ(node->TimeForAmount(5000.0f), 1750) << "limited to what the loops hold";
    EXPECT_EQ(node->TimeForAmount(0.0f), 0);
    cKRAutoRef<cAnimPlayerNode> waiting = Player(1000, 500);
    waiting->Update(100);
    // The wait counts as well: 400 ms until the start at 500, then 1000 ms of clip.
    EXPECT_EQ(waiting->RemainingTime(false), 1400);
}

TEST(AnimPlayerNode, KeepsTargetNodesWithTheirTransforms) {
    cKRAutoRef<cAnimPlayerNode> node = Player(1000);
    cKRRigidTransform moved;
    moved.translation.x = 3.0f;
    // A null transform is stored as the identity, hence the rotation w of 1.
    node->AddTargetNode(Clip(1), nullptr);
    node->AddTargetNode(Clip(2), &moved);
    EXPECT_EQ(node->GetTargetNodeTransform(0)->rotation.w, 1.0f);
    EXPECT_EQ(node->GetTargetNodeTransform(1)->translation.x, 3.0f);
    // Removing entry 0 moves the second target down together with its transform, so the two stay
    // paired. Index 4 is out of range and changes nothing.
    node->RemoveTargetNode(0);
    node->RemoveTargetNode(4);
    EXPECT_EQ(node->GetTargetNodeCount(), 1);
    EXPECT_EQ(node->GetTargetNodeTransform(0)->translation.x, 3.0f);
    EXPECT_EQ(node->GetTargetNode(1), nullptr);
}

std::vector<uint8_t> NodeBytes(cIAnimNode* node) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    EXPECT_TRUE(node->Write(stream->GetOStream()));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
}

// Writes only the first length bytes, so a caller can cut the stream at any point. length must not
// exceed bytes.size().
bool ReadInto(cIAnimNode* node, const std::vector<uint8_t>& bytes, size_t length) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    stream->GetOStream()->WriteBytes(bytes.data(), uint32_t(length));
    return node->Read(stream->GetIStream());
}

TEST(AnimPlayerNode, StreamsRoundTripAndTruncatedOnesChangeNothing) {
    cKRAutoRef<cAnimPlayerNode> node = Player(1000, 100);
    node->SetPlayback(Envelope());
    node->SetLoopCount(3);
    node->SetRate(1.5f);
    cKRRigidTransform offset;
    offset.rotation.z = 0.5f;
    node->SetOffsetTransform(offset, nullptr);
    UpdateEvery(node, 100, 1500);
    const std::vector<uint8_t> bytes = NodeBytes(node);
    // Player and node headers, ten scalars, the envelope (header and three ranges), four
    // scalars, three transforms and seven scalars.
    ASSERT_EQ(bytes.size(), 8u + 8u + 40u + (20u + 3u * 16u) + 16u + 3u * 32u + 28u);
    cKRAutoRef<cAnimPlayerNode> copy = Player(-1);
    ASSERT_TRUE(ReadInto(copy, bytes, bytes.size()));
    EXPECT_EQ(NodeBytes(copy), bytes);
    EXPECT_EQ(copy->GetOffsetTransform()->rotation.z, 0.5f);
    EXPECT_EQ(copy->GetState(), node->GetState());
    const std::vector<uint8_t> fresh = NodeBytes(Player(-1));
    // Tries every possible cut, including the empty stream. A failed read must leave the target
    // writing the same bytes as an untouched node, so nothing may be stored until the whole stream
    // has been read.
    for (size_t length = 0; length < bytes.size(); ++length) {
        cKRAutoRef<cAnimPlayerNode> target = Player(-1);
        EXPECT_FALSE(ReadInto(target, bytes, length)) << length;
        EXPECT_EQ(NodeBytes(target), fresh) << length;
    }
}

// Nodes hold clock times: on a re-base the clock's listener moves them by its offset.
class NodeShifter final : public cIAnimClockListener {
public:
    void SetClock(cIAnimClock*) override {}
    void OffsetTime(int32_t offset) override {
        // The pointers are not owned; the test's own vector of references keeps the nodes alive.
        for (cAnimPlayerNode* node : nodes) node->ShiftTimes(offset);
        // Predictions are clock times too, so they move by the same offset or could not be
        // compared with the shifted end times.
        for (int32_t& end : predicted) end += offset;
    }
    std::vector<cAnimPlayerNode*> nodes;
    std::vector<int32_t> predicted;
};

class SteppedStopwatch final : public cIAnimStopwatch {
public:
    void Resume() override { running = true; }
    void Stop() override { running = false; }
    void Clear() override { elapsed = 0; }
    bool IsRunning() const override { return running; }
    uint64_t GetElapsed() const override { return elapsed; }
    uint64_t elapsed = 0;
    bool running = false;
};

TEST(AnimPlayerNode, HundredNodesOnOneClockEndWhenPredictedAcrossAWrap) {
    auto stopwatch = std::make_unique<SteppedStopwatch>();
    // The clock takes ownership of the stopwatch; this pointer is kept to advance it and is valid
    // as long as the clock holds it.
    SteppedStopwatch* watch = stopwatch.get();
    cKRAutoRef<cAnimClock> clock(new cAnimClock(std::move(stopwatch)));
    NodeShifter shifter;
    clock->AddListener(&shifter);
    // Puts the re-base 2000 ms ahead, well inside the 1000 ticks of 10 ms run below.
    clock->Reset(cAnimClock::kWrapTime - 2000);
    clock->Start();
    std::vector<cKRAutoRef<cAnimPlayerNode>> nodes;
    for (int i = 0; i < 100; ++i) {
        // Staggered starts, lengths, loops and rates. For i = 7 the start is 70 ms on, the clip
        // 200 + 20 x 7 = 340 ms, with 4 loops at rate 1, so the end is 70 + 1360 = 1430 ms after
        // the reset. No node needs more than 120 + 4 x 520 = 2200 ms.
        const int32_t start = clock->GetTime() + 10 * (i % 13);
        // Clip times that are whole ticks at either rate: the ends fall on ticks.
        cKRAutoRef<cAnimPlayerNode> node = Player(float(200 + 20 * (i % 17)), start);
        node->SetLoopCount(uint32_t(1 + i % 4));
        node->SetRate(i % 5 == 0 ? 2.0f : 1.0f);
        // A node that was never updated predicts no end, so this update has to come before
        // PredictEndTime.
        node->Update(clock->GetTime());
        nodes.push_back(node);
        shifter.nodes.push_back(node.Get());
        shifter.predicted.push_back(node->PredictEndTime(false));
    }
    bool wrapped = false;
    for (int tick = 0; tick < 1000; ++tick) {
        watch->elapsed += 10;
        const int32_t time = clock->Tick();
        // Time starts just below kWrapTime, so a small value shows the re-base. The flag is kept
        // because later ticks pass 100 again.
        wrapped = wrapped || time < 100;
        for (cKRAutoRef<cAnimPlayerNode>& node : nodes) node->Update(time);
    }
    EXPECT_TRUE(wrapped);
    // shifter is declared after clock and is destroyed before it, so it is taken off the clock
    // while both still exist.
    clock->RemoveListener(0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->GetEndTime(), shifter.predicted[i]);
        EXPECT_LT(nodes[i]->GetEndTime(), 2000) << "ended after the wrap, in re-based time";
    }
}

}  // namespace
