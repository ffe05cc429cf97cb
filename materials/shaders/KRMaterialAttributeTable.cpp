/*
 * Keeps default values for named attributes, grouped by type and sorted by name within a type, and
 * works out where each would sit in one packed block. Adding a record sorts its group again, and
 * name lookups binary-search the group under the same case-blind order. Offsets are computed on
 * request from the map's ascending type order, so a location obtained before a later addition may
 * no longer hold.
 */
#include "materials/shaders/KRMaterialAttributeTable.h"

#include "scenegraph/persist/SGAsciiCase.h"

#include <algorithm>
#include <iterator>

namespace {

// Name order without regard to (ASCII) case.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return SGAsciiLower(x) < SGAsciiLower(y); });
}

}  // namespace

bool cKRMaterialAttributeTable::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (iid != cIKRUnknown::kIID && iid != cIKRMaterialAttributeTable::kIID) return false;
    return KRAnswerInterface<cIKRMaterialAttributeTable>(this, out);
}

// Refuses a null name or a kind without a known object or data size before the map is touched, so
// a failed check leaves no empty type behind.
bool cKRMaterialAttributeTable::AddAttribute(const char* name, const cKRTypedValue& value) {
    uint32_t dataSize = 0;
    const uint32_t objectSize = KRTypedValueObjectSize(value.kind);
    if (name == nullptr || objectSize == 0 || !KRGetTypedValueDataSize(value.kind, &dataSize)) return false;
    sRecord record;
    record.name = name;
    record.dataSize = dataSize;
    // Storage is counted in whole 32-bit words, rounded up: an object of 18 bytes takes (18 + 3) /
    // 4 = 5 words.
    record.value.assign((objectSize + 3) / 4, 0);
    CloneInto(value, record.value.data());
    tRecords& records = mTypes[value.kind];
    records.push_back(std::move(record));
    // The sort is not stable, so names that differ only in case have no promised order among
    // themselves.
    std::sort(records.begin(), records.end(), [](const sRecord& a, const sRecord& b) { return LessNoCase(a.name, b.name); });
    return true;
}

uint32_t cKRMaterialAttributeTable::GetTypeAt(uint32_t index) {
    if (index >= mTypes.size()) return 0;
    return std::next(mTypes.begin(), index)->first;
}

uint32_t cKRMaterialAttributeTable::GetCountForType(uint32_t type) {
    const auto it = mTypes.find(type);
    return it == mTypes.end() ? 0 : static_cast<uint32_t>(it->second.size());
}

uint32_t cKRMaterialAttributeTable::GetByteSizeForType(uint32_t type) {
    const auto it = mTypes.find(type);
    if (it == mTypes.end() || it->second.empty()) return 0;
    return static_cast<uint32_t>(it->second.size()) * it->second.front().dataSize;
}

uint32_t cKRMaterialAttributeTable::GetTotalByteSize() {
    uint32_t total = 0;
    for (const auto& [type, records] : mTypes) total += GetByteSizeForType(type);
    return total;
}

// With two 4-byte records of type 1 and 16-byte records of type 3, type 3 starts at 8 and its
// record 1 lies at 8 + 16 = 24.
uint32_t cKRMaterialAttributeTable::OffsetOfType(uint32_t type) const {
    uint32_t offset = 0;
    for (auto it = mTypes.begin(); it != mTypes.end() && it->first < type; ++it)
        if (!it->second.empty()) offset += static_cast<uint32_t>(it->second.size()) * it->second.front().dataSize;
    return offset;
}

// Callers check type and index first; at() would throw for an unknown type. The returned name
// points into the record, so it must not be kept across a change to that group.
sKRAttributeLocation cKRMaterialAttributeTable::LocationOf(uint32_t type, uint32_t index) const {
    const tRecords& records = mTypes.at(type);
    const sRecord& record = records[index];
    return {record.name.c_str(), static_cast<int32_t>(index), static_cast<int32_t>(record.dataSize),
            static_cast<int32_t>(OffsetOfType(type) + index * record.dataSize)};
}

sKRAttributeLocation cKRMaterialAttributeTable::FindAttribute(const char* name, uint32_t type) {
    const auto it = mTypes.find(type);
    if (name == nullptr || it == mTypes.end()) return {};
    const tRecords& records = it->second;
    const std::string key = name;
    const auto first = std::lower_bound(records.begin(), records.end(), key,
                                        [](const sRecord& r, const std::string& k) { return LessNoCase(r.name, k); });
    // lower_bound gives the first name not less than the key, which may be a different name, so
    // equality is tested as well.
    if (first == records.end() || !SGEqualsNoCase(first->name, key)) return {};
    return LocationOf(type, static_cast<uint32_t>(first - records.begin()));
}

sKRAttributeLocation cKRMaterialAttributeTable::GetAttributeAt(uint32_t type, uint32_t index) {
    const auto it = mTypes.find(type);
    if (it == mTypes.end() || index >= it->second.size()) return {};
    return LocationOf(type, index);
}

// The caller sets value->kind beforehand: it selects the group to read from.
bool cKRMaterialAttributeTable::GetDefaultValue(cKRTypedValue* value, uint32_t index) {
    if (value == nullptr) return false;
    const auto it = mTypes.find(value->kind);
    if (it == mTypes.end() || index >= it->second.size()) return false;
    return KRAssignTypedValue(value, *reinterpret_cast<const cKRTypedValue*>(it->second[index].value.data()));
}
