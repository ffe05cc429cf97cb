/*
 * Creates string sets and single labels, and passes sets to and from record streams. Reading a set
 * takes over only the record's key, so the texts come later through the set itself, while writing
 * asks the set for its complete stored bytes. Labels take another path: the resource manager
 * supplies the set their key points to, and one entry is copied into a new object that carries the
 * label's own key.
 */
#include "resdb/persist/KRStringSetResourceFactory.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <vector>

namespace {

// Unchecked downcast: the resource must really be a cKRStringSetResource, as the objects made by
// DoCreateResource are.
cKRStringSetResource* AsStringSet(cIKRPersistResource* resource) {
    return static_cast<cKRStringSetResource*>(static_cast<cKRPersistResource*>(resource));
}

}  // namespace

cIKRUnknown* cKRStringSetResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRStringSetResourceFactory);
}

bool cKRStringSetResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    return resource && record;
}

bool cKRStringSetResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    cKRAutoRef<cKRStringSetResource> set(new cKRStringSetResource);
    set->SetType(type);
    return set->QueryInterface(iid, out);
}

bool cKRStringSetResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || !stream || !stream->GetRecord()) return false;
    return resource->SetKey(*stream->GetRecord()->GetKey());
}

bool cKRStringSetResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || !stream) return false;
    std::vector<uint8_t> bytes;
    cKRString problem;
    // The whole record is built in memory first, so a set that cannot be written leaves the stream
    // untouched.
    if (!AsStringSet(resource)->WriteRecord(bytes, problem)) return false;
    return stream->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool cKRStringResource::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRString::kIID) return KRAnswerInterface<cIKRString>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cKRStringResourceFactoryBase::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRPersistResourceKeyFactory::kIID) return KRAnswerInterface<cIKRPersistResourceKeyFactory>(this, out);
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

bool cKRStringResourceFactoryBase::CreateResourceForKey(const cKRResKey& key, uint32_t iid, void** out,
                                                        uint32_t value1, uint32_t) {
    if (!out) return false;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // The instance packs set and entry: 0x00C80005 means entry 5 of set 0xC8.
    const cKRResKey setKey(kKRStringSetType, key.mGroup, key.mInstance >> 16, key.mHighInstance);
    cKRAutoRef<cIKRStringSet> set;
    if (!manager->GetResource(setKey, cIKRStringSet::kIID, set.ReceiveVoid(), 0, 0)) return false;
    const int32_t entry = static_cast<int32_t>(key.mInstance & 0xffff);
    cKRAutoRef<cKRStringResource> label(new cKRStringResource);
    // value1 is one more than the language index: 0 gives -1, the current language, and 1 gives
    // index 0. Comments take no language.
    const bool found = mComment ? set->GetComment(label.Get(), entry)
                                : set->GetString(label.Get(), entry, static_cast<int8_t>(int32_t(value1) - 1));
    if (!found) return false;
    // The label answers to the key it was asked for, not to setKey.
    label->SetKey(key);
    return label->QueryInterface(iid, out);
}

cIKRUnknown* cKRStringResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRStringResourceFactory);
}

cIKRUnknown* cKRDefaultStringResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRDefaultStringResourceFactory);
}
