/*
 * Collects the draw entries of one view, along with bone matrices and the first entry of each
 * instance. A geometry's entries are appended together and then passed to OrderGeometry, which
 * sorts that range and adjusts its alpha depths. Sort orders the whole view afterwards, and Insert
 * places late entries into the sorted list. Reset empties everything for the next view.
 */
#include "materials/displaylist/KRDisplayListEntries.h"

#include "materials/displaylist/KRDisplayListOrder.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/SGVolumeQueries.h"

#include <algorithm>

namespace {

// Alpha entries of one geometry are spread by this much per entry, so that they keep
// their own order under the back-to-front sort.
constexpr float kDisplayListAlphaSpread = 0.00001f;

}  // namespace

void cKRDisplayListEntries::Reset() {
    mBoneMatrices.clear();
    mEntries.clear();
    mInstanceFirstEntry.clear();
}

void cKRDisplayListEntries::Reserve(size_t count) {
    // With 100 entries in a full capacity of 100, asking for 10 more reserves 150 rather than 110.
    if (mEntries.capacity() < mEntries.size() + count)
        mEntries.reserve(std::max(mEntries.size() + count, mEntries.capacity() + mEntries.capacity() / 2));
}

void cKRDisplayListEntries::Insert(const cKRDisplayListEntry& entry) { KRInsertViewEntry(mEntries, entry); }

const cKRTransform* cKRDisplayListEntries::AppendBoneMatrices(const sGeometryDescription& description,
                                                              const cKRRigidTransform* bones,
                                                              const cKRTransform& toCamera) {
    if (description.boneCount == 0) return nullptr;
    const size_t first = mBoneMatrices.size();
    for (uint32_t b = 0; b < description.boneCount; ++b) {
        // The bone's own transform comes first, or a default one when the geometry has none, then
        // the bone's placing, then the step to camera space. Changing this order changes the
        // result.
        cKRTransform matrix = description.boneTransforms ? SGTransformOf(description.boneTransforms[b]) : cKRTransform{};
        matrix.Compose(SGTransformOf(bones[b]));
        matrix.Compose(toCamera);
        mBoneMatrices.push_back(matrix);
    }
    return &mBoneMatrices[first];
}

int32_t cKRDisplayListEntries::FirstOfInstance(size_t instance) {
    if (mInstanceFirstEntry.size() <= instance) mInstanceFirstEntry.resize(instance + 1, -1);
    return mInstanceFirstEntry[instance];
}

void cKRDisplayListEntries::NoteFirstOfInstance(size_t instance) {
    // Records the index the next Append will use, so it must be called before that Append.
    // FirstOfInstance also grows the table, which makes the subscript valid.
    if (FirstOfInstance(instance) < 0) mInstanceFirstEntry[instance] = int32_t(mEntries.size());
}

void cKRDisplayListEntries::OrderGeometry(size_t first) {
    KRSortGeometryEntries(mEntries.data() + first, mEntries.size() - first);
    std::vector<float> depths;
    for (size_t k = first; k < mEntries.size(); ++k) {
        // A set low bit of the layer marks an alpha entry. Three such entries in a row at depth 5
        // get about 5, 5.00001 and 5.00002.
        if (mEntries[k].layer & 1) depths.push_back(mEntries[k].depth + float(k - first) * kDisplayListAlphaSpread);
    }
    std::sort(depths.begin(), depths.end());
    size_t next = 0;
    for (size_t k = first; k < mEntries.size(); ++k) {
        // The sorted depths are dealt out in entry order: alpha entries at depths 7 and 5 end up
        // with about 5 and 7, so depth rises along the geometry's own order.
        if (mEntries[k].layer & 1) mEntries[k].depth = depths[next++];
    }
    // The per-instance light source may have moved within the range.
    for (int32_t& index : mInstanceFirstEntry) {
        // Entries before first did not move, so indices below it stay valid. The others go back to
        // -1 until NoteFirstOfInstance records a new entry.
        if (index >= int32_t(first)) index = -1;
    }
}

void cKRDisplayListEntries::Sort() { KRSortViewEntries(mEntries.data(), mEntries.size()); }
