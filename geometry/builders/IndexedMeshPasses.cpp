#include "geometry/builders/IndexedMeshPasses.h"

#include <algorithm>
#include <cstddef>
#include <bit>
#include <numeric>

namespace {

// Six material indices per vertex: texture sets 0-3, colour sets 0-1; -1 for none.
constexpr size_t kTupleSize = kMeshTexCoordSets + kMeshColourSets;
using tTuple = std::array<int32_t, kTupleSize>;

// An influence counts from just above this weight (1.0e-4 in single precision).
const float kInfluenceThreshold = std::bit_cast<float>(0x38d1b717u);
// A delta counts from just above this squared length (one step below 1.0e-8).
const float kDeltaThreshold = std::bit_cast<float>(0x322bcc76u);

float SquaredLength(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Gathers the face groups' tuples (emptying their texture and colour indices); the first
// tuple number of each face group.
std::vector<tTuple> GatherTuples(sIndexedMeshData& mesh, std::vector<size_t>& firsts) {
    std::vector<tTuple> tuples;
    for (sMeshFaceGroup& group : mesh.faceGroups) {
        firsts.push_back(tuples.size());
        const size_t first = tuples.size();
        if (group.mask & nMeshMask::kMaterial) {
            tTuple none;
            none.fill(-1);
            tuples.resize(first + size_t(std::max(group.vertexCount, 0)), none);
        }
        auto take = [&](std::vector<int32_t>& indices, size_t slot) {
            for (size_t j = 0; j < indices.size() && first + j < tuples.size(); ++j) tuples[first + j][slot] = indices[j];
            indices.clear();
        };
        for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) take(group.texCoordIndices[k], k);
        for (size_t k = 0; k < size_t(kMeshColourSets); ++k) take(group.colourIndices[k], kMeshTexCoordSets + k);
    }
    return tuples;
}

// The set rebuilt with one entry per unique tuple; tDefault where the tuple has none.
template <class tValue>
void RebuildSet(std::vector<tValue>& set, const std::vector<tTuple>& unique, size_t slot) {
    if (set.empty()) return;
    std::vector<tValue> fresh(unique.size());
    for (size_t u = 0; u < unique.size(); ++u) {
        const int32_t at = unique[u][slot];
        if (at >= 0 && size_t(at) < set.size()) fresh[u] = set[size_t(at)];
    }
    set.swap(fresh);
}

// A stable counting sort of order by key(entry), keys below range.
template <class tIndex, class tKey>
void CountingSort(std::vector<tIndex>& order, tKey key, size_t range) {
    std::vector<uint32_t> starts(range + 1, 0);
    for (tIndex v : order) ++starts[size_t(key(v)) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<tIndex> sorted(order.size());
    for (tIndex v : order) sorted[starts[size_t(key(v))]++] = v;
    order.swap(sorted);
}

// Counting sorts stay linear while the key range is within a few times the entry count.
size_t CountingRangeLimit(size_t entries) { return 4 * entries + 1024; }

// Orders tuple numbers by one slot, stably, the slot's entries taken as unsigned so that
// -1 (none) sorts after every real index.
void SortBySlot(std::vector<uint32_t>& order, const std::vector<tTuple>& tuples, size_t slot) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t largest = 0;
    bool varies = false;
    for (const tTuple& t : tuples) {
        varies = varies || t[slot] != tuples[0][slot];
        if (uint32_t(t[slot]) != kNone) largest = std::max(largest, uint32_t(t[slot]));
    }
    if (!varies) return;
    if (largest < CountingRangeLimit(tuples.size())) {
        // -1 (none) takes the key after the largest real index.
        CountingSort(order, [&](uint32_t i) { const uint32_t u = uint32_t(tuples[i][slot]); return u == kNone ? largest + 1 : u; },
                     size_t(largest) + 2);
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return uint32_t(tuples[a][slot]) < uint32_t(tuples[b][slot]); });
    }
}

// The largest entry + 1 of a key array of non-negative values; 0 when it holds a negative one.
size_t KeyRange(const std::vector<int32_t>& key, bool& valid) {
    int32_t largest = -1;
    for (int32_t k : key) {
        if (k < 0) valid = false;
        largest = std::max(largest, k);
    }
    return size_t(largest + 1);
}

void WeldGroup(sMeshFaceGroup& group) {
    const size_t n = group.positionClass.size();
    if (group.vertexCount <= 0 || n == 0) return;
    const std::vector<int32_t>* keys[] = {&group.materialClass, &group.surfaceClass, &group.positionClass};
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Least significant key first: together the passes order by position, surface, material.
    for (const std::vector<int32_t>* key : keys) {
        if (key->size() != n) continue;
        bool valid = true;
        const size_t range = KeyRange(*key, valid);
        if (valid && range <= CountingRangeLimit(n)) {
            CountingSort(order, [key](int32_t v) { return (*key)[size_t(v)]; }, range);
        } else {
            std::stable_sort(order.begin(), order.end(),
                             [key](int32_t a, int32_t b) { return (*key)[size_t(a)] < (*key)[size_t(b)]; });
        }
    }
    auto same = [&](int32_t a, int32_t b) {
        for (const std::vector<int32_t>* key : keys) {
            if (key->size() == n && (*key)[size_t(a)] != (*key)[size_t(b)]) return false;
        }
        return true;
    };
    std::vector<int32_t> newNumber(n);
    std::vector<int32_t> kept;
    kept.reserve(n);
    for (int32_t v : order) {
        if (kept.empty() || !same(v, kept.back())) kept.push_back(v);
        newNumber[size_t(v)] = int32_t(kept.size() - 1);
    }
    for (int32_t& c : group.corners) {
        if (c >= 0 && size_t(c) < n) c = newNumber[size_t(c)];
    }
    for (std::vector<int32_t>* key : {&group.positionClass, &group.surfaceClass, &group.materialClass}) {
        if (key->size() != n) continue;
        std::vector<int32_t> reduced(kept.size());
        for (size_t k = 0; k < kept.size(); ++k) reduced[k] = (*key)[size_t(kept[k])];
        key->swap(reduced);
    }
    group.vertexCount = int32_t(kept.size());
}

// Per entry of an array of count entries: how many of the indices carry a value that counts.
template <class tValue, class tPredicate>
void CountAbove(std::vector<uint32_t>& counts, const std::vector<int32_t>& indices, const std::vector<tValue>& values,
                tPredicate counted) {
    for (size_t i = 0; i < indices.size() && i < values.size(); ++i) {
        const int32_t at = indices[i];
        if (at >= 0 && size_t(at) < counts.size() && counted(values[i])) ++counts[size_t(at)];
    }
}

bool Counted(const std::vector<uint32_t>& counts, int32_t at) {
    return at >= 0 && size_t(at) < counts.size() && counts[size_t(at)] > 0;
}

}  // namespace

void MeshUnifyMaterialTuples(sIndexedMeshData& mesh) {
    std::vector<size_t> firsts;
    const std::vector<tTuple> tuples = GatherTuples(mesh, firsts);
    if (tuples.empty()) return;
    std::vector<uint32_t> order(tuples.size());
    std::iota(order.begin(), order.end(), 0u);
    // Least significant slot first: together the stable passes order by whole tuples.
    for (size_t slot = kTupleSize; slot-- > 0;) SortBySlot(order, tuples, slot);
    std::vector<int32_t> uniqueNumber(tuples.size());
    std::vector<tTuple> unique;
    for (uint32_t t : order) {
        if (unique.empty() || unique.back() != tuples[t]) unique.push_back(tuples[t]);
        uniqueNumber[t] = int32_t(unique.size() - 1);
    }
    for (size_t f = 0; f < mesh.faceGroups.size(); ++f) {
        sMeshFaceGroup& group = mesh.faceGroups[f];
        if (!(group.mask & nMeshMask::kMaterial)) continue;
        group.materialClass.assign(uniqueNumber.begin() + std::ptrdiff_t(firsts[f]),
                                   uniqueNumber.begin() + std::ptrdiff_t(firsts[f] + size_t(std::max(group.vertexCount, 0))));
    }
    mesh.materialTupleCount = uint32_t(unique.size());
    for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) RebuildSet(mesh.texCoords[k], unique, k);
    for (size_t k = 0; k < size_t(kMeshColourSets); ++k) RebuildSet(mesh.colours[k], unique, kMeshTexCoordSets + k);
}

void MeshWeldVertices(sIndexedMeshData& mesh) {
    for (sMeshFaceGroup& group : mesh.faceGroups) WeldGroup(group);
}

void MeshUpdateDeformationFlags(sIndexedMeshData& mesh) {
    std::vector<uint32_t> influences(mesh.positions.size(), 0);
    std::vector<uint32_t> positionDeltas(mesh.positions.size(), 0);
    std::vector<uint32_t> normalDeltas(mesh.normals.size(), 0);
    auto heavy = [](float w) { return w > kInfluenceThreshold; };
    auto moved = [](const Vector3f& d) { return SquaredLength(d) > kDeltaThreshold; };
    for (const sMeshBoneInfluences& bone : mesh.boneInfluences) CountAbove(influences, bone.indices, bone.weights, heavy);
    for (const sMeshMorphTarget& target : mesh.morphTargets) {
        CountAbove(positionDeltas, target.positionIndices, target.positionDeltas, moved);
        CountAbove(normalDeltas, target.normalIndices, target.normalDeltas, moved);
    }
    for (sMeshFaceGroup& group : mesh.faceGroups) {
        if (group.positionClass.empty() || group.vertexCount <= 0) continue;
        constexpr uint32_t kBoth = nMeshMask::kBones | nMeshMask::kPositionMorphs;
        uint32_t found = 0;
        for (size_t v = 0; v < group.positionClass.size() && found != kBoth; ++v) {
            if (Counted(influences, group.positionClass[v])) found |= nMeshMask::kBones;
            if (Counted(positionDeltas, group.positionClass[v])) found |= nMeshMask::kPositionMorphs;
        }
        for (int32_t normal : group.surfaceClass) {
            if (Counted(normalDeltas, normal)) {
                found |= nMeshMask::kNormalMorphs;
                break;
            }
        }
        group.mask |= found;
    }
}

void MeshMergeFaceGroups(sIndexedMeshData& mesh) {
    std::vector<sMeshFaceGroup>& old = mesh.faceGroups;
    if (old.size() < 2) return;
    std::vector<size_t> order(old.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return old[a].mask < old[b].mask; });
    std::vector<sMeshFaceGroup> merged;
    std::vector<int32_t> target(old.size()), offset(old.size(), 0), cornerCounts(old.size());
    for (size_t f = 0; f < old.size(); ++f) cornerCounts[f] = int32_t(old[f].corners.size());
    for (size_t f : order) {
        sMeshFaceGroup& from = old[f];
        if (merged.empty() || merged.back().mask != from.mask) {
            merged.push_back(std::move(from));
            target[f] = int32_t(merged.size() - 1);
            continue;
        }
        sMeshFaceGroup& into = merged.back();
        target[f] = int32_t(merged.size() - 1);
        offset[f] = int32_t(into.corners.size());
        for (int32_t c : from.corners) into.corners.push_back(c + into.vertexCount);
        auto append = [](std::vector<int32_t>& to, const std::vector<int32_t>& more) {
            to.insert(to.end(), more.begin(), more.end());
        };
        append(into.positionClass, from.positionClass);
        append(into.surfaceClass, from.surfaceClass);
        append(into.materialClass, from.materialClass);
        into.vertexCount += from.vertexCount;
    }
    for (sMeshPrimitiveRange& range : mesh.ranges) {
        if (range.faceGroup < 0 || size_t(range.faceGroup) >= old.size()) continue;
        const size_t f = size_t(range.faceGroup);
        const int32_t ownEnd = range.end < 0 ? cornerCounts[f] : range.end;
        range.first += offset[f];
        range.end = ownEnd + offset[f];
        range.faceGroup = target[f];
    }
    mesh.faceGroups.swap(merged);
}

void MeshRegroupPrimitiveRanges(sIndexedMeshData& mesh) {
    const int32_t names = int32_t(mesh.groupNames.size());
    const int32_t groups = int32_t(mesh.faceGroups.size());
    std::vector<size_t> order;
    for (size_t r = 0; r < mesh.ranges.size(); ++r) {
        const sMeshPrimitiveRange& range = mesh.ranges[r];
        if (range.groupName >= 0 && range.groupName < names && range.faceGroup >= 0 && range.faceGroup < groups)
            order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const sMeshPrimitiveRange &x = mesh.ranges[a], &y = mesh.ranges[b];
        return x.faceGroup != y.faceGroup ? x.faceGroup < y.faceGroup : x.groupName < y.groupName;
    });
    std::vector<std::vector<int32_t>> lists(mesh.faceGroups.size());
    std::vector<sMeshPrimitiveRange> fresh;
    for (size_t r : order) {
        const sMeshPrimitiveRange& range = mesh.ranges[r];
        const std::vector<int32_t>& corners = mesh.faceGroups[size_t(range.faceGroup)].corners;
        std::vector<int32_t>& list = lists[size_t(range.faceGroup)];
        const size_t size = corners.size();
        const size_t first = std::min(size_t(std::max(range.first, 0)), size);
        const size_t end = range.end < 0 ? size : std::clamp(size_t(range.end), first, size);
        if (end == first) continue;
        const int32_t start = int32_t(list.size());
        list.insert(list.end(), corners.begin() + std::ptrdiff_t(first), corners.begin() + std::ptrdiff_t(end));
        if (!fresh.empty() && fresh.back().faceGroup == range.faceGroup && fresh.back().groupName == range.groupName) {
            fresh.back().end = int32_t(list.size());
        } else {
            fresh.push_back({range.groupName, range.faceGroup, start, int32_t(list.size())});
        }
    }
    for (size_t f = 0; f < lists.size(); ++f) mesh.faceGroups[f].corners.swap(lists[f]);
    mesh.ranges.swap(fresh);
}
