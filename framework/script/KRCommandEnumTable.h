#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One keyword of an enumeration and its value; a static array of these ends with a null name.
struct sKRCommandEnumEntry {
    const char* name;
    int32_t value;
};

// Keywords of an enumeration, built once from a static array. Names compare exactly.
class cKRCommandEnumTable {
public:
    explicit cKRCommandEnumTable(const sKRCommandEnumEntry* entries);

    // The value of the keyword; an unknown one raises "Unknown enum '%s'".
    int32_t Lookup(const char* name) const;
    int32_t LookupRange(const char* text, uint32_t length) const;
    bool TryLookup(const char* name, int32_t* value) const;

private:
    struct sEntry {
        std::string name;
        int32_t value;
    };
    const sEntry* Find(std::string_view name) const;

    // Shorter names first; equal lengths by their bytes from the last towards the first.
    std::vector<sEntry> mEntries;
};
