/*
 * Moves a resource's data between a record and a token collection. Both directions first ask the
 * resource for cIKRTokenFileResource and fail when it is null or does not answer. Loading reads
 * the tag here and passes it on to LoadAs, since the stream already stands past it; saving opens
 * the collection in the preferred form before the resource fills it.
 */
#include "framework/readers/KRTokenFileResourceFactory.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/readers/KRTokenFile.h"
#include "framework/files/KRDBRecord.h"

bool cKRTokenFileResourceFactory::CreateInstance(uint32_t classId, uint32_t iid, void** out) {
    cIKRCOM* com = KRGetCOM();
    return com && com->CreateInstance(classId, iid, out);
}

uint32_t cKRTokenFileResourceFactory::ReadTag(cIKRDBRecordStream* stream) {
    uint32_t tag = 0;
    return stream && stream->ReadUint32(tag) ? tag : 0;
}

bool cKRTokenFileResourceFactory::ReadResource(cIKRUnknown* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRTokenFileResource> target;
    if (!resource || !resource->QueryInterface(cIKRTokenFileResource::kIID, target.ReceiveVoid())) return false;
    const uint32_t tag = ReadTag(stream);
    // The resource is not called in this case, so it keeps whatever data it had.
    if (tag == 0) return true;
    cKRAutoRef<cKRTokenFile> tokens(new cKRTokenFile);
    return tokens->LoadAs(stream, tag) && target->ReadTokens(tokens);
}

bool cKRTokenFileResourceFactory::WriteResource(cIKRUnknown* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRTokenFileResource> target;
    if (!resource || !resource->QueryInterface(cIKRTokenFileResource::kIID, target.ReceiveVoid())) return false;
    cKRAutoRef<cKRTokenFile> tokens(new cKRTokenFile);
    const bool begun = target->PrefersText() ? tokens->BeginText(stream) : tokens->BeginBinary(stream);
    return begun && target->WriteTokens(tokens);
}
