// The geometry node's part and morph target names, and the walks over them.
#include "framework/com/KRUnknownCounted.h"
#include "geometry/node/GeometryNode.h"

#include <memory>
#include <vector>

namespace {

// A walk over a snapshot of values: the snapshot is shared by the range's cursors, so a
// range stays valid whatever the node does afterwards.
template <class tValue>
class cSnapshotCursor final : public cKRUnknownOf<cIGeometryValueIterator<tValue>> {
    using tValues = std::shared_ptr<const std::vector<tValue>>;

public:
    // The position is taken as given and may lie outside the values; range checks happen only in
    // GetAt.
    cSnapshotCursor(tValues values, int64_t position) : mValues(std::move(values)), mPosition(position) {}

    // Answers only id 1.
    bool QueryInterface(uint32_t iid, void** out) override {
        // A null out is refused before anything is written, and *out is cleared before the id
        // test, so a refused id leaves the caller with null.
        if (!out) return false;
        *out = nullptr;
        if (iid != 1) return false;
        *out = static_cast<cIKRUnknown*>(this);
        // The returned pointer carries its own reference, which the caller must release.
        this->AddRef();
        return true;
    }

    // The copy shares the snapshot and starts at the same position but then moves on its own. It
    // is returned with a reference added for the caller.
    cIGeometryValueIterator<tValue>* Clone() override {
        auto* copy = new cSnapshotCursor(mValues, mPosition);
        copy->AddRef();
        return copy;
    }
    // Two cursors are equal only when they share the same snapshot object and position. Cursors
    // from two separate FillSnapshotRange calls therefore differ even when their values match. A
    // null or foreign iterator fails the cast and compares unequal.
    bool Equals(cIGeometryValueIterator<tValue>* other) override {
        auto* cursor = dynamic_cast<cSnapshotCursor*>(other);
        return cursor && cursor->mValues == mValues && cursor->mPosition == mPosition;
    }
    tValue Get() override { return GetAt(0); }
    // Moves are not clamped, so a cursor can step past either end and come back.
    void Next() override { ++mPosition; }
    void Prev() override { --mPosition; }
    void Advance(int32_t count) override { mPosition += count; }
    tValue GetAt(int32_t count) override {
        // The sum is signed 64-bit, so stepping before the start gives a negative index that the
        // next line catches. With three values and position 2, count 1 gives 3 and count -3 gives
        // -1; both return tValue{}. For part indices that is 0, also a real index, so a walk must
        // stop by comparing with the end cursor.
        const int64_t at = mPosition + count;
        return at >= 0 && at < int64_t(mValues->size()) ? (*mValues)[size_t(at)] : tValue{};
    }

private:
    tValues mValues;
    int64_t mPosition;
};

template <class tValue>
void FillSnapshotRange(cGeometryValueRange<tValue>* out, std::vector<tValue> values) {
    // The values move into one const vector that all three cursors hold. first and list are
    // separate objects, so moving one leaves the other at 0. For an empty vector end is also 0, so
    // first equals end at once.
    auto shared = std::make_shared<const std::vector<tValue>>(std::move(values));
    const int64_t end = int64_t(shared->size());
    out->first = new cSnapshotCursor<tValue>(shared, 0);
    out->list = new cSnapshotCursor<tValue>(shared, 0);
    out->end = new cSnapshotCursor<tValue>(shared, end);
}

// ASCII letters folded, other bytes as they are (names are folded byte by byte).
bool PartNameEqualsFolded(const char* a, const char* b) {
    // Taking unsigned char keeps bytes above 127 positive. 'A' (65) becomes 97, while an accented
    // byte is compared unchanged.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    // The loop ends when either string does, so the names match only if both are at their
    // terminator: "Arm" against "Arms" compares 0 with 's' and fails.
    return *a == *b;
}

// The handle is static so that GetPartNameHandle can return a reference that outlives the call.
const cSGNameHandle& EmptyPartName() {
    static const cSGNameHandle empty;
    return empty;
}

}  // namespace

// The order is the one in which mData.partNames is walked; the text comes from the part each entry
// points to.
void cGeometryNode::GetAllPartNames(cGeometryNameRange* out) {
    if (!out) return;
    std::vector<const char*> names;
    names.reserve(mData.partNames.size());
    for (const auto& [name, part] : mData.partNames) names.push_back(mData.description.parts[part].name.GetString());
    FillSnapshotRange(out, std::move(names));
}

// Counts over the parts themselves, while FindPartsNamed walks mData.partNames; both compare with
// the same folding.
uint32_t cGeometryNode::CountPartsNamed(const char* name) {
    if (!name) return 0;
    uint32_t count = 0;
    for (const auto& part : mData.description.parts) count += PartNameEqualsFolded(part.name.GetString(), name) ? 1 : 0;
    return count;
}

// A null name still fills out, with an empty range, so the caller can walk it without a special
// case.
void cGeometryNode::FindPartsNamed(cGeometryPartIndexRange* out, const char* name) {
    if (!out) return;
    std::vector<uint32_t> indices;
    if (name)
        for (const auto& [key, part] : mData.partNames)
            if (PartNameEqualsFolded(mData.description.parts[part].name.GetString(), name)) indices.push_back(part);
    FillSnapshotRange(out, std::move(indices));
}

const char* cGeometryNode::GetPartName(uint32_t part) {
    return part < mData.description.parts.size() ? mData.description.parts[part].name.GetString() : "";
}

// In range, the reference points into the node's own description and is good only as long as that
// part is.
const cSGNameHandle& cGeometryNode::GetPartNameHandle(uint32_t part) {
    return part < mData.description.parts.size() ? mData.description.parts[part].name : EmptyPartName();
}

const char* cGeometryNode::GetMorphTargetGroupName(uint32_t index) {
    return index < mData.morphGroupNames.size() ? mData.morphGroupNames[index].GetString() : "";
}

const char* cGeometryNode::GetMorphTargetChannelName(uint32_t index) {
    return index < mData.morphChannelNames.size() ? mData.morphChannelNames[index].GetString() : "";
}
