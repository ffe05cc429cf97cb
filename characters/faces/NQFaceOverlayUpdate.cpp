/*
 * Carries a fitted overlay along with its face in two halves: one turns face positions into the
 * attachment's fitted positions, the other puts those into the overlay's mesh. The attachment is
 * the shared state: its sources tell how a vertex moves, its base positions are where the moves
 * start, and its targets tell where a vertex lands in the mesh. Each half pairs a check with a
 * step that indexes without bounds tests, so the check has to pass first. Moving comes before
 * writing, because the writer takes its positions from the fitted list.
 */
#include "characters/faces/NQFaceOverlayUpdate.h"

#include "scenegraph/api/IGeometryDataContainer.h"

#include <map>
#include <vector>

namespace {

// Advances the range's own first iterator, so a range can be drained only once. A range lacking
// either end gives an empty list.
template <class tValue>
void NQFaceOverlayUpdateDrain(cGeometryValueRange<tValue>& range, tNQFaceVector<tValue>& values) {
    values.clear();
    if (!range.first || !range.end) return;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) values.push_back(range.first->Get());
}

// The candidate positions of each overlay vertex, summed, and how many there were.
class cNQFaceOverlaySums {
public:
    explicit cNQFaceOverlaySums(size_t vertices) : mCounts(vertices, 0), mSums(vertices, Vector3f{}) {}
    void Add(uint16_t vertex, const Vector3f& p) {
        ++mCounts[vertex];
        mSums[vertex] = mSums[vertex] + p;
    }
    // Each vertex with candidates becomes their average, in vertex order; then all is
    // emptied for the next pass.
    void AverageInto(tNQFaceVector<Vector3f>& fitted) {
        for (size_t vertex = 0; vertex < mCounts.size(); ++vertex) {
            // A vertex without candidates keeps its fitted position, which is how copied vertices
            // survive the averaging; it also avoids dividing by zero.
            if (mCounts[vertex] == 0) continue;
            const float reciprocal = 1.0f / float(mCounts[vertex]);
            const Vector3f& sum = mSums[vertex];
            fitted[vertex] = Vector3f{sum.x * reciprocal, sum.y * reciprocal, sum.z * reciprocal};
            mCounts[vertex] = 0;
            mSums[vertex] = Vector3f{};
        }
    }

private:
    tNQFaceVector<uint32_t> mCounts;
    tNQFaceVector<Vector3f> mSums;
};

}  // namespace

bool NQFaceCheckOverlaySources(const cNQFaceGeometry& face, const cNQFaceOverlayAttachment& attachment,
                               cKRString* reason) {
    const size_t vertices = attachment.base.size();
    if (attachment.fitted.size() != vertices) {
        if (reason) reason->Sprintf("%zu fitted positions for %zu vertices", attachment.fitted.size(), vertices);
        return false;
    }
    for (size_t i = 0; i < attachment.sources.size(); ++i) {
        const sNQFaceOverlaySource& source = attachment.sources[i];
        // The named number is an overlay vertex for a following source and a vertex within a face
        // group for the others, so the flag decides which limit applies.
        const uint32_t named = source.Named();
        if (source.vertex >= vertices) {
            if (reason) reason->Sprintf("source %zu: vertex %u of %zu", i, source.vertex, vertices);
            return false;
        }
        if (source.flags & sNQFaceOverlaySource::kFollow) {
            if (named >= vertices) {
                if (reason) reason->Sprintf("source %zu: follows vertex %u of %zu", i, named, vertices);
                return false;
            }
            continue;
        }
        const uint32_t group = source.Group();
        // The group is tested first, because its size can be read only when the group exists.
        if (group >= face.groups.size() || named >= face.groups[group].size()) {
            if (reason)
                reason->Sprintf("source %zu: face vertex %u of group %u; the face has %zu groups", i, named, group,
                                face.groups.size());
            return false;
        }
    }
    return true;
}

void NQFaceMoveOverlay(const cNQFaceGeometry& face, cNQFaceOverlayAttachment& attachment) {
    cNQFaceOverlaySums sums(attachment.base.size());
    for (const sNQFaceOverlaySource& source : attachment.sources) {
        if (source.flags & sNQFaceOverlaySource::kFollow) continue;
        const cNQFaceVertex& on = face.groups[source.Group()][source.Named()];
        if (source.flags & sNQFaceOverlaySource::kCopy) {
            attachment.fitted[source.vertex] = on.position;
            continue;
        }
        // Starting from the base position rather than the last fitted one keeps repeated updates
        // from adding up. With base z 2.0 and face vertices displaced by 0.3, 0.0 and 0.6, the
        // candidates 2.3, 2.0 and 2.6 average to 2.3.
        sums.Add(source.vertex, attachment.base[source.vertex] + (on.position - on.basePosition));
    }
    sums.AverageInto(attachment.fitted);
    // Followers move as their leaders stand after the face pass, not after one another.
    for (const sNQFaceOverlaySource& source : attachment.sources) {
        if (!(source.flags & sNQFaceOverlaySource::kFollow)) continue;
        const uint32_t k = source.Named();
        // Only the sums change during this loop, so a leader's fitted position reads the same
        // whatever the order of the sources.
        sums.Add(source.vertex, attachment.base[source.vertex] + (attachment.fitted[k] - attachment.base[k]));
    }
    sums.AverageInto(attachment.fitted);
}

bool NQFaceCheckOverlayTargets(cIGeometryDataContainer* container, const cNQFaceOverlayAttachment& attachment,
                               cKRString* reason) {
    if (!container) return false;
    if (attachment.targets.size() != attachment.fitted.size()) {
        if (reason)
            reason->Sprintf("%zu targets for %zu vertices", attachment.targets.size(), attachment.fitted.size());
        return false;
    }
    const uint32_t elements = container->GetVertexElementCount();
    // Remembers how many values an element has, so its range is walked once however many targets
    // name it.
    std::map<uint32_t, size_t> valueCounts;
    for (size_t i = 0; i < attachment.targets.size(); ++i) {
        const uint32_t element = attachment.targets[i] & cNQFaceOverlayAttachment::kElementMask;
        const uint32_t entry = attachment.targets[i] >> cNQFaceOverlayAttachment::kEntryShift;
        auto known = valueCounts.find(element);
        if (known == valueCounts.end()) {
            sGeometryElementInfo info;
            if (element >= elements || container->GetVertexElement(&info, element)->format != kGeometryFloat3) {
                if (reason)
                    reason->Sprintf("target %zu: element %u is not a position element of the %u", i, element,
                                    elements);
                return false;
            }
            cGeometryVector3Range range;
            container->GetVector3Values(&range, element);
            size_t count = 0;
            // A range without ends counts as 0 values, and the entry test below then refuses the
            // target.
            if (range.first && range.end)
                for (; !range.first->Equals(range.end.Get()); range.first->Next()) ++count;
            known = valueCounts.emplace(element, count).first;
        }
        if (entry >= known->second) {
            if (reason) reason->Sprintf("target %zu: entry %u of element %u's %zu", i, entry, element, known->second);
            return false;
        }
    }
    return true;
}

void NQFaceWriteOverlayMesh(cIGeometryDataContainer* container, const cNQFaceOverlayAttachment& attachment) {
    constexpr uint32_t kNoElement = 0xFFFFFFFFu;
    uint32_t inHand = kNoElement;
    bool collected = false;
    tNQFaceVector<uint16_t> indices;
    tNQFaceVector<Vector3f> positions;
    // Sends back the whole element, including entries no target names and the index list as it was
    // read.
    const auto writeBack = [&]() {
        if (inHand == kNoElement || !collected) return;
        container->SetVertexElementData(inHand, uint32_t(positions.size()), positions.data(),
                                        uint32_t(positions.size() * sizeof(Vector3f)), indices.data(),
                                        uint32_t(indices.size()));
    };
    for (size_t i = 0; i < attachment.targets.size(); ++i) {
        const uint32_t element = attachment.targets[i] & cNQFaceOverlayAttachment::kElementMask;
        const uint32_t entry = attachment.targets[i] >> cNQFaceOverlayAttachment::kEntryShift;
        if (element != inHand) {
            // Must run before the reads below, which reuse both lists. For targets on elements 0,
            // 0, 2, element 0 is written when the third target comes up.
            writeBack();
            cGeometryIndexRange indexRange;
            container->GetVertexElementIndices(&indexRange, element);
            NQFaceOverlayUpdateDrain(indexRange, indices);
            cGeometryVector3Range valueRange;
            container->GetVector3Values(&valueRange, element);
            NQFaceOverlayUpdateDrain(valueRange, positions);
            inHand = element;
            collected = false;
        }
        positions[entry] = attachment.fitted[i];
        collected = true;
    }
    // The last element has no successor to trigger its write, so it is written here; with no
    // targets this does nothing.
    writeBack();
}
