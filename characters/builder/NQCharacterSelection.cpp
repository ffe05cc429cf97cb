// Part selection: how a slot of a description resolves to catalog parts, with the
// fallback category's list and the catalog's default parts standing in; and merging one
// description into another aspect by aspect (the aspects named by the other's valid
// parts).
#include "characters/builder/NQCharacterSelection.h"

#include "characters/builder/INQCharacterBuilder.h"
#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/builder/NQPartSlots.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"

namespace nNQCharacterSelection {

using namespace nNQPartSlots;
constexpr uint8_t kElderStage = 0x10;
constexpr uint8_t kYoungAdultStage = 0x40;
constexpr uint8_t kAdultStage = 0x08;
// Item flags: a catalog default part; a part not to be chosen on its own.
constexpr uint32_t kDefaultPartFlag = 0x04;
constexpr uint32_t kNotUsableFlag = 0x01;
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;
constexpr char kDefaultHairTone[] = "00000001-0000-0000-0000-000000000000";
constexpr char kElderHairTone[] = "00000005-0000-0000-0000-000000000000";
// The slots in the order the default parts are picked.
constexpr uint32_t kDefaultPickOrder[] = {0x02, 0x01, 0x04, 0x10, 0x08};

// Moves a slot bit into the byte form, so 0x08 becomes 0x0800 and a list stored this way never
// shares a key with the plain list of the same slot and category.
uint32_t ByteSlot(uint32_t slot) { return (slot & 0xff) << 8; }

// Returns the first skin, in the order given, whose item flags contain a bit of the flag; null
// when none has it or the list is empty.
cINQPartSkin* FirstFlagged(const std::vector<cINQPartSkin*>& skins, uint32_t flag) {
    for (cINQPartSkin* skin : skins)
        if (skin->GetPartItem()->GetFlags() & flag) return skin;
    return nullptr;
}

// The result is false in every case, so ArePartsAvailable can log the reason and fail in one
// return statement.
bool ReportMissing(const cKRResKey& part, const char* what, const cKRResKey& key) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "part %08x-%08x-%08x skipped: %s %08x-%08x-%08x missing\n",
             unsigned(part.mType), unsigned(part.mGroup), unsigned(part.mInstance), what, unsigned(key.mType),
             unsigned(key.mGroup), unsigned(key.mInstance));
    return false;
}

cKRResKey ItemKey(cINQPartSkin* skin) {
    cKRResKey key;
    skin->GetPartItem()->GetKey(&key);
    return key;
}

}  // namespace nNQCharacterSelection

namespace nNQCharacterMerge {

// The seven bits from skin to fitness add up to 0x7f, the set HasAllAspects asks for; stage,
// gender and species lie above it and are not needed for completeness.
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
using namespace nNQPartSlots;
// The naked lists a skin colour carries, in the order they are taken over.
constexpr uint32_t kSkinSlots[] = {kFull, kBottom, kTop, kHair, kBody, kSixth};
constexpr uint32_t kAllSlotBits[] = {kHair, kBody, kTop, kFull, kBottom, kSixth};
constexpr char kDefaultSkinTone[] = "00000002-0000-0000-0000-000000000000";
// Categories to walk when no catalog tells them: the eleven outfit bits.
constexpr uint32_t kLastCategoryBit = 0x400;
using nNQCharacterSelection::ByteSlot;

// An empty list counts as having nothing to offer, so the merges that test this keep the
// description's own parts instead of replacing them with an empty list.
bool HasKeys(const std::vector<cKRResKey>* list) { return list && !list->empty(); }

}  // namespace nNQCharacterMerge

// Tests only that a list is stored; one without keys also gives true.
bool cNQCharacterSelection::HasPartList(uint32_t category, uint32_t slot, bool byteForm) const {
    return mRecord.FindPartList(byteForm ? nNQCharacterSelection::ByteSlot(slot) : slot, category) != nullptr;
}

// Tries the slot's own list, then the plain list of the slot's fallback category, then the
// catalog's default part. The result can be true with nothing added to out, since a stored empty
// list counts as found. fromFallback is also set when a default part was used.
bool cNQCharacterSelection::GetSlotParts(uint32_t category, uint32_t slot, bool append, std::vector<cKRResKey>& out,
                                       bool* fromFallback) {
    if (!append) out.clear();
    bool fallback = false;
    bool found = false;
    bool useDefault = false;
    std::vector<cKRResKey> copy;
    const std::vector<cKRResKey>* list = nullptr;
    // The byte list hides the plain one as soon as it exists, even when empty. Except for the
    // body, this choice is final: if its parts turn out to be missing, the plain list is not tried
    // and the default part is sought.
    if (mRecord.GetPreferByteLists()) list = mRecord.FindPartList(nNQCharacterSelection::ByteSlot(slot), category);
    if (!list) list = mRecord.FindPartList(slot, category);
    // A body list stands only when its parts are there: the body carries the face.
    if (list && slot == nNQCharacterSelection::kBody && !ArePartsAvailable(*list)) list = nullptr;
    if (list) {
        copy = *list;
        // A body list that reaches this point has already passed the availability check above, so
        // it isn't loaded and checked a second time.
        found = slot == nNQCharacterSelection::kBody || ArePartsAvailable(copy);
        useDefault = !found;
    } else {
        // Only the plain slot form is looked up in the fallback category. A fallback category of 0
        // means the slot has none, which is how the sixth slot starts out.
        const uint32_t fallbackCategory = mRecord.GetFallbackCategory(slot);
        const std::vector<cKRResKey>* other = fallbackCategory ? mRecord.FindPartList(slot, fallbackCategory) : nullptr;
        if (other) {
            copy = *other;
            fallback = true;
            found = ArePartsAvailable(copy);
            useDefault = !found;
        } else {
            // The default-part flag matters only when no list exists at all. A list with missing
            // parts asks for the default part whatever the flag says.
            useDefault = mRecord.WantsDefaultPart(slot);
        }
    }
    if (useDefault) {
        // Clears the keys of the list that failed, so that none of them reach out beside the
        // default part.
        copy.clear();
        found = FindDefaultPart(category, slot, copy, append);
        // Overwrites the earlier value: a default part is reported as a fallback, and if there is
        // none, the fallback list that failed no longer counts as one.
        fallback = found;
    }
    if (found && !copy.empty()) out.insert(out.end(), copy.begin(), copy.end());
    if (fromFallback) *fromFallback = fallback;
    return found;
}

// Looks for a skin flagged as default that fits the record's age, gender, species and colours. For
// the hair slot this can change the record's hair colour, so a lookup through GetSlotParts may
// modify the description.
bool cNQCharacterSelection::FindDefaultPart(uint32_t category, uint32_t slot, std::vector<cKRResKey>& out,
                                            bool append) {
    using namespace nNQCharacterSelection;
    if (!append) out.clear();
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return false;
    std::vector<cINQPartSkin*> skins;
    // Reads the record's fields afresh on each call, which is why the second search for hair sees
    // the colour set just before it.
    auto search = [&] {
        catalog->FindSkins(skins, mRecord.GetAge(), mRecord.GetGender(), &mRecord.GetSkinColor(),
                           &mRecord.GetHairColor(), mRecord.GetSpecies(), uint8_t(slot), uint16_t(category), nullptr);
    };
    search();
    cINQPartSkin* chosen = FirstFlagged(skins, kDefaultPartFlag);
    if (!chosen && slot == kHair) {
        const cNQGUID defaultTone = GUIDFromString(mRecord.GetAge() == kElderStage ? kElderHairTone : kDefaultHairTone);
        // When the record already has the default tone, a second search would ask the same
        // question, so it is skipped. Otherwise the new tone stays in the record even if that
        // search finds no default part.
        if (mRecord.GetHairColor() != defaultTone) {
            mRecord.SetHairColor(defaultTone);
            search();
            chosen = FirstFlagged(skins, kDefaultPartFlag);
        }
    } else if (!chosen && slot == kBody && !skins.empty()) {
        // For the body any matching skin is better than none, so the first one stands in when none
        // is flagged as default.
        chosen = skins.front();
    }
    if (!chosen) return false;
    out.push_back(ItemKey(chosen));
    return true;
}

// All or nothing: the first key whose item, resource, shape or override is missing is logged and
// fails the whole list. An empty list passes.
bool cNQCharacterSelection::ArePartsAvailable(const std::vector<cKRResKey>& keys) const {
    using nNQCharacterSelection::ReportMissing;
    for (const cKRResKey& key : keys) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        if (!skin) return ReportMissing(key, "item", key);
        if (!NQCharacterResourceExists(skin->GetResourceKey()))
            return ReportMissing(key, "resource", skin->GetResourceKey());
        const cKRResKey shape = skin->GetShapeKey();
        // A default-constructed shape key means the skin names no shape, which is not an error;
        // only a named shape has to exist.
        if (shape != cKRResKey() && !NQCharacterResourceExists(shape)) return ReportMissing(key, "shape", shape);
        tNQPartOverrides overrides;
        skin->GetOverrides(overrides);
        for (cINQPartOverride* entry : overrides)
            if (!NQCharacterResourceExists(entry->GetResourceKey()))
                return ReportMissing(key, "override", entry->GetResourceKey());
    }
    return true;
}

// The catalog narrows by age, gender, tones, slot and category; the family is compared here, and
// the first match wins. Null when there is no catalog or no match.
cINQPartSkin* cNQCharacterSelection::FindPartWithTone(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                    const cNQGUID* hairTone, const cNQGUID& family, uint32_t slot,
                                                    uint32_t category) const {
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return nullptr;
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(category), nullptr);
    for (cINQPartSkin* skin : skins)
        if (*skin->GetFamily() == family) return skin;
    return nullptr;
}

// Takes the first skin of the category without the not-usable flag. Failing that, it takes the
// first skin of the naked category, this time without looking at the flags, so callers can get a
// part that has the flag set.
cINQPartSkin* cNQCharacterSelection::FindUsablePart(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                  const cNQGUID* hairTone, uint32_t slot, uint32_t category) const {
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return nullptr;
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(category), nullptr);
    for (cINQPartSkin* skin : skins) {
        const uint32_t flags = skin->GetPartItem()->GetFlags();
        if (flags == 0 || !(flags & nNQCharacterSelection::kNotUsableFlag)) return skin;
    }
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(catalog->GetNakedCategory()),
                       nullptr);
    return skins.empty() ? nullptr : skins.front();
}

// Rebuilds the plain naked lists of five slots from the catalog, each with at most one part; the
// sixth slot is not touched. The searches use the record's stage, gender, species and colours, so
// these must be set beforehand. Without a catalog the existing lists stay.
void cNQCharacterSelection::PickDefaultParts() {
    using namespace nNQCharacterSelection;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return;
    const uint32_t naked = catalog->GetNakedCategory();
    // Stage 0x40 is searched as 0x08; only the search uses the substitute, the record's own age is
    // unchanged.
    const uint8_t stage = mRecord.GetAge() == kYoungAdultStage ? kAdultStage : mRecord.GetAge();
    std::vector<cINQPartSkin*> skins;
    for (uint32_t slot : kDefaultPickOrder) {
        // Dropped before the search, so a slot for which the catalog has nothing ends up without a
        // list instead of keeping parts chosen for an earlier state.
        mRecord.DropList(slot, naked);
        catalog->FindSkins(skins, stage, mRecord.GetGender(), &mRecord.GetSkinColor(), &mRecord.GetHairColor(),
                           mRecord.GetSpecies(), uint8_t(slot), uint16_t(naked), nullptr);
        cINQPartSkin* chosen = nullptr;
        // Preference runs from the record's own fitness to fitness 0 to whatever comes first. With
        // record fitness 2, skins of fitness 3, 0, 2 give the third, and skins of fitness 3, 0
        // give the second.
        for (cINQPartSkin* skin : skins)
            if (!chosen && skin->GetFitness() == mRecord.GetFitness()) chosen = skin;
        for (cINQPartSkin* skin : skins)
            if (!chosen && skin->GetFitness() == 0) chosen = skin;
        if (!chosen && !skins.empty()) chosen = skins.front();
        if (chosen) mRecord.AppendToList(slot, naked, ItemKey(chosen));
    }
}

// Makes this list equal to the other's, absence included: a list the other lacks is removed here.
// The slot part must already be in list-key form, so callers apply ByteSlot themselves for byte
// lists.
void cNQCharacterSelection::CopyListFrom(cINQCharacterBuilder& other, uint32_t slotPart, uint32_t category) {
    const std::vector<cKRResKey>* list = other.FindPartList(slotPart, category);
    if (list)
        mRecord.StoreList(slotPart, category, *list);
    else
        mRecord.DropList(slotPart, category);
}

// The order of the steps matters. Species, stage, gender, fitness and hair colour are taken first
// because MergeSkin and MergeHair search the catalog with the record's values, and must search for
// the merged character, not the former one.
void cNQCharacterSelection::MergeFrom(cINQCharacterBuilder& other) {
    using namespace nNQCharacterMerge;
    auto catalog = NQCharacterPartCatalog();
    std::vector<uint32_t> categories;
    uint32_t naked = 0x80;
    if (catalog) {
        categories = catalog->GetCategoryBits();
        naked = catalog->GetNakedCategory();
    } else {
        for (uint32_t bit = 1; bit <= kLastCategoryBit; bit <<= 1) categories.push_back(bit);
    }
    // Kept because the valid parts are replaced by the other's during the merge and joined only at
    // the end: 0x03 before and a mask of 0x24 give 0x27.
    const uint16_t before = mRecord.GetValidParts();
    const uint16_t mask = other.GetValidParts();
    mRecord.SetValidParts(mask);
    mRecord.SetActiveCategory(other.GetActiveCategory());
    if (mask & kAspectSpecies) mRecord.SetSpecies(other.GetSpecies());
    if (mask & kAspectStage) {
        // Skeleton and stretch are copied along with the age instead of being derived by
        // ChooseSkeleton, so values set by hand in the other description survive.
        mRecord.SetAge(other.GetAge());
        mRecord.SetSkeletonKey(*other.GetSkeletonKey());
        mRecord.SetStretch(other.GetStretch());
    }
    if (mask & kAspectGender) mRecord.SetGender(other.GetGender());
    if (mask & kAspectFitness) mRecord.SetFitness(other.GetFitness());
    if (mask & kAspectHairColour) mRecord.SetHairColor(*other.GetHairColor());
    if (mask & kAspectSkin) MergeSkin(other);
    if (mask & kAspectEyes) {
        mRecord.SetEyeColor(*other.GetEyeColor());
        for (uint32_t category : categories)
            if (category != naked) CopyListFrom(other, kSixth, category);
    }
    // Unlike the sixth slot above, a body list that is absent or empty in the other description
    // leaves this one's body in place.
    if (mask & kAspectBody) {
        for (uint32_t category : categories)
            if (category != naked && HasKeys(other.FindPartList(kBody, category)))
                CopyListFrom(other, kBody, category);
    }
    if (mask & kAspectHair) MergeHair(other, categories, naked);
    if (mask & kAspectClothing) MergeClothing(other, categories, naked);
    // The creator has to come before the product, since SetProductValue stores 0 whenever the
    // record's creator is not null. In the reverse order the product would be judged by the old
    // creator.
    mRecord.SetCreatorId(*other.GetCreatorId());
    mRecord.SetProductValue(other.GetProduct());
    // Goes one bit at a time because GetFallbackCategory answers only for the lowest bit set,
    // while each slot may have its own category.
    for (uint32_t slot : kAllSlotBits) {
        mRecord.SetFallbackCategory(slot, int32_t(other.GetFallbackCategory(slot)));
        mRecord.SetWantsDefaultPart(slot, other.WantsDefaultPart(slot));
    }
    mRecord.SetValidParts(uint16_t(before | mask));
}

// Takes over the other's skin colour with its naked lists only if the catalog offers that tone for
// the record's age, gender and species. Otherwise the default tone is set and the naked parts are
// picked anew.
void cNQCharacterSelection::MergeSkin(cINQCharacterBuilder& other) {
    using namespace nNQCharacterMerge;
    auto catalog = NQCharacterPartCatalog();
    const uint32_t naked = catalog ? catalog->GetNakedCategory() : 0x80;
    bool known = false;
    if (catalog) {
        std::vector<cINQPartSkinTone*> tones;
        catalog->FindSkinTones(tones, mRecord.GetAge(), mRecord.GetGender(), mRecord.GetSpecies(), 0, nullptr);
        for (cINQPartSkinTone* tone : tones) known = known || *tone->GetFamily() == *other.GetSkinColor();
    }
    if (known) {
        mRecord.SetSkinColor(*other.GetSkinColor());
        for (uint32_t slot : kSkinSlots) CopyListFrom(other, slot, naked);
        return;
    }
    // Must be set before PickDefaultParts, which searches by the record's skin colour.
    mRecord.SetSkinColor(GUIDFromString(kDefaultSkinTone));
    for (uint32_t slot : kSkinSlots) mRecord.DropList(slot, naked);
    PickDefaultParts();
}

// Byte lists are copied as they are, while plain lists are converted key by key to the record's
// hair colour, which MergeFrom has already merged if the mask names it.
void cNQCharacterSelection::MergeHair(cINQCharacterBuilder& other, const std::vector<uint32_t>& categories,
                                    uint32_t naked) {
    using namespace nNQCharacterMerge;
    for (uint32_t category : categories) {
        CopyListFrom(other, ByteSlot(kHair), category);
        if (category == naked) continue;
        const std::vector<cKRResKey>* list = other.FindPartList(kHair, category);
        if (!list) continue;
        std::vector<cKRResKey> keys;
        for (const cKRResKey& key : *list) {
            // The original key stays when the skin can't be loaded, has a null tone, already has
            // the right colour, or has no counterpart of its family in that colour. No entry is
            // lost in the conversion.
            cKRResKey chosen = key;
            auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
            if (skin && !skin->GetHairTone()->IsNull() && *skin->GetHairTone() != mRecord.GetHairColor()) {
                // The same hair in this description's colour, when the catalog has it.
                cINQPartSkin* toned = FindPartWithTone(mRecord.GetAge(), mRecord.GetGender(), nullptr,
                                                       &mRecord.GetHairColor(), *skin->GetFamily(), kHair, category);
                if (toned) toned->GetPartItem()->GetKey(&chosen);
            }
            keys.push_back(chosen);
        }
        if (!keys.empty()) mRecord.StoreList(kHair, category, keys);
    }
}

// Keeps a full-body part from standing beside a top or bottom in the plain lists it takes over: a
// top or bottom drops the full body, and a full body drops both.
void cNQCharacterSelection::MergeClothing(cINQCharacterBuilder& other, const std::vector<uint32_t>& categories,
                                        uint32_t naked) {
    using namespace nNQCharacterMerge;
    for (uint32_t category : categories) {
        for (uint32_t slot : {kTop, kBottom, kFull}) CopyListFrom(other, ByteSlot(slot), category);
        if (category == naked) continue;
        auto drop = [&](uint32_t slot) { mRecord.DropList(slot, category); };
        // Only the top and full body give way here, so if the other has just a top, this
        // description's own bottom remains.
        if (HasKeys(other.FindPartList(kTop, category))) {
            drop(kTop);
            drop(kFull);
            CopyListFrom(other, kTop, category);
        }
        if (HasKeys(other.FindPartList(kBottom, category))) {
            drop(kBottom);
            drop(kFull);
            CopyListFrom(other, kBottom, category);
        }
        // Checked last, so it wins: if the other has both a top and a full body, the top copied
        // above is dropped again.
        if (HasKeys(other.FindPartList(kFull, category))) {
            drop(kTop);
            drop(kBottom);
            CopyListFrom(other, kFull, category);
        }
    }
}
