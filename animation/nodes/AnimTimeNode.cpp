/*
 * Moves an animation node along a path as time passes and predicts when it will end. An update to
 * a new time first sets position and phase, from a sync master or from speed and rate, then
 * weight, heading and path point, and runs the node base's update last; each step reads what the
 * earlier ones stored. The time queries work the same motion backwards, turning distance still to
 * go into milliseconds, with kAnimTimeMax standing for no known end. While turning in place the
 * node does not travel by its own speed, and its finish and remaining time come from the external
 * values.
 */
#include "animation/nodes/AnimTimeNode.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/ik/IAnimController.h"
#include "animation/nodes/AnimNodeEntryController.h"
#include "animation/nodes/IAnimLocoController.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/files/KRStream.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions within this of a path end count as at the end.
constexpr float kAnimTimeNodeEndMargin = 0.0001f;
// The wrap of the heading difference: 2 pi added while below -pi, then subtracted while
// above 0.95 pi (in this order, so -3.2831855 for 3.0 is kept).
constexpr float kAnimTimeNodeTwoPi = 6.2831855f;
constexpr float kAnimTimeNodeLowerTurn = -3.1415927f;
constexpr float kAnimTimeNodeUpperTurn = 2.984513f;

// The heading difference brought into the turn range as repeated adding and subtracting
// of 2 pi would, with the counts computed directly.
float AnimTimeNodeWrapTurn(float w) {
    // An infinite or NaN difference has no usable turn count, so it goes back unchanged.
    if (!std::isfinite(w)) return w;
    if (w < kAnimTimeNodeLowerTurn) {
        const double turns = std::ceil((double(kAnimTimeNodeLowerTurn) - double(w)) / double(kAnimTimeNodeTwoPi));
        w = turns <= 1.0 ? w + kAnimTimeNodeTwoPi : float(double(w) + turns * double(kAnimTimeNodeTwoPi));
    }
    if (w > kAnimTimeNodeUpperTurn) {
        // For 20.0 this gives ceil(17.015487 / 6.2831855) = 3 turns, leaving about 1.15. A single
        // turn is taken in float, as one plain subtraction would be; more turns go through double
        // to limit rounding.
        const double turns = std::ceil((double(w) - double(kAnimTimeNodeUpperTurn)) / double(kAnimTimeNodeTwoPi));
        w = turns <= 1.0 ? w - kAnimTimeNodeTwoPi : float(double(w) - turns * double(kAnimTimeNodeTwoPi));
    }
    return w;
}

// The locomotion controller the queue's locomotion request keeps for the node; null when
// there is none.
cKRAutoRef<cIAnimLocoController> AnimTimeNodeLocoController(cIAnimNode* node) {
    cKRAutoRef<cIAnimLocoController> controller;
    if (cKRAutoRef<cIAnimController> kept = AnimNodeEntryController<cIChoreoLocoRequest>(node))
        kept->QueryInterface(cIAnimLocoController::kIID, controller.ReceiveVoid());
    return controller;
}

}  // namespace

// The member initializer zeroes the whole array; only entry 0 starts at 1.
cAnimTimeNode::cAnimTimeNode() { mLocoParams[0] = 1.0f; }

// Releases the references in a fixed order, with the path last; left to the members, the speed
// profile would go first.
cAnimTimeNode::~cAnimTimeNode() {
    mAuxObject.Reset();
    SetLinkedObject(nullptr);
    mSpeedProfile.Reset();
    mPath.Reset();
}

bool cAnimTimeNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimTimeNode::kIID) return KRAnswerInterface<cIAnimTimeNode>(this, out);
    return cAnimNode::QueryInterface(iid, out);
}

// Write puts the class id and version ahead of the base record, so both must be consumed here
// before the base reads its part. A stream that ends within them fails before the base is touched.
bool cAnimTimeNode::Read(cIKRIStream* stream) {
    uint32_t tag = 0, version = 0;
    if (!stream->ReadUint32(tag) || !stream->ReadUint32(version)) {
        LogAnimRecordFailure("time node", "ends before its tag and version", 0);
        return false;
    }
    return cAnimNode::Read(stream);
}

bool cAnimTimeNode::Write(cIKROStream* stream) {
    return stream->WriteUint32(kCLSID) && stream->WriteUint32(kVersion) && cAnimNode::Write(stream);
}

// Travel and the time queries use the absolute speed, so direction comes from the sign of the rate
// alone; the signed value serves the getters and the blend-out advance.
void cAnimTimeNode::SetSpeed(float unitsPerMillisecond) {
    mSpeed = unitsPerMillisecond;
    mAbsoluteSpeed = std::fabs(unitsPerMillisecond);
}

void cAnimTimeNode::SetLocoParam(int32_t index, float value) {
    if (index >= 0 && index < kLocoParamCount) mLocoParams[index] = value;
}

float cAnimTimeNode::GetLocoParam(int32_t index) const {
    return index >= 0 && index < kLocoParamCount ? mLocoParams[index] : 0.0f;
}

void cAnimTimeNode::Update(int32_t time) {
    // Without a path there is nothing to travel: only the node base runs.
    if (time != GetCurrentTime() && mPath) {
        const float length = PathLength();
        // Negative before the start time: the node then does not travel by itself, but weight and
        // placement are still worked out.
        const float sinceStart = float(AnimTimeDifference(time, GetStartTime()));
        if (GetSyncMaster())
            FollowMaster(time, length);
        else if (sinceStart >= 0.0f)
            Travel(time, sinceStart, length);
        if (GetPlayback()) SetWeight(GetPlayback()->GetValueAt(sinceStart));
        Place(sinceStart, length);
    }
    cAnimNode::Update(time);
}

// The master is updated first so that its phase belongs to the same time. Scaling the rate by the
// path lengths makes both take equally long: at master rate 1, a path of 2 against a master path
// of 4 gets rate 0.5. A master that is not a time node passes on only its phase.
void cAnimTimeNode::FollowMaster(int32_t time, float length) {
    cIAnimNode* master = GetSyncMaster();
    master->Update(time);
    const float g = master->GetPhase();
    cKRAutoRef<cIAnimTimeNode> timeMaster;
    if (master->QueryInterface(cIAnimTimeNode::kIID, timeMaster.ReceiveVoid())) {
        SetSpeed(timeMaster->GetSpeed());
        cIAnimKeyedPointList* masterPath = timeMaster->GetPath();
        const float masterLength = masterPath ? masterPath->GetLength() : 0.0f;
        // A master without a path length gives no rate to scale by.
        if (mLocoState != kLocoTurnInPlace && masterLength > 0.0f)
            SetRate(master->GetRate() * length / masterLength);
    }
    // Uses the rate just set: at phase 0.25 on a length of 4 the position is 1 forwards and 3
    // backwards.
    SetPosition(GetRate() < 0.0f ? length * (1.0f - g) : length * g);
    SetPhase(g);
}

void cAnimTimeNode::Travel(int32_t time, float sinceStart, float length) {
    // The first step counts from the start time, so a node first updated late still covers the
    // whole stretch since its start.
    const int32_t from = HasStarted() ? GetCurrentTime() : GetStartTime();
    float distance = 0.0f;
    if (mSpeedProfile) {
        distance = mSpeedProfile->Integrate(float(AnimTimeDifference(from, GetStartTime())), sinceStart) * GetRate();
        // Keeps the stored speed in step with the profile, for readers such as a node following
        // this one.
        SetSpeed(mSpeedProfile->GetValueAt(sinceStart));
    } else {
        distance = float(AnimTimeDifference(time, from)) * mAbsoluteSpeed * GetRate();
    }
    // Comes after the speed is set, so a turn in place still reports its speed while position
    // stays put and phase is held at 0.
    if (mLocoState == kLocoTurnInPlace) {
        SetPhase(0.0f);
        return;
    }
    SetPosition(GetPosition() + distance);
    if (IsLooping() && length > 0.0f) WrapLoops(length);
    const float position = GetPosition();
    float b = 1.0f;
    // A path without length is travelled at once.
    if (length > 0.0f) {
        // Phase is the share already travelled, so it rises in both directions: position 1 of 4 is
        // 0.25 forwards and 0.75 backwards. Within the margin of the far end it stays 1.
        if (GetRate() < 0.0f) {
            if (position > kAnimTimeNodeEndMargin) b = (length - position) / length;
        } else if (position < length - kAnimTimeNodeEndMargin) {
            b = position / length;
        }
    }
    // Looping is asked again because WrapLoops may just have lowered the loop count. Position is
    // then pinned to the end phase, so a long step can't overshoot: end phase 0.5 on a length of 4
    // stops at 2.
    if (!IsLooping() && b >= GetEndPhase() - kPhaseEpsilon) {
        b = GetEndPhase();
        SetPosition(GetRate() < 0.0f ? length * (1.0f - b) : length * b);
    }
    SetPhase(b);
}

// Needs a length above 0, which Travel checks. Position 9.5 on a length of 4 uses ceil(5.5 / 4) =
// 2 loops; a position exactly on either end uses none. An endless count is left alone.
void cAnimTimeNode::WrapLoops(float length) {
    const double position = GetPosition();
    double used = 0.0;
    if (position < 0.0)
        used = std::ceil(-position / length);
    else if (position > length)
        used = std::ceil((position - length) / length);
    SetPosition(WrapAnimPosition(GetPosition(), length));
    if (GetLoopCount() != kEndlessLoops) SetLoopCount(LoopsLeft(double(GetLoopCount()) - used));
}

// Needs a path and the position and phase of this update. On a path with length the heading
// follows the path, except in the two step states, which keep the start heading. Without length
// the turn is spread evenly from start time to predicted end; with no known end the start heading
// stays and the final heading is not touched.
void cAnimTimeNode::Place(float sinceStart, float length) {
    mHeading = mStartHeading;
    if (length > 0.0f) {
        if (mLocoState != kLocoStepFollow && mLocoState != kLocoStep) mHeading = mPath->GetHeading(GetPosition());
        mFinalHeading = !IsLooping() && ReachedEndPhase() ? mEndHeading : mHeading;
    } else {
        const int32_t end = PredictEndTime(false);
        if (end != kAnimTimeMax) {
            // Wrapping avoids the long way round: from 0 to 4.0 the turn becomes about -2.28, so
            // the heading halfway is about -1.14.
            const float w = AnimTimeNodeWrapTurn(mEndHeading - mStartHeading);
            const float span = float(AnimTimeDifference(end, GetStartTime()));
            // An end at the start is reached at once.
            const float f = span > 0.0f ? std::clamp(sinceStart / span, 0.0f, 1.0f) : 1.0f;
            mHeading = mStartHeading + w * f;
            mFinalHeading = mHeading;
        }
    }
    Vector3f point;
    mPath->GetPosition(&point, GetPosition());
    GetOffsetTransform()->TransformPoint(point);
    mPathPosition = point;
}

bool cAnimTimeNode::BlendOutPathAdvance(float sinceStart, float sinceBlendOutStart, float* length,
                                        float* advance) const {
    if (!mPath) return false;
    *length = PathLength();
    // The answer is true but advance is left unwritten, so the caller must give it a value
    // beforehand.
    if (!(*length > 0.0f)) return true;
    if (mSpeedProfile && GetPlayback())
        *advance = mSpeedProfile->Integrate(GetPlayback()->GetBlendOutStartTime(), sinceStart);
    else
        *advance = mSpeed * sinceBlendOutStart;
    return true;
}

bool cAnimTimeNode::IsFinished() {
    // Travel holds the phase of a turn in place at 0, so the base's test could not see its
    // progress.
    if (mLocoState != kLocoTurnInPlace) return cAnimNode::IsFinished();
    // Turning in place: the external phase and weight stand for the node's own.
    if (GetState() == kFinished) return true;
    const bool reached = mExternalPhase >= GetEndPhase() - kPhaseEpsilon;
    if (!IsLooping()) {
        bool finished = false;
        switch (GetEndMode()) {
            case 2: finished = true; break;
            case 3: finished = reached; break;
            case 4: finished = HasStarted() && mExternalWeight <= kSilentWeight; break;
            case 5: finished = mExternalWeight <= kSilentWeight && reached; break;
            default: break;
        }
        if (finished) SetState(kFinished);
    }
    // A state that was finished on entry has already returned, so the end time is stamped only by
    // the call that finishes the node, and not before its first update.
    if (GetState() == kFinished && GetEndTime() == kAnimTimeMax && GetCurrentTime() != kAnimTimeMin)
        SetEndTime(GetCurrentTime());
    return GetState() == kFinished;
}

float cAnimTimeNode::WaitTime() const {
    const int64_t wait = AnimTimeDifference(GetStartTime(), GetCurrentTime());
    return wait > 0 ? float(wait) : 0.0f;
}

float cAnimTimeNode::ElapsedTime() const {
    const int64_t elapsed = AnimTimeDifference(GetCurrentTime(), GetStartTime());
    return elapsed > 0 ? float(elapsed) : 0.0f;
}

// Callers ask this before dividing by rate and speed and before measuring from the current time,
// which is kAnimTimeMin until the first update.
bool cAnimTimeNode::Unpredictable() const {
    return GetRate() == 0.0f || (!mSpeedProfile && mSpeed == 0.0f) || GetCurrentTime() == kAnimTimeMin;
}

int32_t cAnimTimeNode::RemainingTime(bool currentLoopOnly) {
    if (GetEndTime() != kAnimTimeMax) return 0;
    if (Unpredictable() || (!currentLoopOnly && GetLoopCount() == kEndlessLoops)) return kAnimTimeMax;
    const double wait = WaitTime(), elapsed = ElapsedTime();
    if (mLocoState == kLocoTurnInPlace) return mExternalRemainingTime;
    const double length = PathLength();
    const double rate = std::fabs(double(GetRate()));
    const double phase = GetPhase();
    // The last loop ends at the end phase, earlier ones at 1. Taking at least the current phase
    // keeps the distance left from going negative.
    const double g = std::max(GetLoopCount() == 1 ? double(GetEndPhase()) : 1.0, phase);
    double t = 0.0;
    if (mSpeedProfile) {
        const double total = mSpeedProfile->GetTotalDuration();
        t = total - elapsed;
        if (currentLoopOnly) {
            float reached = 0.0f;
            // The profile's integral does not include the rate, so the distance is divided by it.
            // Without a solution the profile's total duration stands.
            if (mSpeedProfile->SolveIntegral(float(elapsed), float(length * (g - phase) / rate), &reached))
                t = double(reached) - elapsed;
        }
    } else if (!currentLoopOnly) {
        const double loops = double(GetLoopCount()) - 1.0;
        // With length 4, phase 0.25, end phase 1, 3 loops, rate 1 and speed 0.002, this is 4 x
        // (0.75 + 2) / 0.002 = 5500 ms; the current loop alone would take 1500.
        t = length * ((double(GetEndPhase()) - phase) + loops) / (rate * double(mAbsoluteSpeed));
        if (!(t > 0.0)) return AnimTimeNearest(wait);
    } else {
        t = length * (g - phase) / (rate * double(mAbsoluteSpeed));
    }
    return AnimTimeNearest(t + wait);
}

int32_t cAnimTimeNode::PredictEndTime(bool ignoreEndless) {
    if (GetEndTime() != kAnimTimeMax) return GetEndTime();
    if (Unpredictable() || (!ignoreEndless && GetLoopCount() == kEndlessLoops)) return kAnimTimeMax;
    int64_t remaining = 0;
    if (mLocoState == kLocoTurnInPlace) {
        // Must be caught before the sum: added to a negative current time, kAnimTimeMax would look
        // like a real end.
        if (mExternalRemainingTime == kAnimTimeMax) return kAnimTimeMax;
        remaining = mExternalRemainingTime;
    } else {
        // The flag goes on as currentLoopOnly, so when it is set the answer is the end of the
        // current loop.
        remaining = RemainingTime(ignoreEndless);
        if (remaining == kAnimTimeMax) return kAnimTimeMax;
    }
    return int32_t(std::clamp<int64_t>(remaining + GetCurrentTime(), kAnimTimeMin, kAnimTimeMax));
}

int32_t cAnimTimeNode::TimeForAmount(float amount) {
    if (!(amount > 0.0f) || GetEndTime() != kAnimTimeMax) return 0;
    if (Unpredictable()) return kAnimTimeMax;
    if (mLocoState == kLocoTurnInPlace) return RemainingTime(false);
    const double wait = WaitTime();
    if (!mPath) return AnimTimeNearest(wait);
    const double length = PathLength();
    // Phase left over all remaining loops, made a distance below when the path has length.
    double v = (double(GetEndPhase()) - double(GetPhase())) + double(GetLoopCount()) - 1.0;
    if (v < 0.0) v = 0.0;
    if (length > 0.0) v *= length;
    double wanted = amount;
    // Caps the amount just past what is left: with 3 units to go, 10 becomes 3.01, or 1505 ms at
    // speed 0.002 and rate 1.
    if (GetLoopCount() != kEndlessLoops) wanted = std::min(wanted, v + 0.01);
    const double rate = std::fabs(double(GetRate()));
    double f = 0.0;
    if (mSpeedProfile) {
        const double elapsed = ElapsedTime();
        float reached = 0.0f;
        const bool solved = mSpeedProfile->SolveIntegral(float(elapsed), float(wanted / rate), &reached);
        f = (solved ? double(reached) : double(mSpeedProfile->GetTotalDuration())) - elapsed;
    } else {
        f = wanted / (rate * double(mAbsoluteSpeed));
    }
    return AnimTimeNearest(f + wait);
}

void cAnimTimeNode::Stop() {
    cAnimNode::Stop();
    if (cKRAutoRef<cIAnimLocoController> controller = AnimTimeNodeLocoController(this)) controller->AbortWalk();
}

void cAnimTimeNode::StartLocomotion(int32_t time, int32_t atOnce, int32_t thenIdle) {
    SetLoopCount(1);
    if (HasStarted() && GetWeight() > kSilentWeight) {
        if (cKRAutoRef<cIAnimLocoController> controller = AnimTimeNodeLocoController(this))
            controller->StopWalk(atOnce != 0, thenIdle != 0);
        // The state is passed back unchanged, so the node is not finished here and the walk can
        // play out under its controller.
        AdvanceState(time, GetState(), false);
        return;
    }
    SetWeight(kSilentWeight);
    // With the envelope still in place, the next update would overwrite the silent weight.
    SetPlayback(nullptr);
    mSpeedProfile.Reset();
    AdvanceState(time, kFinished, false);
}
