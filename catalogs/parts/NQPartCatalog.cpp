/*
 * Keeps an index of the character parts stored in a list of segments and writes changes back to
 * those segments. Init registers the factory that the resource manager loads part records with.
 * Reindex walks mSegments, IndexSegment loads each matching record, and Insert files its kind
 * interface under its resource key, with skins filed again by outfit bit. AddItem and RemoveItem
 * change the segment first and the maps afterwards, so a failed save or delete leaves the maps
 * alone. Item and category calls start with BuildIndex, while the segment calls work on the list
 * without it.
 */
#include "catalogs/parts/NQPartCatalog.h"

#include "catalogs/parts/NQPartItem.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/parts/NQPartKeyFilter.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"

namespace {

constexpr const char* kLogGroup = "PartCatalog";
constexpr int32_t kMessageLevel = 8;
// Outfit bits that get a map of their own; higher bits are found only by a full walk.
constexpr uint32_t kIndexedOutfits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// By the file's attributes: a trial open for writing fails while a segment reads the file.
bool DefaultWritable(const cKRString& path) { return KRPackageFileCanBeWritten(path); }

void LogSkipped(const cKRResKey& key, const char* reason) {
    // The casts give the %08x fields the unsigned int that a variadic call needs.
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "part %08x-%08x-%08x skipped: %s\n", unsigned(key.mType), unsigned(key.mGroup),
             unsigned(key.mInstance), reason);
}

// Answers a null reference when there is no framework or no metadata service, so callers test the
// result and leave the product as it is in that case.
cKRAutoRef<cINQPackageMetadata> PackageMetadata() {
    cKRAutoRef<cINQPackageMetadata> metadata;
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework)
        framework->GetSystemService(kNQPackageMetadataServiceID, cINQPackageMetadata::kIID, metadata.ReceiveVoid());
    return metadata;
}

// Replaces the entry under key; true when the map grew.
bool Replace(std::map<cKRResKey, cKRAutoRef<cINQPartKind>>& map, const cKRResKey& key, cINQPartKind* kind) {
    // try_emplace leaves an existing entry alone, so the assignment below serves both cases: it
    // fills a new entry or replaces the old one. Filing one key twice answers true, then false,
    // which lets Insert count distinct keys.
    auto [entry, added] = map.try_emplace(key);
    entry->second = kind;
    return added;
}

// The kind interface of the item's own kind, as the base of every kind interface.
cKRAutoRef<cINQPartKind> KindInterfaceOf(cINQPartItem* item, int32_t kind) {
    // Listed in kind order without gaps, because the lookup uses kind - 1: kind 1 reads entry 0
    // (skin) and kind 9 reads entry 8 (face modifier). A new kind needs an entry here, a higher
    // kNQPartKindCount and a case below.
    static constexpr uint32_t kKindIIDs[kNQPartKindCount] = {
        cINQPartSkin::kIID,          cINQPartSkinTone::kIID,      cINQPartHairTone::kIID,
        cINQPartTextureOverlay::kIID, cINQPartMeshOverlay::kIID,  cINQPartFaceNeutral::kIID,
        cINQPartFaceRegion::kIID,    cINQPartFaceArchetype::kIID, cINQPartFaceModifier::kIID};
    cKRAutoRef<cINQPartKind> answer;
    if (kind < 1 || kind > kNQPartKindCount) return answer;
    void* raw = nullptr;
    // raw is an untyped pointer to the exact interface asked for, so it must be cast to that same
    // type before it becomes a cINQPartKind. Adopt takes over the reference that came with it, so
    // no AddRef follows.
    if (!item->QueryInterface(kKindIIDs[kind - 1], &raw) || !raw) return answer;
    // Every kind interface derives from cINQPartKind first; the pointer is the kind's.
    switch (kind) {
        case kNQPartKindSkin: answer.Adopt(static_cast<cINQPartSkin*>(raw)); break;
        case kNQPartKindSkinTone: answer.Adopt(static_cast<cINQPartSkinTone*>(raw)); break;
        case kNQPartKindHairTone: answer.Adopt(static_cast<cINQPartHairTone*>(raw)); break;
        case kNQPartKindTextureOverlay: answer.Adopt(static_cast<cINQPartTextureOverlay*>(raw)); break;
        case kNQPartKindMeshOverlay: answer.Adopt(static_cast<cINQPartMeshOverlay*>(raw)); break;
        case kNQPartKindFaceNeutral: answer.Adopt(static_cast<cINQPartFaceNeutral*>(raw)); break;
        case kNQPartKindFaceRegion: answer.Adopt(static_cast<cINQPartFaceRegion*>(raw)); break;
        case kNQPartKindFaceArchetype: answer.Adopt(static_cast<cINQPartFaceArchetype*>(raw)); break;
        // Only kind 9 gets here, since the range test above has turned other values away.
        default: answer.Adopt(static_cast<cINQPartFaceModifier*>(raw)); break;
    }
    return answer;
}

}  // namespace

// mWritable starts as the file test above. Where it is empty, a segment not yet open for writing
// counts as not writable.
cNQPartCatalog::cNQPartCatalog() : cKRSystemService(kServiceID, kNQCatalogServicePriority), mWritable(DefaultWritable) {}

cNQPartCatalog::~cNQPartCatalog() { Reset(); }

cIKRUnknown* cNQPartCatalog::Create() { return static_cast<cIKRSystemService*>(new cNQPartCatalog); }

bool cNQPartCatalog::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQPartCatalog::kIID) return KRAnswerInterface<cINQPartCatalog>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQPartCatalog::Init() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // Create answers a cIKRUnknown, so the casts go down to the factory class by way of
    // cKRPersistResourceFactory. Adopt adds no reference; the AddRef below gives mFactory the one
    // it later releases.
    mFactory.Adopt(static_cast<cNQPartItemFactory*>(static_cast<cKRPersistResourceFactory*>(cNQPartItemFactory::Create())));
    mFactory->AddRef();
    for (uint32_t type : cNQPartItemFactory::Types())
        if (!manager->RegisterFactory(cNQPartItemFactory::kCLSID, type, mFactory)) return false;
    return true;
}

bool cNQPartCatalog::Shutdown() {
    Reset();
    mFactory.Reset();
    return true;
}

// Drops the references to items and segments. With mIndexBuilt false, the next call that needs the
// index builds it anew, and the Reindex that ends the build sets mItemCount back to 0.
void cNQPartCatalog::Reset() {
    for (tKindMap& map : mKindMaps) map.clear();
    mOutfitMaps.clear();
    mSegments.clear();
    mIndexBuilt = false;
}

// --- Categories -------------------------------------------------------------------------

uint32_t cNQPartCatalog::GetCategoryCount() {
    BuildIndex();
    return mCategories.GetCount();
}

uint32_t cNQPartCatalog::GetNakedCategory() {
    // The answer is a constant, yet the index is built first, as the interface states for the
    // category getters other than GetAllCategoriesMask.
    BuildIndex();
    return cNQPartCategoryTable::kNaked;
}

uint32_t cNQPartCatalog::GetCasual1Category() {
    BuildIndex();
    return cNQPartCategoryTable::kCasual1;
}

uint32_t cNQPartCatalog::GetSwimCategory() {
    BuildIndex();
    return cNQPartCategoryTable::kSwim;
}

std::vector<uint32_t> cNQPartCatalog::GetCategoryBits() {
    BuildIndex();
    return mCategories.GetBits();
}

uint32_t cNQPartCatalog::LookupCategoryTableA(uint32_t bit) {
    BuildIndex();
    return mCategories.LookupA(bit);
}

uint32_t cNQPartCatalog::LookupCategoryTableB(uint32_t bit) {
    BuildIndex();
    return mCategories.LookupB(bit);
}

std::vector<cKRString> cNQPartCatalog::GetCategoryNames() {
    BuildIndex();
    return mCategories.GetNames();
}

// --- Indexing ---------------------------------------------------------------------------

uint32_t cNQPartCatalog::Reindex() {
    // The build's own Reindex counts on mIndexBuilt being set already; otherwise it would come
    // back into this branch.
    if (!mIndexBuilt) {
        // The build ends with a Reindex of its own.
        BuildIndex();
        return mItemCount;
    }
    for (tKindMap& map : mKindMaps) map.clear();
    mOutfitMaps.clear();
    mItemCount = 0;
    // Later insertions replace earlier ones: indexing from the back lets the front win.
    const std::vector<cKRAutoRef<cIKRDBSegment>> segments = mSegments;
    // Walks a copy, which keeps the iterators and segments valid even if mSegments changes during
    // loading. When three segments hold the same key, the third is filed first, then replaced by
    // the second and the first, and mItemCount rises by 1.
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) IndexSegment(*segment);
    return mItemCount;
}

// Answers false when the segment has no path, the metadata service is absent or the path has no
// registry. IndexSegment keeps that answer in known, so its initial 0 is not taken for a product
// that was found.
bool cNQPartCatalog::ProductOfSegment(cIKRDBSegment* segment, uint16_t& product) {
    cKRString path;
    if (!segment->GetPath(path) || path.IsEmpty()) return false;
    auto metadata = PackageMetadata();
    return metadata && metadata->FindRegistryForPath(path, product);
}

void cNQPartCatalog::IndexSegment(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!segment || !KRGetResourceManager(manager.Receive())) return;
    cKRAutoRef<cNQPartKeyFilter> filter(new cNQPartKeyFilter);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, filter);
    if (keys.empty()) return;
    uint16_t product = 0;
    // Depends on the segment alone, so one lookup serves all its keys.
    const bool known = ProductOfSegment(segment, product);
    for (const cKRResKey& key : keys) {
        cKRAutoRef<cINQPartItem> item;
        // Each segment's own record, not the manager's cached copy: the list order, not the
        // load order, decides which of two equal keys wins.
        if (!manager->LoadResource(key, cINQPartItem::kIID, item.ReceiveVoid(), 0, 0, segment) || !item) {
            LogSkipped(key, "the record does not load as a part item");
            continue;
        }
        // -1 means not known; a product the record brought along is kept.
        if (known && item->GetProduct() == -1) item->SetProduct(product);
        Insert(item);
    }
}

cNQPartCatalog::tKindMap* cNQPartCatalog::MapOfKind(int32_t kind) {
    // Turns a kind outside 1 to 9 into null before Map is asked for it.
    if (kind < kNQPartKindSkin || kind > kNQPartKindCount) return nullptr;
    return &Map(kind);
}

void cNQPartCatalog::Insert(cINQPartItem* item) {
    const int32_t kind = item->GetPartType();
    tKindMap* map = MapOfKind(kind);
    cKRResKey key;
    item->GetKey(&key);
    auto kindInterface = KindInterfaceOf(item, kind);
    if (!map || !kindInterface) {
        LogSkipped(key, "the item has no part kind");
        return;
    }
    // A key that was filed before has its entry replaced and is not counted again.
    if (Replace(*map, key, kindInterface)) ++mItemCount;
    if (kind != kNQPartKindSkin) return;
    // The cast down holds because kind is skin here and KindInterfaceOf asked for exactly that
    // interface.
    const uint8_t outfit = static_cast<cINQPartSkin*>(kindInterface.Get())->GetOutfit();
    // One skin can be filed several times: outfit 0x05 goes into the maps of 0x01 and 0x04, while
    // 0x40 alone leaves it in the kind map only.
    for (uint32_t bit : kIndexedOutfits)
        if (outfit & bit) Replace(mOutfitMaps[bit], key, kindInterface);
}

// --- Adding and removing items -------------------------------------------------------------

void cNQPartCatalog::AllowWrites(cIKRDBSegment* segment) {
    if (!segment || segment->IsOpenForWrite()) return;
    cKRString path;
    // Folders, segments without a path and files that fail the test stay as they were. Nothing is
    // reported here; the caller's save or delete then decides the outcome.
    if (!segment->GetPath(path) || path.IsEmpty() || KRDirectoryExists(path) || !mWritable || !mWritable(path))
        return;
    segment->Close();
    segment->SetOpenOptions(1, 1);
}

cKRAutoRef<cIKRDBSegment> cNQPartCatalog::ChooseTarget(cIKRPersistResourceManager& manager, const cKRResKey& key,
                                                       cIKRDBSegment* given) {
    cKRAutoRef<cIKRDBSegment> target;
    // The first choice that applies wins: the caller's segment, the selected one, the one that
    // already holds the key, then the front of the list. The result is null only when none of
    // these exists.
    if (given) {
        target = given;
        return target;
    }
    // A current index left behind by RemoveSegment no longer names a listed segment.
    if (mCurrent >= 0 && size_t(mCurrent) < mSegments.size()) {
        target = mSegments[size_t(mCurrent)];
        return target;
    }
    if (manager.FindSegmentForKey(key, target.Receive()) && target) return target;
    target.Reset();
    if (!mSegments.empty()) target = mSegments.front();
    return target;
}

bool cNQPartCatalog::AddItem(cINQPartItem* item, cIKRDBSegment* segment) {
    BuildIndex();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!item || !KRGetResourceManager(manager.Receive())) return false;
    // Keeps the item alive through the call, since the manager may drop its reference to it below.
    cKRAutoRef<cINQPartItem> hold(item);
    cKRResKey key;
    item->GetKey(&key);
    // Gaps in the key are filled before saving. The type follows the part kind, even over a type
    // the key already has; an item without a kind keeps its own type and is refused if that is 0.
    if (key.mGroup == 0) key.mGroup = kDefaultGroup;
    const uint32_t kindType = cNQPartItem::TypeOfKind(item->GetPartType());
    if (kindType != 0) key.mType = kindType;
    if (key.mType == 0) return false;
    if (key.mInstance == 0) {
        // Counts up to an instance that neither a record nor the cache uses. From mNextInstance 0
        // with instance 1 taken, the item gets 2. The test for 0 matters when the counter wraps,
        // because 0 means not assigned here.
        do {
            key.mInstance = ++mNextInstance;
        } while (key.mInstance == 0 || manager->HasRecord(key) || manager->IsCached(key));
    }
    cKRAutoRef<cIKRDBSegment> target = ChooseTarget(*manager, key, segment);
    if (!target) return false;
    // The record is written over the old one, so a failed save leaves the old record (and
    // the index) as they were.
    item->SetKey(key);
    AllowWrites(target);
    if (!manager->SaveResource(item, key, target)) return false;
    target->Flush();
    // An object cached under the same key has to give way, so that the manager holds the item just
    // saved.
    if (manager->IsCached(key)) manager->RemoveResource(key);
    manager->AddResource(item);
    if (item->GetProduct() == -1) {
        uint16_t product = 0;
        auto metadata = PackageMetadata();
        if (metadata && metadata->FindRegistryForResource(key, product)) item->SetProduct(product);
    }
    Insert(item);
    return true;
}

bool cNQPartCatalog::RemoveItem(cINQPartItem* item) {
    BuildIndex();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!item || !KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cINQPartItem> hold(item);
    cKRResKey key;
    item->GetKey(&key);
    // AddItem fills in a group or instance of 0, so a key that still has one does not name a
    // record it saved.
    if (key.mGroup == 0 || key.mInstance == 0) return false;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    AllowWrites(segment);
    if (manager->IsCached(key)) manager->RemoveResource(key);
    // The maps are changed only past this point, so an item whose record could not be deleted can
    // still be found.
    if (!segment->DeleteRecord(key)) return false;
    DeleteUnusedResourceKeyList(segment, key);
    segment->Flush();
    if (tKindMap* map = MapOfKind(item->GetPartType())) {
        // Taken before the erase, after which the count would be 0. The key is then erased from
        // all outfit maps, so the result does not depend on the outfit bits the item has now.
        const bool wasSkin = item->GetPartType() == kNQPartKindSkin && map->count(key) != 0;
        map->erase(key);
        if (wasSkin)
            for (auto& [bit, skins] : mOutfitMaps) skins.erase(key);
    }
    return true;
}

// --- Segments -------------------------------------------------------------------------------

bool cNQPartCatalog::AddSegment(cIKRDBSegment* segment, bool indexNow) {
    if (!segment) return false;
    // Adding a listed segment again succeeds without a second entry and without indexing it.
    if (HasSegment(segment)) return true;
    mSegments.emplace_back(segment);
    if (indexNow) IndexSegment(segment);
    return true;
}

bool cNQPartCatalog::HasSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    // Compared by id and not by address, so a different object with the same id counts as listed.
    const uint32_t id = segment->GetSegmentID();
    for (const auto& listed : mSegments)
        if (listed->GetSegmentID() == id) return true;
    return false;
}

bool cNQPartCatalog::RemoveSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    const uint32_t id = segment->GetSegmentID();
    for (auto listed = mSegments.begin(); listed != mSegments.end(); ++listed)
        if ((*listed)->GetSegmentID() == id) {
            // The erase invalidates the iterator, so the loop has to end here.
            mSegments.erase(listed);
            return true;
        }
    return false;
}

void cNQPartCatalog::GetSegmentPaths(std::vector<cKRString>& out) {
    for (const auto& segment : mSegments) {
        cKRString path;
        segment->GetPath(path);
        // Added even when GetPath fails, which keeps the new entries in step with mSegments.
        out.push_back(path);
    }
}

bool cNQPartCatalog::GetCurrentSegmentPath(cKRString& out) {
    // The index can outlive its entry: 2 is refused once only two segments are left.
    if (mCurrent < 0 || size_t(mCurrent) >= mSegments.size()) return false;
    return mSegments[size_t(mCurrent)]->GetPath(out);
}

bool cNQPartCatalog::SelectSegment(int32_t index, bool checkWritable) {
    // Cleared first, so a refused choice leaves no segment selected, not the previous one.
    mCurrent = -1;
    if (index < 0 || size_t(index) >= mSegments.size()) return false;
    cIKRDBSegment* segment = mSegments[size_t(index)];
    // A segment already open for writing skips the file test; another one needs both a path and a
    // passing test.
    if (checkWritable && !segment->IsOpenForWrite()) {
        cKRString path;
        if (!segment->GetPath(path) || !mWritable || !mWritable(path)) return false;
    }
    mCurrent = index;
    return true;
}

bool cNQPartCatalog::SelectSegmentByPath(const cKRString& path) {
    for (size_t i = 0; i < mSegments.size(); ++i) {
        cKRString listed;
        mSegments[i]->GetPath(listed);
        // Case is ignored, and the first match decides even when it turns out not to be writable.
        // An empty path matches nothing and so clears the selection.
        if (!path.IsEmpty() && listed.IsEqualCString(path.CStr(), false)) return SelectSegment(int32_t(i), true);
    }
    mCurrent = -1;
    return false;
}

bool cNQPartCatalog::FindItem(const cKRResKey* key, uint32_t iid, void** out) {
    // Built before the arguments are checked, so even a call that fails leaves the index built.
    BuildIndex();
    if (!key || !out) return false;
    *out = nullptr;
    for (int32_t kind = kNQPartKindSkin; kind <= kNQPartKindCount; ++kind) {
        // The key's type picks the one map to search: a key of kNQPartSkinToneType is looked up
        // among the skin tones only. A type that belongs to no kind falls through to false, with
        // the caller's pointer null.
        if (cNQPartItem::TypeOfKind(kind) != key->mType) continue;
        auto entry = Map(kind).find(*key);
        // A key that is found can still fail here, when the item does not answer the interface
        // asked for.
        return entry != Map(kind).end() && entry->second->QueryInterface(iid, out);
    }
    return false;
}
