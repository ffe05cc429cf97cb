// How the locomotion controller ends a walk early: at once through a stop transition, or
// at the next foot phase of the playing cycle, then optionally into the idle clip.
#include "animation/channels/IAnimNode.h"
#include "animation/controllers/AnimLocoController.h"
#include "animation/controllers/AnimPlaybackBuilders.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/resources/IAnimResource.h"
#include "animation/time/IAnimPlayback.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kStopMs = 1000.0f;
constexpr float kStopBlendTime = 233.33333f;
constexpr float kStopSilent = 0.001f;
// The early and late foot phases lie half a cycle apart (1/6 + 1/2 = 2/3), so from one phase the
// next is at most half a cycle of travel away.
constexpr float kStopEarlyFoot = 1.0f / 6.0f;
constexpr float kStopLateFoot = 0.6666667f;
constexpr float kStopLead = 0.05f;
constexpr int64_t kStopTrimMs = 25;
constexpr int32_t kStopEndModeFade = 2;
constexpr int32_t kStopEndModeSilent = 4;
constexpr int32_t kStopLastCycleType = 20;

// A zero divisor or a non-finite quotient gives 0. Callers rely on this: a zero stride makes the
// remaining share 0, which StopWalk reads as already ending.
float StopRatio(float a, float b) {
    if (b == 0.0f) return 0.0f;
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}

int32_t StopType(cIAnimResourceSampler* sampler) {
    cIAnimResource* clip = sampler ? sampler->GetClipA() : nullptr;
    return clip ? clip->GetLocoType() : 0;
}

bool StopIsCycle(int32_t type) { return type >= cAnimLocoController::kFirstCycleType && type <= kStopLastCycleType; }

sAnimBlendArgs StopBlend() {
    sAnimBlendArgs blend;
    blend.blendIn = kStopBlendTime;
    blend.blendOut = kStopBlendTime;
    blend.initialValue = kStopSilent;
    blend.finalValue = kStopSilent;
    return blend;
}

// Sets the sampler's end phase and cycle count, and those of its playing player.
void StopSetCycles(cIAnimResourceSampler* sampler, float endPhase, int32_t cycles) {
    sampler->SetEndPhase(endPhase);
    sampler->SetCycleCount(cycles);
    if (cIAnimNode* player = sampler->GetPlayerA()) {
        player->SetEndPhase(endPhase);
        player->SetLoopCount(uint32_t(cycles));
    }
}

}  // namespace

// Picks, among started root samplers that have a clip and whose player, if present, still has time
// left, the one reaching furthest. On equal ends the first wins. The winner is also marked as not
// allowed to finish, so this is more than a lookup.
cIAnimResourceSampler* cAnimLocoController::CurrentSampler(cIAnimNode* node, cIChoreoQueue* queue, float position) {
    if (!queue || !node->HasStarted()) return nullptr;
    cIAnimResourceSampler* current = nullptr;
    float bestEnd = -1.0f;
    for (auto& sampler : mSamplers) {
        if (!sampler->GetClipA() || sampler->GetPredecessor() || !(sampler->GetStart() <= position)) continue;
        cIAnimNode* player = sampler->GetPlayerA();
        if (player && !(player->RemainingTime(false) > 0)) continue;
        if (sampler->GetEnd() > bestEnd) {
            bestEnd = sampler->GetEnd();
            current = sampler.Get();
        }
    }
    if (current) current->SetMayFinish(false);
    return current;
}

// Shrinks mSamplers to those whose root is keep; a null keep drops them all. Dropped roots are
// cleared, while dropped followers only lose their predecessor link.
void cAnimLocoController::StopOthers(cIAnimResourceSampler* keep) {
    std::vector<cKRAutoRef<cIAnimResourceSampler>> kept;
    for (auto& sampler : mSamplers) {
        if (keep && sampler->GetRoot() == keep) {
            kept.push_back(sampler);
            continue;
        }
        if (!sampler->GetPredecessor()) sampler->Clear();
    }
    // Links are cut in a second pass because the first one still reads roots and predecessors to
    // decide what stays.
    for (auto& sampler : mSamplers)
        if (std::find_if(kept.begin(), kept.end(), [&](auto& k) { return k.Get() == sampler.Get(); }) == kept.end())
            sampler->SetPredecessor(nullptr);
    mSamplers = std::move(kept);
}

void cAnimLocoController::FadeOutNode(cIAnimNode* node, cIAnimTimeNode* timeNode) {
    node->SetEndMode(kStopEndModeFade);
    node->IsFinished();
    node->SetWeight(kStopSilent);
    node->SetPlayback(nullptr);
    timeNode->SetSpeedProfile(nullptr);
}

// Validates the state, picks the current sampler, drops the others, sets the new end by one of two
// routes, then slows the node to that distance. The early returns come before StopOthers, so they
// leave the sampler list as it was.
void cAnimLocoController::StopWalk(bool atOnce, bool thenIdle) {
    cIAnimNode* node = GetHost();
    cIAnimTimeNode* t = HostTimeNode();
    cKRAutoRef<cIChoreoLocoRequest> request;
    if (!node || !t || !GetOwnerEntry() ||
        !GetOwnerEntry()->QueryInterface(cIChoreoLocoRequest::kIID, request.ReceiveVoid()))
        return;
    cIChoreoQueue* queue = request->GetQueue();
    const int32_t state = t->GetLocoState();
    // A node that has not started passes in any state; CurrentSampler then returns null for it and
    // it is faded out.
    if (state != kStateTransitionsOnly && state != kStateWalking && node->HasStarted()) return;
    const float x = node->GetPosition();
    cIAnimResourceSampler* current = CurrentSampler(node, queue, x);
    if (!current) FadeOutNode(node, t);
    const int32_t type = StopType(current);
    if (current && type == kStopType) return;
    if (current && atOnce && StopIsCycle(type)) {
        const float ts = current->GetTransitionStart();
        // The walk counts as ending when its transition has begun, or when none is set and at most
        // half of stride A remains. With end 10, position 9.4 and stride 1.5 the ratio is 0.4, so
        // nothing changes.
        const bool ending = (ts == kUnbounded && StopRatio(current->GetEnd() - x, current->GetStrideA()) <= 0.5f) ||
                            ts <= x;
        if (ending) return;
    }
    // Holds a reference while StopOthers replaces the list, since current is only a raw pointer.
    cKRAutoRef<cIAnimResourceSampler> keep(current);
    StopOthers(current);
    float endDistance = current ? current->GetEnd() : 0.0f;
    float stopDistance = 0.0f, stopSpeed = 0.0f;
    if (current && mSelector) {
        float h = t->GetExternalPhase();
        // A start clip takes its phase from the clip itself and forces the immediate route, which
        // also rules out the idle clip below.
        if (type == kStartType) {
            h = current->GetClipA()->GetPhase();
            atOnce = true;
        }
        float end = atOnce ? StopAtOnce(node, t, current, h, x, &stopDistance, &stopSpeed)
                           : StopAtFootPhase(t, current, h, x);
        endDistance = end;
        if (thenIdle && !atOnce && mIdleClip >= 0) {
            sSamplerArgs args;
            // StopAtFootPhase has just moved the current end, so the idle sampler must be added
            // after it to begin where the walk now stops.
            args.start = args.end = current->GetEnd();
            args.phaseOriginA = args.phaseOriginB = current->GetEnd();
            AddExtraSamplers(AddSampler(Clip(mIdleClip), nullptr, args), current->GetEnd(), current->GetEnd());
        }
    }
    if (current) Decelerate(node, t, x, std::max(endDistance, 0.0f), stopDistance, stopSpeed);
    ReconcileSamplers(false);
}

// Returns the distance at which movement ends. The two outputs are written only when a stop clip
// is found; otherwise the caller's zeros stand and the current end is kept.
float cAnimLocoController::StopAtOnce(cIAnimNode* node, cIAnimTimeNode* t, cIAnimResourceSampler* current, float h,
                                      float x, float* stopDistance, float* stopSpeed) {
    (void)node;
    const bool upper = h == 0.0f || h > 0.5f;
    // Mirroring swaps the result: phase 0.7 gives 0 unmirrored and 0.5 mirrored, while phase 0.3
    // gives the reverse. Phase 0 is treated like the upper half.
    const float k = current->IsMirrored() == upper ? 0.5f : 0.0f;
    sTransition stop;
    cIChoreoQueue* queue = GetOwnerEntry() ? GetOwnerEntry()->GetQueue() : nullptr;
    const float scale = queue ? queue->GetScaleFactor() : 1.0f;
    FindTransitionClips(scale, kStopType, 0.0f, k, stop);
    if (!stop.clipA) {
        t->SetLocoValueC(k);
        return current->GetEnd();
    }
    float w = current->GetEnd();
    float blend = 1.0f;
    if (StopType(current) != kStartType) {
        const float strideB = current->GetStrideB();
        const float toHalf = h > 0.0f ? (h <= 0.5f ? 0.5f : 1.0f) - h : 0.0f;
        // The walk runs on to the next half-cycle boundary plus a small lead. At x 10, phase 0.7
        // and stride 1.5 this is 10 + 0.45 + 0.075 = 10.525. A start clip skips this and keeps its
        // own end.
        w = x + strideB * toHalf + kStopLead * strideB;
        current->SetEnd(w);
        StopSetCycles(current, h > 0.5f ? 1.0f : 0.5f, h > k ? 2 : 1);
        BlendFraction(stop.clipA, stop.clipB, current->GetClipA()->GetMatchSpeed(), &blend);
    }
    *stopDistance = blend * stop.distanceA + (1.0f - blend) * stop.distanceB;
    float speed = stop.clipA->GetSpeed() * stop.value;
    const float v = t->GetSpeed();
    // Scales the stop speed by actual over nominal walk speed: 1.2 against 1.5 gives 0.8.
    if (StopType(current) != kStartType && v > 0.0f && mSelector) speed *= StopRatio(v, mSelector->GetWalkSpeed());
    *stopSpeed = speed;
    sSamplerArgs args;
    args.start = w;
    args.end = w + *stopDistance;
    args.clipAShare = blend;
    args.clipBShare = 1.0f - blend;
    args.strideA = args.strideB = *stopDistance;
    args.phaseOriginA = w;
    args.phaseOriginB = w + *stopDistance;
    args.mirrored = stop.mirrored;
    AddExtraSamplers(AddSampler(stop.clipA, stop.clipB, args), w, w + *stopDistance);
    t->SetLocoValueC(stop.clipA->GetSidePhase(stop.mirrored));
    return w + *stopDistance;
}

// Ends the cycle at the next of the two foot phases. From phase 0.4 the target is 2/3, 0.267 of a
// cycle ahead. From 0.8 it is 1/6, which lies behind, so k goes from -0.633 to 0.367 and a second
// cycle is counted.
float cAnimLocoController::StopAtFootPhase(cIAnimTimeNode* t, cIAnimResourceSampler* current, float h, float x) {
    float j = kStopLateFoot, k = kStopLateFoot - h;
    int32_t cycles = 1;
    if (h <= kStopEarlyFoot || h > kStopLateFoot) {
        j = kStopEarlyFoot;
        k = kStopEarlyFoot - h;
        if (k < 0.0f) {
            k += 1.0f;
            cycles = 2;
        }
    }
    StopSetCycles(current, j, cycles);
    t->SetLocoValueC(j == kStopEarlyFoot ? 0.5f : 0.0f);
    const float strideA = current->GetStrideA(), strideB = current->GetStrideB();
    const float ts = current->GetTransitionStart();
    // The stride blend is complete after half the mean stride. With strides 1.4 and 1.6, a
    // position 0.3 past the transition start gives w = 0.4 and b = 1.48.
    const float w = x > ts ? std::clamp(StopRatio(4.0f * (x - ts), strideA + strideB), 0.0f, 1.0f) : 0.0f;
    const float b = (1.0f - w) * strideA + w * strideB;
    const float end = x + k * b;
    current->SetEnd(end);
    // Both strides are frozen at the blended value and the transition is removed, so the stride
    // stays constant up to the computed end.
    current->SetStrideA(b);
    current->SetStrideB(b);
    current->SetTransitionStart(kUnbounded);
    // With this origin, (x - origin) / b equals h, so the phase does not jump at the current
    // position.
    current->SetPhaseOriginA(x - b * h);
    current->SetPhaseOriginB(x - b * h);
    return end;
}

// Builds a speed ramp from the measured average speed to the stop speed, then a playback over the
// resulting distance. The old profile must be read first, as it is replaced here.
void cAnimLocoController::Decelerate(cIAnimNode* node, cIAnimTimeNode* t, float x, float endDistance,
                                     float stopDistance, float stopSpeed) {
    cIAnimPlayback* profile = t->GetSpeedProfile();
    const float c = profile ? profile->GetPeakValue() * kStopMs : t->GetSpeedPerSecond();
    int64_t elapsed = AnimTimeDifference(node->GetCurrentTime(), node->GetStartTime());
    float reached = x;
    // The last frames' speed is still the walk's: leave them out of the measured speed.
    if (elapsed >= kStopTrimMs && x - float(kStopTrimMs) * c / kStopMs >= 0.0f) {
        reached = x - float(kStopTrimMs) * c / kStopMs;
        elapsed -= kStopTrimMs;
    }
    float current = 0.0f;
    if (elapsed > 0)
        current = reached / float(elapsed) * kStopMs;
    else
        elapsed = 0;
    const float vStop = stopSpeed * kStopMs;
    // Without a stop transition both inputs are 0, so the ramp gets a zero blend-out and a final
    // speed of 0.
    const float stopTime = StopRatio(stopDistance, stopSpeed);
    sAnimSpeedRampArgs ramp;
    ramp.distancePerCycle = endDistance;
    ramp.timeScale = node->GetRate();
    ramp.blendIn = float(elapsed);
    ramp.blendOut = stopTime;
    ramp.initialSpeed = current;
    ramp.fullSpeed = c;
    ramp.finalSpeed = vStop;
    ramp.ramps = true;
    cKRAutoRef<cIAnimPlayback> speeds;
    CreateSpeedRampPlayback(speeds, ramp);
    // The ramp may cover less than the requested distance; the smaller value is used so that
    // playback and end phase agree with it.
    if (speeds) endDistance = std::min(endDistance, speeds->Integrate(0.0f, speeds->GetTotalDuration()));
    t->SetSpeedProfile(speeds);
    cKRAutoRef<cIAnimPlayback> playback;
    CreateAnimationPlayback(playback, endDistance, speeds, c, node->GetRate(), 1, 0.0f, 1.0f, StopBlend());
    node->SetPlayback(playback);
    node->SetEndMode(kStopEndModeSilent);
    cIAnimKeyedPointList* path = t->GetPath();
    const float length = path ? path->GetLength() : 0.0f;
    // The end phase is a share of the path: distance 3 on length 4 gives 0.75. It is capped at 1
    // and left unchanged when there is no path or its length is 0.
    if (length > 0.0f) node->SetEndPhase(std::min(endDistance / length, 1.0f));
}
