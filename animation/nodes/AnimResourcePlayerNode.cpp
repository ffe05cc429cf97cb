/*
 * Stores a look request and answers how long it will last. A record is the player part followed by
 * the look fields, whose layout depends on the version; the look fields are gathered in a local
 * struct and reach the members after all reads have succeeded. Update moves just the envelope
 * weight, and the time left comes from the queue's look-at controller while this node is its
 * current request.
 */
#include "animation/nodes/AnimResourcePlayerNode.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRStream.h"

#include <algorithm>

namespace {

constexpr uint32_t kAnimResourcePlayerNodeOldestVersion = 2;
// Version 2 carries three floats no reader uses.
constexpr uint32_t kAnimResourcePlayerNodeSkippedFloatsVersion = 2;
constexpr uint32_t kAnimResourcePlayerNodeSkippedFloats = 3;
// From version 5 on the return speed has a value of its own.
constexpr uint32_t kAnimResourcePlayerNodeReturnSpeedVersion = 5;
// Above version 3 the keep-looking flag is stored.
constexpr uint32_t kAnimResourcePlayerNodeKeepLookingVersion = 4;

// The look fields as a record holds them.
struct sAnimResourcePlayerNodeLook {
    cKRString name;
    float lookSpeed = 0.0f;
    // Records older than version 5 have no such value and take the look speed instead.
    float returnSpeed = 0.0f;
    int32_t reservedTime = 0;
    int32_t lookState = 0;
    int32_t holdTime = 0;
    int32_t keepLooking = 0;
};

// Returns false in every case, so a reader can log and fail in one statement. The value is the
// record version, a float index or 0, depending on the reason.
bool AnimResourcePlayerNodeFail(const char* reason, uint64_t value) {
    LogAnimRecordFailure("look request", reason, value);
    return false;
}

}  // namespace

bool cAnimResourcePlayerNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimResourcePlayerNode::kIID) return KRAnswerInterface<cIAnimResourcePlayerNode>(this, out);
    return cAnimPlayerNode::QueryInterface(iid, out);
}

bool cAnimResourcePlayerNode::Read(cIKRIStream* stream) {
    uint32_t tag = 0, version = 0;
    if (!stream->ReadUint32(tag) || !stream->ReadUint32(version))
        return AnimResourcePlayerNodeFail("ends before its version", 0);
    if (version < kAnimResourcePlayerNodeOldestVersion || version > kVersion)
        return AnimResourcePlayerNodeFail("has an unknown version", version);
    // The player part as it was: a look part that ends early puts it back.
    cKRAutoRef<cKRMemoryStream> before(new cKRMemoryStream);
    // Write puts the player part's own tag and version first, so the copy can go straight back
    // through cAnimPlayerNode::Read.
    if (!cAnimPlayerNode::Write(before->GetOStream())) return AnimResourcePlayerNodeFail("cannot keep its player part", 0);
    if (!cAnimPlayerNode::Read(stream)) return AnimResourcePlayerNodeFail("ends in its player part", version);
    if (!ReadLook(stream, version)) {
        // ReadLook changes no member when it fails, so putting the player part back is enough to
        // undo the read.
        cAnimPlayerNode::Read(before->GetIStream());
        return false;
    }
    return true;
}

bool cAnimResourcePlayerNode::ReadLook(cIKRIStream* stream, uint32_t version) {
    sAnimResourcePlayerNodeLook look;
    if (!stream->ReadString(look.name)) return AnimResourcePlayerNodeFail("ends in its look target name", version);
    // The floats must be consumed although they are dropped, or the look speed would be read from
    // the wrong place.
    if (version == kAnimResourcePlayerNodeSkippedFloatsVersion) {
        float unused = 0.0f;
        for (uint32_t i = 0; i < kAnimResourcePlayerNodeSkippedFloats; ++i)
            if (!stream->ReadFloat(unused)) return AnimResourcePlayerNodeFail("ends in its unused floats", i);
    }
    if (!stream->ReadFloat(look.lookSpeed)) return AnimResourcePlayerNodeFail("ends before its look speed", version);
    // Set before the optional read: a version 4 record with look speed 0.5 gets a return speed of
    // 0.5 as well.
    look.returnSpeed = look.lookSpeed;
    if (version >= kAnimResourcePlayerNodeReturnSpeedVersion && !stream->ReadFloat(look.returnSpeed))
        return AnimResourcePlayerNodeFail("ends before its return speed", version);
    if (!stream->ReadInt32(look.reservedTime) || !stream->ReadInt32(look.lookState) ||
        !stream->ReadInt32(look.holdTime))
        return AnimResourcePlayerNodeFail("ends in its times", version);
    const bool hasKeepLooking = version >= kAnimResourcePlayerNodeKeepLookingVersion;
    if (hasKeepLooking && !stream->ReadInt32(look.keepLooking))
        return AnimResourcePlayerNodeFail("ends before its keep-looking flag", version);
    // Nothing can fail from here on, so the members change together or not at all.
    mLookTargetName = look.name;
    mLookSpeed = look.lookSpeed;
    mReturnSpeed = look.returnSpeed;
    mReservedTime = look.reservedTime;
    mLookState = look.lookState;
    mHoldTime = look.holdTime;
    // For a version without the flag, the node keeps the value it already had.
    if (hasKeepLooking) mKeepLooking = look.keepLooking != 0;
    return true;
}

// The field order must match ReadLook for kVersion, with the return speed and keep-looking flag
// included. A failed write stops the chain, leaving a partial record in the stream.
bool cAnimResourcePlayerNode::Write(cIKROStream* stream) {
    return stream->WriteUint32(kCLSID) && stream->WriteUint32(kVersion) && cAnimPlayerNode::Write(stream) &&
           stream->WriteString(mLookTargetName) && stream->WriteFloat(mLookSpeed) && stream->WriteFloat(mReturnSpeed) &&
           stream->WriteInt32(mReservedTime) && stream->WriteInt32(mLookState) && stream->WriteInt32(mHoldTime) &&
           stream->WriteInt32(mKeepLooking ? 1 : 0);
}

// Passes over cAnimPlayerNode::Update, so position, phase and loop count stay put and a sync
// master is not followed.
void cAnimResourcePlayerNode::Update(int32_t time) {
    if (time != GetCurrentTime() && GetPlayback())
        SetWeight(GetPlayback()->GetValueAt(float(AnimTimeDifference(time, GetStartTime()))));
    // The node base update: a look request has no position to move.
    cAnimNode::Update(time);
}

int32_t cAnimResourcePlayerNode::RemainingTime(bool) {
    if (GetEndTime() != kAnimTimeMax) return 0;
    // Before the first update or the start, the length is unknown, which kAnimTimeMax expresses.
    if (GetCurrentTime() == kAnimTimeMin || !HasStarted()) return kAnimTimeMax;
    cIChoreoQueue* queue = GetQueue();
    if (!queue) return 0;
    cIAnimLookAtController* controller = FindLookAtController(queue);
    // A request that is not the controller's current one has no time left. The cast picks the
    // cIAnimNode base, so the comparison uses the same pointer type on both sides.
    if (!controller || controller->GetCurrentRequest() != static_cast<cIAnimNode*>(this)) return 0;
    return AnimTimeNearest(double(controller->GetRemainingTime()));
}

int32_t cAnimResourcePlayerNode::PredictEndTime(bool ignoreEndless) {
    if (GetEndTime() != kAnimTimeMax) return GetEndTime();
    if (GetCurrentTime() == kAnimTimeMin) return kAnimTimeMax;
    const int32_t remaining = RemainingTime(ignoreEndless);
    // Passed through unchanged: adding a negative current time would turn the unknown mark into an
    // ordinary time.
    if (remaining == kAnimTimeMax) return kAnimTimeMax;
    // With 400 ms remaining at time 1000 the end is 1400. The 64-bit sum is clamped before it is
    // narrowed.
    return int32_t(std::clamp<int64_t>(int64_t(remaining) + GetCurrentTime(), kAnimTimeMin, kAnimTimeMax));
}

int32_t cAnimResourcePlayerNode::TimeForAmount(float amount) {
    if (!(amount > 0.0f) || GetEndTime() != kAnimTimeMax) return 0;
    if (GetCurrentTime() == kAnimTimeMin || !HasStarted()) return kAnimTimeMax;
    // The amount is already clock time here and is not divided by the rate. Asking for 300 with
    // 120 ms remaining gives 120, and a request that is not current gives 0.
    return AnimTimeNearest(std::min(double(amount), double(RemainingTime(false))));
}
