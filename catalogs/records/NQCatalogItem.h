#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

// The part every catalog item shares: the framework's one-thread count (catalog items live
// on the main thread) and the item's resource key, both 0 after construction. Interface is
// the catalog's item interface, which begins with the persistent-resource operations.
//
// Release destroys the item when the count was 1 or less, so an item must be made on the
// heap; one that is only read and dropped takes a reference first and releases it.
template <class Interface>
class cNQCatalogItem : public cKRUnknownOf<Interface> {
public:
    cNQCatalogItem() = default;
    cNQCatalogItem(const cNQCatalogItem&) = delete;
    cNQCatalogItem& operator=(const cNQCatalogItem&) = delete;

    cKRResKey* GetKey(cKRResKey* out) override {
        *out = mKey;
        return out;
    }
    bool SetKey(const cKRResKey& key) override {
        mKey = key;
        return true;
    }
    uint32_t GetType() override { return mKey.mType; }
    uint32_t GetGroup() override { return mKey.mGroup; }
    uint32_t GetInstance() override { return mKey.mInstance; }
    bool SetType(uint32_t type) override {
        mKey.mType = type;
        return true;
    }
    bool SetGroup(uint32_t group) override {
        mKey.mGroup = group;
        return true;
    }
    bool SetInstance(uint32_t instance) override {
        mKey.mInstance = instance;
        return true;
    }

protected:
    ~cNQCatalogItem() override = default;

private:
    cKRResKey mKey;
};
