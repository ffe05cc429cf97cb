/*
 * Holds a channel as a list of values one frame apart, so a time leads straight to its frame
 * without a search. Sampling blends the two frames around the time and holds the end frames
 * outside the list. The frames are reference-counted objects shared with callers, and editing
 * removes them or resets them to identity. In a record they are bare floats, with one flag for the
 * whole list, so loading needs the channel type to size them.
 */
#include "animation/channels/SharedChannelUniformFrames.h"

#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/ChannelValueAccess.h"
#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelValueOps.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Limits the fixed buffers in Read and Write, so each float count is clamped to it before use.
constexpr uint32_t kMaxFloats = cChannelData::kMaxFloats;

// Compares exactly, without tolerance. Frames without data match only each other, and a NaN makes
// a frame differ even from itself.
bool SameFloats(cIChannelData* a, cIChannelData* b, uint32_t count) {
    const float* x = a->GetConstData();
    const float* y = b->GetConstData();
    if (!x || !y) return x == y;
    for (uint32_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// The flag is copied even when the frame has no data; the values of out then stay as they were.
void CopyFrame(cIChannelData* out, cIChannelData* frame) {
    if (frame->GetConstData()) out->CopyFrom(frame->GetConstData());
    out->SetFlag(frame->GetFlag());
}

}  // namespace

cIKRUnknown* cSharedChannelUniformFrames::Create() {
    return static_cast<cISharedChannel*>(new cSharedChannelUniformFrames);
}

cSharedChannelUniformFrames::~cSharedChannelUniformFrames() = default;

bool cSharedChannelUniformFrames::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cISharedChannel::kIID)
        return KRAnswerInterface<cISharedChannel>(this, out);
    if (iid == cIUniformFrames::kIID) return KRAnswerInterface<cIUniformFrames>(this, out);
    return false;
}

void cSharedChannelUniformFrames::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Builds all frames in a local list and adds them to the channel only when every one has been
// read, so a failure part way leaves the frame list as it was.
bool cSharedChannelUniformFrames::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!ReadHeaderAndBase(serializer, &header)) return false;
    const uint32_t count = serializer->ReadUint32();
    // Write ends the record here for an empty list, so there is no flag word to read.
    if (count == 0) return true;
    cIChannelType* type = GetChannelType();
    // Write clamps in the same way, which keeps the frame size in the record equal on both sides.
    const uint32_t floats = type ? std::min(type->GetFloatCount(), kMaxFloats) : 0;
    // The flag word, then the frames; a frame of a typeless channel still takes a word.
    if (!CheckAnimRecordCount(serializer, "cSharedChannelUniformFrames frame count", count,
                              std::max<uint32_t>(floats, 1) * sizeof(float)))
        return false;
    const bool flag = serializer->ReadUint32() != 0;
    // Without a type there is no telling how many floats a frame has.
    if (!type) {
        LogAnimRecordFailure("cSharedChannelUniformFrames frame count", "holds frames without a type", count);
        return false;
    }
    std::vector<cKRAutoRef<cIChannelData>> frames;
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cIChannelData> frame;
        if (!KRCreateInstance(cChannelData::kCLSID, frame.Receive()) || !frame) {
            LogAnimRecordFailure("cSharedChannelUniformFrames frame", "cannot be created", cChannelData::kCLSID);
            return false;
        }
        // The type comes before CopyFrom, which is given a bare pointer with no float count.
        frame->SetType(type);
        frame->SetFlag(flag);
        float values[kMaxFloats] = {};
        if (!serializer->ReadFloat32Array(values, floats)) return false;
        frame->CopyFrom(values);
        frames.push_back(std::move(frame));
    }
    for (cKRAutoRef<cIChannelData>& frame : frames) mFrames.push_back(std::move(frame));
    return true;
}

// Each frame takes exactly as many floats as the channel type says, so that Read can step through
// them. A frame with fewer is filled up with zeros: 3 floats under a type of 4 are written with a
// fourth of 0.
bool cSharedChannelUniformFrames::Write(cIKRPersistOutputSerializer* serializer) {
    if (!WriteHeaderAndBase(serializer) || !serializer->WriteUint32(uint32_t(mFrames.size()))) return false;
    if (mFrames.empty()) return true;
    // The first frame's flag stands for all; Read gives it to every frame.
    if (!serializer->WriteUint32(mFrames.front()->GetFlag() ? 1 : 0)) return false;
    cIChannelType* type = GetChannelType();
    const uint32_t floats = type ? std::min(type->GetFloatCount(), kMaxFloats) : 0;
    for (cIChannelData* frame : mFrames) {
        float values[kMaxFloats] = {};
        if (const float* data = frame->GetConstData())
            std::memcpy(values, data, std::min(floats, ChannelValueFloatCount(frame)) * sizeof(float));
        if (!serializer->WriteFloat32Array(values, floats)) return false;
    }
    return true;
}

// Compares each frame with the first over the shorter of their float counts. An empty list, or a
// single frame without NaN, counts as constant.
bool cSharedChannelUniformFrames::UpdateConstant() {
    bool constant = true;
    for (cIChannelData* frame : mFrames) {
        const uint32_t floats = std::min(ChannelValueFloatCount(frame), ChannelValueFloatCount(mFrames.front()));
        if (!SameFloats(frame, mFrames.front(), std::min(floats, kMaxFloats))) constant = false;
    }
    SetConstant(constant);
    return constant;
}

// Leaves one frame of a constant channel, which Sample then returns for every time. Removing from
// the back avoids moving the others.
void cSharedChannelUniformFrames::RemoveRedundantKeys() {
    if (!UpdateConstant()) return;
    while (mFrames.size() > 1) RemoveFrame(uint32_t(mFrames.size() - 1));
}

// Resets frames to identity instead of removing them, so the later ones keep their times. With 10
// frames and a range from exactly frame 2 to exactly frame 5, frames 3 and 4 are reset.
void cSharedChannelUniformFrames::ClearKeyRange(float start, float end, float, bool exclusive) {
    cIChannelType* type = GetChannelType();
    cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr;
    // The negated comparison also turns away NaN. The exclusive flag matters only for a range of
    // zero length, which it rules out.
    if (!ops || !(start <= end) || (exclusive && start == end)) return;
    const int64_t count = int64_t(mFrames.size());
    // Frames strictly inside the range; one exactly at start only when it is frame 0, one
    // exactly at end only when it is the last.
    int64_t high = AnimTruncatedFrame(start);
    const float atHigh = AnimFrameTime(int32_t(high));
    if (atHigh < start || (start == atHigh && high > 0)) ++high;
    int64_t low = AnimTruncatedFrame(end);
    const float atLow = AnimFrameTime(int32_t(low));
    if (end < atLow || (end == atLow && low < count - 1)) --low;
    // Nothing is left when the range falls between two frames or lies wholly outside the list.
    if (low < high || high >= count || low < 0) return;
    for (int64_t i = std::max<int64_t>(high, 0); i <= std::min(low, count - 1); ++i) ops->SetIdentity(mFrames[size_t(i)]);
}

// Needs an output of the same channel type and at least one frame; otherwise it returns false and
// leaves the output alone. On an end frame the result is that frame's flag.
bool cSharedChannelUniformFrames::Sample(float time, int32_t*, cIChannelData* out) {
    cIChannelType* type = GetChannelType();
    if (!out || !out->GetType() || !type || !SameChannelType(out->GetType(), type) || mFrames.empty()) return false;
    if (time < 0.0f) {
        CopyFrame(out, mFrames.front());
        return mFrames.front()->GetFlag();
    }
    const int64_t frame = AnimTruncatedFrame(time);
    // The last frame has no successor to blend with. Past this test, frame + 1 is a valid index.
    if (frame >= int64_t(mFrames.size()) - 1) {
        CopyFrame(out, mFrames.back());
        return mFrames.back()->GetFlag();
    }
    const float next = float(int32_t(frame) + 1) * kAnimTicksPerFrame;
    // The share of the earlier frame: a quarter of the way from frame 10 to frame 11 it is 0.75,
    // and frame 11 gets 0.25.
    const float weight = (next - time) * kAnimFramesPerTick;
    cIChannelValueOps* ops = type->GetValueOps();
    if (!ops) return false;
    ops->Blend2(out, mFrames[size_t(frame)], weight, mFrames[size_t(frame) + 1], 1.0f - weight, false);
    return true;
}

// The time of the last frame, counted from frame 0: 10 frames last until frame 9, and a single
// frame lasts 0.
float cSharedChannelUniformFrames::GetDuration() {
    if (mFrames.size() < 2) return 0.0f;
    return AnimFrameTime(int32_t(std::min<size_t>(mFrames.size() - 1, INT32_MAX)));
}

bool cSharedChannelUniformFrames::GetValueFlag() { return !mFrames.empty() && mFrames.front()->GetFlag(); }

// Gives the shared object itself, not a copy, so changes made to it show in the channel. An index
// past the end gives null.
cIChannelData* cSharedChannelUniformFrames::GetFrame(uint32_t index) {
    return index < mFrames.size() ? mFrames[index].Get() : nullptr;
}

// Keeps a reference to the caller's frame without checking its type; null is ignored.
void cSharedChannelUniformFrames::AppendFrame(cIChannelData* frame) {
    if (!frame) return;
    mFrames.emplace_back(frame);
}

// The frames after it move down one index and so play one frame earlier. An index past the end
// does nothing.
void cSharedChannelUniformFrames::RemoveFrame(uint32_t index) {
    if (index >= mFrames.size()) return;
    // Released only after it has left the list.
    const cKRAutoRef<cIChannelData> frame = std::move(mFrames[index]);
    mFrames.erase(mFrames.begin() + index);
}

// Looks for the same object, not for equal values. To find further entries of one frame, search
// again from the result plus 1.
int32_t cSharedChannelUniformFrames::FindFrame(cIChannelData* frame, uint32_t start) {
    for (size_t i = start; i < mFrames.size(); ++i)
        if (mFrames[i].Get() == frame) return int32_t(i);
    return -1;
}

float cSharedChannelUniformFrames::GetFramesPerTick() { return kAnimFramesPerTick; }

float cSharedChannelUniformFrames::GetTicksPerFrame() { return kAnimTicksPerFrame; }
