#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>

class cNQCharacterRecord;

// Asking the resource manager to load a description's parts, their materials and the
// materials' textures ahead of use.
class cNQCharacterPreload {
public:
    explicit cNQCharacterPreload(const cNQCharacterRecord& record) : mRecord(record) {}

    // The parts of the slots (category -1: the default one; slots 0 or -1: all six).
    void PreloadParts(int32_t category, int32_t slots);
    // The same for one list, requesting every texture its materials name; false when a
    // part's resource is missing.
    bool PreloadPartTextures(uint32_t category, uint32_t slot);

private:
    void PreloadSlot(uint32_t category, uint32_t slot);
    // The naked skin's override matching the given one (the only one, or the same subset).
    cKRResKey FindNakedOverrideKey(uint32_t slot, const char* subset);

    const cNQCharacterRecord& mRecord;
};
