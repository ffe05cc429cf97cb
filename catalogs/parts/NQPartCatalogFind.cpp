/*
 * Answers the catalog's searches by walking one kind's ordered map from start to end and
 * collecting the entries that pass a set of tests. Each search first has the index built, directly
 * or through another search, then empties the caller's vector, so results of an earlier call never
 * remain. Walk does the collecting for all kinds, while the searches differ in the map they pass
 * and the tests they combine. Skins can be narrowed to a smaller map by outfit before the walk.
 * Results are plain pointers to entries that the maps hold by reference.
 */
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/parts/NQPartFilter.h"

using namespace nNQPartFilter;

namespace {

// Life stages, genders and species: what every search tests first.
bool FitsPerson(cINQPartItem* item, uint8_t ages, uint8_t genders, uint8_t species) {
    return SharesBit(ages, item->GetAge()) && SharesBit(genders, item->GetGender()) &&
           Compatible(species, item->GetSpecies());
}

// Appends the kind interface of every entry the test accepts, in key order.
template <class Kind, class Map, class Test>
void Walk(const Map& map, std::vector<Kind*>& out, Test test) {
    // The test must not add or remove catalog items, since erasing the entry being visited would
    // invalidate the loop's iterator. No reference is taken for out, so a caller that keeps a
    // pointer beyond the catalog's own hold needs its own reference.
    for (const auto& [key, entry] : map) {
        // The cast is unchecked: the map handed in must hold entries of exactly this Kind.
        Kind* kind = static_cast<Kind*>(entry.Get());
        if (test(kind)) out.push_back(kind);
    }
}

// Shared by the four face searches, which test nothing beyond the person. It does not build the
// index itself, so callers run BuildIndex first; otherwise the first search would walk an empty
// map.
template <class Kind, class Map>
void FindFaces(const Map& map, std::vector<Kind*>& out, uint8_t ages, uint8_t genders, uint8_t species) {
    out.clear();
    Walk(map, out, [&](Kind* face) { return FitsPerson(face->GetPartItem(), ages, genders, species); });
}

}  // namespace

void cNQPartCatalog::FindSkins(std::vector<cINQPartSkin*>& out, uint8_t ages, uint8_t genders,
                               const cNQGUID* skinTone, const cNQGUID* hairTone, uint8_t species, uint8_t outfit,
                               uint16_t category, const cNQGUID* creator) {
    BuildIndex();
    out.clear();
    const tKindMap& skins = Map(kNQPartKindSkin);
    if (skins.empty()) return;
    // The lookup is by exact value, not by bit. With maps under 2 and 4, outfit 4 walks only the
    // second, while the mix 6 matches no key and walks all skins.
    auto byOutfit = mOutfitMaps.find(outfit);
    const tKindMap& walked = byOutfit == mOutfitMaps.end() ? skins : byOutfit->second;
    Walk(walked, out, [&](cINQPartSkin* skin) {
        cINQPartItem* item = skin->GetPartItem();
        // The outfit is tested here as well, because the fallback walk covers skins of every
        // outfit.
        return SharesBit(ages, item->GetAge()) && SharesBit(genders, item->GetGender()) &&
               ToneMatches(skinTone, skin->GetSkinTone()) && ToneMatches(hairTone, skin->GetHairTone()) &&
               Compatible(species, item->GetSpecies()) && Compatible(outfit, skin->GetOutfit()) &&
               Compatible(category, skin->GetCategory()) && SameGUID(creator, item->GetCreator());
    });
}

void cNQPartCatalog::FindSkinsWith(std::vector<cINQPartSkin*>& out, cINQPartSkinFilter* filter) {
    BuildIndex();
    out.clear();
    const tKindMap& skins = Map(kNQPartKindSkin);
    // A null filter gives an empty result, not all skins.
    if (skins.empty() || !filter) return;
    // The filter's outfit only picks the map; Accept alone decides. A filter that names one
    // outfit's map is never shown skins outside it, even ones Accept would take.
    auto byOutfit = mOutfitMaps.find(filter->GetOutfit());
    const tKindMap& walked = byOutfit == mOutfitMaps.end() ? skins : byOutfit->second;
    Walk(walked, out, [&](cINQPartSkin* skin) { return filter->Accept(skin); });
}

void cNQPartCatalog::FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t ages, uint8_t genders,
                                   uint8_t species, uint32_t flags, const cNQGUID* creator) {
    BuildIndex();
    out.clear();
    Walk(Map(kNQPartKindSkinTone), out, [&](cINQPartSkinTone* tone) {
        cINQPartItem* item = tone->GetPartItem();
        return FitsPerson(item, ages, genders, species) && Compatible(flags, item->GetFlags()) &&
               SameGUID(creator, item->GetCreator());
    });
}

void cNQPartCatalog::FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t ages, uint8_t genders,
                                   uint8_t species, uint32_t flags, const cNQGUID* creator) {
    BuildIndex();
    out.clear();
    Walk(Map(kNQPartKindHairTone), out, [&](cINQPartHairTone* tone) {
        cINQPartItem* item = tone->GetPartItem();
        return FitsPerson(item, ages, genders, species) && Compatible(flags, item->GetFlags()) &&
               SameGUID(creator, item->GetCreator());
    });
}

void cNQPartCatalog::FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t ages, uint8_t genders,
                                      uint8_t species, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                      const cNQGUID* family, uint16_t category) {
    BuildIndex();
    out.clear();
    Walk(Map(kNQPartKindMeshOverlay), out, [&](cINQPartMeshOverlay* overlay) {
        return FitsPerson(overlay->GetPartItem(), ages, genders, species) &&
               ToneMatches(skinTone, overlay->GetSkinTone()) && ToneMatches(hairTone, overlay->GetHairTone()) &&
               SameGUID(family, overlay->GetFamily()) && Compatible(category, overlay->GetCategory());
    });
}

void cNQPartCatalog::FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t ages, uint8_t genders,
                                         uint8_t species, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                         const cNQGUID* family, uint8_t outfit, uint16_t category) {
    BuildIndex();
    out.clear();
    Walk(Map(kNQPartKindTextureOverlay), out, [&](cINQPartTextureOverlay* overlay) {
        return FitsPerson(overlay->GetPartItem(), ages, genders, species) &&
               ToneMatches(skinTone, overlay->GetSkinTone()) && ToneMatches(hairTone, overlay->GetHairTone()) &&
               SameGUID(family, overlay->GetFamily()) && Compatible(outfit, overlay->GetOutfit()) &&
               Compatible(category, overlay->GetCategory());
    });
}

void cNQPartCatalog::FindOverlays(std::vector<cINQPartItem*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                                  const cNQGUID* skinTone, const cNQGUID* hairTone, const cNQGUID* family,
                                  uint16_t category) {
    // Meshes and textures are gathered in vectors of their own types, as out holds the common item
    // interface.
    std::vector<cINQPartMeshOverlay*> meshes;
    FindMeshOverlays(meshes, ages, genders, species, skinTone, hairTone, family, category);
    out.clear();
    for (cINQPartMeshOverlay* mesh : meshes) out.push_back(mesh->GetPartItem());
    // Texture overlays are tested without an outfit.
    std::vector<cINQPartTextureOverlay*> textures;
    // Relies on FindMeshOverlays above having built the index; walked before it, this map could
    // still be empty.
    Walk(Map(kNQPartKindTextureOverlay), textures, [&](cINQPartTextureOverlay* overlay) {
        return FitsPerson(overlay->GetPartItem(), ages, genders, species) &&
               ToneMatches(skinTone, overlay->GetSkinTone()) && ToneMatches(hairTone, overlay->GetHairTone()) &&
               SameGUID(family, overlay->GetFamily()) && Compatible(category, overlay->GetCategory());
    });
    // The two kinds are not merged by key: mesh keys 5 and 9 with texture keys 2 and 7 come out as
    // 5, 9, 2, 7.
    for (cINQPartTextureOverlay* texture : textures) out.push_back(texture->GetPartItem());
}

void cNQPartCatalog::FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t ages, uint8_t genders,
                                      uint8_t species) {
    BuildIndex();
    FindFaces(Map(kNQPartKindFaceNeutral), out, ages, genders, species);
}

void cNQPartCatalog::FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t ages, uint8_t genders,
                                     uint8_t species) {
    BuildIndex();
    FindFaces(Map(kNQPartKindFaceRegion), out, ages, genders, species);
}

void cNQPartCatalog::FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t ages, uint8_t genders,
                                        uint8_t species) {
    BuildIndex();
    FindFaces(Map(kNQPartKindFaceArchetype), out, ages, genders, species);
}

void cNQPartCatalog::FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t ages, uint8_t genders,
                                       uint8_t species) {
    BuildIndex();
    // The kind constant and the element type of out must change together, since Walk's cast would
    // not notice a mismatch.
    FindFaces(Map(kNQPartKindFaceModifier), out, ages, genders, species);
}
