/*
 * Reads a channel whose properties are packed into the bits of one 32-bit word and whose keys lie
 * elsewhere in the blob. Properties come from the record; names and components come from the
 * layout entry at mIndex, through which Keys builds a small key array on each call. Evaluation
 * searches that array from the caller's hint and interpolates the segment found; EvaluatePair does
 * this for two times with one search and keeps both on the same side of a jump. The searches rely
 * on key ticks that never decrease.
 */
#include "animation/packed/SharedChannelCubicKeysConstProxy4.h"

#include "animation/common/NameId.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobCodes.h"
#include "animation/packed/AnimBlobViews.h"
#include "animation/packed/PackedKeyEvaluate.h"

#include <string>

namespace {

// The channel word, from the low end: duration in bits 0 to 14, value flag 15, constant flag 16,
// attribute code 17 to 21, type code 22 to 24, linked chain 25 to 28. For example 0x00430064 gives
// duration 100, constant set, attribute code 1 and type code 1.
constexpr uint32_t kChannel6NameIdAt = 8;
constexpr uint32_t kChannel6WordAt = 16;
constexpr uint32_t kChannel6DurationBits = 0x7fff;
constexpr uint32_t kChannel6ValueFlagBit = 1u << 15;
constexpr uint32_t kChannel6ConstantBit = 1u << 16;
constexpr uint32_t kChannel6AttributeShift = 17;
constexpr uint32_t kChannel6AttributeBits = 0x1f;
constexpr uint32_t kChannel6TypeShift = 22;
constexpr uint32_t kChannel6TypeBits = 7;
constexpr uint32_t kChannel6LinkedShift = 25;
constexpr uint32_t kChannel6LinkedBits = 0xf;
// Belongs to a component's entry word, not to the channel word, where bit 21 is the top bit of the
// attribute code.
constexpr uint32_t kChannel6ModifiedBit = 1u << 21;

}  // namespace

// The index and the record must name the same channel, since some getters use one and some the
// other.
cSharedChannelCubicKeysConstProxy4::cSharedChannelCubicKeysConstProxy4(cAnimBlobViews* views, uint32_t index,
                                                                       uint32_t record)
    : cPackedChannelBase(views, record), mIndex(index) {}

void cSharedChannelCubicKeysConstProxy4::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

uint32_t cSharedChannelCubicKeysConstProxy4::Word() const { return LoadBlobU32(Record() + kChannel6WordAt); }

// A component past the channel's count gives an empty array, so callers need only compare k with
// Count(). Components of all channels share one list: with firstComponent 10, component 2 is entry
// 12. The array points into the blob and copies no keys.
cAnimKeyArray cSharedChannelCubicKeysConstProxy4::Keys(uint32_t c) const {
    const cAnimBlobLayout& layout = Views().Layout();
    const sAnimBlobChannel& channel = layout.Channels()[mIndex];
    if (c >= channel.componentCount) return cAnimKeyArray(0, nullptr, 0);
    const sAnimBlobComponent& component = layout.Components()[channel.firstComponent + c];
    return cAnimKeyArray(component.componentType, Views().Blob() + component.keys, component.keyCount);
}

cIChannelType* cSharedChannelCubicKeysConstProxy4::GetChannelType() {
    return AnimChannelTypeOfCode((Word() >> kChannel6TypeShift) & kChannel6TypeBits);
}

uint32_t cSharedChannelCubicKeysConstProxy4::GetTypeParam() {
    return AnimAttributeOfCode((Word() >> kChannel6AttributeShift) & kChannel6AttributeBits);
}

// Points into the blob's own text, so it is valid only as long as the blob.
const char* cSharedChannelCubicKeysConstProxy4::GetName() {
    return reinterpret_cast<const char*>(Views().Blob() + Views().Layout().Channels()[mIndex].names[0]);
}

void cSharedChannelCubicKeysConstProxy4::GetMirroredName(cKRString& out) {
    std::string mirrored;
    MirrorSideName(GetName(), mirrored);
    out.AssignCString(mirrored.c_str());
}

uint32_t cSharedChannelCubicKeysConstProxy4::GetNameId() { return LoadBlobU32(Record() + kChannel6NameIdAt); }

// The record stores no mirrored id, so the name is mirrored and hashed again on each call; keep
// the result if it is needed often.
uint32_t cSharedChannelCubicKeysConstProxy4::GetMirroredNameId() {
    std::string mirrored;
    MirrorSideName(GetName(), mirrored);
    return NameToIdNoCase(mirrored.c_str());
}

// Null means either no linked chain or a chain that keeps no name.
const char* cSharedChannelCubicKeysConstProxy4::GetLinkedChainName() {
    cIIKChain* chain = FindLinkedChain();
    return chain ? chain->GetName() : nullptr;
}

int32_t cSharedChannelCubicKeysConstProxy4::FindLinkedChainIndex() {
    const uint32_t linked = (Word() >> kChannel6LinkedShift) & kChannel6LinkedBits;
    // The marker for no chain has to be turned into -1 here, because FindLinkedChain takes any
    // other number as a chain index.
    return linked == kAnimBlobNoLinkedChain ? -1 : int32_t(linked);
}

float cSharedChannelCubicKeysConstProxy4::GetDuration() { return float(Word() & kChannel6DurationBits); }

bool cSharedChannelCubicKeysConstProxy4::GetValueFlag() { return (Word() & kChannel6ValueFlagBit) != 0; }

bool cSharedChannelCubicKeysConstProxy4::IsConstant() { return (Word() & kChannel6ConstantBit) != 0; }

// The flag is taken from the entry word of the channel's first component, so a channel without
// components answers false.
bool cSharedChannelCubicKeysConstProxy4::IsModified() {
    const cAnimBlobLayout& layout = Views().Layout();
    const sAnimBlobChannel& channel = layout.Channels()[mIndex];
    if (channel.componentCount == 0) return false;
    const uint32_t entry = layout.Components()[channel.firstComponent].entry;
    return (LoadBlobU32(Views().Blob() + entry) & kChannel6ModifiedBit) != 0;
}

uint32_t cSharedChannelCubicKeysConstProxy4::GetKeyCount(uint32_t c) {
    // A type code without a channel type counts as no keys, which makes EvaluateWithDerivative
    // answer 0.
    return GetChannelType() ? Keys(c).Count() : 0;
}

// Returns the key's time. For a key out of range it returns 0 and leaves the outputs unwritten, so
// callers should set them beforehand.
float cSharedChannelCubicKeysConstProxy4::GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) {
    const cAnimKeyArray keys = Keys(c);
    if (k >= keys.Count()) return 0.0f;
    if (value) *value = keys.Value(k);
    if (in) *in = keys.InTangent(k);
    if (out) *out = keys.OutTangent(k);
    return float(keys.Ticks(k));
}

float cSharedChannelCubicKeysConstProxy4::GetKeyTime(uint32_t k, uint32_t c) {
    const cAnimKeyArray keys = Keys(c);
    return k < keys.Count() ? float(keys.Ticks(k)) : 0.0f;
}

float cSharedChannelCubicKeysConstProxy4::GetKeyValue(uint32_t k, uint32_t c) {
    const cAnimKeyArray keys = Keys(c);
    return k < keys.Count() ? keys.Value(k) : 0.0f;
}

float cSharedChannelCubicKeysConstProxy4::GetKeyInTangent(uint32_t k, uint32_t c) {
    const cAnimKeyArray keys = Keys(c);
    return k < keys.Count() ? keys.InTangent(k) : 0.0f;
}

float cSharedChannelCubicKeysConstProxy4::GetKeyOutTangent(uint32_t k, uint32_t c) {
    const cAnimKeyArray keys = Keys(c);
    return k < keys.Count() ? keys.OutTangent(k) : 0.0f;
}

// Finds the last key at or before the time, or -1 if the time precedes them all. With ticks 0, 10,
// 10, 20 and time 10 the answer is key 2, the later of the equal pair. The forward flag tells
// FindKeyRange whether the starting key was already at or before the time.
int32_t cSharedChannelCubicKeysConstProxy4::Search(const cAnimKeyArray& keys, float time, int32_t hint,
                                                   bool& forward) {
    const uint32_t count = keys.Count();
    forward = true;
    if (count == 0) return -1;
    // The cast turns a negative hint into a huge number, so it starts at the last key just like
    // one that is too large.
    uint32_t k = uint32_t(hint) >= count ? count - 1 : uint32_t(hint);
    if (float(keys.Ticks(k)) <= time) {
        while (k + 1 < count && float(keys.Ticks(k + 1)) <= time) ++k;
        return int32_t(k);
    }
    forward = false;
    while (k > 0) {
        --k;
        if (float(keys.Ticks(k)) <= time) return int32_t(k);
    }
    return -1;
}

int32_t cSharedChannelCubicKeysConstProxy4::FindKey(float time, int32_t hint, uint32_t c) {
    bool forward = true;
    return Search(Keys(c), time, hint, forward);
}

// Gives the last key at or before each of the two times, and expects time0 not to be after time1.
// With ticks 0, 10, 20, 30 and times 12 and 25, first is 1 and last is 2.
bool cSharedChannelCubicKeysConstProxy4::FindKeyRange(float time0, float time1, int32_t hint, uint32_t c,
                                                      int32_t* first, int32_t* last) {
    const cAnimKeyArray keys = Keys(c);
    if (keys.Count() == 0) {
        if (first) *first = -1;
        if (last) *last = -1;
        return false;
    }
    bool forward = true;
    const int32_t k0 = Search(keys, time0, hint, forward);
    // After a forward search k0 is known to qualify, so counting goes on behind it; otherwise it
    // starts at k0, or at key 0 when there is none.
    uint32_t k = k0 < 0 ? 0 : uint32_t(forward ? k0 + 1 : k0);
    while (k < keys.Count() && float(keys.Ticks(k)) <= time1) ++k;
    if (first) *first = k0;
    if (last) *last = int32_t(k) - 1;
    return true;
}

float cSharedChannelCubicKeysConstProxy4::SegmentValue(const cAnimKeyArray& keys, uint32_t k, float time) {
    const float t0 = float(keys.Ticks(k));
    // Without a later key to move towards, second falls back to k, and the next line answers that
    // key's value.
    const uint32_t second = time > t0 && k + 1 < keys.Count() ? k + 1 : k;
    // This also catches two keys on the same tick, which would otherwise divide by zero below.
    if (time == t0 || float(keys.Ticks(second)) <= t0) return keys.Value(k);
    // For ticks 10 and 20 and time 15, u is 5 * 0.1 = 0.5.
    const float u = (time - t0) * (1.0f / (float(keys.Ticks(second)) - t0));
    return PackedHermite(keys.Value(k), keys.Value(second), keys.OutTangent(k), keys.InTangent(second), u);
}

bool cSharedChannelCubicKeysConstProxy4::Evaluate(float time, int32_t* hint, uint32_t c, float* value) {
    const cAnimKeyArray keys = Keys(c);
    // Baked keys: the tangents are the neighbour difference, so each segment is a line.
    return EvaluatePackedKeys(
        keys, hint, value, [&](int32_t from) { return FindKey(time, from, c); },
        [&](uint32_t k) { return SegmentValue(keys, k, time); });
}

// Gives the values at two times, with timeA not after timeB, so that their difference does not
// span a jump. With ticks 0, 10, 10, 20 and times 8 and 12, a reference time of 12 moves timeA to
// 10 and starts at key 2; a reference time of 9 moves timeB to 10 and ends at key 1.
void cSharedChannelCubicKeysConstProxy4::EvaluatePair(float timeA, float timeB, float timeRef, int32_t* hint,
                                                      uint32_t c, float* valueA, float* valueB) {
    const cAnimKeyArray keys = Keys(c);
    const int32_t count = int32_t(keys.Count());
    // No keys: both values 0, as an editable channel answers (the caller reads them).
    if (count == 0) {
        if (valueA) *valueA = 0.0f;
        if (valueB) *valueB = 0.0f;
        return;
    }
    int32_t first = -1, last = -1;
    FindKeyRange(timeA, timeB, hint ? *hint : 0, c, &first, &last);
    // Stored before the loop below moves first, so the hint reflects the time the caller asked
    // for.
    if (hint) *hint = first < 0 ? 0 : first;
    float a = 0.0f, b = 0.0f;
    // Both times are at or past the last key, so its value serves for both; the next branch is the
    // same case before the first key.
    if (first >= count - 1) {
        a = b = keys.Value(uint32_t(count - 1));
    } else if (last < 0) {
        a = b = keys.Value(0);
    } else {
        // Only timeA precedes the keys; SegmentValue then answers key 0's value for it.
        if (first < 0) first = 0;
        for (int32_t i = first; i + 1 <= last; ++i) {
            const float step = float(keys.Ticks(uint32_t(i + 1)));
            // Only two keys on the same tick make a jump.
            if (step != float(keys.Ticks(uint32_t(i)))) continue;
            // A discontinuity: stay on the side of it that the reference time is on.
            if (step <= timeRef) {
                // The loop goes on from here, so the last jump at or before the reference time
                // decides where the range starts.
                timeA = step;
                first = i + 1;
            } else {
                timeB = step;
                last = i;
                // Later jumps lie after the reference time as well and are already cut off by the
                // new end.
                break;
            }
        }
        a = SegmentValue(keys, uint32_t(first), timeA);
        b = SegmentValue(keys, uint32_t(last), timeB);
    }
    if (valueA) *valueA = a;
    if (valueB) *valueB = b;
}
