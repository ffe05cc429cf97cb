// The locomotion controller's plans: a walk from its time node's path and locomotion
// values, a turn or step in place, and the early end of a walk.
#include "animation/channels/IAnimNode.h"
#include "animation/controllers/AnimLocoAngles.h"
#include "animation/controllers/AnimLocoController.h"
#include "animation/controllers/AnimPlaybackBuilders.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/resources/IAnimResource.h"
#include "animation/time/IAnimPlayback.h"
#include "math/KRRigidTransform.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the plan's speeds into the per-second values that SetSpeedPerSecond takes.
constexpr float kPlanMs = 1000.0f;
constexpr float kPlanBlendTime = 233.33333f;
constexpr float kPlanRunOnBlendOut = 140.0f;
constexpr float kPlanSilent = 0.001f;
constexpr float kPlanDefaultFade = 0.2f;
constexpr float kPlanFadeShare = 0.95f;
constexpr float kPlanTransitionReach = 0.9f;
// Walks shorter than this ease their cruise speed towards the transitions' speed.
constexpr float kPlanShortWalk = 4.0f;
constexpr float kPlanHopLength = 1.0f;
constexpr float kPlanStraightTolerance = 0.02f;
constexpr float kPlanHeadingTolerance = 0.01f;
// The inverse of a heading of pi / 4: a remainder of pi / 8 gives the neighbouring step clip a
// weight of 0.5.
constexpr float kPlanStepOverlap = 1.2732396f;  // 4 / pi
constexpr float kPlanStepSpeedBoost = 1.4f;
constexpr float kPlanTurnRate = 1.6f;
constexpr float kPlanEqualSpeeds = 0.00001f;
constexpr float kPlanRampShare = 0.3f;
constexpr float kPlanMaxRampCycles = 2.0f;
constexpr float kPlanInvPi = 0.31830987f;
constexpr float kPlanOverlapShare = 0.09f;
constexpr float kPlanCycleBlendMove = 0.3f;
constexpr float kPlanLeftoverFloor = 0.001f;
// Half cycles are counted in double and capped: an endless walk (loop count -1) plans a
// huge but finite number of them.
constexpr double kPlanMaxHalfCycles = 4.0e9;
constexpr int32_t kPlanStopTries = 2;
// PlanCycles lowers the end blend by 0.1 a step, so ten steps take it from 1 to 0.
constexpr int32_t kPlanBlendSteps = 10;

// a / b, or fallback when b is 0 or the quotient is not finite.
float PlanRatio(float a, float b, float fallback = 0.0f) {
    if (b == 0.0f) return fallback;
    const float r = a / b;
    return std::isfinite(r) ? r : fallback;
}

// std::clamp would hand a NaN through unchanged, so it is turned into 0 first.
float PlanClamp01(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

float PlanFinite(float x) { return std::isfinite(x) ? x : 0.0f; }

// Goes from the queue's extension to the graph node that owns it and asks that for its transform.
// The pointer returned is uncounted.
cITransformNode* PlanOwnerTransform(cIChoreoQueue* queue) {
    cKRAutoRef<cIExtension> extension;
    if (!queue || !queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) || !extension) return nullptr;
    cIObjectGraphNode* owner = extension->GetOwner();
    cKRAutoRef<cITransformNode> node;
    if (!owner || !owner->QueryInterface(cITransformNode::kIID, node.ReceiveVoid())) return nullptr;
    return node.Get();
}

// Blends rise from and fall back to kPlanSilent, a small weight above zero.
sAnimBlendArgs PlanBlend(int32_t mode, float blendIn, float blendOut) {
    sAnimBlendArgs blend;
    blend.blendMode = mode;
    blend.blendIn = blendIn;
    blend.blendOut = blendOut;
    blend.initialValue = kPlanSilent;
    blend.fullValue = 1.0f;
    blend.finalValue = kPlanSilent;
    return blend;
}

}  // namespace

// Everything one plan works out, in the order the plan fills it.
struct cAnimLocoController::sPlan {
    // Borrowed pointers, used during a single PlanWalk and not counted.
    cIAnimNode* node = nullptr;
    cIAnimTimeNode* timeNode = nullptr;
    cIAnimKeyedPointList* path = nullptr;
    cIChoreoQueue* queue = nullptr;
    float length = 0.0f;
    // Fractions of the path's length at which the walk starts and ends.
    float phase = 0.0f, endPhase = 1.0f;
    double loops = 1.0;
    float distance = 0.0f, startKey = 0.0f, endKey = 0.0f;
    float startPathHeading = 0.0f, endPathHeading = 0.0f;
    float scale = 1.0f;
    // Set when the time node's value A or B is not negative. The walk then has no start or no stop
    // transition, and the cycles join on at a given phase.
    bool hasA = false, hasB = false;
    int32_t state = kStateWalking;
    float footPhase = 0.0f;
    float stopTurn = 0.0f;
    sTransition start, stop;
    float cruise = 0.0f;
    // The gaits' blended cycle strides and match speeds (lower and upper clips).
    float strideLow = 0.0f, strideHigh = 0.0f, matchLow = 0.0f, matchHigh = 0.0f;
    cIAnimResource* gaitLow[kGaitCount] = {};
    cIAnimResource* gaitHigh[kGaitCount] = {};
    float gaitTotal = 0.0f;
    // The matched distances on the next line mean something only while their flag is true.
    bool matchedStart = false, matchedStop = false;
    float matchedStartA = 0.0f, matchedStartB = 0.0f, matchedStopA = 0.0f, matchedStopB = 0.0f;
    double cycles = 0.0;
    double halfCycles = 0.0;
    // Blends are shares of the lower, shorter clips: 1 plays the lower clip alone and 0 the upper.
    float cycleBlend = 1.0f, endBlend = 1.0f;
    // Either equal to cycles or half a cycle less, when PlanCycles takes one half cycle out.
    double cyclesPlayed = 0.0;
    float stride = 0.0f, match = 0.0f, endStride = 0.0f;
    float startDistance = 0.0f, endDistance = 0.0f;
    // Distance that start, cycles and stop do not cover; the cycle samplers change from the cycle
    // blend's stride to the end blend's over it.
    float leftover = 0.0f;
    float speedFactor = 1.0f;
    float startSpeed = 0.0f, endSpeed = 0.0f;
    float startBlend = 1.0f;
    float rampInTime = 0.0f, rampOutTime = 0.0f, rampStartSpeed = 0.0f, rampEndSpeed = 0.0f;
    float cyclePhase = 0.5f, cycleEndPhase = 0.0f;
    int32_t cycleCount = 1;
};

// Each stage reads what earlier ones left in the plan: gaits need the cruise speed, cycles need
// gaits and transition clips, and samplers need the distances and the fade length. PlanRamps
// changes samplers already in the list, so it follows PlanSamplers. The former walk is dropped
// first, so a failed PlanInputs leaves no samplers.
void cAnimLocoController::PlanWalk() {
    StopSamplers();
    ClearGaits();
    sPlan plan;
    if (!PlanInputs(plan)) return;
    cIAnimTimeNode* t = plan.timeNode;
    t->SetLocoState(kStateWalking);
    plan.scale = plan.queue->GetScaleFactor();
    // With no distance left there is only a heading to reach, so the walk becomes a turn on the
    // spot.
    if (!(plan.distance > 0.0f)) {
        const float a = t->GetLocoValueA() >= 0.0f ? t->GetExternalPhase() : 0.0f;
        TurnInPlace(plan.node, plan.scale, plan.startKey, a);
        // Set here as well, because TurnInPlace returns before setting it when no clip matches.
        t->SetLocoState(kStateTurnInPlace);
        ReconcileSamplers(false);
        return;
    }
    plan.hasA = t->GetLocoValueA() >= 0.0f;
    plan.hasB = t->GetLocoValueB() >= 0.0f;
    if (PlanShortHop(plan)) return;
    const float ep = t->GetExternalPhase();
    // Rounds the phase up to the next half cycle, with a full cycle counting as 0: 0.3 becomes 0.5
    // and 0.7 becomes 0.
    plan.footPhase = ep == 0.0f ? 0.0f : (ep <= 0.5f ? 0.5f : 0.0f);
    if (!plan.hasA)
        FindTransitionClips(plan.scale, kStartType,
                            plan.phase == 0.0f ? plan.startPathHeading - t->GetStartHeading() : 0.0f, plan.footPhase,
                            plan.start);
    // Only a walk that runs to the path's end turns into the end heading; one that ends midway
    // asks for a straight stop. The start transition follows the same rule with phase 0.
    plan.stopTurn = plan.endPhase == 1.0f ? t->GetEndHeading() - plan.endPathHeading : 0.0f;
    if (!plan.hasB) FindTransitionClips(plan.scale, kStopType, plan.stopTurn, plan.footPhase, plan.stop);
    // An existing speed profile wins over the plain speed. It has to be read before PlanProfile
    // replaces it.
    plan.cruise = t->GetSpeedProfile() ? t->GetSpeedProfile()->GetPeakValue() : t->GetSpeed();
    PlanGaits(plan);
    // Start and stop that can travel 1 each have a reach of 1.8, so a walk of 1.5 gets no cycles.
    // Without any usable gait neither branch runs and the cycle counts stay 0.
    if (!plan.hasA && kPlanTransitionReach * (plan.start.distanceB + plan.stop.distanceB) >= plan.distance)
        PlanTransitionsOnly(plan);
    else if (plan.gaitTotal > 0.0f)
        PlanCycles(plan);
    PlanSpeeds(plan);
    PlanSamplers(plan);
    PlanRamps(plan);
    PlanProfile(plan);
    ReconcileSamplers(true);
}

// On true the clip table is set and holds at least one clip, which the later stages rely on when
// they use mSelector unchecked.
bool cAnimLocoController::PlanInputs(sPlan& plan) {
    plan.node = GetHost();
    plan.timeNode = HostTimeNode();
    if (!plan.node || !plan.timeNode) return false;
    plan.path = plan.timeNode->GetPath();
    if (!plan.path) return false;
    plan.queue = plan.node->GetQueue();
    // The transform serves as a condition only: a queue whose owner has none gets no walk.
    if (!PlanOwnerTransform(plan.queue)) return false;
    plan.length = PlanFinite(plan.path->GetLength());
    plan.phase = PlanFinite(plan.node->GetPhase());
    plan.endPhase = PlanFinite(plan.node->GetEndPhase());
    plan.loops = double(plan.node->GetLoopCount());
    // Whole loops plus the part between the two phases. A path of 10 with 2 loops, phase 0.25 and
    // end phase 1 leaves 17.5; one loop from 0.25 to 0.75 leaves 5.
    const double left = (plan.loops + plan.endPhase - plan.phase - 1.0) * plan.length;
    plan.distance = float(std::max(0.0, left));
    plan.startKey = plan.phase * plan.length;
    plan.endKey = std::max(0.0f, plan.distance - (1.0f - plan.endPhase) * plan.length);
    // The offset's rotation turns the path as a whole, so its heading is added to both path
    // headings; no offset counts as 0.
    const cKRRigidTransform* offset = plan.node->GetOffsetTransform();
    const float y0 = offset ? Quaternionf::Heading(offset->rotation, Vector3f{0.0f, 1.0f, 0.0f},
                                                   Vector3f{1.0f, 0.0f, 0.0f})
                            : 0.0f;
    // These values stand for a path without length, which is not asked for a heading.
    plan.startPathHeading = plan.endPathHeading = PlanFinite(y0);
    if (plan.length > 0.0f) {
        plan.startPathHeading = PlanFinite(plan.path->GetHeading(plan.startKey) + y0);
        plan.endPathHeading = PlanFinite(plan.path->GetHeading(plan.endKey) + y0);
    }
    cKRAutoRef<cIChoreoLocoRequest> request;
    cIChoreoEntry* entry = GetOwnerEntry();
    if (!entry || !entry->QueryInterface(cIChoreoLocoRequest::kIID, request.ReceiveVoid()) || !request) return false;
    cIKRUnknown* target = request->GetTarget();
    mSelector.Reset();
    // The request's target has to answer as a clip table. An empty table is dropped like a missing
    // one, so no unusable selector stays behind.
    if (!target || !target->QueryInterface(cIAnimLocoClipSelector::kIID, mSelector.ReceiveVoid()) || !mSelector ||
        mSelector->GetCount() == 0) {
        mSelector.Reset();
        return false;
    }
    mIdleClip = mSelector->FindNextOfType(kIdleType, -1);
    mStepFollowClip = mSelector->FindNextOfType(kStepFollowType, -1);
    float sum = 0.0f;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        // A weight that is not a finite number counts as none.
        mGaitWeights[i] = PlanFinite(plan.timeNode->GetLocoParam(i));
        sum += mGaitWeights[i];
        // Gait i takes the first clip of type kFirstExtraType + i; AddExtraSamplers plays it
        // beside a parent sampler.
        mGaitExtraClips[i] = Clip(mSelector->FindNextOfType(kFirstExtraType + i, -1));
    }
    // Scales the weights to a sum of 1. Without a positive sum they stay as read, and PlanGaits
    // may fall back on gait 0.
    if (sum > 0.0f)
        for (float& w : mGaitWeights) w /= sum;
    return true;
}

// Takes over walks of less than kPlanHopLength, in one loop, along a straight line. On false
// nothing has been planned and PlanWalk goes on with an ordinary walk.
bool cAnimLocoController::PlanShortHop(sPlan& plan) {
    if (plan.hasA || !(plan.distance < kPlanHopLength) || plan.loops != 1.0) return false;
    cIAnimTimeNode* t = plan.timeNode;
    Vector3f a, b;
    plan.path->GetPosition(&a, plan.startKey);
    plan.path->GetPosition(&b, plan.endKey);
    const Vector3f d{b.x - a.x, b.y - a.y, b.z - a.z};
    const float chord = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The path is straight when the chord is about as long as the way along it: 0.77 against 0.8
    // differs by 0.03 and is refused.
    if (!(std::fabs(chord - plan.distance) < kPlanStraightTolerance)) return false;
    // The hop needs either a path that ends in the starting heading, or equal start and end
    // headings, so that the character keeps its heading while stepping sideways.
    const bool alongPath = std::fabs(WrapLocoAngle(plan.endPathHeading - t->GetStartHeading())) <= kPlanHeadingTolerance;
    if (!alongPath && WrapLocoAngle(t->GetEndHeading() - t->GetStartHeading()) != 0.0f) return false;
    const float r = -PlanFinite(t->GetLocoValueD());
    // Rotates the chord about z by r. A value D of pi / 2 turns a step along y into one along x.
    const Vector3f step{d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r), d.z};
    // StepTo refuses before it adds samplers or writes to the node, so going on to a normal walk
    // after a failure starts clean of its effects.
    if (!StepTo(plan.node, plan.scale, plan.startKey, plan.distance, step)) return false;
    ReconcileSamplers(false);
    return true;
}

void cAnimLocoController::PlanGaits(sPlan& plan) {
    float total = 0.0f;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        // Gait 0 is looked up even without weight, because it is the fallback when no other gait
        // can be played.
        if (i != 0 && !(mGaitWeights[i] > 0.0f)) continue;
        int32_t low = -1, high = -1;
        mSelector->FindSpeedBracket(kFirstCycleType + i, plan.cruise, &low, &high);
        plan.gaitLow[i] = Clip(low);
        plan.gaitHigh[i] = Clip(high);
        // A gait without a lower clip drops out and the rest are scaled up: 0.5 and 0.25 left over
        // from a sum of 1 become about 0.67 and 0.33.
        if (!plan.gaitLow[i]) mGaitWeights[i] = 0.0f;
        total += mGaitWeights[i];
    }
    if (total == 0.0f && plan.gaitLow[0]) {
        mGaitWeights[0] = 1.0f;
        total = 1.0f;
    }
    plan.gaitTotal = total;
    if (!(total > 0.0f)) return;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        mGaitWeights[i] /= total;
        cIAnimResource* low = plan.gaitLow[i];
        if (!low || !(mGaitWeights[i] > 0.0f)) continue;
        // Without an upper clip the lower one stands for both ends, so the gait adds the same
        // stride whatever the blend.
        cIAnimResource* high = plan.gaitHigh[i] ? plan.gaitHigh[i] : low;
        plan.strideLow += mGaitWeights[i] * low->GetTravelDistance() * plan.scale;
        plan.strideHigh += mGaitWeights[i] * high->GetTravelDistance() * plan.scale;
        plan.matchLow += mGaitWeights[i] * low->GetMatchSpeed();
        plan.matchHigh += mGaitWeights[i] * high->GetMatchSpeed();
    }
    // The upper clips' values hold until PlanCycles or PlanTransitionsOnly finds a blend.
    plan.stride = plan.strideHigh;
    plan.match = plan.matchHigh;
    plan.endStride = plan.strideHigh;
    // Possible only now that the gaits' match speeds are known. PlanCycles puts these distances in
    // place of the clips' own if the match succeeded.
    plan.matchedStart = BlendTransitionDistances(plan.start.clipA, plan.start.clipB, plan.matchLow, plan.matchHigh,
                                                 &plan.matchedStartA, &plan.matchedStartB);
    plan.matchedStop = BlendTransitionDistances(plan.stop.clipA, plan.stop.clipB, plan.matchLow, plan.matchHigh,
                                                &plan.matchedStopA, &plan.matchedStopB);
}

void cAnimLocoController::PlanTransitionsOnly(sPlan& plan) {
    plan.state = kStateTransitionsOnly;
    plan.timeNode->SetLocoState(kStateTransitionsOnly);
    const float sDA = plan.start.distanceA, sDB = plan.start.distanceB;
    const float eDA = plan.stop.distanceA, eDB = plan.stop.distanceB;
    const float lower = sDA + eDA, upper = sDB + eDB;
    // The share of the first clips. Start and stop pairs that travel 0.5 and 1 cover 1 to 2
    // together; a walk of 1.25 gives k 0.75 and two transitions of 0.625. No lower bound is
    // needed, as this plan is chosen only for walks of at most 0.9 times the upper reach.
    const float k = lower < upper ? std::min(1.0f, 1.0f - (plan.distance - lower) / (upper - lower)) : 1.0f;
    plan.startDistance = k * sDA + (1.0f - k) * sDB;
    plan.endDistance = (1.0f - k) * eDB + k * eDA;
    plan.endBlend = k;
    plan.cycleBlend = 0.0f;
    if (plan.distance >= lower) {
        float f1 = 0.0f, f2 = 0.0f;
        // Both transitions must be able to meet at a speed the gaits cover; the blend is then the
        // mean of their two fractions. Otherwise it stays 0.
        if (MatchFraction(plan.start.clipA, plan.start.clipB, plan.startDistance, plan.matchLow, plan.matchHigh, &f1) &&
            MatchFraction(plan.stop.clipA, plan.stop.clipB, plan.endDistance, plan.matchLow, plan.matchHigh, &f2)) {
            plan.cycleBlend = (f1 + f2) * 0.5f;
            plan.stride = (1.0f - plan.cycleBlend) * plan.strideHigh + plan.cycleBlend * plan.strideLow;
            plan.match = (1.0f - plan.cycleBlend) * plan.matchHigh + plan.cycleBlend * plan.matchLow;
        }
    } else {
        // Both transitions shortened in proportion so that they cover the walk exactly.
        plan.startDistance = PlanRatio(plan.startDistance * plan.distance, plan.endDistance + plan.startDistance,
                                       plan.distance * 0.5f);
        plan.endDistance = plan.distance - plan.startDistance;
    }
}

// Picks a number of half cycles that can fill the space between the transitions, then finds the
// blend of lower and upper clips with which the parts fit the walk. Distances ending in A belong
// to the shorter reach, those ending in B to the longer.
void cAnimLocoController::PlanCycles(sPlan& plan) {
    // These are references into the plan, so the calls of FindTransitionClips on plan.stop below
    // overwrite eDA and eDB.
    float& sDA = plan.start.distanceA;
    float& sDB = plan.start.distanceB;
    float& eDA = plan.stop.distanceA;
    float& eDB = plan.stop.distanceB;
    if (plan.matchedStart) sDA = plan.matchedStartA, sDB = plan.matchedStartB;
    if (plan.matchedStop) eDA = plan.matchedStopA, eDB = plan.matchedStopB;
    const float su = plan.strideHigh, sl = plan.strideLow, d = plan.distance;
    const float r = d - sDB - eDB;
    float o = 0.0f, e = 0.0f;
    if (plan.hasA) {
        // The part of a cycle up to the next half-cycle boundary: phase 0.3 gives 0.7 and then
        // 0.2, phase 0.8 gives 0.2.
        o = 1.0f - plan.timeNode->GetExternalPhase();
        if (o >= 0.5f) o -= 0.5f;
        o = PlanClamp01(o);
    }
    if (plan.hasB) e = PlanFinite(std::fmod(plan.timeNode->GetLocoValueC(), 0.5f));
    // Counted with the longest stride and rounded up below, so that the blend can shorten strides
    // to fit. A space of 3.2 with stride 1 and no part cycles gives 6.4, so 7 half cycles or 3.5
    // cycles.
    const double halves = su > 0.0f ? std::max(0.0, (double(r) - double(o + e) * su) / (double(su) * 0.5)) : 0.0;
    plan.halfCycles = std::min(std::ceil(halves), kPlanMaxHalfCycles);
    plan.cycles = double(e) + 0.5 * plan.halfCycles + double(o);
    if (plan.stop.clipA) {
        float p = plan.footPhase;
        for (int32_t i = 0; i < kPlanStopTries; ++i) {
            // An odd number of half cycles swaps p between 0 and 0.5 before the stop clip is
            // looked up.
            if (std::fmod(plan.halfCycles, 2.0) == 1.0) p = std::fabs(p - 0.5f);
            FindTransitionClips(plan.scale, kStopType, plan.stopTurn, p, plan.stop);
            // Only a successful match blends the distances: a failed one answers the match
            // speed, which is no distance.
            float matchedA = 0.0f, matchedB = 0.0f;
            if (BlendTransitionDistances(plan.stop.clipA, plan.stop.clipB, plan.matchLow, plan.matchHigh, &matchedA,
                                         &matchedB))
                eDA = matchedA, eDB = matchedB;
            // Enough once the longest strides and transitions reach the walk's end; otherwise half
            // a cycle is added.
            if (plan.cycles * su + eDB + sDB >= d) break;
            plan.halfCycles += 1.0;
            plan.cycles += 0.5;
            p = std::fabs(p - 0.5f);
        }
    }
    // The shortest and longest walks this number of cycles can cover. The blend c is 1 at lo and 0
    // at hi: with lo 3.6, hi 4.5 and a walk of 4.2 it is 0.33.
    const double lo = plan.cycles * sl + eDA + sDA, hi = plan.cycles * su + eDB + sDB;
    double c = 1.0, u = 1.0;
    double played = plan.cycles;
    if (lo < hi) c = (hi - d) / (hi - lo);
    if (c > kPlanCycleBlendMove && plan.cycles >= 0.5) {
        // One half cycle goes to the stop transition instead.
        played = plan.cycles - 0.5;
        // The half cycle taken out changes from one blend to the other, so solve counts a quarter
        // cycle at the blend it looks for and a quarter at the end blend w. That is why a quarter
        // is added to the cycles played.
        const double q = played + 0.25;
        const double cp = q * su;
        const double cq = q * (double(sl) - su) + (double(sDA) - sDB);
        auto solve = [&](double w) {
            // Zero means that the blend has no influence on the distance, so there is nothing to
            // divide by.
            if (cq == 0.0) return 0.0;
            return (d - ((1.0 - w) * eDB + w * eDA) - sDB - cp - 0.25 * ((1.0 - w) * su + w * sl)) / cq;
        };
        u = 1.0;
        c = solve(1.0);
        // A negative answer asks for more than the upper clips give at this end blend, so the end
        // blend is lowered towards the upper clips until the answer is usable or 0 is reached.
        for (int32_t i = 1; c < 0.0 && i <= kPlanBlendSteps; ++i) {
            u = 1.0 - 0.1 * i;
            c = solve(u);
        }
        if (c >= 0.0) u = c;
    }
    if (!std::isfinite(c)) c = 0.0;
    plan.cycleBlend = PlanClamp01(float(c));
    plan.endBlend = PlanClamp01(float(u));
    plan.cyclesPlayed = played;
    const float cb = plan.cycleBlend, ub = plan.endBlend;
    plan.stride = (1.0f - cb) * su + cb * sl;
    plan.match = (1.0f - cb) * plan.matchHigh + cb * plan.matchLow;
    plan.startDistance = (1.0f - cb) * sDB + cb * sDA;
    plan.endDistance = (1.0f - ub) * eDB + ub * eDA;
    // Worked out in double because the cycle count can be huge.
    plan.leftover = float(double(d) - plan.startDistance - played * plan.stride - plan.endDistance);
    // A tiny, negative or NaN rest counts as none. Later stages compare the leftover with 0 to
    // decide whether the cycles get a transition stretch.
    if (!(plan.leftover >= kPlanLeftoverFloor)) plan.leftover = 0.0f;
}

void cAnimLocoController::PlanSpeeds(sPlan& plan) {
    const float walk = mSelector->GetWalkSpeed();
    // The cruise speed relative to the table's walk speed, or 1 when either is missing; it scales
    // the pace of the transitions.
    float f = plan.cruise > 0.0f ? PlanRatio(plan.cruise, walk, 1.0f) : 1.0f;
    const float reach = kPlanTransitionReach * (plan.start.distanceB + plan.stop.distanceB);
    // Below the transitions' reach the cruise speed gives way to theirs.
    float g = PlanRatio(plan.distance - reach, kPlanShortWalk - reach, 1.0f);
    if (g < 0.0f) {
        // Short of the reach the transitions slow down as well: g of -0.25 divides the factor by
        // 1.25.
        f = f / (1.0f - g);
        g = 0.0f;
    } else if (g > 1.0f) {
        g = 1.0f;
    }
    plan.speedFactor = f;
    const float turnSpeed = mSelector->GetTurnTypeSpeed();
    // The rest of the share goes to the turn-type speed times the mean of both transition values.
    // With g 0.5, turn speed 1, values 1 and cruise 2 the result is 1.5. A missing transition
    // counts with its default value of 1.
    plan.cruise = turnSpeed * (plan.stop.value + plan.start.value) * (1.0f - g) * 0.5f + g * plan.cruise;
    mFadeLength = kPlanDefaultFade;
    // A fade stays shorter than the transition it belongs to. AddSampler copies the length, so it
    // has to be final before PlanSamplers.
    if (plan.start.clipA) mFadeLength = std::min(mFadeLength, kPlanFadeShare * plan.startDistance);
    if (plan.stop.clipA) mFadeLength = std::min(mFadeLength, kPlanFadeShare * plan.endDistance);
    mFadeLength = std::max(mFadeLength, 0.0f);
}

void cAnimLocoController::PlanSamplers(sPlan& plan) {
    const float s = plan.startKey;
    if (plan.start.clipA) {
        plan.startBlend = plan.cycleBlend;
        // The clip shares are chosen so that the start transition leaves at the match speed the
        // cycles run at.
        if (plan.state != kStateTransitionsOnly)
            BlendFraction(plan.start.clipA, plan.start.clipB, plan.match, &plan.startBlend);
        // The second clip sets the pace when there is one.
        cIAnimResource* paced = plan.start.clipB ? plan.start.clipB : plan.start.clipA;
        plan.startSpeed = paced->GetSpeed() * plan.speedFactor * plan.start.value;
        sSamplerArgs args;
        args.start = s;
        args.end = s + plan.startDistance;
        args.clipAShare = plan.startBlend;
        args.clipBShare = 1.0f - plan.startBlend;
        args.strideA = args.strideB = plan.startDistance;
        args.phaseOriginA = s;
        args.phaseOriginB = s + plan.startDistance;
        args.mirrored = plan.start.mirrored;
        AddExtraSamplers(AddSampler(plan.start.clipA, plan.start.clipB, args), s, s + plan.startDistance);
    }
    // Taken before BlendFraction below replaces endBlend with the stop transition's own clip
    // share.
    plan.endStride = (1.0f - plan.endBlend) * plan.strideHigh + plan.endBlend * plan.strideLow;
    if (plan.stop.clipA) {
        if (plan.state != kStateTransitionsOnly) {
            // With a leftover the cycles have moved on to the end blend before the stop begins, so
            // the stop matches that speed and not the cycles' first one.
            const float m = plan.leftover != 0.0f
                                ? (1.0f - plan.endBlend) * plan.matchHigh + plan.endBlend * plan.matchLow
                                : plan.match;
            BlendFraction(plan.stop.clipA, plan.stop.clipB, m, &plan.endBlend);
        }
        cIAnimResource* paced = plan.stop.clipB ? plan.stop.clipB : plan.stop.clipA;
        plan.endSpeed = paced->GetSpeed() * plan.speedFactor * plan.stop.value;
    }
    // The cycle phases the gait samplers start and end on.
    if (plan.hasA)
        plan.cyclePhase = plan.timeNode->GetExternalPhase();
    else if (plan.start.clipA)
        plan.cyclePhase = plan.start.clipA->GetSidePhase(plan.start.mirrored);
    plan.cyclePhase = PlanFinite(plan.cyclePhase);
    const double end = double(plan.cyclePhase) + plan.cyclesPlayed;
    // Splits the end into a phase of at most 1 and a cycle count. Phase 0.5 plus 3 cycles is 3.5,
    // so 3 whole cycles come off, the end phase is 0.5 and the count 4. An end of exactly 1 stays
    // 1 with count 1.
    const double whole = end > 1.0 ? std::ceil(end - 1.0) : 0.0;
    plan.cycleEndPhase = float(end - whole);
    plan.cycleCount = int32_t(std::min(whole + 1.0, double(INT32_MAX)));
    // A walk shorter than both first transition distances together has no room for cycles.
    if (plan.state != kStateTransitionsOnly &&
        plan.distance >= plan.start.distanceA + plan.stop.distanceA)
        PlanCycleSamplers(plan);
    float after = plan.cycleEndPhase;
    if (plan.stop.clipA) {
        const float e = s + plan.distance;
        sSamplerArgs args;
        // The stop is laid out backwards from the walk's end, so it ends exactly there.
        args.start = e - plan.endDistance;
        args.end = e;
        args.clipAShare = plan.endBlend;
        args.clipBShare = 1.0f - plan.endBlend;
        args.strideA = args.strideB = plan.endDistance;
        args.phaseOriginA = e - plan.endDistance;
        args.phaseOriginB = e;
        args.mirrored = plan.stop.mirrored;
        AddExtraSamplers(AddSampler(plan.stop.clipA, plan.stop.clipB, args), e - plan.endDistance, e);
        after = plan.stop.clipA->GetSidePhase(plan.stop.mirrored);
    }
    // Leaves the phase on which the walk ends. PlanCycles may read the former value, so it must
    // not be written earlier.
    plan.timeNode->SetLocoValueC(after);
}

void cAnimLocoController::PlanCycleSamplers(sPlan& plan) {
    const float s = plan.startKey;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        // Each gait with weight gets its own sampler over the same stretch; they differ in clips
        // and weight.
        if (!(mGaitWeights[i] > 0.0f) || !plan.gaitLow[i]) continue;
        float gs = s + plan.startDistance;
        float ge = s + plan.distance - plan.endDistance;
        // kUnbounded puts the change of stride out of reach when there is no leftover. PlanRamps
        // tells the samplers apart by this value.
        const float transitionStart = plan.leftover != 0.0f ? ge - plan.leftover : kUnbounded;
        // The position at which the phase would be 0: a start at 2 with phase 0.5 and stride 1
        // gives 1.5. Position and phase are moved together below, so both origins stay valid for
        // the widened range.
        const float originA = gs - plan.cyclePhase * plan.stride;
        const float originB = ge - plan.cycleEndPhase * plan.endStride;
        float startPhase = plan.cyclePhase, endPhase = plan.cycleEndPhase;
        int32_t count = plan.cycleCount;
        // Cycles reach into straight transitions, less into turning ones.
        if (plan.start.clipA) {
            // The overlap shrinks from full for a straight clip to none for a half turn. A
            // straight start over 1 with fade 0.2 lets the cycles begin 0.081 earlier.
            const float t = std::max(0.0f, (kLocoPi - std::fabs(plan.start.clipA->GetTurnAngle())) * kPlanInvPi) *
                            (plan.startDistance - 0.5f * mFadeLength) * kPlanOverlapShare;
            gs -= t;
            startPhase -= PlanRatio(t, plan.stride);
            if (startPhase < 0.0f) {
                // A phase pushed below 0 is brought back by whole cycles, and the count grows to
                // match: -0.03 becomes 0.97 with one cycle more. The end phase is treated likewise
                // above 1.
                const float raise = std::ceil(-startPhase);
                startPhase += raise;
                count += int32_t(raise);
            }
        }
        if (plan.stop.clipA) {
            const float t = std::max(0.0f, (kLocoPi - std::fabs(plan.stop.clipA->GetTurnAngle())) * kPlanInvPi) *
                            (plan.endDistance - 0.5f * mFadeLength) * kPlanOverlapShare;
            ge += t;
            endPhase += PlanRatio(t, plan.endStride);
            if (endPhase > 1.0f) {
                const float lower = std::ceil(endPhase - 1.0f);
                endPhase -= lower;
                count += int32_t(lower);
            }
        }
        sSamplerArgs args;
        args.start = gs;
        args.end = ge;
        args.startPhase = startPhase;
        args.endPhase = endPhase;
        args.cycleCount = count;
        args.clipAShare = plan.cycleBlend;
        args.clipBShare = 1.0f - plan.cycleBlend;
        args.weight = mGaitWeights[i];
        args.strideA = plan.stride;
        args.strideB = plan.endStride;
        args.transitionStart = transitionStart;
        args.phaseOriginA = originA;
        args.phaseOriginB = originB;
        args.transitionLength = plan.leftover;
        args.startSpeed = plan.cruise;
        // Both ramp values are still 0 at this point; PlanRamps fills them in for samplers with a
        // transition start.
        args.endSpeed = plan.rampEndSpeed;
        args.decelerationTime = plan.rampOutTime;
        cIAnimResource* high = plan.gaitHigh[i];
        AddSampler(plan.gaitLow[i], high, args);
    }
}

void cAnimLocoController::PlanRamps(sPlan& plan) {
    const float v = plan.cruise, stride = plan.stride;
    const float turnSpeed = mSelector->GetTurnTypeSpeed();
    // Each ramp takes half the cycles played, up to 2 cycles: 3 cycles give 1.5, while 10 give 2.
    const float h = float(std::min(0.5 * plan.cyclesPlayed, double(kPlanMaxRampCycles)));
    const float rampLength = h > 0.0f ? h * stride : 0.5f * stride;
    cIAnimPlayback* profile = plan.timeNode->GetSpeedProfile();
    if (plan.hasA) {
        // The profile read here is still the former one, so a walk that carries on starts from the
        // speed it already had.
        plan.rampStartSpeed = profile ? profile->GetInitialValue() : v;
        if (std::fabs(plan.rampStartSpeed - v) > kPlanEqualSpeeds) {
            // Half the stretch between the transitions, so that the two ramps cannot run into each
            // other.
            const float room =
                std::max(0.0f, (plan.distance - plan.leftover - plan.startDistance - plan.endDistance) * 0.5f);
            // Time for a distance at an evenly changing speed, twice the distance over the sum of
            // both speeds: 1.5 from speed 1 to 2 takes 1. Speeds that add up to 0 give no ramp.
            plan.rampInTime = PlanRatio(2.0f * std::min(rampLength, room), plan.rampStartSpeed + v);
        }
    } else if (plan.cyclesPlayed > 1.0) {
        // Starts a little on the turn-type side of the cruise speed: turn speed 1 and cruise 2
        // give 1.7.
        plan.rampStartSpeed = kPlanRampShare * turnSpeed + (1.0f - kPlanRampShare) * v;
        plan.rampInTime = PlanRatio(2.0f * h * stride, plan.rampStartSpeed + v);
    }
    if (plan.hasB) {
        plan.rampEndSpeed = profile ? profile->GetFinalValue() : v;
        if (std::fabs(plan.rampEndSpeed - v) > kPlanEqualSpeeds) {
            const float room = std::max(0.0f, (plan.distance - plan.startDistance - plan.endDistance) * 0.5f);
            // A leftover stretch is where the stride changes, so the slowing down is put there as
            // far as there is room.
            const float m = std::min(plan.leftover > 0.0f ? plan.leftover : rampLength, room);
            plan.rampOutTime = PlanRatio(2.0f * m, plan.rampEndSpeed + v);
        }
    } else if (plan.leftover > 0.0f || plan.cyclesPlayed > 1.0) {
        plan.rampEndSpeed = kPlanRampShare * turnSpeed + (1.0f - kPlanRampShare) * v;
        const float m = plan.leftover > 0.0f ? plan.leftover : h * stride;
        plan.rampOutTime = PlanRatio(2.0f * m, plan.rampEndSpeed + v);
    }
    // The cycle samplers decelerate with the ramp found here.
    for (auto& sampler : mSamplers) {
        // Start, stop and extra samplers keep the default kUnbounded, so this reaches only cycle
        // samplers with a leftover stretch.
        if (sampler->GetPredecessor() || sampler->GetTransitionStart() == kUnbounded) continue;
        sampler->SetEndSpeed(plan.rampEndSpeed);
        sampler->SetDecelerationTime(plan.rampOutTime);
    }
}

void cAnimLocoController::PlanProfile(sPlan& plan) {
    cIAnimNode* node = plan.node;
    cIAnimTimeNode* t = plan.timeNode;
    // A walk that joins on has no start transition and so needs no time for one. A speed of 0
    // gives no time either.
    const float startTime = plan.hasA ? 0.0f : PlanRatio(plan.startDistance, plan.startSpeed);
    const float stopTime = PlanRatio(plan.endDistance, plan.endSpeed);
    sAnimSpeedRampArgs ramp;
    ramp.distancePerCycle = plan.distance;
    ramp.timeScale = node->GetRate();
    ramp.blendIn = startTime;
    ramp.blendOut = stopTime;
    ramp.initialSpeed = plan.startSpeed * kPlanMs;
    ramp.fullSpeed = plan.cruise * kPlanMs;
    ramp.finalSpeed = plan.endSpeed * kPlanMs;
    ramp.ramps = true;
    ramp.rampInTime = plan.rampInTime;
    ramp.rampOutTime = plan.rampOutTime;
    ramp.rampInStartSpeed = plan.rampStartSpeed * kPlanMs;
    ramp.rampOutEndSpeed = plan.rampEndSpeed * kPlanMs;
    cKRAutoRef<cIAnimPlayback> profile;
    CreateSpeedRampPlayback(profile, ramp);
    // Replaces the profile that PlanWalk and PlanRamps took their speeds from, so this stage has
    // to come after both.
    t->SetSpeedProfile(profile);
    cKRAutoRef<cIAnimPlayback> playback;
    const float blendOut = plan.hasB ? kPlanRunOnBlendOut : kPlanBlendTime;
    // Played once from 0 to 1, because loops and phases are already part of plan.distance.
    CreateAnimationPlayback(playback, plan.distance, profile, plan.cruise * kPlanMs, node->GetRate(), 1, 0.0f, 1.0f,
                            PlanBlend(1, kPlanBlendTime, blendOut));
    node->SetPlayback(playback);
}

// Plays one turn clip at a fixed position. False means that no clip matched and the node is
// unchanged.
bool cAnimLocoController::TurnInPlace(cIAnimNode* node, float scale, float position, float phase) {
    cKRAutoRef<cIAnimTimeNode> t;
    if (!node || !node->QueryInterface(cIAnimTimeNode::kIID, t.ReceiveVoid()) || !t) return false;
    sTransition turn;
    FindTransitionClips(scale, kTurnType, WrapLocoAngle(t->GetEndHeading() - t->GetStartHeading()), 0.0f, turn);
    if (!turn.clipA) return false;
    sSamplerArgs args;
    // The range has no length, so the clip advances through the playback's phase and not through
    // travel.
    args.start = args.end = position;
    args.startPhase = phase;
    args.phaseOriginA = args.phaseOriginB = position;
    args.mirrored = turn.mirrored;
    AddExtraSamplers(AddSampler(turn.clipA, nullptr, args), position, position);
    t->SetLocoValueC(turn.clipA->GetSidePhase(turn.mirrored));
    t->SetSpeedProfile(nullptr);
    t->SetSpeedPerSecond(kPlanTurnRate * turn.value);
    cKRAutoRef<cIAnimPlayback> playback;
    CreateClipPlayback(playback, turn.clipA, node->GetRate() * kPlanTurnRate * turn.value, 1, phase, 1.0f,
                       PlanBlend(0, kPlanBlendTime, kPlanBlendTime));
    node->SetPlayback(playback);
    node->SetWeight(kPlanSilent);
    t->SetLocoState(kStateTurnInPlace);
    return true;
}

// Steps in one direction with one or two step clips whose quantized headings lie on either side of
// it. It changes nothing unless at least one clip can cover the distance.
bool cAnimLocoController::StepTo(cIAnimNode* node, float scale, float position, float distance, const Vector3f& step) {
    cKRAutoRef<cIAnimTimeNode> t;
    if (!node || !node->QueryInterface(cIAnimTimeNode::kIID, t.ReceiveVoid()) || !t) return false;
    struct sCandidate {
        sTransition clips;
        float weight = 0.0f;
        float turn = 0.0f;
        bool used = false;
    } candidates[2];
    // The heading is measured from the y axis: a step along y gives 0, one along x gives -pi / 2.
    const float a = std::atan2(-step.x, step.y);
    int32_t state = kStateStep;
    bool mirrored = false;
    float r = 0.0f;
    float turn = a;
    int32_t count = 1;
    // The first pass may raise count to 2, which adds a pass for the neighbouring heading.
    for (int32_t j = 0; j < count; ++j) {
        sCandidate& c = candidates[j];
        const float quantized = FindTransitionClips(scale, kStepType, turn, 0.0f, c.clips);
        // A step longer than the first clip's travel cannot be covered by it, so the candidate
        // drops out.
        if (c.clips.clipA && distance <= c.clips.distanceA) {
            c.used = true;
            c.weight = 1.0f;
            c.turn = c.clips.mirrored ? -quantized : quantized;
            mirrored = mirrored || c.clips.mirrored;
            if (c.clips.distanceB > distance) {
                // The second step clip overshoots: its end is played by the follow clip.
                c.clips.clipB = c.clips.clipA;
                c.clips.clipA = Clip(mStepFollowClip >= 0 ? mStepFollowClip : mIdleClip);
                c.clips.distanceA = c.clips.distanceB;
                c.clips.distanceB = 0.0f;
                state = kStateStepFollow;
            }
        }
        if (j == 0) {
            // What the quantized heading misses. Its sign picks the neighbour below or above;
            // within the tolerance one clip is enough.
            r = WrapLocoAngleSymmetric(a - quantized);
            if (r < -kPlanHeadingTolerance) {
                turn = quantized - kLocoTurnStep;
                count = 2;
            } else if (r > kPlanHeadingTolerance) {
                turn = quantized + kLocoTurnStep;
                count = 2;
            }
        }
    }
    if (!candidates[0].used && !candidates[1].used) return false;
    if (candidates[0].used && candidates[1].used) {
        // The nearer heading weighs more: r of pi / 16 gives the neighbour 0.25 and the first clip
        // 0.75. A candidate used alone keeps its weight of 1.
        candidates[1].weight = std::fabs(r) * kPlanStepOverlap;
        candidates[0].weight = 1.0f - candidates[1].weight;
    }
    float speedSum = 0.0f, weightSum = 0.0f, factor = 0.0f;
    for (sCandidate& c : candidates) {
        if (!c.used || !(c.weight > 0.0f) || !c.clips.clipA) continue;
        // The share of clip B, by where the distance falls between the two travels. In the follow
        // case the distances are the step's travel and 0, so a step of 0.4 with a clip that
        // travels 0.8 gives the step clip 0.5 and the follow clip the other half.
        const float tb = PlanRatio(distance - c.clips.distanceB, c.clips.distanceA - c.clips.distanceB);
        float speed = c.clips.clipA->GetSpeed() * (1.0f - tb);
        if (c.clips.clipB) speed += c.clips.clipB->GetSpeed() * tb;
        speedSum += speed * c.weight;
        weightSum += c.weight;
        if (factor == 0.0f) factor = c.clips.value;
        sSamplerArgs args;
        args.start = position;
        args.end = position + distance;
        args.clipAShare = 1.0f - tb;
        args.clipBShare = tb;
        args.weight = c.weight;
        args.strideA = args.strideB = distance;
        args.phaseOriginA = position;
        args.phaseOriginB = position + distance;
        args.mirrored = c.clips.mirrored;
        args.mayFinish = c.turn != 0.0f;
        AddExtraSamplers(AddSampler(c.clips.clipA, c.clips.clipB, args), position, position + distance);
        // Written for each candidate in turn, so the last one played decides the phase left
        // behind.
        t->SetLocoValueC(c.clips.clipA->GetSidePhase(mirrored));
    }
    t->SetSpeedProfile(nullptr);
    // The weighted mean of the clips' speeds, quickened by a fixed factor and by the value of the
    // first candidate that has one.
    float speed = PlanRatio(speedSum, weightSum) * kPlanStepSpeedBoost;
    if (factor != 0.0f) speed *= factor;
    t->SetSpeedPerSecond(speed * kPlanMs);
    cKRAutoRef<cIAnimPlayback> playback;
    // Without a profile the step runs at one steady speed.
    CreateAnimationPlayback(playback, distance, nullptr, speed * kPlanMs, node->GetRate(), node->GetLoopCount(), 0.0f,
                            1.0f, PlanBlend(0, kPlanBlendTime, kPlanBlendTime));
    node->SetPlayback(playback);
    t->SetLocoState(state);
    return true;
}
