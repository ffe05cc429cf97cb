#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <vector>

class cINQCharacterBuilder;
class cNQCharacterRecord;
class cNQCharacterSelection;

// A skin record of a character's package, loaded, with its key.
struct sNQAgingSkin {
    cKRResKey key;
    cKRAutoRef<cINQPartSkin> skin;
};

// Carrying a character to another life stage in a second description: the stage's body
// skins from the character's own package (young adults derived from teen and adult skins
// when the package has none), the default parts, a hair style and, when asked, new
// clothing.
class cNQCharacterAging {
public:
    cNQCharacterAging(cNQCharacterRecord& record, const cNQCharacterSelection& selection)
        : mRecord(record), mSelection(selection) {}

    // self is the description that owns the record (the target merges from it), ownKey its
    // key. False without a target, or when the package's segment cannot be found.
    bool AgeCharacter(cINQCharacterBuilder& self, const cKRResKey& ownKey, uint8_t stage, cINQCharacterBuilder* target,
                      bool redress);

private:
    // Young-adult copies of the package's adult skins (saved, their keys answered).
    std::vector<cKRResKey> DeriveYoungAdultSkins(const std::vector<sNQAgingSkin>& skins, uint8_t gender);
    void ChooseAgedHair(cINQCharacterBuilder* target);

    cNQCharacterRecord& mRecord;
    const cNQCharacterSelection& mSelection;
};
