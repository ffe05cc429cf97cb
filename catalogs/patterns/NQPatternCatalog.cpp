/*
 * Keeps an index of pattern items, one map per kind with the instance id as key, and saves items
 * to package files or deletes those files. Init registers the factory with the resource manager;
 * Parse asks the manager for the matching keys and passes each loaded item to Take, which picks
 * the map. The list calls run Parse first while mParsed is false, and Clear empties the maps and
 * resets that flag. SaveItem and DeleteItemPackage work on the manager and its segments and leave
 * the maps as they are.
 */
#include "catalogs/patterns/NQPatternCatalog.h"

#include "catalogs/patterns/NQPatternItem.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/patterns/NQPatternKeyFilter.h"
#include "framework/files/KRFileSystem.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

namespace {

// Stores the item's kind interface under its instance id, replacing an earlier entry.
template <class Kind>
void Store(std::map<uint32_t, cKRAutoRef<Kind>>& map, cINQPatternItem* item) {
    cKRAutoRef<Kind> kind;
    // An item that refuses the interface leaves the map unchanged; Take still answers true, so
    // Parse counts it.
    if (item->QueryInterface(Kind::kIID, kind.ReceiveVoid())) map[item->GetInstance()] = kind;
}

// By the file's attributes: a trial open for writing fails while a segment reads the file.
bool DefaultWritable(const cKRString& path) { return KRPackageFileCanBeWritten(path); }

}  // namespace

cNQPatternCatalog::cNQPatternCatalog()
    : cKRSystemService(kServiceID, kNQCatalogServicePriority), mWritable(DefaultWritable) {}

cNQPatternCatalog::~cNQPatternCatalog() = default;

cIKRUnknown* cNQPatternCatalog::Create() { return static_cast<cIKRSystemService*>(new cNQPatternCatalog); }

bool cNQPatternCatalog::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQPatternCatalog::kIID) return KRAnswerInterface<cINQPatternCatalog>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQPatternCatalog::Init() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // The manager keeps the factory; the catalog holds none.
    cKRAutoRef<cIKRPersistResourceFactory> factory(new cNQPatternItemFactory);
    for (uint32_t type : cNQPatternItemFactory::Types())
        if (!manager->RegisterFactory(cNQPatternItemFactory::kCLSID, type, factory)) return false;
    return true;
}

bool cNQPatternCatalog::Shutdown() {
    Clear();
    return true;
}

uint32_t cNQPatternCatalog::Parse() {
    // Only the count restarts here; map entries from an earlier run stay until they are replaced
    // or cleared. The count is of items taken, not of map entries: two floors with instance id 5
    // give 2 here but one entry in mFloors.
    mItemCount = 0;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (KRGetResourceManager(manager.Receive())) {
        cKRAutoRef<cNQPatternKeyFilter> filter(new cNQPatternKeyFilter);
        cKRResKeyList keys;
        manager->GetKeys(&keys, filter);
        for (const cKRResKey& key : keys) {
            cKRAutoRef<cINQPatternItem> item;
            if (manager->GetResource(key, cINQPatternItem::kIID, item.ReceiveVoid(), 0, 0) && Take(item))
                ++mItemCount;
        }
    }
    // Set even when no manager was found, so the list calls do not parse again until Clear resets
    // it.
    mParsed = true;
    return mItemCount;
}

bool cNQPatternCatalog::Take(cINQPatternItem* item) {
    switch (item->GetKind()) {
        // Kind 0 counts as taken but enters no map, so no list returns it.
        case kNQPatternKindNone: return true;
        case kNQPatternKindFloor: Store(mFloors, item); return true;
        case kNQPatternKindWall: Store(mWalls, item); return true;
        case kNQPatternKindRoof: Store(mRoofs, item); return true;
        case kNQPatternKindFence: Store(mFences, item); return true;
        case kNQPatternKindCanh: Store(mCanhs, item); return true;
        case kNQPatternKindTerrainPaint: Store(mTerrainPaints, item); return true;
        default: return false;
    }
}

void cNQPatternCatalog::Clear() {
    mFloors.clear();
    mWalls.clear();
    mRoofs.clear();
    mFences.clear();
    mCanhs.clear();
    mTerrainPaints.clear();
    mParsed = false;
}

template <class Kind>
void cNQPatternCatalog::List(const tKindMap<Kind>& map, std::vector<Kind*>& out) {
    // The caller gets plain pointers without a reference of its own. The map's references keep the
    // items alive, so a pointer held past Clear, or past a Parse that replaces the entry, needs
    // its own reference.
    out.clear();
    if (!mParsed) Parse();
    for (const auto& [instance, kind] : map) out.push_back(kind.Get());
}

void cNQPatternCatalog::GetFloorWallItems(std::vector<cINQPatternItemFloorWall*>& out, uint32_t which) {
    if (which == 0) return List(mFloors, out);
    if (which == 1) return List(mWalls, out);
    // Values other than 0 and 1 give an empty list, yet still trigger the first parse as the other
    // list calls do.
    out.clear();
    if (!mParsed) Parse();
}

void cNQPatternCatalog::GetRoofItems(std::vector<cINQPatternItemRoof*>& out) { List(mRoofs, out); }
void cNQPatternCatalog::GetFenceItems(std::vector<cINQPatternItemFence*>& out) { List(mFences, out); }
void cNQPatternCatalog::GetCanhItems(std::vector<cINQPatternItemCanh*>& out) { List(mCanhs, out); }
void cNQPatternCatalog::GetTerrainPaintItems(std::vector<cINQPatternItemTerrainPaint*>& out) {
    List(mTerrainPaints, out);
}

bool cNQPatternCatalog::SaveItem(cINQPatternItem* item, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!item || !KRGetResourceManager(manager.Receive())) return false;
    cKRResKey key;
    item->GetKey(&key);
    if (!NQCompleteCatalogKey(key, kDefaultGroup, cNQPatternItem::TypeOfKind(item->GetKind()), mIds)) return false;
    cKRAutoRef<cIKRDBSegment> target;
    // A package is only read until an item is saved into it.
    if (!NQChooseSaveSegment(*manager, key, segment, mDefaultSegment, target) || !KRReopenForWrite(target))
        return false;
    // The resource known under this key has to go before the item is added, so that the item takes
    // its place.
    if (target->HasRecord(key)) manager->RemoveResource(key);
    // The completed key reaches the item only now, so a failure in the steps above leaves its old
    // key in place.
    item->SetKey(key);
    manager->AddResource(item);
    if (!manager->SaveResourceByKey(key, target)) return false;
    target->Flush();
    return true;
}

bool cNQPatternCatalog::DeleteItemPackage(cIKRPersistResource* item) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!item || !KRGetResourceManager(manager.Receive())) return false;
    cKRResKey key;
    item->GetKey(&key);
    if (key.mInstance == 0 || key.mGroup == 0) return false;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    cKRString path;
    segment->GetPath(path);
    if (segment->IsOpen()) {
        // The segment is closed for the check and opened again if the file cannot be written, so a
        // refused delete leaves it open as before. A segment that was not open skips the check.
        segment->Close();
        if (!mWritable || !mWritable(path)) {
            segment->Open(true, false);
            return false;
        }
        segment->Open(true, false);
    }
    manager->RemoveResource(key);
    // The whole package goes, with every record in it, not just this item's. The manager gives up
    // the resource and the segment before the file is closed and deleted.
    manager->RemoveSegment(segment);
    segment->Close();
    return KRDeleteFile(path);
}
