/*
 * Turns keyword texts into numbers by binary search over a vector that the constructor fills and
 * sorts once. Sorting and searching must use the same order, so both go through NameLess; the
 * lookups that raise an error and the one that returns false share Find.
 */
#include "framework/script/KRCommandEnumTable.h"

#include "framework/script/KRCommandError.h"

#include <algorithm>
#include <cstring>

namespace {

// Length decides first, so "z" sorts before "ab". Of "ab" and "ba" the second is less, because its
// last byte 'a' is below 'b'.
bool NameLess(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return left.size() < right.size();
    for (size_t i = left.size(); i-- > 0;)
        if (left[i] != right[i]) return static_cast<signed char>(left[i]) < static_cast<signed char>(right[i]);
    return false;
}

}  // namespace

cKRCommandEnumTable::cKRCommandEnumTable(const sKRCommandEnumEntry* entries) {
    for (const sKRCommandEnumEntry* entry = entries; entry && entry->name; ++entry)
        mEntries.push_back({entry->name, entry->value});
    // A stable sort keeps the earlier array entry in front when a keyword appears twice, and
    // lower_bound then finds that one.
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const sEntry& a, const sEntry& b) { return NameLess(a.name, b.name); });
}

const cKRCommandEnumTable::sEntry* cKRCommandEnumTable::Find(std::string_view name) const {
    auto found = std::lower_bound(mEntries.begin(), mEntries.end(), name,
                                  [](const sEntry& entry, std::string_view key) { return NameLess(entry.name, key); });
    return found != mEntries.end() && found->name == name ? &*found : nullptr;
}

int32_t cKRCommandEnumTable::Lookup(const char* name) const {
    return LookupRange(name, static_cast<uint32_t>(std::strlen(name)));
}

int32_t cKRCommandEnumTable::LookupRange(const char* text, uint32_t length) const {
    const sEntry* entry = Find(std::string_view(text, length));
    if (!entry) throw nKRCommandParser::cError("Unknown enum '%s'", text);
    return entry->value;
}

bool cKRCommandEnumTable::TryLookup(const char* name, int32_t* value) const {
    const sEntry* entry = Find(name);
    // An unknown name leaves the caller's value untouched.
    if (!entry) return false;
    if (value) *value = entry->value;
    return true;
}
