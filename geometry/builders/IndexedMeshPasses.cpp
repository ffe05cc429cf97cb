#include "geometry/builders/IndexedMeshPasses.h"

#include <algorithm>
#include <cstddef>
#include <bit>
#include <numeric>

namespace {

// Six material indices per vertex: texture sets 0-3, colour sets 0-1; -1 for none.
constexpr size_t kTupleSize = kMeshTexCoordSets + kMeshColourSets;

// An influence counts from just above this weight (1.0e-4 in single precision).
const float kInfluenceThreshold = std::bit_cast<float>(0x38d1b717u);
// A delta counts from just above this squared length (one step below 1.0e-8).
const float kDeltaThreshold = std::bit_cast<float>(0x322bcc76u);

float SquaredLength(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The tuples as six slot columns. Only the slots some material face group fills are held;
// an empty column is -1 (none) for every tuple.
struct sTupleColumns {
    size_t count = 0;
    std::array<std::vector<int32_t>, kTupleSize> slots;
};

std::vector<int32_t>& SlotList(sMeshFaceGroup& group, size_t slot) {
    return slot < size_t(kMeshTexCoordSets) ? group.texCoordIndices[slot] : group.colourIndices[slot - kMeshTexCoordSets];
}

// Gathers the face groups' tuples (emptying their texture and colour indices); the first
// tuple number of each face group.
sTupleColumns GatherTuples(sIndexedMeshData& mesh, std::vector<size_t>& firsts) {
    sTupleColumns tuples;
    for (const sMeshFaceGroup& group : mesh.faceGroups) {
        firsts.push_back(tuples.count);
        if (group.mask & nMeshMask::kMaterial) tuples.count += size_t(std::max(group.vertexCount, 0));
    }
    for (size_t f = 0; f < mesh.faceGroups.size(); ++f) {
        sMeshFaceGroup& group = mesh.faceGroups[f];
        const size_t owned = (group.mask & nMeshMask::kMaterial) ? size_t(std::max(group.vertexCount, 0)) : 0;
        for (size_t slot = 0; slot < kTupleSize; ++slot) {
            std::vector<int32_t>& indices = SlotList(group, slot);
            const size_t taken = std::min(indices.size(), owned);
            std::vector<int32_t>& column = tuples.slots[slot];
            if (taken > 0 && taken == tuples.count) {
                // The one face group with tuples fills the slot whole: its list becomes the column.
                column.swap(indices);
                column.resize(tuples.count);
            } else if (taken > 0) {
                if (column.empty()) column.assign(tuples.count, -1);
                std::copy_n(indices.begin(), taken, column.begin() + std::ptrdiff_t(firsts[f]));
            }
            indices.clear();
        }
    }
    return tuples;
}

// The distinct tuples in ascending order, as slot columns (empty where the slot is -1
// throughout), and each tuple's number among them.
struct sTupleNumbers {
    std::vector<int32_t> number;
    size_t distinct = 0;
    std::array<std::vector<int32_t>, kTupleSize> uniqueSlots;
};

// The set rebuilt with one entry per distinct tuple; tValue{} where the tuple has none.
template <class tValue>
void RebuildSet(std::vector<tValue>& set, const sTupleNumbers& numbers, size_t slot) {
    if (set.empty()) return;
    std::vector<tValue> fresh(numbers.distinct);
    const std::vector<int32_t>& entries = numbers.uniqueSlots[slot];
    for (size_t u = 0; u < entries.size(); ++u) {
        const int32_t at = entries[u];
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

// A slot's entries are ordered unsigned, so that -1 (none) comes after every real index.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The largest real index of a slot column (0 when it has none).
uint32_t LargestReal(const std::vector<int32_t>& column) {
    uint32_t largest = 0;
    for (int32_t entry : column)
        if (uint32_t(entry) != kNone) largest = std::max(largest, uint32_t(entry));
    return largest;
}

// Orders tuple numbers by one slot column, stably.
void SortBySlot(std::vector<uint32_t>& order, const std::vector<int32_t>& column) {
    const bool varies = std::any_of(column.begin(), column.end(), [&](int32_t e) { return e != column[0]; });
    if (!varies) return;
    const uint32_t largest = LargestReal(column);
    if (largest < CountingRangeLimit(column.size())) {
        // -1 (none) takes the key after the largest real index.
        CountingSort(order, [&](uint32_t i) { const uint32_t u = uint32_t(column[i]); return u == kNone ? largest + 1 : u; },
                     size_t(largest) + 2);
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return uint32_t(column[a]) < uint32_t(column[b]); });
    }
}

// Numbers the tuples by ordering them on every held slot, least significant first, and
// counting the changes.
sTupleNumbers NumberBySorting(const sTupleColumns& tuples) {
    std::vector<uint32_t> order(tuples.count);
    std::iota(order.begin(), order.end(), 0u);
    for (size_t slot = kTupleSize; slot-- > 0;)
        if (!tuples.slots[slot].empty()) SortBySlot(order, tuples.slots[slot]);
    auto same = [&](uint32_t a, uint32_t b) {
        for (const std::vector<int32_t>& column : tuples.slots)
            if (!column.empty() && column[a] != column[b]) return false;
        return true;
    };
    sTupleNumbers out;
    out.number.resize(tuples.count);
    std::vector<uint32_t> firstOf;
    for (uint32_t t : order) {
        if (firstOf.empty() || !same(firstOf.back(), t)) firstOf.push_back(t);
        out.number[t] = int32_t(firstOf.size() - 1);
    }
    out.distinct = firstOf.size();
    for (size_t slot = 0; slot < kTupleSize; ++slot) {
        const std::vector<int32_t>& column = tuples.slots[slot];
        if (column.empty()) continue;
        out.uniqueSlots[slot].resize(firstOf.size());
        for (size_t u = 0; u < firstOf.size(); ++u) out.uniqueSlots[slot][u] = column[firstOf[u]];
    }
    return out;
}

// The common mesh fills one slot (one texture set): its tuples are numbered by marking the
// entries present in a table over the slot's range and counting them in order, without
// ordering the tuples. False when the range is too large for a table.
bool NumberByOneSlot(const sTupleColumns& tuples, size_t slot, sTupleNumbers& out) {
    const std::vector<int32_t>& column = tuples.slots[slot];
    const uint32_t largest = LargestReal(column);
    if (largest >= CountingRangeLimit(column.size())) return false;
    const uint32_t noneKey = largest + 1;  // -1 (none) after every real index
    auto key = [&](int32_t e) { return uint32_t(e) == kNone ? noneKey : uint32_t(e); };
    constexpr int32_t kAbsent = -1;
    std::vector<int32_t> numberOf(size_t(largest) + 2, kAbsent);
    for (int32_t e : column) numberOf[key(e)] = 0;
    std::vector<int32_t>& entries = out.uniqueSlots[slot];
    for (uint32_t k = 0; k < numberOf.size(); ++k) {
        if (numberOf[k] == kAbsent) continue;
        numberOf[k] = int32_t(entries.size());
        entries.push_back(k == noneKey ? -1 : int32_t(k));
    }
    out.distinct = entries.size();
    out.number.resize(column.size());
    for (size_t t = 0; t < column.size(); ++t) out.number[t] = numberOf[key(column[t])];
    return true;
}

// Each tuple's number among the distinct tuples in ascending order.
sTupleNumbers NumberTuples(const sTupleColumns& tuples) {
    size_t held = 0, slot = 0;
    for (size_t s = 0; s < kTupleSize; ++s) {
        if (tuples.slots[s].empty()) continue;
        ++held;
        slot = s;
    }
    sTupleNumbers out;
    if (held == 0) {
        // Every tuple is (-1, ..., -1): one distinct tuple.
        out.number.assign(tuples.count, 0);
        out.distinct = 1;
        return out;
    }
    if (held == 1 && NumberByOneSlot(tuples, slot, out)) return out;
    return NumberBySorting(tuples);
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

// Orders the vertices by their keys (most significant first) with one stable pass per
// key, least significant first.
std::vector<int32_t> OrderByEveryKey(const std::vector<const std::vector<int32_t>*>& keys, size_t n) {
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (size_t k = keys.size(); k-- > 0;) {
        const std::vector<int32_t>* key = keys[k];
        bool valid = true;
        const size_t range = KeyRange(*key, valid);
        if (valid && range <= CountingRangeLimit(n)) {
            CountingSort(order, [key](int32_t v) { return (*key)[size_t(v)]; }, range);
        } else {
            std::stable_sort(order.begin(), order.end(),
                             [key](int32_t a, int32_t b) { return (*key)[size_t(a)] < (*key)[size_t(b)]; });
        }
    }
    return order;
}

// Orders the vertices by position with one counting pass, then each run of one position
// by the remaining keys: a position is shared by a few corners, so the runs are short and
// the other keys need no pass over the whole list. False when the positions' range is too
// large for counting (or holds a negative entry).
bool OrderByPositionRuns(const std::vector<const std::vector<int32_t>*>& keys, size_t n, std::vector<int32_t>& order) {
    const std::vector<int32_t>& position = *keys[0];
    bool valid = true;
    const size_t range = KeyRange(position, valid);
    if (!valid || range > CountingRangeLimit(n)) return false;
    std::vector<uint32_t> starts(range + 1, 0);
    for (int32_t p : position) ++starts[size_t(p) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    order.resize(n);
    for (size_t v = 0; v < n; ++v) order[starts[size_t(position[v])]++] = int32_t(v);
    if (keys.size() == 1) return true;
    auto less = [&keys](int32_t a, int32_t b) {
        for (size_t k = 1; k < keys.size(); ++k) {
            const int32_t x = (*keys[k])[size_t(a)], y = (*keys[k])[size_t(b)];
            if (x != y) return x < y;
        }
        return false;
    };
    // After the pass, starts[p] is the end of position p's run.
    uint32_t runStart = 0;
    for (size_t p = 0; p < range; ++p) {
        const uint32_t runEnd = starts[p];
        if (runEnd - runStart > 1) std::sort(order.begin() + runStart, order.begin() + runEnd, less);
        runStart = runEnd;
    }
    return true;
}

void WeldGroup(sMeshFaceGroup& group) {
    const size_t n = group.positionClass.size();
    if (group.vertexCount <= 0 || n == 0) return;
    // The keys that take part, most significant first: position, surface, material.
    std::vector<const std::vector<int32_t>*> keys;
    for (const std::vector<int32_t>* key : {&group.positionClass, &group.surfaceClass, &group.materialClass})
        if (key->size() == n) keys.push_back(key);
    std::vector<int32_t> order;
    if (!OrderByPositionRuns(keys, n, order)) order = OrderByEveryKey(keys, n);
    auto same = [&](int32_t a, int32_t b) {
        for (const std::vector<int32_t>* key : keys)
            if ((*key)[size_t(a)] != (*key)[size_t(b)]) return false;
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
    const sTupleColumns tuples = GatherTuples(mesh, firsts);
    if (tuples.count == 0) return;
    sTupleNumbers numbers = NumberTuples(tuples);
    for (size_t f = 0; f < mesh.faceGroups.size(); ++f) {
        sMeshFaceGroup& group = mesh.faceGroups[f];
        if (!(group.mask & nMeshMask::kMaterial)) continue;
        const size_t owned = size_t(std::max(group.vertexCount, 0));
        if (owned == 0) {
            group.materialClass.clear();
        } else if (owned == tuples.count) {
            // The one face group with tuples takes the numbers whole.
            group.materialClass.swap(numbers.number);
        } else {
            group.materialClass.assign(numbers.number.begin() + std::ptrdiff_t(firsts[f]),
                                       numbers.number.begin() + std::ptrdiff_t(firsts[f] + owned));
        }
    }
    mesh.materialTupleCount = uint32_t(numbers.distinct);
    for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) RebuildSet(mesh.texCoords[k], numbers, k);
    for (size_t k = 0; k < size_t(kMeshColourSets); ++k) RebuildSet(mesh.colours[k], numbers, kMeshTexCoordSets + k);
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
