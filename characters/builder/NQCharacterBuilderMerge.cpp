// Merging one description into another aspect by aspect (the aspects named by the other's
// valid parts).
#include "characters/builder/NQCharacterBuilder.h"

#include "characters/builder/NQCharacterServices.h"

namespace nNQCharacterMerge {

constexpr uint16_t kAspectSkin = 0x01;
constexpr uint16_t kAspectHairColour = 0x02;
constexpr uint16_t kAspectHair = 0x04;
constexpr uint16_t kAspectBody = 0x08;
constexpr uint16_t kAspectEyes = 0x10;
constexpr uint16_t kAspectClothing = 0x20;
constexpr uint16_t kAspectFitness = 0x40;
constexpr uint16_t kAspectStage = 0x80;
constexpr uint16_t kAspectGender = 0x100;
constexpr uint16_t kAspectSpecies = 0x200;
constexpr uint32_t kHair = 0x01, kBody = 0x02, kTop = 0x04, kFull = 0x08, kBottom = 0x10, kSixth = 0x20;
// The naked lists a skin colour carries, in the order they are taken over.
constexpr uint32_t kSkinSlots[] = {kFull, kBottom, kTop, kHair, kBody, kSixth};
constexpr uint32_t kAllSlotBits[] = {kHair, kBody, kTop, kFull, kBottom, kSixth};
// MergeSkin falls back to this tone when the catalog does not list the other description's skin
// colour.
constexpr char kDefaultSkinTone[] = "00000002-0000-0000-0000-000000000000";
// Categories to walk when no catalog tells them: the eleven outfit bits.
constexpr uint32_t kLastCategoryBit = 0x400;

// Byte lists share the map with plain lists, under the slot moved up by one byte: top 0x04 becomes
// 0x0400, which in category 0x80 gives the key 0x00800400.
uint32_t ByteSlot(uint32_t slot) { return (slot & 0xff) << 8; }
bool HasKeys(const std::vector<cKRResKey>* list) { return list && !list->empty(); }

}  // namespace nNQCharacterMerge

// Makes this list match the other's, including its absence: if the other has none, the own list is
// erased. Callers that want to keep their own have to check first, as the body merge does.
void cNQCharacterBuilder::CopyListFrom(cINQCharacterBuilder* other, uint32_t slotPart, uint32_t category) {
    const uint32_t key = ((category & 0xffff) << 16) | (slotPart & 0xffff);
    const std::vector<cKRResKey>* list = other->FindPartList(slotPart, category);
    if (list)
        mPartLists[key] = *list;
    else
        mPartLists.erase(key);
}

// The order matters: species, stage and gender come before the skin, whose catalog search uses
// them, and the hair colour comes before the hair, which is matched against it.
void cNQCharacterBuilder::MergeFrom(cINQCharacterBuilder* other) {
    using namespace nNQCharacterMerge;
    void* self = nullptr;
    // A description merged with itself already holds every aspect it would copy.
    if (!other || (other->QueryInterface(kSelfIID, &self) && self == this)) return;
    auto catalog = NQCharacterPartCatalog();
    std::vector<uint32_t> categories;
    // Stands in for the naked category when there is no catalog; MergeSkin uses the same value,
    // and the two have to agree.
    uint32_t naked = 0x80;
    if (catalog) {
        categories = catalog->GetCategoryBits();
        naked = catalog->GetNakedCategory();
    } else {
        for (uint32_t bit = 1; bit <= kLastCategoryBit; bit <<= 1) categories.push_back(bit);
    }
    // Kept because mValidParts holds just the other's aspects during the merge. The two are joined
    // at the end: 0x21 before and a mask of 0x82 give 0xa3.
    const uint16_t before = mValidParts;
    const uint16_t mask = other->GetValidParts();
    mValidParts = mask;
    mActiveCategory = other->GetActiveCategory();
    if (mask & kAspectSpecies) mSpecies = other->GetSpecies();
    // Skeleton and stretch are taken over with the age and not derived again, so a key that
    // ChooseSkeleton would not give is preserved.
    if (mask & kAspectStage) {
        mAge = other->GetAge();
        mSkeleton = *other->GetSkeletonKey();
        mStretch = other->GetStretch();
    }
    if (mask & kAspectGender) mGender = other->GetGender();
    if (mask & kAspectFitness) mFitness = other->GetFitness();
    if (mask & kAspectHairColour) mHairColor = *other->GetHairColor();
    if (mask & kAspectSkin) MergeSkin(other);
    if (mask & kAspectEyes) {
        mEyeColor = *other->GetEyeColor();
        // The naked category is left out because its sixth list goes with the skin colour in
        // MergeSkin. In the others a list the other lacks is erased here, while the body merge
        // below keeps the own one.
        for (uint32_t category : categories)
            if (category != naked) CopyListFrom(other, kSixth, category);
    }
    if (mask & kAspectBody) {
        for (uint32_t category : categories)
            if (category != naked && HasKeys(other->FindPartList(kBody, category)))
                CopyListFrom(other, kBody, category);
    }
    if (mask & kAspectHair) MergeHair(other, categories, naked);
    if (mask & kAspectClothing) MergeClothing(other, categories, naked);
    // From here on the values are copied whatever the mask says, so even a merge with no aspects
    // named changes them.
    SetCreatorId(*other->GetCreatorId());
    SetProductValue(other->GetProduct());
    for (uint32_t slot : kAllSlotBits) {
        SetFallbackCategory(slot, int32_t(other->GetFallbackCategory(slot)));
        SetWantsDefaultPart(slot, other->WantsDefaultPart(slot));
    }
    mValidParts = uint16_t(before | mask);
}

// Takes the other's skin colour and naked lists together, but only if the catalog offers that tone
// for this age, gender and species. Without a catalog no tone counts as known, and the default is
// used.
void cNQCharacterBuilder::MergeSkin(cINQCharacterBuilder* other) {
    using namespace nNQCharacterMerge;
    auto catalog = NQCharacterPartCatalog();
    const uint32_t naked = catalog ? catalog->GetNakedCategory() : 0x80;
    bool known = false;
    if (catalog) {
        std::vector<cINQPartSkinTone*> tones;
        catalog->FindSkinTones(tones, mAge, mGender, mSpecies, 0, nullptr);
        for (cINQPartSkinTone* tone : tones) known = known || *tone->GetFamily() == *other->GetSkinColor();
    }
    if (known) {
        mSkinColor = *other->GetSkinColor();
        for (uint32_t slot : kSkinSlots) CopyListFrom(other, slot, naked);
        return;
    }
    mSkinColor = GUIDFromString(kDefaultSkinTone);
    // The lists belong to the old colour, so they are erased once the default tone is set, and the
    // default parts are picked after that.
    for (uint32_t slot : kSkinSlots) mPartLists.erase(((naked & 0xffff) << 16) | slot);
    PickDefaultParts();
}

// Byte lists are copied for the naked category too, but its plain hair list is left to MergeSkin.
void cNQCharacterBuilder::MergeHair(cINQCharacterBuilder* other, const std::vector<uint32_t>& categories,
                                    uint32_t naked) {
    using namespace nNQCharacterMerge;
    for (uint32_t category : categories) {
        CopyListFrom(other, ByteSlot(kHair), category);
        if (category == naked) continue;
        const std::vector<cKRResKey>* list = other->FindPartList(kHair, category);
        if (!list) continue;
        std::vector<cKRResKey> keys;
        for (const cKRResKey& key : *list) {
            cKRResKey chosen = key;
            auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
            // Hair without a tone, or already in the right colour, keeps its key. So does hair for
            // which the catalog has no version in this colour, so no entry of the list is lost.
            if (skin && !skin->GetHairTone()->IsNull() && *skin->GetHairTone() != mHairColor) {
                // The same hair in this description's colour, when the catalog has it.
                cINQPartSkin* toned = FindPartWithTone(mAge, mGender, nullptr, &mHairColor, *skin->GetFamily(), kHair,
                                                       category);
                if (toned) toned->GetPartItem()->GetKey(&chosen);
            }
            keys.push_back(chosen);
        }
        if (!keys.empty()) mPartLists[((category & 0xffff) << 16) | kHair] = keys;
    }
}

// Clothing the other does not have leaves the own plain lists in place, while byte lists are
// overwritten or erased in each category.
void cNQCharacterBuilder::MergeClothing(cINQCharacterBuilder* other, const std::vector<uint32_t>& categories,
                                        uint32_t naked) {
    using namespace nNQCharacterMerge;
    for (uint32_t category : categories) {
        for (uint32_t slot : {kTop, kBottom, kFull}) CopyListFrom(other, ByteSlot(slot), category);
        if (category == naked) continue;
        auto drop = [&](uint32_t slot) { mPartLists.erase(((category & 0xffff) << 16) | slot); };
        // A top or bottom from the other pushes out the own full outfit but keeps the own
        // counterpart: over a top and bottom, a new top leaves the old bottom.
        if (HasKeys(other->FindPartList(kTop, category))) {
            drop(kTop);
            drop(kFull);
            CopyListFrom(other, kTop, category);
        }
        if (HasKeys(other->FindPartList(kBottom, category))) {
            drop(kBottom);
            drop(kFull);
            CopyListFrom(other, kBottom, category);
        }
        // Comes last so that full wins: if the other has top, bottom and full, the first two have
        // just been copied and are dropped again here.
        if (HasKeys(other->FindPartList(kFull, category))) {
            drop(kTop);
            drop(kBottom);
            CopyListFrom(other, kFull, category);
        }
    }
}
