/*
 * Keeps the state shared by material items and moves it to and from property sets or another item.
 * Write and Read use the same keys for flags, name and creator. Read does not take the kind from
 * "type", so it stays as the constructor or CopyFrom set it.
 */
#include "catalogs/materials/NQMaterialItem.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "framework/text/KRString.h"

namespace {
constexpr const char* kNoneWord = "none";
}

bool cNQMaterialItem::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQMaterialItem::kIID)
        return KRAnswerInterface<cINQMaterialItem>(this, out);
    return false;
}

bool cNQMaterialItem::Write(cIKRPropertySet& set) {
    if (mKind == kNQMaterialKindNone) NQWriteString(set, "type", kNoneWord);
    NQWriteUint32(set, "flags", mFlags);
    NQWriteString(set, "name", mName);
    cKRString text;
    GUIDToString(mCreator, text);
    NQWriteString(set, "creator", text.CStr());
    return true;
}

bool cNQMaterialItem::Read(cIKRPropertySet& set) {
    NQReadUint32(set, "flags", mFlags);
    NQReadString(set, "name", mName);
    std::string text;
    // Converted only when the key was present; otherwise an empty text would overwrite the
    // creator.
    if (NQReadString(set, "creator", text)) mCreator = GUIDFromString(text.c_str());
    return true;
}

void cNQMaterialItem::CopyFrom(cINQMaterialItem* other) {
    if (!other || other == this) return;
    SetFlags(other->GetFlags());
    SetName(other->GetName());
    SetKind(other->GetKind());
    SetCreator(other->GetCreator());
    cKRResKey key;
    SetKey(*other->GetKey(&key));
}
