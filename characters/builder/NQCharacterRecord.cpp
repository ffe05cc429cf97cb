#include "characters/builder/NQCharacterRecord.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "characters/builder/NQCharacterServices.h"
#include "content/INQPackageMetadata.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRNumberText.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <string>

// The description's record: its properties, written and read in the order of the
// record's layout. Part lists are "listcnt" lists, list i being "ls<i>" (its number of
// keys as decimal text), "lk<i>" (its list key, decimal text) and "le<i>_<j>" (an index
// into the key list, or in records without one the text "type:group:instance" in hex).

namespace {

constexpr uint32_t kNakedCategory = 128;
constexpr uint16_t kUnknownProduct = 0xffff;
// Aspects of a description (bits of the valid parts) that a complete one has.
constexpr uint16_t kCompleteAspects = 0x7f;
constexpr uint32_t kTeen = 0x04, kToddler = 0x01, kChild = 0x02, kBaby = 0x20;
constexpr float kTeenStretch = 0.94f;

// A list key: the category above, the slot (in one of its two forms) below.
uint32_t ListKey(uint32_t category, uint32_t slotPart) { return ((category & 0xffff) << 16) | (slotPart & 0xffff); }
uint32_t ByteSlot(uint32_t slot) { return (slot & 0xff) << 8; }

// The part catalog's category mask (16 bits) and its category bits. The bits are asked
// first: that builds the catalog's index, before which its mask is still 0.
bool CatalogCategories(uint32_t& mask, std::vector<uint32_t>& categories) {
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return false;
    categories = catalog->GetCategoryBits();
    mask = catalog->GetAllCategoriesMask() & 0xffff;
    return true;
}

const char* SkeletonName(uint32_t age) {
    switch (age) {
    case kToddler: return "puskel";
    case kChild: return "cuskel";
    case kBaby: return "buskel";
    default: return "auskel";
    }
}


// 8-bit descriptions wrote all their aspects as 255.
constexpr uint32_t kAllAspectsOfOldRecords = 255;
constexpr uint16_t kAllAspects = 0xffff;

// The names of a list's properties: "ls<i>", "lk<i>" and "le<i>_<j>".
cNQPropertyName ListName(const char* word, uint32_t i) { return cNQPropertyName(word, i, ""); }
cNQPropertyName EntryName(uint32_t i, uint32_t j) {
    return cNQPropertyName(cNQPropertyName("le", i, "_").c_str(), j, "");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The decimal number at the start of a text as the runtime's unsigned conversion reads it
// (blanks, a sign, digits; a minus negates; too large a number gives the largest), in the
// C locale whatever the program shows.
uint32_t DecimalUint32(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return negative ? uint32_t(0 - uint32_t(value)) : uint32_t(value);
}

// "T:G:I" in hexadecimal; without a ':' the whole text is the instance, without a second
// one the group is 0.
cKRResKey KeyOfText(const std::string& text) {
    const size_t first = text.find(':');
    if (first == std::string::npos) return cKRResKey(0, 0, KRHexToUint32(text.c_str()));
    const uint32_t type = KRHexToUint32(text.substr(0, first).c_str());
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return cKRResKey(type, 0, KRHexToUint32(text.c_str() + first + 1));
    return cKRResKey(type, KRHexToUint32(text.substr(first + 1, second - first - 1).c_str()),
                     KRHexToUint32(text.c_str() + second + 1));
}

}  // namespace

void cNQCharacterRecord::SetProductValue(uint16_t product) {
    mProduct = mCreator.IsNull() ? product : uint16_t(0);
    mProductStale = false;
}

void cNQCharacterRecord::KeyChanged() {
    if (mProduct != 0) MarkProductStale();
}

uint16_t cNQCharacterRecord::GetProduct(const cKRResKey& key) {
    if (!mProductStale) return mProduct;
    uint16_t product = 0;
    if (mCreator.IsNull()) {
        product = kUnknownProduct;
        if (auto metadata = NQCharacterService<cINQPackageMetadata>(kNQPackageMetadataServiceID))
            metadata->FindRegistryForResource(key, product);
    }
    SetProductValue(product);
    return mProduct;
}

void cNQCharacterRecord::SetCreatorId(const cNQGUID& creator) {
    mCreator = creator;
    if (!creator.IsNull()) SetProductValue(0);
}

bool cNQCharacterRecord::HasAllAspects() const { return (mValidParts & kCompleteAspects) == kCompleteAspects; }

void cNQCharacterRecord::ChooseSkeleton() {
    mStretch = mAge == kTeen ? kTeenStretch : 1.0f;
    const std::string name = std::string(SkeletonName(mAge)) + "_cres";
    if (!SGResourceNameToKey(&mSkeleton, name.c_str(), 0, nullptr))
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("NQCharacterBuilder", 2, "skeleton name %s not understood\n", name.c_str());
}

const std::vector<cKRResKey>* cNQCharacterRecord::FindPartList(uint32_t slot, uint32_t category) const {
    auto found = mPartLists.find(ListKey(category, slot));
    return found == mPartLists.end() ? nullptr : &found->second;
}

uint32_t cNQCharacterRecord::GetFallbackCategory(uint32_t slotBit) const {
    if (slotBit == 0) return 0;
    const uint32_t index = uint32_t(std::countr_zero(slotBit));
    return index < kSlotCount ? mFallbackCategories[index] : 0;
}

uint32_t cNQCharacterRecord::SetFallbackCategory(uint32_t bits, int32_t category) {
    if (bits == 0) bits = kAllSlots;
    const uint32_t value = category == -1 ? kNakedCategory : uint32_t(category);
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (bits & (1u << i)) mFallbackCategories[i] = value;
    return value;
}

void cNQCharacterRecord::SetWantsDefaultPart(uint32_t bits, bool on) {
    if (bits == 0) bits = kAllSlots;
    bits &= kAllSlots;
    mDefaultParts = on ? (mDefaultParts | bits) : (mDefaultParts & ~bits);
}

void cNQCharacterRecord::StoreList(uint32_t slotPart, uint32_t category, const std::vector<cKRResKey>& keys) {
    mPartLists[ListKey(category, slotPart)] = keys;
}

void cNQCharacterRecord::DropList(uint32_t slotPart, uint32_t category) {
    mPartLists.erase(ListKey(category, slotPart));
}

void cNQCharacterRecord::AppendToList(uint32_t slotPart, uint32_t category, const cKRResKey& key) {
    mPartLists[ListKey(category, slotPart)].push_back(key);
}

void cNQCharacterRecord::AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) {
    AddToList(slot & 0xffff, category, key, false);
}

void cNQCharacterRecord::AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) {
    AddToList(ByteSlot(slot), category, key, true);
}

void cNQCharacterRecord::RemovePartList(uint32_t slot, uint32_t category) {
    RemoveList(slot & 0xffff, category, false);
}

void cNQCharacterRecord::RemovePartListByte(uint32_t slot, uint32_t category) {
    RemoveList(ByteSlot(slot), category, true);
}

void cNQCharacterRecord::AddToList(uint32_t slotPart, uint32_t category, const cKRResKey& key, bool byteSlot) {
    uint32_t mask = 0;
    std::vector<uint32_t> categories;
    if (!CatalogCategories(mask, categories)) return;
    const uint32_t masked = category & mask;
    if (std::find(categories.begin(), categories.end(), masked) != categories.end()) {
        mPartLists[ListKey(masked, slotPart)].push_back(key);
        return;
    }
    // The slot goes back in the form the public operation takes.
    const uint32_t slot = byteSlot ? slotPart >> 8 : slotPart;
    for (uint32_t each : categories) {
        if (!(each & masked)) continue;
        if (byteSlot)
            AddPartByte(slot, each, key);
        else
            AddPart(slot, each, key);
    }
}

void cNQCharacterRecord::RemoveList(uint32_t slotPart, uint32_t category, bool byteSlot) {
    uint32_t mask = 0;
    std::vector<uint32_t> categories;
    if (!CatalogCategories(mask, categories)) return;
    const uint32_t masked = category & mask;
    if (std::find(categories.begin(), categories.end(), masked) != categories.end()) {
        mPartLists.erase(ListKey(masked, slotPart));
        return;
    }
    const uint32_t slot = byteSlot ? slotPart >> 8 : slotPart;
    for (uint32_t each : categories) {
        if (!(each & masked)) continue;
        if (byteSlot)
            RemovePartListByte(slot, each);
        else
            RemovePartList(slot, each);
    }
}


void cNQCharacterRecord::Write(cIKRPropertySet& set, cKRResKeyList* keys, const cKRResKey& ownKey) {
    NQWriteUint32(set, "product", GetProduct(ownKey));
    NQWriteUint32(set, "age", mAge);
    NQWriteUint32(set, "gender", mGender);
    NQWriteUint32(set, "species", mSpecies);
    NQWriteFloat32(set, "stretch", mStretch);
    NQWriteGUID(set, "skincolor", mSkinColor);
    NQWriteGUID(set, "haircolor", mHairColor);
    NQWriteGUID(set, "eyecolor", mEyeColor);
    NQWriteUint32(set, "skeletonkeyidx", FindOrAddResourceKey(mSkeleton, keys));
    NQWriteUint32(set, "fitness", mFitness);
    NQWriteUint32(set, "validparts", mValidParts);
    NQWriteUint32(set, "activecat", mActiveCategory);
    NQWriteUint32(set, "listcnt", uint32_t(mPartLists.size()));
    uint32_t i = 0;
    for (const auto& [listKey, list] : mPartLists) {
        NQWriteString(set, ListName("ls", i).c_str(), std::to_string(list.size()));
        NQWriteString(set, ListName("lk", i).c_str(), std::to_string(listKey));
        for (uint32_t j = 0; j < list.size(); ++j)
            NQWriteUint32(set, EntryName(i, j).c_str(), FindOrAddResourceKey(list[j], keys));
        ++i;
    }
    NQWriteGUID(set, "creatorid", mCreator);
}

void cNQCharacterRecord::Read(cIKRPropertySet& set, cKRResKeyList* keys) {
    uint32_t value = 0;
    if (NQReadUint32(set, "product", value)) SetProductValue(uint16_t(value));
    if (NQReadUint32(set, "age", value)) mAge = uint8_t(value);
    if (NQReadUint32(set, "gender", value)) mGender = uint8_t(value);
    if (NQReadUint32(set, "species", value)) mSpecies = uint8_t(value);
    NQReadFloat32(set, "stretch", mStretch);
    NQReadUint32(set, "fitness", mFitness);
    if (NQReadUint32(set, "validparts", value))
        mValidParts = value == kAllAspectsOfOldRecords ? kAllAspects : uint16_t(value);
    cNQGUID color = mSkinColor;
    NQReadGUID(set, "skincolor", color);
    SetSkinColor(color);
    color = mHairColor;
    NQReadGUID(set, "haircolor", color);
    SetHairColor(color);
    color = mEyeColor;
    NQReadGUID(set, "eyecolor", color);
    SetEyeColor(color);
    // Older descriptions name the skeleton (and their parts) directly, without a key list.
    if (NQReadUint32(set, "skeltype", value)) {
        mSkeleton.mType = value;
        keys = nullptr;
    }
    if (NQReadUint32(set, "skelgroup", value)) mSkeleton.mGroup = value;
    if (NQReadUint32(set, "skelinst", value)) mSkeleton.mInstance = value;
    if (keys && NQReadUint32(set, "skeletonkeyidx", value) && value < keys->size()) mSkeleton = (*keys)[value];
    if (NQReadUint32(set, "activecat", value)) mActiveCategory = uint16_t(value);
    ReadPartLists(set, keys);
    cNQGUID creator;
    if (NQReadGUID(set, "creatorid", creator)) SetCreatorId(creator);
}

void cNQCharacterRecord::ReadPartLists(cIKRPropertySet& set, const cKRResKeyList* keys) {
    uint32_t count = 0;
    if (!NQReadUint32(set, "listcnt", count)) return;
    // Counts come from the record: each list and each key has a property of its own.
    const uint32_t properties = set.Count();
    count = std::min(count, properties);
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!NQReadString(set, ListName("lk", i).c_str(), text)) continue;
        const uint32_t listKey = DecimalUint32(text);
        uint32_t size = 0;
        if (NQReadString(set, ListName("ls", i).c_str(), text)) size = std::min(DecimalUint32(text), properties);
        std::vector<cKRResKey> list;
        for (uint32_t j = 0; j < size; ++j) {
            const cNQPropertyName name = EntryName(i, j);
            uint32_t index = 0;
            if (keys) {
                // An index outside the key list is damaged: the entry is left out.
                if (NQReadUint32(set, name.c_str(), index) && index < keys->size()) list.push_back((*keys)[index]);
            } else if (NQReadString(set, name.c_str(), text)) {
                list.push_back(KeyOfText(text));
            }
        }
        mPartLists[listKey] = std::move(list);
    }
}
