/*
 * Turns a part item into a map from field names to text, so that a whole item can be compared in
 * one step and a mismatch shows readable values. DescribePart starts from the common fields, then
 * asks the item for each kind's interface through KindOf and adds the fields of those that answer;
 * the Text overloads and the list helpers make the values. Tests compare the result with entries
 * of part_expected.txt, so a field added or renamed here needs the same change there. PackageNamed
 * and the fixture constants supply the package that a record is read for.
 */
#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/tests/CatalogItemDescriptions.h"
#include "resdb/packagesets/NQPersistDBSegmentPackedFile.h"

#include <cstdio>

// Part items described as field -> text: the common fields, then those of the kind.

inline std::string Text(const cKRResKey& key) {
    // Three groups of eight hex digits, two colons and the final zero take 27 bytes, well within
    // 48. The key's high word is left out, so two keys that differ in it alone give the same text.
    char text[48];
    std::snprintf(text, sizeof text, "%08x:%08x:%08x", key.mType, key.mGroup, key.mInstance);
    return text;
}
inline std::string Text(const cNQGUID* guid) { return Text(*guid); }
inline std::string Text(uint8_t value) { return std::to_string(value); }
inline std::string Text(uint16_t value) { return std::to_string(value); }
// Signed and unsigned overloads differ for the same bits: -1 comes out as "-1" here, but as
// "65535" through uint16_t.
inline std::string Text(int16_t value) { return std::to_string(value); }

// Skins and mesh overlays both list overrides but are reached through different interfaces, so the
// caller passes a function that casts the pointer back. That cast must name the interface the
// pointer came from. Entries keep their order, each as shape/subset/key and a semicolon, so a
// reordered list counts as a difference; no entries give an empty text.
inline std::string OverridesText(cIKRUnknown* kind, void (*get)(cIKRUnknown*, tNQPartOverrides&)) {
    tNQPartOverrides entries;
    get(kind, entries);
    std::string text;
    for (cINQPartOverride* entry : entries)
        text += std::to_string(entry->GetShape()) + "/" + entry->GetSubset() + "/" + Text(entry->GetResourceKey()) + ";";
    return text;
}

// Gives an empty reference if the item does not have the interface asked for, which is what the
// ifs in DescribePart test. A reference that was obtained is released when its if statement ends.
template <class Kind>
cKRAutoRef<Kind> KindOf(cINQPartItem* item) {
    cKRAutoRef<Kind> kind;
    KRQueryInterface(item, kind.Receive());
    return kind;
}

// Joins the image numbers in index order: 3 and 17 become "3;17;", and a modifier without images
// gives an empty text.
inline std::string ImagesText(cINQPartFaceModifier* modifier) {
    std::string text;
    for (uint32_t i = 0; i < modifier->GetImageCount(); ++i) text += std::to_string(modifier->GetImage(i)) + ";";
    return text;
}

inline tFields DescribePart(cINQPartItem* item) {
    tFields fields = {{"type", Text(item->GetPartType())},      {"name", Text(item->GetName())},
                      {"version", Text(item->GetVersion())},    {"product", Text(item->GetProduct())},
                      {"creator", Text(item->GetCreator())},    {"age", Text(item->GetAge())},
                      {"gender", Text(item->GetGender())},      {"species", Text(item->GetSpecies())},
                      {"flags", Text(item->GetFlags())},        {"genetic", Text(item->GetGenetic())}};
    // The blocks are separate ifs that query the item, so nothing here depends on the part type
    // number. An item that answers none of them keeps the ten common fields.
    if (auto skin = KindOf<cINQPartSkin>(item)) {
        tNQPartOverrides entries;
        skin->GetOverrides(entries);
        fields.insert({{"family", Text(skin->GetFamily())},
                       {"skintone", Text(skin->GetSkinTone())},
                       {"hairtone", Text(skin->GetHairTone())},
                       {"outfit", Text(skin->GetOutfit())},
                       {"category", Text(skin->GetCategory())},
                       {"shoe", Text(skin->GetShoe())},
                       {"fitness", Text(skin->GetFitness())},
                       {"resource", Text(skin->GetResourceKey())},
                       {"shape", Text(skin->GetShapeKey())},
                       {"overrides", OverridesText(skin.Get(), [](cIKRUnknown* k, tNQPartOverrides& out) {
                            static_cast<cINQPartSkin*>(k)->GetOverrides(out);
                        })}});
    }
    if (auto tone = KindOf<cINQPartSkinTone>(item))
        fields.insert({{"family", Text(tone->GetFamily())}, {"preview", Text(tone->GetPreview())}});
    if (auto tone = KindOf<cINQPartHairTone>(item))
        fields.insert({{"family", Text(tone->GetFamily())},
                       {"proxy", Text(tone->GetProxy())},
                       {"preview", Text(tone->GetPreview())}});
    if (auto overlay = KindOf<cINQPartTextureOverlay>(item))
        fields.insert({{"subtype", Text(overlay->GetSubtype())},
                       {"family", Text(overlay->GetFamily())},
                       {"layer", Text(overlay->GetLayer())},
                       {"bin", Text(overlay->GetBin())},
                       {"skintone", Text(overlay->GetSkinTone())},
                       {"hairtone", Text(overlay->GetHairTone())},
                       {"material", Text(overlay->GetMaterialKey())},
                       {"outfit", Text(overlay->GetOutfit())},
                       {"category", Text(overlay->GetCategory())}});
    if (auto overlay = KindOf<cINQPartMeshOverlay>(item))
        fields.insert({{"subtype", Text(overlay->GetSubtype())},
                       {"family", Text(overlay->GetFamily())},
                       {"bin", Text(overlay->GetBin())},
                       {"skintone", Text(overlay->GetSkinTone())},
                       {"hairtone", Text(overlay->GetHairTone())},
                       {"category", Text(overlay->GetCategory())},
                       {"resource", Text(overlay->GetResourceKey())},
                       {"shape", Text(overlay->GetShapeKey())},
                       {"maskresource", Text(overlay->GetMaskResourceKey())},
                       {"maskshape", Text(overlay->GetMaskShapeKey())},
                       {"overrides", OverridesText(overlay.Get(), [](cIKRUnknown* k, tNQPartOverrides& out) {
                            static_cast<cINQPartMeshOverlay*>(k)->GetOverrides(out);
                        })}});
    if (auto face = KindOf<cINQPartFaceNeutral>(item)) fields.insert({{"shape", Text(face->GetShapeKey())}});
    if (auto face = KindOf<cINQPartFaceRegion>(item))
        fields.insert({{"shape", Text(face->GetShapeKey())}, {"family", Text(face->GetFamily())}});
    // An archetype adds the same two fields as a region, so it takes "type" to tell their
    // descriptions apart when the values agree.
    if (auto face = KindOf<cINQPartFaceArchetype>(item))
        fields.insert({{"shape", Text(face->GetShapeKey())}, {"family", Text(face->GetFamily())}});
    if (auto face = KindOf<cINQPartFaceModifier>(item))
        fields.insert({{"shape", Text(face->GetShapeKey())},
                       {"family", Text(face->GetFamily())},
                       {"images", ImagesText(face.Get())},
                       {"groupindex", Text(face->GetGroupIndex())},
                       {"compareage", Text(face->GetCompareAge())},
                       {"comparegender", Text(face->GetCompareGender())},
                       {"positivescale", Text(face->GetPositiveScale())},
                       {"negativescale", Text(face->GetNegativeScale())},
                       {"positivelimit", Text(face->GetPositiveLimit())},
                       {"negativelimit", Text(face->GetNegativeLimit())}});
    return fields;
}

// A package segment at a path whose key mapper gives the group (not opened: a reader asks
// it only for its path and group).
inline cKRAutoRef<cNQPersistDBSegmentPackedFile> PackageNamed(const std::string& path, uint32_t group) {
    cKRAutoRef<cNQPersistDBSegmentPackedFile> segment(new cNQPersistDBSegmentPackedFile);
    // Both values are needed: the base name in the path decides whether a 0x7F group means this
    // package, and the group is what then replaces it.
    segment->SetPath(cKRString(path));
    segment->SetGroup(group);
    return segment;
}

// The group the fixture writer's segment gives for the package's own group.
inline constexpr uint32_t kFixtureMapperGroup = 0x12345678;
// The nine fixture packages, named after their kinds.
inline constexpr const char* kPartPackages[] = {"skin",        "skintone",    "hairtone",
                                                 "textureoverlay", "meshoverlay", "faceneutral",
                                                 "faceregion",  "facearchetype", "facemodifier"};
