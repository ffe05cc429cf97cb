/*
 * Keeps model materials in two maps, by object id and by name key, whose lists are shared
 * pointers. Init registers the item factory and opens the sources; Parse and ParseSegment collect
 * keys through a filter, ParseKeys loads them and AddItem indexes them. Find and FindByName read
 * the maps. SaveItem writes through the resource manager without touching the index, while
 * DeleteItem changes both the index and the record.
 */
#include "catalogs/materials/NQMaterialCatalog.h"

#include "catalogs/materials/NQMaterialItemFactory.h"
#include "catalogs/materials/NQMaterialKeyFilter.h"
#include "catalogs/materials/NQOpenMaterialSources.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <algorithm>

namespace {

constexpr const char* kRecordExtension = "matle";
constexpr const char* kModelSuffix = "_cres";
constexpr uint32_t kDirectorySegmentCLSID = 0xa079ce1b;

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return cKRString(a).IsEqualCString(b.c_str(), false);
}

// The base part's name of a model material.
std::string BaseName(cINQModelMaterialItem* item) { return item->GetMaterialItem()->GetName(); }

// A segment of the game's data is only read until a catalog operation writes: the packed
// file is reopened for writing when it can be written.
void AllowWrites(cIKRDBSegment* segment) {
    if (!segment || segment->IsOpenForWrite()) return;
    cKRString path;
    // A segment without a path, a folder and a file that cannot be written are left as they are;
    // the save or delete that follows then gives the result.
    if (!segment->GetPath(path) || path.IsEmpty() || KRDirectoryExists(path) || !KRPackageFileCanBeWritten(path))
        return;
    segment->Close();
    segment->SetOpenOptions(1, 1);
}

}  // namespace

// "Chair_A" becomes "chair_a_cres", and "chair_a_cres" stays as it is, so applying this twice does
// no harm. Both maps are keyed this way, so every lookup by name must go through here.
std::string NQMaterialNameKey(const std::string& modelName) {
    std::string key = modelName;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const std::string suffix = kModelSuffix;
    // The size test comes first because the subtraction would wrap for a name shorter than the
    // suffix.
    if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) key += suffix;
    return key;
}

cNQMaterialCatalog::cNQMaterialCatalog() : cKRSystemService(kServiceID, kNQCatalogServicePriority) {}

cNQMaterialCatalog::~cNQMaterialCatalog() = default;

cIKRUnknown* cNQMaterialCatalog::Create() { return static_cast<cIKRSystemService*>(new cNQMaterialCatalog); }

bool cNQMaterialCatalog::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQMaterialCatalog::kIID) return KRAnswerInterface<cINQMaterialCatalog>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

// Answers its own two ids and not the catalog's, although it shares the catalog's reference count.
bool cNQMaterialCatalog::cListener::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
    return KRAnswerInterface<cIKRMessageTarget2>(this, out);
}

// Other messages answer false. Parse adds to the existing index and does not rebuild it.
bool cNQMaterialCatalog::cListener::DoMessage(cIKRMessage2* message) {
    if (!message || message->GetType() != kReparseMessage) return false;
    mOwner->Parse();
    return true;
}

bool cNQMaterialCatalog::Init() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cIKRPersistResourceFactory> factory(new cNQMaterialItemFactory);
    // Must come before the sources are opened, since their records are loaded as items through the
    // resource manager.
    manager->RegisterFactory(cNQMaterialItemFactory::kCLSID, kNQModelMaterialType, factory);
    NQOpenMaterialSources(*this);
    KRRegisterMessageTypes(mMessageTypes, &mListener);
    return true;
}

bool cNQMaterialCatalog::Shutdown() {
    Clear();
    // The listener is a member of the catalog, so it has to be unregistered before the catalog
    // goes; the same type set as in Init is passed.
    KRUnregisterMessageTypes(mMessageTypes, &mListener);
    mDefaultSegment.Reset();
    return true;
}

void cNQMaterialCatalog::SetDefaultSegment(cIKRDBSegment* segment) { mDefaultSegment = segment; }

bool cNQMaterialCatalog::OpenPackage(const cIKRString& path, cIKRDBSegment** out) {
    if (!out) return false;
    *out = nullptr;
    if (!KRFileExists(path) || KRDirectoryExists(path)) return false;
    cKRString drive, directory, name;
    KRSplitPath(path, &drive, &directory, &name, nullptr);
    // The folder and the name are passed on separately, so drive is extended by the directory and
    // then serves as the folder.
    drive += directory.CStr();
    cINQPersistSystem* game = nullptr;
    if (!NQGetPersistSystem(&game)) return false;
    cKRAutoRef<cINQPersistSystem> hold;
    // Takes over the reference received above, so it is let go on every return below.
    hold.Adopt(game);
    if (!game->OpenPackage(cIKRDBSegment::kIID, reinterpret_cast<void**>(out), kNQOriginGame, drive, name,
                           kNQKindPackage, true) ||
        !*out)
        return false;
    // Opening the game's package at start-up never changes it: it is read until an item
    // is saved or deleted.
    if (!(*out)->IsOpenForWrite()) (*out)->SetOpenOptions(1, 0);
    return true;
}

bool cNQMaterialCatalog::OpenDirectory(const cIKRString& path, cIKRDBSegment** out) {
    if (!out) return false;
    *out = nullptr;
    if (!KRDirectoryExists(path)) return false;
    cKRAutoRef<cIKRPersistDBSegment> folder;
    if (!KRCreateInstance(kDirectorySegmentCLSID, folder.Receive())) return false;
    // The naming rules are set before the folder is opened, because they decide how file names
    // become keys.
    folder->SetNameParsing(true, true);
    folder->SetFileNameAsInstanceId(true);
    folder->AddTypeExtension(kNQModelMaterialType, cKRString(kRecordExtension));
    folder->Init();
    folder->SetPath(cKRString(path));
    // The second mode is tried when the first fails. If both fail, the resource manager has not
    // heard of the folder yet.
    if (!folder->Open(true, true) && !folder->Open(true, false)) return false;
    folder->SetAutoRefresh(false, 0);
    folder->SetMatchAnyHighInstance(true);
    folder->SetHighInstanceFallsBackToZero(true);
    cIKRDBSegment* segment = folder->GetSegment();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    // Added before parsing, as ParseKeys loads the records through the manager. Without a manager
    // nothing is indexed, but the segment is still returned.
    if (KRGetResourceManager(manager.Receive())) manager->AddSegment(segment);
    ParseSegment(segment);
    return segment->QueryInterface(cIKRDBSegment::kIID, reinterpret_cast<void**>(out));
}

uint32_t cNQMaterialCatalog::Parse() {
    // Zeroed so that the result covers this run alone; the index itself is kept. With 5 items
    // indexed and 2 new ones found, the answer is 2, since AddItem passes over the 5 as
    // duplicates.
    mItemCount = 0;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return 0;
    cKRAutoRef<cNQMaterialKeyFilter> filter(new cNQMaterialKeyFilter);
    cKRResKeyList keys;
    manager->GetKeys(&keys, filter);
    return ParseKeys(keys, nullptr);
}

uint32_t cNQMaterialCatalog::ParseSegment(cIKRDBSegment* segment) {
    mItemCount = 0;
    if (!segment) return 0;
    cKRAutoRef<cNQMaterialKeyFilter> filter(new cNQMaterialKeyFilter);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, filter);
    return ParseKeys(keys, segment);
}

// Returns the running member count, so the caller must set mItemCount to 0 first.
uint32_t cNQMaterialCatalog::ParseKeys(const cKRResKeyList& keys, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return mItemCount;
    for (const cKRResKey& key : keys) {
        cKRAutoRef<cINQMaterialItem> item;
        const bool loaded =
            segment ? manager->GetResourceFromSegment(key, cINQMaterialItem::kIID, item.ReceiveVoid(), 0, 0, segment)
                    : manager->GetResource(key, cINQMaterialItem::kIID, item.ReceiveVoid(), 0, 0);
        cKRAutoRef<cINQModelMaterialItem> model;
        // A key that does not load, or an item of another kind, is passed over and the loop goes
        // on.
        if (loaded && item && item->GetKind() == kNQMaterialKindModel && KRQueryInterface(item.Get(), model.Receive()))
            AddItem(model);
    }
    return mItemCount;
}

void cNQMaterialCatalog::AddItem(cINQModelMaterialItem* item) {
    if (!item) return;
    const std::string key = NQMaterialNameKey(item->GetModelName());
    // A reference into the map: the list made on the next line is stored in the index at once, so
    // no slot stays null.
    tListRef& list = mByObject[item->GetObjectGuid()][key];
    if (!list) list = std::make_shared<tItemList>();
    const std::string subset = item->GetSubsetName();
    const std::string name = BaseName(item);
    // With "Seat"/"Oak" indexed as subset and base name, "seat"/"oak" is a duplicate while
    // "seat"/"Pine" is added.
    const bool duplicate = std::any_of(list->begin(), list->end(), [&](const cKRAutoRef<cINQModelMaterialItem>& e) {
        return e.Get() == item ||
               (SameTextIgnoringCase(e->GetSubsetName(), subset) && SameTextIgnoringCase(BaseName(e.Get()), name));
    });
    if (!duplicate) {
        list->emplace_back(item);
        ++mItemCount;
    }
    // Shares the list instead of copying it, so later changes to it show through both maps while
    // the name points to it.
    mByName[key] = list;
}

// A null filter lets everything pass, while an empty subset text is a filter and matches only
// empty subset names. The copied entries hold references of their own, so results outlive a Clear.
void cNQMaterialCatalog::AppendPassing(tNQModelMaterialList& out, const tItemList& list, const char* subset,
                                       const cNQGUID* creator) {
    for (const auto& entry : list) {
        if (subset && !SameTextIgnoringCase(entry->GetSubsetName(), subset)) continue;
        if (creator && !(entry->GetMaterialItem()->GetCreator() == *creator)) continue;
        out.push_back(entry);
    }
}

void cNQMaterialCatalog::Find(tNQModelMaterialList& out, uint32_t objectGuid, const char* modelName,
                              const char* subset, const cNQGUID* creator) {
    out.clear();
    if (mByObject.empty()) return;
    if (objectGuid == 0) {
        // The lists can be dereferenced unchecked because AddItem fills each slot it makes, and
        // DeleteItem leaves an emptied list in place.
        for (const auto& [object, names] : mByObject)
            for (const auto& [name, list] : names) AppendPassing(out, *list, subset, creator);
        return;
    }
    auto names = mByObject.find(objectGuid);
    if (names == mByObject.end()) return;
    if (!modelName) {
        for (const auto& [name, list] : names->second) AppendPassing(out, *list, subset, creator);
        return;
    }
    // Uses find and not the index operator, which would leave a null list behind for an unknown
    // name.
    auto list = names->second.find(NQMaterialNameKey(modelName));
    if (list != names->second.end()) AppendPassing(out, *list->second, subset, creator);
}

void cNQMaterialCatalog::FindByName(tNQModelMaterialList& out, const char* modelName, const char* subset,
                                    const cNQGUID* creator) {
    out.clear();
    if (mByName.empty() || !modelName) return;
    auto list = mByName.find(NQMaterialNameKey(modelName));
    if (list != mByName.end()) AppendPassing(out, *list->second, subset, creator);
}

// Lets go of the catalog's references; the records stay in their segments.
void cNQMaterialCatalog::Clear() {
    mByName.clear();
    mByObject.clear();
}

bool cNQMaterialCatalog::SaveItem(cINQMaterialItem* item, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!item || !KRGetResourceManager(manager.Receive())) return false;
    cKRResKey key;
    item->GetKey(&key);
    const uint32_t kindType = item->GetKind() == kNQMaterialKindModel ? kNQModelMaterialType : 0;
    // The key is completed first because the choice of segment below may depend on which one
    // already holds it.
    if (!NQCompleteCatalogKey(key, kDefaultGroup, kindType, mIds)) return false;
    cKRAutoRef<cIKRDBSegment> target;
    if (!NQChooseSaveSegment(*manager, key, segment, mDefaultSegment, target)) return false;
    // An older resource under the same key is removed so that this item takes its place; the save
    // below goes by key and writes what the manager has there.
    if (manager->IsCached(key)) manager->RemoveResource(key);
    // The item gets the completed key only once a target segment is found, so the failures above
    // leave it unchanged.
    item->SetKey(key);
    manager->AddResource(item);
    AllowWrites(target);
    return manager->SaveResourceByKey(key, target);
}

bool cNQMaterialCatalog::DeleteItem(cINQModelMaterialItem* item) {
    if (!item) return false;
    // The index may own the last reference; without this one the erase below could destroy the
    // item while its key is still needed.
    cKRAutoRef<cINQModelMaterialItem> hold(item);
    auto names = mByObject.find(item->GetObjectGuid());
    if (names != mByObject.end()) {
        const std::string key = NQMaterialNameKey(item->GetModelName());
        auto list = names->second.find(key);
        if (list != names->second.end()) {
            auto& entries = *list->second;
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const cKRAutoRef<cINQModelMaterialItem>& e) { return e.Get() == item; }),
                          entries.end());
            mByName[key] = list->second;
        }
    }
    cKRResKey key;
    item->GetMaterialItem()->GetKey(&key);
    // Without a group or an instance the key names no record to delete. The index entry is gone by
    // then, so false does not mean that the item is still listed.
    if (key.mGroup == 0 || key.mInstance == 0) return false;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // Dropped from the cache too, so the manager does not go on handing out the deleted item.
    if (manager->IsCached(key)) manager->RemoveResource(key);
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    AllowWrites(segment);
    return segment->DeleteRecord(key);
}
