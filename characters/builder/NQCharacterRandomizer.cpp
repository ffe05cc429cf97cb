// Completing a description at random: every aspect whose bit is clear is chosen from what
// the part catalog offers the character, then its bit is set.
#include "characters/builder/NQCharacterRandomizer.h"

#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterSelection.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/builder/NQPartSlots.h"
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceCodes.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "platform/Clock.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"

#include <map>
#include <vector>

namespace nNQCharacterRandom {

constexpr uint16_t kAspectSkin = 0x01, kAspectHairColour = 0x02, kAspectHair = 0x04, kAspectFace = 0x08,
                   kAspectEyes = 0x10, kAspectClothing = 0x20, kAspectFitness = 0x40, kAspectStage = 0x80,
                   kAspectGender = 0x100;
using namespace nNQPartSlots;
constexpr uint8_t kToddler = 0x01, kChild = 0x02, kAdult = 0x08, kBaby = 0x20, kYoungAdult = 0x40;
constexpr uint8_t kFemale = 2, kMale = 1;
constexpr uint32_t kFat = 2;
// random(6) chooses the life stage by this table.
constexpr uint8_t kStageChoices[] = {kBaby, kToddler, kChild, 0x04, kAdult, 0x10};
// Rolls run from 0 to 99, so a "below 50" test takes 50 of the values while an "above 50" test
// takes 49.
constexpr uint32_t kPercent = 100;
constexpr uint32_t kFemaleBelow = 50;
constexpr uint32_t kSlimBelow = 75;
constexpr uint32_t kFullBodyAbove = 50;
constexpr uint32_t kSubtype0Above = 25;
constexpr uint32_t kSubtype5Above = 90;
// Item flags: a hair only allowed with a category flag; category flags (table B): such
// hair is allowed, clothing is kept.
constexpr uint32_t kRestrictedHairFlag = 0x02;
constexpr uint32_t kAllowsRestrictedHair = 0x01;
constexpr uint32_t kKeepsClothing = 0x02;
constexpr uint32_t kAnyFlags = 0xffffffffu;
constexpr char kFallbackSkinTone[] = "b9a94827-7544-450c-a8f4-6f643ae89a71";
constexpr char kFallbackHairTone[] = "00000001-0000-0000-0000-000000000000";
constexpr char kFaceSubset[] = "face";
constexpr float kArchetypeAmount = 1.0f;
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;

// Tones qualify when wanted is any (-1) or shares a bit, and nothing is excluded.
bool ToneQualifies(uint32_t flags, uint32_t wanted, uint32_t excluded) {
    // Wanted -1 admits flags 0 as well. Otherwise wanted 0x04 with excluded 0x01 admits 0x06 but
    // not 0x05, and wanted 0 admits nothing.
    return (wanted == kAnyFlags || (flags & wanted)) && !(flags & excluded);
}

// Parts follow the same rule, except that wanted 0 lets every part in when nothing is
// excluded, and none otherwise.
bool PartQualifies(uint32_t flags, uint32_t wanted, uint32_t excluded) {
    if (wanted == 0) return excluded == 0;
    return ToneQualifies(flags, wanted, excluded);
}

// Keeps the order of items and hands back the same pointers. The result may be empty, which
// callers must test before drawing an index from it.
template <class Kind>
std::vector<Kind*> QualifyingParts(const std::vector<Kind*>& items, uint32_t wanted, uint32_t excluded) {
    std::vector<Kind*> kept;
    for (Kind* item : items)
        if (PartQualifies(item->GetPartItem()->GetFlags(), wanted, excluded)) kept.push_back(item);
    return kept;
}

cKRResKey KeyOf(cINQPartSkin* skin) {
    cKRResKey key;
    skin->GetPartItem()->GetKey(&key);
    return key;
}

// Returns its own string, since the cKRString ends here; callers use c_str() only within the call
// it is passed to.
std::string GUIDText(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

// The overlay's subtype and family through whichever overlay kind it is; false for none.
bool OverlayInfo(cINQPartItem* item, uint32_t& subtype, cNQGUID& family) {
    // Asks for the mesh interface first, then the texture one. When the item has neither, subtype
    // and family keep their values.
    cKRAutoRef<cINQPartMeshOverlay> mesh;
    if (item->QueryInterface(cINQPartMeshOverlay::kIID, mesh.ReceiveVoid()) && mesh) {
        subtype = mesh->GetSubtype();
        family = *mesh->GetFamily();
        return true;
    }
    cKRAutoRef<cINQPartTextureOverlay> texture;
    if (item->QueryInterface(cINQPartTextureOverlay::kIID, texture.ReceiveVoid()) && texture) {
        subtype = texture->GetSubtype();
        family = *texture->GetFamily();
        return true;
    }
    return false;
}

void Note(const char* format, uint32_t value) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, value);
}

// The random sequence's start: the monotonic clock, steered off the value that would make
// the generator mix in the process clock instead.
uint32_t MonotonicSeed() {
    const uint32_t value = uint32_t(platform::MonotonicMilliseconds());
    return value == cKRRandom::kSeedFromClock ? 0 : value;
}

}  // namespace nNQCharacterRandom

cNQCharacterRandomizer::cNQCharacterRandomizer(cNQCharacterRecord& record, cNQCharacterSelection& selection)
    : mRecord(record), mSelection(selection) {
    // Seeded once per randomizer, so repeated Randomize calls continue one sequence rather than
    // starting it again.
    mRandom.Seed(nNQCharacterRandom::MonotonicSeed());
}

// The order of the steps matters: stage, gender and species narrow the tones, and these together
// narrow hair, overlays and clothing. A choice made too late would leave the earlier searches
// filtered by old values.
void cNQCharacterRandomizer::Randomize(uint32_t wanted, uint32_t excluded) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) {
        Note("no part catalog: the character (aspects 0x%x) is not completed\n", mRecord.GetValidParts());
        return;
    }
    auto random = [this](size_t n) { return mRandom.NextBelow(uint32_t(n)); };
    auto open = [this](uint16_t aspect) { return !(mRecord.GetValidParts() & aspect); };
    auto done = [this](uint16_t aspect) { mRecord.SetValidParts(uint16_t(mRecord.GetValidParts() | aspect)); };

    if (open(kAspectStage)) {
        // Young adult (0x40) is not in the table, so it comes up only when the record already has
        // it.
        mRecord.SetAge(kStageChoices[random(std::size(kStageChoices))]);
        mRecord.ChooseSkeleton();
        done(kAspectStage);
    }
    if (open(kAspectGender)) {
        mRecord.SetGender(random(kPercent) < kFemaleBelow ? kFemale : kMale);
        done(kAspectGender);
    }
    if (open(kAspectFitness)) {
        // Rolls 0 to 74 give fitness 0, and 75 to 99 give 2.
        mRecord.SetFitness(random(kPercent) < kSlimBelow ? 0 : kFat);
        done(kAspectFitness);
    }
    // Tones are searched with the adult stage for young adults, 0x40 becoming 0x08; the part
    // searches further down pass the age unchanged.
    const uint8_t effective = mRecord.GetAge() == kYoungAdult ? kAdult : mRecord.GetAge();
    if (open(kAspectSkin)) {
        std::vector<cINQPartSkinTone*> tones, kept;
        catalog->FindSkinTones(tones, effective, mRecord.GetGender(), mRecord.GetSpecies(), 0, nullptr);
        for (cINQPartSkinTone* tone : tones)
            if (ToneQualifies(tone->GetPartItem()->GetFlags(), wanted, excluded)) kept.push_back(tone);
        // The stock tone steps in when none qualifies, so a skin colour is set in either case
        // before the bit is.
        mRecord.SetSkinColor(kept.empty() ? GUIDFromString(kFallbackSkinTone)
                                          : *kept[random(kept.size())]->GetFamily());
        done(kAspectSkin);
    }
    if (open(kAspectHairColour)) {
        std::vector<cINQPartHairTone*> tones, kept;
        catalog->FindHairTones(tones, effective, mRecord.GetGender(), mRecord.GetSpecies(), 0, nullptr);
        for (cINQPartHairTone* tone : tones)
            if (ToneQualifies(tone->GetPartItem()->GetFlags(), wanted, excluded)) kept.push_back(tone);
        mRecord.SetHairColor(kept.empty() ? GUIDFromString(kFallbackHairTone)
                                          : *kept[random(kept.size())]->GetFamily());
        done(kAspectHairColour);
    }
    // Runs whenever there is a catalog, even with no aspect open, and only after stage, gender,
    // fitness and both tones are settled.
    mSelection.PickDefaultParts();

    const uint32_t naked = catalog->GetNakedCategory();
    const uint32_t casual = catalog->GetCasual1Category();
    const std::vector<uint32_t> categories = catalog->GetCategoryBits();
    std::vector<cINQPartSkin*> skins;
    bool baldBaby = false;
    // A baby counts as bald when the naked category has no hair part for it. That changes the hair
    // step and skips the face.
    if (effective == kBaby) {
        catalog->FindSkins(skins, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(),
                           &mRecord.GetHairColor(), mRecord.GetSpecies(), kHair, uint16_t(naked), nullptr);
        baldBaby = skins.empty();
    }
    if (open(kAspectHair)) {
        if (baldBaby)
            RandomizeBaldHair(naked, categories);
        else
            RandomizeHair(wanted, excluded, casual, naked, categories);
        done(kAspectHair);
    }
    // The bits stay clear for a bald baby or when RandomizeFace fails, so the face still counts as
    // open. The face step also chooses the eyes, so both bits are set together.
    if (open(kAspectFace) && !baldBaby && RandomizeFace(wanted, excluded, casual))
        done(uint16_t(kAspectFace | kAspectEyes));
    if (open(kAspectClothing)) {
        RandomizeClothing(wanted, excluded, naked, categories);
        done(kAspectClothing);
    }
}

void cNQCharacterRandomizer::RandomizeBaldHair(uint32_t naked, const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(), &mRecord.GetHairColor(),
                       mRecord.GetSpecies(), kBody, uint16_t(naked), nullptr);
    if (skins.empty()) return;
    // A baby without hair wears its body's head in the hair slot.
    const cKRResKey key = KeyOf(skins.front());
    for (uint32_t category : categories) {
        // The old list goes first, or the head would join the hair already there.
        mRecord.RemovePartList(kHair, category);
        mRecord.AddPart(kHair, category, key);
    }
}

void cNQCharacterRandomizer::RandomizeHair(uint32_t wanted, uint32_t excluded, uint32_t casual, uint32_t naked,
                                        const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    std::vector<cINQPartSkin*> skins;
    // The style is drawn once, from the casual category, and then used for the other categories,
    // so the character keeps one hair family across outfits.
    catalog->FindSkins(skins, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(), &mRecord.GetHairColor(),
                       mRecord.GetSpecies(), kHair, uint16_t(casual), nullptr);
    const std::vector<cINQPartSkin*> kept = QualifyingParts(skins, wanted, excluded);
    // Nothing is removed before a hair is certain, so an empty choice leaves the lists whole.
    if (kept.empty()) return;
    cINQPartSkin* chosen = kept[mRandom.NextBelow(uint32_t(kept.size()))];
    const cKRResKey chosenKey = KeyOf(chosen);
    const cNQGUID family = *chosen->GetFamily();
    const bool restricted = chosen->GetPartItem()->GetFlags() & kRestrictedHairFlag;
    for (uint32_t category : categories) {
        if (category == naked) continue;
        mRecord.RemovePartList(kHair, category);
        cKRResKey key = chosenKey;
        // Where such hair is not worn, the same style without the flag stands in.
        if (restricted && (catalog->LookupCategoryTableB(category) & kAllowsRestrictedHair)) {
            std::vector<cINQPartSkin*> others;
            catalog->FindSkins(others, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(),
                               &mRecord.GetHairColor(), mRecord.GetSpecies(), kHair, uint16_t(category), nullptr);
            for (cINQPartSkin* other : others) {
                if (*other->GetFamily() == family && !(other->GetPartItem()->GetFlags() & kRestrictedHairFlag)) {
                    key = KeyOf(other);
                    break;
                }
            }
        }
        mRecord.AddPart(kHair, category, key);
    }
}

bool cNQCharacterRandomizer::RandomizeFace(uint32_t wanted, uint32_t excluded, uint32_t casual) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    // Without the face system nothing has been touched yet, and false keeps the caller from
    // setting the face and eye bits.
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    if (!faces) {
        Note("no face system: the face (aspect 0x%x) stays unchosen\n", kAspectFace);
        return false;
    }
    // Clears first so that entries of an earlier face do not mix with the new ones, and sets the
    // tones before any material is built.
    faces->ClearFace();
    faces->SetSkinToneGuid(mRecord.GetSkinColor());
    faces->SetHairToneGuid(mRecord.GetHairColor());
    std::vector<cINQPartItem*> overlays;
    catalog->FindOverlays(overlays, mRecord.GetAge(), mRecord.GetGender(), mRecord.GetSpecies(),
                          &mRecord.GetSkinColor(), &mRecord.GetHairColor(), nullptr, uint16_t(casual));
    // Qualifying overlays are grouped by subtype, since one family is drawn per subtype. Items
    // that are neither overlay kind drop out through OverlayInfo.
    std::map<uint32_t, std::vector<cNQGUID>> bySubtype;
    for (cINQPartItem* item : overlays) {
        uint32_t subtype = 0;
        cNQGUID family;
        if (PartQualifies(item->GetFlags(), wanted, excluded) && OverlayInfo(item, subtype, family))
            bySubtype[subtype].push_back(family);
    }
    // Draws one family of the subtype and switches it on. A subtype without entries gets an empty
    // list from operator[] and answers null, drawing no number. The returned pointer leads into
    // bySubtype and stays good while later calls add other subtypes, as map elements do not move.
    auto switchOn = [&](uint32_t subtype) -> const cNQGUID* {
        const std::vector<cNQGUID>& families = bySubtype[subtype];
        if (families.empty()) return nullptr;
        const cNQGUID& family = families[mRandom.NextBelow(uint32_t(families.size()))];
        faces->SetOverlayEntry(GUIDText(family).c_str(), true);
        return &family;
    };
    switchOn(1);
    // The family drawn for subtype 3 is also recorded as the eye colour; with none, the old colour
    // stays.
    if (const cNQGUID* eyes = switchOn(3)) mRecord.SetEyeColor(*eyes);
    // Subtype 0 is for females other than toddlers and children, on rolls 26 to 99. The roll
    // stands last in the test, so for the others no number is drawn.
    if (mRecord.GetGender() == kFemale && mRecord.GetAge() != kToddler && mRecord.GetAge() != kChild &&
        mRandom.NextBelow(kPercent) > kSubtype0Above)
        switchOn(0);
    if (mRandom.NextBelow(kPercent) > kSubtype5Above) switchOn(5);

    std::vector<cINQPartFaceArchetype*> archetypes;
    catalog->FindFaceArchetypes(archetypes, mRecord.GetAge(), mRecord.GetGender(), mRecord.GetSpecies());
    const std::vector<cINQPartFaceArchetype*> kept = QualifyingParts(archetypes, wanted, excluded);
    if (!kept.empty()) {
        const cNQGUID family = *kept[mRandom.NextBelow(uint32_t(kept.size()))]->GetFamily();
        faces->AddCustomFaceEntry(GUIDText(family).c_str(), kArchetypeAmount);
    }
    const int32_t ageCode = NQAgeFlagToCode(mRecord.GetAge());
    const int32_t genderCode = NQGenderFlagToCode(mRecord.GetGender());
    // The binding is changed only when shape, material manager, a handle of 0 or more and a name
    // are all there; otherwise this step leaves the shape's material as it was.
    if (cIShape* shape = faces->GetNeutralFaceShape(ageCode, genderCode)) {
        const int32_t handle = faces->BuildFaceMaterial(ageCode, genderCode, 0);
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        const char* name = materials && handle >= 0 ? materials->GetMaterialName(handle) : nullptr;
        if (name) shape->SetMaterialBinding(name, nNQCharacterRandom::kFaceSubset);
    }
    // Comes last, so the rebuild sees the entries and the binding set above.
    faces->RebuildFace(ageCode, genderCode, true);
    return true;
}

// Dresses each category on its own, either in a full body part or in a top and a bottom. What
// cannot be replaced stays: lists are dropped only once a new part has been picked.
void cNQCharacterRandomizer::RandomizeClothing(uint32_t wanted, uint32_t excluded, uint32_t naked,
                                            const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    // A random qualifying part of the slot in the category; the invalid key when none.
    auto pick = [&](uint32_t slot, uint32_t category, cKRResKey& out) {
        std::vector<cINQPartSkin*> skins;
        catalog->FindSkins(skins, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(),
                           &mRecord.GetHairColor(), mRecord.GetSpecies(), uint8_t(slot), uint16_t(category), nullptr);
        const std::vector<cINQPartSkin*> kept = QualifyingParts(skins, wanted, excluded);
        // out is written only on success, so callers must test the answer before using the key.
        if (kept.empty()) return false;
        out = KeyOf(kept[mRandom.NextBelow(uint32_t(kept.size()))]);
        return true;
    };
    // The dropped slots must include the target slot, or the new part would join the old ones.
    auto wear = [&](uint32_t category, std::initializer_list<uint32_t> dropped, uint32_t slot, const cKRResKey& key) {
        for (uint32_t each : dropped) mRecord.RemovePartList(each, category);
        mRecord.AddPart(slot, category, key);
    };
    for (uint32_t category : categories) {
        if (category == naked || (catalog->LookupCategoryTableB(category) & kKeepsClothing)) continue;
        cKRResKey key;
        // Rolls 51 to 99 try a full body part first. If none qualifies, the code falls through to
        // top and bottom as if the roll had been low.
        if (mRandom.NextBelow(kPercent) > kFullBodyAbove && pick(kFull, category, key)) {
            wear(category, {kFull, kBottom, kTop}, kFull, key);
            continue;
        }
        // A new top drops the full body part, which would cover the same place, and leaves the
        // bottom alone.
        if (pick(kTop, category, key)) wear(category, {kFull, kTop}, kTop, key);
        // The bottom follows the top and spares it. With no bottom to pick, a full body part is
        // tried, and it drops the top chosen a moment ago; if that fails too, the top stays.
        if (pick(kBottom, category, key))
            wear(category, {kFull, kBottom}, kBottom, key);
        else if (pick(kFull, category, key))
            wear(category, {kFull, kBottom, kTop}, kFull, key);
    }
}
