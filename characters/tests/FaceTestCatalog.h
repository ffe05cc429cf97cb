#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/tests/NullPartCatalog.h"
#include "framework/com/KRAutoRef.h"

#include <vector>

// A part catalog for face sculpting: every search of a face kind answers the items put in
// its list (whatever the ages and genders asked), overlay searches answer the overlays of
// the family asked. The lists hold references.
class cFaceTestCatalog final : public cNullPartCatalog {
public:
    std::vector<cKRAutoRef<cINQPartFaceNeutral>> neutrals;
    std::vector<cKRAutoRef<cINQPartFaceRegion>> regions;
    std::vector<cKRAutoRef<cINQPartFaceArchetype>> archetypes;
    std::vector<cKRAutoRef<cINQPartFaceModifier>> modifiers;
    std::vector<cKRAutoRef<cINQPartItem>> overlays;  // texture or mesh overlays
    // How often each kind was searched.
    int regionSearches = 0;
    int modifierSearches = 0;

    void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*,
                      const cNQGUID* family, uint16_t) override {
        out.clear();
        for (const auto& item : overlays)
            if (family && FamilyOf(item) == *family) out.push_back(item.Get());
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
