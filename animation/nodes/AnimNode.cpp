/*
 * Runs one animation entry along a timeline and saves its state. Update is the heart: it starts
 * the node, schedules the blend-out, records the time and closes the end time once the node is
 * done. States only move forward in the paths here, and an end time of kAnimTimeMax means the end
 * is still open. AdvanceState lets a caller push the state and, on request, run Update and the
 * entry's controller at once.
 */
#include "animation/nodes/AnimNode.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/nodes/AnimNodeEntryController.h"
#include "animation/time/AnimPlayback.h"
#include "framework/files/KRStream.h"

namespace {

// The node's persisted scalars, read whole before any is stored.
struct sNodePart {
    int32_t state = 0, stateSet = 0, startTime = 0, endTime = 0;
    float phase = 0, endPhase = 0;
    int32_t endMode = 0, priority = 0;
    float weight = 0;
    int32_t playbackPresent = 0, mirrored = 0;
    uint32_t loopCount = 0;
    float rate = 0, sampleOffset = 0;
    // In record order: the offset transform, then B, then C.
    cKRRigidTransform transforms[3];
    int32_t currentTime = 0, started = 0, blendOutScheduled = 0, blendOutStartTime = 0;
    float blendOutPosition = 0;
    int32_t auxFlag = 0;
    float position = 0;
};

bool ReadTransform(cIKRIStream* stream, cKRRigidTransform& out) {
    // Has to be read even so, or the values after it would shift by one float.
    float scale = 0.0f;  // written as 1, not kept
    return stream->ReadFloat(out.translation.x) && stream->ReadFloat(out.translation.y) &&
           stream->ReadFloat(out.translation.z) && stream->ReadFloat(out.rotation.x) &&
           stream->ReadFloat(out.rotation.y) && stream->ReadFloat(out.rotation.z) &&
           stream->ReadFloat(out.rotation.w) && stream->ReadFloat(scale);
}

bool WriteTransform(cIKROStream* stream, const cKRRigidTransform& t) {
    return stream->WriteFloat(t.translation.x) && stream->WriteFloat(t.translation.y) &&
           stream->WriteFloat(t.translation.z) && stream->WriteFloat(t.rotation.x) && stream->WriteFloat(t.rotation.y) &&
           stream->WriteFloat(t.rotation.z) && stream->WriteFloat(t.rotation.w) && stream->WriteFloat(1.0f);
}

// Stops at the playback flag because the playback's own record, if present, sits between head and
// tail. Tag and version are read past, not compared.
bool ReadHead(cIKRIStream* s, sNodePart& p) {
    uint32_t tag = 0, version = 0;
    return s->ReadUint32(tag) && s->ReadUint32(version) && s->ReadInt32(p.state) && s->ReadInt32(p.stateSet) &&
           s->ReadInt32(p.startTime) && s->ReadInt32(p.endTime) && s->ReadFloat(p.phase) &&
           s->ReadFloat(p.endPhase) && s->ReadInt32(p.endMode) && s->ReadInt32(p.priority) &&
           s->ReadFloat(p.weight) && s->ReadInt32(p.playbackPresent);
}

bool ReadTail(cIKRIStream* s, sNodePart& p) {
    return s->ReadInt32(p.mirrored) && s->ReadUint32(p.loopCount) && s->ReadFloat(p.rate) &&
           s->ReadFloat(p.sampleOffset) && ReadTransform(s, p.transforms[0]) && ReadTransform(s, p.transforms[1]) &&
           ReadTransform(s, p.transforms[2]) && s->ReadInt32(p.currentTime) && s->ReadInt32(p.started) &&
           s->ReadInt32(p.blendOutScheduled) && s->ReadInt32(p.blendOutStartTime) &&
           s->ReadFloat(p.blendOutPosition) && s->ReadInt32(p.auxFlag) && s->ReadFloat(p.position);
}

}  // namespace

bool cAnimNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimNode::kIID) return KRAnswerInterface<cIAnimNode>(this, out);
    return false;
}

bool cAnimNode::Read(cIKRIStream* stream) {
    sNodePart part;
    cKRAutoRef<cIAnimPlayback> playback;
    if (!ReadHead(stream, part)) {
        LogAnimRecordFailure("animation node", "ends before its playback", 0);
        return false;
    }
    if (part.playbackPresent != 0) {
        playback = cKRAutoRef<cIAnimPlayback>(static_cast<cIAnimPlayback*>(cAnimPlayback::Create()));
        // Nothing has been stored in the node yet, so a failure here or in the tail leaves its
        // fields unchanged.
        if (!playback->Read(stream)) return false;
    }
    if (!ReadTail(stream, part)) {
        LogAnimRecordFailure("animation node", "ends before its position", 0);
        return false;
    }
    mState = part.state;
    mStateSet = part.stateSet != 0;
    mStartTime = part.startTime;
    mEndTime = part.endTime;
    mPhase = part.phase;
    mEndPhase = part.endPhase;
    mEndMode = part.endMode;
    mPriority = part.priority;
    mWeight = part.weight;
    // A record without a playback leaves the current one in place.
    if (playback) mPlayback = playback;
    mMirrored = part.mirrored != 0;
    mLoopCount = part.loopCount;
    mRate = part.rate;
    mSampleOffset = part.sampleOffset;
    mOffsetTransform = part.transforms[0];
    mTransformB = part.transforms[1];
    mTransformC = part.transforms[2];
    mCurrentTime = part.currentTime;
    mStarted = part.started != 0;
    mBlendOutScheduled = part.blendOutScheduled != 0;
    mBlendOutStartTime = part.blendOutStartTime;
    mBlendOutPosition = part.blendOutPosition;
    mAuxFlag = part.auxFlag != 0;
    mPosition = part.position;
    return true;
}

bool cAnimNode::Write(cIKROStream* s) {
    if (!s->WriteUint32(kPartTag) || !s->WriteUint32(kPartVersion) || !s->WriteInt32(mState) ||
        !s->WriteInt32(mStateSet ? 1 : 0) || !s->WriteInt32(mStartTime) || !s->WriteInt32(mEndTime) ||
        !s->WriteFloat(mPhase) || !s->WriteFloat(mEndPhase) || !s->WriteInt32(mEndMode) ||
        !s->WriteInt32(mPriority) || !s->WriteFloat(mWeight) || !s->WriteInt32(mPlayback ? 1 : 0))
        return false;
    // The flag just written tells Read whether this part follows, so the two have to agree.
    if (mPlayback && !mPlayback->Write(s)) return false;
    return s->WriteInt32(mMirrored ? 1 : 0) && s->WriteUint32(mLoopCount) && s->WriteFloat(mRate) &&
           s->WriteFloat(mSampleOffset) && WriteTransform(s, mOffsetTransform) && WriteTransform(s, mTransformB) &&
           WriteTransform(s, mTransformC) && s->WriteInt32(mCurrentTime) && s->WriteInt32(mStarted ? 1 : 0) &&
           s->WriteInt32(mBlendOutScheduled ? 1 : 0) && s->WriteInt32(mBlendOutStartTime) &&
           s->WriteFloat(mBlendOutPosition) && s->WriteInt32(mAuxFlag ? 1 : 0) && s->WriteFloat(mPosition);
}

void cAnimNode::Update(int32_t time) {
    if (time >= mStartTime) {
        if (!mStarted) {
            mStarted = true;
            // Only a waiting node starts playing; one that AdvanceState has already moved on keeps
            // its state.
            if (mState == kWaiting) SetState(kPlaying);
        }
        if (!mBlendOutScheduled) DetectBlendOut(time);
    }
    // Set before the end test, because IsFinished may close the node with mCurrentTime. Times
    // before the start are recorded too, but neither start the node nor schedule a blend-out.
    mCurrentTime = time;
    // Only an open end is closed, so later updates do not move it. A non-looping node at its end
    // phase skips the IsFinished call here, and its state is then left alone.
    if (((ReachedEndPhase() && !IsLooping()) || IsFinished()) && mEndTime == kAnimTimeMax) SetEndTime(time);
}

void cAnimNode::DetectBlendOut(int32_t time) {
    if (!mPlayback) return;
    const float blendOut = mPlayback->GetBlendOutDuration();
    // A duration of zero or kAnimEndless means there is no blend-out to schedule.
    if (!(blendOut > 0.0f) || blendOut == kAnimEndless) return;
    // How far this update has overshot the moment the blend-out was due. With start 1000,
    // blend-out at 400 and time 1450, f is 450 - 400 = 50.
    const float f = float(AnimTimeDifference(time, mStartTime)) - mPlayback->GetBlendOutStartTime();
    if (!(f >= 0.0f)) return;
    // Dates the blend-out back to when it was due, 1400 in that example, so the result does not
    // depend on how often Update runs. The sum is done in double, as a float cannot hold every
    // whole number above 16,777,216.
    const int32_t start = AnimTimeFromFloat(double(time) - double(f));
    // The node ends before it could blend out, so nothing is scheduled and the next update tests
    // again.
    if (start >= mEndTime) return;
    mBlendOutScheduled = true;
    if (mState < kBlendingOut) SetState(kBlendingOut);
    mBlendOutStartTime = start;
    float advance = 0.0f, length = 0.0f;
    if (mAnimation) {
        length = mAnimation->GetDuration();
        if (length > 0.0f) advance = f;
    } else {
        // Without a single animation, the path supplies both the length to wrap by and the
        // advance.
        BlendOutPathAdvance(float(AnimTimeDifference(time, mStartTime)), f, &length, &advance);
    }
    // Steps the position back by the overshoot: at rate 1, position 450 with f = 50 gives 400. The
    // result can fall below zero, hence the wrapping.
    mBlendOutPosition = WrapAnimPosition(mPosition - advance * mRate, length);
}

void cAnimNode::ShiftTimes(int32_t delta) {
    // The last argument is the limit that serves as the field's unset mark: IsFinished tests
    // mCurrentTime against kAnimTimeMin, and Update tests mEndTime against kAnimTimeMax.
    mStartTime = ShiftAnimTime(mStartTime, delta, kAnimTimeMin);
    mCurrentTime = ShiftAnimTime(mCurrentTime, delta, kAnimTimeMin);
    mEndTime = ShiftAnimTime(mEndTime, delta, kAnimTimeMax);
    mBlendOutStartTime = ShiftAnimTime(mBlendOutStartTime, delta, kAnimTimeMax);
}

// Silences the node and drops its playback, after which DetectBlendOut returns at once. State and
// end time stay as they are.
void cAnimNode::Stop() {
    mStopped = true;
    mWeight = 0.0f;
    mPlayback.Reset();
}

void cAnimNode::AdvanceState(int32_t time, int32_t state, bool notify) {
    mStateSet = true;
    // An equal or earlier state is ignored, though mStateSet is raised all the same. Finishing
    // this way sets the end time even if one was already set.
    if (state > mState) {
        SetState(state);
        if (state == kFinished) SetEndTime(time);
    }
    if (notify) UpdateAndNotify(time);
}

void cAnimNode::UpdateAndNotify(int32_t time) {
    // The node comes first, so the controller's update sees its new state and time. An entry
    // without a controller is simply skipped.
    Update(time);
    if (cKRAutoRef<cIAnimController> controller = AnimNodeEntryController<cIChoreoEntryEvents>(this))
        controller->Update(time);
}

void cAnimNode::SetOffsetTransform(const cKRRigidTransform& transform, cIKRUnknown* object) {
    mOffsetTransform = transform;
    // The object is not part of the record; Read restores the transform alone.
    mOffsetObject = object;
}

// More than a query: it can move the node to kFinished and close its end time. Once finished, it
// answers true at once.
bool cAnimNode::IsFinished() {
    if (mState == kFinished) return true;
    if (!IsLooping()) {
        bool finished = false;
        switch (mEndMode) {
            case 2: finished = true; break;
            case 3: finished = ReachedEndPhase(); break;
            // Needs mStarted, so a node that is still silent before its start does not count as
            // faded out.
            case 4: finished = mStarted && mWeight <= kSilentWeight; break;
            case 5: finished = mWeight <= kSilentWeight && ReachedEndPhase(); break;
            default: break;
        }
        if (finished) SetState(kFinished);
    }
    // Reached only by the call that finishes the node. A current time of kAnimTimeMin means no
    // update has set one yet, so the end stays open.
    if (mState == kFinished && mEndTime == kAnimTimeMax && mCurrentTime != kAnimTimeMin) SetEndTime(mCurrentTime);
    return mState == kFinished;
}
