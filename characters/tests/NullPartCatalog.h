/*
 * Answers a part catalog's calls with fixed values and keeps no state of its own. Category queries
 * describe eleven single-bit categories, the searches with a result list empty it, and requests to
 * add, remove or select something report failure. A derived catalog overrides just the searches
 * its test needs and inherits the empty answers for the rest.
 */
#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "framework/com/KRSystemService.h"

#include <vector>

// The part catalog service the character tests stand in for, finding nothing: eleven
// outfit categories (0x01 to 0x400), no items, no segments. Test catalogs derive from it
// and answer the searches they are about.
class cNullPartCatalog : public cKRSystemService, public cINQPartCatalog {
public:
    cNullPartCatalog() : cKRSystemService(kNQPartCatalogServiceID, -3000000) {}
    // The catalog interface is answered here and other ids go on to the service base, so the
    // object can be reached as either.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQPartCatalog::kIID) return KRAnswerInterface<cINQPartCatalog>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both bases take part in reference counting. Sending the calls to the service base gives one
    // shared count, whichever interface a caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    uint32_t GetCategoryCount() override { return 11; }
    // 0x7ff is bits 0x001 to 0x400 all set, eleven of them. It has to stay in step with
    // GetCategoryCount and GetCategoryBits.
    uint32_t GetAllCategoriesMask() override { return 0x7ff; }
    // This answer and the two below are single bits inside the mask.
    uint32_t GetNakedCategory() override { return 0x80; }
    uint32_t GetCasual1Category() override { return 0x01; }
    uint32_t GetSwimCategory() override { return 0x08; }
    std::vector<uint32_t> GetCategoryBits() override {
        std::vector<uint32_t> bits;
        // Doubles from 1 up to and including 0x400, which gives eleven entries, lowest bit first.
        for (uint32_t bit = 1; bit <= 0x400; bit <<= 1) bits.push_back(bit);
        return bits;
    }
    uint32_t LookupCategoryTableA(uint32_t) override { return 0; }
    uint32_t LookupCategoryTableB(uint32_t) override { return 0; }
    // Empty in spite of the eleven categories, so names cannot be paired with the category bits by
    // position.
    std::vector<cKRString> GetCategoryNames() override { return {}; }
    // Nothing is stored and no reference is taken, so the caller's objects are left as they were.
    bool AddItem(cINQPartItem*, cIKRDBSegment*) override { return false; }
    bool RemoveItem(cINQPartItem*) override { return false; }
    uint32_t Reindex() override { return 0; }
    void Reset() override {}
    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*, uint8_t, uint8_t,
                   uint16_t, const cNQGUID*) override {
        // Clearing matters when a caller reuses a vector: results of an earlier search must not
        // look like results of this one. The other list searches do the same.
        out.clear();
    }
    void FindSkinsWith(std::vector<cINQPartSkin*>& out, cINQPartSkinFilter*) override { out.clear(); }
    void FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
    }
    void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
    }
    void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*,
                      const cNQGUID*, uint16_t) override {
        out.clear();
    }
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                          const cNQGUID*, const cNQGUID*, uint16_t) override {
        out.clear();
    }
    void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                             const cNQGUID*, const cNQGUID*, uint8_t, uint16_t) override {
        out.clear();
    }
    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t, uint8_t, uint8_t) override { out.clear(); }
    void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t, uint8_t, uint8_t) override { out.clear(); }
    void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
    }
    void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
    }
    // The output pointer is not written, so a caller has to go by the return value.
    bool FindItem(const cKRResKey*, uint32_t, void**) override { return false; }
    bool AddSegment(cIKRDBSegment*, bool) override { return false; }
    bool RemoveSegment(cIKRDBSegment*) override { return false; }
    bool HasSegment(cIKRDBSegment*) override { return false; }
    // Unlike the searches, this leaves the caller's list as it was, including entries already in
    // it.
    void GetSegmentPaths(std::vector<cKRString>&) override {}
    // The string is left unchanged; false tells the caller that there is no current segment.
    bool GetCurrentSegmentPath(cKRString&) override { return false; }
    bool SelectSegmentByPath(const cKRString&) override { return false; }
    void ClearCurrentSegment() override {}

protected:
    // Protected, so outside code cannot delete the catalog through this type or declare one as a
    // local variable, while derived catalogs can still be destroyed.
    ~cNullPartCatalog() override = default;
};
