/*
 * Implements a scene graph extension that carries one text tag and a hash of it. SetTag is where
 * the two are derived together, and Read goes through it, so a loaded tag gets its hash afresh and
 * the hash is not part of the block. Clone copies both directly.
 */
#include "scenegraph/extensions/TagExtension.h"

#include "framework/files/KRStringHash.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

// The cast names one base, since the class has more than one and the way to cIKRUnknown must be
// unambiguous.
cIKRUnknown* cTagExtension::Create() { return static_cast<cIExtension*>(new cTagExtension); }

bool cTagExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cITagExtension::kIID) return KRAnswerInterface<cITagExtension>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cTagExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cITagExtension::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cTagExtension::Clone() {
    auto* clone = new cTagExtension;
    clone->mTag = cSGNameHandle(mTag.IsEmpty() ? nullptr : mTag.GetString(), true);
    clone->mTagHash = mTagHash;
    // A new object starts at count 0, so this is the one reference the caller receives.
    clone->AddRef();
    return clone;
}

void cTagExtension::SetTag(const char* text) {
    const bool empty = !text || !*text;
    // The hash folds ASCII letters only (KRHashString32's rule), whatever the locale.
    mTagHash = empty ? 0 : KRHashString32(text, true);
    // Set after the hash, because text may be the pointer GetTag gave out, which replacing mTag
    // could end.
    mTag = cSGNameHandle(empty ? nullptr : text, true);
}

bool cTagExtension::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    cKRString text;
    // Headers come before the text, as in Write, and a failure of either leaves the old tag and
    // hash in place.
    if (!ReadHeaders(serializer, &header) || !serializer->ReadString(text)) return false;
    SetTag(text.CStr());
    return true;
}

void cTagExtension::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cTagExtension::Write(cIKRPersistOutputSerializer* serializer) {
    return WriteHeaders(serializer) && serializer->WriteCString(GetTag());
}
