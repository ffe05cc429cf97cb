/*
 * Keeps the shared data behind face editing: region pairs and blend limits read from a package,
 * and caches of neutral shapes, geometry copies, working geometry and skeletons. Start-up
 * registers the face resource factory, then loads the face information. Caches fill on demand: a
 * request for working geometry finds the neutral shape through the part catalog, takes the key of
 * its geometry container and builds from a private copy of that container. The containers' memory
 * is counted here, so the object must be registered as the face memory before they grow and stay
 * so until they are emptied.
 */
#include "characters/faces/NQFaceSystem.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceCommands.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/walks/SGNodeSearch.h"

#include <cstdlib>
#include <new>

namespace {

constexpr const char* kNQFaceSystemPackageFile = "FaceInfo.package";
constexpr uint32_t kNQFaceSystemGameMode = 1;
constexpr uint8_t kNQFaceSystemAnySpecies = 0xFF;
// Bones are searched below the skeleton's root without entering nodes of this mask bit.
constexpr int32_t kNQFaceSystemBonePruneBit = 14;

// Null becomes the empty string, so a null region name and an empty one lead to the same limits.
tNQFaceString NQFaceSystemText(const char* text) { return tNQFaceString(text ? text : ""); }

// Packs age and gender into one key: age 3 with gender 1 gives 3 * 2 + 1 = 7. The age part is cut
// to eight bits, so keys are distinct for ages 0 to 127. Ages are not folded here, unlike in the
// geometry lookups: age 7 has keys 14 and 15 of its own.
uint32_t NQFaceSystemLimitKey(int32_t ageCode, int32_t genderCode) {
    return ((uint32_t(ageCode) * 2) & 0xFF) + (uint32_t(genderCode) & 1);
}

// Makes the folder ready for a file name to be appended: "a/b" becomes "a/b/", while a folder
// already ending in either slash is unchanged. An empty one stays empty, since a lone slash would
// name the root.
cKRString NQFaceSystemFolderForm(const cKRString& folder) {
    cKRString form(folder);
    if (!form.IsEmpty() && !form.EndsWith("/") && !form.EndsWith("\\")) form += "/";
    return form;
}

}  // namespace

cNQFaceSystem::cNQFaceSystem() : cKRSystemService(kServiceID, kPriority), mHeap(std::malloc) {
    // Registration comes first so that whatever the two calls below allocate or free is counted by
    // this object.
    NQSetFaceSystemMemory(this);
    ClearFaceInfo();
    ResetFaceState();
}

cNQFaceSystem::~cNQFaceSystem() {
    ClearFaceInfo();
    ResetFaceState();
    // Empty every container while the counts can still be kept, then stop being the
    // face memory: a later face system must not reach this one.
    tContainerCopies().swap(mContainerCopies);
    // Each swap hands the contents to a temporary that dies at the end of the statement, so the
    // storage goes back through Free while this object is still the face memory.
    tLimitTable().swap(mLimits);
    tNQFaceVector<sPairNames>().swap(mPairs);
    tNeutralShapes().swap(mNeutralShapes);
    tFaceGeometryCache().swap(mFaceGeometry);
    tSkeletons().swap(mSkeletons);
    tCustomFaces().swap(mCustomFaces);
    tMorphs().swap(mMorphs);
    tRegionWeights().swap(mRegionWeights);
    mRegionMasks.clear();
    mPresets.clear();
    tNQFaceString().swap(mRegionText);
    // If another face system has registered itself meanwhile, its registration is left in place.
    if (NQGetFaceSystemMemory() == this) NQSetFaceSystemMemory(nullptr);
}

// The cast fixes which base the returned pointer is reached through; no reference is added, so the
// receiver has to take the first one.
cIKRUnknown* cNQFaceSystem::Create() { return static_cast<cIKRSystemService*>(new cNQFaceSystem); }

// The face interface is answered here with its own base pointer and a new reference; other ids are
// left to the service base.
bool cNQFaceSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQFaceSystem::kIID) {
        *out = static_cast<cINQFaceSystem*>(this);
        AddRef();
        return true;
    }
    return cKRSystemService::QueryInterface(iid, out);
}

// Only the base service can make the start fail. A missing resource manager or face package leaves
// the service running without the factory or the limits, and without the COM object the instance
// number stays 0.
bool cNQFaceSystem::Init() {
    if (!cKRSystemService::Init()) return false;
    RegisterFaceResourceFactory();
    LoadFaceInfo();
    NQRegisterFaceCommands();
    if (cIKRCOM* com = KRGetCOM()) com->GenerateID(&mInstanceNumber);
    return true;
}

void cNQFaceSystem::RegisterFaceResourceFactory() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return;
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    // The casts retrace the path Create took to cIKRUnknown. Create counts nothing and Adopt adds
    // nothing, so the AddRef below is the first reference; it ends with this method, after the
    // manager has the factory.
    factory.Adopt(static_cast<cNQFaceResourceFactory*>(
        static_cast<cKRPersistResourceFactory*>(cNQFaceResourceFactory::Create())));
    factory->AddRef();
    // The manager keeps the factory alive from here on.
    manager->RegisterFactory(cNQFaceResourceFactory::kCLSID, cNQFaceResource::kCLSID, factory);
}

bool cNQFaceSystem::Shutdown() {
    ClearFaceInfo();
    ResetFaceState();
    // Neither Reset nor ResetFaceState names the skeletons, so their references are given up here,
    // before the base service shuts down.
    mSkeletons.clear();
    return cKRSystemService::Shutdown();
}

// The flags combine. Morphs and regions each also drop the geometry caches, so resetting regions
// alone still forces the faces to be built anew, while the registered morphs stay. Resetting
// entries clears the face and its presets without emptying those caches.
void cNQFaceSystem::Reset(uint32_t flags) {
    if (flags & kResetMorphs) tMorphs().swap(mMorphs);
    if (flags & (kResetMorphs | kResetRegions)) ClearGeometryCaches();
    if (flags & kResetRegions) {
        tRegionWeights().swap(mRegionWeights);
        mRegionMasks.clear();
    }
    if (flags & kResetEntries) {
        ClearFace();
        mPresets.clear();
    }
}

void* cNQFaceSystem::Allocate(uint32_t size) {
    // A failed heap raises before anything is counted: the containers rely on it.
    void* block = mHeap(size ? size : 1);
    if (!block) throw std::bad_alloc();
    // Counts the size asked for, not the one byte a zero request really takes, so that Free with
    // the same size balances it.
    mCurrentBytes += size;
    if (mCurrentBytes > mPeakBytes) mPeakBytes = mCurrentBytes;
    return block;
}

// The block does not carry its size, so the caller must pass the one it gave Allocate. A size
// above the current count leaves the count alone instead of wrapping it round to a huge number.
// Blocks go to the C heap's free whatever heap was set, so a heap given to SetHeap must return
// blocks that free accepts.
void cNQFaceSystem::Free(void* block, uint32_t size) {
    if (mCurrentBytes >= size) mCurrentBytes -= size;
    std::free(block);
}

// Tries the folders in list order and stops at the first package whose record opens. What it loads
// is added to the pairs and limits already held, so call ClearFaceInfo first when a reload should
// replace them.
void cNQFaceSystem::LoadFaceInfo() {
    tNQPathList folders;
    NQGetDirectoryPathList(kFaceInfoDirectory, &folders);
    for (const cKRString& folder : folders) {
        cKRString path(folder);
        // A folder entry names the folder; the file is the package within it.
        if (KRDirectoryExists(path)) {
            path = NQFaceSystemFolderForm(folder);
            path += kNQFaceSystemPackageFile;
        }
        // An entry that is not a folder is taken as the path of the package itself. The second
        // test passes over a folder that happens to bear the package's name.
        if (!KRFileExists(path) || KRDirectoryExists(path)) continue;
        if (LoadFaceInfoFrom(path)) return;
    }
}

// True means the record's stream opened, not that the whole record was readable, so a damaged
// record still ends the search in LoadFaceInfo.
bool cNQFaceSystem::LoadFaceInfoFrom(const cKRString& path) {
    cKRString drive, directory, name;
    KRSplitPath(path, &drive, &directory, &name, nullptr);
    drive += directory.CStr();
    cINQPersistSystem* game = nullptr;
    if (!NQGetPersistSystem(&game)) return false;
    cKRAutoRef<cINQPersistSystem> hold;
    // The pointer arrives with a reference already counted; Adopt takes that one over and releases
    // it on every return below.
    hold.Adopt(game);
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!game->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), kNQFaceSystemGameMode, drive, name,
                           kNQKindPackage, true) ||
        !mapper || !mapper->GetSegment())
        return false;
    cIKRDBSegment* segment = mapper->GetSegment();
    // The game's face information is only ever read.
    if (segment->IsOpenForWrite()) segment->Close();
    segment->SetOpenOptions(1, 0);
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // The group comes from the mapper of the package just opened, which ties the lookup to that
    // package.
    const cKRResKey key{kNQFaceInfoType, mapper->GetGroup(), kNQFaceInfoInstance, 0};
    cKRAutoRef<cIKRDBRecord> record;
    if (!manager->OpenRecordForKey(key, record.Receive(), false) || !record) return false;
    cKRAutoRef<cIKRDBRecordStream> stream;
    bool opened = record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid());
    if (opened) {
        sNQFaceInfo info;
        // A damaged record still gives what it held before the damage.
        NQReadFaceInfoRecord(stream, info);
        AddFaceInfo(info);
    }
    // The stream works on the record, so its reference is dropped before the record is closed.
    stream.Reset();
    manager->CloseRecordAndRelease(record.Get());
    // CloseRecordAndRelease has used up the reference held here; without Detach the destructor
    // would release it a second time.
    record.Detach();
    return opened;
}

// Copies the texts into the system's own counted strings, so the info can be discarded afterwards.
// The four names are given by position and must follow the field order of sPairNames.
void cNQFaceSystem::AddFaceInfo(const sNQFaceInfo& info) {
    for (const sNQFaceRegionPair& pair : info.pairs)
        mPairs.push_back({NQFaceSystemText(pair.regionA.CStr()), NQFaceSystemText(pair.regionB.CStr()),
                          NQFaceSystemText(pair.aboveRegion.CStr()), NQFaceSystemText(pair.belowRegion.CStr())});
    for (const sNQFaceBlendLimit& limit : info.limits)
        AddBlendLimits(int32_t(limit.ageCode), int32_t(limit.genderCode), limit.regionA.CStr(), limit.regionB.CStr(),
                       limit.minimum, limit.maximum);
}

// Forgets the registered faces and morphs, the entries, the tones and the region state. Pairs and
// limits are not part of this; ClearFaceInfo drops those.
void cNQFaceSystem::ResetFaceState() {
    tCustomFaces().swap(mCustomFaces);
    tMorphs().swap(mMorphs);
    // The face geometry records stay (marked for a rebuild): only the sources they were
    // built from are forgotten.
    mContainerCopies.clear();
    tNeutralShapes().swap(mNeutralShapes);
    ClearFace();
    mSkinTone = GetNullGUID();
    mHairTone = GetNullGUID();
    mRegionMasks.clear();
    tNQFaceString().swap(mRegionText);
}

// Afterwards GetBlendLimits answers the default limits for every pair and ListRegionPairs an empty
// list, until information is loaded or added again.
void cNQFaceSystem::ClearFaceInfo() {
    // Fresh containers: a cleared vector would keep its counted capacity.
    tNQFaceVector<sPairNames>().swap(mPairs);
    mLimits.clear();
}

// The three go together because each is built from the next: geometry records from container
// copies, and those are found through the neutral shapes. Pointers earlier handed out by
// GetFaceGeometry or GetContainerCopy must not be used after this.
void cNQFaceSystem::ClearGeometryCaches() {
    tFaceGeometryCache().swap(mFaceGeometry);
    mContainerCopies.clear();
    tNeutralShapes().swap(mNeutralShapes);
}

// Loads the shape on first use into a slot per folded age and gender, so ages 3 and 7 share one.
// The slot keeps the reference and the caller gets a plain pointer. Null is not remembered: a
// missing catalog, neutral face or resource is looked for again on the next call.
cIShape* cNQFaceSystem::GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) {
    const int32_t age = NQFaceFoldAge(ageCode);
    // ResetFaceState and ClearGeometryCaches leave the table without slots, so it is sized again
    // here.
    if (mNeutralShapes.empty()) mNeutralShapes.resize(kNQFaceCombinations);
    const uint32_t index = NQFaceCombination(age, genderCode);
    if (index >= mNeutralShapes.size()) return nullptr;
    cKRAutoRef<cIShape>& entry = mNeutralShapes[index];
    if (entry) return entry.Get();
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return nullptr;
    std::vector<cINQPartFaceNeutral*> found;
    // The catalog is searched by age and gender flags, not codes. If several neutral faces match,
    // the first one found is used.
    catalog->FindFaceNeutrals(found, uint8_t(NQAgeCodeToFlag(uint32_t(age))), NQFaceGenderFlag(genderCode),
                              kNQFaceSystemAnySpecies);
    if (found.empty() || !found.front()) return nullptr;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    if (!manager->GetResource(found.front()->GetShapeKey(), cIShape::kIID, entry.ReceiveVoid(), 0, 0)) {
        // Keeps the slot empty after a failed load, so a later call does not take it for a cached
        // shape.
        entry.Reset();
        return nullptr;
    }
    // BuildFaceGeometry asks this shape for any level, so they are all loaded once, up front.
    if (entry) entry->LoadAllLevels();
    return entry.Get();
}

cIGeometryDataContainer* cNQFaceSystem::GetContainerCopy(const cKRResKey& key) {
    const auto cached = mContainerCopies.find(key);
    if (cached != mContainerCopies.end()) return cached->second.Get();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    cKRAutoRef<cIGeometryDataContainer> loaded;
    if (!manager->GetResource(key, cIGeometryDataContainer::kIID, loaded.ReceiveVoid(), 0, 0) || !loaded)
        return nullptr;
    cKRAutoRef<cIGeometryDataContainer> copy;
    if (!loaded->Clone(cIGeometryDataContainer::kIID, copy.ReceiveVoid()) || !copy) return nullptr;
    // The plain pointer is taken before the move, which leaves the auto reference empty; the map's
    // reference keeps the copy alive.
    cIGeometryDataContainer* kept = copy.Get();
    mContainerCopies.emplace(key, std::move(copy));
    return kept;
}

// Missing entries for the regions, age and gender are created on the way. The region order is part
// of the key: limits added for A and B are not found when asking for B and A.
void cNQFaceSystem::AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float minimum, float maximum) {
    tLimitList& list = mLimits[NQFaceSystemText(regionA)][NQFaceSystemText(regionB)]
                              [NQFaceSystemLimitKey(ageCode, genderCode)];
    // Ranges pile up in the list and GetBlendLimits reads the first two values. After adding -1 to
    // 1 and then -0.5 to 0.5, the answer is still -1 to 1.
    list.push_back(minimum);
    list.push_back(maximum);
}

void cNQFaceSystem::GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float* minimum, float* maximum) {
    if (!minimum || !maximum) return;
    *minimum = kNoMinimum;
    *maximum = kNoMaximum;
    // The defaults are already written, so every early return leaves a usable range. Using find
    // rather than the index operator keeps a mere question from adding empty entries to the table.
    const auto first = mLimits.find(NQFaceSystemText(regionA));
    if (first == mLimits.end()) return;
    const auto second = first->second.find(NQFaceSystemText(regionB));
    if (second == first->second.end()) return;
    const auto list = second->second.find(NQFaceSystemLimitKey(ageCode, genderCode));
    if (list == second->second.end() || list->second.size() < 2) return;
    *minimum = list->second[0];
    *maximum = list->second[1];
}

// Each pair becomes one text in the order region A, region B, above, below. Empty names keep their
// comma, so a pair of eyes and nose without the other two reads "eyes,nose,,".
void cNQFaceSystem::ListRegionPairs(std::vector<cKRString>& out) {
    out.clear();
    for (const sPairNames& pair : mPairs) {
        cKRString text(pair.regionA.c_str());
        for (const tNQFaceString* name : {&pair.regionB, &pair.aboveRegion, &pair.belowRegion}) {
            text += ",";
            text += name->c_str();
        }
        out.push_back(text);
    }
}

// The cache is keyed by the resource key made from the skeleton's name, so ages and genders whose
// names agree share one loaded skeleton. The cache holds the reference; the caller gets none.
cICompositionTreeNode* cNQFaceSystem::GetFaceSkeleton(int32_t ageCode, int32_t genderCode) {
    cKRResKey key{0, 0, 0, 0};
    SGResourceNameToKey(&key, NQFaceSkeletonName(ageCode, genderCode), cResourceNode::kCLSID, nullptr);
    const auto cached = mSkeletons.find(key);
    if (cached != mSkeletons.end()) return cached->second.Get();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    cKRAutoRef<cICompositionTreeNode> skeleton;
    // A failed load is not remembered: the next call tries again.
    if (!manager->GetResource(key, cICompositionTreeNode::kIID, skeleton.ReceiveVoid(), 0, 0) || !skeleton)
        return nullptr;
    cICompositionTreeNode* kept = skeleton.Get();
    mSkeletons.emplace(key, std::move(skeleton));
    return kept;
}

// The answer is the bone's local transform, relative to its parent and not to the skeleton's root.
// On failure both outputs are left untouched.
bool cNQFaceSystem::GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName,
                                         Vector3f* position, Quaternionf* rotation) {
    if (!boneName || !position || !rotation) return false;
    cICompositionTreeNode* skeleton = GetFaceSkeleton(ageCode, genderCode);
    if (!skeleton) return false;
    cITransformNode* bone = FindNodeByName(boneName, skeleton, kNQFaceSystemBonePruneBit);
    if (!bone) return false;
    cKRRigidTransform local;
    bone->GetLocalRigidTransform(&local);
    *position = local.translation;
    *rotation = local.rotation;
    return true;
}

cNQFaceGeometry* cNQFaceSystem::GetFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) {
    const int32_t age = NQFaceFoldAge(ageCode);
    const uint32_t index = NQFaceCombination(age, genderCode);
    // Checked before the table is sized or indexed, so an age or gender outside the combinations
    // gives null.
    if (index >= kNQFaceCombinations) return nullptr;
    if (mFaceGeometry.empty()) mFaceGeometry.resize(kNQFaceCombinations);
    auto& levels = mFaceGeometry[index];
    const auto found = levels.find(level);
    // A record whose build found no geometry is answered from here as well; this method does not
    // build it a second time.
    if (found != levels.end()) return &found->second;
    cNQFaceGeometry& record = levels[level];
    // The build reads the age, gender and level from the record, so they have to be set before it
    // runs.
    record.ageCode = age;
    record.genderCode = genderCode;
    record.level = level;
    BuildFaceGeometry(record);
    return &record;
}

// Goes from the neutral shape to the level's node and its container only to learn the container's
// resource key; the vertices are then taken from the private copy of that key. Each early return
// leaves the record as it was.
void cNQFaceSystem::BuildFaceGeometry(cNQFaceGeometry& record) {
    cIShape* shape = GetNeutralFaceShape(record.ageCode, record.genderCode);
    cIGeometryNode* node = shape ? shape->GetGeometry(record.level) : nullptr;
    if (!node) return;
    cKRAutoRef<cIGeometryDataContainer> source;
    if (!node->GetGeometryDataContainer(source.Receive()) || !source) return;
    // The copy is loaded and cached by key, so a container that belongs to no resource cannot be
    // used.
    cIKRPersistResource* resource = source->GetPersistResource();
    if (!resource) return;
    cKRResKey key{0, 0, 0, 0};
    resource->GetKey(&key);
    NQBuildFaceGeometry(GetContainerCopy(key), record);
}
