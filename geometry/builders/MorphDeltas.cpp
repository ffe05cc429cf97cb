/*
 * Condenses sparse per-target morph deltas into a few ranked slots for each vertex. Every element
 * list is handled by itself: raw deltas are gathered by vertex, weighed, sorted, trimmed, and then
 * appended to the list as dense position, normal and target elements. Gathering has to finish for
 * all targets before ranking starts, because a vertex compares its deltas across targets.
 */
#include "geometry/builders/MorphDeltas.h"

#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A normal delta counts for this much of its length next to a position delta.
constexpr float kNormalWeight = 0.001f;

// What one target does to one vertex. The magnitude is filled in only after both the position and
// the normal have been gathered.
struct sDelta {
    uint32_t target = 0;
    Vector3f position;
    Vector3f normal;
    float magnitude = 0.0f;
};

float Length(const Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool HasTargetIndices(cIGeometryDataContainer* c, uint32_t list) {
    cGeometryIndexRange range;
    c->GetListElements(&range, list);
    for (uint16_t e : GeometryCollect(range)) {
        sGeometryElementInfo info;
        // GetVertexElement fills info as well as returning it, and the left side of && runs first,
        // so the format tested here belongs to element e.
        if (c->GetVertexElement(&info, e)->id == nGeometryElement::kTargetIndices && info.format == kGeometryPacked)
            return true;
    }
    return false;
}

void AddElement(cIGeometryDataContainer* c, uint32_t list, uint32_t id, uint32_t usage, uint32_t format,
                const void* values, uint32_t count, uint32_t bytes) {
    const uint32_t element = c->AddVertexElement(id, usage, format, kGeometryPerVertex);
    c->SetVertexElementData(element, count, values, bytes, nullptr, 0);
    c->AddElementToList(list, element);
}

void MorphList(cIGeometryDataContainer* c, uint32_t list, uint32_t targets, const sDeformationSettings& settings) {
    // The last step below adds this very element, so a second pass over a finished list adds
    // nothing.
    if (HasTargetIndices(c, list)) return;
    std::vector<int32_t> positions(targets), normals(targets);
    bool anyRaw = false, hasNormals = false;
    for (uint32_t j = 0; j < targets; ++j) {
        positions[j] = FindVertexElementIndex(c, list, nGeometryElement::kRawPositionDelta, j, kGeometryFloat3);
        normals[j] = FindVertexElementIndex(c, list, nGeometryElement::kRawNormalDelta, j, kGeometryFloat3);
        anyRaw = anyRaw || positions[j] >= 0 || normals[j] >= 0;
        hasNormals = hasNormals || normals[j] >= 0;
    }
    if (!anyRaw) return;
    sGeometryListInfo info;
    const uint32_t n = c->GetElementList(&info, list)->vertexCount;
    std::vector<std::vector<sDelta>> deltas(n);
    for (uint32_t j = 0; j < targets; ++j) {
        // One slot per vertex that either kind of delta of this target reaches.
        std::vector<int32_t> slot(n, -1);
        // Position and normal deltas of target j share one entry per vertex through slot,
        // whichever of them arrives first; the other half stays zero if it never comes.
        auto gather = [&](int32_t position, bool normal) {
            if (position < 0) return;
            std::vector<uint16_t> vertices;
            std::vector<Vector3f> values;
            GatherSparseVectors(c, list, uint32_t(position), vertices, values);
            for (size_t i = 0; i < vertices.size(); ++i) {
                const uint16_t v = vertices[i];
                // Both slot and deltas have n entries, so a larger vertex number would index past
                // them.
                if (v >= n) continue;
                if (slot[v] < 0) {
                    slot[v] = int32_t(deltas[v].size());
                    deltas[v].push_back({j, {}, {}, 0.0f});
                }
                (normal ? deltas[v][size_t(slot[v])].normal : deltas[v][size_t(slot[v])].position) = values[i];
            }
        };
        gather(positions[j], false);
        gather(normals[j], true);
    }
    uint32_t slots = 0;
    for (auto& vertex : deltas) {
        // A position delta of length 0.5 with a normal delta of length 2 weighs 0.5 + 0.001 * 2 =
        // 0.502.
        for (sDelta& d : vertex) d.magnitude = Length(d.position) + (hasNormals ? kNormalWeight * Length(d.normal) : 0.0f);
        // Descending order lets the trimming below work from the back. Equal magnitudes keep
        // ascending target order, since targets were gathered in that order.
        std::stable_sort(vertex.begin(), vertex.end(), [](const sDelta& a, const sDelta& b) { return a.magnitude > b.magnitude; });
        while (!vertex.empty() && vertex.back().magnitude < settings.deltaThreshold) vertex.pop_back();
        if (vertex.size() > settings.maxDeltas) vertex.resize(settings.maxDeltas);
        slots = std::max(slots, uint32_t(vertex.size()));
    }
    // When no delta passes the threshold, the list gets no new elements at all.
    if (slots == 0) return;
    for (uint32_t s = 0; s < slots; ++s) {
        std::vector<Vector3f> values(n);
        // A vertex with fewer deltas than the busiest one is padded with zero vectors.
        for (uint32_t v = 0; v < n; ++v) values[v] = s < deltas[v].size() ? deltas[v][s].position : Vector3f{};
        AddElement(c, list, nGeometryElement::kPositionDelta, s, kGeometryFloat3, values.data(), n, n * 12);
    }
    for (uint32_t s = 0; hasNormals && s < slots; ++s) {
        std::vector<Vector3f> values(n);
        for (uint32_t v = 0; v < n; ++v) values[v] = s < deltas[v].size() ? deltas[v][s].normal : Vector3f{};
        AddElement(c, list, nGeometryElement::kNormalDelta, s, kGeometryFloat3, values.data(), n, n * 12);
    }
    // Slot s takes byte s, lowest first: targets 5 and 2 in slots 0 and 1 give 0x0205. An unused
    // slot keeps byte 0, and its deltas are zero.
    std::vector<uint32_t> targetBytes(n, 0);
    for (uint32_t v = 0; v < n; ++v) {
        for (uint32_t s = 0; s < deltas[v].size(); ++s) targetBytes[v] |= (deltas[v][s].target & 0xFFu) << (8 * s);
    }
    AddElement(c, list, nGeometryElement::kTargetIndices, 0, kGeometryPacked, targetBytes.data(), n, n * 4);
}

}  // namespace

void GeometryMorphDeltas(cIGeometryDataContainer* container, const sDeformationSettings& settings) {
    const uint32_t targets = container->GetMorphTargetCount();
    if (targets == 0) return;
    for (uint32_t list = 0; list < container->GetElementListCount(); ++list) MorphList(container, list, targets, settings);
}
