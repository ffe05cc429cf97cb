/*
 * Keeps named, typed values as children of one root data list and exposes them as an extension.
 * Lookups by name go through the root's FindChild, and the typed getters add a kind check through
 * ChildOfKind. The root is kept a list: construction, cloning and reading each end by setting that
 * kind. Pointers from Child are borrowed, while GetList and GetChild add a reference that the
 * caller must release.
 */
#include "scenegraph/extensions/DataListExtension.h"

#include "framework/text/KRString.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

cDataListExtension::cDataListExtension() : mRoot(new cSGDataList) { mRoot->SetList(); }

cDataListExtension::~cDataListExtension() { RemoveAll(); }

cIKRUnknown* cDataListExtension::Create() { return static_cast<cIExtension*>(new cDataListExtension); }

bool cDataListExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIDataListExtension::kIID) return KRAnswerInterface<cIDataListExtension>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cDataListExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cIDataListExtension::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cDataListExtension::Clone() {
    auto* clone = new cDataListExtension;
    // Replaces the empty root made by the constructor, so the clone does not share this object's
    // root.
    clone->mRoot = mRoot->DeepCopy();
    clone->mRoot->SetList();
    clone->AddRef();
    return clone;
}

void cDataListExtension::GetName(cKRString& out) {
    const char* name = mRoot->GetName();
    // An unnamed root prints as an empty name, since a null must not reach %s: with no children
    // the text is "( n0)".
    out.Sprintf("(%s n%u)", name ? name : "", mRoot->GetChildCount());
}

bool cDataListExtension::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!ReadHeaders(serializer, &header) || !mRoot->Read(serializer)) return false;
    // The root stays a list whatever the record holds.
    mRoot->SetList();
    return true;
}

void cDataListExtension::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cDataListExtension::Write(cIKRPersistOutputSerializer* serializer) {
    // The headers go first and the root's record second, the order in which Read takes them back.
    return WriteHeaders(serializer) && mRoot->Write(serializer);
}

// Finds the named child or appends a new one, so a second call with the same name returns the
// entry made by the first. A new entry is given only its name here; its kind and value are left to
// the caller.
cISGDataList* cDataListExtension::Child(const char* name) {
    const int32_t index = mRoot->FindChild(name);
    if (index >= 0) return mRoot->GetChild(uint32_t(index));
    cKRAutoRef<cSGDataList> child(new cSGDataList);
    child->SetName(name);
    mRoot->AppendChild(child);
    return child.Get();
}

cISGDataList* cDataListExtension::ChildOfKind(const char* name, uint32_t kind) {
    const int32_t index = mRoot->FindChild(name);
    cISGDataList* child = index >= 0 ? mRoot->GetChild(uint32_t(index)) : nullptr;
    // The kind must match exactly and nothing is converted: an entry holding an int32 is not found
    // when a float32 is asked for.
    return child && child->GetKind() == kind ? child : nullptr;
}

void cDataListExtension::Remove(const char* name) {
    const int32_t index = mRoot->FindChild(name);
    // A name that is not present is ignored.
    if (index >= 0) mRoot->RemoveChildAt(uint32_t(index));
}

void cDataListExtension::RemoveAll() {
    // Goes from the last child to the first, so the indices still to be visited do not shift:
    // three children are removed as 2, 1, 0.
    for (uint32_t count = mRoot->GetChildCount(); count > 0; --count) mRoot->RemoveChildAt(count - 1);
}

// As in the other typed getters, a missing name or a different kind returns false and leaves the
// output untouched, so a caller can set a default beforehand.
bool cDataListExtension::GetBool(const char* name, bool* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataBool);
    if (child) *out = child->GetBool();
    return child != nullptr;
}

bool cDataListExtension::GetSint32(const char* name, int32_t* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataSint32);
    if (child) *out = child->GetSint32();
    return child != nullptr;
}

bool cDataListExtension::GetFloat32(const char* name, float* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataFloat32);
    if (child) *out = child->GetFloat32();
    return child != nullptr;
}

bool cDataListExtension::GetVector2f(const char* name, float out[2]) {
    cISGDataList* child = ChildOfKind(name, kSGDataVector2f);
    if (child) child->GetVector2f(out);
    return child != nullptr;
}

bool cDataListExtension::GetVector3f(const char* name, Vector3f* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataVector3f);
    if (child) child->GetVector3f(out);
    return child != nullptr;
}

bool cDataListExtension::GetString(const char* name, cKRString* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataString);
    if (!child) return false;
    const char* text = child->GetString();
    *out = text ? text : "";
    return true;
}

bool cDataListExtension::GetQuaternionf(const char* name, Quaternionf* out) {
    cISGDataList* child = ChildOfKind(name, kSGDataQuaternionf);
    if (child) child->GetQuaternionf(out);
    return child != nullptr;
}

bool cDataListExtension::GetByteArray(const char* name, const uint8_t** data, uint32_t* length) {
    cISGDataList* child = ChildOfKind(name, kSGDataByteArray);
    // Passes on the pointer the entry returns without copying the bytes here, so the caller does
    // not own them.
    if (child) *data = child->GetByteArray(length);
    return child != nullptr;
}

bool cDataListExtension::GetList(const char* name, cISGDataList** out) {
    cISGDataList* child = ChildOfKind(name, kSGDataList);
    if (!child) return false;
    // The reference is taken for the caller, so the list can outlast its removal from the root.
    child->AddRef();
    *out = child;
    return true;
}

const char* cDataListExtension::GetChildName(uint32_t index) {
    cISGDataList* child = mRoot->GetChild(index);
    // Null can mean that there is no child at this index or that the child has no name.
    return child ? child->GetName() : nullptr;
}

uint32_t cDataListExtension::GetKind(const char* name) {
    const int32_t index = mRoot->FindChild(name);
    // The found index is used without a null check, unlike in GetChildKind, where the index comes
    // from the caller. A missing name reports kSGDataUndefined.
    return index >= 0 ? mRoot->GetChild(uint32_t(index))->GetKind() : kSGDataUndefined;
}

uint32_t cDataListExtension::GetChildKind(uint32_t index) {
    cISGDataList* child = mRoot->GetChild(index);
    return child ? child->GetKind() : kSGDataUndefined;
}

bool cDataListExtension::GetChild(uint32_t index, cISGDataList** out) {
    cISGDataList* child = mRoot->GetChild(index);
    // Without a child at the index the output is not written, and no reference is taken.
    if (!child) return false;
    child->AddRef();
    *out = child;
    return true;
}
