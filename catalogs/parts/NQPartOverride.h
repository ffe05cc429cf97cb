#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <string>
#include <vector>

// One mesh override entry (count 0 after construction; Release at 1 or less destroys).
class cNQPartOverride final : public cKRUnknownOf<cINQPartOverride> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetShape() override { return mShape; }
    const char* GetSubset() override { return mSubset.c_str(); }
    cKRResKey GetResourceKey() override { return mResource; }

    void SetShape(uint32_t shape) { mShape = shape; }
    void SetSubset(const char* subset) { mSubset = subset ? subset : ""; }
    void SetResourceKey(const cKRResKey& key) { mResource = key; }
    void CopyFrom(cINQPartOverride* other);

private:
    ~cNQPartOverride() override = default;
    uint32_t mShape = 0;
    std::string mSubset;
    cKRResKey mResource;
};

// The override list of skins and mesh overlays and its properties: "numoverrides", then
// per entry i "override<i>shape", "override<i>subset" and the resource as
// "override<i>resourcekeyidx" or the triple "override<i>resource".
class cNQPartOverrideList {
public:
    // Appends a new entry copied from the given one (which is not kept).
    void Add(cINQPartOverride* entry);
    void Get(tNQPartOverrides& out) const;
    // Replaces the list with copies of the given entries.
    void CopyFrom(const tNQPartOverrides& entries);
    void Clear() { mEntries.clear(); }
    size_t Size() const { return mEntries.size(); }

    // Appends the record's entries to the list. The count comes from the record, so it is
    // capped by the number of properties the set holds (each entry has at least one).
    void Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment);
    void Write(cIKRPropertySet& set, cKRResKeyList* keys) const;

private:
    std::vector<cKRAutoRef<cNQPartOverride>> mEntries;
};
