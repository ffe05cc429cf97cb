/*
 * Plays one stretch of a motion that is driven by a node's position, with one clip or a blend of
 * two. Evaluate runs the steps in a fixed order, since each fills in parts of the sFrame that
 * later ones read: fade weight, progress of a speed change, stride and blend, rates, players,
 * report. The players are started by the first evaluation that gets that far and afterwards just
 * receive new weights and rates. Samplers can be chained, and one with a predecessor takes its
 * fades from the root of its chain. Phase, weight and remaining time go back to the time node.
 */
#include "animation/controllers/AnimResourceSampler.h"

#include "animation/channels/IAnimNode.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/resources/IAnimResource.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

// The immediate kind fades over 110 ms centred on the time node's start.
constexpr float kSamplerImmediateHalfFade = 55.0f;
constexpr float kSamplerImmediateFadeRate = 0.009090909f;
// Weights below this are sent as this, so a fading player is never dropped for weight 0.
constexpr float kSamplerWeightFloor = 0.001f;
// Negative, to tell it from an ordinary fade at 0: DrivePlayers lifts small weights to the floor
// but lets this one become 0.
constexpr float kSamplerSilenced = -1.0f;
constexpr float kSamplerEqualSpeeds = 0.00001f;
// A positional fade out is at 0.5 when the position reaches mEnd; the small excess lets that count
// as reached despite rounding.
constexpr float kSamplerFinishedFadeOut = 0.500001f;
constexpr float kSamplerMillisecondsPerSecond = 1000.0f;
constexpr float kSamplerPi = 3.1415927f;
constexpr int32_t kSamplerEndModeOnce = 1;
constexpr uint32_t kSamplerEndlessLoops = 0xFFFFFFFF;
constexpr int32_t kSamplerStepFollowType = 10;
constexpr int32_t kSamplerFirstCycleType = 11;
constexpr int32_t kSamplerLastCycleType = 20;
// Longer predecessor chains than this are taken as broken (a loop) and end there.
constexpr int32_t kSamplerMaxChain = 4096;

bool SamplerIsCycle(int32_t type) { return type >= kSamplerFirstCycleType && type <= kSamplerLastCycleType; }

// Types whose player A the sampler positions itself: the transitions and the cycles.
bool SamplerIsPositioned(int32_t type) { return type == 6 || type == 7 || SamplerIsCycle(type); }

// NaN needs its own test because std::clamp would pass it through.
float SamplerClamp01(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

// a / b, or 0 when b is 0 (or the quotient is not finite).
float SamplerRatio(float a, float b) {
    if (b == 0.0f) return 0.0f;
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}

cIKRUnknown* SamplerOwnerScene(cIChoreoQueue* queue) {
    cKRAutoRef<cIExtension> extension;
    if (!queue || !queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) || !extension) return nullptr;
    cIObjectGraphNode* owner = extension->GetOwner();
    cKRAutoRef<cITransformNode> node;
    if (!owner || !owner->QueryInterface(cITransformNode::kIID, node.ReceiveVoid()) || !node) return nullptr;
    return node->GetScene();
}

void SamplerStopPlayer(cKRAutoRef<cIAnimNode>& player) {
    if (player && player->GetQueue()) player->Stop();
    player.Reset();
}

}  // namespace

cIKRUnknown* cAnimResourceSampler::Create() { return static_cast<cIAnimResourceSampler*>(new cAnimResourceSampler); }

cAnimResourceSampler::~cAnimResourceSampler() { Clear(); }

bool cAnimResourceSampler::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIAnimResourceSampler>(this, out);
    *out = nullptr;
    return false;
}

void cAnimResourceSampler::Clear() {
    mCompanion.Reset();
    SetSuccessor(nullptr);
    SamplerStopPlayer(mPlayerA);
    SamplerStopPlayer(mPlayerB);
    mClipA.Reset();
    mClipB.Reset();
}

void cAnimResourceSampler::SetClipA(cIAnimResource* clip) { mClipA = clip; }
void cAnimResourceSampler::SetClipB(cIAnimResource* clip) { mClipB = clip; }
void cAnimResourceSampler::SetPlayerA(cIAnimNode* player) { mPlayerA = player; }
void cAnimResourceSampler::SetPlayerB(cIAnimNode* player) { mPlayerB = player; }
void cAnimResourceSampler::SetCompanion(cIAnimResourceSampler* companion) { mCompanion = companion; }

// Keeps both directions of the link in step. The old successor's back link is cleared before
// mSuccessor is overwritten, because that assignment may release it.
void cAnimResourceSampler::SetSuccessor(cIAnimResourceSampler* successor) {
    if (successor == mSuccessor.Get()) return;
    if (mSuccessor) mSuccessor->SetPredecessor(nullptr);
    mSuccessor = successor;
    if (successor) successor->SetPredecessor(this);
}

cIAnimResourceSampler* cAnimResourceSampler::GetRoot() {
    cIAnimResourceSampler* root = this;
    for (int32_t i = 0; i < kSamplerMaxChain; ++i) {
        cIAnimResourceSampler* up = root->GetPredecessor();
        if (!up) break;
        root = up;
    }
    return root;
}

// True means this sampler is over: its root may finish, no successor follows, and the node has
// finished or the fade out is halfway. False also covers the cases where nothing could be
// evaluated, so it does not prove that the players were driven.
bool cAnimResourceSampler::Evaluate(int32_t time, cIChoreoQueue* queue, cIAnimNode* node) {
    if (!mClipA || !node) return false;
    cKRAutoRef<cIAnimTimeNode> timeNode;
    if (!node->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid()) || !timeNode) return false;
    sFrame frame;
    frame.time = time;
    frame.queue = queue;
    frame.node = node;
    frame.timeNode = timeNode;
    frame.position = node->GetPosition();
    // The fade is centred on mStart, so work begins half a fade length earlier: with start 10 and
    // fade length 2, at position 9.
    if (frame.position < mStart - mFadeLength * 0.5f) return false;
    frame.immediate = timeNode->GetLocoState() == cIAnimTimeNode::kLocoTurnInPlace;
    frame.finished = node->IsFinished();
    FadeWeights(frame);
    Progress(frame);
    StrideAndBlend(frame);
    Rates(frame);
    DrivePlayers(frame);
    Report(frame);
    cIAnimResourceSampler* root = GetRoot();
    return root->GetMayFinish() && !mSuccessor && (frame.finished || frame.fadeOut <= kSamplerFinishedFadeOut);
}

void cAnimResourceSampler::FadeWeights(sFrame& frame) {
    if (mPredecessor) {
        cIAnimResourceSampler* root = GetRoot();
        frame.fadeIn = root->GetFadeWeight();
        frame.fadeOut = root->GetFadeOutWeight();
        const float c = mCompanion ? mCompanion->GetFadeWeight() : 0.0f;
        // Shares the weight with the companion in proportion: a companion at 0.25 and a fade in of
        // 0.75 give a share of 0.75, and the fade in becomes 0.5625. The test also keeps the
        // division from having a zero divisor.
        if (mCompanion && c + frame.fadeIn > 0.0f) {
            const float share = 1.0f - c / (c + frame.fadeIn);
            frame.fadeIn *= share;
            frame.fadeOut *= share;
        }
        frame.weight = frame.fadeIn;
    } else {
        const float v = frame.position;
        if (frame.immediate) {
            const float sinceStart = float(AnimTimeDifference(frame.time, frame.node->GetStartTime()));
            // Fades by time instead of position: 0 at 55 ms before the node's start, 0.5 at the
            // start, 1 at 55 ms after it. The fade out stays 1 until Report has predicted
            // mEndTime.
            frame.fadeIn = (sinceStart + kSamplerImmediateHalfFade) * kSamplerImmediateFadeRate;
            frame.fadeOut =
                mEndTime != kAnimTimeMin
                    ? (float(AnimTimeDifference(mEndTime, frame.time)) + kSamplerImmediateHalfFade) * kSamplerImmediateFadeRate
                    : 1.0f;
        } else if (mFadeLength > 0.0f) {
            // With start 10 and fade length 2 the fade in is 0 at 9, 0.5 at 10 and 1 at 11.
            // Neither value is clamped here, and Evaluate tests the raw fade out.
            frame.fadeIn = (v - mStart + mFadeLength * 0.5f) / mFadeLength;
            frame.fadeOut = (mEnd - v + mFadeLength * 0.5f) / mFadeLength;
        } else {
            frame.fadeIn = v < mStart ? 0.0f : 1.0f;
            frame.fadeOut = v > mEnd ? 0.0f : 1.0f;
        }
        // The smaller fade wins and is eased by a cosine: 0.25 becomes about 0.146 and 0.5 stays
        // 0.5. Since w and 1 - w ease to values that add up to 1, two samplers crossing over the
        // same stretch keep a constant total.
        const float w = SamplerClamp01(std::min(frame.fadeIn, frame.fadeOut));
        frame.weight = 1.0f - (std::cos(w * kSamplerPi) + 1.0f) * 0.5f;
        if (frame.finished && !GetRoot()->GetMayFinish()) frame.weight = kSamplerSilenced;
    }
    mFadeWeight = frame.weight;
    mFadeOutWeight = frame.fadeOut;
}

// Finds how far the speed change has come from the distance travelled since it began, by solving
// distance = r0 * tau + k * tau^2 / 2 for the time tau. From speed 1 to 3 in time 2, k is 1; after
// 1.5 travelled, d is 4, tau is 1 and progress is 0.5.
void cAnimResourceSampler::Progress(sFrame& frame) const {
    const float travelled = frame.position - mTransitionStart;
    if (!(travelled > 0.0f)) return;
    const float r0 = mStartSpeed, r1 = mEndSpeed, t0 = mDecelerationTime;
    // Without a deceleration time the change is over at once.
    if (!(t0 > 0.0f)) {
        frame.progress = 1.0f;
        return;
    }
    float tau = 0.0f;
    if (std::fabs(r0 - r1) < kSamplerEqualSpeeds) {
        tau = SamplerRatio(travelled * 2.0f, r0 + r1);
    } else {
        const double k = (double(r1) - double(r0)) / double(t0);
        // The max covers travel beyond the point where a slowing motion would stop: from 2 to 0 in
        // time 2 that point is 2, and at 3 the term would be negative. Taken as 0 it gives tau =
        // 2, the end of the change.
        const double d = std::max(0.0, double(r0) * r0 + 2.0 * k * travelled);
        double root = (std::sqrt(d) - r0) / k;
        if (root < 0.0) root = (-double(r0) - std::sqrt(d)) / k;
        tau = std::isfinite(root) ? float(root) : 0.0f;
    }
    frame.progress = SamplerClamp01(tau / t0);
}

// Solves for clip A's share so that the mixed travel of the two clips equals the wanted stride:
// travels 1 and 2 at scale 1 with stride 1.25 give 0.75 of clip A. A stride outside their range is
// clamped, which leaves the nearer clip alone.
void cAnimResourceSampler::StrideAndBlend(sFrame& frame) const {
    const float b = frame.progress;
    frame.stride = (1.0f - b) * mStrideA + b * mStrideB;
    frame.blend = 1.0f;
    if (!mClipB) return;
    const float dA = mClipA->GetTravelDistance(), dB = mClipB->GetTravelDistance();
    const float e = frame.queue ? frame.queue->GetScaleFactor() : 1.0f;
    const float denominator = e * (dB - dA);
    // Clips that travel alike give no blend to solve: clip A plays alone.
    if (denominator != 0.0f) frame.blend = SamplerClamp01((dB * e - frame.stride) / denominator);
}

// One cycle must take the time the stride needs at the node's speed, so both clips are rated to
// end it together: with a cycle time of 1500, clips of 1200 and 900 get rates 0.8 and 0.6. At
// speed 0 clip A's own duration is used, which gives it rate 1.
void cAnimResourceSampler::Rates(sFrame& frame) const {
    const float z = frame.timeNode->GetSpeed();
    const float durationA = mClipA->GetDuration();
    float m = z != 0.0f ? frame.stride / z : durationA;
    if (!std::isfinite(m)) m = 0.0f;
    frame.cycleTime = m;
    if (m == 0.0f)
        frame.rateA = frame.immediate ? z * kSamplerMillisecondsPerSecond : 1.0f;
    else
        frame.rateA = (durationA != 0.0f ? durationA : m) / m;
    frame.rateB = frame.rateA;
    if (mClipB) frame.rateB = m != 0.0f ? mClipB->GetDuration() / m : 1.0f;
}

void cAnimResourceSampler::DrivePlayers(sFrame& frame) {
    const float nodeWeight = mWeight * frame.node->GetWeight() * frame.weight;
    auto floored = [&](float w) {
        if (w >= kSamplerWeightFloor) return w;
        return frame.weight < 0.0f ? 0.0f : kSamplerWeightFloor;
    };
    const float weightA = floored(frame.blend * nodeWeight);
    const float weightB = floored((1.0f - frame.blend) * nodeWeight);
    const float rate = frame.node->GetRate();
    if (mPlayerA) {
        mPlayerA->SetWeight(weightA);
        mPlayerA->SetRate(rate * frame.rateA);
        if (mPlayerB) {
            mPlayerB->SetWeight(weightB);
            mPlayerB->SetRate(rate * frame.rateB);
        }
    } else {
        StartPlayers(frame, weightA, weightB);
    }
    // A start can fail; mPlayerA is then still null and the next evaluation tries again.
    if (!mPlayerA) return;
    // Update goes first so that the phase and position set for a paused player stand when Report
    // reads them.
    mPlayerA->Update(frame.time);
    PlacePausedPlayer(frame);
}

// Turns the distance to mStart into a time: with start 3, position 5 and 400 ms needed for the 2
// between them, the players start 400 ms before now. If the node can give no finite time they
// start now. The sum is made in 64 bits and clamped, as it could overflow 32.
int32_t cAnimResourceSampler::PlayerStartTime(const sFrame& frame) const {
    if (mStart == 0.0f) return frame.node->GetStartTime();
    // A start behind the node's position lies in the past, so the players start where the
    // walk already is; one ahead lies in the future.
    const float ahead = mStart - frame.position;
    const int32_t span = frame.node->TimeForAmount(std::fabs(ahead));
    if (span == kAnimTimeMax || span == kAnimTimeMin) return frame.time;
    const int64_t start = ahead < 0.0f ? int64_t(frame.time) - span : int64_t(frame.time) + span;
    return int32_t(std::clamp<int64_t>(start, kAnimTimeMin, kAnimTimeMax));
}

void cAnimResourceSampler::StartPlayers(const sFrame& frame, float weightA, float weightB) {
    const int32_t typeA = mClipA->GetLocoType();
    const int32_t startTime = PlayerStartTime(frame);
    const float rate = frame.node->GetRate();
    const uint32_t loopsA = typeA == kIdleType ? kSamplerEndlessLoops : uint32_t(mCycleCount);
    mPlayerA = PlayClip(frame, mClipA, startTime, weightA, loopsA, rate * frame.rateA,
                        typeA == kSamplerStepFollowType ? 0.0f : mSampleOffset);
    // Paused because PlacePausedPlayer sets its phase from the position, and a running clock would
    // work against that.
    if (mPlayerA && SamplerIsPositioned(typeA)) {
        cKRAutoRef<cIAnimPlayerNode> player;
        if (mPlayerA->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid()) && player)
            player->SetPaused(true);
    }
    if (mClipB)
        mPlayerB = PlayClip(frame, mClipB, startTime, weightB, uint32_t(mCycleCount), rate * frame.rateB, mSampleOffset);
}

cKRAutoRef<cIAnimNode> cAnimResourceSampler::PlayClip(const sFrame& frame, cIAnimResource* clip, int32_t startTime,
                                                      float weight, uint32_t loops, float rate, float sampleOffset) {
    // The arguments carry just a pointer to it, and a static object stays valid after this call
    // returns.
    static const cKRRigidTransform kIdentity;
    sAnimPlayArgs args;
    args.queue = frame.queue;
    args.animation = clip;
    args.currentTime = frame.time;
    args.startTime = startTime;
    args.phase = mStartPhase;
    args.endPhase = mEndPhase;
    args.endMode = kSamplerEndModeOnce;
    args.priority = frame.node->GetPriority();
    args.weight = weight;
    args.mirrored = mMirrored;
    args.loopCount = loops;
    args.rate = rate;
    args.sampleOffset = sampleOffset;
    args.offsetTransform = &kIdentity;
    args.offsetObject = SamplerOwnerScene(frame.queue);
    args.eventTarget = frame.node->GetEventTarget();
    cKRAutoRef<cIAnimNode> player;
    PlayOnPlayerNode(player, args);
    return player;
}

// Sets the phase of a paused player from the position. A clip that is no cycle runs once from
// mStart to mEnd: between 2 and 6, position 3 is phase 0.25. A cycle counts strides from a phase
// origin: origin 10, stride 1.5 and position 14 give 2.667, so phase 0.667. During a speed change
// the whole transition length adds half a cycle to the phase it began with, and mPhaseOriginB has
// to agree with that or the phase jumps at the end.
void cAnimResourceSampler::PlacePausedPlayer(const sFrame& frame) {
    cKRAutoRef<cIAnimPlayerNode> player;
    if (!mPlayerA->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid()) || !player || !player->IsPaused() ||
        !(mEnd > mStart))
        return;
    const int32_t type = mClipA->GetLocoType();
    const float v = frame.position;
    float c = 0.0f;
    if (!SamplerIsCycle(type)) {
        c = SamplerClamp01((v - mStart) / (mEnd - mStart));
    } else {
        float u = 0.0f;
        if (frame.progress == 0.0f)
            u = SamplerRatio(v - mPhaseOriginA, mStrideA);
        else if (frame.progress == 1.0f)
            u = SamplerRatio(v - mPhaseOriginB, mStrideB);
        else
            u = SamplerRatio(v - mTransitionStart, mTransitionLength) * 0.5f +
                SamplerRatio(mTransitionStart - mPhaseOriginA, mStrideA);
        // Subtracting the floor keeps the phase positive before the origin as well: -0.25 becomes
        // 0.75.
        c = SamplerClamp01(u - std::floor(u));
    }
    float duration = mClipA->GetDuration();
    if (duration == 0.0f) duration = frame.cycleTime;
    mPlayerA->SetPhase(c);
    // When the rate is negative the position is mirrored but the phase is not: phase 0.25 of a
    // 1000 long clip is placed at 750.
    mPlayerA->SetPosition((frame.rateA * frame.node->GetRate() < 0.0f ? 1.0f - c : c) * duration);
}

void cAnimResourceSampler::Report(const sFrame& frame) {
    float phase = 0.0f;
    int32_t remaining = 0;
    if (mPlayerA) {
        phase = mPlayerA->GetPhase();
        remaining = mPlayerA->RemainingTime(true);
        mPlayerA->SetSyncMaster(nullptr);
        // Clip A leads and clip B follows it, so the pair keeps in step although the sampler
        // places just player A.
        if (mPlayerB && mClipA->GetLocoType() != kIdleType) mPlayerB->SetSyncMaster(mPlayerA);
        // Predicted once and then kept; from the next evaluation on, FadeWeights uses it for the
        // timed fade out.
        if (frame.immediate && mEndTime == kAnimTimeMin) mEndTime = mPlayerA->PredictEndTime(true);
    } else {
        phase = frame.timeNode->GetExternalPhase();
        remaining = frame.timeNode->GetExternalRemainingTime();
    }
    frame.timeNode->SetLocoValueA(frame.blend);
    frame.timeNode->SetExternalPhase(phase);
    // A silenced weight of -1 is reported as 0.
    frame.timeNode->SetExternalWeight(std::max(frame.weight, 0.0f));
    frame.timeNode->SetExternalRemainingTime(remaining);
}
