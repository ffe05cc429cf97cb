#pragma once
#include "framework/threads/KRRandom.h"

#include <cstdint>
#include <vector>

class cNQCharacterRecord;
class cNQCharacterSelection;

// Completing a description at random: every aspect whose bit is clear in the record's
// valid parts is chosen from what the part catalog offers the character, then set.
class cNQCharacterRandomizer {
public:
    // The random sequence starts once from the monotonic clock.
    cNQCharacterRandomizer(cNQCharacterRecord& record, cNQCharacterSelection& selection);

    // Items qualify by their flags: wanted (-1 any) and not excluded.
    void Randomize(uint32_t wanted, uint32_t excluded);
    // Restarts the random sequence (tests fix it).
    void Seed(uint32_t seed) { mRandom.Seed(seed); }

private:
    // Steps of Randomize; the face's is false when no face system could build it.
    void RandomizeBaldHair(uint32_t naked, const std::vector<uint32_t>& categories);
    void RandomizeHair(uint32_t wanted, uint32_t excluded, uint32_t casual, uint32_t naked,
                       const std::vector<uint32_t>& categories);
    bool RandomizeFace(uint32_t wanted, uint32_t excluded, uint32_t casual);
    void RandomizeClothing(uint32_t wanted, uint32_t excluded, uint32_t naked, const std::vector<uint32_t>& categories);

    cNQCharacterRecord& mRecord;
    cNQCharacterSelection& mSelection;
    cKRRandom mRandom{0};
};
