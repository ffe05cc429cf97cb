/*
 * Holds up to four floats with the channel type that says how many of them count, and moves them
 * to and from serialized records. Without a type the count is 0, so component reads give 0 and
 * component writes do nothing. Setting a type clears the floats, so values go in after it. Write
 * and Read share one field order: class header, type, float count, floats, flag word.
 */
#include "animation/channels/ChannelData.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IChannelType.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <algorithm>
#include <cstring>

cIKRUnknown* cChannelData::Create() { return static_cast<cIChannelData*>(new cChannelData); }

bool cChannelData::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIChannelData::kIID) return KRAnswerInterface<cIChannelData>(this, out);
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID)
        return KRAnswerInterface<cIKRPersistObject>(this, out);
    return false;
}

uint32_t cChannelData::FloatCount() const {
    // The storage holds four floats: a type never asks for more.
    return mType ? std::min(mType->GetFloatCount(), kMaxFloats) : 0;
}

uint32_t cChannelData::SetType(cIChannelType* type) {
    mType = type;
    // Clears all four floats, so no value of the old type shows under the new one; the flag is
    // kept.
    std::fill(std::begin(mData), std::end(mData), 0.0f);
    return 0;
}

void cChannelData::SetComponent(float value, uint32_t index) {
    if (index < FloatCount()) mData[index] = value;
}

void cChannelData::CopyFrom(const float* source) {
    // The source must supply FloatCount floats; memmove lets it point into mData itself.
    if (source) std::memmove(mData, source, FloatCount() * sizeof(float));
}

float cChannelData::GetComponent(uint32_t index) { return index < FloatCount() ? mData[index] : 0.0f; }

bool cChannelData::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    cKRAutoRef<cIChannelType> type;
    if (!ReadAnimEmbeddedObject(serializer, "cChannelData type", ChannelTypeClassIds(), cIChannelType::kIID,
                                type.ReceiveVoid()))
        return false;
    // The count must match the type: a three-float type with a stored count of 4 is refused, and a
    // null type needs 0. This also keeps the read below within the four local floats.
    const uint32_t count = serializer->ReadUint32();
    const uint32_t expected = type ? std::min(type->GetFloatCount(), kMaxFloats) : 0;
    if (count != expected) {
        LogAnimRecordFailure("cChannelData float count", "differs from its type's", count);
        return false;
    }
    // The floats and the flag word.
    if (!CheckAnimRecordCount(serializer, "cChannelData values", count + 1, sizeof(float))) return false;
    float values[kMaxFloats] = {};
    if (count > 0 && !serializer->ReadFloat32Array(values, count)) return false;
    const bool flag = serializer->ReadUint32() != 0;
    // Nothing is stored before this point, so a failed read leaves the object as it was. SetType
    // comes first because it clears the floats.
    SetType(type);
    std::memcpy(mData, values, sizeof values);
    mFlag = flag;
    return true;
}

void cChannelData::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cChannelData::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    cKRAutoRef<cIKRSerializable> type;
    if (mType) mType->QueryInterface(cIKRSerializable::kIID, type.ReceiveVoid());
    const uint32_t count = FloatCount();
    // The chain stops at the first write that fails.
    return serializer->WriteClassHeader(header) && serializer->WriteEmbeddedObject(type) &&
           serializer->WriteUint32(count) && serializer->WriteFloat32Array(mData, count) &&
           serializer->WriteUint32(mFlag ? 1 : 0);
}
