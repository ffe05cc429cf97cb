// Face blending: the face entries applied to the working face geometry, the caches of
// region weights, custom-face targets and morph differences they need, the normal pass
// and the write-back into the neutral face meshes.
#include "characters/faces/NQFaceBlending.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/faces/INQFaceResource.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceGeometryCache.h"
#include "characters/faces/NQFaceMeshCorners.h"
#include "characters/faces/NQFaceSculptHistory.h"
#include "characters/faces/NQFaceVectorGrid.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/resources/IShape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr uint8_t kNQFaceBlendAnySpecies = 0xFF;
constexpr const char* kNQFaceBlendHairNeck = "hairneck";
constexpr const char* kNQFaceBlendNormals = "normals";
// An alpha of 255 times this rounds to exactly 1.0f in single precision, which
// GetRegionDisplacement relies on when it picks vertices by comparing their weight with 1.0f.
constexpr float kNQFaceBlendAlphaScale = 1.0f / 255.0f;
// Stored as a triangle's dominant axis when it has no area; real axes are 0, 1 and 2, so the value
// cannot be mistaken for one.
constexpr uint8_t kNQFaceBlendDegenerate = 0xFF;
// Length of the outer vector of the caches here. RegisterCustomFace sizes mCustomFaces by
// kNQFaceCombinations instead, and whichever runs first sets the size, so the two counts have to
// agree.
constexpr uint32_t kNQFaceBlendCombinations = 12;

// Texture coordinates as tolerant keys: a coordinate within the tolerance of a key
// already filed is that key (the first filed wins).
class cNQFaceBlendTextureMap {
public:
    // The key number of (u, v), filing it as a new key when there is none.
    uint32_t Insert(float u, float v) {
        // Looking up before filing is what makes the first key win: a later coordinate within the
        // tolerance gets the earlier number and its own value is dropped. Numbers run 0, 1, 2 and
        // so on without gaps, so callers can index plain vectors by them.
        const uint32_t found = Find(u, v);
        if (found != cNQFaceVectorGrid::kNone) return found;
        const uint32_t key = uint32_t(mKeys.size());
        mKeys.push_back(Vector3f{u, v, 0.0f});
        mGrid.Insert(mKeys.back(), key);
        return key;
    }
    uint32_t Find(float u, float v) const {
        const Vector3f at{u, v, 0.0f};
        // The grid only proposes keys close to the point; NQFaceSameVector decides whether one
        // really matches. Without a match the result is kNone, which callers must test before
        // indexing with it.
        return mGrid.FindFirst(at, [&](uint32_t n) { return NQFaceSameVector(mKeys[n], at); });
    }
    size_t Size() const { return mKeys.size(); }

private:
    std::vector<Vector3f> mKeys;
    cNQFaceVectorGrid mGrid;
};

uint32_t NQFaceBlendCombination(const cNQFaceGeometry& record) {
    return NQFaceCombination(record.ageCode, record.genderCode);
}

uint8_t NQFaceBlendAgeFlag(int32_t ageCode) { return uint8_t(NQAgeCodeToFlag(uint32_t(NQFaceFoldAge(ageCode)))); }

// The shape of a catalog item with its levels' geometry resolved; null without one.
cKRAutoRef<cIShape> NQFaceBlendLoadShape(const cKRResKey& key) {
    cKRAutoRef<cIShape> shape;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return shape;
    // A failed request resets the pointer, so callers need to test only for null and never see a
    // half-received shape. The levels are loaded here because the callers go straight on to
    // GetGeometry for one level.
    if (!manager->GetResource(key, cIShape::kIID, shape.ReceiveVoid(), 0, 0)) shape.Reset();
    if (shape) shape->LoadAllLevels();
    return shape;
}

cKRAutoRef<cIGeometryDataContainer> NQFaceBlendContainer(cIGeometryNode* node) {
    cKRAutoRef<cIGeometryDataContainer> container;
    if (node && !node->GetGeometryDataContainer(container.Receive())) container.Reset();
    return container;
}

// Compares the family's GUID in text form with the name, so custom-face and morph entries find
// their catalog item only when their name is that GUID's text. An item without a family matches
// nothing.
bool NQFaceBlendFamilyIs(const cNQGUID* family, const char* name) {
    if (!family) return false;
    cKRString text;
    GUIDToString(*family, text);
    return NQFaceSameName(text.CStr(), name);
}

size_t NQFaceBlendVertexCount(const cNQFaceGeometry& record) {
    size_t count = 0;
    for (const auto& group : record.groups) count += group.size();
    return count;
}

Vector3f NQFaceBlendCross(const Vector3f& a, const Vector3f& b) {
    return Vector3f{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3f NQFaceBlendScale(const Vector3f& a, float s) { return Vector3f{a.x * s, a.y * s, a.z * s}; }

// The face's table in a cache kept per age-and-gender combination and then by name and
// level, made on first use; null for a record of no combination. hit receives the cached
// entry of the record's level under the name, or null.
template <class tCache>
typename tCache::value_type* NQFaceBlendCacheTable(tCache& cache, const tNQFaceString& name,
                                                   const cNQFaceGeometry& record,
                                                   typename tCache::value_type::mapped_type::mapped_type** hit) {
    *hit = nullptr;
    // The outer vector is resized only while it is empty, so a table handed out earlier is not
    // moved by a later lookup. When null is returned, hit is null as well, which lets callers
    // return the cached pointer for both the "no combination" and the "found" case with one test.
    const uint32_t combination = NQFaceBlendCombination(record);
    if (combination >= kNQFaceBlendCombinations) return nullptr;
    if (cache.empty()) cache.resize(kNQFaceBlendCombinations);
    auto& byName = cache[combination];
    const auto named = byName.find(name);
    if (named != byName.end()) {
        const auto level = named->second.find(record.level);
        if (level != named->second.end()) *hit = &level->second;
    }
    return &byName;
}

// The first catalog item of the family the name spells; null when none.
template <class tItem>
tItem* NQFaceBlendFirstOfFamily(const std::vector<tItem*>& items, const tNQFaceString& name) {
    const auto first = std::find_if(items.begin(), items.end(), [&](tItem* item) {
        return item && NQFaceBlendFamilyIs(item->GetFamily(), name.c_str());
    });
    return first == items.end() ? nullptr : *first;
}

}  // namespace

// Brings a record up to date with the sculpt history. progress counts the entries already applied,
// so a record at 3 with 5 entries in the history gets entries 3 and 4 and ends at 5; a negative
// value asks for a rebuild first. Entries must run in list order, because a region entry sets the
// mask that the custom-face entries after it read, and each entry moves the positions the previous
// one left. Normals are not touched here; RecomputeFaceNormals derives them from the finished
// positions.
void cNQFaceBlending::BlendFace(cNQFaceGeometry& record) {
    if (record.progress < 0) {
        // A record marked for a rebuild starts again from its neutral face.
        record.groups.clear();
        record.triangles.clear();
        record.customFace = 0;
        mGeometry.BuildFaceGeometry(record);
        record.progress = 0;
    }
    // A face without geometry keeps its progress, so the entries do not count as applied to it.
    if (record.groups.empty()) return;
    while (size_t(record.progress) < mHistory.GetEntries().size()) {
        const cNQFaceEntry& entry = mHistory.GetEntries()[size_t(record.progress)];
        switch (entry.kind) {
        case cNQFaceEntry::kRegion: BuildRegionMask(entry, record); break;
        case cNQFaceEntry::kCustomFace: ApplyCustomFaceEntry(entry, record); break;
        case cNQFaceEntry::kMorph: ApplyMorphEntry(entry, entry.ageWeights, record); break;
        default: break;
        }
        // Advances for entries of other kinds too; otherwise the loop would never get past one.
        ++record.progress;
    }
}

cNQFaceBlending::tWeights& cNQFaceBlending::GetRegionMask(int32_t ageCode, int32_t genderCode, int32_t level) {
    // The level sits above the low eight bits and the combination within them: level 2 with
    // combination 5 gives 0x205. Looking up a missing face creates an empty mask, which
    // ApplyCustomFaceEntry reads as full weight everywhere.
    const uint32_t key = uint32_t(level) << 8 | NQFaceCombination(ageCode, genderCode);
    return mRegionMasks[key];
}

// Replaces the face's mask by the capped sum of the named regions' weights. The mask stays until
// the next region entry for that face, even across BlendFace calls. If no named region is found it
// stays empty, and the following custom-face entries then act on the whole face rather than on
// none of it.
void cNQFaceBlending::BuildRegionMask(const cNQFaceEntry& entry, cNQFaceGeometry& record) {
    tWeights& mask = GetRegionMask(record.ageCode, record.genderCode, record.level);
    mask.clear();
    mRegionText = entry.name;
    // Region names are the pieces each ended by ";"; text after the last ";" is none.
    size_t start = 0;
    while (start < entry.name.size()) {
        const size_t end = entry.name.find(';', start);
        // For "brow;cheek;" the first pass takes 0 to 4 and the second 5 to 10, after which start
        // equals the size and the loop ends. An empty piece ends the scan as well, so in
        // "brow;;cheek;" only "brow" counts.
        if (end == tNQFaceString::npos || end == start) break;
        const tNQFaceString region = entry.name.substr(start, end - start);
        start = end + 1;
        const tWeights* weights = GetRegionWeights(record.ageCode, record.genderCode, record.level, region.c_str());
        if (!weights) continue;
        if (mask.empty()) {
            mask = *weights;
            continue;
        }
        // Overlapping regions add up but stop at 1: weights 0.7 and 0.6 give 1.0, so a vertex
        // never goes past the target because two regions share it.
        for (size_t j = 0; j < weights->size() && j < mask.size(); ++j)
            mask[j] = std::min(mask[j] + (*weights)[j], 1.0f);
    }
}

// Builds one weight per face vertex, numbered group after group in the record's order. Other
// methods here count through the groups in the same way to find a vertex's weight, so that order
// must not change while the weights are cached. Region mesh and face are matched by texture
// coordinate, since their vertices need not correspond by index.
const cNQFaceBlending::tWeights* cNQFaceBlending::GetRegionWeights(int32_t ageCode, int32_t genderCode, int32_t level,
                                                               const char* region) {
    const uint32_t combination = NQFaceCombination(ageCode, genderCode);
    if (!region || combination >= kNQFaceBlendCombinations) return nullptr;
    if (mRegionWeights.empty()) mRegionWeights.resize(kNQFaceBlendCombinations);
    auto& byName = mRegionWeights[combination][level];
    const tNQFaceString name(region);
    const auto cached = byName.find(name);
    // A region the catalog did not have is remembered as an empty list (answered as none),
    // so that every blend does not search for it again.
    if (cached != byName.end()) return cached->second.empty() ? nullptr : &cached->second;
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    cNQFaceGeometry* face = mGeometry.GetFaceGeometry(ageCode, genderCode, level);
    // Nothing is cached on this path, so a later call tries again once the catalog and the face
    // geometry are there. Only a search that ran to its end is remembered.
    if (!catalog || !face) return nullptr;
    std::vector<cINQPartFaceRegion*> regions;
    catalog->FindFaceRegions(regions, NQFaceBlendAgeFlag(ageCode), NQFaceGenderFlag(genderCode),
                             kNQFaceBlendAnySpecies);
    for (cINQPartFaceRegion* item : regions) {
        cINQPartItem* part = item ? item->GetPartItem() : nullptr;
        if (!part || !NQFaceSameName(part->GetName(), region)) continue;
        cKRAutoRef<cIShape> shape = NQFaceBlendLoadShape(item->GetShapeKey());
        cKRAutoRef<cIGeometryDataContainer> container =
            NQFaceBlendContainer(shape ? shape->GetGeometry(level) : nullptr);
        // A matching item whose mesh has no data at this level does not end the search; another
        // item of the same name may still supply it.
        if (!container) continue;
        // Every face vertex near a coloured corner of the region's mesh takes its alpha.
        std::vector<const cNQFaceVertex*> vertices;
        cNQFaceVectorGrid grid;
        for (const auto& group : face->groups)
            for (const cNQFaceVertex& vertex : group) {
                grid.Insert(Vector3f{vertex.u, vertex.v, 0.0f}, uint32_t(vertices.size()));
                vertices.push_back(&vertex);
            }
        tWeights weights(vertices.size(), 0.0f);
        for (uint32_t group = 0; group < container->GetGroupCount(); ++group) {
            sNQFaceMeshCorners corners;
            if (!NQReadFaceMeshCorners(container, group, sNQFaceMeshCorners::kColours, corners)) continue;
            for (size_t i = 0; i < corners.u.size(); ++i) {
                // The weight is the colour's top byte scaled to 0..1: alpha 128 gives about 0.502.
                // Corners with practically no alpha are skipped, so they cannot overwrite a weight
                // set by another corner at the same place.
                const float w = float(corners.colours[i] >> 24) * kNQFaceBlendAlphaScale;
                if (w < kNQFaceTolerance) continue;
                const float u = corners.u[i], v = corners.v[i];
                // ForEachNear yields candidates, so both coordinates are checked against the
                // tolerance. Each vertex in reach takes the weight, including several that share a
                // coordinate; where corners coincide, the last one read wins and nothing is
                // summed.
                grid.ForEachNear(Vector3f{u, v, 0.0f}, [&](uint32_t n) {
                    if (std::fabs(vertices[n]->u - u) < kNQFaceTolerance &&
                        std::fabs(vertices[n]->v - v) < kNQFaceTolerance)
                        weights[n] = w;
                });
            }
        }
        tWeights& kept = byName[name] = std::move(weights);
        return kept.empty() ? nullptr : &kept;
    }
    // The lookup itself files the empty list that marks the region as missing. ForgetRegions drops
    // that mark along with the real weights, after which the catalog is searched again.
    byName[name];
    return nullptr;
}

// Returns the cached targets, among them those put there by RegisterCustomFace, so a registered
// face takes precedence over the catalog's archetype. Otherwise the archetype's mesh is matched to
// the record's vertices by texture coordinate. Failed searches are not remembered and run again at
// the next request.
const cNQFaceBlending::tTargets* cNQFaceBlending::GetCustomFaceTarget(const tNQFaceString& name,
                                                                  const cNQFaceGeometry& record) {
    tTargets* cached = nullptr;
    auto* table = NQFaceBlendCacheTable(mCustomFaces, name, record, &cached);
    // Covers both a record of no combination, where cached is null, and a cache hit.
    if (!table || cached) return cached;
    auto& byName = *table;
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return nullptr;
    std::vector<cINQPartFaceArchetype*> archetypes;
    catalog->FindFaceArchetypes(archetypes, NQFaceBlendAgeFlag(record.ageCode), NQFaceGenderFlag(record.genderCode),
                                kNQFaceBlendAnySpecies);
    cINQPartFaceArchetype* first = NQFaceBlendFirstOfFamily(archetypes, name);
    if (!first) return nullptr;
    cKRAutoRef<cIShape> shape = NQFaceBlendLoadShape(first->GetShapeKey());
    cKRAutoRef<cIGeometryDataContainer> container =
        NQFaceBlendContainer(shape ? shape->GetGeometry(record.level) : nullptr);
    if (!container) return nullptr;
    // Vertices the archetype does not reach keep their current position and normal.
    tTargets target;
    cNQFaceBlendTextureMap keys;
    std::vector<std::vector<uint32_t>> slots;
    for (const auto& group : record.groups)
        for (const cNQFaceVertex& vertex : group) {
            const uint32_t key = keys.Insert(vertex.u, vertex.v);
            if (key >= slots.size()) slots.resize(size_t(key) + 1);
            // Targets hold two vectors per vertex, position then normal, so the slot is the
            // position's index: the third vertex (number 2) has its position at 4 and its normal
            // at 5. One key can own several slots, because vertices sharing a texture coordinate
            // must all take the same target.
            slots[key].push_back(uint32_t(target.size()));
            target.push_back(vertex.position);
            target.push_back(vertex.normal);
        }
    for (uint32_t group = 0; group < container->GetGroupCount(); ++group) {
        sNQFaceMeshCorners corners;
        if (!NQReadFaceMeshCorners(container, group, sNQFaceMeshCorners::kPositions | sNQFaceMeshCorners::kNormals,
                                   corners))
            continue;
        for (size_t i = 0; i < corners.u.size(); ++i) {
            const uint32_t key = keys.Find(corners.u[i], corners.v[i]);
            if (key == cNQFaceVectorGrid::kNone) continue;
            for (uint32_t at : slots[key]) {
                target[at] = corners.positions[i];
                target[at + 1] = corners.normals[i];
            }
        }
    }
    return &(byName[name][record.level] = std::move(target));
}

// Moves the vertices towards the target by mask weight times amount. With a coordinate at 1.0, a
// target of 3.0, a mask weight of 0.5 and an amount of 0.4, the factor is 0.2 and the result 1.4.
// The positions before the move are kept in previousPosition so that StepCustomFace can undo this
// entry and apply it with a new amount.
void cNQFaceBlending::ApplyCustomFaceEntry(const cNQFaceEntry& entry, cNQFaceGeometry& record) {
    if (record.groups.empty()) return;
    // Set before the target is looked up, so the record takes part in StepCustomFace even when no
    // target exists.
    record.customFace = 1;
    const tTargets* target = GetCustomFaceTarget(entry.name, record);
    if (!target) {
        // Without a target the entry moves nothing, but previousPosition must still match;
        // otherwise the next slider step would restore positions from before an earlier entry.
        for (auto& group : record.groups)
            for (cNQFaceVertex& vertex : group) vertex.previousPosition = vertex.position;
        return;
    }
    const tWeights& mask = GetRegionMask(record.ageCode, record.genderCode, record.level);
    const tWeights* hairNeck = GetRegionWeights(record.ageCode, record.genderCode, record.level, kNQFaceBlendHairNeck);
    size_t k = 0;
    for (auto& group : record.groups)
        for (cNQFaceVertex& vertex : group) {
            // Counted before any skip, so the index stays in line with the mask, the weights and
            // the targets. previousPosition is likewise saved before the skips, because
            // StepCustomFace restores skipped vertices too.
            const size_t at = k++;
            vertex.previousPosition = vertex.position;
            // Vertices with any "hairneck" weight stay where they are, whatever the mask says.
            if (hairNeck && at < hairNeck->size() && (*hairNeck)[at] > 0.0f) continue;
            // A vertex the mask does not cover counts as fully selected; this is how a custom face
            // works on the whole face when no region was chosen.
            float w = at < mask.size() ? mask[at] : 1.0f;
            if (w == 0.0f) continue;
            // A target shorter than the face leaves the vertices past it in place.
            if (2 * at >= target->size()) continue;
            w *= entry.amount;
            vertex.position = vertex.position + NQFaceBlendScale((*target)[2 * at] - vertex.position, w);
        }
}

// Finds or makes the morph's differences for the record's age, gender and level. The modifier
// names the age and gender of the face its mesh is measured against, which may differ from the
// record's own; a compare gender other than 1 is taken as 0.
const cNQFaceBlending::sMorphDifferences* cNQFaceBlending::GetMorphDifferences(const tNQFaceString& name,
                                                                           const cNQFaceGeometry& record) {
    sMorphDifferences* cached = nullptr;
    auto* table = NQFaceBlendCacheTable(mMorphs, name, record, &cached);
    if (!table || cached) return cached;
    auto& byName = *table;
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return nullptr;
    std::vector<cINQPartFaceModifier*> modifiers;
    catalog->FindFaceModifiers(modifiers, NQFaceBlendAgeFlag(record.ageCode), NQFaceGenderFlag(record.genderCode),
                               kNQFaceBlendAnySpecies);
    cINQPartFaceModifier* first = NQFaceBlendFirstOfFamily(modifiers, name);
    if (!first) return nullptr;
    cKRAutoRef<cIShape> shape = NQFaceBlendLoadShape(first->GetShapeKey());
    cIGeometryNode* node = shape ? shape->GetGeometry(record.level) : nullptr;
    if (!node) return nullptr;
    sMorphDifferences made;
    made.compareAge = NQAgeFlagToCode(first->GetCompareAge());
    made.ageCode = record.ageCode;
    made.level = record.level;
    made.compareGender = first->GetCompareGender() == 1 ? 1 : 0;
    made.genderCode = record.genderCode;
    made.node = node;
    sMorphDifferences& kept = byName[name][record.level] = std::move(made);
    // Built after filing, so a morph whose differences cannot be built stays cached with an empty
    // list, and ApplyMorphEntry leaves the face alone without searching the catalog again.
    BuildMorphDifferences(kept);
    return &kept;
}

// Takes the compare face's base position minus the modifier's position at each corner and files it
// under the target face's vertices. Texture coordinates link the three meshes, so a difference
// measured on one face can be applied to another with a different vertex order. A missing or empty
// input leaves the list empty.
void cNQFaceBlending::BuildMorphDifferences(sMorphDifferences& morph) {
    cNQFaceGeometry* compare = mGeometry.GetFaceGeometry(morph.compareAge, morph.compareGender, morph.level);
    cNQFaceGeometry* target = mGeometry.GetFaceGeometry(morph.ageCode, morph.genderCode, morph.level);
    cKRAutoRef<cIGeometryDataContainer> container = NQFaceBlendContainer(morph.node);
    if (!compare || !target || compare->groups.empty() || target->groups.empty() || !container) return;
    // One zero vector per target vertex, so the list runs parallel to the record's vertices and
    // those the modifier does not reach do not move.
    morph.differences.assign(NQFaceBlendVertexCount(*target), Vector3f{});
    cNQFaceBlendTextureMap targetKeys;
    std::vector<std::vector<uint32_t>> targetVertices;
    uint32_t k = 0;
    for (const auto& group : target->groups)
        for (const cNQFaceVertex& vertex : group) {
            const uint32_t key = targetKeys.Insert(vertex.u, vertex.v);
            if (key >= targetVertices.size()) targetVertices.resize(size_t(key) + 1);
            targetVertices[key].push_back(k++);
        }
    cNQFaceBlendTextureMap compareKeys;
    std::vector<Vector3f> compareBase;
    for (const auto& group : compare->groups)
        for (const cNQFaceVertex& vertex : group) {
            const uint32_t key = compareKeys.Insert(vertex.u, vertex.v);
            if (key >= compareBase.size()) compareBase.resize(size_t(key) + 1);
            compareBase[key] = vertex.basePosition;  // a later vertex replaces an earlier one
        }
    for (uint32_t group = 0; group < container->GetGroupCount(); ++group) {
        sNQFaceMeshCorners corners;
        if (!NQReadFaceMeshCorners(container, group, sNQFaceMeshCorners::kPositions, corners)) continue;
        for (size_t i = 0; i < corners.u.size(); ++i) {
            const uint32_t base = compareKeys.Find(corners.u[i], corners.v[i]);
            if (base == cNQFaceVectorGrid::kNone) continue;
            // The base position is used because blending moves position but not basePosition. With
            // a base x of 2.0 and a modifier x of 1.5 the difference is 0.5: a weight of 1 moves a
            // vertex by +0.5, away from the modifier's shape, and a weight of -1 moves it by -0.5,
            // onto it if it stood at 2.0.
            Vector3f d = compareBase[base] - corners.positions[i];
            // Components below the tolerance are rounding noise and become zero, so they do not
            // add up over repeated slider steps. A corner with no difference left is skipped and
            // does not overwrite one filed earlier for the same vertex.
            for (float* component : {&d.x, &d.y, &d.z})
                if (std::fabs(*component) < kNQFaceTolerance) *component = 0.0f;
            if (std::sqrt(Vector3fDot(d, d)) < kNQFaceTolerance) continue;
            const uint32_t key = targetKeys.Find(corners.u[i], corners.v[i]);
            if (key == cNQFaceVectorGrid::kNone) continue;
            for (uint32_t vertex : targetVertices[key]) morph.differences[vertex] = d;
        }
    }
}

void cNQFaceBlending::ApplyMorphEntry(const cNQFaceEntry& entry, const tNQFaceVector<float>& weights,
                                    cNQFaceGeometry& record) {
    if (record.groups.empty()) return;
    const sMorphDifferences* morph = GetMorphDifferences(entry.name, record);
    if (!morph || morph->differences.empty()) return;
    const size_t age = size_t(record.ageCode);
    const float weight = age < weights.size() ? weights[age] : 0.0f;
    size_t k = 0;
    for (auto& group : record.groups)
        for (cNQFaceVertex& vertex : group) {
            if (k < morph->differences.size())
                vertex.position = vertex.position + NQFaceBlendScale(morph->differences[k], weight);
            ++k;
            vertex.previousPosition = vertex.position;
        }
}

// Derives triangle planes and vertex normals from the current positions, so it belongs after the
// blending and before WriteBackFaceGeometry. Vertices in the "normals" region keep the normal they
// have. Each group is handled on its own, so normals are not smoothed across groups.
void cNQFaceBlending::RecomputeFaceNormals(cNQFaceGeometry& record) {
    const tWeights* keep = GetRegionWeights(record.ageCode, record.genderCode, record.level, kNQFaceBlendNormals);
    size_t corner = 0;
    for (size_t g = 0; g < record.groups.size() && g < record.triangles.size(); ++g) {
        auto& vertices = record.groups[g];
        std::map<uint16_t, std::vector<uint32_t>> byNormal;
        for (cNQFaceTriangle& triangle : record.triangles[g]) {
            if (triangle.corners[0] >= vertices.size() || triangle.corners[1] >= vertices.size() ||
                triangle.corners[2] >= vertices.size())
                continue;
            const Vector3f a = vertices[triangle.corners[0]].position;
            const Vector3f b = vertices[triangle.corners[1]].position;
            const Vector3f c = vertices[triangle.corners[2]].position;
            // The order of the operands fixes the side the normal points to: a = (0,0,0), b =
            // (1,0,0), c = (0,1,0) gives (0,0,1), so counter-clockwise corners face the viewer.
            Vector3f n = NQFaceBlendCross(b - c, b - a);
            const float length2 = Vector3fDot(n, n);
            if (length2 == 0.0f) {
                // A zero normal adds nothing to the shared sum below, so the corners of a flat
                // triangle take their direction from neighbours with the same source normal. It
                // also avoids dividing by a zero length.
                triangle.normal = Vector3f{};
                triangle.planeDistance = 0.0f;
                triangle.dominantAxis = kNQFaceBlendDegenerate;
            } else {
                n = NQFaceBlendScale(n, 1.0f / std::sqrt(length2));
                const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
                // The axis along which the normal is longest. X must beat both others strictly and
                // Y must beat Z, so a tie of X and Y gives 1 if both exceed Z, and a tie of all
                // three gives 2.
                triangle.dominantAxis = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
                triangle.normal = n;
                // Any point p of the triangle's plane satisfies dot(normal, p) = planeDistance;
                // corner a serves as that point.
                triangle.planeDistance = Vector3fDot(n, a);
            }
            for (uint16_t at : triangle.corners) {
                cNQFaceVertex& vertex = vertices[at];
                if (keep && corner < keep->size() && (*keep)[corner] > 0.0f) {
                    vertex.normalSet = 0;
                } else {
                    vertex.normal = triangle.normal;
                    vertex.normalSet = 1;
                }
                ++corner;
                byNormal[vertex.normalIndex].push_back(at);
            }
        }
        // Corners of one source normal share the sum of their normals.
        for (const auto& shared : byNormal) {
            // Unit normals are added, so large triangles count no more than small ones: (0,0,1)
            // and (1,0,0) give about (0.71, 0, 0.71). Corners that keep their normal still
            // contribute to the sum but are not overwritten. Normals that cancel out leave the
            // corners as they are.
            Vector3f sum{};
            for (uint32_t at : shared.second) sum = sum + vertices[at].normal;
            const float length2 = Vector3fDot(sum, sum);
            if (length2 <= 0.0f) continue;
            const Vector3f unit = NQFaceBlendScale(sum, 1.0f / std::sqrt(length2));
            for (uint32_t at : shared.second)
                if (vertices[at].normalSet == 1) vertices[at].normal = unit;
        }
    }
}

// Does nothing without both the record and the neutral mesh. The vertices carry the element and
// index they came from, and their values are stored back in those places; where several vertices
// name the same place, the last one decides.
void cNQFaceBlending::WriteBackFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) {
    cNQFaceGeometry* record = mGeometry.GetFaceGeometry(ageCode, genderCode, level);
    cIShape* shape = mGeometry.GetNeutralFaceShape(ageCode, genderCode);
    cKRAutoRef<cIGeometryDataContainer> container =
        NQFaceBlendContainer(shape ? shape->GetGeometry(level) : nullptr);
    if (!record || !container) return;
    // Each element's values, read once, changed where a corner names them, stored back.
    std::map<uint32_t, std::vector<Vector3f>> elements;
    const uint32_t elementCount = container->GetVertexElementCount();
    const auto values = [&](uint32_t element) -> std::vector<Vector3f>* {
        if (element >= elementCount) return nullptr;
        auto found = elements.find(element);
        if (found != elements.end()) return &found->second;
        cGeometryVector3Range range;
        container->GetVector3Values(&range, element);
        std::vector<Vector3f>& read = elements[element];
        if (range.first && range.end)
            for (; !range.first->Equals(range.end.Get()); range.first->Next()) read.push_back(range.first->Get());
        return &read;
    };
    for (const auto& group : record->groups)
        for (const cNQFaceVertex& vertex : group) {
            std::vector<Vector3f>* positions = values(vertex.positionElement);
            if (positions && vertex.positionIndex < positions->size())
                (*positions)[vertex.positionIndex] = vertex.position;
            std::vector<Vector3f>* normals = values(vertex.normalElement);
            if (normals && vertex.normalIndex < normals->size()) (*normals)[vertex.normalIndex] = vertex.normal;
        }
    // Whole elements are handed back, so values no vertex names are written unchanged as read.
    // Elements that were never asked for are not touched.
    for (const auto& element : elements)
        container->SetVertexElementData(element.first, uint32_t(element.second.size()), element.second.data(),
                                        uint32_t(element.second.size() * sizeof(Vector3f)), nullptr, 0);
}

// The region weights, custom faces and morphs stay cached; only what the entry list produced is
// dropped. The masks come back when the region entries run again in BlendFace.
void cNQFaceBlending::Invalidate() {
    mRegionMasks.clear();
    mRegionText.clear();
    // Records stay where they are (callers may hold them); each is rebuilt from its
    // neutral face with the whole entry list before its next blend.
    mGeometry.ForEachFaceGeometry([](cNQFaceGeometry& record) { record.progress = -1; });
}

bool cNQFaceBlending::IsCurrentFace(const cNQFaceGeometry& record) const {
    // The current age is folded before the comparison, as the records are compared by folded age,
    // and only the lowest bit of the genders counts.
    return record.ageCode == NQFaceFoldAge(mCurrentAge) && (record.genderCode & 1) == (mCurrentGender & 1) &&
           record.level == mCurrentLevel;
}

void cNQFaceBlending::SetCurrentFace(int32_t ageCode, int32_t genderCode, int32_t level) {
    mCurrentAge = ageCode;
    mCurrentGender = genderCode;
    mCurrentLevel = level;
}

void cNQFaceBlending::StepCustomFace(const cNQFaceEntry& last) {
    const int32_t applied = int32_t(mHistory.GetEntryCount());
    mGeometry.ForEachFaceGeometry([&](cNQFaceGeometry& record) {
        // Only records that had applied the whole list need the step. One that is behind reads the
        // changed entry from the history when BlendFace reaches it, and one marked for a rebuild
        // starts over anyway.
        if (record.progress != applied || !record.customFace) return;
        if (!IsCurrentFace(record)) {
            record.progress = -1;
            return;
        }
        // The slider step: back to the positions before the entry, then the entry again.
        for (auto& group : record.groups)
            for (cNQFaceVertex& vertex : group) vertex.position = vertex.previousPosition;
        ApplyCustomFaceEntry(last, record);
    });
}

void cNQFaceBlending::StepMorph(const cNQFaceEntry& last, const tNQFaceVector<float>& changes) {
    const int32_t applied = int32_t(mHistory.GetEntryCount());
    mGeometry.ForEachFaceGeometry([&](cNQFaceGeometry& record) {
        if (record.progress != applied) return;
        // No positions are restored here: the changes are added on top. If the weight goes from
        // 0.3 to 0.5, the change is 0.2 and the total is as if 0.5 had been applied. Passing the
        // full weights instead would count the old ones twice.
        if (IsCurrentFace(record)) ApplyMorphEntry(last, changes, record);
        else record.progress = -1;
    });
}

// Swapping with a temporary releases the storage, which clear() on a vector may keep. The empty
// vector is sized again at the next lookup.
void cNQFaceBlending::ForgetMorphs() { tMorphs().swap(mMorphs); }

void cNQFaceBlending::ForgetRegions() {
    tRegionWeights().swap(mRegionWeights);
    // The masks are sums of the weights, so they go with them.
    mRegionMasks.clear();
}

void cNQFaceBlending::ForgetSources() {
    tCustomFaces().swap(mCustomFaces);
    tMorphs().swap(mMorphs);
}

void cNQFaceBlending::ForgetRegionMasks() {
    mRegionMasks.clear();
    tNQFaceString().swap(mRegionText);
}

void cNQFaceBlending::Empty() {
    tCustomFaces().swap(mCustomFaces);
    tMorphs().swap(mMorphs);
    tRegionWeights().swap(mRegionWeights);
    mRegionMasks.clear();
    tNQFaceString().swap(mRegionText);
}

// Copies the face's vectors into the cache, replacing targets already held under the same name,
// combination and level. Each list must have the layout GetCustomFaceTarget builds, position then
// normal for each vertex in record order, because ApplyCustomFaceEntry reads the position of
// vertex n at 2n.
void cNQFaceBlending::RegisterCustomFace(cINQFaceResource* face, const char* name) {
    if (!face || !name) return;
    if (mCustomFaces.empty()) mCustomFaces.resize(kNQFaceCombinations);
    for (uint32_t id : face->GetIds()) {
        uint32_t age = 0, gender = 0, level = 0;
        face->UnpackId(id, &age, &gender, &level);
        const uint32_t combination = NQFaceCombination(int32_t(age), int32_t(gender));
        const cINQFaceResource::tVectors* list = face->Find(id);
        if (!list || combination >= kNQFaceCombinations) continue;
        mCustomFaces[combination][tNQFaceString(name)][int32_t(level)] = tTargets(list->begin(), list->end());
    }
}

void cNQFaceBlending::UnregisterCustomFace(const char* name) {
    if (!name) return;
    // Removes every level under the name, including targets built from the catalog. Faces already
    // blended keep their positions until they are rebuilt.
    for (auto& byName : mCustomFaces) byName.erase(tNQFaceString(name));
}

bool cNQFaceBlending::GetRegionDisplacement(int32_t ageCode, int32_t genderCode, const char* region,
                                          Vector3f* displacement) {
    if (!region || !*region || !displacement) return false;
    const tWeights* weights = GetRegionWeights(ageCode, genderCode, 0, region);
    cNQFaceGeometry* record = mGeometry.GetFaceGeometry(ageCode, genderCode, 0);
    if (!weights || !record || record->groups.empty()) return false;
    // A vertex past the weights has weight 0.
    Vector3f sum{};
    size_t count = 0;
    size_t k = 0;
    for (const auto& group : record->groups)
        for (const cNQFaceVertex& vertex : group) {
            const size_t at = k++;
            // Only fully selected vertices count, so the soft edge of the region does not pull the
            // mean down.
            if (at >= weights->size() || (*weights)[at] != 1.0f) continue;
            sum = sum + (vertex.position - vertex.basePosition);
            ++count;
        }
    if (!count) return false;
    // With two vertices moved by (0,2,0) and (0,4,0) the sum is (0,6,0) and the mean (0,3,0). A
    // count of zero has already returned false, leaving the caller's vector unchanged.
    const float scale = 1.0f / float(count);
    *displacement = Vector3f{sum.x * scale, sum.y * scale, sum.z * scale};
    return true;
}
