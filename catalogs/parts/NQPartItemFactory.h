#pragma once
#include "catalogs/records/NQReusedPropertySet.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

class cINQPartItem;

// Makes, loads and saves the nine kinds of part items for the resource manager. A record
// holds one property set; the keys its items refer to live in the companion key list
// (same group and instance, type 0xAC506764), which Save extends and saves beside it.
class cNQPartItemFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x0c4c6ca4;

    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();
    // The nine types, in the order the part catalog registers them.
    static const std::vector<uint32_t>& Types();
    // A new item of the kind whose records have the type (count 0), or null.
    static cINQPartItem* MakePartItem(uint32_t type);

    // Save writes a property set's text form instead of its binary form.
    void SetTextForm(bool on) { mTextForm = on; }

    // The record's set, read into the item with the companion key list and the segment
    // that holds the record (both when the resource manager has them). False when the
    // record has no input stream, the set does not read, the record's type is not a part
    // type or the resource is not a part item.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // The item's Write into an empty set with the companion key list (loaded, or made),
    // the list saved into the record's segment, then the set into the record. False when
    // the record has no output stream or segment, the type or the resource is wrong, or
    // the key list cannot be saved.
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cNQPartItemFactory() override = default;
    static bool Serves(uint32_t type);
    bool mTextForm = false;
    // Every record's set is read into this one under the factory's lock.
    cNQReusedPropertySet mReadSet;
};
