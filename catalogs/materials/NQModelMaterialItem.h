#pragma once
#include "catalogs/materials/NQMaterialItem.h"

// The material of one subset of a game model (kind 1), known by the model's object id
// and name. One object with two interfaces that reach each other and share the count.
class cNQModelMaterialItem final : public cNQMaterialItem, public cINQModelMaterialItem {
public:
    cNQModelMaterialItem() { SetKind(kNQMaterialKindModel); }
    // Class factory: a new item with count 0.
    static cIKRUnknown* Create() { return static_cast<cINQMaterialItem*>(new cNQModelMaterialItem); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cNQMaterialItem::AddRef(); }
    uint32_t Release() override { return cNQMaterialItem::Release(); }

    cINQMaterialItem* GetMaterialItem() override { return this; }
    uint32_t GetObjectGuid() override { return mObjectGuid; }
    std::string GetModelName() override { return mModelName; }
    std::string GetSubsetName() override { return mSubsetName; }
    bool IsDefaultMaterial() override { return mDefaultMaterial; }
    uint32_t GetMaterialStateFlags() override { return mMaterialStateFlags; }
    int32_t GetObjectStateIndex() override { return mObjectStateIndex; }
    const cNQGUID& GetFamily() override { return mFamily; }
    bool IsSameMaterial(cINQModelMaterialItem* other) override;
    // The base keys, then "type" ("modelMaterial") and the model material's own.
    bool Write(cIKRPropertySet& set) override;
    // Without "defaultMaterial" the item is not the default; other absent keys keep
    // their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQMaterialItem* other) override;

    void SetObjectGuid(uint32_t guid) { mObjectGuid = guid; }
    void SetModelName(const char* text) { mModelName = text ? text : ""; }
    void SetSubsetName(const char* text) { mSubsetName = text ? text : ""; }
    void SetDefaultMaterial(bool on) { mDefaultMaterial = on; }
    void SetMaterialStateFlags(uint32_t flags) { mMaterialStateFlags = flags; }
    void SetObjectStateIndex(int32_t index) { mObjectStateIndex = index; }
    void SetFamily(const cNQGUID& guid) { mFamily = guid; }

private:
    ~cNQModelMaterialItem() override = default;
    uint32_t mObjectGuid = 0;
    std::string mModelName;
    std::string mSubsetName;
    bool mDefaultMaterial = false;
    uint32_t mMaterialStateFlags = 0;
    int32_t mObjectStateIndex = -1;
    cNQGUID mFamily;
};
