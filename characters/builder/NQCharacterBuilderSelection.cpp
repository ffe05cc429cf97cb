// Part selection: how a slot of a description resolves to catalog parts, with the
// fallback category's list and the catalog's default parts standing in.
#include "characters/builder/NQCharacterBuilder.h"

#include "characters/builder/NQCharacterServices.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"

namespace nNQCharacterSelection {

constexpr uint32_t kHairSlot = 0x01;
constexpr uint32_t kBodySlot = 0x02;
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

// Moves the slot's low eight bits up by eight to build its byte form: 0x02 becomes 0x200, which
// cannot meet the plain slots below 0x100.
uint32_t ByteSlot(uint32_t slot) { return (slot & 0xff) << 8; }

cINQPartSkin* FirstFlagged(const std::vector<cINQPartSkin*>& skins, uint32_t flag) {
    for (cINQPartSkin* skin : skins)
        if (skin->GetPartItem()->GetFlags() & flag) return skin;
    return nullptr;
}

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

bool cNQCharacterBuilder::HasPartList(uint32_t category, uint32_t slot, bool byteForm) {
    return FindPartList(byteForm ? nNQCharacterSelection::ByteSlot(slot) : slot, category) != nullptr;
}

// Tries the category's own list, then the fallback category's, then the catalog's default part,
// and adds to out only once a source has succeeded. An empty stored list succeeds without adding
// parts.
bool cNQCharacterBuilder::GetSlotParts(uint32_t category, uint32_t slot, bool append, std::vector<cKRResKey>& out,
                                       bool* fromFallback) {
    if (!append) out.clear();
    bool fallback = false;
    bool found = false;
    bool useDefault = false;
    std::vector<cKRResKey> copy;
    const std::vector<cKRResKey>* list = nullptr;
    // With mPreferByteLists set, slot 0x02 is looked up as 0x200 first, and as 0x02 only when no
    // such list exists.
    if (mPreferByteLists) list = FindPartList(nNQCharacterSelection::ByteSlot(slot), category);
    if (!list) list = FindPartList(slot, category);
    // A body list stands only when its parts are there: the body carries the face.
    if (list && slot == nNQCharacterSelection::kBodySlot && !ArePartsAvailable(*list)) list = nullptr;
    if (list) {
        copy = *list;
        // The body list was checked above and is not loaded again. For another slot, missing parts
        // lead straight to the default part, without a look at the fallback category.
        found = slot == nNQCharacterSelection::kBodySlot || ArePartsAvailable(copy);
        useDefault = !found;
    } else {
        // Category 0 means the slot has no fallback. The lookup here uses the plain slot, even
        // when byte lists are preferred.
        const uint32_t fallbackCategory = GetFallbackCategory(slot);
        const std::vector<cKRResKey>* other = fallbackCategory ? FindPartList(slot, fallbackCategory) : nullptr;
        if (other) {
            copy = *other;
            fallback = true;
            found = ArePartsAvailable(copy);
            useDefault = !found;
        } else {
            useDefault = WantsDefaultPart(slot);
        }
    }
    if (useDefault) {
        copy.clear();
        found = FindDefaultPart(category, slot, copy, append);
        fallback = found;
    }
    if (found && !copy.empty()) out.insert(out.end(), copy.begin(), copy.end());
    if (fromFallback) *fromFallback = fallback;
    return found;
}

// Adds at most one key to out: that of the first catalog skin carrying the default flag. Hair and
// body get a second chance when no skin carries it.
bool cNQCharacterBuilder::FindDefaultPart(uint32_t category, uint32_t slot, std::vector<cKRResKey>& out, bool append) {
    using namespace nNQCharacterSelection;
    if (!append) out.clear();
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return false;
    std::vector<cINQPartSkin*> skins;
    auto search = [&] {
        catalog->FindSkins(skins, mAge, mGender, &mSkinColor, &mHairColor, mSpecies, uint8_t(slot), uint16_t(category),
                           nullptr);
    };
    search();
    cINQPartSkin* chosen = FirstFlagged(skins, kDefaultPartFlag);
    if (!chosen && slot == kHairSlot) {
        // Hair is searched again under a stock tone, which depends on whether the age is 0x10. If
        // mHairColor already equals that tone, the search would only repeat itself.
        const cNQGUID defaultTone = GUIDFromString(mAge == kElderStage ? kElderHairTone : kDefaultHairTone);
        if (mHairColor != defaultTone) {
            // The search reads mHairColor by address, so the change must come first. It stays in
            // the builder after the return, even when the second search finds nothing.
            mHairColor = defaultTone;
            search();
            chosen = FirstFlagged(skins, kDefaultPartFlag);
        }
    } else if (!chosen && slot == kBodySlot && !skins.empty()) {
        // A body takes the first skin found even without the flag; other slots do not.
        chosen = skins.front();
    }
    if (!chosen) return false;
    out.push_back(ItemKey(chosen));
    return true;
}

// Stops at the first part that lacks something, checking item, resource, shape and overrides in
// that order. An empty list counts as available.
bool cNQCharacterBuilder::ArePartsAvailable(const std::vector<cKRResKey>& keys) {
    using nNQCharacterSelection::ReportMissing;
    for (const cKRResKey& key : keys) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        if (!skin) return ReportMissing(key, "item", key);
        if (!NQCharacterResourceExists(skin->GetResourceKey()))
            return ReportMissing(key, "resource", skin->GetResourceKey());
        const cKRResKey shape = skin->GetShapeKey();
        // A default key means the skin names no shape, which is no failure.
        if (shape != cKRResKey() && !NQCharacterResourceExists(shape)) return ReportMissing(key, "shape", shape);
        tNQPartOverrides overrides;
        skin->GetOverrides(overrides);
        for (cINQPartOverride* entry : overrides)
            if (!NQCharacterResourceExists(entry->GetResourceKey()))
                return ReportMissing(key, "override", entry->GetResourceKey());
    }
    return true;
}

cINQPartSkin* cNQCharacterBuilder::FindPartWithTone(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                    const cNQGUID* hairTone, const cNQGUID& family, uint32_t slot,
                                                    uint32_t category) {
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return nullptr;
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(category), nullptr);
    for (cINQPartSkin* skin : skins)
        if (*skin->GetFamily() == family) return skin;
    return nullptr;
}

cINQPartSkin* cNQCharacterBuilder::FindUsablePart(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                  const cNQGUID* hairTone, uint32_t slot, uint32_t category) {
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return nullptr;
    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(category), nullptr);
    for (cINQPartSkin* skin : skins) {
        const uint32_t flags = skin->GetPartItem()->GetFlags();
        // Bit 0x01 alone decides: flags 0x04 pass, 0x05 do not.
        if (flags == 0 || !(flags & nNQCharacterSelection::kNotUsableFlag)) return skin;
    }
    // With no usable part in the category, the naked category is searched, and the first skin in
    // the result is taken whatever its flags.
    catalog->FindSkins(skins, age, gender, skinTone, hairTone, 0, uint8_t(slot), uint16_t(catalog->GetNakedCategory()),
                       nullptr);
    return skins.empty() ? nullptr : skins.front();
}

// Rebuilds the naked category's lists for five slots, with at most one part each; slot 0x20 is
// left alone. Without a catalog the old lists stay.
void cNQCharacterBuilder::PickDefaultParts() {
    using namespace nNQCharacterSelection;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return;
    const uint32_t naked = catalog->GetNakedCategory();
    // Young adults are searched as adults: 0x40 becomes 0x08.
    const uint8_t stage = mAge == kYoungAdultStage ? kAdultStage : mAge;
    std::vector<cINQPartSkin*> skins;
    for (uint32_t slot : kDefaultPickOrder) {
        // The key holds the category in its upper half and the slot in its lower: category 0x0001
        // with slot 0x02 gives 0x00010002. Erasing first leaves the slot without a list when no
        // skin is found.
        mPartLists.erase(((naked & 0xffff) << 16) | slot);
        catalog->FindSkins(skins, stage, mGender, &mSkinColor, &mHairColor, mSpecies, uint8_t(slot),
                           uint16_t(naked), nullptr);
        cINQPartSkin* chosen = nullptr;
        // An exact fitness match wins, then fitness 0, then the first skin found. The test of
        // chosen keeps the earliest match of each pass.
        for (cINQPartSkin* skin : skins)
            if (!chosen && skin->GetFitness() == mFitness) chosen = skin;
        for (cINQPartSkin* skin : skins)
            if (!chosen && skin->GetFitness() == 0) chosen = skin;
        if (!chosen && !skins.empty()) chosen = skins.front();
        if (chosen) mPartLists[((naked & 0xffff) << 16) | slot].push_back(ItemKey(chosen));
    }
}
