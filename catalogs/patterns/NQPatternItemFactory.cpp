/*
 * Makes the item object that fits a resource type and passes its loading and saving on to the
 * item. Types is the one list of supported types: the constructor hands it to the base class and
 * the catalog registers each entry, so a new type needs an entry there as well as a case in
 * MakePatternItem.
 */
#include "catalogs/patterns/NQPatternItemFactory.h"

#include "catalogs/patterns/NQPatternItemCanh.h"
#include "catalogs/patterns/NQPatternItemFence.h"
#include "catalogs/patterns/NQPatternItemFloorWall.h"
#include "catalogs/patterns/NQPatternItemRoof.h"
#include "catalogs/patterns/NQPatternItemTerrainPaint.h"
#include "framework/com/KRAutoRef.h"

cNQPatternItemFactory::cNQPatternItemFactory() : cNQCatalogItemFactory(Types()) {}

cIKRUnknown* cNQPatternItemFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cNQPatternItemFactory);
}

const std::vector<uint32_t>& cNQPatternItemFactory::Types() {
    // Built on the first call and then shared, so the returned reference stays valid for callers
    // that keep it.
    static const std::vector<uint32_t> types = {kNQPatternFloorWallType, kNQPatternRoofType, kNQPatternFenceType,
                                                kNQPatternCanhType, kNQPatternTerrainPaintType};
    return types;
}

cIKRPersistResource* cNQPatternItemFactory::MakePatternItem(uint32_t type) {
    cINQPatternItem* item = nullptr;
    switch (type) {
        // Floors and walls share this type; the new item has kind 0 until Read finds its "type"
        // word.
        case kNQPatternFloorWallType: item = new cNQPatternItemFloorWall; break;
        case kNQPatternRoofType: item = new cNQPatternItemRoof; break;
        case kNQPatternFenceType: item = new cNQPatternItemFence; break;
        case kNQPatternCanhType: item = new cNQPatternItemCanh; break;
        case kNQPatternTerrainPaintType: item = new cNQPatternItemTerrainPaint; break;
        default: break;
    }
    return item;
}

bool cNQPatternItemFactory::ReadItem(cIKRPersistResource* item, cIKRPropertySet& set) {
    cKRAutoRef<cINQPatternItem> pattern;
    // The resource manager's interface is exchanged for the pattern interface, whose virtual Read
    // reaches the item's own class; a resource that is no pattern item is refused.
    if (!KRQueryInterface(item, pattern.Receive())) return false;
    pattern->Read(set);
    return true;
}

bool cNQPatternItemFactory::WriteItem(cIKRPersistResource* item, cIKRPropertySet& set) {
    cKRAutoRef<cINQPatternItem> pattern;
    if (!KRQueryInterface(item, pattern.Receive())) return false;
    return pattern->Write(set);
}
