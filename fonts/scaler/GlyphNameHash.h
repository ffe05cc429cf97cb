#pragma once
// Open-addressing hash table from glyph names and character codes to 16-bit values,
// used by the Type 1 and CFF readers. Slots hold a 16-bit key and value; names are not
// stored in the slots but checked through the reader's comparison callback, which knows
// the name of each key. Names that have no code of their own go to an overflow list.
#include "fonts/scaler/ScalerMemory.h"

#include <cstdint>

namespace nKRScaler {

// Whether the name belongs to the key.
using GlyphNameCompare = bool (*)(void* user, const char* name, int32_t key);

struct NameHashSlot {
    int16_t key;
    int16_t value;
};
static_assert(sizeof(NameHashSlot) == 4);

struct NameOverflowEntry {
    const char* name;
    int16_t code;
    int16_t glyphIndex;
};

struct GlyphNameHash {
    MemoryHandler* handler;
    int32_t lastSlot;  // where the last search stopped
    int32_t count;
    int32_t expectedCount;
    int32_t reserved[2];
    GlyphNameCompare compare;
    void* user;
    int32_t size;
    NameHashSlot* slots;
    NameOverflowEntry* overflow;
    int32_t overflowCapacity;
    int32_t firstOverflowCode;  // 256 unless the reader sets it
    int32_t overflowCount;
};

inline constexpr int32_t kNameHashNotFound = -1;

// The slot count for an expected entry count.
int32_t NameHashSize(int32_t expectedCount);
GlyphNameHash* CreateNameHash(MemoryHandler* handler, int32_t expectedCount, GlyphNameCompare compare, void* user);
void ReleaseNameHash(GlyphNameHash* table);
int32_t FindNameHashKey(GlyphNameHash* table, int32_t key);
int32_t FindNameHashName(GlyphNameHash* table, const char* name);
// Sets the value of the name (or, without a name, of the key); a new entry takes the empty
// slot where the search stopped. Beyond what the table can hold, raises 10025.
void InsertNameHash(GlyphNameHash* table, int32_t key, int32_t value, const char* name);
// Appends a name without a code of its own; it is found by exact comparison and answers
// firstOverflowCode + its position. The name must outlive the table.
int32_t AddOverflowName(GlyphNameHash* table, const char* name, int32_t glyphIndex);

}  // namespace nKRScaler
