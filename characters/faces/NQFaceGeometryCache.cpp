/*
 * Loads face resources on demand and keeps them with the face records built from them. A request
 * for a face folds and checks its codes, looks for the record by combination and level, and on a
 * miss builds it from the neutral shape's geometry through a private copy of the container.
 * Skeletons are cached separately and serve the bone lookups. The pointers handed out are not
 * owned by the caller and last only until the matching cache is emptied.
 */
#include "characters/faces/NQFaceGeometryCache.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "characters/faces/NQFaceCodes.h"
#include "framework/com/KRServiceRef.h"
#include "math/KRRigidTransform.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRStringSetResource.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/walks/SGNodeSearch.h"

namespace {

constexpr uint8_t kNQFaceGeometryAnySpecies = 0xFF;
// Bones are searched below the skeleton's root without entering nodes of this mask bit.
constexpr int32_t kNQFaceGeometryBonePruneBit = 14;

}  // namespace

// Built faces survive this, since their vertices hold copied values; the next face to be built
// loads its sources again.
void cNQFaceGeometryCache::ForgetSources() {
    mContainerCopies.clear();
    // Swapping with a temporary gives back the storage too, and the empty list is sized again on
    // the next request.
    tNeutralShapes().swap(mNeutralShapes);
}

// This also drops the built faces, so pointers from GetFaceGeometry must not be used afterwards.
// Skeletons stay.
void cNQFaceGeometryCache::Clear() {
    tFaceGeometryCache().swap(mFaceGeometry);
    mContainerCopies.clear();
    tNeutralShapes().swap(mNeutralShapes);
}

void cNQFaceGeometryCache::Empty() {
    tContainerCopies().swap(mContainerCopies);
    tNeutralShapes().swap(mNeutralShapes);
    tFaceGeometryCache().swap(mFaceGeometry);
    tSkeletons().swap(mSkeletons);
}

cIShape* cNQFaceGeometryCache::GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) {
    const int32_t age = NQFaceFoldAge(ageCode);
    if (mNeutralShapes.empty()) mNeutralShapes.resize(kNQFaceCombinations);
    const uint32_t index = NQFaceCombination(age, genderCode);
    if (index >= mNeutralShapes.size()) return nullptr;
    // This refers to the cache slot itself, so the load below fills the cache directly.
    cKRAutoRef<cIShape>& entry = mNeutralShapes[index];
    if (entry) return entry.Get();
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return nullptr;
    std::vector<cINQPartFaceNeutral*> found;
    // The flags fit in 8 bits, as the highest age flag is 0x40. Age code 7 with gender 1 has been
    // folded to 3 and asks for flags 0x08 and 1.
    catalog->FindFaceNeutrals(found, uint8_t(NQAgeCodeToFlag(uint32_t(age))), NQFaceGenderFlag(genderCode),
                              kNQFaceGeometryAnySpecies);
    if (found.empty() || !found.front()) return nullptr;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    if (!manager->GetResource(found.front()->GetShapeKey(), cIShape::kIID, entry.ReceiveVoid(), 0, 0)) {
        // Emptying the slot after a failed load makes the next call try again.
        entry.Reset();
        return nullptr;
    }
    // This runs once, when the shape enters the cache; later calls return the slot before reaching
    // it.
    if (entry) entry->LoadAllLevels();
    return entry.Get();
}

cIGeometryDataContainer* cNQFaceGeometryCache::GetContainerCopy(const cKRResKey& key) {
    const auto cached = mContainerCopies.find(key);
    if (cached != mContainerCopies.end()) return cached->second.Get();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    cKRAutoRef<cIGeometryDataContainer> loaded;
    if (!manager->GetResource(key, cIGeometryDataContainer::kIID, loaded.ReceiveVoid(), 0, 0) || !loaded)
        return nullptr;
    cKRAutoRef<cIGeometryDataContainer> copy;
    // The cache keeps a clone, so the face system has a container separate from the one the
    // resource manager handed out.
    if (!loaded->Clone(cIGeometryDataContainer::kIID, copy.ReceiveVoid()) || !copy) return nullptr;
    // The pointer is taken before the move, which leaves the local reference empty.
    cIGeometryDataContainer* kept = copy.Get();
    mContainerCopies.emplace(key, std::move(copy));
    return kept;
}

cICompositionTreeNode* cNQFaceGeometryCache::GetFaceSkeleton(int32_t ageCode, int32_t genderCode) {
    cKRResKey key{0, 0, 0, 0};
    // The key comes from the name alone, so combinations with the same skeleton share one entry,
    // such as both genders of age code 0 or age codes 3, 5 and 7 of one gender.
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

// The transform is the bone's local one, not accumulated over its parents. The outputs are written
// only when the bone is found.
bool cNQFaceGeometryCache::GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName,
                                         Vector3f* position, Quaternionf* rotation) {
    if (!boneName || !position || !rotation) return false;
    cICompositionTreeNode* skeleton = GetFaceSkeleton(ageCode, genderCode);
    if (!skeleton) return false;
    cITransformNode* bone = FindNodeByName(boneName, skeleton, kNQFaceGeometryBonePruneBit);
    if (!bone) return false;
    cKRRigidTransform local;
    bone->GetLocalRigidTransform(&local);
    *position = local.translation;
    *rotation = local.rotation;
    return true;
}

cNQFaceGeometry* cNQFaceGeometryCache::GetFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) {
    const int32_t age = NQFaceFoldAge(ageCode);
    const uint32_t index = NQFaceCombination(age, genderCode);
    // Codes without a combination give 12, which has to be refused before it is used as an index.
    if (index >= kNQFaceCombinations) return nullptr;
    if (mFaceGeometry.empty()) mFaceGeometry.resize(kNQFaceCombinations);
    auto& levels = mFaceGeometry[index];
    const auto found = levels.find(level);
    if (found != levels.end()) return &found->second;
    // The record enters the cache before it is built. If its sources can't be loaded it stays
    // there without groups, and later calls return it as it is until the faces are cleared.
    cNQFaceGeometry& record = levels[level];
    record.ageCode = age;
    record.genderCode = genderCode;
    record.level = level;
    BuildFaceGeometry(record);
    return &record;
}

// Each early return leaves the record without groups.
void cNQFaceGeometryCache::BuildFaceGeometry(cNQFaceGeometry& record) {
    cIShape* shape = GetNeutralFaceShape(record.ageCode, record.genderCode);
    cIGeometryNode* node = shape ? shape->GetGeometry(record.level) : nullptr;
    if (!node) return;
    cKRAutoRef<cIGeometryDataContainer> source;
    if (!node->GetGeometryDataContainer(source.Receive()) || !source) return;
    cIKRPersistResource* resource = source->GetPersistResource();
    if (!resource) return;
    cKRResKey key{0, 0, 0, 0};
    resource->GetKey(&key);
    // The shape's container only supplies the key; the vertices are read from the cached copy. If
    // there is no copy, the null container is ignored by the builder.
    NQBuildFaceGeometry(GetContainerCopy(key), record);
}
