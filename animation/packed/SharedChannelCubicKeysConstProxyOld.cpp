/*
 * Reads channels of formats 3 to 5 in place from the blob and turns their packed keys into times,
 * values, tangents and curve samples. Nothing decoded is stored: Keys() builds a small cKeys view
 * over one component for each query, and that view alone knows how the formats differ. Evaluate
 * joins FindKey, which picks the segment, with the segment's end values and tangents from the same
 * view, and interpolates between them. The channel type made in the constructor is the one piece
 * of state that does not come straight from the blob or the constructor's arguments.
 */
#include "animation/packed/SharedChannelCubicKeysConstProxyOld.h"

#include "animation/channels/IChannelData.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"
#include "animation/packed/PackedKeyEvaluate.h"
#include "animation/packed/AnimKeyFormats.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"

#include <iterator>

namespace {

// Byte offsets from the start of the channel record. The name lengths are 16-bit numbers in a row
// from byte 12, in the order of mNames.
constexpr uint32_t kOldChannelOwnerAt = 10;
constexpr uint32_t kOldChannelNameLengthsAt = 12;
constexpr uint32_t kOldChannelConstantAt = 18;
constexpr uint32_t kOldChannelNameIdAt = 20;
constexpr uint32_t kOldChannelMirroredNameIdAt = 24;
constexpr uint32_t kOldChannelAttributeAt = 32;
constexpr uint32_t kOldChannelChannelTypeAt = 36;
constexpr uint32_t kOldChannelDurationAt = 52;
constexpr uint32_t kOldChannelValueFlagAt = 54;
constexpr uint32_t kOldChannelComponentCountAt = 55;
// Indexes, not offsets: they pick an entry of mNames and the matching 16-bit length, so the
// mirrored name's length is at 12 + 2 * 1 = 14 and the linked chain's at 16.
constexpr uint32_t kOldChannelMirroredName = 1;
constexpr uint32_t kOldChannelLinkedChainName = 2;

constexpr uint32_t kOldChannelFloatKeysFormat = 3;
constexpr uint32_t kOldChannelPlainTangentFormat = 4;
constexpr uint32_t kOldChannelFloatKeyBytes = 16;
// The Bits constants are masks applied after the shift. The tangent mode is therefore bits 16 and
// 17 of a component's entry word and the encoding bits 18 to 20: 0x00050000 gives mode 1 and
// encoding 1.
constexpr uint32_t kOldChannelTangentShift = 16;
constexpr uint32_t kOldChannelTangentBits = 3;
constexpr uint32_t kOldChannelEncodingShift = 18;
constexpr uint32_t kOldChannelEncodingBits = 7;
// A fixed-point key starts with one 32-bit word: the low 15 bits are the time, 0 to 32767, and the
// upper 17 bits are the signed value.
constexpr uint32_t kOldChannelTimeBits = 0x7fff;
constexpr int kOldChannelValueShift = 15;
// Indexed by tangent mode. 4 bytes hold just the time and value word, 6 add a tangent field at
// byte 4, and 8 add a second one at byte 6.
constexpr uint32_t kOldChannelKeyBytes[] = {4, 6, 8};
constexpr uint32_t kOldChannelInFieldAt = 4;
constexpr uint32_t kOldChannelOutFieldAt = 6;
// Value units by encoding (0 8.7, 1 5.11, 2 8.8, 3 3.13, 4 12.4).
constexpr float kOldChannelScales[] = {1.0f / 128.0f, 1.0f / 2048.0f, 1.0f / 256.0f, 1.0f / 8192.0f, 1.0f / 16.0f};
// Format 4 keeps tangents as plain 16-bit numbers of 1/32; its baked slopes are per frame.
constexpr float kOldChannelPlainTangentUnit = 0.03125f;
constexpr float kOldChannelFramesPerTick = 0.03f;

}  // namespace

// The key records of one component in formats 3 to 5, decoded on demand. Callers pass
// key indices below Count().
class cSharedChannelCubicKeysConstProxyOld::cKeys {
public:
    // Format 3 ignores the entry word, since its records have a fixed size and hold plain floats.
    // For the other formats the mode taken from the word sets the record size.
    cKeys(uint32_t format, uint32_t word, const uint8_t* keys, uint32_t count)
        : mFormat(format), mMode((word >> kOldChannelTangentShift) & kOldChannelTangentBits),
          mEncoding((word >> kOldChannelEncodingShift) & kOldChannelEncodingBits), mKeys(keys), mCount(count) {
        // Mode 3 has no entry in the size table, so its record size becomes 0 and Count() reports
        // no keys.
        mRecordBytes = format == kOldChannelFloatKeysFormat ? kOldChannelFloatKeyBytes : (mMode < std::size(kOldChannelKeyBytes) ? kOldChannelKeyBytes[mMode] : 0);
    }

    // Callers test their index against this and not against mCount, which keeps keys of unknown
    // size from being decoded.
    uint32_t Count() const { return mRecordBytes ? mCount : 0; }
    // A float key is four floats in a row: time at byte 0, value at 4, in tangent at 8 and out
    // tangent at 12.
    float Ticks(uint32_t k) const {
        if (mFormat == kOldChannelFloatKeysFormat) return LoadBlobF32(Record(k));
        return float(LoadBlobU32(Record(k)) & kOldChannelTimeBits);
    }
    float Value(uint32_t k) const {
        if (mFormat == kOldChannelFloatKeysFormat) return LoadBlobF32(Record(k) + 4);
        const float scale = mEncoding < std::size(kOldChannelScales) ? kOldChannelScales[mEncoding] : 0.0f;
        // The cast to a signed type must come before the shift so that the sign is carried down.
        // The word 0xffff8005 has time 5 and raw value -1, which encoding 0 scales to -1/128.
        return float(int32_t(LoadBlobU32(Record(k))) >> kOldChannelValueShift) * scale;
    }
    // The tangents that GetKeyInTangent and GetKeyOutTangent answer.
    float InTangent(uint32_t k) const {
        if (mFormat == kOldChannelFloatKeysFormat) return LoadBlobF32(Record(k) + 8);
        // Plain tangents are returned as stored, even for the first key. The cases below need a
        // previous key to measure against.
        if (mFormat == kOldChannelPlainTangentFormat && mMode != kAnimTangentBaked) return Plain(k, kOldChannelInFieldAt);
        if (k == 0 || mCount <= 1) return 0.0f;
        // Baked keys take their tangent from the difference between neighbouring values; no
        // tangent field is read.
        if (mMode == kAnimTangentBaked)
            return (Value(k) - Value(k - 1)) * (mFormat == kOldChannelPlainTangentFormat ? kOldChannelFramesPerTick : 1.0f);
        // The decoded code is a slope per tick, and multiplying by the segment's length makes it a
        // tangent over the whole segment: slope 0.5 between ticks 10 and 14 gives 2.
        return Slope(k, kOldChannelInFieldAt) * (Ticks(k) - Ticks(k - 1));
    }
    float OutTangent(uint32_t k) const {
        if (mFormat == kOldChannelFloatKeysFormat) return LoadBlobF32(Record(k) + 12);
        if (mFormat == kOldChannelPlainTangentFormat && mMode != kAnimTangentBaked) return Plain(k, OutFieldAt());
        // The last key starts no segment, so its derived out tangent is 0. This test also keeps
        // the reads of key k + 1 inside the array.
        if (k + 1 >= mCount) return 0.0f;
        if (mMode == kAnimTangentBaked)
            return (Value(k + 1) - Value(k)) * (mFormat == kOldChannelPlainTangentFormat ? kOldChannelFramesPerTick : 1.0f);
        return Slope(k, OutFieldAt()) * (Ticks(k + 1) - Ticks(k));
    }
    // The tangents GetKey reports: format 4 reports none for baked keys.
    void KeyTangents(uint32_t k, float& in, float& out) const {
        if (mFormat == kOldChannelPlainTangentFormat && mMode == kAnimTangentBaked) {
            in = out = 0.0f;
            return;
        }
        in = InTangent(k);
        out = OutTangent(k);
    }
    // The end tangents of the segment from key k to k + 1 as Evaluate takes them.
    void SegmentTangents(uint32_t k, float& m0, float& m1) const {
        // Needs k + 1 below Count(). The results equal OutTangent(k) and InTangent(k + 1); a
        // change to the scaling in one place has to be made in the other too, or sampled curves
        // and reported tangents drift apart.
        const float rise = Value(k + 1) - Value(k);
        const float span = Ticks(k + 1) - Ticks(k);
        if (mFormat == kOldChannelFloatKeysFormat) {
            m0 = OutTangent(k);
            m1 = InTangent(k + 1);
        } else if (mMode == kAnimTangentBaked) {
            m0 = m1 = mFormat == kOldChannelPlainTangentFormat ? rise * kOldChannelFramesPerTick : rise;
        } else if (mFormat == kOldChannelPlainTangentFormat) {
            m0 = Plain(k, OutFieldAt());
            m1 = Plain(k + 1, kOldChannelInFieldAt);
        } else {
            m0 = Slope(k, OutFieldAt()) * span;
            m1 = Slope(k + 1, kOldChannelInFieldAt) * span;
        }
    }
    bool IsFloatKeys() const { return mFormat == kOldChannelFloatKeysFormat; }

private:
    // Widening to size_t before the multiplication keeps a large index from wrapping at 32 bits
    // where size_t is wider.
    const uint8_t* Record(uint32_t k) const { return mKeys + size_t(mRecordBytes) * k; }
    // Discontinuous keys alone have a separate out field; in the other modes that store tangents,
    // one field serves both sides.
    uint32_t OutFieldAt() const { return mMode == kAnimTangentDiscontinuous ? kOldChannelOutFieldAt : kOldChannelInFieldAt; }
    // The field is signed: raw 48 reads as 1.5 and raw 0xffe0 as -1.
    float Plain(uint32_t k, uint32_t at) const { return float(int16_t(LoadBlobU16(Record(k) + at))) * kOldChannelPlainTangentUnit; }
    float Slope(uint32_t k, uint32_t at) const { return DecodeAnimTangent(LoadBlobU16(Record(k) + at)); }

    uint32_t mFormat;
    uint32_t mMode;
    uint32_t mEncoding;
    // Points into the blob and is not owned, so a cKeys must not outlive it.
    const uint8_t* mKeys;
    uint32_t mCount;
    uint32_t mRecordBytes = 0;
};

// The three names are blob offsets and are copied into mNames. firstComponent is where this
// channel's components begin in the layout's component table.
cSharedChannelCubicKeysConstProxyOld::cSharedChannelCubicKeysConstProxyOld(cAnimBlobViews* views, uint32_t record,
                                                                           uint32_t format, uint32_t names[3],
                                                                           uint32_t firstComponent,
                                                                           const char* className, uint32_t classId)
    : cPackedChannelBase(views, record), mClassName(className), mClassId(classId), mFormat(format),
      mFirstComponent(firstComponent) {
    for (uint32_t n = 0; n < std::size(mNames); ++n) mNames[n] = names[n];
    // The record names its channel type by class id; the component system makes it.
    cKRAutoRef<cIKRUnknown> object;
    // If the class cannot be created, mType stays null; GetKeyCount then answers 0 and Sample
    // refuses formats 4 and 5.
    if (KRCreateInstance(LoadBlobU32(Record() + kOldChannelChannelTypeAt), object.Receive()) && object)
        object->QueryInterface(cIChannelType::kIID, mType.ReceiveVoid());
}

void cSharedChannelCubicKeysConstProxyOld::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = mClassName;
    out->mTag = mClassId;
    out->mVersion = kVersion;
}

cSharedChannelCubicKeysConstProxyOld::cKeys cSharedChannelCubicKeysConstProxyOld::Keys(uint32_t c) const {
    const cAnimBlobLayout& layout = Views().Layout();
    // A component outside the channel gets a view with a null key pointer and count 0, so the
    // callers' index checks fail before anything is read through it.
    if (c >= Record()[kOldChannelComponentCountAt]) return cKeys(mFormat, 0, nullptr, 0);
    const sAnimBlobComponent& component = layout.Components()[mFirstComponent + c];
    return cKeys(mFormat, LoadBlobU32(Views().Blob() + component.entry), Views().Blob() + component.keys,
                 component.keyCount);
}

uint32_t cSharedChannelCubicKeysConstProxyOld::GetTypeParam() { return LoadBlobU32(Record() + kOldChannelAttributeAt); }

bool cSharedChannelCubicKeysConstProxyOld::Sample(float time, int32_t* hints, cIChannelData* out) {
    if (mFormat != kOldChannelFloatKeysFormat) {
        // For the fixed-point formats a null output counts as a type mismatch and is refused here.
        // Format 3 goes to the base class without any type check.
        cIChannelType* wanted = out ? out->GetType() : nullptr;
        if (!wanted || !mType) return false;
        if (!SameChannelType(wanted, mType.Get())) return false;
    }
    return cPackedChannelBase::Sample(time, hints, out);
}

const char* cSharedChannelCubicKeysConstProxyOld::GetName() {
    // The pointer leads into the blob itself; a caller that needs the name for longer has to copy
    // it.
    return reinterpret_cast<const char*>(Views().Blob() + mNames[0]);
}

void cSharedChannelCubicKeysConstProxyOld::GetMirroredName(cKRString& out) {
    const uint32_t length = LoadBlobU16(Record() + kOldChannelNameLengthsAt + 2 * kOldChannelMirroredName);
    out.AssignChars(reinterpret_cast<const char*>(Views().Blob() + mNames[kOldChannelMirroredName]), length);
}

uint32_t cSharedChannelCubicKeysConstProxyOld::GetNameId() { return LoadBlobU32(Record() + kOldChannelNameIdAt); }

uint32_t cSharedChannelCubicKeysConstProxyOld::GetMirroredNameId() { return LoadBlobU32(Record() + kOldChannelMirroredNameIdAt); }

const char* cSharedChannelCubicKeysConstProxyOld::GetLinkedChainName() {
    return reinterpret_cast<const char*>(Views().Blob() + mNames[kOldChannelLinkedChainName]);
}

int32_t cSharedChannelCubicKeysConstProxyOld::FindLinkedChainIndex() {
    // A stored length of 0 means that no chain is linked, so the search is skipped. Otherwise the
    // first chain whose name matches, ignoring case, wins.
    if (LoadBlobU16(Record() + kOldChannelNameLengthsAt + 2 * kOldChannelLinkedChainName) == 0) return -1;
    const char* name = GetLinkedChainName();
    for (uint32_t i = 0; i < Views().ChainCount(); ++i)
        if (SamePackedNameNoCase(Views().Chain(i)->GetName(), name)) return int32_t(i);
    return -1;
}

float cSharedChannelCubicKeysConstProxyOld::GetDuration() { return float(LoadBlobU16(Record() + kOldChannelDurationAt)); }

bool cSharedChannelCubicKeysConstProxyOld::GetValueFlag() { return (Record()[kOldChannelValueFlagAt] & 1) != 0; }

bool cSharedChannelCubicKeysConstProxyOld::IsConstant() { return (Record()[kOldChannelConstantAt] & 1) != 0; }

cIKRPersistObject* cSharedChannelCubicKeysConstProxyOld::GetOwningTarget() {
    return Views().Target(LoadBlobU16(Record() + kOldChannelOwnerAt));
}

uint32_t cSharedChannelCubicKeysConstProxyOld::GetKeyCount(uint32_t c) { return mType ? Keys(c).Count() : 0; }

// The return value is the key's time. For an index out of range it is 0 and the outputs are left
// untouched; as 0 is also a valid time, callers should check GetKeyCount first. Each output
// pointer may be null.
float cSharedChannelCubicKeysConstProxyOld::GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) {
    const cKeys keys = Keys(c);
    if (k >= keys.Count()) return 0.0f;
    float inTangent = 0.0f, outTangent = 0.0f;
    // For baked format 4 keys this yields zeros, while GetKeyInTangent and GetKeyOutTangent answer
    // the slopes derived from neighbouring values.
    keys.KeyTangents(k, inTangent, outTangent);
    if (value) *value = keys.Value(k);
    if (in) *in = inTangent;
    if (out) *out = outTangent;
    return keys.Ticks(k);
}

float cSharedChannelCubicKeysConstProxyOld::GetKeyTime(uint32_t k, uint32_t c) {
    const cKeys keys = Keys(c);
    return k < keys.Count() ? keys.Ticks(k) : 0.0f;
}

float cSharedChannelCubicKeysConstProxyOld::GetKeyValue(uint32_t k, uint32_t c) {
    const cKeys keys = Keys(c);
    return k < keys.Count() ? keys.Value(k) : 0.0f;
}

float cSharedChannelCubicKeysConstProxyOld::GetKeyInTangent(uint32_t k, uint32_t c) {
    const cKeys keys = Keys(c);
    return k < keys.Count() ? keys.InTangent(k) : 0.0f;
}

float cSharedChannelCubicKeysConstProxyOld::GetKeyOutTangent(uint32_t k, uint32_t c) {
    const cKeys keys = Keys(c);
    return k < keys.Count() ? keys.OutTangent(k) : 0.0f;
}

// Walks from the hint to the key that starts the segment holding time, so a hint near the answer
// makes it short. The result can depend on the hint: with keys at 0, 10 and 20, time 10 gives key
// 1 from hint 0 but key 0 from hint 2.
int32_t cSharedChannelCubicKeysConstProxyOld::FindKey(float time, int32_t hint, uint32_t c) {
    const cKeys keys = Keys(c);
    const uint32_t count = keys.Count();
    if (count == 0) return -1;
    // A negative hint turns into a huge unsigned number and so, like one past the end, starts at
    // the last key.
    uint32_t k = uint32_t(hint) >= count ? count - 1 : uint32_t(hint);
    if (keys.Ticks(k) <= time) {
        while (k + 1 < count && keys.Ticks(k + 1) <= time) ++k;
        return int32_t(k);
    }
    while (k > 0) {
        --k;
        if (keys.Ticks(k) < time) return int32_t(k);
    }
    // No key lies before time. Stepping back, this includes a time exactly on the first key.
    return -1;
}

bool cSharedChannelCubicKeysConstProxyOld::Evaluate(float time, int32_t* hint, uint32_t c, float* value) {
    const cKeys keys = Keys(c);
    // The first lambda finds the segment from a given hint, the second computes the value inside
    // it. The second reads key k + 1, so it may run only for a key that has a successor.
    return EvaluatePackedKeys(keys, hint, value, [&](int32_t from) { return FindKey(time, from, c); },
                              [&](uint32_t k) {
                                  const float t0 = keys.Ticks(k), t1 = keys.Ticks(k + 1);
                                  const float y0 = keys.Value(k), y1 = keys.Value(k + 1);
                                  // Keys with equal times would divide by zero, so u stays 0.
                                  // Otherwise u is the fraction of the segment passed: time 11
                                  // between keys at 10 and 14 gives 0.25.
                                  const float u = t0 < t1 ? (time - t0) / (t1 - t0) : 0.0f;
                                  float m0 = 0.0f, m1 = 0.0f;
                                  keys.SegmentTangents(k, m0, m1);
                                  // At the start of a segment fixed-point keys answer the key's
                                  // value exactly, with no rounding from the curve formula. Float
                                  // keys go through the formula there too.
                                  return (u == 0.0f && !keys.IsFloatKeys()) ? y0 : PackedHermite(y0, y1, m0, m1, u);
                              });
}
