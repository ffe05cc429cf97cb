/*
 * Reads and writes face resources by way of a scratch face, so the record's stored form stays
 * apart from the face callers hold. Reading parses the stream into the scratch face, then copies
 * or decodes it into the target according to the record's version. Writing goes the other way: the
 * face system encodes the source into a scratch face, and that is what reaches the stream.
 * Failures to parse, convert or write are logged with the record's key and answered with false.
 */
#include "characters/faces/NQFaceResourceFactory.h"

#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRDBRecord.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRString.h"

namespace {

constexpr uint32_t kNQFaceResourceFactoryAbsoluteVersion = 1;
constexpr uint32_t kNQFaceResourceFactoryPositionsVersion = 2;
constexpr const char* kNQFaceResourceFactoryLogGroup = "FaceResource";
constexpr int32_t kNQFaceResourceFactoryMessageLevel = 8;

void NQFaceResourceFactoryLog(cIKRDBRecordStream* stream, const char* what, const cKRString& reason) {
    cKRResKey key{0, 0, 0, 0};
    // A stream without a record logs the zero key set above instead of stopping the message.
    if (cIKRDBRecord* record = stream->GetRecord()) key = *record->GetKey();
    cBQDebugMessage(kNQFaceResourceFactoryMessageLevel, __FILE__, __LINE__)
        .Log(kNQFaceResourceFactoryLogGroup, kKRLogWarning, "face record %08x-%08x-%08x not %s: %s\n",
             unsigned(key.mType), unsigned(key.mGroup), unsigned(key.mInstance), what, reason.CStr());
}

// Null both for a null resource and for one that does not answer the face interface, so callers
// need a single test.
cKRAutoRef<cINQFaceResource> NQFaceResourceFactoryFaceOf(cIKRPersistResource* resource) {
    cKRAutoRef<cINQFaceResource> face;
    if (resource) resource->QueryInterface(cINQFaceResource::kIID, face.ReceiveVoid());
    return face;
}

cKRAutoRef<cNQFaceResource> NQFaceResourceFactoryNewFace() {
    cKRAutoRef<cNQFaceResource> made;
    // Adopt takes the pointer without counting it, so the AddRef below supplies the reference that
    // the auto reference later releases.
    made.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
    made->AddRef();
    return made;
}

}  // namespace

cIKRUnknown* cNQFaceResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cNQFaceResourceFactory);
}

bool cNQFaceResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (type != cNQFaceResource::kCLSID || !out) return false;
    cKRAutoRef<cNQFaceResource> face = NQFaceResourceFactoryNewFace();
    face->SetType(cNQFaceResource::kCLSID);
    // The caller's reference comes from QueryInterface; the local one ends on return, which also
    // frees the face when the iid is not answered.
    return face->QueryInterface(iid, out);
}

bool cNQFaceResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cINQFaceResource> target = NQFaceResourceFactoryFaceOf(resource);
    if (!target || !stream) return false;
    // Parsing into a separate face keeps a record that breaks off halfway from leaving the target
    // partly filled.
    cKRAutoRef<cNQFaceResource> stored = NQFaceResourceFactoryNewFace();
    uint32_t version = 0;
    cKRString reason;
    if (!NQReadFaceRecord(stream, &version, stored, &reason)) {
        NQFaceResourceFactoryLog(stream, "read", reason);
        return false;
    }
    // Version 1 needs no neutral faces to decode against, so it is settled before the face system
    // is looked up.
    if (version == kNQFaceResourceFactoryAbsoluteVersion) {
        target->CopyFrom(stored.Get());
        return true;
    }
    cKRServiceRef<cINQFaceSystem> faces(cINQFaceSystem::kServiceID);
    if (!faces) {
        NQFaceResourceFactoryLog(stream, "read", cKRString("no face system to decode it against"));
        return false;
    }
    if (version == kNQFaceResourceFactoryPositionsVersion) faces->DecodeFaceResourceV2(stored.Get(), target);
    else faces->DecodeFaceResource(stored.Get(), target, version);
    return true;
}

bool cNQFaceResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cINQFaceResource> source = NQFaceResourceFactoryFaceOf(resource);
    if (!source || !stream) return false;
    cKRServiceRef<cINQFaceSystem> faces(cINQFaceSystem::kServiceID);
    if (!faces) {
        NQFaceResourceFactoryLog(stream, "written", cKRString("no face system to encode it against"));
        return false;
    }
    cKRAutoRef<cNQFaceResource> stored = NQFaceResourceFactoryNewFace();
    // The encoded form goes into the scratch face, not back into the resource being saved.
    faces->EncodeFaceResource(source, stored.Get());
    cKRString reason;
    if (NQWriteFaceRecord(stream, stored.Get(), &reason)) return true;
    NQFaceResourceFactoryLog(stream, "written", reason);
    return false;
}
