/*
 * Creates, identifies and loads the plain event key list, leaving storage and the record format to
 * the shared key store.
 */
#include "animation/channels/EventKeyList.h"

#include "resdb/persist/KRPersistSerializerInterfaces.h"

cIKRUnknown* cEventKeyList::Create() { return static_cast<cIEventKeyList*>(new cEventKeyList); }

bool cEventKeyList::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIEventKeyList::kIID)
        return KRAnswerInterface<cIEventKeyList>(this, out);
    return false;
}

bool cEventKeyList::Read(cIKRPersistInputSerializer* serializer) {
    // AddEventKey appends here, so keys keep their record order.
    return mStore.Read(serializer, [this](cIEventKey* key) { AddEventKey(key); });
}

void cEventKeyList::GetClassInfo(cKRSerialClassInfo* out) {
    // Taken from the store, whose Write emits the same header.
    out->mName = cEventKeyStore::kListClassName;
    out->mTag = kCLSID;
    out->mVersion = cEventKeyStore::kListVersion;
}
