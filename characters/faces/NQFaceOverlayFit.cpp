/*
 * Works out what each vertex of an overlay mesh follows on a face. The mask reader collects the
 * points painted strongly enough, the mesh reader numbers the overlay's distinct position entries
 * and marks the held ones, and the fit gives held vertices sources on the face and the others
 * sources among the held. The mesh must be read before the fit, which works from the base and
 * attached lists. Mesh reading appends, so the attachment has to come in empty, and a false return
 * can leave it partly filled.
 */
#include "characters/faces/NQFaceOverlayFit.h"

#include "characters/faces/NQFaceNearestIndex.h"
#include "characters/faces/NQFaceVectorGrid.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr float kNQFaceOverlayMaskAlpha = 0.5f;
constexpr float kNQFaceOverlayAlphaScale = 1.0f / 255.0f;
constexpr uint32_t kNQFaceOverlayAlphaShift = 24;

template <class tValue>
std::vector<tValue> NQFaceOverlayDrain(cGeometryValueRange<tValue>& range) {
    std::vector<tValue> values;
    if (!range.first || !range.end) return values;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) values.push_back(range.first->Get());
    return values;
}

// One element of a group: per corner of the group its value entry, and the values.
template <class tValue>
struct sNQFaceOverlayElement {
    uint32_t element = kGeometryNoElement;
    std::vector<uint16_t> entries;  // per corner
    std::vector<tValue> values;
};

// Reads the element's entry for each corner of the group; false when the group has no such
// element, or (with the reason) when a corner reaches past its class indices or values.
template <class tValue>
bool NQFaceOverlayReadElement(cIGeometryDataContainer* container, uint32_t group, uint32_t id, uint32_t format,
                              sNQFaceOverlayElement<tValue>& out, cKRString* reason) {
    sGeometryGroupInfo info;
    container->GetGroup(&info, group);
    const sGeometryElementInfo element = FindVertexElement(container, info.elementList, id, 0, format);
    // The reason stays untouched here, which lets a caller tell an absent element from damaged
    // data.
    if (element.index == kGeometryNoElement) return false;
    cGeometryIndexRange cornerRange, classRange;
    container->GetGroupVertexIndices(&cornerRange, group);
    container->GetListClassIndices(&classRange, info.elementList, element.classKind);
    const std::vector<uint16_t> corners = NQFaceOverlayDrain(cornerRange);
    const std::vector<uint16_t> classes = NQFaceOverlayDrain(classRange);
    cGeometryValueRange<tValue> valueRange;
    if constexpr (std::is_same_v<tValue, Vector3f>) container->GetVector3Values(&valueRange, element.index);
    else container->GetPackedValues(&valueRange, element.index);
    out.values = NQFaceOverlayDrain(valueRange);
    out.element = element.index;
    out.entries.clear();
    out.entries.reserve(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        const uint16_t corner = corners[i];
        // A corner picks a class index and that picks the value: corner 4 with classes[4] = 9
        // needs at least 5 classes and 10 values.
        if (corner >= classes.size() || classes[corner] >= out.values.size()) {
            if (reason)
                reason->Sprintf("group %u index %zu: vertex %u reaches past the %zu class indices or %zu values", group,
                                i, corner, classes.size(), out.values.size());
            return false;
        }
        out.entries.push_back(classes[corner]);
    }
    return true;
}

// Nearest-point questions over one point set, by the index or by the scans.
class cNQFaceOverlaySearch {
public:
    cNQFaceOverlaySearch(const std::vector<Vector3f>& points, eNQFaceOverlaySearch search)
        : mPoints(points), mScan(search == eNQFaceOverlaySearch::kScan) {
        if (!mScan) mIndex.Build(points);
    }
    void Nearest(const Vector3f& query, uint32_t k, std::vector<sNQFaceNear>& out) const {
        if (mScan) NQFaceScanNearest(mPoints, query, k, out);
        else mIndex.Nearest(query, k, out);
    }
    uint32_t FirstWithinOrNearest(const Vector3f& query, float limit2, uint32_t k, std::vector<sNQFaceNear>& out) const {
        return mScan ? NQFaceScanFirstWithinOrNearest(mPoints, query, limit2, k, out)
                     : mIndex.FirstWithinOrNearest(query, limit2, k, out);
    }

private:
    // Held by reference, so the point list has to outlive the search and stay unchanged while it
    // is used.
    const std::vector<Vector3f>& mPoints;
    bool mScan;
    cNQFaceNearestIndex mIndex;
};

}  // namespace

void NQFaceReadOverlayMask(cIGeometryDataContainer* mask, std::vector<Vector3f>& points) {
    points.clear();
    if (!mask) return;
    std::unordered_set<uint32_t> recorded;
    for (uint32_t group = 0; group < mask->GetGroupCount(); ++group) {
        sNQFaceOverlayElement<uint32_t> colours;
        sNQFaceOverlayElement<Vector3f> positions;
        // A damaged group of the mask marks nothing; the rest of the mask still counts.
        if (!NQFaceOverlayReadElement(mask, group, nGeometryElement::kColour, kGeometryPacked, colours, nullptr) ||
            !NQFaceOverlayReadElement(mask, group, nGeometryElement::kPosition, kGeometryFloat3, positions, nullptr))
            continue;
        for (size_t i = 0; i < colours.entries.size(); ++i) {
            const float alpha = float(colours.values[colours.entries[i]] >> kNQFaceOverlayAlphaShift) *
                                kNQFaceOverlayAlphaScale;
            // Alpha is the top byte: 128 gives about 0.502 and marks the point, 127 gives about
            // 0.498 and does not.
            if (!(alpha > kNQFaceOverlayMaskAlpha)) continue;
            // Element and entry together name a stored position, so one shared by several corners
            // or groups is added once.
            const uint32_t key = positions.element << 16 | positions.entries[i];
            if (recorded.insert(key).second) points.push_back(positions.values[positions.entries[i]]);
        }
    }
}

bool NQFaceReadOverlayMesh(cIGeometryDataContainer* overlay, const std::vector<Vector3f>& maskPoints,
                           cNQFaceOverlayAttachment& attachment, cKRString* reason) {
    if (!overlay) return false;
    cNQFaceVectorGrid mask;
    for (uint32_t n = 0; n < maskPoints.size(); ++n) mask.Insert(maskPoints[n], n);
    // Without mask points every vertex counts as held; otherwise some mask point has to pass
    // NQFaceSameVector.
    const auto held = [&](const Vector3f& p) {
        if (maskPoints.empty()) return true;
        return mask.FindFirst(p, [&](uint32_t n) { return NQFaceSameVector(maskPoints[n], p); }) !=
               cNQFaceVectorGrid::kNone;
    };
    // Shared by all groups, so a position entry used in two of them becomes one overlay vertex.
    std::unordered_map<uint32_t, uint16_t> vertexOf;
    for (uint32_t group = 0; group < overlay->GetGroupCount(); ++group) {
        sNQFaceOverlayElement<Vector3f> positions;
        cKRString why;
        if (!NQFaceOverlayReadElement(overlay, group, nGeometryElement::kPosition, kGeometryFloat3, positions, &why)) {
            if (why.IsEmpty()) continue;  // no position element: nothing to fit
            if (reason) *reason = why;
            return false;
        }
        // A larger element number would run into the entry bits: element 2 with entry 5 packs to
        // 0x00050002.
        if (positions.element > cNQFaceOverlayAttachment::kElementMask) {
            if (reason)
                reason->Sprintf("group %u: position element %u is past the %u a target can name", group,
                                positions.element, cNQFaceOverlayAttachment::kElementMask);
            return false;
        }
        for (uint16_t entry : positions.entries) {
            const uint32_t key = cNQFaceOverlayAttachment::Target(positions.element, entry);
            auto found = vertexOf.find(key);
            if (found == vertexOf.end()) {
                // Checked before the number is cut to 16 bits: vertex 65535 is the last accepted,
                // and the next would wrap to 0.
                if (attachment.base.size() >= cNQFaceOverlayAttachment::kMaxVertices) {
                    if (reason)
                        reason->Sprintf("group %u: more than %u overlay vertices", group,
                                        cNQFaceOverlayAttachment::kMaxVertices);
                    return false;
                }
                const Vector3f& p = positions.values[entry];
                // The new vertex's number is its place in base, so the four lists below must grow
                // together.
                found = vertexOf.emplace(key, uint16_t(attachment.base.size())).first;
                attachment.base.push_back(p);
                attachment.fitted.push_back(p);
                attachment.targets.push_back(key);
                attachment.attached.push_back(held(p));
            }
            attachment.indices.push_back(found->second);
        }
    }
    return true;
}

bool NQFaceFitOverlaySources(const cNQFaceGeometry& face, cNQFaceOverlayAttachment& attachment,
                             eNQFaceOverlaySearch search, cKRString* reason) {
    // The group field has 8 bits, so 256 groups, numbered 0 to 255, still fit.
    if (face.groups.size() > size_t(sNQFaceOverlaySource::kMaxGroup) + 1) {
        if (reason)
            reason->Sprintf("the face has %zu groups; a source names at most %u", face.groups.size(),
                            sNQFaceOverlaySource::kMaxGroup + 1);
        return false;
    }
    // The face vertices in walk order, each source position entry once.
    std::vector<Vector3f> facePoints;
    // Runs parallel to facePoints: a search answers a place in that list, and the same place here
    // names the group and vertex.
    std::vector<uint32_t> faceFlags;
    // Per position element the entries met; corners run in long stretches of one element.
    std::unordered_map<uint16_t, std::vector<bool>> seen;
    // Points into seen; an unordered_map keeps its elements in place when it grows, so later
    // insertions do not invalidate it.
    std::vector<bool>* entries = nullptr;
    uint32_t element = UINT32_MAX;
    for (uint32_t k = 0; k < face.groups.size(); ++k)
        for (uint32_t n = 0; n < face.groups[k].size(); ++n) {
            const cNQFaceVertex& vertex = face.groups[k][n];
            if (vertex.positionElement != element) {
                element = vertex.positionElement;
                entries = &seen[vertex.positionElement];
                // One bit for each possible 16-bit index. A list met again keeps its marks, since
                // only an empty one is sized.
                if (entries->empty()) entries->resize(size_t(UINT16_MAX) + 1);
            }
            // Vertices sharing a source position would otherwise fill several of the nearest
            // places with one point; the first in walk order stands for all.
            if ((*entries)[vertex.positionIndex]) continue;
            (*entries)[vertex.positionIndex] = true;
            facePoints.push_back(vertex.basePosition);
            faceFlags.push_back(sNQFaceOverlaySource::FaceFlags(k, n, false));
        }
    attachment.sources.clear();
    const cNQFaceOverlaySearch onFace(facePoints, search);
    std::vector<sNQFaceNear> near;
    std::vector<Vector3f> heldPoints;
    std::vector<uint32_t> heldVertices;
    const uint32_t count = uint32_t(attachment.base.size());
    for (uint32_t i = 0; i < count; ++i) {
        if (!attachment.attached[i]) continue;
        heldPoints.push_back(attachment.base[i]);
        heldVertices.push_back(i);
        // The limit is a squared distance, and the lowest-numbered face point inside it wins even
        // when a later one is closer: with points 4 and 9 both inside, 4 is taken.
        const uint32_t on =
            onFace.FirstWithinOrNearest(attachment.base[i], kNQFaceOverlayOnVertex2, kNQFaceOverlayFaceSources, near);
        if (on != cNQFaceNearestIndex::kNone) {
            // The search leaves near undefined after a hit, so only the flags are used. Group 3,
            // vertex 10 gives 0xA000C, or 0xA000D with the copy bit.
            attachment.sources.push_back({uint16_t(i), faceFlags[on] | sNQFaceOverlaySource::kCopy});
            continue;
        }
        // Nearest first; a face with fewer points than asked for gives fewer sources.
        for (const sNQFaceNear& found : near) attachment.sources.push_back({uint16_t(i), faceFlags[found.number]});
    }
    if (heldVertices.size() == count) return true;
    // Built only after the first loop, because a vertex may follow a held one with a higher
    // number.
    const cNQFaceOverlaySearch onHeld(heldPoints, search);
    for (uint32_t i = 0; i < count; ++i) {
        if (attachment.attached[i]) continue;
        onHeld.Nearest(attachment.base[i], kNQFaceOverlayHeldSources, near);
        // The found number is a place in heldPoints, and heldVertices turns it back into the
        // overlay vertex. These sources come after every face source, so a walk in list order
        // meets the held vertices first. When none is held, near is empty and the vertex gets no
        // source.
        for (const sNQFaceNear& found : near)
            attachment.sources.push_back({uint16_t(i), sNQFaceOverlaySource::FollowFlags(heldVertices[found.number])});
    }
    return true;
}
