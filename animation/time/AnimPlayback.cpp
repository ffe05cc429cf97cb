/*
 * Models a playback envelope as a row of time ranges laid end to end from mStartOffset, each with
 * its own kind, values and duration. Build or Read fills the row, and the queries walk it from the
 * front, taking off each duration to turn a time into one local to a range. Evaluating,
 * integrating and solving are then left to the range itself. A short transition takes half its
 * length from the blend beside it and half from the hold, so the blend getters add that half back.
 */
#include "animation/time/AnimPlayback.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/time/AnimTimeRange.h"
#include "framework/files/KRStream.h"

#include <algorithm>
#include <cmath>

namespace {

// The longest plain transition between a blend and the hold.
constexpr float kShortTransition = 50.0f;
// Amounts at or below this count as covered.
constexpr float kAmountCovered = 0.000001f;
// A solve ends true when what is left lies within this of 0.
constexpr float kSolveTolerance = 0.01f;

cKRAutoRef<cIAnimTimeRange> NewRange(int32_t kind, float start, float end, float duration) {
    cKRAutoRef<cIAnimTimeRange> range(static_cast<cIAnimTimeRange*>(cAnimTimeRange::Create()));
    range->SetKind(kind);
    range->SetStartValue(start);
    range->SetEndValue(end);
    range->SetDuration(duration);
    return range;
}

}  // namespace

bool cAnimPlayback::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimPlayback::kIID) return KRAnswerInterface<cIAnimPlayback>(this, out);
    return false;
}

// Fields and ranges are stored only after the whole record has been read, so a record that ends
// early leaves the envelope as it was.
bool cAnimPlayback::Read(cIKRIStream* stream) {
    uint32_t tag = 0, version = 0, count = 0;
    int32_t kind = 0;
    float offset = 0.0f;
    if (!stream->ReadUint32(tag) || !stream->ReadUint32(version) || !stream->ReadInt32(kind) ||
        !stream->ReadFloat(offset) || !stream->ReadUint32(count)) {
        LogAnimRecordFailure("cAnimPlayback header", "ends early", 0);
        return false;
    }
    // Ranges are taken one by one as the stream yields them: a count beyond the stream
    // costs no more than the bytes that are there.
    std::vector<cKRAutoRef<cIAnimTimeRange>> ranges;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t rangeKind = 0;
        float start = 0.0f, end = 0.0f, duration = 0.0f;
        if (!stream->ReadInt32(rangeKind) || !stream->ReadFloat(start) || !stream->ReadFloat(end) ||
            !stream->ReadFloat(duration)) {
            LogAnimRecordFailure("cAnimPlayback ranges", "end before the count", count);
            return false;
        }
        ranges.push_back(NewRange(rangeKind, start, end, duration));
    }
    mPlaybackKind = kind;
    mStartOffset = offset;
    for (const cKRAutoRef<cIAnimTimeRange>& range : ranges) AddRange(range);
    return true;
}

// The order and width of the fields must match Read: five header values, then kind, start, end and
// duration for each range. It gives up at the first write that fails.
bool cAnimPlayback::Write(cIKROStream* stream) const {
    if (!stream->WriteUint32(kCLSID) || !stream->WriteUint32(kVersion) || !stream->WriteInt32(mPlaybackKind) ||
        !stream->WriteFloat(mStartOffset) || !stream->WriteInt32(GetRangeCount()))
        return false;
    for (const cKRAutoRef<cIAnimTimeRange>& range : mRanges)
        if (!stream->WriteInt32(range->GetKind()) || !stream->WriteFloat(range->GetStartValue()) ||
            !stream->WriteFloat(range->GetEndValue()) || !stream->WriteFloat(range->GetDuration()))
            return false;
    return true;
}

// Returns false when the blends and ramps need more than the duration, but the ranges are replaced
// even then. A blend mode outside 0 to 2 reserves nothing: the hold gets the full duration, the
// offset is 0 and the result is true.
bool cAnimPlayback::Build(int32_t playbackKind, int32_t blendMode, float initialValue, float fullValue,
                          float finalValue, float blendInTime, float blendOutTime, float duration,
                          bool shortTransitions, float rampInTime, float rampOutTime, float rampInStartValue,
                          float rampOutEndValue) {
    float remaining = duration;
    float offset = 0.0f;
    bool result = true;
    // The mode decides how much of the blends lies inside the duration: all, half or none. With
    // blends of 200 and 300, no ramps and a duration of 1000, mode 0 holds for 500 from offset 0,
    // mode 1 for 750 from offset -100, and mode 2 for 1000 from offset -200.
    if (blendMode >= 0 && blendMode <= 2) {
        const float ramps = rampInTime + rampOutTime;
        float need = ramps;
        if (blendMode == 0) need = blendInTime + blendOutTime + ramps;
        if (blendMode == 1) {
            need = (blendInTime + blendOutTime) * 0.5f + ramps;
            offset = blendInTime * -0.5f;
        }
        if (blendMode == 2) {
            offset = -blendInTime;
            remaining = duration - need;
        } else if (duration != kEndless) {
            remaining = duration - need;
        }
        result = need <= duration;
    }
    RemoveAllRanges();
    SetPlaybackKind(playbackKind);
    SetStartOffset(offset);
    float tin = 0.0f, tout = 0.0f;
    if (shortTransitions) {
        // A side that has a ramp gets no transition, because the ramp already fills the place
        // between blend and hold.
        if (rampInTime == 0.0f) tin = std::min({blendInTime, kShortTransition, remaining});
        if (rampOutTime == 0.0f) tout = std::min({blendOutTime, kShortTransition, remaining});
    }
    // With short transitions the blend stays flat at the initial value and the change happens in
    // the transition, centred on the blend's nominal end. In the mode 0 example the ranges last
    // 175, 50, 450, 50 and 275, which still add up to 1000.
    AddRange(NewRange(kBlendIn, initialValue, shortTransitions ? initialValue : fullValue, blendInTime - tin * 0.5f));
    if (rampInTime > 0.0f)
        AddRange(NewRange(kRampIn, rampInStartValue, fullValue, rampInTime));
    else if (tin != 0.0f)
        AddRange(NewRange(kTransition, initialValue, fullValue, tin));
    AddRange(NewRange(kHold, fullValue, fullValue, remaining - tin * 0.5f - tout * 0.5f));
    if (rampOutTime > 0.0f)
        AddRange(NewRange(kRampOut, fullValue, rampOutEndValue, rampOutTime));
    else if (tout != 0.0f)
        AddRange(NewRange(kTransition, fullValue, finalValue, tout));
    AddRange(NewRange(kBlendOut, shortTransitions ? finalValue : fullValue, finalValue, blendOutTime - tout * 0.5f));
    return result;
}

void cAnimPlayback::AddRange(cIAnimTimeRange* range) {
    if (range) mRanges.emplace_back(range);
}

// An index equal to the count appends; a null range or an index outside the row is ignored.
void cAnimPlayback::InsertRange(cIAnimTimeRange* range, int32_t index) {
    if (!range || index < 0 || size_t(index) > mRanges.size()) return;
    mRanges.emplace(mRanges.begin() + index, range);
}

void cAnimPlayback::RemoveRange(int32_t index) {
    if (index < 0 || size_t(index) >= mRanges.size()) return;
    mRanges.erase(mRanges.begin() + index);
}

void cAnimPlayback::RemoveAllRanges() {
    while (!mRanges.empty()) mRanges.pop_back();
}

// kEndless is a marker compared for equality, so it is passed on without the offset, which would
// turn it into an ordinary time.
float cAnimPlayback::GetEndTime() const {
    const float total = GetTotalDuration();
    return total == kEndless ? kEndless : mStartOffset + total;
}

float cAnimPlayback::GetTotalDuration() const {
    float total = 0.0f;
    for (const cKRAutoRef<cIAnimTimeRange>& range : mRanges) {
        total += range->GetDuration();
        if (range->GetDuration() == kEndless) return kEndless;
    }
    return total;
}

// Accepts an index outside the row and answers false, so callers can ask about index - 1 without a
// check of their own.
bool cAnimPlayback::IsKind(int32_t index, int32_t kind) const {
    return index >= 0 && size_t(index) < mRanges.size() && mRanges[size_t(index)]->GetKind() == kind;
}

int32_t cAnimPlayback::IndexOfKind(int32_t kind) const {
    for (size_t i = 0; i < mRanges.size(); ++i)
        if (mRanges[i]->GetKind() == kind) return int32_t(i);
    return -1;
}

float cAnimPlayback::GetBlendInDuration() const {
    if (!IsKind(0, kBlendIn)) return 0.0f;
    float duration = mRanges[0]->GetDuration();
    if (IsKind(1, kTransition)) duration += mRanges[1]->GetDuration() * 0.5f;
    return duration;
}

float cAnimPlayback::GetBlendOutDuration() const {
    const int32_t index = IndexOfKind(kBlendOut);
    if (index < 0) return 0.0f;
    float duration = mRanges[size_t(index)]->GetDuration();
    if (IsKind(index - 1, kTransition)) duration += mRanges[size_t(index - 1)]->GetDuration() * 0.5f;
    return duration;
}

// Without a blend-out this is the end of the last range. With one after a transition, the start is
// moved back to the transition's middle: 725 - 25 = 700 in the Build example.
float cAnimPlayback::GetBlendOutStartTime() const {
    int32_t index = IndexOfKind(kBlendOut);
    const int32_t stop = index < 0 ? GetRangeCount() : index;
    float time = mStartOffset;
    for (int32_t i = 0; i < stop; ++i) time += mRanges[size_t(i)]->GetDuration();
    if (index > 0 && IsKind(index - 1, kTransition)) time -= mRanges[size_t(index - 1)]->GetDuration() * 0.5f;
    return time;
}

float cAnimPlayback::GetRampOutDuration() const {
    const cIAnimTimeRange* range = FindRangeByKind(kRampOut);
    return range ? range->GetDuration() : 0.0f;
}

float cAnimPlayback::GetRampInDuration() const {
    const cIAnimTimeRange* range = FindRangeByKind(kRampIn);
    return range ? range->GetDuration() : 0.0f;
}

float cAnimPlayback::GetRampInStartValue() const {
    const cIAnimTimeRange* range = FindRangeByKind(kRampIn);
    return range ? range->GetStartValue() : 0.0f;
}

// The search starts from 0, so an envelope with only negative values peaks at 0. Ramp and
// transition values are not considered.
float cAnimPlayback::GetPeakValue() const {
    float peak = 0.0f;
    for (const cKRAutoRef<cIAnimTimeRange>& range : mRanges) {
        const int32_t kind = range->GetKind();
        if (kind == kHold || kind == kBlendOut) peak = std::max(peak, range->GetStartValue());
        if (kind == kBlendIn || kind == kHold) peak = std::max(peak, range->GetEndValue());
    }
    return peak;
}

float cAnimPlayback::GetValueAt(float time) const {
    if (mRanges.empty()) return 0.0f;
    float local = time - mStartOffset;
    // The last range is left out of the loop so that it takes any time past the end. A time
    // exactly on a boundary belongs to the later range, and one before the offset reaches the
    // first range as a negative local time.
    for (size_t i = 0; i + 1 < mRanges.size(); ++i) {
        if (local < mRanges[i]->GetDuration()) return mRanges[i]->GetValueAt(local);
        local -= mRanges[i]->GetDuration();
    }
    return mRanges.back()->GetValueAt(local);
}

float cAnimPlayback::Integrate(float from, float to) const {
    // Written as a negation so that a NaN bound also gives 0.
    if (!(from < to)) return 0.0f;
    const float total = GetTotalDuration();
    // The inner max keeps the upper limit from falling below 0, since std::clamp needs its limits
    // in order.
    float lower = std::clamp(from - mStartOffset, 0.0f, std::max(total, 0.0f));
    float upper = std::clamp(to - mStartOffset, 0.0f, std::max(total, 0.0f));
    float sum = 0.0f;
    for (const cKRAutoRef<cIAnimTimeRange>& range : mRanges) {
        if (!(upper > 0.0f)) break;
        // The window moves with each range and is not cut to it: for 150 to 400 over ranges of 200
        // and 500, the first is given 150 to 400 and the second -50 to 200.
        sum += range->Integrate(lower, upper);
        lower -= range->GetDuration();
        upper -= range->GetDuration();
    }
    return std::fabs(sum);
}

// Finds the time at which the integral from fromTime reaches amount. When the ranges run out
// first, outTime is the time reached and the result is false, unless what is left is within the
// tolerance.
bool cAnimPlayback::SolveIntegral(float fromTime, float amount, float* outTime) const {
    float local = std::max(fromTime - mStartOffset, 0.0f);
    if (GetTotalDuration() <= local || mRanges.empty() || amount <= kAmountCovered) {
        *outTime = fromTime;
        return amount <= kAmountCovered;
    }
    float time = mStartOffset;
    size_t index = 0;
    while (index < mRanges.size() && mRanges[index]->GetDuration() < local) {
        local -= mRanges[index]->GetDuration();
        time += mRanges[index]->GetDuration();
        ++index;
    }
    // Rounding in the subtractions can carry index past the last range although the total was
    // tested above; the limit makes sure at least one range is solved.
    index = std::min(index, mRanges.size() - 1);
    float left = amount;
    for (; left > kAmountCovered && index < mRanges.size(); ++index) {
        float reached = 0.0f;
        // The range returns the amount still to cover. Local is never added to time, so reached
        // must count from the start of the range, not from local.
        left = mRanges[index]->SolveIntegral(local, left, &reached);
        time += reached;
        local = 0.0f;
    }
    *outTime = time;
    return left > -kSolveTolerance && left < kSolveTolerance;
}

cIAnimTimeRange* cAnimPlayback::FindRangeByKind(int32_t kind) const {
    const int32_t index = IndexOfKind(kind);
    return index < 0 ? nullptr : mRanges[size_t(index)].Get();
}

cIAnimTimeRange* cAnimPlayback::GetRange(int32_t index) const {
    return index >= 0 && size_t(index) < mRanges.size() ? mRanges[size_t(index)].Get() : nullptr;
}

// Here localTime counts from the start of range first, without mStartOffset. With ranges of 200,
// 500 and 300, a time of 350 from range 0 gives 1. A boundary belongs to the earlier range, unlike
// in GetValueAt; a time at or below 0 gives the index before first, and one past the end gives the
// last index.
int32_t cAnimPlayback::FindRangeIndexAt(float localTime, int32_t first) const {
    int32_t index = std::max(first, 0);
    for (; size_t(index) < mRanges.size(); ++index) {
        if (localTime <= 0.0f) return index - 1;
        localTime -= mRanges[size_t(index)]->GetDuration();
    }
    return GetRangeCount() - 1;
}

int32_t cAnimPlayback::IndexOfRange(const cIAnimTimeRange* range) const {
    for (size_t i = 0; i < mRanges.size(); ++i)
        if (mRanges[i].Get() == range) return int32_t(i);
    return -1;
}
