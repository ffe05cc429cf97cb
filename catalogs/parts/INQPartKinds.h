/*
 * Defines the interfaces through which the nine kinds of character part show their own fields, and
 * the overrides that skins and mesh overlays carry. A caller queries an item for the kIID of its
 * kind, reads the special fields there and returns to the common ones through GetPartItem. Each
 * kind interface has cINQPartKind as its single base, so a list can hold mixed kinds and cast back
 * once the part type is known. Resource keys are returned by value.
 */
#pragma once
#include "catalogs/parts/INQPartItem.h"

#include <vector>

// One mesh override of a skin or mesh overlay: a shape number, a subset name and the
// resource that replaces it.
class cINQPartOverride : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xabcf3eed;
    virtual uint32_t GetShape() = 0;
    virtual const char* GetSubset() = 0;
    virtual cKRResKey GetResourceKey() = 0;
};

// Override pointers in list order, no references added.
using tNQPartOverrides = std::vector<cINQPartOverride*>;

class cINQPartSkin : public cINQPartKind {
public:
    // Not the record type: 0xebcf3e20 goes to QueryInterface, while kNQPartSkinType, 0xebcf3e27,
    // goes into a resource key.
    static constexpr uint32_t kIID = 0xebcf3e20;
    virtual const cNQGUID* GetFamily() = 0;
    virtual const cNQGUID* GetSkinTone() = 0;
    virtual const cNQGUID* GetHairTone() = 0;
    // A set of bits, not a number: a skin with 0x05 belongs to outfits 0x01 and 0x04.
    virtual uint8_t GetOutfit() = 0;
    virtual uint16_t GetCategory() = 0;
    virtual uint32_t GetShoe() = 0;
    virtual uint32_t GetFitness() = 0;
    virtual cKRResKey GetResourceKey() = 0;
    virtual cKRResKey GetShapeKey() = 0;
    // Cleared, then filled.
    virtual void GetOverrides(tNQPartOverrides& out) = 0;
};

class cINQPartSkinTone : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x4c15807c;
    virtual const cNQGUID* GetFamily() = 0;
    virtual const char* GetPreview() = 0;
};

class cINQPartHairTone : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x8c1580ae;
    virtual const cNQGUID* GetFamily() = 0;
    virtual const cNQGUID* GetProxy() = 0;
    virtual const char* GetPreview() = 0;
};

class cINQPartTextureOverlay : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x2c1fd89d;
    virtual uint32_t GetSubtype() = 0;
    virtual const cNQGUID* GetFamily() = 0;
    virtual uint32_t GetLayer() = 0;
    virtual uint32_t GetBin() = 0;
    virtual const cNQGUID* GetSkinTone() = 0;
    virtual const cNQGUID* GetHairTone() = 0;
    virtual cKRResKey GetMaterialKey() = 0;
    virtual uint8_t GetOutfit() = 0;
    virtual uint16_t GetCategory() = 0;
};

class cINQPartMeshOverlay : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x0c1fe23e;
    virtual uint32_t GetSubtype() = 0;
    virtual const cNQGUID* GetFamily() = 0;
    virtual uint32_t GetBin() = 0;
    virtual const cNQGUID* GetSkinTone() = 0;
    virtual const cNQGUID* GetHairTone() = 0;
    virtual uint16_t GetCategory() = 0;
    virtual cKRResKey GetResourceKey() = 0;
    virtual cKRResKey GetShapeKey() = 0;
    virtual cKRResKey GetMaskResourceKey() = 0;
    virtual cKRResKey GetMaskShapeKey() = 0;
    // The pointers carry no reference, so a caller that keeps one longer than the item must add
    // its own.
    virtual void GetOverrides(tNQPartOverrides& out) = 0;
};

class cINQPartFaceNeutral : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x6c93b561;
    virtual cKRResKey GetShapeKey() = 0;
};

class cINQPartFaceRegion : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x6c93bf64;
    virtual cKRResKey GetShapeKey() = 0;
    virtual const cNQGUID* GetFamily() = 0;
};

// Declares the same methods as cINQPartFaceRegion; only the kIID tells the two apart, so a queried
// pointer must be cast to the type whose id was asked for.
class cINQPartFaceArchetype : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x8c93e358;
    virtual cKRResKey GetShapeKey() = 0;
    virtual const cNQGUID* GetFamily() = 0;
};

class cINQPartFaceModifier : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x0c93e3da;
    virtual cKRResKey GetShapeKey() = 0;
    virtual uint32_t GetGroupIndex() = 0;
    // Sixteen bits wide, unlike the item's 8-bit GetAge, so do not narrow the value.
    virtual uint16_t GetCompareAge() = 0;
    virtual uint16_t GetCompareGender() = 0;
    virtual const cNQGUID* GetFamily() = 0;
    // Bounds the index of GetImage: with a count of 3, index 2 is the last image and index 3 gives
    // 0.
    virtual uint32_t GetImageCount() = 0;
    // 0 beyond the end.
    virtual uint32_t GetImage(uint32_t index) = 0;
    virtual float GetPositiveScale() = 0;
    virtual float GetNegativeScale() = 0;
    virtual float GetPositiveLimit() = 0;
    virtual float GetNegativeLimit() = 0;
};
