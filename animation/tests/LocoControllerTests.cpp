/*
 * Exercises the locomotion controller in two ways. Some tests make a bare controller and add
 * samplers to it or call its clip arithmetic by hand. The others put a time node on a path with
 * StartWalk, which plans the walk as the node joins the queue, so the samplers can be read before
 * the first update. Those tests check the order of clip types, the sampler numbers and the node's
 * state, and several then step the queue to see the walk play or end. Walks in one test share the
 * fixture's queue and clip selector.
 */
#include "animation/nodes/IChoreoQueue.h"
#include "animation/tests/LocoTestSupport.h"
#include "animation/time/IAnimPlayback.h"

#include <cmath>
#include <set>
#include <string>

using namespace locotest;

namespace {

using Args = cAnimLocoController::sSamplerArgs;

class LocoControllerTest : public LocoFixture {
protected:
    // The types of clip A of the samplers without a parent.
    static std::vector<int32_t> MainTypes(cAnimLocoController* controller) {
        // The order follows the sampler list, so front() and back() in the tests mean the first
        // and last parentless sampler of the plan. Samplers without a clip A are left out, so the
        // result can be shorter than the list of parentless samplers.
        std::vector<int32_t> types;
        for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i) {
            cIAnimResourceSampler* s = controller->GetSampler(i);
            if (!s->GetPredecessor() && s->GetClipA()) types.push_back(s->GetClipA()->GetLocoType());
        }
        return types;
    }
    // Every number a plan hands its samplers is finite.
    static void ExpectFinitePlan(cAnimLocoController* controller) {
        for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i) {
            cIAnimResourceSampler* s = controller->GetSampler(i);
            SCOPED_TRACE(i);
            // isfinite rejects infinity as well as NaN, so even an endless walk has to be planned
            // with ordinary, if huge, numbers.
            for (float v : {s->GetStart(), s->GetEnd(), s->GetStartPhase(), s->GetEndPhase(), s->GetWeight(),
                            s->GetStrideA(), s->GetStrideB(), s->GetPhaseOriginA(), s->GetPhaseOriginB(),
                            s->GetFadeLength(), s->GetClipAShare(), s->GetClipBShare()})
                EXPECT_TRUE(std::isfinite(v)) << v;
        }
    }
    cKRAutoRef<cAnimLocoController> NewController() {
        cKRAutoRef<cIAnimController> made;
        // This has to be EXPECT, since a fatal ASSERT can only be used in a function returning
        // void. The static_cast below holds because the class id asked for is that of
        // cAnimLocoController itself.
        EXPECT_TRUE(KRCreateInstance(cAnimLocoController::kCLSID, made.Receive()));
        return cKRAutoRef<cAnimLocoController>(static_cast<cAnimLocoController*>(made.Get()));
    }
    // Updates the queue every 33 ms from the time until the node finishes (at most until
    // limit); the time reached.
    int32_t RunUntilFinished(cIAnimNode* node, int32_t from, int32_t limit) {
        // The step is added before the finish test, so the result lies 33 ms past the last update.
        // A result above limit means the node never finished; a node already finished on entry
        // returns from without an update.
        int32_t t = from;
        for (; t <= limit && !node->IsFinished(); t += 33) mSkeleton->queue->Update(t, 0, true, true, 0);
        return t;
    }
};

TEST_F(LocoControllerTest, UpdatesOncePerTimeAndShiftsOnlySetTimes) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kSplineStrategy, {{0, 0, 0}, {0, 5, 0}, {1, 10, 0}});
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f);
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    // No update has run yet, so there is no last time to move, and the first Update(100) must
    // still count as an evaluation. The second has the same time and is skipped.
    controller->ShiftTimes(500);
    controller->Update(100);
    controller->Update(100);
    EXPECT_EQ(controller->GetEvaluationCount(), 1u);
    // The last time goes from 100 to 50, which makes Update(50) a repeat; only 66 is a new time
    // and raises the count to 2.
    controller->ShiftTimes(-50);
    controller->Update(50);
    EXPECT_EQ(controller->GetEvaluationCount(), 1u) << "the last time moved to 50 with the clock";
    controller->Update(66);
    EXPECT_EQ(controller->GetEvaluationCount(), 2u);
}

TEST_F(LocoControllerTest, ReconcilingStepsLeavesOnlyTheHeaviestAbleToFinish) {
    cKRAutoRef<cAnimLocoController> controller = NewController();
    Args light, heavy;
    light.weight = 0.3f;
    heavy.weight = 0.7f;
    // Both clips are of type 9 and neither is a cycle, so weight alone decides: 0.7 beats 0.3
    // although it was added second.
    cIAnimResourceSampler* a = controller->AddSampler(ClipNamed("step"), nullptr, light);
    cIAnimResourceSampler* b = controller->AddSampler(ClipNamed("step_left"), nullptr, heavy);
    ASSERT_TRUE(a && b);
    controller->ReconcileSamplers(false);
    EXPECT_FALSE(a->GetMayFinish());
    EXPECT_TRUE(b->GetMayFinish());

    // Behind a cycle the marking stops at the cycle; preferring the gait makes it every
    // dependent's parent.
    cKRAutoRef<cAnimLocoController> walk = NewController();
    cIAnimResourceSampler* cycle = walk->AddSampler(ClipNamed("walk"), nullptr, heavy);
    cIAnimResourceSampler* stop = walk->AddSampler(ClipNamed("stop"), nullptr, light);
    cIAnimResourceSampler* extra = walk->AddSampler(ClipNamed("swing"), nullptr, light);
    // The extra starts out depending on the stop, so finding the cycle as its predecessor
    // afterwards proves that reconciling changed the parent.
    extra->SetPredecessor(stop);
    walk->ReconcileSamplers(true);
    // The stop has the smaller weight, 0.3 against 0.7, and may still finish: with a cycle in the
    // list the heaviest sampler is not the one chosen.
    EXPECT_TRUE(stop->GetMayFinish());
    EXPECT_FALSE(cycle->GetMayFinish());
    EXPECT_EQ(extra->GetPredecessor(), cycle);
    walk->AbortWalk();
    EXPECT_EQ(walk->GetSamplerCount(), 0u);
}

TEST_F(LocoControllerTest, TransitionMatchingAndBlendFractions) {
    cKRAutoRef<cAnimLocoController> controller = NewController();
    cKRAutoRef<cIAnimResource> a = ChoreoBoneClip(1000, 1, {}), b = ChoreoBoneClip(1000, 1, {});
    a->SetTravelDistance(1.0f);
    b->SetTravelDistance(1.0f);
    a->SetMatchSpeed(1.0f);
    b->SetMatchSpeed(2.0f);
    // No expected fraction is -1, so a successful call that failed to write its result would show
    // in the comparison after it.
    float f = -1.0f;
    EXPECT_FALSE(controller->MatchFraction(a, b, 1.0f, 0.0f, 3.0f, &f)) << "equal travel distances";
    b->SetTravelDistance(2.0f);
    // 1.5 lies halfway between the travel distances 1 and 2, and halfway between the match speeds
    // 1 and 2 as well. In the range 0 to 3 this leaves (3 - 1.5) / 3 = 0.5.
    ASSERT_TRUE(controller->MatchFraction(a, b, 1.5f, 0.0f, 3.0f, &f));
    EXPECT_FLOAT_EQ(f, (3.0f - 1.5f) / 3.0f);
    EXPECT_FALSE(controller->MatchFraction(a, b, 2.5f, 0.0f, 3.0f, &f)) << "outside the two distances";
    EXPECT_FALSE(controller->MatchFraction(a, b, 1.5f, 3.0f, 3.0f, &f)) << "an empty match range";

    EXPECT_TRUE(controller->BlendFraction(a, b, 1.5f, &f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    // A distance beyond both clips still returns true and gives 0, so the return value does not
    // tell a caller that the distance was out of range. Passing the longer clip first is what
    // returns false, with a fraction of 1.
    EXPECT_TRUE(controller->BlendFraction(a, b, 9.0f, &f));
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_FALSE(controller->BlendFraction(b, a, 1.5f, &f));
    EXPECT_FLOAT_EQ(f, 1.0f);

    float x = 0.0f, y = 0.0f;
    // Both distances lie between the travels 1 and 2, so they come back unchanged.
    ASSERT_TRUE(controller->BlendTransitionDistances(a, b, 1.25f, 1.75f, &x, &y));
    EXPECT_FLOAT_EQ(x, 1.25f);
    EXPECT_FLOAT_EQ(y, 1.75f);
    EXPECT_FALSE(controller->BlendTransitionDistances(nullptr, b, 1.0f, 2.0f, &x, &y));
    // x and y still held 1.25 and 1.75, so a sum of 0 shows that the failing call cleared its
    // outputs instead of leaving the old values.
    EXPECT_EQ(x + y, 0.0f);

    cAnimLocoController::sTransition found;
    // The 100 degrees asked for come back as 90, and an angle is returned even when no clip was
    // found, so a caller has to look at found.clipA.
    EXPECT_NEAR(controller->FindTransitionClips(1.0f, 6, 100 * kDeg, 0.0f, found), 90 * kDeg, 1e-5f);
    EXPECT_EQ(found.clipA, nullptr) << "no selector, so no clip";
}

TEST_F(LocoControllerTest, APathWithoutLengthTurnsInPlace) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{2, 2, 0}});
    ASSERT_EQ(path->GetLength(), 0.0f);
    // The end heading must be set before the node joins the queue, because joining plans the walk;
    // StartWalk runs this function just before that. It takes a plain function pointer, so the
    // lambda cannot capture; kDeg is a namespace constant and needs no capture.
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.001f, 1, [](cIAnimTimeNode* t) { t->SetEndHeading(90 * kDeg); });
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    EXPECT_EQ(TimeNodeOf(node)->GetLocoState(), 1);
    EXPECT_EQ(MainTypes(controller), std::vector<int32_t>{8});
    EXPECT_FALSE(controller->GetSampler(0)->IsMirrored());
    EXPECT_NEAR(node->GetWeight(), 0.001f, 1e-7f);
    // The requested 0.001 per millisecond would make 1.0 per second, so the speed reported for a
    // turn in place is not the requested one.
    EXPECT_NEAR(TimeNodeOf(node)->GetSpeedPerSecond(), 1.6f, 1e-5f);

    // The other way the clip plays mirrored; a turn no clip has gives no sampler.
    cKRAutoRef<cIAnimNode> right = StartWalk(path, 0.001f, 1, [](cIAnimTimeNode* t) { t->SetEndHeading(-90 * kDeg); });
    EXPECT_TRUE(Controller(right)->GetSampler(0)->IsMirrored());
    cKRAutoRef<cIAnimNode> back = StartWalk(path, 0.001f, 1, [](cIAnimTimeNode* t) { t->SetEndHeading(180 * kDeg); });
    // The set's only turn clip covers 90 degrees, so 180 has no match. The state is 1 all the
    // same, so state 1 does not promise that a sampler 0 exists.
    EXPECT_EQ(Controller(back)->GetSamplerCount(), 0u);
    EXPECT_EQ(TimeNodeOf(back)->GetLocoState(), 1);
}

// A short straight hop 20 degrees off the heading: the straight step (overshooting, so
// played into the follow clip) and the 45-degree step share the weight by |r| x 4 / pi.
TEST_F(LocoControllerTest, AShortHopSplitsTwoStepCandidates) {
    // Headings grow from +y towards -x, hence the negated sine in the path's end point. The hop is
    // 0.45 long, just short of the 0.5 of the two steps that share it.
    const float a = 20 * kDeg;
    cKRAutoRef<cIAnimKeyedPointList> path =
        LocoPath(kPolylineStrategy, {{0, 0, 0}, {-0.45f * std::sin(a), 0.45f * std::cos(a), 0}});
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.001f, 1, [](cIAnimTimeNode* t) {
        t->SetStartHeading(0.0f);
        t->SetEndHeading(0.0f);
    });
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    EXPECT_EQ(TimeNodeOf(node)->GetLocoState(), 2) << "the follow clip plays";
    std::vector<float> weights;
    std::vector<std::string> steps;
    for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i) {
        cIAnimResourceSampler* s = controller->GetSampler(i);
        // Dependent samplers would add entries of their own to both lists and break the count of
        // two.
        if (s->GetPredecessor()) continue;
        weights.push_back(s->GetWeight());
        // Played into the follow clip, a sampler has the follow clip (type 10) as clip A and the
        // step itself as clip B, which is why the labels are read from clip B.
        EXPECT_EQ(s->GetClipA()->GetLocoType(), 10) << "each step is longer than the hop";
        steps.push_back(s->GetClipB() ? s->GetClipB()->GetLabel() : "");
    }
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(steps, (std::vector<std::string>{"step", "step_left"}));
    // 20 degrees is 0.349 radians, and 0.349 x 1.2732 = 0.444, the same as 20 / 45. The straight
    // step keeps the remaining 0.556.
    EXPECT_NEAR(weights[1], a * 1.2732396f, 1e-5f);
    EXPECT_NEAR(weights[0] + weights[1], 1.0f, 1e-6f);
    EXPECT_TRUE(node->GetPlayback());
}

TEST_F(LocoControllerTest, AWalkWithinTheTransitionsReachPlaysOnlyTransitions) {
    // The start travels 0.7 and the stop 0.6, together 1.3. That is more than the path's 1.1, so
    // no room is left for a walk cycle between them.
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 1.1f, 0}});
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f);
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    EXPECT_EQ(TimeNodeOf(node)->GetLocoState(), 5);
    EXPECT_EQ(MainTypes(controller), (std::vector<int32_t>{6, 7}));
    ExpectFinitePlan(controller);
    const float startEnd = controller->GetSampler(0)->GetEnd();
    // If no stop were found this would stay 0 and the comparison with the start's end would fail.
    float stopStart = 0.0f;
    for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i)
        if (controller->GetSampler(i)->GetClipA()->GetLocoType() == 7) stopStart = controller->GetSampler(i)->GetStart();
    EXPECT_NEAR(startEnd, stopStart, 1e-5f) << "the two transitions meet";
}

TEST_F(LocoControllerTest, RunningOnBlendsOutIn140Milliseconds) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 10, 0}});
    cKRAutoRef<cIAnimNode> stopping = StartWalk(path, 0.0014f);
    // The two walks differ only in this value, so both the shorter blend-out and the missing stop
    // transition come from it.
    cKRAutoRef<cIAnimNode> running = StartWalk(path, 0.0014f, 1, [](cIAnimTimeNode* t) { t->SetLocoValueB(0.0f); });
    ASSERT_TRUE(stopping->GetPlayback() && running->GetPlayback());
    EXPECT_NEAR(stopping->GetPlayback()->GetBlendOutDuration(), 233.33333f, 1e-3f);
    EXPECT_NEAR(running->GetPlayback()->GetBlendOutDuration(), 140.0f, 1e-3f);
    EXPECT_EQ(MainTypes(Controller(running)).back(), 11) << "no stop transition";
    EXPECT_EQ(MainTypes(Controller(stopping)).back(), 7);
}

TEST_F(LocoControllerTest, AnEndlessLoopCountPlansAWalkWithoutEnd) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 10, 0}});
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f, 0xFFFFFFFFu);
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    ExpectFinitePlan(controller);
    const std::vector<int32_t> types = MainTypes(controller);
    ASSERT_FALSE(types.empty());
    // The cycle's end has to exceed 1e9 and yet be finite, which ExpectFinitePlan has already
    // checked for all samplers.
    float cycleEnd = 0.0f;
    for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i)
        if (controller->GetSampler(i)->GetClipA()->GetLocoType() == 11) cycleEnd = controller->GetSampler(i)->GetEnd();
    EXPECT_GT(cycleEnd, 1.0e9f);
    RunUntilFinished(node, 0, 3000);
    EXPECT_FALSE(node->IsFinished());
    EXPECT_TRUE(std::isfinite(node->GetPosition()));
}

// Clips that travel nothing and have no speed must not send NaN to the players.
TEST_F(LocoControllerTest, ClipsWithoutStridesPlanWithoutNaN) {
    // SetUp has filled the selector with the normal set, whose strides would hide the case tested
    // here.
    mSelector->Clear();
    for (const sLocoClipShape& clip : LocoClipShapes()) {
        sLocoClipShape flat = clip;
        // Travel, speed and match speed are all 0, while type, duration, phase and turn stay. The
        // planner still finds clips of each type but cannot divide by their strides or speeds.
        flat.travel = 0.0f;
        flat.speed = 0.0f;
        flat.match = 0.0f;
        mSelector->AddClip(LocoPackedClip(flat), 0.0f);
    }
    // Measured by the normal set, 0.5 is one step, while 3 and 10 are longer than a start and a
    // stop together. The walks also ask for speed 0, so the request offers no usable divisor
    // either.
    for (float length : {0.5f, 3.0f, 10.0f}) {
        SCOPED_TRACE(length);
        cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, length, 0}});
        cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0f);
        cAnimLocoController* controller = Controller(node);
        ASSERT_TRUE(controller);
        ExpectFinitePlan(controller);
        for (int32_t t = 0; t < 1000; t += 100) {
            mSkeleton->queue->Update(t, 0, true, false, 0);
            ASSERT_TRUE(std::isfinite(node->GetPosition()));
            // A sampler may have no player at a given time, so the pointer is tested before its
            // phase, rate and weight are read.
            for (uint32_t i = 0; i < controller->GetSamplerCount(); ++i)
                if (cIAnimNode* player = controller->GetSampler(i)->GetPlayerA()) {
                    EXPECT_TRUE(std::isfinite(player->GetPhase()));
                    EXPECT_TRUE(std::isfinite(player->GetRate()));
                    EXPECT_TRUE(std::isfinite(player->GetWeight()));
                }
        }
        // The next length starts again at time 0 on the same queue, so the finished pass must
        // leave no nodes behind.
        mSkeleton->queue->RemoveAllNodes();
    }
}

// The character walks a 10-unit spline from standing to standing: a start transition,
// walk cycles and a stop transition play, and the walk ends at the path's end.
TEST_F(LocoControllerTest, WalksATenUnitSplineFromStandingToStanding) {
    cKRAutoRef<cIAnimKeyedPointList> path =
        LocoPath(kSplineStrategy, {{0, 0, 0}, {0.5f, 3, 0}, {0, 6, 0}, {-0.5f, 8, 0}, {0, 10, 0}});
    const float length = path->GetLength();
    // The curve bends around its points, so its length is only near 10; the later checks use the
    // measured length.
    ASSERT_NEAR(length, 10.0f, 1.0f);
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f);
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    EXPECT_EQ(TimeNodeOf(node)->GetLocoState(), 6);
    const std::vector<int32_t> types = MainTypes(controller);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), 6);
    EXPECT_EQ(types[1], 11);
    EXPECT_EQ(types.back(), 7);
    ExpectFinitePlan(controller);

    std::set<int32_t> played;
    int32_t t = 0;
    // The loop is written out instead of calling RunUntilFinished because the nodes have to be
    // inspected after each update.
    for (; t <= 60000 && !node->IsFinished(); t += 33) {
        mSkeleton->queue->Update(t, 0, true, true, 0);
        for (uint32_t i = 0; i < mSkeleton->queue->GetNodeCount(); ++i) {
            cIAnimNode* playing = mSkeleton->queue->GetNode(i);
            // Nodes without a clip, such as a time node, are passed over, and a clip blended in at
            // 0.01 or less does not count as played.
            if (playing->GetAnimation() && playing->GetWeight() > 0.01f)
                played.insert(playing->GetAnimation()->GetLocoType());
        }
    }
    EXPECT_LT(t, 60000) << "the walk ends";
    // For a length of 10 this bound is about 7142 ms. The start and stop clips move at 0.001
    // against the cruise speed of 0.0014, so the whole walk has to take longer.
    EXPECT_GT(t, int32_t(length / 0.0014f)) << "no faster than the cruise speed";
    EXPECT_TRUE(played.count(6) && played.count(11) && played.count(7));
    Vector3f end;
    path->GetPosition(&end, length);
    const Vector3f* reached = TimeNodeOf(node)->GetPathPosition();
    const float miss = std::hypot(reached->x - end.x, reached->y - end.y);
    EXPECT_LT(miss, ClipNamed("walk")->GetTravelDistance()) << "within one stride of the end";
}

TEST_F(LocoControllerTest, StoppingAtTheNextFootPhaseOrAtOnce) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 20, 0}});
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce);
        cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f);
        cAnimLocoController* controller = Controller(node);
        ASSERT_TRUE(controller);
        int32_t t = 0;
        // The last update is at 3993 and t is left at 4026, the first time not yet played.
        // RunUntilFinished goes on from there, so the clock never repeats or runs back.
        for (; t <= 4000; t += 33) mSkeleton->queue->Update(t, 0, true, true, 0);
        const float x = node->GetPosition();
        ASSERT_GT(x, 1.0f);
        controller->StopWalk(atOnce, false);
        const std::vector<int32_t> types = MainTypes(controller);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.front(), 11) << "the playing cycle is kept";
        // Stopping at once ends the plan with a stop transition (7); waiting for the foot phase
        // ends it on the cycle itself (11).
        EXPECT_EQ(types.back(), atOnce ? 7 : 11);
        EXPECT_LT(node->GetEndPhase(), 1.0f);
        // The end phase is a fraction of the 20-unit path, so multiplying by 20 makes it
        // comparable with the position x: a phase of 0.3 is 6 units.
        EXPECT_LT(node->GetEndPhase() * 20.0f - x, 1.4f + 0.7f) << "ends within a stride and a stop";
        ExpectFinitePlan(controller);
        // An unfinished walk would return a time past the limit, so a result below it proves that
        // the node ended.
        EXPECT_LT(RunUntilFinished(node, t, t + 20000), t + 20000);
        EXPECT_NEAR(node->GetPosition(), node->GetEndPhase() * 20.0f, 1e-3f) << "stops where the plan ends";
        EXPECT_LT(node->GetPosition(), 20.0f);
        mSkeleton->queue->RemoveAllNodes();
    }
}

// The time node ends the walk through its controller: StartLocomotion stops it at the next
// foot phase, Stop drops the plan.
TEST_F(LocoControllerTest, TheTimeNodeStopsAndAbortsItsWalk) {
    cKRAutoRef<cIAnimKeyedPointList> path = LocoPath(kPolylineStrategy, {{0, 0, 0}, {0, 20, 0}});
    cKRAutoRef<cIAnimNode> node = StartWalk(path, 0.0014f);
    cAnimLocoController* controller = Controller(node);
    ASSERT_TRUE(controller);
    for (int32_t t = 0; t <= 3000; t += 33) mSkeleton->queue->Update(t, 0, true, true, 0);
    // Before the stop the plan still runs to the path's end and closes with a stop transition;
    // this makes the single cycle found below a real change.
    ASSERT_EQ(MainTypes(controller).back(), 7);
    TimeNodeOf(node)->StartLocomotion(3000, 0, 0);
    EXPECT_EQ(MainTypes(controller), std::vector<int32_t>{11});
    // At 0.0014 per millisecond the walk is at most about 4.2 units along after 3000 ms. One more
    // stride of 1.4 gives 5.6 of 20, a phase of 0.28.
    EXPECT_LT(node->GetEndPhase(), 0.5f);
    node->Stop();
    // Stop empties the plan but must leave the controller alive, since its pointer is read here
    // afterwards.
    EXPECT_EQ(controller->GetSamplerCount(), 0u);
}

}  // namespace
