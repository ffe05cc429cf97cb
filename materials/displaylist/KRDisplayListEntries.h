#pragma once
#include "math/KRTransform.h"
#include "scenegraph/api/IGeometryParts.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class cKRRigidTransform;

// The entries of the view being drawn, one per geometry part, with what they point into:
// the bone matrices of skinned geometry (a deque never moves what it holds), and per
// instance the entry whose lights its later entries share. Once the view is listed, the
// entries are sorted into drawing order.
class cKRDisplayListEntries {
public:
    // Empty tables for the next view.
    void Reset();
    // Room for count more entries, grown by at least half at a time: growing by each
    // geometry's parts alone would copy every earlier entry once per geometry.
    void Reserve(size_t count);
    void Append(const cKRDisplayListEntry& entry) { mEntries.push_back(entry); }
    // Placed into drawing order (full-screen entries come after the view is sorted).
    void Insert(const cKRDisplayListEntry& entry);
    // Appends the geometry's bone matrices (part to camera space); the first, or null.
    const cKRTransform* AppendBoneMatrices(const sGeometryDescription& description, const cKRRigidTransform* bones,
                                           const cKRTransform& toCamera);
    // The instances of the view: none has an entry to share lights from yet.
    void ResetInstances(size_t count) { mInstanceFirstEntry.assign(count, -1); }
    // The instance's first entry (-1: none yet).
    int32_t FirstOfInstance(size_t instance);
    // The next appended entry becomes the instance's first when it has none.
    void NoteFirstOfInstance(size_t instance);
    // Orders the geometry's new entries from first on and spreads their alpha depths.
    void OrderGeometry(size_t first);
    // The whole view into drawing order.
    void Sort();

    size_t GetCount() const { return mEntries.size(); }
    const cKRDisplayListEntry& At(size_t index) const { return mEntries[index]; }
    cKRDisplayListEntry* Data() { return mEntries.data(); }
    const std::vector<cKRDisplayListEntry>& All() const { return mEntries; }

private:
    std::vector<cKRDisplayListEntry> mEntries;
    std::vector<int32_t> mInstanceFirstEntry;  // per instance, -1 before its first entry
    std::deque<cKRTransform> mBoneMatrices;
};
