/*
 * Answers interface queries and reads and writes the class header from the name and ids the
 * derived strategy passed to the constructor, so a new strategy needs no persistence code of its
 * own.
 */
#include "animation/ik/IKStrategyBase.h"

#include "resdb/persist/KRPersistSerializerInterfaces.h"

bool cIKStrategyBase::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIIKStrategy::kIID || iid == mOwnIID)
        return KRAnswerInterface<cIIKStrategy>(this, out);
    if (iid == cIKRSerializable::kIID) return KRAnswerInterface<cIKRSerializable>(this, out);
    return false;
}

bool cIKStrategyBase::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    // The header's values are not used here; the answer only tells whether it could be read.
    return serializer->ReadClassHeader(&header);
}

void cIKStrategyBase::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = mClassName;
    out->mTag = mClassId;
    out->mVersion = kVersion;
}

bool cIKStrategyBase::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header);
}
