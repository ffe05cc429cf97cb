/*
 * Update advances the host node, then compares its position with the one kept from the previous
 * update and lists the event keys in between. A clip node goes through StartIndex and one of two
 * walks, which also place the synthetic keys; a time node takes a shorter, forward path over the
 * keys of its aux object. Send delivers the newly listed keys and cuts them off the list, and
 * Finish stores the time and loop count for the next update. Send still reads the old time, so
 * Finish has to come after it.
 */
#include "animation/controllers/AnimEventController.h"

#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/channels/IAnimNode.h"
#include "animation/controllers/IAnimEventHandler.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/resources/IAnimResource.h"

#include <algorithm>
#include <climits>

namespace {

cKRAutoRef<cIEventKey> AnimEventControllerKey(float time, int32_t id) {
    cKRAutoRef<cIEventKey> key;
    cEventKey::Create()->QueryInterface(cIEventKey::kIID, key.ReceiveVoid());
    key->SetTime(time);
    key->SetEventId(id);
    return key;
}

// Elapsed milliseconds since the previous update (since the start before any), saturated.
int32_t AnimEventControllerElapsed(int32_t time, int32_t lastTime, int32_t startTime) {
    const int64_t elapsed = AnimTimeDifference(time, lastTime == kAnimTimeMin ? startTime : lastTime);
    return int32_t(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

}  // namespace

cIKRUnknown* cAnimEventController::Create() { return static_cast<cIAnimController*>(new cAnimEventController); }

cAnimEventController::cAnimEventController() {
    // This channel stands in for a clip that has none, so the walks need no null check and can
    // still add the synthetic keys.
    cEventChannel::Create()->QueryInterface(cIEventChannel::kIID, mEventChannel.ReceiveVoid());
    mFinishKey = AnimEventControllerKey(0.0f, kFinishEventId);
    mEndKey = AnimEventControllerKey(0.0f, kEndEventId);
    mBlendOutKey = AnimEventControllerKey(kAnimEndless, kBlendOutEventId);
    mStateKey = AnimEventControllerKey(0.0f, kStateEventId);
}

cAnimEventController::~cAnimEventController() {
    mStateKey.Reset();
    mBlendOutKey.Reset();
    mEndKey.Reset();
    mFinishKey.Reset();
    mEventChannel.Reset();
}

bool cAnimEventController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimEventController::kIID) return KRAnswerInterface<cIAnimEventController>(this, out);
    return cAnimControllerBase::QueryInterface(iid, out);
}

void cAnimEventController::ShiftTimes(int32_t delta) {
    // kAnimTimeMin stands for no update yet and kAnimTimeMax for no finish key sent; both are
    // tested by equality, so a shifted sentinel would read as a real time.
    mLastTime = ShiftAnimTime(mLastTime, delta, kAnimTimeMin);
    mKnownEnd = ShiftAnimTime(mKnownEnd, delta, kAnimTimeMax);
}

void cAnimEventController::SetUp() {
    cIAnimNode* host = GetHost();
    if (!host) return;
    mLastPosition = host->GetPosition();
    mRemainingLoops = host->GetLoopCount();
}

void cAnimEventController::Update(int32_t time) {
    cIAnimNode* host = GetHost();
    if (!host || host->IsStopped()) {
        mLastTime = time;
        return;
    }
    host->Update(time);
    cKRAutoRef<cIAnimTimeNode> timeNode;
    if (host->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid()))
        EvaluateTimeNode(time, timeNode);
    else
        EvaluateNode(time);
}

void cAnimEventController::Finish(int32_t time) {
    mLastTime = time;
    if (cIAnimNode* host = GetHost()) mRemainingLoops = host->GetLoopCount();
}

int32_t cAnimEventController::StartIndex(cIEventChannel* channel, float p0, bool backward, bool firstAfterStart) {
    if (firstAfterStart) {
        mStartedSeen = true;
        // A key exactly at the start position is passed too.
        return backward ? channel->FindFirstKeyAfter(p0, 0) - 1 : channel->FindFirstKeyAtOrAfter(p0, 0);
    }
    // A key at p0 was already passed at the end of the previous update, so it is left out here.
    // With keys at 0, 0.5 and 1 and p0 = 0.5, forward starts at index 2 and backward at index 0;
    // right after the start both begin at index 1. Backward can give -1, which makes the first
    // loop of WalkBackward end at once.
    return backward ? channel->FindFirstKeyAtOrAfter(p0, 0) - 1 : channel->FindFirstKeyAfter(p0, 0);
}

void cAnimEventController::AddKeyAt(cIEventKey* key, float time) {
    key->SetTime(time);
    AddEventKey(key);
}

void cAnimEventController::AddPendingBlendOut(sWalk& walk) {
    if (!walk.blendOutPending) return;
    walk.blendOutPending = false;
    AddEventKey(mBlendOutKey);
}

void cAnimEventController::AddWalkedKey(sWalk& walk, cIEventKey* key, bool backward, bool skip) {
    const float time = key->GetTime();
    // The test comes before the skip, so a key beyond the end still brings out the blend-out, and
    // at equal times the blend-out goes first.
    if (walk.blendOutPending && (backward ? time <= walk.blendOut : time >= walk.blendOut)) AddPendingBlendOut(walk);
    if (!skip) AddEventKey(key);
}

void cAnimEventController::WalkForward(sWalk& w) {
    if (!(w.p0 < w.endLimit || w.loops > 1 || w.firstAfterStart)) return;
    cIEventChannel* channel = w.channel;
    const int32_t count = int32_t(channel->GetEventKeyCount());
    if (w.p0 < w.p1 || (w.p0 == w.p1 && w.firstAfterStart)) {
        const int32_t stop = channel->FindFirstKeyAfter(w.p1, uint32_t(std::max(w.start, 0)));
        for (int32_t i = std::max(w.start, 0); i < stop; ++i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            AddWalkedKey(w, key, false, w.endKnown && key->GetTime() > w.endLimit);
        }
        // The clip end counts when this step reached it by moving, unless the known end lies
        // before it. With length 2 and end phase 0.5 the limit is 1, so the finishing update sends
        // no end key.
        if (w.p1 >= w.length && w.p0 < w.p1 && !(w.endKnown && w.length > w.endLimit)) AddKeyAt(mEndKey, w.length);
    } else if (w.p0 > w.p1) {
        // A forward step that lands lower has passed the clip end. With length 2, p0 = 1.8 and p1
        // = 0.3, the keys after 1.8 come first, then the end key at 2, then the keys up to 0.3.
        w.wrapped = true;
        // With more than one loop left the end lies in a later pass, so keys before the wrap are
        // sent even past endLimit.
        const bool lastLoop = w.endKnown && w.loops <= 1;
        // The blend-out belongs to the keys before the wrap only when it lies past the new
        // position.
        const bool blendBeforeWrap = w.blendOut > w.p1;
        const bool pending = w.blendOutPending;
        // In the same example a blend-out at 1.9 goes to the first half and one at 0.2 to the
        // second. The flag is withheld and given back later, as a key at 1.9 would otherwise bring
        // out the one at 0.2 too early.
        w.blendOutPending = pending && blendBeforeWrap;
        for (int32_t i = std::max(w.start, 0); i < count; ++i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            AddWalkedKey(w, key, false, lastLoop && key->GetTime() > w.endLimit);
        }
        AddPendingBlendOut(w);
        w.blendOutPending = pending && !blendBeforeWrap;
        if (!(lastLoop && w.length > w.endLimit)) AddKeyAt(mEndKey, w.length);
        const int32_t stop = channel->FindFirstKeyAfter(w.p1, 0);
        for (int32_t i = 0; i < stop; ++i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            // Past the wrap a known end leaves only the keys up to endLimit, and these only when
            // loops counted more than the pass that just ended.
            const bool skip = w.endKnown && !(w.loops > 1 && key->GetTime() <= w.endLimit);
            AddWalkedKey(w, key, false, skip);
        }
    }
    AddPendingBlendOut(w);
}

// The mirror of WalkForward: the clip ends at position 0, keys are visited from high index to low,
// and endLimit is a lower bound.
void cAnimEventController::WalkBackward(sWalk& w) {
    if (!(w.p0 > w.endLimit || w.loops > 1 || w.firstAfterStart)) return;
    cIEventChannel* channel = w.channel;
    const int32_t count = int32_t(channel->GetEventKeyCount());
    const int32_t start = std::min(w.start, count - 1);
    if (w.p0 > w.p1 || (w.p0 == w.p1 && w.firstAfterStart)) {
        const int32_t stop = channel->FindFirstKeyAtOrAfter(w.p1, 0);
        for (int32_t i = start; i >= stop && i >= 0; --i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            AddWalkedKey(w, key, true, w.endKnown && key->GetTime() < w.endLimit);
        }
        if (w.p1 <= 0.0f && w.p0 > w.p1 && !(w.endKnown && w.endLimit > 0.0f)) AddKeyAt(mEndKey, 0.0f);
    } else if (w.p0 < w.p1) {
        w.wrapped = true;
        const bool lastLoop = w.endKnown && w.loops <= 1;
        const bool blendBeforeWrap = w.blendOut < w.p1;
        const bool pending = w.blendOutPending;
        w.blendOutPending = pending && blendBeforeWrap;
        for (int32_t i = start; i >= 0; --i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            AddWalkedKey(w, key, true, lastLoop && key->GetTime() < w.endLimit);
        }
        AddPendingBlendOut(w);
        w.blendOutPending = pending && !blendBeforeWrap;
        if (!(lastLoop && w.endLimit > 0.0f)) AddKeyAt(mEndKey, 0.0f);
        const int32_t stop = channel->FindFirstKeyAtOrAfter(w.p1, 0);
        for (int32_t i = count - 1; i >= stop && i >= 0; --i) {
            cIEventKey* key = channel->GetEventKey(uint32_t(i));
            const bool skip = w.endKnown && !(w.loops > 1 && key->GetTime() >= w.endLimit);
            AddWalkedKey(w, key, true, skip);
        }
    }
    AddPendingBlendOut(w);
}

void cAnimEventController::EvaluateNode(int32_t time) {
    cIAnimNode* host = GetHost();
    cIAnimResource* animation = host->GetAnimation();
    if (!animation) {
        Finish(time);
        return;
    }
    sWalk w;
    w.length = animation->GetDuration();
    w.channel = animation->GetEventChannel() ? animation->GetEventChannel() : mEventChannel.Get();
    w.p0 = mLastPosition;
    w.p1 = host->GetPosition();
    // Stored before the receiver check, so keys passed while nobody listens are not sent later.
    mLastPosition = w.p1;
    cIChoreoQueue* queue = host->GetQueue();
    if (!host->GetEventTarget() && (!queue || queue->GetHeldObjectCount() == 0)) {
        Finish(time);
        return;
    }
    const uint32_t noted = GetEventKeyCount();
    const bool backward = host->GetRate() < 0.0f;
    w.firstAfterStart = host->HasStarted() != mStartedSeen;
    w.start = StartIndex(w.channel, w.p0, backward, w.firstAfterStart);
    // Asked every update: the node may finish itself by its end mode when asked.
    const bool finished = host->IsFinished();
    // mKnownEnd holds its sentinel until the finish key has been listed, which limits that key to
    // one update.
    w.endKnown = mKnownEnd == kAnimTimeMax && finished && host->GetEndTime() != kAnimTimeMax;
    // Backward play measures the end phase from the clip's far end: with length 2 and phase 0.25
    // the limit is 0.5 forward and 1.5 backward.
    w.endLimit = backward ? (1.0f - host->GetEndPhase()) * w.length : host->GetEndPhase() * w.length;
    // This is the count from before the step, since Finish has not refreshed it yet; the host's
    // own count may already reflect a wrap.
    w.loops = mRemainingLoops;
    if (host->WasStateSet() && !mStateKeySent) {
        AddKeyAt(mStateKey, w.p1);
        mStateKeySent = true;
    }
    if (mStartedSeen) {
        w.blendOut = backward ? -kAnimEndless : kAnimEndless;
        if (host->IsBlendOutScheduled() && !mBlendOutArmed) {
            mBlendOutArmed = true;
            w.blendOut = host->GetBlendOutPosition();
            mBlendOutKey->SetTime(w.blendOut);
            w.blendOutPending = true;
        }
        if (backward)
            WalkBackward(w);
        else
            WalkForward(w);
    }
    if (w.endKnown) {
        mKnownEnd = host->GetEndTime();
        // Added after the walk, so the finish key comes behind the keys passed on the way to the
        // end.
        AddKeyAt(mFinishKey, host->WasStateSet() ? w.p1 : w.endLimit);
    }
    if (GetEventKeyCount() > noted) {
        // A wrap makes the difference negative and one length corrects it: 0.3 - 1.8 + 2 gives
        // 0.5.
        const float moved = (backward ? w.p0 - w.p1 : w.p1 - w.p0) + (w.wrapped ? w.length : 0.0f);
        Send(time, w.p1, moved, w.length, backward, noted);
    }
    Finish(time);
}

void cAnimEventController::EvaluateTimeNode(int32_t time, cIAnimTimeNode* node) {
    cIAnimNode* host = GetHost();
    cKRAutoRef<cIEventChannel> source;
    cIKRUnknown* aux = node->GetAuxObject();
    // The event source is used only when it is an event channel.
    if (node->GetLocoState() == cIAnimTimeNode::kLocoTurnInPlace || !node->GetPath() || !aux ||
        !aux->QueryInterface(cIEventChannel::kIID, source.ReceiveVoid()) || source->GetEventKeyCount() == 0) {
        Finish(time);
        return;
    }
    const float length = node->GetPath()->GetLength();
    const float p0 = mLastPosition, p1 = host->GetPosition();
    mLastPosition = p1;
    cIChoreoQueue* queue = host->GetQueue();
    if (!host->GetEventTarget() && (!queue || queue->GetHeldObjectCount() == 0)) {
        Finish(time);
        return;
    }
    const uint32_t noted = GetEventKeyCount();
    const bool firstAfterStart = host->HasStarted() != mStartedSeen;
    const int32_t start = std::max(StartIndex(source, p0, false, firstAfterStart), 0);
    // A step that goes back adds nothing here, and no synthetic keys are used on a path.
    if (mStartedSeen && (p1 > p0 || firstAfterStart)) {
        const float limit = host->GetEndPhase() * length;
        const int32_t stop = source->FindFirstKeyAfter(p1, uint32_t(start));
        for (int32_t i = start; i < stop; ++i) {
            cIEventKey* key = source->GetEventKey(uint32_t(i));
            if (key->GetTime() <= limit) AddEventKey(key);
        }
    }
    if (GetEventKeyCount() > noted) Send(time, p1, p1 - p0, length, false, noted);
    Finish(time);
}

void cAnimEventController::Send(int32_t time, float position, float distance, float length, bool backward,
                                uint32_t firstKey) {
    cIAnimNode* host = GetHost();
    const int32_t elapsed = AnimEventControllerElapsed(time, mLastTime, host->GetStartTime());
    auto handOver = [&](cIKRUnknown* receiver) {
        cKRAutoRef<cIAnimEventHandler> handler;
        if (receiver && receiver->QueryInterface(cIAnimEventHandler::kIID, handler.ReceiveVoid()))
            handler->HandleAnimEvents(time, elapsed, position, distance, length, backward, GetEventKeyList(), firstKey,
                                      host);
    };
    if (cIKRUnknown* target = host->GetEventTarget()) {
        // A target that lacks the handler interface gets nothing, and the queue's objects are not
        // asked in its place.
        handOver(target);
    } else if (cIChoreoQueue* queue = host->GetQueue()) {
        for (uint32_t i = 0; i < queue->GetHeldObjectCount(); ++i) handOver(queue->GetHeldObject(i));
    }
    TruncateEventKeys(firstKey);
}
