#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// A caller's test of skins for cINQPartCatalog::FindSkinsWith.
class cINQPartSkinFilter : public cIKRUnknown {
public:
    virtual bool Accept(cINQPartSkin* skin) = 0;
    // The outfit bit whose skins are walked.
    virtual uint32_t GetOutfit() = 0;
};

// The character-part catalog: every part item the game's packages hold, indexed by kind
// (skins also by outfit bit), with searches, the outfit-category table and the segments
// that receive new items. Operations marked (builds) build the index first when it is not
// built. Output vectors are cleared first; their pointers carry no reference and stay
// valid while the item stays indexed.
class cINQPartCatalog : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0bcf1b58;

    virtual uint32_t GetCategoryCount() = 0;  // (builds)
    // OR of all category bits; 0 before the first build (does not build).
    virtual uint32_t GetAllCategoriesMask() = 0;
    virtual uint32_t GetNakedCategory() = 0;                   // (builds)
    virtual uint32_t GetCasual1Category() = 0;                 // (builds)
    virtual uint32_t GetSwimCategory() = 0;                    // (builds)
    virtual std::vector<uint32_t> GetCategoryBits() = 0;       // (builds) in table order
    virtual uint32_t LookupCategoryTableA(uint32_t bit) = 0;   // (builds)
    virtual uint32_t LookupCategoryTableB(uint32_t bit) = 0;   // (builds)
    virtual std::vector<cKRString> GetCategoryNames() = 0;     // (builds)
    virtual bool AddItem(cINQPartItem* item, cIKRDBSegment* segment) = 0;  // (builds)
    virtual bool RemoveItem(cINQPartItem* item) = 0;                        // (builds)
    virtual uint32_t Reindex() = 0;
    virtual void Reset() = 0;
    virtual void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t ages, uint8_t genders, const cNQGUID* skinTone,
                           const cNQGUID* hairTone, uint8_t species, uint8_t outfit, uint16_t category,
                           const cNQGUID* creator) = 0;
    virtual void FindSkinsWith(std::vector<cINQPartSkin*>& out, cINQPartSkinFilter* filter) = 0;
    virtual void FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                               uint32_t flags, const cNQGUID* creator) = 0;
    virtual void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                               uint32_t flags, const cNQGUID* creator) = 0;
    virtual void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                              const cNQGUID* skinTone, const cNQGUID* hairTone, const cNQGUID* family,
                              uint16_t category) = 0;
    virtual void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t ages, uint8_t genders,
                                  uint8_t species, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                  const cNQGUID* family, uint16_t category) = 0;
    virtual void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t ages, uint8_t genders,
                                     uint8_t species, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                     const cNQGUID* family, uint8_t outfit, uint16_t category) = 0;
    virtual void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t ages, uint8_t genders,
                                  uint8_t species) = 0;
    virtual void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t ages, uint8_t genders,
                                 uint8_t species) = 0;
    virtual void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t ages, uint8_t genders,
                                    uint8_t species) = 0;
    virtual void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t ages, uint8_t genders,
                                   uint8_t species) = 0;
    virtual bool FindItem(const cKRResKey* key, uint32_t iid, void** out) = 0;  // (builds)
    virtual bool AddSegment(cIKRDBSegment* segment, bool indexNow) = 0;
    virtual bool RemoveSegment(cIKRDBSegment* segment) = 0;
    virtual bool HasSegment(cIKRDBSegment* segment) = 0;
    // Appends (the vector is not cleared).
    virtual void GetSegmentPaths(std::vector<cKRString>& out) = 0;
    virtual bool GetCurrentSegmentPath(cKRString& out) = 0;
    virtual bool SelectSegmentByPath(const cKRString& path) = 0;
    virtual void ClearCurrentSegment() = 0;
};

// The part catalog's system service.
inline constexpr uint32_t kNQPartCatalogServiceID = 0x4bcf1bb0;
