/*
 * Moves the fields shared by all part kinds between an item, a property set and another item, and
 * answers interface queries. A kind class runs the base Write, Read or CopyFrom first and then
 * handles its own fields. Read keeps the record's version because the age bits are decoded by it,
 * and Write raises it to the written version. Product and creator are tied together: while the
 * creator is not null, the product is held at 0.
 */
#include "catalogs/parts/NQPartItem.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "framework/text/KRString.h"

namespace {

// The "type" word and resource type of kinds 0 to 9.
struct sKindEntry {
    const char* word;
    uint32_t type;
};
constexpr sKindEntry kKinds[] = {
    {"none", 0},
    {"skin", kNQPartSkinType},
    {"skintone", kNQPartSkinToneType},
    {"hairtone", kNQPartHairToneType},
    {"textureoverlay", kNQPartTextureOverlayType},
    {"meshoverlay", kNQPartMeshOverlayType},
    {"faceneutral", kNQPartFaceNeutralType},
    {"faceregion", kNQPartFaceRegionType},
    {"facearchetype", kNQPartFaceArchetypeType},
    {"facemodifier", kNQPartFaceModifierType},
};
// Kind codes index this array directly, so the entries must stay in code order with "none" first.
// The check notices a missing entry, not two that are swapped.
static_assert(std::size(kKinds) == kNQPartKindCount + 1);

bool IsKnownKind(int32_t kind) { return kind >= kNQPartKindNone && kind <= kNQPartKindCount; }

// Life stages of version-1 records: the two bits above 0x20 meant something else then,
// and records for both teen stages (0x04 and 0x08) also apply to young adults (0x40).
constexpr uint8_t kVersion1AgeMask = 0x3f;
constexpr uint8_t kVersion1TeenPair = 0x0c;
constexpr uint8_t kVersion1Teen = 0x08;
constexpr uint8_t kYoungAdult = 0x40;

// For version 1, 0x8c is cut to 0x0c, has both teen bits and becomes 0x4c, while 0x08 alone stays
// 0x08. Other versions lose only the top bit: 0xc8 becomes 0x48.
uint8_t AgeOfRecord(uint8_t age, int32_t version) {
    if (version != cNQPartItem::kOldestVersion) return age & cNQPartItem::kAgeMask;
    age &= kVersion1AgeMask;
    if ((age & kVersion1TeenPair) == kVersion1TeenPair) age |= kYoungAdult;
    return age;
}

}  // namespace

const char* cNQPartItem::KindWord(int32_t kind) { return IsKnownKind(kind) ? kKinds[kind].word : nullptr; }

uint32_t cNQPartItem::TypeOfKind(int32_t kind) { return IsKnownKind(kind) ? kKinds[kind].type : 0; }

bool cNQPartItem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // All three ids are answered through cINQPartItem, which gives one identity even to a kind
    // class with a second interface base.
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQPartItem::kIID)
        return KRAnswerInterface<cINQPartItem>(this, out);
    return QueryKind(iid, out);
}

void cNQPartItem::SetProduct(int32_t product) { mProduct = mCreator.IsNull() ? int16_t(product) : int16_t(0); }

void cNQPartItem::SetCreator(const cNQGUID& creator) {
    mCreator = creator;
    if (!mCreator.IsNull()) mProduct = 0;
}

// The base and the kind class both call this, each with its own code, and at most one of them
// matches. An item whose code was changed to that of another real kind gets no "type" at all.
void cNQPartItem::WriteOwnType(cIKRPropertySet& set, int32_t ownKind) {
    if (mPartType == ownKind) NQWriteString(set, "type", KindWord(ownKind));
}

// One teen bit is enough here, unlike in AgeOfRecord: 0x08 becomes 0x48. It has to run after the
// base Read has set version and age.
void cNQPartItem::ExtendVersion1TeenAge() {
    if (mVersion == kOldestVersion && (mAge & kVersion1Teen)) SetAge(mAge | kYoungAdult);
}

void cNQPartItem::Write(cIKRPropertySet& set, cKRResKeyList*) {
    WriteOwnType(set, kNQPartKindNone);
    // The item changes along with the record. If version 1 were kept, the next Read would mask an
    // age of 0x48 down to 0x08.
    SetVersion(kWrittenVersion);
    NQWriteUint32(set, "version", uint32_t(kWrittenVersion));
    // The 16-bit step stores a product of -1 as 65535, which SetProduct narrows back to -1 on
    // reading.
    NQWriteUint32(set, "product", uint16_t(mProduct));
    NQWriteUint32(set, "age", mAge);
    NQWriteUint32(set, "gender", mGender);
    NQWriteUint32(set, "species", mSpecies);
    NQWriteUint32(set, "flags", mFlags);
    NQWriteString(set, "name", mName);
    NQWriteGUID(set, "creator", mCreator);
    NQWriteFloat32(set, "genetic", mGenetic);
}

void cNQPartItem::Read(cIKRPropertySet& set, cKRResKeyList*, cIKRDBSegment*) {
    uint32_t value = 0;
    // Needed before "age" is decoded. A record without product, age, gender, species or creator
    // leaves that field as it was.
    mVersion = NQReadUint32(set, "version", value) ? int32_t(value) : kOldestVersion;
    if (NQReadUint32(set, "product", value)) SetProduct(int32_t(value));
    if (NQReadUint32(set, "age", value)) SetAge(AgeOfRecord(uint8_t(value), mVersion));
    if (NQReadUint32(set, "gender", value)) mGender = uint8_t(value);
    if (NQReadUint32(set, "species", value)) mSpecies = uint8_t(value);
    NQReadUint32(set, "flags", mFlags);
    NQReadFloat32(set, "genetic", mGenetic);
    NQReadString(set, "name", mName);
    cNQGUID creator;
    if (NQReadGUID(set, "creator", creator)) SetCreator(creator);
}

void cNQPartItem::CopyFrom(cINQPartItem* other) {
    if (!other || other == this) return;
    SetAge(other->GetAge());
    SetGender(other->GetGender());
    SetSpecies(other->GetSpecies());
    SetFlags(other->GetFlags());
    SetGenetic(other->GetGenetic());
    SetName(other->GetName());
    SetPartType(other->GetPartType());
    // The creator has to be copied before the product: with an old creator still in place,
    // SetProduct would store 0 and lose the source's product.
    SetCreator(*other->GetCreator());
    cKRResKey key;
    SetKey(*other->GetKey(&key));
    SetVersion(other->GetVersion());
    SetProduct(other->GetProduct());
}
