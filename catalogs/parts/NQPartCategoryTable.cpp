/*
 * Fills parallel lists of category bits and names from one fixed name array, and copies two
 * constant arrays into maps for lookup by bit. Build begins with Clear, so calling it again gives
 * the same content instead of a doubled list.
 */
#include "catalogs/parts/NQPartCategoryTable.h"

namespace {

// Index i names the category bit 1 << i.
constexpr const char* kNames[] = {"Casual1", "Casual2", "Casual3", "Swim",      "Sleep", "Formal",
                                  "Underwear", "Naked", "Maternity", "Gym", "TryOn"};
constexpr std::pair<uint32_t, uint32_t> kTableA[] = {{0x001, 1}, {0x002, 1}};
constexpr std::pair<uint32_t, uint32_t> kTableB[] = {{0x008, 1}, {0x010, 1}, {0x040, 1},
                                                     {0x080, 1}, {0x200, 1}, {0x400, 2}};

}  // namespace

void cNQPartCategoryTable::Clear() {
    mBits.clear();
    mNames.clear();
    mAllMask = 0;
    mTableA.clear();
    mTableB.clear();
}

void cNQPartCategoryTable::Build() {
    Clear();
    uint32_t bit = 1;
    for (const char* name : kNames) {
        mBits.push_back(bit);
        mNames.emplace_back(name);
        mAllMask |= bit;
        // The position in kNames decides the bit: the eleventh name gets 0x400 and the mask ends
        // as 0x7ff.
        bit <<= 1;
    }
    mTableA.insert(std::begin(kTableA), std::end(kTableA));
    mTableB.insert(std::begin(kTableB), std::end(kTableB));
}

uint32_t cNQPartCategoryTable::Lookup(const std::map<uint32_t, uint32_t>& table, uint32_t bit) {
    // An absent bit must not add an entry, as operator[] would.
    auto entry = table.find(bit);
    return entry == table.end() ? 0 : entry->second;
}
