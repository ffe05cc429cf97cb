#include "characters/builder/NQCharacterBuilder.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "platform/Clock.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kNakedCategory = 128;
constexpr uint32_t kSixthSlot = 0x20;
constexpr uint16_t kUnknownProduct = 0xffff;
// Aspects of a description (bits of the valid parts) that a complete one has.
constexpr uint16_t kAllAspects = 0x7f;

// The random sequence's start: the monotonic clock, steered off the value that would make
// the generator mix in the process clock instead.
uint32_t MonotonicSeed() {
    const uint32_t value = uint32_t(platform::MonotonicMilliseconds());
    return value == cKRRandom::kSeedFromClock ? 0 : value;
}

// A list key: the category above, the slot (in one of its two forms) below.
uint32_t ListKey(uint32_t category, uint32_t slotPart) { return ((category & 0xffff) << 16) | (slotPart & 0xffff); }
uint32_t ByteSlot(uint32_t slot) { return (slot & 0xff) << 8; }

// A framework service's interface, with a reference; null when it is not running.
template <class Interface>
cKRAutoRef<Interface> Service(uint32_t serviceId) {
    cKRAutoRef<Interface> service;
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework) framework->GetSystemService(serviceId, Interface::kIID, service.ReceiveVoid());
    return service;
}

// The part catalog's category mask (16 bits) and its category bits. The bits are asked
// first: that builds the catalog's index, before which its mask is still 0.
bool CatalogCategories(uint32_t& mask, std::vector<uint32_t>& categories) {
    auto catalog = Service<cINQPartCatalog>(kNQPartCatalogServiceID);
    if (!catalog) return false;
    categories = catalog->GetCategoryBits();
    mask = catalog->GetAllCategoriesMask() & 0xffff;
    return true;
}

}  // namespace

cNQCharacterBuilder::cNQCharacterBuilder() {
    mRandom.Seed(MonotonicSeed());
    SetPackageGroup(kDefaultPackageGroup);
    SetFallbackCategory(0, -1);
    SetWantsDefaultPart(0, true);
    SetWantsDefaultPart(kSixthSlot, false);
    SetFallbackCategory(kSixthSlot, 0);
}

cIKRUnknown* cNQCharacterBuilder::Create() { return static_cast<cINQCharacterBuilder*>(new cNQCharacterBuilder); }

bool cNQCharacterBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == kSelfIID) {
        *out = this;
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQCharacterBuilder::kIID)
        return KRAnswerInterface<cINQCharacterBuilder>(this, out);
    return false;
}

bool cNQCharacterBuilder::SetKey(const cKRResKey& key) {
    cKRResKey current;
    if (*GetKey(&current) != key) {
        cNQCatalogItem::SetKey(key);
        if (mProduct != 0) MarkProductStale();
    }
    SetPackageGroup(key.mGroup ? key.mGroup : kDefaultPackageGroup);
    return true;
}

bool cNQCharacterBuilder::SetType(uint32_t type) {
    if (GetType() != type) {
        cNQCatalogItem::SetType(type);
        MarkProductStale();
    }
    return true;
}

bool cNQCharacterBuilder::SetGroup(uint32_t group) {
    if (GetGroup() != group) {
        cNQCatalogItem::SetGroup(group);
        if (mProduct != 0) MarkProductStale();
    }
    SetPackageGroup(group ? group : kDefaultPackageGroup);
    return true;
}

bool cNQCharacterBuilder::SetInstance(uint32_t instance) {
    if (GetInstance() != instance) {
        cNQCatalogItem::SetInstance(instance);
        if (mProduct != 0) MarkProductStale();
    }
    return true;
}

void cNQCharacterBuilder::SetProductValue(uint16_t product) {
    mProduct = mCreator.IsNull() ? product : uint16_t(0);
    mProductStale = false;
}

uint16_t cNQCharacterBuilder::GetProduct() {
    if (!mProductStale) return mProduct;
    uint16_t product = 0;
    if (mCreator.IsNull()) {
        product = kUnknownProduct;
        if (auto metadata = Service<cINQPackageMetadata>(kNQPackageMetadataServiceID)) {
            cKRResKey key;
            metadata->FindRegistryForResource(*GetKey(&key), product);
        }
    }
    SetProductValue(product);
    return mProduct;
}

void cNQCharacterBuilder::SetCreatorId(const cNQGUID& creator) {
    mCreator = creator;
    if (!creator.IsNull()) SetProductValue(0);
}

bool cNQCharacterBuilder::HasAllAspects() { return (mValidParts & kAllAspects) == kAllAspects; }

const std::vector<cKRResKey>* cNQCharacterBuilder::FindPartList(uint32_t slot, uint32_t category) {
    auto found = mPartLists.find(ListKey(category, slot));
    return found == mPartLists.end() ? nullptr : &found->second;
}

uint32_t cNQCharacterBuilder::GetFallbackCategory(uint32_t slotBit) {
    if (slotBit == 0) return 0;
    const uint32_t index = uint32_t(std::countr_zero(slotBit));
    return index < kSlotCount ? mFallbackCategories[index] : 0;
}

uint32_t cNQCharacterBuilder::SetFallbackCategory(uint32_t bits, int32_t category) {
    if (bits == 0) bits = kAllSlots;
    const uint32_t value = category == -1 ? kNakedCategory : uint32_t(category);
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (bits & (1u << i)) mFallbackCategories[i] = value;
    return value;
}

void cNQCharacterBuilder::SetWantsDefaultPart(uint32_t bits, bool on) {
    if (bits == 0) bits = kAllSlots;
    bits &= kAllSlots;
    mDefaultParts = on ? (mDefaultParts | bits) : (mDefaultParts & ~bits);
}

void cNQCharacterBuilder::AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) {
    AddToList(slot & 0xffff, category, key, false);
}

void cNQCharacterBuilder::AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) {
    AddToList(ByteSlot(slot), category, key, true);
}

void cNQCharacterBuilder::RemovePartList(uint32_t slot, uint32_t category) { RemoveList(slot & 0xffff, category, false); }

void cNQCharacterBuilder::RemovePartListByte(uint32_t slot, uint32_t category) {
    RemoveList(ByteSlot(slot), category, true);
}

void cNQCharacterBuilder::AddToList(uint32_t slotPart, uint32_t category, const cKRResKey& key, bool byteSlot) {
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

void cNQCharacterBuilder::RemoveList(uint32_t slotPart, uint32_t category, bool byteSlot) {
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
