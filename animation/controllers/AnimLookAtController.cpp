/*
 * Turns a character's head, and optionally its body, toward a target node and back to rest. Update
 * picks the latest started request, aborts the others, builds a reference frame at the head end,
 * spends the elapsed milliseconds in Move and writes the result into three constant channels.
 * SetRequestState is the gate for state changes and fires an event at its end; handlers may alter
 * the requests, so callers compare mCurrentRequest again afterwards. mRotation and mAngles hold
 * the same look in two forms and must change together. SetUpChains has to bind the head and neck
 * IK controllers first, since output needs exactly three channels.
 */
#include "animation/controllers/AnimLookAtController.h"

#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannel.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/IEventChannel.h"
#include "animation/channels/IEventKey.h"
#include "animation/channels/IEventKeyList.h"
#include "animation/common/RotationFunctions.h"
#include "animation/controllers/IAnimEventHandler.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IIKTarget.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IAnimResourcePlayerNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/time/AnimPlayback.h"
#include "animation/time/IAnimPlayback.h"
#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kAnimLookAtEventChannelCLSID = 0xbb426c5d;
constexpr uint32_t kAnimLookAtEventKeyCLSID = 0x3b427765;
constexpr uint32_t kAnimLookAtChainCLSID = 0x7d55b13e;
constexpr uint32_t kAnimLookAtTargetCLSID = 0xeb2a8e03;
constexpr uint32_t kAnimLookAtStrategyCLSID = 0x09f9e87e;
constexpr uint32_t kAnimLookAtRotationOutletCLSID = 0x2bb6bfb3;
constexpr uint32_t kAnimLookAtPositionOutletCLSID = 0x4bb92ff3;
constexpr uint32_t kAnimLookAtHeadBoneId = 0x42cd1793;
constexpr uint32_t kAnimLookAtSpineBoneId = 0xe446cac7;
constexpr uint32_t kAnimLookAtNeckBoneId = 0x1a9f50fd;
constexpr int32_t kAnimLookAtEventId = 4;
constexpr int32_t kAnimLookAtEndMode = 2;
constexpr int32_t kAnimLookAtPriority = 8;
constexpr char kAnimLookAtStateParameter[] = "look_state";
// The twist angles are in radians, as they are combined with an atan2 result; this one is about 10
// degrees and the limit below is 90 degrees.
constexpr float kAnimLookAtTwistDeadZone = 0.17453292f;
constexpr float kAnimLookAtTwistLimit = 1.5707964f;
// A turn of this angle (30 degrees) or more runs at the requested speed; shorter turns are scaled
// down in proportion, but not below kAnimLookAtMinimumSpeedFraction.
constexpr float kAnimLookAtSpeedReferenceAngle = 0.5235988f;
constexpr float kAnimLookAtTwistShare = 0.6f;
constexpr float kAnimLookAtMinimumSpeedFraction = 0.3f;
// Acceleration times are in milliseconds, while speeds are in radians per second; that is where
// the 0.001 and 1000 factors in the motion code come from.
constexpr float kAnimLookAtShortestAcceleration = 25.0f;
constexpr float kAnimLookAtLongestAcceleration = 300.0f;
// Equals 1 minus kAnimLookAtMinimumSpeedFraction, so a ramp over the whole acceleration time
// climbs from 30% of top speed to exactly top speed. Change the two together.
constexpr float kAnimLookAtDeceleration = 0.7f;
// Small but above zero: used as the weight of a finished request and as the starting weight when
// no earlier request was current.
constexpr float kAnimLookAtSilentWeight = 0.001f;
constexpr float kAnimLookAtTwistProbe = 10.0f;
// The returning head cruises while more than this many slow-down angles are left.
constexpr float kAnimLookAtReturnCruiseAngles = 3.0f;
constexpr uint32_t kAnimLookAtShapeRefNodeCLSID = 0x65245517;
constexpr uint32_t kAnimLookAtShapeCLSID = 0xfc6eb1f7;
constexpr float kAnimLookAtBoxHalfSize = 0.03f;
constexpr char kAnimLookAtBoxSubset[] = "subset0";
// Indexed like mDebugBoxes: entry 0 marks the look target, entry 1 the pole.
constexpr const char* kAnimLookAtBoxMaterials[2] = {"Anim_LookAtBoxMaterial1", "Anim_LookAtBoxMaterial2"};
// A state change moves a request on at most twice per update; more passes mean a fault.
constexpr int kAnimLookAtMaxMotionPasses = 4;

const float kAnimLookAtForward[3] = {0.0f, 0.0f, 1.0f};
const float kAnimLookAtIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Returns a borrowed pointer, or null when the request is null or has no such interface. It stays
// valid only while the caller keeps the request alive.
cIAnimResourcePlayerNode* AnimLookAtLook(cIAnimNode* request) {
    cIAnimResourcePlayerNode* look = nullptr;
    if (!request || !request->QueryInterface(cIAnimResourcePlayerNode::kIID, reinterpret_cast<void**>(&look)) || !look)
        return nullptr;
    // Not kept: the request holds it.
    look->Release();
    return look;
}

// A request without the resource player interface counts as idle.
int32_t AnimLookAtStateOf(cIAnimNode* request) {
    cIAnimResourcePlayerNode* look = AnimLookAtLook(request);
    return look ? look->GetLookState() : cAnimLookAtController::kLookStateIdle;
}

// A caller's speed at or below 0 (or not a number) would make every time infinite.
float AnimLookAtSpeed(float speed) { return speed > 0.0f ? speed : cAnimLookAtController::kLowestSpeed; }

void AnimLookAtDirection(float* out, const float* q) { QuatRotateVector(out, kAnimLookAtForward, q); }

// The angle between two unit directions; 0 when their dot product is not inside (-1, 1).
float AnimLookAtAngle(const float* a, const float* b) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return dot > -1.0f && dot < 1.0f ? std::acos(dot) : 0.0f;
}

// Compares where the two rotations point the forward axis, so a difference in roll around that
// axis does not count.
float AnimLookAtAngleOf(const float* qa, const float* qb) {
    float a[3], b[3];
    AnimLookAtDirection(a, qa);
    AnimLookAtDirection(b, qb);
    return AnimLookAtAngle(a, b);
}

// q = qz(roll) qy(yaw) qx(pitch).
void AnimLookAtRotation(float* q, const float* angles) {
    // Angles come in the order pitch, yaw, roll, in radians. Pitch acts on a vector first because
    // qx is the rightmost factor.
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float qx[4], qy[4], qz[4], zy[4];
    QuatFromAngleAxis(qx, x, 1, angles[0]);
    QuatFromAngleAxis(qy, y, 1, angles[1]);
    QuatFromAngleAxis(qz, z, 1, angles[2]);
    QuatMultiply(zy, qz, qy);
    QuatMultiply(q, zy, qx);
}

// The counterpart of AnimLookAtRotation. QuatToEuler is given four floats to fill and the first
// three are kept.
void AnimLookAtAngles(float* angles, const float* q) {
    float euler[4];
    QuatToEuler(euler, q, kEulerOrderXYZ);
    std::copy_n(euler, 3, angles);
}

Quaternionf AnimLookAtQuat(const float* q) { return {q[0], q[1], q[2], q[3]}; }

// Gives an empty reference for a null node or one that is not a transform node, so callers test
// the result instead of the input.
cKRAutoRef<cITransformNode> AnimLookAtTransformNode(cIKRUnknown* node) {
    cKRAutoRef<cITransformNode> transform;
    if (node) node->QueryInterface(cITransformNode::kIID, transform.ReceiveVoid());
    return transform;
}

// The mean speed over the budget of a move that accelerates over the first slow-down
// angle, cruises while more than cruiseAngle is left and decelerates toward the end;
// speed is the running speed, updated.
float AnimLookAtProfileMean(float top, float& speed, float done, float left, float slowAngle, float cruiseAngle,
                            float accelerationTime, float budget) {
    // Speed change per millisecond, used both for speeding up and for slowing down. With top 2 and
    // an acceleration time of 100 ms it is 2 / 100 * 0.7 = 0.014.
    const float deceleration = top / accelerationTime * kAnimLookAtDeceleration;
    const float low = kAnimLookAtMinimumSpeedFraction;
    float mean = speed;
    float rest = budget;
    // Inside the first slow-down angle the speed follows the share already covered, from 30% of
    // top at the start to top at its end. With top 2, done 0 and a 50 ms budget it becomes 0.6 +
    // 50 * 0.014 = 1.3. A slow-down angle of 0 skips the ramp and avoids a division by zero.
    if (slowAngle > 0.0f && done < slowAngle) {
        const float f = done / slowAngle;
        const float ramp = std::min(budget, (1.0f - f) * accelerationTime);
        speed = std::min(top, top * (f + low - low * f) + ramp * deceleration);
        mean = (mean + speed) * 0.5f;
        rest = budget - ramp;
    }
    // The time needed to reach the cruise angle at top speed is taken off the rest; what remains
    // of the budget is spent braking below.
    if (left > cruiseAngle) {
        speed = top;
        mean = (mean + top) * 0.5f;
        rest -= std::min(rest, (left - cruiseAngle) / (top * 0.001f));
    }
    // Braking mirrors the ramp, with a floor of 30% of top so the move still reaches its end. With
    // top 2, half the cruise angle left, 20 ms of rest and 0.014 per ms, the speed is 2 * 0.65 -
    // 0.28 = 1.02.
    if (rest > 0.0f) {
        const float g = cruiseAngle > 0.0f ? std::min(1.0f, left / cruiseAngle) : 1.0f;
        speed = std::max(low * top, top * (g + low - low * g) - rest * deceleration);
        mean = (mean + speed) * 0.5f;
    }
    return mean;
}

}  // namespace

// The nodes and the reference frame of one update.
struct cAnimLookAtController::sFrame {
    // Borrowed from the request, unlike the counted references below, so the frame must not
    // outlive the request's link to its queue.
    cIChoreoQueue* queue = nullptr;
    cKRAutoRef<cITransformNode> character;
    cKRAutoRef<cITransformNode> end;
    cKRAutoRef<cITransformNode> head;
    cKRAutoRef<cITransformNode> neckBase;
    cKRAutoRef<cITransformNode> rootRotation;
    // The node to look at, with targetOffset as the transform of the looked-at point in that
    // node's space.
    cKRAutoRef<cITransformNode> target;
    cKRRigidTransform targetOffset;
    // World transform of the head end as it would be with the head in its reference rotation;
    // mRotation and mAngles are relative to it.
    cKRRigidTransform frame;
};

// What the motion steps of one update share.
struct cAnimLookAtController::sMotion {
    int32_t time = 0;
    int32_t dt = 0;
    // Milliseconds since the request's start time, the time base in which its playback is
    // evaluated.
    int32_t elapsed = 0;
    // Milliseconds of this update still to be spent on motion. Move loops while it is above 0, so
    // a motion step must reduce it or change the state.
    float budget = 0.0f;
    // Both speeds already include the stored scale factors. The motion steps change them in place
    // and FinishUpdate then uses the new values for its estimate.
    float lookSpeed = 0.0f;
    float returnSpeed = 0.0f;
    float distance = 0.0f;
    // The wanted look after clamping to the limits, as a quaternion here and as angles in
    // desiredAngles.
    float desired[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float desiredAngles[3] = {};
    // Set when the target lies outside the look limits, so desired is the nearest permitted look
    // and not the true direction.
    bool clamped = false;
    // Set in the update in which the request took over; it holds back the twist and triggers the
    // speed scaling in MoveToward.
    bool becameCurrent = false;
    // Keeps a second pass in the same update from scaling the speeds again.
    bool profiled = false;
};

cIKRUnknown* cAnimLookAtController::Create() {
    // The casts choose which base subobject becomes the returned pointer; it is the
    // cIAnimController side of the class.
    return static_cast<cIAnimController*>(static_cast<cAnimControllerBase*>(new cAnimLookAtController));
}

// If the event channel or the key cannot be created, looking still works; FireStateEvent then
// returns without sending anything.
cAnimLookAtController::cAnimLookAtController() {
    KRCreateInstance(kAnimLookAtEventChannelCLSID, mEventChannel.Receive());
    if (KRCreateInstance(kAnimLookAtEventKeyCLSID, mEventKey.Receive()) && mEventKey) {
        mEventKey->SetTime(0.0f);
        mEventKey->SetEventId(kAnimLookAtEventId);
    }
}

cAnimLookAtController::~cAnimLookAtController() {
    // The character's node also holds the boxes as children, so dropping our references alone
    // would leave them in the scene.
    RemoveDebugBoxes();
    mRequests.clear();
    mCurrentRequest.Reset();
    mEventKey.Reset();
    mEventChannel.Reset();
}

bool cAnimLookAtController::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIAnimLookAtController::kIID) return KRAnswerInterface<cIAnimLookAtController>(this, out);
    return cAnimHeadIKController::QueryInterface(iid, out);
}

void cAnimLookAtController::ShiftTimes(int32_t delta) {
    // kAnimTimeMin is the mark for no update yet, which Update tests for, so it is passed along as
    // the special value.
    mLastUpdateTime = ShiftAnimTime(mLastUpdateTime, delta, kAnimTimeMin);
    cAnimHeadIKController::ShiftTimes(delta);
}

// A null request is ignored. Duplicates are not filtered: a request added twice takes two places
// in the list.
void cAnimLookAtController::AddRequest(cIAnimNode* request) {
    if (request) mRequests.emplace_back(request);
}

// Later requests move down by one index, and an index past the end is ignored. The current request
// is not reset here; the next Update sorts that out.
void cAnimLookAtController::RemoveRequest(uint32_t index) {
    if (index < mRequests.size()) mRequests.erase(mRequests.begin() + index);
}

cIAnimNode* cAnimLookAtController::GetRequest(uint32_t index) {
    return index < mRequests.size() ? mRequests[index].Get() : nullptr;
}

// Returns the first matching index, or -1 when the request is not in the list.
int32_t cAnimLookAtController::FindRequest(cIAnimNode* request) {
    for (size_t i = 0; i < mRequests.size(); ++i)
        if (mRequests[i].Get() == request) return int32_t(i);
    return -1;
}

int32_t cAnimLookAtController::GetRemainingTime() {
    // Endless is kept as a float mark inside the class and handed out as kAnimTimeMax; TakeOver
    // converts the other way.
    if (mRemainingTime >= kAnimEndless) return kAnimTimeMax;
    return AnimTimeFromFloat(double(mRemainingTime));
}

cICompositionTreeNode* cAnimLookAtController::GetDebugBox(int index) const {
    return index >= 0 && index < 2 ? mDebugBoxes[index].Get() : nullptr;
}

// Call this after writing mAngles and the function below after writing mRotation, or the two forms
// of the look drift apart.
void cAnimLookAtController::RotationFromAngles() { AnimLookAtRotation(mRotation, mAngles); }
void cAnimLookAtController::AnglesFromRotation() { AnimLookAtAngles(mAngles, mRotation); }

// Continues a look from given values. Because the current request is set here, the next Update
// does not measure the head's pose afresh. Null angles keep the present ones, and without a queue
// or a head reference the old reference rotation stays.
void cAnimLookAtController::TakeOver(cIAnimNode* request, const float* angles, int32_t state, int32_t time,
                                     int32_t remainingTime) {
    mCurrentRequest = request;
    if (angles) std::copy_n(angles, 3, mAngles);
    RotationFromAngles();
    mLastUpdateTime = time;
    mState = state;
    mRemainingTime = remainingTime == kAnimTimeMax ? kAnimEndless : float(remainingTime);
    // A look past the turning state is taken to be inside the limits, so Update may clamp it from
    // the start.
    mWithinLimits = state > kLookStateTurning;
    cIChoreoQueue* queue = request ? request->GetQueue() : nullptr;
    if (const cKRRigidTransform* reference = queue ? queue->GetHeadReference() : nullptr) {
        const Quaternionf& r = reference->rotation;
        mReferenceRotation[0] = r.x, mReferenceRotation[1] = r.y, mReferenceRotation[2] = r.z,
        mReferenceRotation[3] = r.w;
    }
}

// Clearing the current request makes the next look start from the head's measured pose. mRotation
// and mAngles keep their values until then.
void cAnimLookAtController::ResetLook() {
    mCurrentRequest.Reset();
    mState = kLookStateIdle;
    mRemainingTime = 0.0f;
    RemoveDebugBoxes();
}

void cAnimLookAtController::RemoveDebugBoxes() {
    for (cKRAutoRef<cICompositionTreeNode>& box : mDebugBoxes) {
        if (!box) continue;
        // Detach before the reference is reset, while the box is still known to be alive. Empty
        // slots are skipped, so repeated calls do nothing.
        if (cICompositionTreeNode* parent = box->GetParent()) parent->RemoveChild(box);
        box.Reset();
    }
}

// Times are in milliseconds. The result is empty when the playback cannot be created, so callers
// have to test it.
cKRAutoRef<cIAnimPlayback> cAnimLookAtController::MakePlayback(float initial, float full, float final, float blendIn,
                                                               float blendOut, float duration, bool shortTransitions) {
    cKRAutoRef<cIAnimPlayback> playback;
    if (!KRCreateInstance(cAnimPlayback::kCLSID, playback.Receive()) || !playback) return {};
    playback->Build(1, 0, initial, full, final, blendIn, blendOut, duration, shortTransitions, 0.0f, 0.0f, 0.0f, 0.0f);
    return playback;
}

void cAnimLookAtController::SetRequestState(cIAnimNode* request, int32_t state, int32_t time, int32_t elapsed,
                                            int32_t eventTime) {
    cIAnimResourcePlayerNode* look = AnimLookAtLook(request);
    if (!look) return;
    // Held: the event's handler may let go of the request.
    cKRAutoRef<cIAnimNode> held(request);
    const int32_t old = look->GetLookState();
    // Setting the present state again fires no event, and a request cannot fall back to holding
    // from a later state. A change to turning is not refused here, which is why Update checks the
    // state before asking for it.
    if (state == old || (state >= kLookStateHolding && state < old)) return;
    // Leaving the looking phase drops the turn's playback. MoveToRest relies on this: a missing
    // playback tells it that the return has just begun.
    if (old <= kLookStateHolding && state > kLookStateHolding) {
        request->SetPlayback(nullptr);
        request->SetWeight(1.0f);
    }
    look->SetLookState(state);
    float weight = 1.0f;
    // The shared mState follows the current request only; aborting one of the others leaves it
    // alone.
    if (request == mCurrentRequest.Get()) {
        mState = state;
        if (mRemainingTime >= kAnimEndless) {
            weight = 0.0f;
        } else if (state <= kLookStateAborting && mRemainingTime != 0.0f) {
            // Phase is the share of the estimated whole time that has passed: started 300 ms ago
            // with 900 ms remaining gives 300 / 1200 = 0.25. An endless look reports 0.
            const double since = double(AnimTimeDifference(time, request->GetStartTime()));
            const double sum = since + double(mRemainingTime);
            weight = sum != 0.0 ? float(since / sum) : 1.0f;
        }
    }
    // Each move starts at 30% of its requested speed with scale 1; the first motion step applies
    // the scale for the angle to be covered. mStartRotation is what progress is measured from.
    if (state == kLookStateTurning) {
        mLookSpeedScale = 1.0f;
        mSpeed = AnimLookAtSpeed(look->GetLookSpeed()) * kAnimLookAtMinimumSpeedFraction;
        std::copy_n(mRotation, 4, mStartRotation);
    } else if (state == kLookStateReturning || state == kLookStateAborting) {
        mReturnSpeedScale = 1.0f;
        mSpeed = AnimLookAtSpeed(look->GetReturnSpeed()) * kAnimLookAtMinimumSpeedFraction;
        std::copy_n(mRotation, 4, mStartRotation);
    } else if (state == kLookStateDone || state == kLookStateAborted) {
        request->SetEndMode(kAnimLookAtEndMode);
        request->IsFinished();
        weight = 1.0f;
    }
    request->SetPhase(weight);
    // From here on the old hold time is lost, so callers that need it read it before calling.
    if (weight >= 1.0f || state > kLookStateHolding) look->SetHoldTime(0);
    // Last, when the state is complete, because the handler may call back into this controller or
    // drop requests.
    FireStateEvent(request, state, time, elapsed, eventTime);
}

void cAnimLookAtController::FireStateEvent(cIAnimNode* request, int32_t state, int32_t time, int32_t elapsed,
                                           int32_t eventTime) {
    // Without an event target, or one that implements the handler interface, the state changes
    // silently.
    cIKRUnknown* target = request->GetEventTarget();
    cKRAutoRef<cIAnimEventHandler> handler;
    if (!target || !mEventChannel || !mEventKey ||
        !target->QueryInterface(cIAnimEventHandler::kIID, handler.ReceiveVoid()) || !handler)
        return;
    // Sixteen characters hold the longest 32-bit number, eleven with its sign, plus the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", state);
    // The time is an offset in milliseconds from the update: a turn that ended 5 ms before the
    // update's time is reported with -5.
    mEventKey->SetTime(float(eventTime));
    mEventKey->SetParameterValue(kAnimLookAtStateParameter, text);
    cIEventKeyList* keys = mEventChannel->GetKeyList();
    if (!keys) return;
    // The key is appended only for the duration of the call. The handler gets the old count as the
    // index of the new key, and truncating to that count restores the list, so one key object
    // serves for repeated events.
    const uint32_t count = keys->GetEventKeyCount();
    keys->AddEventKey(mEventKey);
    handler->HandleAnimEvents(time, elapsed, 0.0f, float(elapsed), float(eventTime), false, keys, count, request);
    keys->TruncateEventKeys(count);
}

// Returns a borrowed pointer or null. span receives how long the winner was active within this
// update, and dt is replaced on the first update; both are left alone when there is no winner.
cIAnimNode* cAnimLookAtController::ChooseActive(int32_t time, int32_t previousUpdate, int32_t* span, int32_t* dt) {
    // Works on a copy because the abort events below may change mRequests during the loop.
    const std::vector<cKRAutoRef<cIAnimNode>> requests = mRequests;
    cIAnimNode* winner = nullptr;
    for (const cKRAutoRef<cIAnimNode>& request : requests) {
        if (!request->HasStarted()) continue;
        const int32_t state = AnimLookAtStateOf(request);
        if (state == kLookStateDone || state == kLookStateAborted) {
            request->SetEndMode(kAnimLookAtEndMode);
            request->IsFinished();
            continue;
        }
        // The latest start wins, and with equal start times the one further back in the list, due
        // to the >= comparison.
        if (!winner || request->GetStartTime() >= winner->GetStartTime()) winner = request.Get();
    }
    if (!winner) return nullptr;
    // With the last update at 1000, a start at 1025 and the time now 1040, the span is 15 ms
    // although dt is 40. Before the first update there is no dt, so the span stands in for it.
    int32_t lookStart = winner->GetStartTime();
    if (previousUpdate != kAnimTimeMin) lookStart = std::max(lookStart, previousUpdate);
    *span = AnimTimeFromFloat(double(AnimTimeDifference(time, lookStart)));
    if (previousUpdate == kAnimTimeMin) *dt = *span;
    cKRAutoRef<cIAnimNode> held(winner);
    // The losers are aborted as of the moment the winner began, hence the negative span as event
    // time.
    for (const cKRAutoRef<cIAnimNode>& request : requests)
        if (request.Get() != winner && request->HasStarted() && AnimLookAtStateOf(request) < kLookStateDone)
            SetRequestState(request, kLookStateAborted, time, *dt, -*span);
    return FindRequest(winner) >= 0 ? winner : nullptr;
}

// Returns false if a needed node is missing, in which case the frame may be partly filled and must
// not be used. The head is taken as the parent of the head end bone and the neck base as the
// head's parent.
bool cAnimLookAtController::FindFrameNodes(cIAnimNode* request, sFrame* frame) {
    cKRAutoRef<cIAnimPlayerNode> player;
    if (!request->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid()) || !player ||
        player->GetTargetNodeCount() < 1)
        return false;
    frame->target = AnimLookAtTransformNode(player->GetTargetNode(0));
    if (const cKRRigidTransform* offset = player->GetTargetNodeTransform(0)) frame->targetOffset = *offset;
    cIChoreoQueue* queue = request->GetQueue();
    if (!frame->target || !queue || !queue->HasRootBone() || !queue->IsOutputEnabled() ||
        !queue->GetRootRotationBone())
        return false;
    frame->queue = queue;
    frame->rootRotation = queue->GetRootRotationBone();
    cKRAutoRef<cIExtension> extension;
    if (!queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) || !extension) return false;
    frame->character = AnimLookAtTransformNode(extension->GetOwner());
    frame->end = queue->FindBoneNode(kHeadEndBoneId);
    if (!frame->character || !frame->end) return false;
    frame->head = AnimLookAtTransformNode(frame->end->GetParent());
    frame->neckBase = frame->head ? AnimLookAtTransformNode(frame->head->GetParent()) : cKRAutoRef<cITransformNode>();
    return frame->head && frame->neckBase;
}

// Uses the neck base's world transform and the local translations of head and end, but not the
// head's own rotation. The frame therefore does not turn with the head that this controller is
// moving.
void cAnimLookAtController::BuildFrame(sFrame* frame) {
    cKRRigidTransform neckWorld, headLocal, endLocal;
    frame->neckBase->GetWorldRigidTransform(&neckWorld);
    frame->head->GetLocalRigidTransform(&headLocal);
    frame->end->GetLocalRigidTransform(&endLocal);
    float neck[4] = {neckWorld.rotation.x, neckWorld.rotation.y, neckWorld.rotation.z, neckWorld.rotation.w};
    float rotation[4];
    QuatMultiply(rotation, neck, mReferenceRotation);
    frame->frame.rotation = AnimLookAtQuat(rotation);
    // TransformPoint and RotateVector change their argument in place: origin becomes the head's
    // world position and offset the reference-turned vector from there to the head end.
    Vector3f origin = headLocal.translation;
    neckWorld.TransformPoint(origin);
    Vector3f offset = endLocal.translation;
    Quaternionf::RotateVector(offset, frame->frame.rotation);
    frame->frame.translation = origin + offset;
}

// Eases mTwist toward a target derived from the present look and reports the step taken. With body
// twist switched off the target is 0, so an existing twist unwinds at the same limited rate.
void cAnimLookAtController::UpdateTwist(cIAnimResourcePlayerNode* look, const sFrame& frame, int32_t span,
                                        float* change) {
    float target = 0.0f;
    if (look->GetBodyTwist()) {
        // A point straight ahead of the current look goes to world space and then into the root
        // rotation bone's space, where atan2(x, z) is its yaw against the body.
        const float probe[3] = {0.0f, 0.0f, kAnimLookAtTwistProbe};
        float turned[3];
        QuatRotateVector(turned, probe, mRotation);
        Vector3f p{turned[0], turned[1], turned[2]};
        frame.frame.TransformPoint(p);
        cKRRigidTransform root;
        frame.rootRotation->GetWorldRigidTransform(&root);
        root.InverseTransformPoint(p);
        const float a = std::atan2(p.x, p.z);
        // A yaw of 1.0 gives about 0.825; a yaw of 2.0 would give 1.825 and is held at the limit
        // of about 1.571.
        target = a >= 0.0f ? std::min(a - kAnimLookAtTwistDeadZone, kAnimLookAtTwistLimit)
                           : std::max(a + kAnimLookAtTwistDeadZone, -kAnimLookAtTwistLimit);
    }
    mTwistTarget = target;
    // At a speed of 1.5 and a span of 20 ms the twist moves by at most 0.03 radians.
    const float most = float(span) * mSpeed * 0.001f;
    const float step = std::clamp(target - mTwist, -most, most);
    mTwist += step;
    *change = step;
}

void cAnimLookAtController::Update(int32_t time) {
    // Held for the update: event handlers may let go of the controller and its entry.
    cKRAutoRef<cIAnimController> self(AsController());
    // Not read afterwards: the reference keeps the owning entry alive until the function returns.
    cKRAutoRef<cIChoreoEntryLookAt> entry;
    if (cIChoreoEntry* owner = GetOwnerEntry()) owner->QueryInterface(cIChoreoEntryLookAt::kIID, entry.ReceiveVoid());
    // Runs backward so that removing a request does not shift the ones still to be visited.
    // Requests that no longer have a queue are dropped.
    for (size_t i = mRequests.size(); i-- > 0;) {
        cKRAutoRef<cIAnimNode> request = mRequests[i];
        if (request->GetQueue())
            request->Update(time);
        else
            RemoveRequest(uint32_t(i));
    }
    const int32_t previous = mLastUpdateTime;
    int32_t dt = previous == kAnimTimeMin ? 0 : AnimTimeFromFloat(double(AnimTimeDifference(time, previous)));
    // Stored before the early returns below, so an update that ends without a look still counts as
    // the previous one.
    mLastUpdateTime = time;
    if (mRequests.empty()) return ResetLook();
    int32_t span = 0;
    cKRAutoRef<cIAnimNode> active(ChooseActive(time, previous, &span, &dt));
    if (!active) return ResetLook();
    sFrame frame;
    if (!FindFrameNodes(active, &frame)) {
        SetRequestState(active, kLookStateAborted, time, dt, -span);
        return ResetLook();
    }
    // A target in another scene has no usable position relative to the character, so the head is
    // sent back to rest instead of following it.
    if (frame.target->GetScene() != frame.character->GetScene()) {
        cIAnimNode* before = mCurrentRequest.Get();
        SetRequestState(active, kLookStateAborting, time, dt, -span);
        if (mCurrentRequest.Get() != before) return;
    }
    sMotion motion;
    motion.time = time;
    motion.dt = dt;
    // Nothing was being looked at: the starting look is the head's local rotation with the
    // reference taken out, inverse(reference) * local, so the motion begins from the pose the head
    // has now.
    if (!mCurrentRequest) {
        const cKRRigidTransform* reference = frame.queue->GetHeadReference();
        const Quaternionf r = reference ? reference->rotation : Quaternionf{};
        mReferenceRotation[0] = r.x, mReferenceRotation[1] = r.y, mReferenceRotation[2] = r.z,
        mReferenceRotation[3] = r.w;
        cKRRigidTransform headLocal;
        frame.head->GetLocalRigidTransform(&headLocal);
        const float local[4] = {headLocal.rotation.x, headLocal.rotation.y, headLocal.rotation.z, headLocal.rotation.w};
        float inverse[4];
        QuatInverse(inverse, mReferenceRotation);
        QuatMultiply(mRotation, inverse, local);
        AnglesFromRotation();
        mTwist = 0.0f;
        // An animated pose may lie outside the look limits; clamping waits until the look has come
        // inside once.
        mWithinLimits = false;
    }
    if (active.Get() != mCurrentRequest.Get()) {
        // The new request fades in from the weight of the one it replaces, which avoids a jump in
        // the output.
        mPreviousWeight = mCurrentRequest ? mCurrentRequest->GetWeight() : kAnimLookAtSilentWeight;
        mCurrentRequest = active;
        // Until FinishUpdate has an estimate the look counts as endless, so the turning event
        // carries a phase of 0.
        mRemainingTime = kAnimEndless;
        // A request already returning (a target in another scene) keeps returning: turning
        // it again would undo the abort.
        if (AnimLookAtStateOf(active) < kLookStateHolding) {
            SetRequestState(active, kLookStateTurning, time, dt, -span);
            if (mCurrentRequest.Get() != active.Get()) return;
            motion.becameCurrent = true;
        }
    }
    cIAnimResourcePlayerNode* look = AnimLookAtLook(active);
    motion.elapsed = AnimTimeFromFloat(double(AnimTimeDifference(time, active->GetStartTime())));
    motion.lookSpeed = AnimLookAtSpeed(look->GetLookSpeed()) * mLookSpeedScale;
    motion.returnSpeed = AnimLookAtSpeed(look->GetReturnSpeed()) * mReturnSpeedScale;
    BuildFrame(&frame);
    float twistChange = 0.0f;
    // Skipped in the update that starts the look, so the twist begins one update later.
    if (!motion.becameCurrent) UpdateTwist(look, frame, span, &twistChange);

    cKRRigidTransform targetWorld;
    frame.target->GetWorldRigidTransform(&targetWorld);
    Vector3f point = frame.targetOffset.translation;
    targetWorld.TransformPoint(point);
    frame.frame.InverseTransformPoint(point);
    motion.distance = Vector3fLength(point);
    // Positive pitch looks down, hence -y. A point at (1, 1, 1) gives a pitch of about -0.615 and
    // a yaw of 0.785; a twist step of 0.03 lowers that yaw by 0.018.
    const float wanted[3] = {std::atan2(-point.y, std::sqrt(point.x * point.x + point.z * point.z)),
                             std::atan2(point.x, point.z) - kAnimLookAtTwistShare * twistChange, 0.0f};
    motion.clamped = ClampLookAngles(wanted, motion.desiredAngles);
    AnimLookAtRotation(motion.desired, motion.desiredAngles);
    float scratch[3];
    // ClampLookAngles returns true when it had to change the angles. Once the look has been inside
    // the limits the flag stays set, and the clamp after Move holds it there.
    if (!ClampLookAngles(mAngles, scratch)) mWithinLimits = true;

    motion.budget = 0.0f;
    // A look inside the limits gets at least 1 ms even if no time has passed; outside them a dt of
    // 0 means no motion.
    if (mWithinLimits || dt > 0) motion.budget = std::max(float(dt), 1.0f);
    Move(active, motion);

    // The motion can leave the limits on its way between two permitted looks; the angles are
    // clamped and the rotation rebuilt from them.
    if (mWithinLimits && ClampLookAngles(mAngles, scratch)) {
        std::copy_n(scratch, 3, mAngles);
        RotationFromAngles();
    }
    FinishUpdate(active, motion, time);
    if (mCurrentRequest.Get() != active.Get()) return;
    // Three channels exist when both the head chain and the neck chain were bound; with fewer the
    // fixed indices in WriteOutput would not fit.
    if (GetChannelCount() == 3) WriteOutput(active, frame, motion.distance);
}

// Lets one update cross a state change: a step that arrives early leaves its unused time in the
// budget for the next pass. An event handler can replace the current request between passes, so
// that is checked each time.
void cAnimLookAtController::Move(cIAnimNode* request, sMotion& motion) {
    for (int pass = 0; pass < kAnimLookAtMaxMotionPasses && motion.budget > 0.0f; ++pass) {
        if (mCurrentRequest.Get() != request) return;
        const int32_t state = AnimLookAtStateOf(request);
        if (state == kLookStateTurning || state == kLookStateHolding) {
            MoveToward(request, motion, state);
        } else if (state == kLookStateReturning || state == kLookStateAborting) {
            MoveToRest(request, motion, state);
        } else {
            if (state == kLookStateDone || state == kLookStateAborted) {
                request->SetPlayback(nullptr);
                // A finished request stops contributing: its playback goes and its weight drops to
                // almost nothing.
                request->SetWeight(kAnimLookAtSilentWeight);
            }
            motion.budget = 0.0f;
        }
    }
}

void cAnimLookAtController::MoveToward(cIAnimNode* request, sMotion& motion, int32_t state) {
    cIAnimResourcePlayerNode* look = AnimLookAtLook(request);
    // The direction to a very close target is unstable, so the look is aborted. The budget is left
    // untouched, so the next pass starts the return with the full time.
    if (motion.distance < kTooCloseDistance) {
        look->SetReturnSpeed(kTooCloseSpeed);
        motion.returnSpeed = kTooCloseSpeed * mReturnSpeedScale;
        SetRequestState(request, kLookStateAborting, motion.time, motion.dt, look->GetHoldTime());
        return;
    }
    // A reference, so the scaling below also reaches motion.lookSpeed and with it FinishUpdate.
    float& R = motion.lookSpeed;
    const float toGo = AnimLookAtAngleOf(mRotation, motion.desired);
    const float total = AnimLookAtAngleOf(mStartRotation, motion.desired);
    const float done = std::fabs(total - toGo);
    if (motion.becameCurrent && !motion.profiled) {
        motion.profiled = true;
        // Short turns run slower: a total of 0.2618 radians is half the reference angle and gives
        // a scale of 0.5.
        const float s = std::clamp(total / kAnimLookAtSpeedReferenceAngle, kAnimLookAtMinimumSpeedFraction, 1.0f);
        R = R / mLookSpeedScale * s;
        mSpeed *= s;
        motion.returnSpeed = motion.returnSpeed / mReturnSpeedScale * s;
        mLookSpeedScale = s;
        mReturnSpeedScale = s;
        // The time to cover a quarter of the turn at full speed, kept between 25 and 300 ms. A
        // total of 0.5236 at speed 2 gives 0.1309 / 0.002, about 65 ms.
        mAccelerationTime = std::clamp(total * 0.25f / (R * 0.001f), kAnimLookAtShortestAcceleration,
                                       kAnimLookAtLongestAcceleration);
        // The angle covered while speeding up evenly from zero to R: about 0.065 radians for speed
        // 2 and 65 ms.
        mSlowDownAngle = R * mAccelerationTime * 0.001f * 0.5f;
    }
    float mean = R;
    // While holding, the head follows a moving target at the full scaled speed without ramps.
    if (state == kLookStateHolding)
        mSpeed = R;
    else
        mean = AnimLookAtProfileMean(R, mSpeed, done, toGo, mSlowDownAngle, mSlowDownAngle * 0.5f, mAccelerationTime,
                                     motion.budget);
    const float budget = motion.budget;
    const float step = mean * budget * 0.001f;
    // The weight reaches 1 after half the time the turn needs at speed R: 0.5 radians at speed 2
    // take 250 ms, so d is 125. A turn that would end within this step gets no playback.
    if (!request->GetPlayback() && step <= toGo) {
        const float d = toGo / R * 500.0f;
        cKRAutoRef<cIAnimPlayback> playback = MakePlayback(mPreviousWeight, mPreviousWeight, 1.0f, 0.0f, d, d, false);
        if (playback) {
            request->SetPlayback(playback);
            request->SetWeight(playback->GetValueAt(float(motion.elapsed)));
        }
    }
    // The time counts as spent unless the turn arrives early below.
    motion.budget = 0.0f;
    const int32_t hold = look->GetHoldTime();
    const bool keep = look->GetKeepLooking();
    if (step >= toGo) {
        std::copy_n(motion.desired, 4, mRotation);
        std::copy_n(motion.desiredAngles, 3, mAngles);
        mWithinLimits = true;
        if (state == kLookStateTurning) {
            // The time the step did not need goes on with the next state.
            const float leftover = step > 0.0f ? std::trunc((1.0f - toGo / step) * budget) : budget;
            const int32_t next = !motion.clamped || keep ? kLookStateHolding : kLookStateAborting;
            SetRequestState(request, next, motion.time, motion.dt, -int32_t(leftover));
            motion.budget = leftover;
            return;
        }
        // Hold time runs down by the budget and stops at 0, while kAnimTimeMax means hold without
        // end. A hold of 12 ms against a 20 ms budget starts the return with an event time of -8.
        const int32_t left = hold == kAnimTimeMax ? hold : std::max(0, AnimTimeFromFloat(double(hold) - budget));
        look->SetHoldTime(left);
        if (motion.clamped && !keep)
            SetRequestState(request, kLookStateAborting, motion.time, motion.dt, left);
        else if (left == 0)
            SetRequestState(request, kLookStateReturning, motion.time, motion.dt,
                            AnimTimeFromFloat(double(hold) - budget));
        return;
    }
    // The slerp covers step / toGo of the remaining way; the angles are then derived from the new
    // rotation.
    QuatSlerp(mRotation, toGo > 0.0f ? step / toGo : 1.0f, mRotation, motion.desired);
    AnglesFromRotation();
    // Hold time also runs while the head lags behind a moving target, but not during the first
    // turn.
    if (state != kLookStateHolding || hold == kAnimTimeMax) return;
    const int32_t left = std::max(0, AnimTimeFromFloat(double(hold) - budget));
    look->SetHoldTime(left);
    if (left == 0)
        SetRequestState(request, kLookStateReturning, motion.time, motion.dt, AnimTimeFromFloat(double(hold) - budget));
}

// Takes the look back to the reference rotation, for returning and aborting alike. Progress is
// measured against the forward axis, so roll does not count.
void cAnimLookAtController::MoveToRest(cIAnimNode* request, sMotion& motion, int32_t state) {
    float& U = motion.returnSpeed;
    float direction[3];
    AnimLookAtDirection(direction, mRotation);
    const float remaining = AnimLookAtAngle(direction, kAnimLookAtForward);
    AnimLookAtDirection(direction, mStartRotation);
    const float total = AnimLookAtAngle(direction, kAnimLookAtForward);
    const float done = std::fabs(total - remaining);
    // No playback yet means this is the first step of the return; the speed scale and the ramp are
    // fixed here for the rest of it.
    if (!request->GetPlayback()) {
        const float s = std::clamp(total / kAnimLookAtSpeedReferenceAngle, kAnimLookAtMinimumSpeedFraction, 1.0f);
        U = U / mReturnSpeedScale * s;
        mReturnSpeedScale = s;
        mSpeed *= s;
        mAccelerationTime = std::clamp(total * 0.25f / (U * 0.001f), kAnimLookAtShortestAcceleration,
                                       kAnimLookAtLongestAcceleration);
        mSlowDownAngle = U * mAccelerationTime * 0.001f * 0.5f;
    }
    const float budget = motion.budget;
    motion.budget = 0.0f;
    const float mean = AnimLookAtProfileMean(U, mSpeed, done, remaining, mSlowDownAngle,
                                             kAnimLookAtReturnCruiseAngles * mSlowDownAngle, mAccelerationTime, budget);
    const float step = mean * budget * 0.001f;
    if (step >= remaining) {
        // Rest is the identity rotation with zero angles, since the look is relative to the
        // reference frame.
        std::copy_n(kAnimLookAtIdentity, 4, mRotation);
        std::fill_n(mAngles, 3, 0.0f);
        const float unused = step > 0.0f ? (1.0f - remaining / step) * budget : budget;
        // Adding 2 takes returning to done and aborting to aborted, so the values of these four
        // states must keep that spacing.
        SetRequestState(request, state + 2, motion.time, motion.dt, -int32_t(unused));
        return;
    }
    QuatSlerp(mRotation, remaining > 0.0f ? step / remaining : 1.0f, mRotation, kAnimLookAtIdentity);
    AnglesFromRotation();
    if (cIAnimPlayback* playback = request->GetPlayback()) {
        const float length = playback->GetTotalDuration();
        // The playback's length is a deadline: once the request has run past it the return ends,
        // even if the rotation has not fully arrived.
        if (length < float(motion.elapsed))
            SetRequestState(request, state + 2, motion.time, motion.dt,
                            AnimTimeFromFloat(double(motion.elapsed) - length - motion.dt));
        return;
    }
    // The envelope ends when the return should: elapsed + d from the request's start.
    const float d = total / U * 1000.0f;
    const float end = float(motion.elapsed) + d;
    cKRAutoRef<cIAnimPlayback> playback =
        MakePlayback(0.0f, 1.0f, 1.0f, kAnimLookAtSilentWeight, 0.0f, end, false);
    if (playback) request->SetPlayback(playback);
    request->SetWeight(1.0f);
}

// Estimates the time the look still needs, sets the phase from it and closes a request that has
// none left. Does nothing if an event has changed the current request.
void cAnimLookAtController::FinishUpdate(cIAnimNode* request, sMotion& motion, int32_t time) {
    if (mCurrentRequest.Get() != request) return;
    cIAnimResourcePlayerNode* look = AnimLookAtLook(request);
    const int32_t hold = look->GetHoldTime();
    if (hold == kAnimTimeMax) {
        mRemainingTime = kAnimEndless;
    } else {
        const double toGo = AnimLookAtAngleOf(mRotation, motion.desired);
        // Hold time plus the way to the target plus the way back. A hold of 500, 0.2 radians at
        // speed 2 and a return of 0.5 at speed 1 make 500 + 100 + 500 = 1100 ms; with 400 ms
        // elapsed the phase is 400 / 1500, about 0.27.
        double remaining = double(hold) + toGo / motion.lookSpeed * 1000.0;
        if (cIAnimPlayback* playback = request->GetPlayback()) {
            remaining += std::max(0.0, double(playback->GetTotalDuration()) - double(motion.elapsed));
        } else {
            float direction[3];
            AnimLookAtDirection(direction, mRotation);
            remaining += AnimLookAtAngle(direction, kAnimLookAtForward) / motion.returnSpeed * 1000.0;
        }
        mRemainingTime = float(AnimTimeFromFloat(std::trunc(remaining)));
    }
    const int32_t state = look->GetLookState();
    const double elapsed = motion.elapsed;
    const double sum = elapsed + double(mRemainingTime);
    float weight = sum != 0.0 ? float(elapsed / sum) : 0.0f;
    if (state == kLookStateDone) weight = 1.0f;
    request->SetPhase(weight);
    // A phase of 1 before the final state means nothing remains, so the request is finished here:
    // up to returning it ends as done, from aborting as aborted.
    if (weight >= 1.0f && state < kLookStateDone)
        SetRequestState(request, state <= kLookStateReturning ? kLookStateDone : kLookStateAborted, time, motion.dt, 0);
}

// Writes the look in the character's space. Channel 0 is the neck's twist, 1 the head target and 2
// the pole; this order results from the binding order in SetUpChains.
void cAnimLookAtController::WriteOutput(cIAnimNode* request, const sFrame& frame, float distance) {
    cKRRigidTransform characterWorld, toCharacter;
    frame.character->GetWorldRigidTransform(&characterWorld);
    characterWorld.Invert();
    cKRRigidTransform::ComposeInto(toCharacter, frame.frame, characterWorld);
    // The IK target is placed along the smoothed look at the real target's distance, so the head
    // follows the eased motion and not the target itself.
    const float ahead[3] = {0.0f, 0.0f, distance};
    float turned[3];
    QuatRotateVector(turned, ahead, mRotation);
    Vector3f target{turned[0], turned[1], turned[2]};
    toCharacter.TransformPoint(target);
    // One unit up from the head end in the look frame, which gives the IK solver its up side.
    Vector3f pole{0.0f, 1.0f, 0.0f};
    toCharacter.TransformPoint(pole);
    if (cChannelXYZ* channel = GetChannel(1) ? GetChannel(1)->AsXYZ() : nullptr) {
        channel->constant[0] = target.x, channel->constant[1] = target.y, channel->constant[2] = target.z;
    }
    if (cChannelXYZ* channel = GetChannel(2) ? GetChannel(2)->AsXYZ() : nullptr) {
        channel->constant[0] = pole.x, channel->constant[1] = pole.y, channel->constant[2] = pole.z;
    }
    if (cChannelQ* channel = GetChannel(0) ? GetChannel(0)->AsQ() : nullptr) {
        // The weight scales the angle before the quaternion is built: weight 0.5 and twist 0.6
        // give a rotation of 0.3 about y, stored as the sine and cosine of 0.15.
        const float a = request->GetWeight() * mTwist;
        channel->constant[0] = 0.0f;
        channel->constant[1] = std::sin(a * 0.5f);
        channel->constant[2] = 0.0f;
        channel->constant[3] = std::cos(a * 0.5f);
    }
    cIAnimResourcePlayerNode* look = AnimLookAtLook(request);
    if (look && look->GetDebugDisplay()) {
        // The boxes are children of the character's node: placed in its frame.
        ShowDebugBoxes(frame, target, pole);
    } else {
        RemoveDebugBoxes();
    }
}

void cAnimLookAtController::ShowDebugBoxes(const sFrame& frame, const Vector3f& target, const Vector3f& pole) {
    const Vector3f* places[2] = {&target, &pole};
    for (int i = 0; i < 2; ++i) {
        // Boxes are made on first use and then just moved. If making one failed, the slot is still
        // empty and the next update tries again.
        if (!mDebugBoxes[i]) mDebugBoxes[i] = MakeDebugBox(frame, kAnimLookAtBoxMaterials[i]);
        cKRAutoRef<cITransformNode> box = AnimLookAtTransformNode(mDebugBoxes[i]);
        if (box) box->SetTranslation(*places[i]);
    }
}

cKRAutoRef<cICompositionTreeNode> cAnimLookAtController::MakeDebugBox(const sFrame& frame, const char* material) {
    cKRAutoRef<cICompositionTreeNode> node;
    cKRAutoRef<cIShapeRefNode> reference;
    cKRAutoRef<cIShape> shape;
    if (!KRCreateInstance(kAnimLookAtShapeRefNodeCLSID, node.Receive()) || !node ||
        !node->QueryInterface(cIShapeRefNode::kIID, reference.ReceiveVoid()) || !reference ||
        !KRCreateInstance(kAnimLookAtShapeCLSID, shape.Receive()) || !shape)
        return {};
    const Vector3f half{kAnimLookAtBoxHalfSize, kAnimLookAtBoxHalfSize, kAnimLookAtBoxHalfSize};
    cKRAutoRef<cIGeometryNode> geometry;
    // Without the geometry module the box has no mesh: it is only a debug display.
    geometry.Adopt(CreateBoxGeometryNode(Vector3f{} - half, half));
    if (geometry) shape->AddGeometry(geometry, 0);
    // A missing material is drawn with the material manager's stand-in.
    shape->SetMaterialBinding(material, kAnimLookAtBoxSubset);
    reference->AddShape(shape);
    // A negative value means there is no mask bit to set.
    const int32_t mask = frame.queue->GetRootSearchMask();
    if (mask >= 0) node->SetMaskBit(uint32_t(mask), true);
    // The character now holds the box as well as the caller, which is why RemoveDebugBoxes has to
    // detach it.
    frame.character->AddChild(node);
    return node;
}

void cAnimLookAtController::SetUpChains() {
    cIChoreoEntry* entry = GetOwnerEntry();
    if (!entry) return;
    // The head must come before the neck: channels are inserted at the front, so the neck's
    // rotation bound last becomes channel 0.
    for (const bool head : {true, false}) {
        const uint32_t chainId = head ? kHeadChainId : kNeckChainId;
        cKRAutoRef<cIAnimController> found;
        for (int32_t c = 0; c < entry->GetControllerCount() && !found; ++c) {
            cIAnimController* other = entry->GetController(uint32_t(c));
            cKRAutoRef<cIAnimHeadIKController> headIK;
            // Skips this controller itself, controllers already hosted elsewhere, those without
            // channels and those whose chain has another name.
            if (!other || other == AsController() || other->GetHost() || other->GetChannelCount() == 0 ||
                !other->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) || !headIK ||
                !headIK->GetChain() || headIK->GetChain()->GetNameId() != chainId)
                continue;
            found = other;
        }
        if (!found) {
            cKRAutoRef<cIIKChain> chain;
            cKRAutoRef<cIIKTarget> target;
            cKRAutoRef<cIIKStrategy> strategy;
            // If a part cannot be created this chain is left out; fewer than three channels then
            // exist and Update writes no output.
            if (!KRCreateInstance(kAnimLookAtChainCLSID, chain.Receive()) || !chain ||
                !KRCreateInstance(kAnimLookAtTargetCLSID, target.Receive()) || !target ||
                !KRCreateInstance(kAnimLookAtStrategyCLSID, strategy.Receive()) || !strategy ||
                !KRCreateInstance(cAnimHeadIKController::kCLSID, found.Receive()) || !found)
                continue;
            const uint32_t first = head ? kAnimLookAtHeadBoneId : kAnimLookAtSpineBoneId;
            const uint32_t second = head ? kHeadEndBoneId : kAnimLookAtNeckBoneId;
            chain->SetNameId(chainId);
            // The mirrored ids equal the plain ones because head and neck lie on the body's middle
            // line.
            chain->SetMirroredNameId(chainId);
            chain->SetFirstBoneId(first);
            chain->SetMirroredFirstBoneId(first);
            chain->SetSecondBoneId(second);
            chain->SetMirroredSecondBoneId(second);
            target->SetIndex(0);
            if (head) {
                target->SetPositionName((std::string("head") + "_ikctr").c_str());
                chain->SetPoleName((std::string("head") + "_ikpole").c_str());
                chain->AddTarget(target);
            } else {
                target->SetOrientationName((std::string("neck") + "_ikctr").c_str());
            }
            chain->SetStrategy(strategy);
            cKRAutoRef<cIAnimHeadIKController> headIK;
            found->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid());
            headIK->SetChain(chain);
            entry->AddController(found, nullptr);
        }
        AddSubController(found);
        // The downcast relies on controllers that answer cIAnimHeadIKController being
        // cAnimHeadIKController objects.
        auto* controller = static_cast<cAnimHeadIKController*>(static_cast<cAnimControllerBase*>(found.Get()));
        if (head)
            BindHeadController(controller);
        else
            BindNeckController(controller);
    }
}

// Creates one channel for the pole and one per named target position. Each is shared: WriteOutput
// sets its constant and the outlet of the head controller reads it.
void cAnimLookAtController::BindHeadController(cAnimHeadIKController* head) {
    cIIKChain* chain = head ? head->GetChain() : nullptr;
    if (!chain) return;
    bool firstPass = true;
    for (uint32_t t = 0; t < chain->GetTargetCount(); ++t) {
        cIIKTarget* target = chain->GetTarget(t);
        if (!target) continue;
        // The pole first: the channels are put at the front, so the target's ends up first.
        for (const bool pole : {true, false}) {
            // The chain has a single pole, so it is bound together with the first target and
            // skipped for later ones.
            if (pole && !firstPass) continue;
            const char* name = pole ? chain->GetPoleName() : target->GetPositionName();
            if (!name || !*name) continue;
            // An outlet already on the controller is reused, so that other sources feeding it stay
            // connected; a new one is made only when there is none.
            cKRAutoRef<cIChannelUberOutlet> outlet(pole ? head->GetPoleOutlet() : head->GetTargetOutlet());
            if (!outlet) {
                if (!KRCreateInstance(kAnimLookAtPositionOutletCLSID, outlet.Receive()) || !outlet) return;
                if (pole)
                    head->SetPoleOutlet(outlet);
                else
                    head->SetTargetOutlet(outlet);
            }
            cKRAutoRef<cIChannel> channel;
            if (!KRCreateInstance(cChannelXYZ::kCLSID, channel.Receive()) || !channel) return;
            channel->GetBase()->mode = cChannelBase::kModeConstant;
            InsertChannel(channel);
            outlet->AddChannel(channel, kAnimLookAtPriority, cChannelBase::kModeConstant);
        }
        firstPass = false;
    }
}

// Adds the rotation channel for the twist. It has to run after BindHeadController, because
// InsertChannel then puts this channel at index 0, where WriteOutput expects a quaternion.
void cAnimLookAtController::BindNeckController(cAnimHeadIKController* neck) {
    if (!neck || !neck->GetChain()) return;
    cKRAutoRef<cIChannelUberOutlet> outlet(neck->GetRotationOutlet());
    if (!outlet) {
        if (!KRCreateInstance(kAnimLookAtRotationOutletCLSID, outlet.Receive()) || !outlet) return;
        neck->SetRotationOutlet(outlet);
    }
    cKRAutoRef<cIChannel> channel;
    if (!KRCreateInstance(cChannelQ::kCLSID, channel.Receive()) || !channel) return;
    channel->GetBase()->mode = cChannelBase::kModeConstant;
    InsertChannel(channel);
    outlet->AddChannel(channel, kAnimLookAtPriority, cChannelBase::kModeConstant);
}
