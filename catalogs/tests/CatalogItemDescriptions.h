/*
 * Turns catalog items into maps from field name to text, and loads the expected maps from a
 * tab-separated file, so that a test can compare a whole item with one equality check. The Text
 * overloads fix how each type of value is written. DescribePattern starts with the shared fields
 * and adds those of each interface the item answers, while DescribeMaterial has a single fixed
 * list. The texts and field names must agree exactly with the lines ExpectedFields reads.
 */
#pragma once
#include "catalogs/materials/NQModelMaterialItem.h"
#include "catalogs/patterns/NQPatternItemCanh.h"
#include "catalogs/patterns/NQPatternItemFence.h"
#include "catalogs/patterns/NQPatternItemFloorWall.h"
#include "catalogs/patterns/NQPatternItemRoof.h"
#include "catalogs/patterns/NQPatternItemTerrainPaint.h"
#include "catalogs/tests/CatalogTestSupport.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

// Items described as field -> text, as the fixture writer lists them.
using tFields = std::map<std::string, std::string>;

inline std::string Text(uint32_t value) { return std::to_string(value); }
inline std::string Text(int32_t value) { return std::to_string(value); }
inline std::string Text(bool value) { return value ? "1" : "0"; }
// Six significant digits without trailing zeros: 0.5 gives "0.5", 2 gives "2" and 0.1f gives
// "0.1". Floats that differ only beyond the sixth digit give the same text, so a comparison does
// not tell them apart.
inline std::string Text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}
// The pointer must not be null, because a std::string cannot be built from a null pointer.
inline std::string Text(const char* value) { return value; }
inline std::string Text(const std::string& value) { return value; }
// The text comes from GUIDToString, so a fault in that conversion would show in every description
// with a GUID.
inline std::string Text(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

// What every pattern shows, then the fields of its kind.
inline tFields DescribePattern(cINQPatternItem* item) {
    // These entries go in first and the later inserts never replace an entry, so a field name that
    // occurs twice keeps its first value.
    tFields fields = {{"kind", Text(item->GetKind())},
                      {"name", Text(item->GetName())},
                      {"description", Text(item->GetDescription())},
                      {"guid", Text(item->GetGuid())},
                      {"cost", Text(item->GetCost())},
                      {"version", Text(item->GetVersion())},
                      {"deprecated", Text(item->GetDeprecated())},
                      {"nicenessmultiplier", Text(item->GetNicenessMultiplier())},
                      {"crapscore", Text(item->GetCrapScore())}};
    // One empty reference for each kind; those whose query fails stay empty and are not touched
    // again.
    cKRAutoRef<cINQPatternItemFloorWall> floor;
    cKRAutoRef<cINQPatternItemRoof> roof;
    cKRAutoRef<cINQPatternItemFence> fence;
    cKRAutoRef<cINQPatternItemCanh> canh;
    cKRAutoRef<cINQPatternItemTerrainPaint> paint;
    // The interface decides which fields appear, not the value of GetKind. An item that answers
    // the wrong interface therefore shows extra or missing fields, and the comparison of the maps
    // fails.
    if (KRQueryInterface(item, floor.Receive()))
        fields.insert({{"material", floor->GetMaterial()},
                       {"subsort", floor->GetSubsort()},
                       {"surfacetype", floor->GetSurfaceType()},
                       {"filename", floor->GetFilename()},
                       {"showincatalog", Text(floor->GetShowInCatalog())},
                       {"brightness", Text(floor->GetBrightness())},
                       {"routingcost", Text(floor->GetRoutingCost())}});
    if (KRQueryInterface(item, roof.Receive()))
        fields.insert({{"texturetop", roof->GetTextureTop()},
                       {"texturetopbump", roof->GetTextureTopBump()},
                       {"textureunder", roof->GetTextureUnder()},
                       {"textureedges", roof->GetTextureEdges()},
                       {"texturetrim", roof->GetTextureTrim()},
                       {"mayusebump", Text(roof->GetMayUseBump())}});
    // "showincatalog" also occurs under other kinds. That is no conflict as long as an item
    // answers just one of these interfaces.
    if (KRQueryInterface(item, fence.Receive()))
        fields.insert({{"rail", fence->GetRail()},
                       {"diagrail", fence->GetDiagRail()},
                       {"post", fence->GetPost()},
                       {"showincatalog", Text(fence->GetShowInCatalog())},
                       {"maywalkover", Text(fence->GetMayWalkOver())},
                       {"posttilespacing", Text(fence->GetPostTileSpacing())},
                       {"height", Text(fence->GetHeight())}});
    if (KRQueryInterface(item, canh.Receive()))
        fields.insert({{"modelname", canh->GetModelName()},
                       {"sort", canh->GetSort()},
                       {"placementsurface", Text(canh->GetPlacementSurface())},
                       {"allowedinlot", Text(canh->GetAllowedInLot())},
                       {"allowedonroad", Text(canh->GetAllowedOnRoad())},
                       {"removeonlotplop", Text(canh->GetRemoveOnLotPlop())},
                       {"showincatalog", Text(canh->GetShowInCatalog())},
                       {"thumbnailgroupid", Text(canh->GetThumbnailGroupId())},
                       {"thumbnailinstanceid", Text(canh->GetThumbnailInstanceId())}});
    if (KRQueryInterface(item, paint.Receive()))
        fields.insert({{"texturetname", paint->GetTextureName()},
                       {"soundsuffix", paint->GetSoundSuffix()},
                       {"showincatalog", Text(paint->GetShowInCatalog())},
                       {"brushwidth", Text(paint->GetBrushWidth())}});
    return fields;
}

inline tFields DescribeMaterial(cINQModelMaterialItem* item) {
    // Half of the fields live on the base interface and half on the model item. The pointer is
    // used only within this call, while the caller holds the item.
    cINQMaterialItem* base = item->GetMaterialItem();
    return {{"kind", Text(base->GetKind())},
            {"name", Text(base->GetName())},
            {"flags", Text(base->GetFlags())},
            {"creator", Text(base->GetCreator())},
            {"objectguid", Text(item->GetObjectGuid())},
            {"modelname", item->GetModelName()},
            {"subsetname", item->GetSubsetName()},
            {"defaultmaterial", Text(item->IsDefaultMaterial())},
            {"materialstateflags", Text(item->GetMaterialStateFlags())},
            {"objectstateindex", Text(item->GetObjectStateIndex())},
            {"family", Text(item->GetFamily())}};
}

// The fields the fixture writer expects for a package (in expected.txt, or the file named).
inline tFields ExpectedFields(const std::string& package, const char* file = "expected.txt") {
    // A file that does not open gives no lines and so an empty map, which makes a comparison with
    // any described item fail.
    std::ifstream in(FixturePath(file));
    tFields fields;
    std::string line;
    while (std::getline(in, line)) {
        // The tab belongs to the match, so "roof" does not take the lines of a package named
        // "rooftop". Asking rfind for position 0 tests the start of the line alone.
        if (line.rfind(package + "\t", 0) != 0) continue;
        // Skips the package name and its tab: "roof", tab, "cost", tab, "12" leaves "cost", tab,
        // "12".
        const std::string rest = line.substr(package.size() + 1);
        const size_t tab = rest.find('\t');
        // In that example the tab is at 4, which gives fields["cost"] = "12". Without a second tab
        // the whole rest is the name and the value is empty. Further tabs stay in the value, and a
        // repeated name keeps its last value.
        fields[rest.substr(0, tab)] = tab == std::string::npos ? "" : rest.substr(tab + 1);
    }
    return fields;
}
