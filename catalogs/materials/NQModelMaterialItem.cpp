/*
 * Adds the fields of a model material to the base item's storage, copying and interface queries.
 * QueryInterface, Write, Read and CopyFrom each handle their own part and leave the common part to
 * the base method of the same name.
 */
#include "catalogs/materials/NQModelMaterialItem.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"


namespace {

constexpr const char* kModelMaterialWord = "modelMaterial";

bool SameTextIgnoringCase(const char* a, const char* b) {
    cKRString left(a);
    return left.IsEqualCString(b, false);
}

std::string GUIDText(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

}  // namespace

bool cNQModelMaterialItem::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQModelMaterialItem::kIID) return KRAnswerInterface<cINQModelMaterialItem>(this, out);
    return cNQMaterialItem::QueryInterface(iid, out);
}

bool cNQModelMaterialItem::IsSameMaterial(cINQModelMaterialItem* other) {
    if (!other) return false;
    // The name belongs to the other interface, hence GetMaterialItem. "Oak" and "oak" match
    // whatever their families; the families are compared only when the names differ.
    if (SameTextIgnoringCase(GetName(), other->GetMaterialItem()->GetName())) return true;
    return mFamily == other->GetFamily();
}

bool cNQModelMaterialItem::Write(cIKRPropertySet& set) {
    cNQMaterialItem::Write(set);
    // The base writes "type" only for kind 0, so the word for a model material has to come from
    // here.
    NQWriteString(set, "type", kModelMaterialWord);
    NQWriteUint32(set, "objectGUID", mObjectGuid);
    NQWriteString(set, "modelName", mModelName);
    NQWriteUint32(set, "materialStateFlags", mMaterialStateFlags);
    NQWriteSint32(set, "objectStateIndex", mObjectStateIndex);
    NQWriteString(set, "family", GUIDText(mFamily));
    NQWriteString(set, "subsetName", mSubsetName);
    NQWriteBoolean(set, "defaultMaterial", mDefaultMaterial);
    return true;
}

bool cNQModelMaterialItem::Read(cIKRPropertySet& set) {
    cNQMaterialItem::Read(set);
    NQReadUint32(set, "objectGUID", mObjectGuid);
    NQReadString(set, "modelName", mModelName);
    NQReadUint32(set, "materialStateFlags", mMaterialStateFlags);
    NQReadSint32(set, "objectStateIndex", mObjectStateIndex);
    std::string family;
    if (NQReadString(set, "family", family)) mFamily = GUIDFromString(family.c_str());
    NQReadString(set, "subsetName", mSubsetName);
    // Cleared because an absent key leaves the variable alone, and an item read a second time
    // would keep its old true.
    mDefaultMaterial = false;
    NQReadBoolean(set, "defaultMaterial", mDefaultMaterial);
    return true;
}

void cNQModelMaterialItem::CopyFrom(cINQMaterialItem* other) {
    cNQMaterialItem::CopyFrom(other);
    cKRAutoRef<cINQModelMaterialItem> model;
    // The base copy has run by now, so an item of another kind still passes on its common fields.
    if (!other || other == this || !KRQueryInterface(other, model.Receive())) return;
    SetObjectGuid(model->GetObjectGuid());
    // GetModelName returns a temporary string, which lives until the setter has copied its text.
    SetModelName(model->GetModelName().c_str());
    SetSubsetName(model->GetSubsetName().c_str());
    SetDefaultMaterial(model->IsDefaultMaterial());
    SetMaterialStateFlags(model->GetMaterialStateFlags());
    SetObjectStateIndex(model->GetObjectStateIndex());
    SetFamily(model->GetFamily());
}
