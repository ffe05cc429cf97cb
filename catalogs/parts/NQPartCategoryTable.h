#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <map>
#include <vector>

// The part catalog's outfit categories: eleven bits (0x001 "Casual1" to 0x400 "TryOn")
// with their names, the mask of them all and two small value tables keyed by bit.
class cNQPartCategoryTable {
public:
    // Empties the table and fills it with the eleven categories.
    void Build();
    void Clear();

    uint32_t GetCount() const { return uint32_t(mBits.size()); }
    // OR of every bit; 0 while the table is empty.
    uint32_t GetAllMask() const { return mAllMask; }
    const std::vector<uint32_t>& GetBits() const { return mBits; }
    const std::vector<cKRString>& GetNames() const { return mNames; }
    // 0 for a bit the table does not hold.
    uint32_t LookupA(uint32_t bit) const { return Lookup(mTableA, bit); }
    uint32_t LookupB(uint32_t bit) const { return Lookup(mTableB, bit); }

    static constexpr uint32_t kCasual1 = 0x001;
    static constexpr uint32_t kSwim = 0x008;
    static constexpr uint32_t kNaked = 0x080;

private:
    static uint32_t Lookup(const std::map<uint32_t, uint32_t>& table, uint32_t bit);

    std::vector<uint32_t> mBits;
    std::vector<cKRString> mNames;
    uint32_t mAllMask = 0;
    std::map<uint32_t, uint32_t> mTableA;
    std::map<uint32_t, uint32_t> mTableB;
};
