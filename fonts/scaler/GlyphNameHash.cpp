/*
 * Maps names or keys to 16-bit values by hashing to a start slot and stepping forward until a
 * match or an empty slot. Lookup and insertion share that probe, so an entry must be looked up the
 * way it was inserted, by name or by key, as the two start at different slots. Name lookups then
 * try the overflow list.
 */
#include "fonts/scaler/GlyphNameHash.h"

#include <cstring>

namespace nKRScaler {

namespace {

constexpr int32_t kDefaultFirstOverflowCode = 256;
constexpr int32_t kMaxExpectedCount = 0x7FFF;

// Both fields must be -1: key -1 with another value is a live entry, so the pair -1, -1 is
// reserved.
bool IsEmpty(const NameHashSlot& slot) { return slot.key == -1 && slot.value == -1; }

bool NeedsNextOdd(int32_t size) {
    return size % 3 == 0 || size % 5 == 0 || size % 7 == 0 || (size > 11 && size % 11 == 0) ||
           (size > 13 && size % 13 == 0);
}

// Takes the name's bytes as one big base-256 number modulo the size, reducing at each step so that
// h cannot overflow. With 11 slots "AB" gives 65 % 11 = 10, then (10 * 256 + 66) % 11 = 8.
int32_t NameStart(const GlyphNameHash* table, const char* name) {
    uint32_t h = 0;
    for (const auto* p = reinterpret_cast<const uint8_t*>(name); *p; ++p)
        h = (h * 256 + *p) % uint32_t(table->size);
    return int32_t(h);
}

// The cast to 16 unsigned bits keeps the start non-negative: key -1 counts as 65535.
int32_t KeyStart(const GlyphNameHash* table, int32_t key) {
    return int32_t(uint32_t(uint16_t(key)) % uint32_t(table->size));
}

// Probes from the start; answers the slot holding a match or, with none, the empty slot
// where the probe stopped (-1 when the table has no empty slot).
int32_t Probe(GlyphNameHash* table, int32_t start, int32_t key, const char* name) {
    int32_t slot = start;
    for (int32_t step = 0; step < table->size; ++step) {
        const NameHashSlot& s = table->slots[slot];
        if (IsEmpty(s)) return slot;
        // With a name the key argument is ignored and the callback judges the slot's own key.
        if (name ? table->compare(table->user, name, s.key) : s.key == int16_t(key)) return slot;
        slot = (slot + 1) % table->size;
    }
    return -1;
}

}  // namespace

// Gives about 5/3 slots per expected entry, then steps through odd sizes to avoid small factors.
// For 100 entries s is 84 and the size starts at 171, which 3 divides, so the result is 173. For 0
// it goes from 5 to 11.
int32_t NameHashSize(int32_t expectedCount) {
    const int32_t n = expectedCount;
    const int32_t s = ((2 * n + 3) / 3 + n + 2) / 2;
    int32_t size = 2 * s + 3;
    while (NeedsNextOdd(size)) size += 2;
    return size;
}

GlyphNameHash* CreateNameHash(MemoryHandler* handler, int32_t expectedCount, GlyphNameCompare compare, void* user) {
    if (expectedCount < 0 || expectedCount > kMaxExpectedCount)
        RaiseScalerError(handler, kErrBadFontData, "glyph name count %d is outside 0..%d", expectedCount,
                         kMaxExpectedCount);
    auto* table = static_cast<GlyphNameHash*>(ScalerAlloc(handler, sizeof(GlyphNameHash)));
    *table = {};
    table->handler = handler;
    table->expectedCount = expectedCount;
    table->compare = compare;
    table->user = user;
    table->firstOverflowCode = kDefaultFirstOverflowCode;
    table->size = NameHashSize(expectedCount);
    table->slots = static_cast<NameHashSlot*>(ScalerAlloc(handler, int64_t(table->size) * sizeof(NameHashSlot)));
    // Zeroed slots would read as live entries with key 0 and value 0.
    for (int32_t i = 0; i < table->size; ++i) table->slots[i] = {-1, -1};
    return table;
}

void ReleaseNameHash(GlyphNameHash* table) {
    if (!table) return;
    ScalerFree(table->handler, table->overflow);
    ScalerFree(table->handler, table->slots);
    // The table goes last, since its handler is needed for the other blocks.
    ScalerFree(table->handler, table);
}

int32_t FindNameHashKey(GlyphNameHash* table, int32_t key) {
    const int32_t slot = Probe(table, KeyStart(table, key), key, nullptr);
    table->lastSlot = slot;
    if (slot < 0 || IsEmpty(table->slots[slot])) return kNameHashNotFound;
    return table->slots[slot].value;
}

int32_t FindNameHashName(GlyphNameHash* table, const char* name) {
    const int32_t slot = Probe(table, NameStart(table, name), 0, name);
    table->lastSlot = slot;
    if (slot >= 0 && !IsEmpty(table->slots[slot])) return table->slots[slot].value;
    for (int32_t i = 0; i < table->overflowCount; ++i)
        if (std::strcmp(table->overflow[i].name, name) == 0) return table->overflow[i].code;
    return kNameHashNotFound;
}

// An existing entry only changes its value, which works even in a full table. For a new named
// entry the callback must accept this name for this key, or later searches will pass it by.
void InsertNameHash(GlyphNameHash* table, int32_t key, int32_t value, const char* name) {
    const int32_t start = name ? NameStart(table, name) : KeyStart(table, key);
    const int32_t slot = Probe(table, start, key, name);
    table->lastSlot = slot;
    if (slot >= 0 && !IsEmpty(table->slots[slot])) {
        table->slots[slot].value = int16_t(value);
        return;
    }
    // One slot always stays empty so that every probe ends.
    if (slot < 0 || table->count + 1 >= table->size)
        RaiseScalerError(table->handler, kErrBadFontData,
                         "glyph name table of %d slots is full (%d announced)", table->size,
                         table->expectedCount);
    table->slots[slot] = {int16_t(key), int16_t(value)};
    table->count++;
}

// Codes follow the order of adding, 256 then 257 by default, and are fixed here, so another
// firstOverflowCode must be set before the first name. Duplicates are not checked; a lookup
// answers the earliest.
int32_t AddOverflowName(GlyphNameHash* table, const char* name, int32_t glyphIndex) {
    if (table->overflowCount >= kMaxExpectedCount)
        RaiseScalerError(table->handler, kErrBadFontData, "more than %d unencoded glyph names",
                         kMaxExpectedCount);
    if (table->overflowCount == table->overflowCapacity) {
        const int32_t capacity = table->overflowCapacity ? table->overflowCapacity * 2 : 16;
        auto* grown = static_cast<NameOverflowEntry*>(ScalerAlloc(table->handler, int64_t(capacity) * sizeof(NameOverflowEntry)));
        if (table->overflowCount) std::memcpy(grown, table->overflow, size_t(table->overflowCount) * sizeof(NameOverflowEntry));
        ScalerFree(table->handler, table->overflow);
        table->overflow = grown;
        table->overflowCapacity = capacity;
    }
    const int32_t code = table->firstOverflowCode + table->overflowCount;
    table->overflow[table->overflowCount++] = {name, int16_t(code), int16_t(glyphIndex)};
    return code;
}

}  // namespace nKRScaler
