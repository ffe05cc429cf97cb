// Carrying a character to another life stage in a second builder: the stage's body skins
// from the character's own package (young adults derived from teen and adult skins when
// the package has none), the default parts, a hair style and, when asked, new clothing.
#include "characters/builder/NQCharacterAging.h"

#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartOverride.h"
#include "characters/builder/NQCharacterModelFaces.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterSelection.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/builder/NQPartSlots.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "resdb/segments/KRDBSegment.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <set>
#include <string>
#include <vector>

namespace nNQCharacterAging {

using namespace nNQPartSlots;
// Fills a target builder from a source builder, moves it to the requested stage and then replaces
// the parts that depend on that stage. The merge and the new age come first, because the skin
// match, the derivation and the hair search read age, gender and tones back from the target.
// Package skins travel from the segment through a loaded list into the target's body lists as
// keys, and derived skins are saved as records before their keys are handed on. The hair step runs
// after the default parts and clears clothing lists, so re-dressing has to come last.
constexpr uint8_t kTeen = 0x04, kAdult = 0x08, kElder = 0x10, kBaby = 0x20, kYoungAdult = 0x40;
constexpr uint16_t kAllAspects = 0xffff;
// Every bit but 0x20 is set: 0xffff without 0x0020 is 0xffdf. As the target's valid-parts mask it
// leaves that one aspect marked as not valid.
constexpr uint16_t kAllButClothing = 0xffdf;
constexpr uint32_t kAnyFlags = 0xffffffffu;
// Re-dressing first picks clothing flagged 0x04, then any clothing outside flags 0x01 and 0x08.
constexpr uint32_t kRedressWanted = 0x04, kRedressExcluded = 0x09;
constexpr uint32_t kDefaultPartFlag = 0x04;
constexpr uint32_t kRestrictedHairFlag = 0x02;
// Tested in a category's table B entry. Where the bit is set, ChooseAgedHair puts an unrestricted
// part of the same family in place of a restricted one.
constexpr uint32_t kAllowsRestrictedHair = 0x01;
constexpr uint8_t kAnyStage = 0xff, kAnyGender = 0xff, kHairToneSpecies = 1;
// Derived skins are never given instance 0 or 1, because the search for a free number starts here.
constexpr uint32_t kFirstNewInstance = 2;
constexpr char kDefaultHairTone[] = "00000001-0000-0000-0000-000000000000";
constexpr char kElderHairTone[] = "00000005-0000-0000-0000-000000000000";
constexpr char kFaceSubset[] = "face";
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;

// The stage whose parts a character can fall back on: 0x40 becomes 0x08, and any other stage comes
// back unchanged. Searches with this value after an exact-stage search therefore widen the result
// for stage 0x40 alone.
uint8_t EffectiveStage(uint8_t stage) { return stage == kYoungAdult ? kAdult : stage; }

cKRResKey KeyOf(cINQPartItem* item) {
    cKRResKey key;
    item->GetKey(&key);
    return key;
}

// The format has to consume exactly two 32-bit values, as both are always passed on.
void Note(const char* format, uint32_t a, uint32_t b) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, a, b);
}

// The skins of the segment in its key order; records that do not load are skipped.
std::vector<sNQAgingSkin> LoadPackageSkins(cIKRDBSegment* segment) {
    std::vector<sNQAgingSkin> skins;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    for (const cKRResKey& key : keys) {
        // A package holds records of other types as well; those are passed over before anything is
        // loaded.
        if (key.mType != kNQPartSkinType) continue;
        if (auto skin = NQLoadCharacterResource<cINQPartSkin>(key)) skins.push_back({key, skin});
    }
    return skins;
}

// The model (the "_cres" resource node) a skin wears.
cKRAutoRef<cICompositionTreeNode> ModelOf(cINQPartSkin* skin) {
    return NQLoadCharacterResource<cICompositionTreeNode>(skin->GetResourceKey());
}

// The first instance from 2 up that the segment does not hold and this run has not used.
uint32_t FreeInstance(cIKRDBSegment* segment, uint32_t type, uint32_t group, std::set<uint32_t>& used) {
    // With instances 2 and 3 taken in the segment, the first call answers 4 and the next one 5.
    // The used set keeps the numbers of one run apart even if the record for 4 was never written.
    uint32_t instance = kFirstNewInstance;
    while (used.count(instance) || segment->HasRecord(cKRResKey{type, group, instance, 0})) ++instance;
    used.insert(instance);
    return instance;
}

}  // namespace nNQCharacterAging

// The target is changed in place. When the segment lookup fails, the target has already been
// merged, aged and given a skeleton, so a caller that gets false must not take it for untouched. A
// hair search without a result does not make the call fail.
bool cNQCharacterAging::AgeCharacter(cINQCharacterBuilder& self, const cKRResKey& ownKey, uint8_t stage,
                                     cINQCharacterBuilder* target, bool redress) {
    using namespace nNQCharacterAging;
    if (!target) return false;
    target->SetValidParts(0);
    const uint16_t aspects = mRecord.GetValidParts();
    // The merge runs with the record's mask widened to every aspect, and the saved mask goes back
    // right after it. Without the restore, aging would leave the source record with aspects marked
    // valid that were not so before.
    mRecord.SetValidParts(kAllAspects);
    target->MergeFrom(&self);
    mRecord.SetValidParts(aspects);
    // The age has to be set before the skeleton is chosen and before the steps below, which
    // compare skins against the target's age.
    target->SetAge(stage);
    target->ChooseSkeleton();

    auto catalog = NQCharacterPartCatalog();
    const std::vector<uint32_t> categories = catalog ? catalog->GetCategoryBits() : std::vector<uint32_t>{};
    // A key with group 0 skips the package skins altogether; the character then goes straight on
    // to the default parts.
    if (ownKey.mGroup != 0) {
        auto manager = NQCharacterResources();
        cKRAutoRef<cIKRDBSegment> segment;
        if (!manager || !manager->FindSegmentForKey(ownKey, segment.Receive()) || !segment) {
            Note("no segment holds the character %08x-%08x: it is not aged\n", ownKey.mGroup, ownKey.mInstance);
            return false;
        }
        const std::vector<sNQAgingSkin> skins = LoadPackageSkins(segment);
        std::vector<cKRResKey> collected;
        for (const sNQAgingSkin& each : skins) {
            cINQPartItem* item = each.skin->GetPartItem();
            // Age and gender must match exactly. An adult skin does not count for stage 0x40 here,
            // which is why the derivation below exists.
            if (item->GetAge() == target->GetAge() && item->GetGender() == target->GetGender())
                collected.push_back(each.key);
        }
        // Existing young-adult skins win: the derivation saves new records, so it runs just when
        // the package offered none for this gender.
        if (target->GetAge() == kYoungAdult && collected.empty())
            collected = DeriveYoungAdultSkins(skins, target->GetGender());
        // The same skins go into the body list of every category. The old lists are removed even
        // if nothing was collected, so skins of the former stage do not stay behind.
        for (uint32_t category : categories) {
            target->RemovePartList(kBody, category);
            for (const cKRResKey& key : collected) target->AddPart(kBody, category, key);
        }
    }
    target->PickDefaultParts();
    // ChooseAgedHair uses the catalog without testing it, so this check is its precondition.
    if (catalog) ChooseAgedHair(target);
    if (redress) {
        target->SetValidParts(kAllButClothing);
        target->Randomize(kRedressWanted, 0);
        // The first pass asks for flag 0x04, the second accepts any flag except 0x01 and 0x08. The
        // mask is set again in between so that both passes start from the same one.
        target->SetValidParts(kAllButClothing);
        target->Randomize(kAnyFlags, kRedressExcluded);
    }
    return true;
}

// Makes one pass over the skins to gather the teen face material and the adult skins, then copies
// the adults under new keys. An empty result means that an ingredient was missing, the face
// material's segment was not found, or no copy could be saved. The collected pointers refer into
// the skins list, which must stay unchanged meanwhile.
std::vector<cKRResKey> cNQCharacterAging::DeriveYoungAdultSkins(const std::vector<sNQAgingSkin>& skins,
                                                                  uint8_t gender) {
    using namespace nNQCharacterAging;
    std::vector<cKRResKey> made;
    std::string faceMaterial;
    const sNQAgingSkin* carrier = nullptr;
    std::vector<const sNQAgingSkin*> adults;
    bool anyTeen = false;
    for (const sNQAgingSkin& each : skins) {
        cINQPartItem* item = each.skin->GetPartItem();
        if (item->GetGender() != gender) continue;
        if (item->GetAge() == kTeen) {
            anyTeen = true;
            // The first teen skin that yields a face material name decides; later teen skins are
            // asked only while the name is still empty.
            if (faceMaterial.empty()) NQModelFaceMaterial(ModelOf(each.skin), faceMaterial);
        } else if (item->GetAge() == kAdult) {
            adults.push_back(&each);
            // The first adult skin whose model has a face subset becomes the carrier, the one copy
            // that gets the teen face.
            if (!carrier && NQModelHasFaceSubset(ModelOf(each.skin), nullptr)) carrier = &each;
        }
    }
    // All ingredients are checked before anything is saved, so a package with, say, adult skins
    // but no teen skin gains no records.
    if (!anyTeen || adults.empty() || faceMaterial.empty() || !carrier) return made;
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    // The face is known by material name only, while an override needs a resource key. The name is
    // therefore resolved to its definition, and the key is read from that.
    cIMaterialDefinition* definition =
        materials ? materials->GetDefinition(materials->AcquireMaterial(faceMaterial.c_str())) : nullptr;
    cKRAutoRef<cIKRPersistResource> persisted = SGQueryAs<cIKRPersistResource>(definition);
    cKRResKey faceKey;
    auto manager = NQCharacterResources();
    cKRAutoRef<cIKRDBSegment> segment;
    if (!persisted || !persisted->GetKey(&faceKey) || !manager ||
        !manager->FindSegmentForKey(faceKey, segment.Receive()) || !segment) {
        Note("the teen face material's record (group %08x, instance %08x) is in no segment: no young adults\n",
             faceKey.mGroup, faceKey.mInstance);
        return made;
    }
    // The face carrier first, wearing the teen face; then every other adult skin as it is.
    std::vector<const sNQAgingSkin*> order = {carrier};
    for (const sNQAgingSkin* adult : adults)
        if (adult != carrier) order.push_back(adult);
    std::set<uint32_t> used;
    for (const sNQAgingSkin* source : order) {
        cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
        // The copy starts with the adult's data; stage and key are then replaced, so the adult
        // record keeps its own key and is not overwritten.
        skin->CopyFrom(source->skin->GetPartItem());
        if (source == carrier) {
            cKRAutoRef<cNQPartOverride> face(new cNQPartOverride);
            face->SetSubset(kFaceSubset);
            face->SetResourceKey(faceKey);
            skin->SetOverrides({face.Get()});
        }
        skin->SetAge(kYoungAdult);
        // New skins share the group of the face material and are saved in the segment that holds
        // it.
        const cKRResKey key{kNQPartSkinType, faceKey.mGroup,
                            FreeInstance(segment, kNQPartSkinType, faceKey.mGroup, used), 0};
        skin->SetKey(key);
        if (!manager->SaveResource(skin.Get(), key, segment)) {
            Note("young-adult skin %08x-%08x could not be saved\n", key.mGroup, key.mInstance);
            // A failed save drops this skin alone. Its key is not answered, but its instance
            // number stays used for the rest of the run.
            continue;
        }
        made.push_back(key);
    }
    return made;
}

// Finds one hair part, first by the style worn and otherwise from the catalog, then puts it into
// every category except the naked one. Needs a part catalog and a target that already has its new
// age.
void cNQCharacterAging::ChooseAgedHair(cINQCharacterBuilder* target) {
    using namespace nNQCharacterAging;
    auto catalog = NQCharacterPartCatalog();
    const uint32_t casual = catalog->GetCasual1Category();
    const uint32_t naked = catalog->GetNakedCategory();
    const uint8_t age = target->GetAge(), gender = target->GetGender();
    const uint8_t effective = EffectiveStage(age);
    // Both tones are copied by value, because the target's hair color is changed further down
    // while the searches still need the original.
    const cNQGUID skinTone = *target->GetSkinColor();
    const cNQGUID hairTone = *target->GetHairColor();

    bool hasStyle = false;
    cNQGUID style;
    if (const std::vector<cKRResKey>* list = target->FindPartList(kHair, casual); list && !list->empty()) {
        if (auto skin = NQLoadCharacterResource<cINQPartSkin>(list->front())) {
            style = *skin->GetFamily();
            hasStyle = true;
        }
    }
    // This asks for the age of the source record, since the target already has the new stage.
    if (mRecord.GetAge() == kBaby) {
        // A baby's game-made hair tone is no style to keep.
        std::vector<cINQPartHairTone*> tones;
        catalog->FindHairTones(tones, kAnyStage, kAnyGender, kHairToneSpecies, 0, nullptr);
        for (cINQPartHairTone* tone : tones) {
            if (!(*tone->GetFamily() == hairTone)) continue;
            // A null creator on the matching tone drops the style and sends the choice to the
            // catalog search. A tone with a creator keeps it.
            if (tone->GetPartItem()->GetCreator()->IsNull()) hasStyle = false;
            break;
        }
    }
    cINQPartSkin* part = nullptr;
    if (hasStyle) {
        // The conditions loosen step by step: exact stage, then effective stage, then the style in
        // any hair tone, then any style in the character's tone, and last any style in a standard
        // tone. For stage 0x40 the second step looks among 0x08 parts; for other stages it repeats
        // the first.
        part = mSelection.FindPartWithTone(age, gender, &skinTone, &hairTone, style, kHair, casual);
        if (!part) part = mSelection.FindPartWithTone(effective, gender, &skinTone, &hairTone, style, kHair, casual);
        if (!part) part = mSelection.FindPartWithTone(effective, gender, &skinTone, nullptr, style, kHair, casual);
        if (!part) part = mSelection.FindUsablePart(effective, gender, &skinTone, &hairTone, kHair, casual);
        if (!part) {
            const cNQGUID stageTone = GUIDFromString(age == kElder ? kElderHairTone : kDefaultHairTone);
            part = mSelection.FindUsablePart(effective, gender, &skinTone, &stageTone, kHair, casual);
        }
    } else {
        std::vector<cINQPartSkin*> skins;
        catalog->FindSkins(skins, age, gender, &skinTone, &hairTone, 0, kHair, uint16_t(casual), nullptr);
        // The first skin with the default flag wins. With flags 0, 0x04 and 0x04 that is the
        // second; with no flag 0x04 at all, the last skin in the list is taken.
        for (cINQPartSkin* skin : skins)
            if (!part && (skin->GetPartItem()->GetFlags() & kDefaultPartFlag)) part = skin;
        if (!part && !skins.empty()) part = skins.back();
        if (!part) {
            // Reached only when the casual search found nothing, as any result there would have
            // given a part. The naked category is tried with the effective stage.
            catalog->FindSkins(skins, effective, gender, &skinTone, &hairTone, 0, kHair, uint16_t(naked), nullptr);
            // A skin of the target's own fitness is preferred; one with fitness 0 is the second
            // choice.
            for (cINQPartSkin* skin : skins)
                if (!part && (skin->GetCategory() & naked) && skin->GetFitness() == target->GetFitness()) part = skin;
            for (cINQPartSkin* skin : skins)
                if (!part && (skin->GetCategory() & naked) && skin->GetFitness() == 0) part = skin;
        }
    }
    // Without a part the target keeps its hair, its hair color and its clothing lists as they are.
    if (!part) return;
    const cKRResKey partKey = KeyOf(part->GetPartItem());
    const cNQGUID family = *part->GetFamily();
    const bool restricted = part->GetPartItem()->GetFlags() & kRestrictedHairFlag;
    // The part may have been found in another tone than the character's, so the color follows the
    // part. The search below reads it back from the target.
    target->SetHairColor(*part->GetHairTone());
    std::vector<cINQPartSkin*> searched;
    catalog->FindSkins(searched, age, gender, &skinTone, target->GetHairColor(), target->GetSpecies(), kHair,
                       uint16_t(casual), nullptr);
    cKRResKey unrestricted;
    bool hasUnrestricted = false;
    for (cINQPartSkin* skin : searched) {
        if (*skin->GetFamily() == family && !(skin->GetPartItem()->GetFlags() & kRestrictedHairFlag)) {
            unrestricted = KeyOf(skin->GetPartItem());
            hasUnrestricted = true;
            break;
        }
    }
    for (uint32_t category : catalog->GetCategoryBits()) {
        // The naked category keeps its lists. In the others the hair list is replaced, and the
        // top, bottom and full lists are emptied too.
        if (category == naked) continue;
        for (uint32_t slot : {kHair, kTop, kBottom, kFull}) target->RemovePartList(slot, category);
        const bool swap =
            restricted && hasUnrestricted && (catalog->LookupCategoryTableB(category) & kAllowsRestrictedHair);
        target->AddPart(kHair, category, swap ? unrestricted : partKey);
    }
}
