/*
 * Builds per-vertex skinning data for each element list from sparse weight elements that each
 * cover one bone. For one list, the places of the raw elements are looked up first, their values
 * are scattered into an influence vector per vertex, and each vector is then sorted, trimmed,
 * normalised and packed. The two packed arrays become new vertex elements, appended to the list
 * last, so the places found at the start still hold while the values are gathered. A list without
 * a usable weight returns early and gets no new elements.
 */
#include "geometry/builders/BoneInfluences.h"

#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/access/SGGeometrySelection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSmallestWeightSum = 1.1920929e-10f;
constexpr uint32_t kMaxWeightComponents = 3;
constexpr uint32_t kUnusedBoneByte = 0xFF;

struct sInfluence {
    uint16_t bone;
    float weight;
};

// Strongest first; kept to at most maxCount and down to the threshold, normalised.
std::vector<sInfluence> Chosen(std::vector<sInfluence> influences, const sDeformationSettings& settings) {
    // The stable sort leaves equal weights in gathering order and puts the weakest last, where the
    // loop below can pop it. The vector must not be empty, since front() is read next;
    // InfluenceList ensures this by giving untouched vertices a default bone.
    std::stable_sort(influences.begin(), influences.end(),
                     [](const sInfluence& a, const sInfluence& b) { return a.weight > b.weight; });
    const sInfluence strongest = influences.front();
    // With a threshold of 0.1 and a maximum of 4, weights 0.6, 0.3 and 0.05 lose the 0.05; the
    // remaining 0.9 is then scaled to about 0.667 and 0.333.
    while (!influences.empty() &&
           (influences.size() > settings.maxInfluences || influences.back().weight < settings.influenceThreshold))
        influences.pop_back();
    // Dropping every influence would leave the vertex bound to no bone at all.
    if (influences.empty()) return {{strongest.bone, 1.0f}};
    float sum = 0.0f;
    for (const sInfluence& i : influences) sum += i.weight;
    // Weights of zero pass a threshold of zero, and dividing by their sum would give no usable
    // numbers, so such entries become bone 0 with weight 0.
    if (std::fabs(sum) > kSmallestWeightSum) {
        for (sInfluence& i : influences) i.weight /= sum;
    } else {
        for (sInfluence& i : influences) i = {0, 0.0f};
    }
    return influences;
}

// The positions in the list of its raw weight elements, in element order, for bones that exist.
std::vector<std::pair<uint32_t, uint16_t>> RawWeightPositions(cIGeometryDataContainer* c, uint32_t list,
                                                              uint32_t boneCount) {
    cGeometryIndexRange range;
    c->GetListElements(&range, list);
    const std::vector<uint16_t> entries = GeometryCollect(range);
    cSGGeometrySelection raw;
    raw.SelectElements(c, nGeometryElement::kRawBoneWeight, kGeometryFloat1, kGeometryPositionClass,
                       cSGGeometrySelection::kAny);
    std::vector<std::pair<uint32_t, uint16_t>> positions;  // (position in list, bone)
    for (uint32_t r = 0; r < raw.GetCount(); ++r) {
        const sGeometryElementInfo element = raw.GetElement(r);
        if (element.usageIndex >= boneCount) continue;
        // The result is a place within the list, not an element number, because that is what
        // GatherSparseFloats is given. Raw elements that belong only to other lists are not found
        // and drop out.
        const auto at = std::find(entries.begin(), entries.end(), element.index);
        if (at != entries.end()) positions.emplace_back(uint32_t(at - entries.begin()), uint16_t(element.usageIndex));
    }
    return positions;
}

sSkinnedList InfluenceList(cIGeometryDataContainer* c, uint32_t list, const sDeformationSettings& settings) {
    sSkinnedList result;
    const auto positions = RawWeightPositions(c, list, c->GetBoneTransformCount());
    if (positions.empty()) return result;
    sGeometryListInfo info;
    const uint32_t n = c->GetElementList(&info, list)->vertexCount;
    std::vector<std::vector<sInfluence>> influences(n);
    bool any = false;
    for (const auto& [position, bone] : positions) {
        std::vector<uint16_t> vertices;
        std::vector<float> weights;
        GatherSparseFloats(c, list, position, vertices, weights);
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (vertices[i] >= n) continue;
            influences[vertices[i]].push_back({bone, weights[i]});
            any = true;
        }
    }
    if (!any) return result;
    size_t largest = 1;
    for (auto& vertex : influences) {
        if (vertex.empty()) vertex.push_back({positions.front().second, 1.0f});
        largest = std::max(largest, vertex.size());
    }
    // The width comes from the counts before trimming, so spare components can occur and stay 0.
    // As largest starts at 1, the format components - 1 below cannot wrap.
    const uint32_t components = uint32_t(std::min<size_t>(largest, kMaxWeightComponents));
    std::vector<uint32_t> blend(n, 0);
    std::vector<float> weights(size_t(n) * components, 0.0f);
    for (uint32_t v = 0; v < n; ++v) {
        const std::vector<sInfluence> chosen = Chosen(influences[v], settings);
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < sDeformationSettings::kMaxSlots; ++i) {
            const uint32_t byte = i < chosen.size() ? (chosen[i].bone & 0xFFu) : kUnusedBoneByte;
            // Slot i fills byte i from the low end: bones 5 and 9 with two free slots give
            // 0xFFFF0905.
            bytes |= byte << (8 * i);
        }
        blend[v] = bytes;
        for (uint32_t i = 0; i < components && i < chosen.size(); ++i) weights[size_t(v) * components + i] = chosen[i].weight;
    }
    result.skinned = true;
    result.blendIndices = c->AddVertexElement(nGeometryElement::kBlendIndices, 0, kGeometryPacked, kGeometryPerVertex);
    c->SetVertexElementData(result.blendIndices, n, blend.data(), uint32_t(blend.size() * 4), nullptr, 0);
    result.weights = c->AddVertexElement(nGeometryElement::kWeights, 0, components - 1, kGeometryPerVertex);
    c->SetVertexElementData(result.weights, n, weights.data(), uint32_t(weights.size() * 4), nullptr, 0);
    c->AddElementToList(list, result.blendIndices);
    c->AddElementToList(list, result.weights);
    return result;
}

}  // namespace

std::vector<sSkinnedList> GeometryBoneInfluences(cIGeometryDataContainer* container,
                                                 const sDeformationSettings& settings) {
    std::vector<sSkinnedList> lists(container->GetElementListCount());
    for (uint32_t list = 0; list < lists.size(); ++list) lists[list] = InfluenceList(container, list, settings);
    return lists;
}
