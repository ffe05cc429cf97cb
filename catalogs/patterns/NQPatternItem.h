#pragma once
#include "catalogs/patterns/INQPatternItem.h"
#include "catalogs/records/NQCatalogItem.h"
#include "framework/com/KRAutoRef.h"

#include <string>

// Base of the five pattern item classes: the fields every pattern has and their
// properties. Never made alone; each kind class adds its kind interface and fields.
class cNQPatternItem : public cNQCatalogItem<cINQPatternItem> {
public:
    // Answers 1, cIKRPersistResource and cINQPatternItem with the item, and the kind
    // interface of its class.
    bool QueryInterface(uint32_t iid, void** out) override;

    cKRResKey* GetStringSetKey(cKRResKey* out) override;
    uint32_t GetKind() override { return mKind; }
    const char* GetName() override { return mName.c_str(); }
    const char* GetDescription() override { return mDescription.c_str(); }
    float GetNicenessMultiplier() override { return mNicenessMultiplier; }
    float GetCrapScore() override { return mCrapScore; }
    uint32_t GetGuid() override { return mGuid; }
    uint32_t GetVersion() override { return mVersion; }
    uint32_t GetDeprecated() override { return mDeprecated; }
    uint32_t GetCost() override { return mCost; }
    bool Write(cIKRPropertySet& set) override;
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;
    void SetStringSetKey(const cKRResKey& key) override { mStringSetKey = key; }

    void SetKind(uint32_t kind) { mKind = kind; }
    void SetName(const char* text) { mName = text ? text : ""; }
    void SetDescription(const char* text) { mDescription = text ? text : ""; }
    void SetGuid(uint32_t guid) { mGuid = guid; }
    void SetVersion(uint32_t version) { mVersion = version; }
    void SetCost(uint32_t cost) { mCost = cost; }
    void SetDeprecated(uint32_t deprecated) { mDeprecated = deprecated; }
    void SetNicenessMultiplier(float value) { mNicenessMultiplier = value; }
    void SetCrapScore(float value) { mCrapScore = value; }

    // The resource type that holds items of the kind (0 for kinds above 6).
    static uint32_t TypeOfKind(uint32_t kind);

protected:
    explicit cNQPatternItem(uint32_t kind) : mKind(kind) {}
    ~cNQPatternItem() override = default;
    // The kind interface of the class, with a reference.
    virtual bool QueryKind(uint32_t iid, void** out) = 0;

private:
    uint32_t mKind;
    std::string mName;
    std::string mDescription;
    uint32_t mGuid = 0;
    uint32_t mVersion = 0;
    uint32_t mCost = 0;
    uint32_t mDeprecated = 0;
    float mNicenessMultiplier = 1.0f;
    float mCrapScore = 0.0f;
    cKRResKey mStringSetKey;
};

// A pattern class with its kind interface: one object, the two interfaces reaching each
// other and sharing the item's count.
template <class KindInterface>
class cNQPatternItemOfKind : public cNQPatternItem, public KindInterface {
public:
    bool QueryInterface(uint32_t iid, void** out) override { return cNQPatternItem::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cNQPatternItem::AddRef(); }
    uint32_t Release() override { return cNQPatternItem::Release(); }
    cINQPatternItem* GetItem() override { return this; }

protected:
    explicit cNQPatternItemOfKind(uint32_t kind) : cNQPatternItem(kind) {}
    ~cNQPatternItemOfKind() override = default;
    bool QueryKind(uint32_t iid, void** out) override {
        if (iid != KindInterface::kIID) return false;
        return KRAnswerInterface<KindInterface>(this, out);
    }
    // The other item's kind interface of this class, or null (with a reference).
    static cKRAutoRef<KindInterface> KindOf(cINQPatternItem* other) {
        cKRAutoRef<KindInterface> kind;
        if (other) other->QueryInterface(KindInterface::kIID, kind.ReceiveVoid());
        return kind;
    }
};
