#pragma once
#include "catalogs/records/NQCatalogItem.h"
#include "characters/collections/INQCollection.h"

// A collection record (type 0x6C4F359D). Created with count 0; Release at 1 or less
// destroys it, so callers hold it by reference.
class cNQCollection final : public cNQCatalogItem<cINQCollection> {
public:
    static constexpr uint32_t kCLSID = 0x6c4f359d;

    // Class factory: a new collection with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetKind() override { return mKind; }
    void SetKind(uint32_t kind) override { mKind = kind; }
    const cKRResKey* GetIconKey() override { return &mIcon; }
    void SetIconKey(const cKRResKey& key) override { mIcon = key; }
    const cKRResKey* GetStringSetKey() override { return &mStringSet; }
    void SetStringSetKey(const cKRResKey& key) override { mStringSet = key; }
    const cNQGUID* GetCreatorId() override { return &mCreator; }
    void SetCreatorId(const cNQGUID& creator) override { mCreator = creator; }
    uint16_t GetProduct() override { return mProduct; }
    void SetProduct(uint16_t product) override;
    uint32_t GetSortIndex() override { return mSortIndex; }
    void SetSortIndex(uint32_t index) override { mSortIndex = index; }
    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void SetFlags(uint32_t flags) override { mFlags = flags; }
    uint32_t GetFlags() override { return mFlags; }
    void SetStringIndex(uint16_t index) override { mStringIndex = index; }
    uint16_t GetStringIndex() override { return mStringIndex; }

    // The stored name of a kind: exactly one entry of the kind table, else "none".
    static const char* KindName(uint32_t kind);
    // The kind a stored name gives (compared exactly, letter case included); 0 for none.
    static uint32_t KindOfName(const char* name);

private:
    ~cNQCollection() override = default;

    uint32_t mKind = 0;
    cNQGUID mCreator;
    uint16_t mProduct = 0xffff;
    uint32_t mSortIndex = 0;
    uint16_t mStringIndex = 0;
    uint32_t mFlags = 0;
    cKRResKey mIcon;
    cKRResKey mStringSet;
};
