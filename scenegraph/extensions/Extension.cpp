/*
 * Persists the extension base as a bare class header and answers interface and identity queries. A
 * derived class's header comes first and this one second, when writing and when reading, so
 * ReadHeaders and WriteHeaders must change together.
 */
#include "scenegraph/extensions/Extension.h"

#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

bool cExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIExtension::kIID) return KRAnswerInterface<cIExtension>(this, out);
    // Both ids get the same persisted-object pointer; ids not handled here go on to the
    // connectable base.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID)
        return KRAnswerInterface<cIKRPersistObject>(this, out);
    return cKRConnectable::QueryInterface(iid, out);
}

bool cExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cIKRUnknown::kIID || iid == cIKRConnectable::kIID || iid == cIKRSerializable::kIID ||
           iid == cIKRPersistObject::kIID || iid == cIExtension::kIID;
}

void cExtension::GetName(cKRString& out) { out.Clear(); }

bool cExtension::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header);
}

void cExtension::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = 0;
    out->mVersion = kVersion;
}

bool cExtension::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    // The qualified call bypasses virtual dispatch, which would put a derived class's name and
    // version into this header.
    cExtension::GetClassInfo(&header);
    return serializer->WriteClassHeader(header);
}

cIKRPersistObject* cExtension::GetIdentity() {
    cIKRPersistObject* owner = mOwner ? mOwner->GetPersistObject() : nullptr;
    return owner ? owner->GetIdentity() : nullptr;
}

bool cExtension::ReadHeaders(cIKRPersistInputSerializer* serializer, cKRSerialClassInfo* own) {
    return serializer->ReadClassHeader(own) && cExtension::Read(serializer);
}

bool cExtension::WriteHeaders(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    // Unqualified on purpose of dispatch: the most derived class describes itself here, and the
    // base header follows.
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && cExtension::Write(serializer);
}
