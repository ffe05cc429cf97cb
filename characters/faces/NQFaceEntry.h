#pragma once
#include "characters/faces/NQFaceMemory.h"

#include <cstdint>
#include <vector>

// One step of the face being sculpted. A region entry names regions (each ended by ";")
// that limit where the next edits act; a custom face pulls the face towards a whole
// sculpted face by its amount (0 to 1); a morph adds a face modifier's differences with a
// weight per age code 0 to 5; an overlay selects (1) or deselects (0) an overlay; a marker
// only stands in the list.
struct cNQFaceEntry {
    static constexpr int32_t kRegion = 0;
    static constexpr int32_t kCustomFace = 1;
    static constexpr int32_t kMorph = 2;
    static constexpr int32_t kOverlay = 3;
    static constexpr int32_t kMarker = 5;
    static constexpr uint32_t kMorphAges = 6;

    tNQFaceString name;
    int32_t kind = kMarker;
    float amount = 0.0f;
    tNQFaceVector<float> ageWeights;  // morphs only
};

// Names of entries, regions and catalog items compare without regard to ASCII case.
bool NQFaceSameName(const char* a, const char* b);

// The overlay entries that are on, in entry order: an overlay entry is on when the last
// overlay entry of its name (any case) has an amount above one half.
std::vector<const cNQFaceEntry*> NQSelectOverlayEntries(const tNQFaceVector<cNQFaceEntry>& entries);
