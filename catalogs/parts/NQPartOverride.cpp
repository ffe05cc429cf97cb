/*
 * Implements one override entry and the list that owns such entries. Entries coming in through Add
 * or CopyFrom are copied into new objects, while Get passes out pointers to the list's own. Read
 * and Write number the entries from 0 and build each property name from that number.
 */
#include "catalogs/parts/NQPartOverride.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "framework/text/KRPropertySet.h"

#include <algorithm>

namespace {

// "override<i><suffix>".
cNQPropertyName OverrideName(uint32_t index, const char* suffix) { return cNQPropertyName("override", index, suffix); }

}  // namespace

bool cNQPartOverride::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // An unknown interface is refused without touching the output pointer.
    if (iid != cIKRUnknown::kIID && iid != cINQPartOverride::kIID) return false;
    return KRAnswerInterface<cINQPartOverride>(this, out);
}

void cNQPartOverride::CopyFrom(cINQPartOverride* other) {
    // Null leaves the entry as it was, so Add with null still appends an entry, with shape 0 and
    // an empty subset.
    if (!other || other == this) return;
    SetShape(other->GetShape());
    SetSubset(other->GetSubset());
    SetResourceKey(other->GetResourceKey());
}

void cNQPartOverrideList::Add(cINQPartOverride* entry) {
    cKRAutoRef<cNQPartOverride> copy(new cNQPartOverride);
    copy->CopyFrom(entry);
    mEntries.push_back(std::move(copy));
}

void cNQPartOverrideList::Get(tNQPartOverrides& out) const {
    out.clear();
    // These point at the live entries, so a change made through the list's objects is seen by
    // whoever holds them.
    for (const auto& entry : mEntries) out.push_back(entry.Get());
}

void cNQPartOverrideList::CopyFrom(const tNQPartOverrides& entries) {
    // Built aside because the given entries may be this list's own, as passed out by Get;
    // replacing mEntries first could destroy them before they are copied.
    std::vector<cKRAutoRef<cNQPartOverride>> copies;
    for (cINQPartOverride* entry : entries) {
        cKRAutoRef<cNQPartOverride> copy(new cNQPartOverride);
        copy->CopyFrom(entry);
        copies.push_back(std::move(copy));
    }
    mEntries = std::move(copies);
}

void cNQPartOverrideList::Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) {
    uint32_t count = 0;
    if (!NQReadUint32(set, "numoverrides", count)) return;
    // A count of 500 in a set of 12 properties is read as 12. An index without any properties
    // still appends a default entry.
    count = std::min(count, set.Count());
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cNQPartOverride> entry(new cNQPartOverride);
        uint32_t shape = 0;
        if (NQReadUint32(set, OverrideName(i, "shape").c_str(), shape)) entry->SetShape(shape);
        std::string subset;
        if (NQReadString(set, OverrideName(i, "subset").c_str(), subset)) entry->SetSubset(subset.c_str());
        cKRResKey resource;
        // The index is tried first; with no list, no index property or an index past the end, the
        // triple is read instead, for entry 0 from "override0resourcerestypeid" and so on.
        if (!ReadPartKeyIndex(resource, OverrideName(i, "resourcekeyidx").c_str(), set, keys))
            ReadPartResourceKey(resource, OverrideName(i, "resource").c_str(), set, segment);
        entry->SetResourceKey(resource);
        mEntries.push_back(std::move(entry));
    }
}

void cNQPartOverrideList::Write(cIKRPropertySet& set, cKRResKeyList* keys) const {
    // Written for an empty list too, as 0.
    NQWriteUint32(set, "numoverrides", uint32_t(mEntries.size()));
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        cNQPartOverride* entry = mEntries[i].Get();
        NQWriteUint32(set, OverrideName(i, "shape").c_str(), entry->GetShape());
        NQWriteString(set, OverrideName(i, "subset").c_str(), entry->GetSubset());
        // May add the key to the list, so the list has to be stored after this.
        WritePartKeyIndex(entry->GetResourceKey(), OverrideName(i, "resourcekeyidx").c_str(), set, keys);
    }
}
