#pragma once
#include "catalogs/records/NQCatalogItem.h"
#include "characters/collections/INQBinCatalog.h"

// A bin-catalog entry record (type 0x0C560F39). Created with count 0; Release at 1 or less
// destroys it, so callers hold it by reference.
class cNQBinCatalog final : public cNQCatalogItem<cINQBinCatalog> {
public:
    static constexpr uint32_t kCLSID = 0x0c560f39;

    // Class factory: a new entry with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    void SetIconKey(const cKRResKey& key) override { mIcon = key; }
    const cKRResKey* GetIconKey() override { return &mIcon; }
    void SetStringSetKey(const cKRResKey& key) override { mStringSet = key; }
    const cKRResKey* GetStringSetKey() override { return &mStringSet; }
    void SetStringIndex(uint16_t index) override { mStringIndex = index; }
    uint16_t GetStringIndex() override { return mStringIndex; }
    void SetBinKey(const cKRResKey& key) override { mBin = key; }
    const cKRResKey* GetBinKey() override { return &mBin; }
    void SetObjectKey(const cKRResKey& key) override;
    const cKRResKey* GetObjectKey() override { return &mObject; }
    void SetCreatorId(const cNQGUID& creator) override { mCreator = creator; }
    const cNQGUID* GetCreatorId() override { return &mCreator; }
    void SetSortIndex(uint32_t index) override { mSortIndex = index; }
    uint32_t GetSortIndex() override { return mSortIndex; }
    void SetProduct(uint16_t product) override;
    uint16_t GetProduct() override;
    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) override;

    // The product the entry's object gives: a character description's, else the part
    // catalog's item's; 0xFFFF when the object is not found.
    static uint16_t DeriveProduct(const cKRResKey& object);

private:
    ~cNQBinCatalog() override = default;

    uint32_t mSortIndex = 0;
    uint16_t mProduct = 0xffff;
    bool mProductStale = true;
    cKRResKey mIcon;
    cKRResKey mStringSet;
    cKRResKey mBin;
    cKRResKey mObject;
    cNQGUID mCreator;
    uint16_t mStringIndex = 0;
};
