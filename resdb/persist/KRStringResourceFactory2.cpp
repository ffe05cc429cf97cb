/*
 * Creates plain text resources and moves their text between memory and a record stream. Reading
 * and writing both reach the text through the resource's cIKRString interface, and give false when
 * that or the stream is missing.
 */
#include "resdb/persist/KRStringResourceFactory2.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRStringSetResourceFactory.h"

namespace {

cKRAutoRef<cIKRString> TextOf(cIKRPersistResource* resource) {
    cKRAutoRef<cIKRString> text;
    if (resource) resource->QueryInterface(cIKRString::kIID, text.ReceiveVoid());
    return text;
}

}  // namespace

cIKRUnknown* cKRStringResourceFactory2::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRStringResourceFactory2);
}

bool cKRStringResourceFactory2::DoCreateResource(uint32_t, uint32_t iid, void** out) {
    cKRAutoRef<cKRStringResource> text(new cKRStringResource);
    // The holder lets go on return, so the object lives on only through the reference
    // QueryInterface hands out.
    return text->QueryInterface(iid, out);
}

bool cKRStringResourceFactory2::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRString> text = TextOf(resource);
    if (!text || !stream) return false;
    cKRString read;
    // Reading into a local keeps the resource's old text when the read fails.
    if (!stream->ReadString(read)) return false;
    text->Copy(read);
    return true;
}

bool cKRStringResourceFactory2::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRString> text = TextOf(resource);
    if (!text || !stream) return false;
    return stream->WriteString(cKRString(*text));
}
