/*
 * Finds elements in a container's element lists and walks their values in vertex order. An element
 * stores its values by class index, so every walk pairs two sequences: the list's class indices,
 * which move, and the element's values, which stay at their start and are read by offset. The
 * lookups turn a list position into an element record, and the range getters and sparse gatherers
 * start from that record. A missing element is passed along as a record with index
 * kGeometryNoElement.
 */
#include "geometry/access/SGGeometryElementAccess.h"

#include "framework/com/KRUnknownCounted.h"

#include <algorithm>

namespace {

// A value of an element for each position of a list's class index walk: the element's
// value range read at the index under the cursor.
template <class tValue>
class cListElementIterator final : public cKRUnknownOf<cIGeometryValueIterator<tValue>> {
public:
    // Shares the cursor it is given instead of copying it, so moving this iterator moves that
    // cursor for every other holder. Clone first when independent movement is needed.
    cListElementIterator(cIGeometryValueIterator<tValue>* values, cIGeometryValueIterator<uint16_t>* cursor)
        : mValues(values), mCursor(cursor) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        *out = nullptr;
        if (iid != 1) return false;
        *out = static_cast<cIKRUnknown*>(this);
        this->AddRef();
        return true;
    }
    // The cursor is cloned so the copy moves on its own, while the values iterator can be shared
    // because it never moves. Adopt takes over the reference the cursor's Clone returned, and the
    // AddRef gives the caller a reference to own in the same way.
    cIGeometryValueIterator<tValue>* Clone() override {
        cKRAutoRef<cIGeometryValueIterator<uint16_t>> cursor;
        cursor.Adopt(mCursor->Clone());
        auto* copy = new cListElementIterator(mValues.Get(), cursor.Get());
        copy->AddRef();
        return copy;
    }
    // Only the cursors are compared, which is enough to end a loop over one range. Null or an
    // iterator of another class compares unequal.
    bool Equals(cIGeometryValueIterator<tValue>* other) override {
        auto* same = dynamic_cast<cListElementIterator*>(other);
        return same && mCursor->Equals(same->mCursor.Get());
    }
    // The index under the cursor is an offset from the element's first value: with class indices
    // {0, 0, 1, 4} and the cursor at the third, this reads value 1.
    tValue Get() override { return mValues->GetAt(mCursor->Get()); }
    void Next() override { mCursor->Next(); }
    void Prev() override { mCursor->Prev(); }
    void Advance(int32_t count) override { mCursor->Advance(count); }
    // The offset applies to the cursor, not to the values. In the same example GetAt(1) from the
    // third vertex reads class index 4 and so value 4.
    tValue GetAt(int32_t count) override { return mValues->GetAt(mCursor->GetAt(count)); }

private:
    cKRAutoRef<cIGeometryValueIterator<tValue>> mValues;  // at the element's first value
    cKRAutoRef<cIGeometryValueIterator<uint16_t>> mCursor;
};

// Declared without a body: the specialisations below choose the container's getter by value type,
// so a type that has none fails the build.
template <class tValue>
void ElementValues(cGeometryValueRange<tValue>* out, cIGeometryDataContainer* c, uint32_t element);
template <>
void ElementValues(cGeometryFloatRange* out, cIGeometryDataContainer* c, uint32_t element) {
    c->GetFloatValues(out, element);
}
template <>
void ElementValues(cGeometryVector2Range* out, cIGeometryDataContainer* c, uint32_t element) {
    c->GetVector2Values(out, element);
}
template <>
void ElementValues(cGeometryVector3Range* out, cIGeometryDataContainer* c, uint32_t element) {
    c->GetVector3Values(out, element);
}
template <>
void ElementValues(cGeometryWords4Range* out, cIGeometryDataContainer* c, uint32_t element) {
    c->GetVector4Values(out, element);
}
template <>
void ElementValues(cGeometryPackedRange* out, cIGeometryDataContainer* c, uint32_t element) {
    c->GetPackedValues(out, element);
}

// Builds the range behind all the public GetElement...Range functions. The value type follows from
// the out pointer and is not checked against the element's format, so the caller must pick the
// matching form.
template <class tValue>
cGeometryValueRange<tValue>* ListElementRange(cGeometryValueRange<tValue>* out, cIGeometryDataContainer* container,
                                              uint32_t list, uint32_t position) {
    const sGeometryElementInfo element = GetListVertexElement(container, list, position);
    cGeometryValueRange<tValue> values;
    ElementValues(&values, container, element.index);
    cGeometryIndexRange cursors;
    // A missing element walks nothing.
    if (element.index == kGeometryNoElement) container->GetVertexElementIndices(&cursors, kGeometryNoElement);
    else container->GetListClassIndices(&cursors, list, element.classKind);
    out->list = new cListElementIterator<tValue>(values.list.Get(), cursors.list.Get());
    out->end = new cListElementIterator<tValue>(values.list.Get(), cursors.end.Get());
    // The walking iterator is a clone with its own cursor, so advancing it leaves the list's start
    // where it was.
    out->first.Adopt(out->list->Clone());
    return out;
}

// The value position of each class index the element stores a value for (-1: none).
std::vector<int32_t> SparseMap(cIGeometryDataContainer* container, const sGeometryElementInfo& element) {
    cGeometryIndexRange indices;
    container->GetVertexElementIndices(&indices, element.index);
    std::vector<uint16_t> own;
    for (; !indices.first->Equals(indices.end.Get()); indices.first->Next()) own.push_back(indices.first->Get());
    std::vector<int32_t> map;
    // Must come before max_element, whose result may not be dereferenced for an empty vector.
    if (own.empty()) return map;
    // Sized by the largest index, with -1 for the gaps: own indices {4, 1, 6} with three values
    // give {-1, 1, -1, -1, 0, -1, 2}.
    map.assign(size_t(*std::max_element(own.begin(), own.end())) + 1, -1);
    // The index array may be longer than the values; the surplus indices keep -1. An index listed
    // twice keeps its later position.
    const size_t stored = std::min<size_t>(own.size(), element.valueCount);
    for (size_t k = 0; k < stored; ++k) map[own[k]] = int32_t(k);
    return map;
}

// Fills two parallel arrays, where out[k] belongs to vertices[k]. Both are cleared first, so every
// early return leaves them empty instead of holding an earlier result.
template <class tValue>
void GatherSparse(cIGeometryDataContainer* container, uint32_t list, uint32_t position,
                  std::vector<uint16_t>& vertices, std::vector<tValue>& out) {
    vertices.clear();
    out.clear();
    const sGeometryElementInfo element = GetListVertexElement(container, list, position);
    if (element.index == kGeometryNoElement) return;
    const std::vector<int32_t> map = SparseMap(container, element);
    if (map.empty()) return;
    cGeometryValueRange<tValue> values;
    ElementValues(&values, container, element.index);
    cGeometryIndexRange classes;
    container->GetListClassIndices(&classes, list, element.classKind);
    uint32_t vertex = 0;
    // The vertex number advances in the loop header so that it also counts the vertices skipped by
    // continue.
    for (; !classes.first->Equals(classes.end.Get()); classes.first->Next(), ++vertex) {
        const uint16_t index = classes.first->Get();
        // With the map {-1, 1, -1, -1, 0, -1, 2}, class indices {1, 0, 4} give vertices {0, 2} and
        // the values at positions 1 and 0.
        if (index >= map.size() || map[index] < 0) continue;
        vertices.push_back(uint16_t(vertex));
        out.push_back(values.first->GetAt(map[index]));
    }
}

}  // namespace

sGeometryElementInfo GetListVertexElement(cIGeometryDataContainer* container, uint32_t list, uint32_t position) {
    sGeometryElementInfo info;
    // Marked as missing up front, so each early return below reports no element.
    info.index = kGeometryNoElement;
    sGeometryListInfo l;
    container->GetElementList(&l, list);
    if (list >= container->GetElementListCount() || position >= l.elementCount) return info;
    cGeometryIndexRange entries;
    container->GetListElements(&entries, list);
    // The list stores numbers into the container's element table, so the position is translated
    // here and the result is checked against that table too.
    const uint16_t element = entries.first->GetAt(int32_t(position));
    if (element >= container->GetVertexElementCount()) return info;
    return *container->GetVertexElement(&info, element);
}

int32_t FindVertexElementIndex(cIGeometryDataContainer* container, uint32_t list, uint32_t id, uint32_t usageIndex,
                               uint32_t format) {
    sGeometryListInfo l;
    container->GetElementList(&l, list);
    for (uint32_t position = 0; position < l.elementCount; ++position) {
        const sGeometryElementInfo e = GetListVertexElement(container, list, position);
        // The index test comes first so that the default fields of a missing record cannot match
        // the wanted id, usage index and format.
        if (e.index != kGeometryNoElement && e.id == id && e.usageIndex == usageIndex && e.format == format)
            return int32_t(position);
    }
    return -1;
}

// Searches for the position and then reads the record again from it, so both lookups agree on the
// first match.
sGeometryElementInfo FindVertexElement(cIGeometryDataContainer* container, uint32_t list, uint32_t id,
                                       uint32_t usageIndex, uint32_t format) {
    const int32_t position = FindVertexElementIndex(container, list, id, usageIndex, format);
    if (position >= 0) return GetListVertexElement(container, list, uint32_t(position));
    sGeometryElementInfo none;
    none.index = kGeometryNoElement;
    return none;
}

// This and the four getters below differ only in value type; each returns its out argument.
cGeometryFloatRange* GetElementFloatRange(cGeometryFloatRange* out, cIGeometryDataContainer* container, uint32_t list,
                                          uint32_t position) {
    return ListElementRange(out, container, list, position);
}
cGeometryVector2Range* GetElementVector2Range(cGeometryVector2Range* out, cIGeometryDataContainer* container,
                                              uint32_t list, uint32_t position) {
    return ListElementRange(out, container, list, position);
}
cGeometryVector3Range* GetElementVector3Range(cGeometryVector3Range* out, cIGeometryDataContainer* container,
                                              uint32_t list, uint32_t position) {
    return ListElementRange(out, container, list, position);
}
cGeometryWords4Range* GetElementWords4Range(cGeometryWords4Range* out, cIGeometryDataContainer* container,
                                            uint32_t list, uint32_t position) {
    return ListElementRange(out, container, list, position);
}
cGeometryPackedRange* GetElementPackedRange(cGeometryPackedRange* out, cIGeometryDataContainer* container,
                                            uint32_t list, uint32_t position) {
    return ListElementRange(out, container, list, position);
}

// The type of the values vector selects the element getter, so the element must hold floats here
// and three-component vectors in the next function.
void GatherSparseFloats(cIGeometryDataContainer* container, uint32_t list, uint32_t position,
                        std::vector<uint16_t>& vertices, std::vector<float>& values) {
    GatherSparse(container, list, position, vertices, values);
}

void GatherSparseVectors(cIGeometryDataContainer* container, uint32_t list, uint32_t position,
                         std::vector<uint16_t>& vertices, std::vector<Vector3f>& values) {
    GatherSparse(container, list, position, vertices, values);
}
