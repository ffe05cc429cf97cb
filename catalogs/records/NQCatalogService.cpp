/*
 * Supplies the steps a catalog needs before saving an item: an instance id, a complete key and a
 * target segment.
 */
#include "catalogs/records/NQCatalogService.h"

#include "framework/com/KRCOM.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

bool NQNewComponentId(uint32_t* out) {
    cIKRCOM* com = KRGetCOM();
    return com && com->GenerateID(out);
}

bool NQCompleteCatalogKey(cKRResKey& key, uint32_t defaultGroup, uint32_t kindType, const tNQCatalogIdSource& ids) {
    // Only a zero instance asks for an id, so an item that already has one keeps it when saved
    // again.
    if (key.mInstance == 0) {
        uint32_t id = 0;
        if (!ids || !ids(&id) || id == 0) return false;
        key.mInstance = id;
    }
    if (key.mGroup == 0) key.mGroup = defaultGroup;
    if (kindType != 0) key.mType = kindType;
    // Fails only when both types are 0; by then the caller's key may already have its new instance
    // and group.
    return key.mType != 0;
}

bool NQChooseSaveSegment(cIKRPersistResourceManager& manager, const cKRResKey& key, cIKRDBSegment* given,
                         cIKRDBSegment* fallback, cKRAutoRef<cIKRDBSegment>& out) {
    if (given) {
        out = given;
        return true;
    }
    if (manager.FindSegmentForKey(key, out.Receive()) && out) return true;
    out = fallback;
    return out.Get() != nullptr;
}
