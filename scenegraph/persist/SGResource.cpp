/*
 * Ties a scene-graph resource's name, key and DB segment to its registration with the resource
 * manager. Naming it drops the old registration, derives a new key and adds the object under that
 * key; loading takes the registration as given and only looks up the segment. FlushModified later
 * saves a changed resource under the same key and segment. The manager is looked up for each
 * operation, and operations that need it answer false when it is absent.
 */
#include "scenegraph/persist/SGResource.h"

#include "framework/com/KRServiceRef.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"

namespace {

using tManagerRef = cKRServiceRef<cIKRPersistResourceManager>;

}  // namespace

bool cSGResource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
        iid == cISGResource::kPersistResource2IID)
        return KRAnswerInterface<cISGResource>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cSGResource::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    serializer->ReadClassHeader(&header);
    cKRString name;
    serializer->ReadString(name);
    mName = cSGNameHandle(name.CStr(), true);
    // The manager already knows the key it loaded: registered, without registering again.
    mRegistered = true;
    // Cleared first so that the segment is null, not a stale one, when no manager is there to fill
    // it. The stream holds no key, so the key must be set before Read.
    mSegment.Reset();
    tManagerRef manager(cKRPersistResourceManager::kServiceID);
    if (manager) manager->FindSegmentForKey(Key(), mSegment.Receive());
    return true;
}

void cSGResource::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = 0;
    out->mVersion = kVersion;
}

bool cSGResource::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    // The qualified call bypasses the derived override: this part of the block carries the base's
    // own class name and version, not those of the derived class.
    cSGResource::GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && serializer->WriteCString(mName.GetString());
}

bool cSGResource::FlushModified() {
    if (!mRegistered) return false;
    // Nothing to write counts as success, and the manager is not asked.
    if (!mModified) return true;
    mModified = false;
    tManagerRef manager(cKRPersistResourceManager::kServiceID);
    return manager && manager->SaveResource(this, Key(), mSegment.Get());
}

int32_t cSGResource::Compare(cIKRUnknown* other) {
    cKRAutoRef<cISGResource> resource;
    // Only the very same object compares as 0; another resource with an equal name or key gives
    // -1, as does null.
    if (other && other->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()) &&
        resource.Get() == static_cast<cISGResource*>(this))
        return 0;
    return -1;
}

bool cSGResource::SetName(const char* name, cIKRDBSegment* segment) {
    return NameAndRegister(name, segment, nullptr);
}

bool cSGResource::SetNameAndGroup(const char* name, uint32_t group, cIKRDBSegment* segment) {
    return NameAndRegister(name, segment, &group);
}

bool cSGResource::NameAndRegister(const char* name, cIKRDBSegment* segment, const uint32_t* group) {
    mName = cSGNameHandle(name, true);
    SetDBSegment(segment);
    // Removes the object under its old key, so it must run before SetKey replaces that key.
    Unregister();
    mRegistered = !mName.IsEmpty();
    if (mName.IsEmpty() || !segment) return false;
    cKRResKey key{};
    SGResourceNameToKey(&key, mName.GetString(), ClassTag(), nullptr);
    // A group given by the caller wins over the one that the name's own prefix produced.
    if (group) key.mGroup = *group;
    SetKey(key);
    tManagerRef manager(cKRPersistResourceManager::kServiceID);
    return manager && manager->AddResourceWithKey(key, this);
}

bool cSGResource::SetGroupAndInstance(uint32_t group, uint32_t instance) {
    Unregister();
    // The key no longer comes from a name, so the old name is dropped and GetName answers "".
    mName.Release();
    cKRResKey key = Key();
    key.mType = ClassTag();
    key.mGroup = group;
    key.mInstance = instance;
    SetKey(key);
    mRegistered = true;
    tManagerRef manager(cKRPersistResourceManager::kServiceID);
    return manager && manager->AddResourceWithKey(key, this);
}

bool cSGResource::SetDBSegment(cIKRDBSegment* segment) {
    mSegment = segment;
    return true;
}

int32_t cSGResource::GetStoredSize() {
    if (!mSegment || !mRegistered) return -1;
    return mSegment->GetRecordSize(Key());
}

void cSGResource::Unregister() {
    if (!mRegistered) return;
    // Cleared before the manager is looked up, so the resource counts as unregistered even when
    // there is none.
    mRegistered = false;
    tManagerRef manager(cKRPersistResourceManager::kServiceID);
    if (manager) manager->RemoveResource(Key());
}

// GetClassInfo is virtual, so this gives the tag of the derived class, which becomes the type in
// the resource's key.
uint32_t cSGResource::ClassTag() {
    cKRSerialClassInfo info;
    GetClassInfo(&info);
    return info.mTag;
}
