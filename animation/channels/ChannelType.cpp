/*
 * Answers interface queries and persistence for the channel types, driven by the sChannelTypeInfo
 * each one passes in. Read and Write keep the same layout, the type's own class header and then
 * its base's if it has one.
 */
#include "animation/channels/ChannelType.h"

#include "animation/channels/IChannelValueOps.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

// mInfo is a reference, so info has to outlive the type; the derived types pass their static
// kInfo.
cChannelType::cChannelType(const sChannelTypeInfo& info, cIChannelValueOps* valueOps)
    : mInfo(info), mValueOps(valueOps) {}

bool cChannelType::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIChannelType::kIID) return KRAnswerInterface<cIChannelType>(this, out);
    if (iid == cIKRSerializable::kIID) return KRAnswerInterface<cIKRSerializable>(this, out);
    // The own interfaces carry no operations of their own: the type answers them as itself.
    if (iid == mInfo.ownIID || (mInfo.base && iid == mInfo.base->ownIID))
        return KRAnswerInterface<cIChannelType>(this, out);
    return false;
}

// The type instances are shared, so the change reaches each holder, and SameChannelType compares
// by these operations.
void cChannelType::SetValueOps(cIChannelValueOps* valueOps) { mValueOps = valueOps; }

bool cChannelType::Read(cIKRPersistInputSerializer* serializer) {
    // The headers' contents are not checked: the embedding field named the class already.
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    // A type without a base ends after one header; reading a second would consume bytes that
    // belong to what follows.
    return !mInfo.base || serializer->ReadClassHeader(&header);
}

void cChannelType::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = mInfo.name;
    out->mTag = mInfo.classId;
    out->mVersion = kVersion;
}

bool cChannelType::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header)) return false;
    if (!mInfo.base) return true;
    cKRSerialClassInfo base{mInfo.base->name, mInfo.base->classId, kVersion};
    return serializer->WriteClassHeader(base);
}
