// The container's table operations: adding, changing, removing and reading records, the
// value ranges, cloning and copying lists and groups into another container.
#include "geometry/container/GeometryDataContainer.h"

#include "geometry/container/GeometryValueIterators.h"
#include "resdb/persist/KRSerializable.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks a removed element in the renumbering table of RemoveVertexElements, where other entries
// hold new positions.
constexpr uint32_t kRemoved = 0xFFFFFFFFu;

// A null pointer or a zero count gives an empty vector, so setters built on this clear their array
// in both cases.
std::vector<uint16_t> CopyOf(const uint16_t* values, uint32_t count) {
    return values && count ? std::vector<uint16_t>(values, values + count) : std::vector<uint16_t>{};
}

}  // namespace

cIKRUnknown* cGeometryDataContainer::Create() {
    return static_cast<cIGeometryDataContainer*>(new cGeometryDataContainer);
}

bool cGeometryDataContainer::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIGeometryDataContainer::kIID) return KRAnswerInterface<cIGeometryDataContainer>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

void cGeometryDataContainer::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Null for a null pointer or for another implementation of the interface; the copy methods at the
// end then do nothing.
cGeometryDataContainer* cGeometryDataContainer::Own(cIGeometryDataContainer* container) {
    return dynamic_cast<cGeometryDataContainer*>(container);
}

// ---- vertex elements ---------------------------------------------------------------------

uint32_t cGeometryDataContainer::AddVertexElement(uint32_t id, uint32_t usageIndex, uint32_t format,
                                                  uint32_t classKind) {
    sGeometryElement element;
    // The stored index equals the position in the table. Callers use the returned number to attach
    // the element to lists and to set its values, which start out empty.
    element.index = uint32_t(mTables.elements.size());
    element.id = id;
    element.usageIndex = usageIndex;
    element.format = format;
    element.classKind = classKind;
    mTables.elements.push_back(std::move(element));
    return mTables.elements.back().index;
}

// Removes each element that matches id, format and class kind, whatever its usage index, then
// renumbers the rest and rewrites the lists. With elements 0 to 3 and only 1 matching, the new
// numbers are 0, removed, 1, 2, and a list {0, 1, 3} becomes {0, 2}. Element numbers held by
// callers are out of date afterwards.
void cGeometryDataContainer::RemoveVertexElements(uint32_t id, uint32_t format, uint32_t classKind) {
    std::vector<uint32_t> newIndex(mTables.elements.size(), kRemoved);
    uint32_t kept = 0;
    for (size_t i = 0; i < mTables.elements.size(); ++i) {
        const sGeometryElement& e = mTables.elements[i];
        if (!(e.id == id && e.format == format && e.classKind == classKind)) newIndex[i] = kept++;
    }
    // Without a match the lists stay exactly as they are, including entries that name no element.
    if (kept == mTables.elements.size()) return;
    std::vector<sGeometryElement> remaining;
    remaining.reserve(kept);
    for (size_t i = 0; i < mTables.elements.size(); ++i) {
        if (newIndex[i] == kRemoved) continue;
        remaining.push_back(std::move(mTables.elements[i]));
        // The index must follow the new position, because GetVertexElement reports the stored
        // field.
        remaining.back().index = newIndex[i];
    }
    mTables.elements = std::move(remaining);
    for (sGeometryElementList& list : mTables.lists) {
        std::vector<uint16_t> entries;
        for (uint16_t entry : list.elements) {
            // Entries past the old table are dropped along with those of removed elements.
            if (entry < newIndex.size() && newIndex[entry] != kRemoved) entries.push_back(uint16_t(newIndex[entry]));
        }
        list.elements = std::move(entries);
        list.elementCount = uint32_t(list.elements.size());
    }
}

void cGeometryDataContainer::SetVertexElementClassKind(uint32_t element, uint32_t classKind) {
    // Changes only the label: the values and the lists' class index arrays are not converted.
    if (element < mTables.elements.size()) mTables.elements[element].classKind = classKind;
}

// Replaces the whole content of the element. The value count is stored as given and not compared
// with the byte count, so the caller must pass a matching pair. Null indices leave the element
// without an index array.
void cGeometryDataContainer::SetVertexElementData(uint32_t element, uint32_t valueCount, const void* bytes,
                                                  uint32_t byteCount, const uint16_t* indices, uint32_t indexCount) {
    if (element >= mTables.elements.size()) return;
    sGeometryElement& e = mTables.elements[element];
    // Both arrays are emptied before the copy, so the arguments must not point into this element's
    // own storage.
    e.values.clear();
    e.elemIndices.clear();
    e.valueCount = valueCount;
    if (bytes && byteCount > 0) e.values.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + byteCount);
    if (indices) e.elemIndices = CopyOf(indices, indexCount);
}

// ---- element lists -----------------------------------------------------------------------

void cGeometryDataContainer::AddElementList() {
    // A new list has no entries; its number is the list count before the call.
    sGeometryElementList list;
    list.index = uint32_t(mTables.lists.size());
    mTables.lists.push_back(std::move(list));
}

// Appends an entry, so earlier positions in the list keep their meaning. The entry is stored in 16
// bits and is not checked against the element table; the caller must pass an existing number that
// fits.
void cGeometryDataContainer::AddElementToList(uint32_t list, uint32_t element) {
    if (sGeometryElementList* l = List(list)) {
        l->elements.push_back(uint16_t(element));
        l->elementCount = uint32_t(l->elements.size());
    }
}

// Replaces an existing entry only; a position past the end is ignored and the list does not grow.
void cGeometryDataContainer::SetListElement(uint32_t list, uint32_t position, uint32_t element) {
    sGeometryElementList* l = List(list);
    if (l && position < l->elements.size()) l->elements[position] = uint16_t(element);
}

void cGeometryDataContainer::SetListVertexCount(uint32_t list, uint32_t vertexCount) {
    if (sGeometryElementList* l = List(list)) {
        l->vertexCount = vertexCount;
        // Index arrays made for the old vertex count no longer apply. Set the count first and the
        // class indices afterwards, or they are lost here.
        for (auto& indices : l->classIndices) indices.clear();
    }
}

// Passing null or a zero count empties the array, which returns this kind to the counting range of
// GetListClassIndices.
void cGeometryDataContainer::SetListClassIndices(uint32_t list, uint32_t kind, const uint16_t* values,
                                                 uint32_t count) {
    sGeometryElementList* l = List(list);
    if (l && kind < kGeometryClassArrayCount) l->classIndices[kind] = CopyOf(values, count);
}

void cGeometryDataContainer::ClearListClassIndices(uint32_t list, uint32_t kind) {
    sGeometryElementList* l = List(list);
    if (l && kind < kGeometryClassArrayCount) l->classIndices[kind].clear();
}

// ---- groups, bones, morph names, meshes --------------------------------------------------

void cGeometryDataContainer::AddGroup(uint32_t primitiveType, const char* name, uint32_t elementList, int32_t flags) {
    // The element list number is stored unchecked, and the group has no vertex indices or bones
    // until they are set.
    sGeometryGroup group;
    group.index = uint32_t(mTables.groups.size());
    group.primitiveType = primitiveType;
    group.name = name ? name : "";
    group.elementList = elementList;
    group.flags = flags;
    mTables.groups.push_back(std::move(group));
}

void cGeometryDataContainer::SetGroupVertexIndices(uint32_t group, const uint16_t* values, uint32_t count) {
    if (sGeometryGroup* g = Group(group)) {
        g->vertexIndices = CopyOf(values, count);
        // Taken from the copied array, not from the argument: null values with a count of 12 give
        // 0.
        g->indexCount = uint32_t(g->vertexIndices.size());
    }
}

void cGeometryDataContainer::SetGroupVertexIndicesAndFlags(uint32_t group, const uint16_t* values, uint32_t count,
                                                           int32_t flags) {
    SetGroupVertexIndices(group, values, count);
    if (sGeometryGroup* g = Group(group)) g->flags = flags;
}

// Sets a group's vertex indices together with its bone palette. Null bones clear the palette left
// by an earlier call.
void cGeometryDataContainer::SetGroupIndices(uint32_t group, const uint16_t* values, uint32_t count,
                                             const uint16_t* bones, uint32_t boneCount) {
    SetGroupVertexIndices(group, values, count);
    if (sGeometryGroup* g = Group(group)) {
        g->bones = CopyOf(bones, boneCount);
        g->boneCount = uint32_t(g->bones.size());
    }
}

// Group name and channel name are kept as a pair, so both getters take the same index. Null
// becomes an empty string.
void cGeometryDataContainer::AddMorphTargetNames(const char* groupName, const char* channelName) {
    mTables.morphNames.emplace_back(groupName ? groupName : "", channelName ? channelName : "");
}

void cGeometryDataContainer::SetBoneBoundingMesh(uint32_t bone, cIKRShapeVolume* volume) {
    // Grows the table up to the given bone and leaves gaps without a mesh: bone 5 on an empty
    // table makes six entries. Widening before the addition keeps the largest 32-bit number from
    // wrapping to 0.
    if (bone >= mTables.boneMeshes.size()) mTables.boneMeshes.resize(size_t(bone) + 1);
    mTables.boneMeshes[bone] = volume;
}

// ---- queries -----------------------------------------------------------------------------

sGeometryElementInfo* cGeometryDataContainer::GetVertexElement(sGeometryElementInfo* out, uint32_t element) {
    *out = {};
    // An unknown number returns the cleared record set above, not null, so callers compare with
    // the element count when they need to tell the two apart.
    if (element >= mTables.elements.size()) return out;
    const sGeometryElement& e = mTables.elements[element];
    *out = {e.index, e.valueCount, e.id, e.usageIndex, e.format, e.classKind};
    return out;
}

// Presents an element's raw bytes as values of tValue. The count comes from the byte size, not
// from the stored value count, and a partial value at the end is left out: 28 bytes read as
// 12-byte values give 2. The element's format is not compared with tValue.
template <class tValue>
cGeometryValueRange<tValue>* cGeometryDataContainer::ValueRange(cGeometryValueRange<tValue>* out, uint32_t element) {
    if (element >= mTables.elements.size())
        return GeometryArrayRange<tValue>(out, static_cast<cIGeometryDataContainer*>(this), nullptr, 0);
    const tGeometryValueBytes& bytes = mTables.elements[element].values;
    return GeometryArrayRange<tValue>(out, static_cast<cIGeometryDataContainer*>(this), bytes.data(),
                                      bytes.size() / sizeof(tValue));
}

// This and the next four getters differ only in the range type, from which tValue is deduced. The
// caller must pick the one that fits the element's format.
cGeometryFloatRange* cGeometryDataContainer::GetFloatValues(cGeometryFloatRange* out, uint32_t element) {
    return ValueRange(out, element);
}
cGeometryVector2Range* cGeometryDataContainer::GetVector2Values(cGeometryVector2Range* out, uint32_t element) {
    return ValueRange(out, element);
}
cGeometryVector3Range* cGeometryDataContainer::GetVector3Values(cGeometryVector3Range* out, uint32_t element) {
    return ValueRange(out, element);
}
cGeometryWords4Range* cGeometryDataContainer::GetVector4Values(cGeometryWords4Range* out, uint32_t element) {
    return ValueRange(out, element);
}
cGeometryPackedRange* cGeometryDataContainer::GetPackedValues(cGeometryPackedRange* out, uint32_t element) {
    return ValueRange(out, element);
}

cGeometryIndexRange* cGeometryDataContainer::GetVertexElementIndices(cGeometryIndexRange* out, uint32_t element) {
    // An unknown element and one without its own index array both come out as an empty range.
    if (element >= mTables.elements.size()) return GeometryEmptyRange(out);
    const auto& indices = mTables.elements[element].elemIndices;
    return GeometryArrayRange<uint16_t>(out, static_cast<cIGeometryDataContainer*>(this), indices.data(),
                                        indices.size());
}

sGeometryListInfo* cGeometryDataContainer::GetElementList(sGeometryListInfo* out, uint32_t list) {
    *out = {};
    if (const sGeometryElementList* l = List(list)) *out = {l->index, l->elementCount, l->vertexCount};
    return out;
}

cGeometryIndexRange* cGeometryDataContainer::GetListElements(cGeometryIndexRange* out, uint32_t list) {
    const sGeometryElementList* l = List(list);
    if (!l) return GeometryEmptyRange(out);
    return GeometryArrayRange<uint16_t>(out, static_cast<cIGeometryDataContainer*>(this), l->elements.data(),
                                        l->elements.size());
}

// Gives the stored index array of that class kind, or a counting range over the list's vertices
// when none is stored. Kinds beyond the stored arrays take the same fallback, so callers can read
// indices without asking first whether an array exists.
cGeometryIndexRange* cGeometryDataContainer::GetListClassIndices(cGeometryIndexRange* out, uint32_t list,
                                                                 uint32_t kind) {
    const sGeometryElementList* l = List(list);
    if (!l) return GeometryEmptyRange(out);
    if (kind < kGeometryClassArrayCount && !l->classIndices[kind].empty()) {
        const auto& indices = l->classIndices[kind];
        return GeometryArrayRange<uint16_t>(out, static_cast<cIGeometryDataContainer*>(this), indices.data(),
                                            indices.size());
    }
    return GeometryCountingRange(out, l->vertexCount);
}

// Tells a stored array apart from the counting fallback, which GetListClassIndices does not
// reveal. The per-vertex kind, when it has no array slot, counts as present once the list has
// vertices.
bool cGeometryDataContainer::HasListClassIndices(uint32_t list, uint32_t kind) {
    const sGeometryElementList* l = List(list);
    if (!l) return false;
    if (kind < kGeometryClassArrayCount) return !l->classIndices[kind].empty();
    return kind == kGeometryPerVertex && l->vertexCount != 0;
}

sGeometryGroupInfo* cGeometryDataContainer::GetGroup(sGeometryGroupInfo* out, uint32_t group) {
    *out = {};
    if (const sGeometryGroup* g = Group(group))
        *out = {g->index, g->primitiveType, g->indexCount, g->elementList, g->flags, g->name.c_str(), g->boneCount};
    return out;
}

cGeometryIndexRange* cGeometryDataContainer::GetGroupVertexIndices(cGeometryIndexRange* out, uint32_t group) {
    const sGeometryGroup* g = Group(group);
    if (!g) return GeometryEmptyRange(out);
    return GeometryArrayRange<uint16_t>(out, static_cast<cIGeometryDataContainer*>(this), g->vertexIndices.data(),
                                        g->vertexIndices.size());
}

cGeometryIndexRange* cGeometryDataContainer::GetGroupBoneIndices(cGeometryIndexRange* out, uint32_t group) {
    // A group without a palette and an unknown group look the same here: both ranges are empty.
    const sGeometryGroup* g = Group(group);
    if (!g) return GeometryEmptyRange(out);
    return GeometryArrayRange<uint16_t>(out, static_cast<cIGeometryDataContainer*>(this), g->bones.data(),
                                        g->bones.size());
}

// A bone number past the table yields a default-constructed transform instead of an error.
cKRRigidTransform* cGeometryDataContainer::GetBoneTransform(cKRRigidTransform* out, uint32_t bone) {
    *out = bone < mTables.bones.size() ? mTables.bones[bone] : cKRRigidTransform{};
    return out;
}

// The pointer leads into the table's own string, so copy the text before adding more names. An
// unknown index gives an empty string, never null.
const char* cGeometryDataContainer::GetMorphTargetGroupName(uint32_t index) {
    return index < mTables.morphNames.size() ? mTables.morphNames[index].first.c_str() : "";
}

const char* cGeometryDataContainer::GetMorphTargetChannelName(uint32_t index) {
    return index < mTables.morphNames.size() ? mTables.morphNames[index].second.c_str() : "";
}

// Null both for a number past the table and for a gap that SetBoneBoundingMesh left.
cIKRShapeVolume* cGeometryDataContainer::GetBoneBoundingMesh(uint32_t bone) {
    return bone < mTables.boneMeshes.size() ? mTables.boneMeshes[bone].Get() : nullptr;
}

// ---- copies ------------------------------------------------------------------------------

bool cGeometryDataContainer::Clone(uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    // Only the tables are copied; the resource base of the new object starts fresh.
    cKRAutoRef<cGeometryDataContainer> copy(new cGeometryDataContainer);
    copy->mTables = mTables;  // bone meshes shared: one more reference each
    // The table copy shares the bounding mesh as well. It is dropped and cloned separately, so the
    // two containers do not change one shared mesh. If that mesh cannot be cloned, the copy goes
    // without one and the call still continues.
    copy->mTables.boundingMesh.Reset();
    if (mTables.boundingMesh) {
        cKRAutoRef<cIKRShapeVolume> mesh;
        if (mTables.boundingMesh->Clone(cIKRShapeVolume::kIID, mesh.ReceiveVoid())) copy->mTables.boundingMesh = mesh;
    }
    // The local reference ends on return, so the copy lives on through the one handed out here. An
    // id it does not answer makes the whole call fail.
    return copy->QueryInterface(iid, out);
}

// Overwrites list n of the target, which must already exist there. Entries are copied as plain
// element numbers, so they mean the same only if the target numbers its elements alike, as a clone
// does.
void cGeometryDataContainer::CopyElementListTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) {
    cGeometryDataContainer* other = Own(target);
    const sGeometryElementList* from = List(a);
    if (!other || !from || n >= other->mTables.lists.size()) return;
    other->mTables.lists[n] = *from;
}

// Appends a group to the target, with its vertex indices and bones; n is the target's element list
// for it, not a group position, and is not checked.
void cGeometryDataContainer::CopyGroupTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) {
    cGeometryDataContainer* other = Own(target);
    const sGeometryGroup* from = Group(a);
    if (!other || !from) return;
    // Copied before push_back because the target may be this container, whose table can move as it
    // grows and leave the source pointer dangling.
    sGeometryGroup copy = *from;
    copy.elementList = n;
    other->mTables.groups.push_back(std::move(copy));
}
