/*
 * Runs a walk that is laid out as a list of resource samplers, and holds the clip lookup and
 * distance blending used to lay it out. Update advances the host node first, then evaluates the
 * samplers against it and clears those that have faded out or whose node has finished. Extra
 * samplers point at a parent sampler through SetPredecessor; StopSamplers clears the parents and
 * breaks these links before it lets the list go. AddSampler and AddExtraSamplers fill the list,
 * and ReconcileSamplers has to run after them, because it settles finish flags and parents over
 * the whole list.
 */
#include "animation/controllers/AnimLocoController.h"

#include "animation/channels/IAnimNode.h"
#include "animation/controllers/AnimLocoAngles.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRCOM.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kLocoSamplerCLSID = 0xaac27e64;
constexpr int32_t kLocoLastCycleType = 20;
constexpr int32_t kLocoEndMode = 2;

// Judged by clip A alone. Without a sampler or a clip A the type is 0, which counts neither as a
// step nor as a cycle.
int32_t LocoControllerType(cIAnimResourceSampler* sampler) {
    cIAnimResource* clip = sampler ? sampler->GetClipA() : nullptr;
    return clip ? clip->GetLocoType() : 0;
}

bool LocoControllerIsStep(int32_t type) {
    return type == cAnimLocoController::kStepType || type == cAnimLocoController::kStepFollowType;
}

bool LocoControllerIsCycle(int32_t type) {
    return type >= cAnimLocoController::kFirstCycleType && type <= kLocoLastCycleType;
}

}  // namespace

// The class has two interface bases, so the cast names the one through which the new object is
// handed out.
cIKRUnknown* cAnimLocoController::Create() { return static_cast<cIAnimController*>(new cAnimLocoController); }

cAnimLocoController::~cAnimLocoController() {
    StopSamplers();
    ClearGaits();
    mSelector.Reset();
}

bool cAnimLocoController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimLocoController::kIID) return KRAnswerInterface<cIAnimLocoController>(this, out);
    return cAnimControllerBase::QueryInterface(iid, out);
}

cIAnimTimeNode* cAnimLocoController::HostTimeNode() {
    cIAnimNode* host = GetHost();
    cKRAutoRef<cIAnimTimeNode> node;
    if (!host || !host->QueryInterface(cIAnimTimeNode::kIID, node.ReceiveVoid())) return nullptr;
    // The host keeps the node alive; the controller does not count it.
    return node.Get();
}

void cAnimLocoController::Update(int32_t time) {
    // A repeated call with the same time does nothing, so the samplers are not evaluated twice for
    // one time.
    if (time == mLastUpdate) return;
    mLastUpdate = time;
    cIAnimNode* node = GetHost();
    if (!node || !HostTimeNode()) return;
    // The node moves first; the samplers below are then evaluated against its new state.
    node->Update(time);
    cIChoreoQueue* queue = GetOwnerEntry() ? GetOwnerEntry()->GetQueue() : nullptr;
    ++mEvaluations;
    bool anyFinished = false;
    // Samplers may start players that the queue takes in below; the list itself stays.
    const std::vector<cKRAutoRef<cIAnimResourceSampler>> samplers = mSamplers;
    // The compound or does not short-circuit, so the remaining samplers are still evaluated after
    // one has answered true.
    for (const auto& sampler : samplers) anyFinished |= sampler->Evaluate(time, queue, node);
    if (anyFinished && queue) queue->Update(time, 0, true, false, 2);
    const bool finished = node->IsFinished();
    bool active = false;
    for (const auto& sampler : samplers) {
        // A sampler with a predecessor is not cleared here even when faded or finished, and it
        // keeps the controller active while it holds a clip.
        if ((sampler->GetFadeWeight() < 0.0f || finished) && !sampler->GetPredecessor())
            sampler->Clear();
        else if (sampler->GetClipA() || sampler->GetClipB())
            active = true;
    }
    // Also reached with an empty list, for example after AbortWalk.
    if (!active) {
        node->SetEndMode(kLocoEndMode);
        node->IsFinished();
    }
}

void cAnimLocoController::ShiftTimes(int32_t delta) {
    // The last time moves with the samplers, so the comparison at the top of Update still holds in
    // the shifted time base.
    mLastUpdate = ShiftAnimTime(mLastUpdate, delta, kAnimTimeMin);
    for (auto& sampler : mSamplers) sampler->ShiftTimes(delta);
}

void cAnimLocoController::Flush(bool final) {
    cAnimControllerBase::Flush(final);
    StopSamplers();
    ClearGaits();
    // AbortWalk keeps the clip table, while a flush drops it; PlanInputs fetches it again for the
    // next plan.
    mSelector.Reset();
}

void cAnimLocoController::AbortWalk() {
    StopSamplers();
    ClearGaits();
}

void cAnimLocoController::StopSamplers() {
    // Counts down from the newest sampler. Testing before the decrement keeps the unsigned index
    // valid for an empty list too.
    for (size_t i = mSamplers.size(); i-- > 0;)
        if (!mSamplers[i]->GetPredecessor()) mSamplers[i]->Clear();
    // Dependents point at their parents uncounted: unlink before any of them goes.
    for (auto& sampler : mSamplers) sampler->SetPredecessor(nullptr);
    mSamplers.clear();
}

void cAnimLocoController::ClearGaits() {
    for (int32_t i = 0; i < kGaitCount; ++i) {
        mGaitWeights[i] = 0.0f;
        mGaitExtraClips[i].Reset();
    }
}

float cAnimLocoController::FindTransitionClips(float scale, int32_t type, float turn, float phase, sTransition& out) {
    // The wrapped turn in units of kLocoTurnStep is the answer when there is no table.
    // FindTurnMatch gets its address and may replace it.
    float quantized = float(QuantizeLocoTurn(WrapLocoAngle(turn))) * kLocoTurnStep;
    out.clipB = nullptr;
    bool mirrored = out.mirrored;
    const int32_t c = mSelector ? mSelector->FindTurnMatch(type, turn, phase, &quantized, &mirrored, -1) : -1;
    if (c < 0) {
        out.clipA = nullptr;
        return quantized;
    }
    out.mirrored = mirrored;
    out.clipA = mSelector->GetClip(c);
    out.value = mSelector->GetValue(c);
    // Both distances start equal, so callers can use distanceB as the second distance without
    // testing clipB.
    out.distanceA = out.distanceB = out.clipA->GetTravelDistance() * scale;
    bool ignored = false;
    // Searching on from c finds the second clip. Its mirror flag is dropped: the pair is mirrored
    // as the first clip is.
    const int32_t second = mSelector->FindTurnMatch(type, turn, phase, &quantized, &ignored, c);
    if (second >= 0) {
        out.clipB = mSelector->GetClip(second);
        out.distanceB = out.clipB->GetTravelDistance() * scale;
    }
    return quantized;
}

// Finds the clip mix that travels the distance, then places its match speed between low and high
// as a fraction, 1 at low and 0 at high. With travels 1 and 2, speeds 1 and 3 and distance 1.25, g
// is 0.75 and m is 1.5; between 1 and 2 that answers 0.5. Values out of range are refused, not
// clamped.
bool cAnimLocoController::MatchFraction(cIAnimResource* a, cIAnimResource* b, float distance, float low, float high,
                                        float* fraction) {
    if (!a || !b || !(low < high)) return false;
    const float dA = a->GetTravelDistance(), dB = b->GetTravelDistance();
    if (!(dB > dA)) return false;
    const float g = (dB - distance) / (dB - dA);
    if (!(g >= 0.0f && g <= 1.0f)) return false;
    const float m = g * a->GetMatchSpeed() + (1.0f - g) * b->GetMatchSpeed();
    if (!(m >= low && m <= high)) return false;
    if (fraction) *fraction = (high - m) / (high - low);
    return true;
}

// On true, distanceA is the travel at speed low and distanceB the travel at speed high. Clips with
// speeds 1 and 3 and travels 1 and 2 give 1.25 and 1.5 for low 1.5 and high 2. On false the
// outputs are no distances, and distanceB may be left unwritten.
bool cAnimLocoController::BlendTransitionDistances(cIAnimResource* a, cIAnimResource* b, float low, float high,
                                                   float* distanceA, float* distanceB) {
    if (!a) {
        *distanceA = *distanceB = 0.0f;
        return false;
    }
    const float sA = a->GetMatchSpeed();
    *distanceA = sA;
    if (!(sA > 0.0f) || !b) {
        *distanceB = sA;
        return false;
    }
    const float sB = b->GetMatchSpeed();
    if (sA >= sB) return false;
    const float h = std::clamp((sB - low) / (sB - sA), 0.0f, 1.0f);
    const float k = std::clamp((sB - high) / (sB - sA), 0.0f, 1.0f);
    const float dA = a->GetTravelDistance(), dB = b->GetTravelDistance();
    *distanceA = dB * (1.0f - h) + dA * h;
    *distanceB = dB * (1.0f - k) + dA * k;
    return true;
}

// The fraction is clip a's share: speeds 1 and 3 with value 2.5 give 0.25. Without a usable pair
// it is 1, so a plays alone.
bool cAnimLocoController::BlendFraction(cIAnimResource* a, cIAnimResource* b, float value, float* fraction) {
    const float sA = a ? a->GetMatchSpeed() : 0.0f;
    if (a && sA > 0.0f && b && b->GetMatchSpeed() > sA) {
        const float sB = b->GetMatchSpeed();
        *fraction = std::isnan(value) ? 1.0f : std::clamp((sB - value) / (sB - sA), 0.0f, 1.0f);
        return true;
    }
    *fraction = 1.0f;
    return false;
}

cIAnimResourceSampler* cAnimLocoController::AddSampler(cIAnimResource* clipA, cIAnimResource* clipB,
                                                       const sSamplerArgs& args) {
    cKRAutoRef<cIAnimResourceSampler> sampler;
    // On failure nothing joins the list and the caller gets null, which AddExtraSamplers accepts
    // as a parent and passes on.
    if (!KRCreateInstance(kLocoSamplerCLSID, sampler.Receive()) || !sampler) return nullptr;
    sampler->SetClipA(clipA);
    sampler->SetClipB(clipB);
    // Copied at this moment, so PlanSpeeds has to settle the fade length before PlanSamplers adds
    // the walk's samplers.
    sampler->SetFadeLength(mFadeLength);
    sampler->SetStart(args.start);
    sampler->SetEnd(args.end);
    sampler->SetStartPhase(args.startPhase);
    sampler->SetEndPhase(args.endPhase);
    sampler->SetCycleCount(args.cycleCount);
    sampler->SetClipAShare(args.clipAShare);
    sampler->SetClipBShare(args.clipBShare);
    sampler->SetWeight(args.weight);
    sampler->SetStrideA(args.strideA);
    sampler->SetStrideB(args.strideB);
    sampler->SetTransitionStart(args.transitionStart);
    sampler->SetPhaseOriginA(args.phaseOriginA);
    sampler->SetPhaseOriginB(args.phaseOriginB);
    sampler->SetMirrored(args.mirrored);
    sampler->SetMayFinish(args.mayFinish);
    sampler->SetTransitionLength(args.transitionLength);
    sampler->SetStartSpeed(args.startSpeed);
    sampler->SetEndSpeed(args.endSpeed);
    sampler->SetDecelerationTime(args.decelerationTime);
    mSamplers.push_back(sampler);
    // The list holds the reference; the returned pointer is uncounted and must not be used after
    // StopSamplers.
    return sampler.Get();
}

cIAnimResourceSampler* cAnimLocoController::AddExtraSamplers(cIAnimResourceSampler* parent, float start, float end) {
    if (!parent) return parent;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        // The negated comparison also skips a weight that is not a number.
        if (!(mGaitWeights[i] > 0.0f) || !mGaitExtraClips[i]) continue;
        sSamplerArgs args;
        args.start = start;
        args.end = end;
        args.cycleCount = -1;
        args.weight = mGaitWeights[i];
        if (cIAnimResourceSampler* extra = AddSampler(mGaitExtraClips[i], nullptr, args))
            extra->SetPredecessor(parent);
    }
    return parent;
}

// Going back from the newest parentless sampler, marks samplers as allowed to finish up to and
// including the first that is no step. After a full walk that is the stop sampler alone; after two
// blended steps both are marked.
void cAnimLocoController::ReconcileSamplers(bool preferGait) {
    bool steps = true;
    float greatest = 0.0f;
    cIAnimResourceSampler* gait = nullptr;
    for (size_t i = mSamplers.size(); i-- > 0;) {
        cIAnimResourceSampler* sampler = mSamplers[i];
        if (sampler->GetPredecessor()) continue;
        const int32_t type = LocoControllerType(sampler);
        if (steps) {
            sampler->SetMayFinish(true);
            greatest = std::max(greatest, sampler->GetWeight());
            steps = LocoControllerIsStep(type);
        }
        // Overwritten on the way back, so the earliest cycle sampler in the list wins.
        if (preferGait && LocoControllerIsCycle(type)) gait = sampler;
    }
    // Only the heaviest keep the mark: of two steps weighing 0.7 and 0.3 the second loses it,
    // while equal weights both keep it.
    for (auto& sampler : mSamplers)
        if (sampler->GetMayFinish() && sampler->GetWeight() < greatest) sampler->SetMayFinish(false);
    if (!gait) return;
    for (auto& sampler : mSamplers)
        if (sampler->GetPredecessor() && sampler.Get() != gait) sampler->SetPredecessor(gait);
}
