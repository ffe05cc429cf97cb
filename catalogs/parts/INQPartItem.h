#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

class cIKRDBSegment;
class cIKRPropertySet;

// Kind codes of character-part items (the "type" word of each is in NQPartItem.cpp).
enum eNQPartKind : int32_t {
    kNQPartKindNone = 0,
    kNQPartKindSkin = 1,
    kNQPartKindSkinTone = 2,
    kNQPartKindHairTone = 3,
    kNQPartKindTextureOverlay = 4,
    kNQPartKindMeshOverlay = 5,
    kNQPartKindFaceNeutral = 6,
    kNQPartKindFaceRegion = 7,
    kNQPartKindFaceArchetype = 8,
    kNQPartKindFaceModifier = 9,
};
inline constexpr int32_t kNQPartKindCount = 9;

// Resource type of each kind's records, which is also the class id of its class.
inline constexpr uint32_t kNQPartSkinType = 0xebcf3e27;
inline constexpr uint32_t kNQPartSkinToneType = 0x4c158081;
inline constexpr uint32_t kNQPartHairToneType = 0x8c1580b5;
inline constexpr uint32_t kNQPartTextureOverlayType = 0x2c1fd8a1;
inline constexpr uint32_t kNQPartMeshOverlayType = 0x0c1fe246;
inline constexpr uint32_t kNQPartFaceNeutralType = 0x6c93b566;
inline constexpr uint32_t kNQPartFaceRegionType = 0x8c93bf6c;
inline constexpr uint32_t kNQPartFaceArchetypeType = 0x8c93e35c;
inline constexpr uint32_t kNQPartFaceModifierType = 0x0c93e3de;

// One entry of the character-part catalog: what every kind has. Resource keys the item
// refers to are stored as indices into the record's companion key list ("...keyidx"), or,
// in older records, as three properties.
class cINQPartItem : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x8c1571d6;

    virtual int32_t GetPartType() = 0;
    virtual const char* GetName() = 0;
    virtual int32_t GetVersion() = 0;
    // -1 while not known; 0 for every item that has a creator.
    virtual int16_t GetProduct() = 0;
    virtual const cNQGUID* GetCreator() = 0;
    virtual bool IsProductZero() = 0;
    virtual uint8_t GetAge() = 0;
    virtual uint8_t GetGender() = 0;
    virtual uint8_t GetSpecies() = 0;
    virtual float GetGenetic() = 0;
    virtual uint32_t GetFlags() = 0;
    // Keeps the low 16 bits while the creator is null; stores 0 otherwise.
    virtual void SetProduct(int32_t product) = 0;
    // Sets the item's properties into the set (not cleared first); keys the item refers
    // to are added to the list when they are not in it yet.
    virtual void Write(cIKRPropertySet& set, cKRResKeyList* keys) = 0;
    // Takes the fields from the set. Never fails: absent properties, values of another
    // kind and indices outside the key list leave fields as they were. The segment (the
    // record's package) resolves groups that name the package itself.
    virtual void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) = 0;
    // Copies the common fields (and the kind's own when the other is of the same kind).
    virtual void CopyFrom(cINQPartItem* other) = 0;
};

// Base of the kind interfaces: a second interface of the same item, sharing its count.
class cINQPartKind : public cIKRUnknown {
public:
    // The item's main interface, no reference added.
    virtual cINQPartItem* GetPartItem() = 0;
};
