// Completing a description at random: every aspect whose bit is clear is chosen from what
// the part catalog offers the character, then its bit is set.
#include "characters/builder/NQCharacterBuilder.h"

#include "characters/builder/NQCharacterServices.h"
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceCodes.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"

#include <map>
#include <vector>

namespace nNQCharacterRandom {

// Fills in the undecided aspects of a character, where a set bit in mValidParts means the aspect
// is already decided and is left alone. Randomize settles stage, gender, fitness and colours
// first, because the catalog queries for hair, face and clothing take those values as input. The
// helpers then replace part lists category by category, or drive the face system. Every choice
// draws from mRandom, so adding, removing or reordering a draw changes all the results after it.
constexpr uint16_t kAspectSkin = 0x01, kAspectHairColour = 0x02, kAspectHair = 0x04, kAspectFace = 0x08,
                   kAspectEyes = 0x10, kAspectClothing = 0x20, kAspectFitness = 0x40, kAspectStage = 0x80,
                   kAspectGender = 0x100;
constexpr uint32_t kHair = 0x01, kBody = 0x02, kTop = 0x04, kFull = 0x08, kBottom = 0x10;
constexpr uint8_t kToddler = 0x01, kChild = 0x02, kAdult = 0x08, kBaby = 0x20, kYoungAdult = 0x40;
constexpr uint8_t kFemale = 2, kMale = 1;
constexpr uint32_t kFat = 2;
// random(6) chooses the life stage by this table.
constexpr uint8_t kStageChoices[] = {kBaby, kToddler, kChild, 0x04, kAdult, 0x10};
// Percentage draws run from 0 to 99 and both comparisons are strict. Below 50 therefore holds for
// 50 values and below 75 for 75, while above 50 holds for 49, above 25 for 74 and above 90 for 9.
constexpr uint32_t kPercent = 100;
constexpr uint32_t kFemaleBelow = 50;
constexpr uint32_t kSlimBelow = 75;
constexpr uint32_t kFullBodyAbove = 50;
constexpr uint32_t kSubtype0Above = 25;
constexpr uint32_t kSubtype5Above = 90;
// Item flags: a hair only allowed with a category flag; category flags (table B): such
// hair is allowed, clothing is kept.
constexpr uint32_t kRestrictedHairFlag = 0x02;
// In RandomizeHair, a category carrying this bit is where hair with kRestrictedHairFlag is
// exchanged for one of the same family without that flag.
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
    // The any value is compared whole, so it also admits a tone whose flags are 0. Exclusion wins
    // over a match: flags 0x06 with wanted 0x02 and excluded 0x04 fails. A wanted of 0 admits no
    // tone.
    return (wanted == kAnyFlags || (flags & wanted)) && !(flags & excluded);
}

// Parts follow the same rule, except that wanted 0 lets every part in when nothing is
// excluded, and none otherwise.
bool PartQualifies(uint32_t flags, uint32_t wanted, uint32_t excluded) {
    // Zero must be handled before ToneQualifies, where flags & 0 could never match.
    if (wanted == 0) return excluded == 0;
    return ToneQualifies(flags, wanted, excluded);
}

template <class Kind>
std::vector<Kind*> QualifyingParts(const std::vector<Kind*>& items, uint32_t wanted, uint32_t excluded) {
    // Catalog order is kept and the result may be empty, so callers check for that before drawing
    // an index.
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

std::string GUIDText(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

// The overlay's subtype and family through whichever overlay kind it is; false for none.
bool OverlayInfo(cINQPartItem* item, uint32_t& subtype, cNQGUID& family) {
    // The mesh interface is asked first, so an item offering both kinds is read as a mesh overlay.
    // When neither is offered, subtype and family are left as the caller set them.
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

// The format must contain exactly one conversion for an unsigned 32-bit value, because one is
// always passed.
void Note(const char* format, uint32_t value) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, value);
}

}  // namespace nNQCharacterRandom

void cNQCharacterBuilder::Randomize(uint32_t wanted, uint32_t excluded) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) {
        // Returning before any bit is set leaves the open aspects open for a later call.
        Note("no part catalog: the character (aspects 0x%x) is not completed\n", mValidParts);
        return;
    }
    auto random = [this](size_t n) { return mRandom.NextBelow(uint32_t(n)); };
    auto open = [this](uint16_t aspect) { return !(mValidParts & aspect); };
    auto done = [this](uint16_t aspect) { mValidParts = uint16_t(mValidParts | aspect); };

    if (open(kAspectStage)) {
        // Draw 0 gives kBaby and draw 3 gives 0x04. The table has no kYoungAdult, so that stage
        // occurs only when it was set beforehand.
        mAge = kStageChoices[random(std::size(kStageChoices))];
        // Must follow the assignment of mAge, and runs only when the stage was chosen here.
        ChooseSkeleton();
        done(kAspectStage);
    }
    if (open(kAspectGender)) {
        mGender = random(kPercent) < kFemaleBelow ? kFemale : kMale;
        done(kAspectGender);
    }
    if (open(kAspectFitness)) {
        mFitness = random(kPercent) < kSlimBelow ? 0 : kFat;
        done(kAspectFitness);
    }
    // Tone queries treat 0x40 as 0x08. The part queries further down pass mAge itself.
    const uint8_t effective = mAge == kYoungAdult ? kAdult : mAge;
    if (open(kAspectSkin)) {
        std::vector<cINQPartSkinTone*> tones, kept;
        catalog->FindSkinTones(tones, effective, mGender, mSpecies, 0, nullptr);
        for (cINQPartSkinTone* tone : tones)
            if (ToneQualifies(tone->GetPartItem()->GetFlags(), wanted, excluded)) kept.push_back(tone);
        // The tone's family is stored, not its resource key. With no qualifying tone the fixed
        // fallback is used and no random number is drawn.
        SetSkinColor(kept.empty() ? GUIDFromString(kFallbackSkinTone) : *kept[random(kept.size())]->GetFamily());
        done(kAspectSkin);
    }
    if (open(kAspectHairColour)) {
        std::vector<cINQPartHairTone*> tones, kept;
        catalog->FindHairTones(tones, effective, mGender, mSpecies, 0, nullptr);
        for (cINQPartHairTone* tone : tones)
            if (ToneQualifies(tone->GetPartItem()->GetFlags(), wanted, excluded)) kept.push_back(tone);
        mHairColor = kept.empty() ? GUIDFromString(kFallbackHairTone) : *kept[random(kept.size())]->GetFamily();
        done(kAspectHairColour);
    }
    // Runs whichever aspects are open, and before the hair and clothing steps, so the lists those
    // steps replace are the ones set up here. Categories they skip or find nothing for keep their
    // lists.
    PickDefaultParts();

    const uint32_t naked = catalog->GetNakedCategory();
    const uint32_t casual = catalog->GetCasual1Category();
    const std::vector<uint32_t> categories = catalog->GetCategoryBits();
    std::vector<cINQPartSkin*> skins;
    bool baldBaby = false;
    if (effective == kBaby) {
        catalog->FindSkins(skins, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, kHair, uint16_t(naked), nullptr);
        // Worked out even when the hair is already decided, because the face step below depends on
        // it too.
        baldBaby = skins.empty();
    }
    if (open(kAspectHair)) {
        if (baldBaby)
            RandomizeBaldHair(naked, categories);
        else
            RandomizeHair(wanted, excluded, casual, naked, categories);
        // Set even when the helper found no suitable hair and left the lists as they were.
        done(kAspectHair);
    }
    // The eyes are marked along with the face because RandomizeFace also picks the eye colour. For
    // a bald baby, or when there is no face system, both bits keep their state.
    if (open(kAspectFace) && !baldBaby && RandomizeFace(wanted, excluded, casual))
        done(uint16_t(kAspectFace | kAspectEyes));
    if (open(kAspectClothing)) {
        RandomizeClothing(wanted, excluded, naked, categories);
        done(kAspectClothing);
    }
}

void cNQCharacterBuilder::RandomizeBaldHair(uint32_t naked, const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, kBody, uint16_t(naked), nullptr);
    if (skins.empty()) return;
    // A baby without hair wears its body's head in the hair slot.
    const cKRResKey key = KeyOf(skins.front());
    // Covers every category, the naked one included, unlike RandomizeHair. The old list is removed
    // first so that the head does not join parts already there.
    for (uint32_t category : categories) {
        RemovePartList(kHair, category);
        AddPart(kHair, category, key);
    }
}

void cNQCharacterBuilder::RandomizeHair(uint32_t wanted, uint32_t excluded, uint32_t casual, uint32_t naked,
                                        const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, kHair, uint16_t(casual), nullptr);
    const std::vector<cINQPartSkin*> kept = QualifyingParts(skins, wanted, excluded);
    // With nothing to choose from, the present hair lists stay in place.
    if (kept.empty()) return;
    // One style is drawn from the casual category and reused for all the others, so the character
    // keeps the same hair when the outfit category changes.
    cINQPartSkin* chosen = kept[mRandom.NextBelow(uint32_t(kept.size()))];
    const cKRResKey chosenKey = KeyOf(chosen);
    const cNQGUID family = *chosen->GetFamily();
    const bool restricted = chosen->GetPartItem()->GetFlags() & kRestrictedHairFlag;
    for (uint32_t category : categories) {
        if (category == naked) continue;
        RemovePartList(kHair, category);
        cKRResKey key = chosenKey;
        // Where such hair is not worn, the same style without the flag stands in.
        if (restricted && (catalog->LookupCategoryTableB(category) & kAllowsRestrictedHair)) {
            std::vector<cINQPartSkin*> others;
            // Searches the category being filled, not the casual one, and does not apply wanted
            // and excluded again.
            catalog->FindSkins(others, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, kHair, uint16_t(category),
                               nullptr);
            for (cINQPartSkin* other : others) {
                // The first hair of the same family without the flag is taken. If there is none,
                // key still holds the original choice and that is added.
                if (*other->GetFamily() == family && !(other->GetPartItem()->GetFlags() & kRestrictedHairFlag)) {
                    key = KeyOf(other);
                    break;
                }
            }
        }
        AddPart(kHair, category, key);
    }
}

bool cNQCharacterBuilder::RandomizeFace(uint32_t wanted, uint32_t excluded, uint32_t casual) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    if (!faces) {
        Note("no face system: the face (aspect 0x%x) stays unchosen\n", kAspectFace);
        return false;
    }
    // Clearing comes first so that overlays switched on below do not mix with those of an earlier
    // face.
    faces->ClearFace();
    faces->SetSkinToneGuid(mSkinColor);
    faces->SetHairToneGuid(mHairColor);
    std::vector<cINQPartItem*> overlays;
    catalog->FindOverlays(overlays, mAge, mGender, mSpecies, &mSkinColor, &mHairColor, nullptr, uint16_t(casual));
    std::map<uint32_t, std::vector<cNQGUID>> bySubtype;
    for (cINQPartItem* item : overlays) {
        uint32_t subtype = 0;
        cNQGUID family;
        // Overlays of neither known kind are dropped here, since they have no subtype to be
        // grouped under.
        if (PartQualifies(item->GetFlags(), wanted, excluded) && OverlayInfo(item, subtype, family))
            bySubtype[subtype].push_back(family);
    }
    auto switchOn = [&](uint32_t subtype) -> const cNQGUID* {
        // Indexing the map creates an empty list for an unknown subtype, so one check covers both
        // cases. Map elements do not move on later insertions, so the returned pointer stays valid
        // while bySubtype lives.
        const std::vector<cNQGUID>& families = bySubtype[subtype];
        if (families.empty()) return nullptr;
        const cNQGUID& family = families[mRandom.NextBelow(uint32_t(families.size()))];
        faces->SetOverlayEntry(GUIDText(family).c_str(), true);
        return &family;
    };
    switchOn(1);
    // Without a subtype 3 overlay, mEyeColor keeps its value.
    if (const cNQGUID* eyes = switchOn(3)) mEyeColor = *eyes;
    // The draw stands last in the condition, so males, toddlers and children use up no random
    // number here. For the others the overlay is tried on draws 26 to 99.
    if (mGender == kFemale && mAge != kToddler && mAge != kChild && mRandom.NextBelow(kPercent) > kSubtype0Above)
        switchOn(0);
    if (mRandom.NextBelow(kPercent) > kSubtype5Above) switchOn(5);

    std::vector<cINQPartFaceArchetype*> archetypes;
    catalog->FindFaceArchetypes(archetypes, mAge, mGender, mSpecies);
    const std::vector<cINQPartFaceArchetype*> kept = QualifyingParts(archetypes, wanted, excluded);
    if (!kept.empty()) {
        const cNQGUID family = *kept[mRandom.NextBelow(uint32_t(kept.size()))]->GetFamily();
        faces->AddCustomFaceEntry(GUIDText(family).c_str(), kArchetypeAmount);
    }
    const int32_t ageCode = NQAgeFlagToCode(mAge);
    const int32_t genderCode = NQGenderFlagToCode(mGender);
    if (cIShape* shape = faces->GetNeutralFaceShape(ageCode, genderCode)) {
        // A negative handle means no material was built. The name then stays null and the shape
        // keeps its present binding.
        const int32_t handle = faces->BuildFaceMaterial(ageCode, genderCode, 0);
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        const char* name = materials && handle >= 0 ? materials->GetMaterialName(handle) : nullptr;
        if (name) shape->SetMaterialBinding(name, kFaceSubset);
    }
    // Comes last, after the overlays, the archetype and the material binding have been set.
    faces->RebuildFace(ageCode, genderCode, true);
    return true;
}

void cNQCharacterBuilder::RandomizeClothing(uint32_t wanted, uint32_t excluded, uint32_t naked,
                                            const std::vector<uint32_t>& categories) {
    using namespace nNQCharacterRandom;
    auto catalog = NQCharacterPartCatalog();
    // A random qualifying part of the slot in the category; the invalid key when none.
    auto pick = [&](uint32_t slot, uint32_t category, cKRResKey& out) {
        std::vector<cINQPartSkin*> skins;
        catalog->FindSkins(skins, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, uint8_t(slot),
                           uint16_t(category), nullptr);
        const std::vector<cINQPartSkin*> kept = QualifyingParts(skins, wanted, excluded);
        // On failure out is left untouched and no number is drawn, so key may still hold an
        // earlier pick. Callers use it only after a true result.
        if (kept.empty()) return false;
        out = KeyOf(kept[mRandom.NextBelow(uint32_t(kept.size()))]);
        return true;
    };
    auto wear = [&](uint32_t category, std::initializer_list<uint32_t> dropped, uint32_t slot, const cKRResKey& key) {
        // Slots that would clash with the new part are emptied in this category before it is
        // added, along with its own slot.
        for (uint32_t each : dropped) RemovePartList(each, category);
        AddPart(slot, category, key);
    };
    for (uint32_t category : categories) {
        // The naked category and those marked as keeping their clothing retain the lists they
        // have.
        if (category == naked || (catalog->LookupCategoryTableB(category) & kKeepsClothing)) continue;
        cKRResKey key;
        // The draw is made for every category handled, whatever the catalog offers. Draws 51 to 99
        // try a full-body part, and if none qualifies the code goes on to separate pieces.
        if (mRandom.NextBelow(kPercent) > kFullBodyAbove && pick(kFull, category, key)) {
            wear(category, {kFull, kBottom, kTop}, kFull, key);
            continue;
        }
        // Taking a top also removes the full-body part but leaves the bottom list, which the next
        // step replaces if it can.
        if (pick(kTop, category, key)) wear(category, {kFull, kTop}, kTop, key);
        // If no bottom qualifies, a full-body part is tried and displaces even the top just added.
        // If that fails as well, the new top stays with whatever bottom was already listed.
        if (pick(kBottom, category, key))
            wear(category, {kFull, kBottom}, kBottom, key);
        else if (pick(kFull, category, key))
            wear(category, {kFull, kBottom, kTop}, kFull, key);
    }
}
