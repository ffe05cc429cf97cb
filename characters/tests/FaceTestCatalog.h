#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"

#include <vector>

// A part catalog for face sculpting: every search of a face kind answers the items put in
// its list (whatever the ages and genders asked), overlay searches answer the overlays of
// the family asked. The lists hold references.
class cFaceTestCatalog final : public cKRSystemService, public cINQPartCatalog {
public:
    cFaceTestCatalog() : cKRSystemService(kNQPartCatalogServiceID, -3000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQPartCatalog::kIID) return KRAnswerInterface<cINQPartCatalog>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    std::vector<cKRAutoRef<cINQPartFaceNeutral>> neutrals;
    std::vector<cKRAutoRef<cINQPartFaceRegion>> regions;
    std::vector<cKRAutoRef<cINQPartFaceArchetype>> archetypes;
    std::vector<cKRAutoRef<cINQPartFaceModifier>> modifiers;
    std::vector<cKRAutoRef<cINQPartItem>> overlays;  // texture or mesh overlays
    // How often each kind was searched.
    int regionSearches = 0;
    int modifierSearches = 0;

    uint32_t GetCategoryCount() override { return 0; }
    uint32_t GetAllCategoriesMask() override { return 0; }
    uint32_t GetNakedCategory() override { return 0; }
    uint32_t GetCasual1Category() override { return 0; }
    uint32_t GetSwimCategory() override { return 0; }
    std::vector<uint32_t> GetCategoryBits() override { return {}; }
    uint32_t LookupCategoryTableA(uint32_t) override { return 0; }
    uint32_t LookupCategoryTableB(uint32_t) override { return 0; }
    std::vector<cKRString> GetCategoryNames() override { return {}; }
    bool AddItem(cINQPartItem*, cIKRDBSegment*) override { return false; }
    bool RemoveItem(cINQPartItem*) override { return false; }
    uint32_t Reindex() override { return 0; }
    void Reset() override {}
    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*, uint8_t, uint8_t,
                   uint16_t, const cNQGUID*) override {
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
                      const cNQGUID* family, uint16_t) override {
        out.clear();
        for (const auto& item : overlays)
            if (family && FamilyOf(item) == *family) out.push_back(item.Get());
    }
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                          const cNQGUID*, const cNQGUID*, uint16_t) override {
        out.clear();
    }
    void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                             const cNQGUID*, const cNQGUID*, uint8_t, uint16_t) override {
        out.clear();
    }
    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t, uint8_t, uint8_t) override {
        Answer(neutrals, out);
    }
    void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t, uint8_t, uint8_t) override {
        ++regionSearches;
        Answer(regions, out);
    }
    void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t, uint8_t, uint8_t) override {
        Answer(archetypes, out);
    }
    void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t, uint8_t, uint8_t) override {
        ++modifierSearches;
        Answer(modifiers, out);
    }
    bool FindItem(const cKRResKey*, uint32_t, void**) override { return false; }
    bool AddSegment(cIKRDBSegment*, bool) override { return false; }
    bool RemoveSegment(cIKRDBSegment*) override { return false; }
    bool HasSegment(cIKRDBSegment*) override { return false; }
    void GetSegmentPaths(std::vector<cKRString>&) override {}
    bool GetCurrentSegmentPath(cKRString&) override { return false; }
    bool SelectSegmentByPath(const cKRString&) override { return false; }
    void ClearCurrentSegment() override {}

private:
    ~cFaceTestCatalog() override = default;
    template <class T>
    static void Answer(const std::vector<cKRAutoRef<T>>& items, std::vector<T*>& out) {
        out.clear();
        for (const auto& item : items) out.push_back(item.Get());
    }
    static cNQGUID FamilyOf(cINQPartItem* item) {
        cKRAutoRef<cINQPartTextureOverlay> texture;
        if (item->QueryInterface(cINQPartTextureOverlay::kIID, texture.ReceiveVoid()) && texture)
            return *texture->GetFamily();
        cKRAutoRef<cINQPartMeshOverlay> mesh;
        if (item->QueryInterface(cINQPartMeshOverlay::kIID, mesh.ReceiveVoid()) && mesh) return *mesh->GetFamily();
        return cNQGUID{};
    }
};
