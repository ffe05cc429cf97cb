/*
 * Cuts the triangles of skinned groups into pieces whose bone sets stay under a fixed limit, so
 * that blend bytes can address a short palette per piece. A list's influences are decoded once
 * from its packed bytes and weights, each triangle collects the bones of its corners, and a greedy
 * pass spreads the triangles of one group over pieces. Each piece is then written as a list and
 * group of its own, with vertices and bones renumbered. Unskinned groups bypass this and are
 * copied.
 */
#include "geometry/builders/BonePaletteSplit.h"

#include "geometry/access/GeometryCollect.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

constexpr uint32_t kIndicesPerTriangle = 3;
constexpr uint32_t kBlendSlots = 4;

using tInfluences = std::map<uint16_t, float>;  // bone to weight, ordered by bone

// A triangle with the distinct bones of its corners. At most three influences are read per vertex,
// so bones holds at most nine entries.
struct sTriangle {
    uint16_t vertices[kIndicesPerTriangle];
    std::vector<uint16_t> bones;  // ascending
    bool assigned = false;
};

// A piece under construction. palette and paletteOrder are inverses of each other, as are
// vertexMap and sources; Add alone extends them, which keeps them in step. Source vertices have
// 16-bit numbers, so the local numbers fit 16 bits too.
struct sPiece {
    std::map<uint16_t, uint16_t> palette;  // bone to local index
    std::vector<uint16_t> paletteOrder;    // bones by local index
    std::unordered_map<uint16_t, uint16_t> vertexMap;
    std::vector<uint16_t> sources;  // source vertex by local index
    std::vector<uint16_t> triangles;

    uint32_t Missing(const sTriangle& t) const {
        uint32_t missing = 0;
        for (uint16_t b : t.bones) missing += palette.count(b) ? 0 : 1;
        return missing;
    }
    // Takes the triangle without checking the bone limit, which is up to Partition. The triangle
    // list receives local vertex numbers, three per call.
    void Add(sTriangle& t) {
        for (uint16_t b : t.bones) {
            if (palette.emplace(b, uint16_t(paletteOrder.size())).second) paletteOrder.push_back(b);
        }
        for (uint16_t v : t.vertices) {
            auto [at, added] = vertexMap.emplace(v, uint16_t(sources.size()));
            if (added) sources.push_back(v);
            triangles.push_back(at->second);
        }
        t.assigned = true;
    }
};

// A skinned list as the split reads it.
struct sSkinnedSource {
    uint32_t list = 0;
    uint32_t vertexCount = 0;
    uint32_t components = 1;  // weight components per vertex
    std::vector<tInfluences> influences;
    std::vector<uint16_t> classIndices[kGeometryClassArrayCount];
};

// Each vertex's influences as its blend bytes and weights record them.
sSkinnedSource ReadSkinned(cIGeometryDataContainer* w, uint32_t list, const sSkinnedList& skinned, float threshold) {
    sSkinnedSource s;
    s.list = list;
    sGeometryListInfo info;
    s.vertexCount = w->GetElementList(&info, list)->vertexCount;
    sGeometryElementInfo weights;
    // One to three components; the last blend byte never carries a weight of its own.
    s.components = std::min<uint32_t>(w->GetVertexElement(&weights, skinned.weights)->format + 1, kBlendSlots - 1);
    cGeometryPackedRange blendRange;
    w->GetPackedValues(&blendRange, skinned.blendIndices);
    cGeometryFloatRange weightRange;
    w->GetFloatValues(&weightRange, skinned.weights);
    const uint32_t boneCount = w->GetBoneTransformCount();
    s.influences.resize(s.vertexCount);
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
        const uint32_t bytes = blendRange.first->GetAt(int32_t(v));
        float remaining = 1.0f;
        for (uint32_t i = 0; i < s.components; ++i) {
            const bool last = i + 1 == s.components;
            // The last component is what remains of 1, not the stored value: 0.5 and 0.3 leave 0.2
            // for the third. A weight skipped by the threshold is not subtracted, so its share
            // passes to the last component.
            const float weight = last ? remaining : weightRange.first->GetAt(int32_t(v * s.components + i));
            if (weight < threshold) continue;
            if (!last) remaining -= weight;
            const uint16_t bone = uint16_t((bytes >> (8 * i)) & 0xFF);
            if (bone < boneCount) s.influences[v].emplace(bone, weight);  // the first weight stays
        }
    }
    for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind) {
        if (!w->HasListClassIndices(list, kind)) continue;
        cGeometryIndexRange range;
        w->GetListClassIndices(&range, list, kind);
        s.classIndices[kind] = GeometryCollect(range);
    }
    return s;
}

std::vector<sTriangle> Triangles(const std::vector<uint16_t>& indices, const sSkinnedSource& s) {
    std::vector<sTriangle> triangles;
    for (size_t i = 0; i + kIndicesPerTriangle <= indices.size(); i += kIndicesPerTriangle) {
        sTriangle t{{indices[i], indices[i + 1], indices[i + 2]}, {}, false};
        if (t.vertices[0] >= s.vertexCount || t.vertices[1] >= s.vertexCount || t.vertices[2] >= s.vertexCount) continue;
        for (uint16_t v : t.vertices)
            for (const auto& [bone, weight] : s.influences[v]) t.bones.push_back(bone);
        // unique removes only adjacent duplicates, hence the sort. A bone shared by two corners
        // must appear once, or Missing would count it twice.
        std::sort(t.bones.begin(), t.bones.end());
        t.bones.erase(std::unique(t.bones.begin(), t.bones.end()), t.bones.end());
        triangles.push_back(std::move(t));
    }
    return triangles;
}

std::vector<sPiece> Partition(std::vector<sTriangle>& triangles) {
    std::vector<sPiece> pieces;
    if (triangles.empty()) return pieces;
    pieces.emplace_back();
    pieces.back().Add(triangles.front());
    for (;;) {
        sPiece& piece = pieces.back();
        // Triangles that need no new bone leave the palette as it is, so a single pass finds all
        // of them.
        for (sTriangle& t : triangles) {
            if (!t.assigned && piece.Missing(t) == 0) piece.Add(t);
        }
        sTriangle* best = nullptr;
        uint32_t fewest = UINT32_MAX;
        for (sTriangle& t : triangles) {
            if (t.assigned) continue;
            const uint32_t missing = piece.Missing(t);
            if (missing < fewest) {
                fewest = missing;
                best = &t;
                // The pass above took every triangle with nothing missing, so 1 cannot be beaten.
                if (missing == 1) break;
            }
        }
        if (!best) return pieces;
        // A palette of 58 bones accepts one more but not two, because reaching 60 already opens a
        // new piece; a piece thus holds at most 59. One triangle has at most nine bones and fits
        // into an empty piece. The next line asks for pieces.back() again, since emplace_back can
        // move the pieces and leave the reference dangling.
        if (piece.palette.size() + fewest >= kGeometryBoneLimit) pieces.emplace_back();
        pieces.back().Add(*best);
    }
}

void EmitPiece(cIGeometryDataContainer* c, const sPiece& piece, const sSkinnedSource& s,
               const sGeometryGroupInfo& group, const std::vector<uint16_t>& elements) {
    const uint32_t list = c->GetElementListCount();
    const uint32_t m = uint32_t(piece.sources.size());
    c->AddElementList();
    c->SetListVertexCount(list, m);
    for (uint16_t e : elements) c->AddElementToList(list, e);
    std::vector<uint32_t> blend(m, 0xFFFFFFFFu);
    std::vector<float> weights(size_t(m) * s.components, 0.0f);
    std::vector<uint16_t> remap(piece.paletteOrder.size(), 0);
    for (uint32_t k = 0; k < m; ++k) {
        // The map is ordered by bone, so the strongest-first slot order has to be restored here;
        // ties go to the lower bone number.
        std::vector<std::pair<uint16_t, float>> sorted(s.influences[piece.sources[k]].begin(),
                                                       s.influences[piece.sources[k]].end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (uint32_t i = 0; i < sorted.size() && i < kBlendSlots; ++i) {
            // If bones 12 and 40 have local numbers 0 and 1, a vertex with 40 at 0.7 and 12 at 0.3
            // gets the blend value 0xFFFF0001, and remap reads 12, 40. Slots without an influence
            // keep 0xFF.
            const uint16_t q = piece.palette.at(sorted[i].first);
            remap[q] = sorted[i].first;
            if (i < s.components) weights[size_t(k) * s.components + i] = sorted[i].second;
            blend[k] = (blend[k] & ~(0xFFu << (8 * i))) | (uint32_t(q & 0xFF) << (8 * i));
        }
    }
    for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind) {
        const auto& old = s.classIndices[kind];
        if (old.empty()) continue;
        std::vector<uint16_t> fresh(m);
        // The elements taken over from the old list are not renumbered, so each local vertex
        // inherits the class entry of its source vertex. A source past the old array uses its own
        // number as the entry.
        for (uint32_t k = 0; k < m; ++k) fresh[k] = piece.sources[k] < old.size() ? old[piece.sources[k]] : piece.sources[k];
        c->SetListClassIndices(list, kind, fresh.data(), m);
    }
    const uint32_t blendElement =
        c->AddVertexElement(nGeometryElement::kBlendIndices, 0, kGeometryPacked, kGeometryPerVertex);
    c->SetVertexElementData(blendElement, m, blend.data(), m * 4, nullptr, 0);
    const uint32_t weightElement =
        c->AddVertexElement(nGeometryElement::kWeights, 0, s.components - 1, kGeometryPerVertex);
    c->SetVertexElementData(weightElement, m, weights.data(), uint32_t(weights.size() * 4), nullptr, 0);
    c->AddElementToList(list, blendElement);
    c->AddElementToList(list, weightElement);
    c->AddGroup(kGeometryTriangleList, group.name, list, group.flags);
    c->SetGroupIndices(c->GetGroupCount() - 1, piece.triangles.data(), uint32_t(piece.triangles.size()), remap.data(),
                       uint32_t(remap.size()));
}

}  // namespace

void GeometryBonePaletteSplit(cIGeometryDataContainer* work, cIGeometryDataContainer* target,
                              const std::vector<sSkinnedList>& lists,
                              const std::vector<std::vector<uint16_t>>& elements, float threshold) {
    const uint32_t listCount = work->GetElementListCount();
    if (listCount == 0 || work->GetBoneTransformCount() == 0) return;
    // Several groups can share a list, so both maps are keyed by the list number in work: listMap
    // gives the number of its copy in target, sources its decoded influences.
    std::map<uint32_t, uint32_t> listMap;
    std::map<uint32_t, sSkinnedSource> sources;
    for (uint32_t g = 0; g < work->GetGroupCount(); ++g) {
        sGeometryGroupInfo group;
        work->GetGroup(&group, g);
        const uint32_t list = group.elementList;
        if (list >= listCount) continue;
        const bool skinned = list < lists.size() && lists[list].skinned;
        if (!skinned) {
            // The count is taken before the list is added, so it is the number the copy will get,
            // with lists of earlier pieces already included.
            auto [at, added] = listMap.emplace(list, target->GetElementListCount());
            if (added) {
                target->AddElementList();
                work->CopyElementListTo(list, target, at->second);
            }
            work->CopyGroupTo(g, target, at->second);
            continue;
        }
        auto at = sources.find(list);
        if (at == sources.end()) at = sources.emplace(list, ReadSkinned(work, list, lists[list], threshold)).first;
        cGeometryIndexRange range;
        work->GetGroupVertexIndices(&range, g);
        std::vector<sTriangle> triangles = Triangles(GeometryCollect(range), at->second);
        static const std::vector<uint16_t> kNone;
        const std::vector<uint16_t>& listElements = list < elements.size() ? elements[list] : kNone;
        // Each group is partitioned alone, so a piece never mixes groups. A group without a valid
        // triangle yields no pieces and has no counterpart in target.
        for (const sPiece& piece : Partition(triangles)) EmitPiece(target, piece, at->second, group, listElements);
    }
}
