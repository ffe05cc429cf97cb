/*
 * Plays a clip against the animation clock. Update lets Advance move the position by elapsed time
 * times rate, or copy a sync master's phase, then takes the weight from the envelope and runs the
 * base update. Position is in clip milliseconds, while phase is a fraction that grows in the
 * direction of play, even at a negative rate. The prediction methods derive times from the same
 * phase, loop count and rate, and answer kAnimTimeMax when no end can be told.
 */
#include "animation/nodes/AnimPlayerNode.h"

#include "framework/files/KRStream.h"

#include <algorithm>
#include <cmath>

// Within a destructor the call resolves to this class's RemoveTargetNode, which shrinks both lists
// together. The owner is a plain pointer, so clearing it releases nothing.
cAnimPlayerNode::~cAnimPlayerNode() {
    while (!mTargetNodes.empty()) RemoveTargetNode(0);
    mOwnerNode = nullptr;
}

bool cAnimPlayerNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimPlayerNode::kIID) return KRAnswerInterface<cIAnimPlayerNode>(this, out);
    return cAnimNode::QueryInterface(iid, out);
}

bool cAnimPlayerNode::Read(cIKRIStream* stream) {
    uint32_t tag = 0, version = 0;
    return stream->ReadUint32(tag) && stream->ReadUint32(version) && cAnimNode::Read(stream);
}

bool cAnimPlayerNode::Write(cIKROStream* stream) {
    return stream->WriteUint32(kCLSID) && stream->WriteUint32(kVersion) && cAnimNode::Write(stream);
}

float cAnimPlayerNode::ClipDuration() const { return GetAnimation() ? GetAnimation()->GetDuration() : 0.0f; }

void cAnimPlayerNode::Update(int32_t time) {
    // A second call with the same time must not move the clip again, which matters for a master
    // that is updated both by its followers and on its own.
    if (time != GetCurrentTime()) {
        const int64_t sinceStart = AnimTimeDifference(time, GetStartTime());
        // Pausing stops the position but not the envelope, so a paused node can still fade.
        if (!mPaused) Advance(time, sinceStart);
        if (GetPlayback()) SetWeight(GetPlayback()->GetValueAt(float(sinceStart)));
    }
    // Runs after Advance, which needs the current time to still be that of the previous update.
    cAnimNode::Update(time);
}

void cAnimPlayerNode::Advance(int32_t time, int64_t sinceStart) {
    const float clip = ClipDuration();
    if (cIAnimNode* master = GetSyncMaster()) {
        // Brings the master to this time first, so the phase copied below is not one update old.
        master->Update(time);
        const cIAnimResource* masterClip = master->GetAnimation();
        // Scales the rate so both clips take equally long: a 1000 ms clip under a 2000 ms master
        // at rate 1 runs at 0.5.
        if (masterClip && masterClip->GetDuration() > 0.0f)
            SetRate(clip * master->GetRate() / masterClip->GetDuration());
        SetPhaseReached(master->GetPhase(), clip);
        return;
    }
    if (sinceStart < 0) return;
    // The first step counts from the start time, not the previous update: with start 1000 and a
    // first update at 1016, it moves 16 ms.
    const int32_t from = HasStarted() ? GetCurrentTime() : GetStartTime();
    const float elapsed = float(AnimTimeDifference(time, from));
    // A clip without length cannot be divided by, so it uses one loop per millisecond at rate 1: 5
    // loops become 2 after 3 ms. The negated test also catches NaN.
    if (!(clip > 0.0f)) {
        if (GetLoopCount() != kEndlessLoops)
            SetLoopCount(LoopsLeft(double(GetLoopCount()) - double(elapsed) * std::fabs(double(GetRate()))));
        SetPhase(1.0f);
        return;
    }
    SetPosition(GetPosition() + GetRate() * elapsed);
    if (IsLooping()) WrapLoops(clip);
    const float position = GetPosition();
    // Stays 1 when the position is at or past the end in the direction of play. At rate -1 in a
    // 2000 ms clip, position 500 gives 0.75.
    float b = 1.0f;
    if (GetRate() >= 0.0f && position < clip) b = position / clip;
    if (GetRate() < 0.0f && position > 0.0f) b = (clip - position) / clip;
    // The end phase applies to the last loop alone; earlier loops run through it. Snapping to it
    // makes ReachedEndPhase hold exactly and keeps the position from overshooting.
    if (IsLooping() || b < GetEndPhase() - kPhaseEpsilon)
        SetPhase(b);
    else
        SetPhaseReached(GetEndPhase(), clip);
}

void cAnimPlayerNode::SetPhaseReached(float b, float clipDuration) {
    SetPosition(GetRate() >= 0.0f ? clipDuration * b : clipDuration * (1.0f - b));
    SetPhase(b);
}

void cAnimPlayerNode::WrapLoops(float clipDuration) {
    // As adding (or subtracting) the clip's length once per loop would, counted directly.
    const double position = GetPosition();
    // Counted before the wrap, which loses the distance. In a 1000 ms clip, position 2500 uses 2
    // loops and -300 uses 1; landing exactly on the end uses none.
    double used = 0.0;
    if (position < 0.0)
        used = std::ceil(-position / clipDuration);
    else if (position > clipDuration)
        used = std::ceil((position - clipDuration) / clipDuration);
    SetPosition(WrapAnimPosition(GetPosition(), clipDuration));
    if (GetLoopCount() != kEndlessLoops) SetLoopCount(LoopsLeft(double(GetLoopCount()) - used));
}

float cAnimPlayerNode::WaitTime() const {
    const int64_t wait = AnimTimeDifference(GetStartTime(), GetCurrentTime());
    return wait > 0 ? float(wait) : 0.0f;
}

// Rate 0 would divide by zero in the predictions, and kAnimTimeMin means there is no current time
// to count from.
bool cAnimPlayerNode::Unpredictable() const { return GetRate() == 0.0f || GetCurrentTime() == kAnimTimeMin; }

int32_t cAnimPlayerNode::RemainingTime(bool currentLoopOnly) {
    if (GetEndTime() != kAnimTimeMax) return 0;
    if (Unpredictable() || (!currentLoopOnly && GetLoopCount() == kEndlessLoops)) return kAnimTimeMax;
    const double wait = WaitTime();
    if (!GetAnimation()) return AnimTimeNearest(wait);
    const double clip = ClipDuration();
    const double rate = std::fabs(double(GetRate()));
    if (currentLoopOnly) {
        // Loops before the last run to the clip's end. With 3 loops, a 1000 ms clip, phase 0.25
        // and rate 2, 375 ms remain in the current one.
        const double end = GetLoopCount() == 1 ? double(GetEndPhase()) : 1.0;
        const double t = clip * (end - double(GetPhase())) / rate;
        return t > 0.0 ? AnimTimeNearest(t + wait) : AnimTimeNearest(wait);
    }
    const double loops = double(GetLoopCount()) - 1.0;
    // Whole loops plus the phase still to go: 1000 ms, phase 0.25, end phase 0.5 and 3 loops give
    // 2250 ms at rate 1. A zero-length clip counts one millisecond per loop, matching Advance.
    const double t = clip == 0.0 ? loops : clip * ((double(GetEndPhase()) - double(GetPhase())) + loops);
    return t > 0.0 ? AnimTimeNearest(t / rate + wait) : AnimTimeNearest(wait);
}

int32_t cAnimPlayerNode::PredictEndTime(bool ignoreEndless) {
    if (GetEndTime() != kAnimTimeMax) return GetEndTime();
    if (Unpredictable() || (!ignoreEndless && GetLoopCount() == kEndlessLoops)) return kAnimTimeMax;
    if (!GetAnimation()) return GetStartTime();
    // ignoreEndless is passed on as currentLoopOnly, so it predicts the end of the current loop
    // for finite counts too. The sum is 64-bit because kAnimTimeMax plus a current time can exceed
    // 32 bits.
    const int64_t end = int64_t(RemainingTime(ignoreEndless)) + int64_t(GetCurrentTime());
    return int32_t(std::clamp<int64_t>(end, kAnimTimeMin, kAnimTimeMax));
}

// Clock time needed to play amount milliseconds of clip, wait included: 500 at rate 2 takes 250
// ms. A finite loop count caps the amount at what is left to play.
int32_t cAnimPlayerNode::TimeForAmount(float amount) {
    if (!(amount > 0.0f) || GetEndTime() != kAnimTimeMax) return 0;
    if (Unpredictable()) return kAnimTimeMax;
    const double wait = WaitTime();
    if (!GetAnimation()) return AnimTimeNearest(wait);
    const double loops = double(GetLoopCount()) + (double(GetEndPhase()) - double(GetPhase())) - 1.0;
    if (loops < 0.0) return 0;
    const double clip = ClipDuration();
    const double limit = clip > 0.0 ? clip * loops : loops;
    double wanted = amount;
    if (GetLoopCount() != kEndlessLoops) wanted = std::min(wanted, limit);
    return AnimTimeNearest(wait + wanted / std::fabs(double(GetRate())));
}

void cAnimPlayerNode::AddTargetNode(cIKRUnknown* node, const cKRRigidTransform* transform) {
    // Both lists share one index, so they must grow and shrink together.
    mTargetNodes.emplace_back(node);
    mTargetTransforms.push_back(transform ? *transform : cKRRigidTransform{});
}

void cAnimPlayerNode::RemoveTargetNode(int32_t index) {
    if (index < 0 || size_t(index) >= mTargetNodes.size()) return;
    mTargetTransforms.erase(mTargetTransforms.begin() + index);
    mTargetNodes.erase(mTargetNodes.begin() + index);
}

cIKRUnknown* cAnimPlayerNode::GetTargetNode(int32_t index) const {
    return index >= 0 && size_t(index) < mTargetNodes.size() ? mTargetNodes[size_t(index)].Get() : nullptr;
}

// Points into the vector, so adding or removing a target node can invalidate it.
const cKRRigidTransform* cAnimPlayerNode::GetTargetNodeTransform(int32_t index) const {
    return index >= 0 && size_t(index) < mTargetTransforms.size() ? &mTargetTransforms[size_t(index)] : nullptr;
}
