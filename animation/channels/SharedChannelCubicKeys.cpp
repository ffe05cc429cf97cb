/*
 * Stores a channel as one list of cubic keys per component, reads and writes it in the persistence
 * format, and edits the keys. The channel type sets the number of lists, so it must be set before
 * any key is added; Read gets this order from the base part, which precedes the keys. Appending,
 * inserting and removing keep mDuration at the latest key time, relying on each list being in
 * ascending time order. Sampling and range clearing are handed to the type's value operations,
 * which receive this channel to work on.
 */
#include "animation/channels/SharedChannelCubicKeys.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/IChannelValueOps.h"

#include <algorithm>

namespace {

// The bytes of one stored key: time, value, in-tangent, out-tangent.
constexpr uint32_t kKeyBytes = 16;

}  // namespace

cIKRUnknown* cSharedChannelCubicKeys::Create() {
    return static_cast<cISharedChannelCubicKeys*>(new cSharedChannelCubicKeys);
}

// The five ids are all answered with the same cISharedChannelCubicKeys view; for any other id, out
// is left unwritten.
bool cSharedChannelCubicKeys::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cISharedChannel::kIID || iid == cISharedChannelCubicKeys::kIID)
        return KRAnswerInterface<cISharedChannelCubicKeys>(this, out);
    return false;
}

void cSharedChannelCubicKeys::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cSharedChannelCubicKeys::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    // Reading the base part sets the type through the virtual SetChannelType, which sizes mKeys;
    // without a type the loop below has no components to read.
    if (!ReadHeaderAndBase(serializer, &header)) return false;
    mValueFlag = serializer->ReadBool();
    // Records older than kModifiedFlagVersion have no such flag, and reading one would shift every
    // following field.
    mModified = header.mVersion >= kModifiedFlagVersion ? serializer->ReadBool() : false;
    for (uint32_t c = 0; c < mKeys.size(); ++c) {
        const uint32_t count = serializer->ReadUint32();
        // The count comes from the record, so it is checked against the key size before memory is
        // reserved for it.
        if (!CheckAnimRecordCount(serializer, "cSharedChannelCubicKeys NumKeyFrames", count, kKeyBytes)) return false;
        Reserve(count, c);
        for (uint32_t k = 0; k < count; ++k) {
            float fields[4];
            if (!serializer->ReadFloat32Array(fields, 4)) return false;
            // Going through AppendKey rebuilds mDuration, which is not stored, and reduces three
            // or more keys at one time to the first and the last.
            AppendKey(fields[0], fields[1], fields[2], fields[3], c, true);
        }
    }
    return true;
}

// The field order must mirror Read. The modified flag is written unconditionally, so kVersion must
// not fall below kModifiedFlagVersion.
bool cSharedChannelCubicKeys::Write(cIKRPersistOutputSerializer* serializer) {
    if (!WriteHeaderAndBase(serializer) || !serializer->WriteBool(mValueFlag) || !serializer->WriteBool(mModified))
        return false;
    for (const std::vector<sKey>& keys : mKeys) {
        if (!serializer->WriteUint32(uint32_t(keys.size()))) return false;
        for (const sKey& key : keys) {
            const float fields[] = {key.time, key.value, key.in, key.out};
            if (!serializer->WriteFloat32Array(fields, 4)) return false;
        }
    }
    return true;
}

// Discards all keys, even when the same type is set again, because the lists are rebuilt empty
// with one per component of the type.
void cSharedChannelCubicKeys::SetChannelType(cIChannelType* type, uint32_t typeParam) {
    cSharedChannel::SetChannelType(type, typeParam);
    mKeys.assign(type ? type->GetComponentCount() : 0, {});
    mDuration = 0.0f;
}

// Tangents count as well as values: two equal keys with a non-zero tangent still curve between
// them. An empty or absent component is constant.
bool cSharedChannelCubicKeys::IsComponentConstant(uint32_t c) {
    const std::vector<sKey>* keys = Keys(c);
    if (!keys || keys->empty()) return true;
    const float value = (*keys)[0].value;
    return std::all_of(keys->begin(), keys->end(),
                       [value](const sKey& key) { return key.value == value && key.in == 0.0f && key.out == 0.0f; });
}

bool cSharedChannelCubicKeys::UpdateConstant() {
    bool constant = true;
    for (uint32_t c = 0; c < mKeys.size(); ++c) constant = constant && IsComponentConstant(c);
    SetConstant(constant);
    return constant;
}

void cSharedChannelCubicKeys::RemoveRedundantKeys() {
    UpdateConstant();
    // A constant component keeps its first key, which holds the value. Its later keys no longer
    // count towards the duration: with keys at 0 and 1000 in the sole component, mDuration drops
    // from 1000 to 0.
    for (uint32_t c = 0; c < mKeys.size(); ++c)
        if (IsComponentConstant(c))
            while (mKeys[c].size() > 1) RemoveKey(uint32_t(mKeys[c].size() - 1), c);
}

void cSharedChannelCubicKeys::ClearKeyRange(float start, float end, float channelEnd, bool exclusive) {
    cIChannelType* type = GetChannelType();
    if (cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr)
        ops->ClearKeyRange(this, start, end, channelEnd, exclusive);
}

bool cSharedChannelCubicKeys::SampleCached(float time, int32_t* hints, float* cache, float* outRotation) {
    cIChannelType* type = GetChannelType();
    cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr;
    // Without a type or value operations the answer is false and outRotation stays untouched.
    return ops && ops->SampleCached(time, hints, cache, outRotation, this);
}

bool cSharedChannelCubicKeys::Sample(float time, int32_t* hints, cIChannelData* out) {
    cIChannelType* type = GetChannelType();
    cIChannelValueOps* ops = type ? type->GetValueOps() : nullptr;
    return ops && ops->Sample(time, hints, out, this);
}

void cSharedChannelCubicKeys::Reserve(uint32_t count, uint32_t c) {
    if (std::vector<sKey>* keys = Keys(c)) keys->reserve(count);
}

void cSharedChannelCubicKeys::RaiseDuration(float time) {
    if (time > mDuration) mDuration = time;
}

// Looks at the last key of each list alone, which is the latest as long as the lists are in time
// order.
void cSharedChannelCubicKeys::RecomputeDuration() {
    mDuration = 0.0f;
    for (const std::vector<sKey>& keys : mKeys)
        if (!keys.empty()) RaiseDuration(keys.back().time);
}

void cSharedChannelCubicKeys::AppendKey(float time, float value, float in, float out, uint32_t c, bool replace) {
    std::vector<sKey>* keys = Keys(c);
    if (!keys) return;
    // Two keys at one time form a step, so a third takes the place of the second. Appending 100 to
    // times 0, 100, 100 drops the last key and leaves 0, 100 and the new 100. The caller must
    // append in ascending time order.
    if (keys->size() > 1 && replace && (*keys)[keys->size() - 2].time == time) keys->pop_back();
    keys->push_back({time, value, in, out});
    RaiseDuration(time);
}

void cSharedChannelCubicKeys::InsertKey(float time, float value, float in, float out, uint32_t c, bool replace) {
    std::vector<sKey>* keys = Keys(c);
    if (!keys) return;
    // The first key later than time, so a new key lands behind those at an equal time.
    auto position = std::upper_bound(keys->begin(), keys->end(), time,
                                     [](float t, const sKey& key) { return t < key.time; });
    // Inserting 100 into 0, 100, 100, 200 gives position 3; the key at index 1 is also at 100, so
    // index 2 is erased and the new key goes there. The iterator must be taken from erase, as the
    // old one is invalid.
    if (position - keys->begin() >= 2 && replace && (position - 2)->time == time)
        position = keys->erase(position - 1);
    keys->insert(position, {time, value, in, out});
    RaiseDuration(time);
}

void cSharedChannelCubicKeys::RemoveKey(uint32_t k, uint32_t c) {
    std::vector<sKey>* keys = Keys(c);
    if (!keys || k >= keys->size()) return;
    const float time = (*keys)[k].time;
    keys->erase(keys->begin() + k);
    // Exact comparison works because mDuration is a copy of a key time. Another key may share that
    // time, so the maximum is searched again, not lowered directly.
    if (time == mDuration) RecomputeDuration();
}

void cSharedChannelCubicKeys::ClearComponent(uint32_t c) {
    if (std::vector<sKey>* keys = Keys(c)) keys->clear();
    // Another component may still reach the old duration, so it cannot simply be set to zero.
    RecomputeDuration();
}

void cSharedChannelCubicKeys::ClearAllKeys() {
    // Empties the lists but keeps them, so the component count stays valid for new keys.
    for (std::vector<sKey>& keys : mKeys) keys.clear();
    mDuration = 0.0f;
}

// The shared bounds check of the key getters and setters. The pointer lasts only until that list
// next changes, since adding or erasing keys can move them.
cSharedChannelCubicKeys::sKey* cSharedChannelCubicKeys::KeyAt(uint32_t k, uint32_t c) {
    std::vector<sKey>* keys = Keys(c);
    return keys && k < keys->size() ? &(*keys)[k] : nullptr;
}

void cSharedChannelCubicKeys::SetKeyTime(float value, uint32_t k, uint32_t c) {
    if (sKey* key = KeyAt(k, c)) key->time = value;
}

void cSharedChannelCubicKeys::SetKeyValue(float value, uint32_t k, uint32_t c) {
    if (sKey* key = KeyAt(k, c)) key->value = value;
}

void cSharedChannelCubicKeys::SetKeyInTangent(float value, uint32_t k, uint32_t c) {
    if (sKey* key = KeyAt(k, c)) key->in = value;
}

void cSharedChannelCubicKeys::SetKeyOutTangent(float value, uint32_t k, uint32_t c) {
    if (sKey* key = KeyAt(k, c)) key->out = value;
}

uint32_t cSharedChannelCubicKeys::GetKeyCapacity(uint32_t c) {
    const std::vector<sKey>* keys = Keys(c);
    return keys ? uint32_t(keys->capacity()) : 0;
}

float cSharedChannelCubicKeys::GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) {
    const sKey* key = KeyAt(k, c);
    // The outputs stay unwritten for an absent key, and 0 is also a valid key time, so callers
    // that need to tell the two apart must check GetKeyCount first.
    if (!key) return 0.0f;
    if (value) *value = key->value;
    if (in) *in = key->in;
    if (out) *out = key->out;
    return key->time;
}

float cSharedChannelCubicKeys::GetKeyTime(uint32_t k, uint32_t c) {
    const sKey* key = KeyAt(k, c);
    return key ? key->time : 0.0f;
}

float cSharedChannelCubicKeys::GetKeyValue(uint32_t k, uint32_t c) {
    const sKey* key = KeyAt(k, c);
    return key ? key->value : 0.0f;
}

float cSharedChannelCubicKeys::GetKeyInTangent(uint32_t k, uint32_t c) {
    const sKey* key = KeyAt(k, c);
    return key ? key->in : 0.0f;
}

float cSharedChannelCubicKeys::GetKeyOutTangent(uint32_t k, uint32_t c) {
    const sKey* key = KeyAt(k, c);
    return key ? key->out : 0.0f;
}

uint32_t cSharedChannelCubicKeys::GetKeyCount(uint32_t c) {
    const std::vector<sKey>* keys = Keys(c);
    return keys ? uint32_t(keys->size()) : 0;
}
