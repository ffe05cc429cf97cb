// Reading a container record of versions 1 to 4 into fresh tables, checked as it goes;
// the tables replace the container's only when the whole record was sound.
#include "geometry/container/GeometryDataContainer.h"

#include "geometry/container/GeometryListReach.h"
#include "geometry/node/GeometryIndexBounds.h"
#include "math/KRShapeVolumes.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"

#include <algorithm>

namespace {

// The fewest bytes each record can take, so that a count is checked against the bytes
// left before anything is sized by it.
constexpr uint64_t kMinElementBytes = 7 * 4;  // six words and an empty index array
// The count of the element array, the vertex count, the element count and the counts of the three
// class index arrays, with every array empty.
constexpr uint64_t kMinListBytes = 6 * 4;
constexpr uint64_t kMinGroupBytes = 4 * 4 + 1;  // version 1: two words, name, array, flags
constexpr uint64_t kBoneBytes = 7 * 4;
constexpr uint64_t kMinMorphBytes = 2;
constexpr uint64_t kMinMeshBytes = 4;
constexpr uint32_t kIndicesPerTriangle = 3;

// The largest of a non-empty array of indices (every index array is checked against what
// it addresses before it is kept), eight at a time: a scalar loop took 5% of a large read.
uint16_t Largest(const std::vector<uint16_t>& indices) {
    return FindIndexRange(indices.data(), indices.size()).largest;
}

// The first index at or above limit; the array holds one (its Largest reaches limit).
uint16_t FirstAtOrAbove(const std::vector<uint16_t>& indices, uint32_t limit) {
    return *std::find_if(indices.begin(), indices.end(), [limit](uint16_t index) { return index >= limit; });
}

// The state of one read.
struct sGeometryRead : sKRRecordRead {
    uint32_t version = 0;
    bool wideArrays = false;       // index arrays stored as int32
    bool groupBones = false;       // groups carry bone palettes
    bool wideMeshIndices = false;  // mesh indices stored as uint32

    // A count, then that many index values (int32 in old versions; low 16 bits kept).
    bool IndexArray(std::vector<uint16_t>& out, const char* what) {
        uint32_t count = 0;
        return Word(count) && IndexValues(out, count, what);
    }
    bool IndexValues(std::vector<uint16_t>& out, uint32_t count, const char* what) {
        if (!Fits(count, wideArrays ? 4 : 2, what)) return false;
        return Narrowed(out, count, wideArrays);
    }
    // The width is a parameter because mesh indices follow a version flag of their own. Nothing is
    // checked against the bytes left here, so the caller must have called Fits with the stored
    // width first.
    bool Narrowed(std::vector<uint16_t>& out, uint32_t count, bool wide) {
        out.resize(count);
        if (!wide) return count == 0 || serializer->ReadUint16Array(out.data(), count);
        std::vector<uint32_t> words(count);
        if (count && !serializer->ReadUint32Array(words.data(), count)) return false;
        // Only the low 16 bits are kept, so 0xFFFFFFFF becomes 65535 and 65541 becomes 5. The
        // range checks made by callers see the narrowed value, the one later used as an index.
        std::transform(words.begin(), words.end(), out.begin(), [](uint32_t w) { return uint16_t(w); });
        return true;
    }
};

bool ReadElement(sGeometryRead& read, sGeometryElement& e) {
    uint32_t byteCount = 0;
    if (!read.Word(e.valueCount) || !read.Word(e.id) || !read.Word(e.usageIndex) || !read.Word(e.format) ||
        !read.Word(e.classKind) || !read.Word(byteCount))
        return false;
    if (e.format >= kGeometryFormatCount)
        return read.Damaged("element %u: format %u, at most %u", e.index, e.format, kGeometryFormatCount - 1);
    if (e.classKind >= kGeometryClassKindCount)
        return read.Damaged("element %u: class kind %u, at most %u", e.index, e.classKind,
                            kGeometryClassKindCount - 1);
    // 64 bits keep a huge count from wrapping: 0x40000000 values of 4 bytes make 0x100000000,
    // which 32 bits would cut to 0 and let match a byte count of 0. The format is checked above
    // because its value size is looked up here.
    const uint64_t expected = uint64_t(e.valueCount) * GeometryValueSize(e.format);
    if (byteCount != expected)
        return read.Damaged("element %u: %u value bytes for %u values of %u bytes", e.index, byteCount, e.valueCount,
                            GeometryValueSize(e.format));
    if (!read.Fits(byteCount, 1, "value bytes")) return false;
    e.values.resize(byteCount);
    if (byteCount && !read.serializer->ReadUint8Array(e.values.data(), byteCount)) return false;
    return read.IndexArray(e.elemIndices, "element indices");
}

// Checks a list against itself and the element total, which is why the elements are read first.
// CheckListAddresses looks elements up by these entries without a further test, so it may run only
// after this has succeeded.
bool ReadList(sGeometryRead& read, sGeometryElementList& l, uint32_t elementTotal) {
    if (!read.IndexArray(l.elements, "list elements") || !read.Word(l.vertexCount) || !read.Word(l.elementCount))
        return false;
    if (l.elementCount != l.elements.size())
        return read.Damaged("list %u: element count %u, %zu entries", l.index, l.elementCount, l.elements.size());
    for (uint16_t entry : l.elements) {
        if (entry >= elementTotal)
            return read.Damaged("list %u: element %u, %u elements", l.index, entry, elementTotal);
    }
    for (auto& indices : l.classIndices) {
        if (!read.IndexArray(indices, "class indices")) return false;
        // An empty array means identity and passes for any vertex count. Otherwise there is one
        // index per vertex: with 4 vertices, 0 or 4 entries pass and 3 are damage.
        if (!indices.empty() && indices.size() != l.vertexCount)
            return read.Damaged("list %u: %zu class indices for %u vertices", l.index, indices.size(), l.vertexCount);
    }
    return true;
}

// Every value a list's vertex reaches through a dense element must exist. Each class
// array's largest index is found once, however many elements address through it.
bool CheckListAddresses(sGeometryRead& read, const sGeometryElementList& l,
                        const std::vector<sGeometryElement>& elements) {
    // Without vertices nothing is addressed, and vertexCount - 1 below would wrap to 0xFFFFFFFF
    // and refuse every dense element.
    if (l.vertexCount == 0) return true;
    uint32_t largestOfKind[kGeometryClassArrayCount];
    for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind) {
        const auto& indices = l.classIndices[kind];
        // Under identity the last vertex gives the largest index. With class indices {0, 2, 2, 1}
        // the largest is 2, so a dense element of that kind needs at least 3 values.
        largestOfKind[kind] = indices.empty() ? l.vertexCount - 1 : Largest(indices);
    }
    for (uint16_t entry : l.elements) {
        const sGeometryElement& e = elements[entry];
        if (!e.elemIndices.empty()) continue;  // sparse: matched by value, never addressed
        const uint32_t largest =
            e.classKind < kGeometryClassArrayCount ? largestOfKind[e.classKind] : l.vertexCount - 1;
        if (largest >= e.valueCount)
            return read.Damaged("list %u: class index %u of element %u, which holds %u values", l.index, largest,
                                e.index, e.valueCount);
    }
    return true;
}

// A list's vertex count must be backed by what the record holds (see GeometryListReach):
// otherwise a few bytes could claim any number of vertices for the node's buffers.
bool CheckListReach(sGeometryRead& read, const sGeometryElementList& l, const std::vector<sGeometryElement>& elements) {
    // After CheckListAddresses this can only refuse a list whose class arrays are all empty and
    // which names no dense element, since a filled class array or a dense element that passed
    // there already backs the whole count. A single sparse element with indices {0, 5} reaches 6,
    // so 7 vertices are refused.
    const uint64_t reach = GeometryListReach(l, elements);
    if (l.vertexCount <= reach) return true;
    return read.Damaged("list %u: %u vertices, its class indices and elements reach %llu", l.index, l.vertexCount,
                        static_cast<unsigned long long>(reach));
}

bool ReadGroup(sGeometryRead& read, sGeometryGroup& g, const std::vector<sGeometryElementList>& lists) {
    uint32_t flags = 0;
    if (!read.Word(g.primitiveType) || !read.Word(g.elementList) || !read.String(g.name) ||
        !read.IndexArray(g.vertexIndices, "vertex indices") || !read.Word(flags))
        return false;
    g.flags = int32_t(flags);
    g.indexCount = uint32_t(g.vertexIndices.size());
    if (g.elementList >= lists.size())
        return read.Damaged("group %u: element list %u, %zu lists", g.index, g.elementList, lists.size());
    const uint32_t vertexCount = lists[g.elementList].vertexCount;
    // Indices must stay below the vertex count of the group's own list: with 4 vertices, 3 passes
    // and 4 is refused. The empty test comes first because Largest needs at least one index.
    if (!g.vertexIndices.empty() && Largest(g.vertexIndices) >= vertexCount)
        return read.Damaged("group %u: vertex %u, %u vertices", g.index, FirstAtOrAbove(g.vertexIndices, vertexCount),
                            vertexCount);
    // Records from before bone palettes end the group here, leaving boneCount at 0 and bones
    // empty.
    if (!read.groupBones) return true;
    if (!read.Word(g.boneCount)) return false;
    if (!read.IndexValues(g.bones, g.boneCount, "bone indices")) return false;
    return true;
}

bool ReadBone(sGeometryRead& read, cKRRigidTransform& bone) {
    // ReadFloat32 returns the value itself, which leaves no result to test for a short record, so
    // the 28 bytes are checked before the first of the seven reads.
    if (!read.Fits(1, kBoneBytes, "a bone transform")) return false;
    cIKRPersistInputSerializer* s = read.serializer;
    bone.rotation.x = s->ReadFloat32();
    bone.rotation.y = s->ReadFloat32();
    bone.rotation.z = s->ReadFloat32();
    bone.rotation.w = s->ReadFloat32();
    bone.translation.x = s->ReadFloat32();
    bone.translation.y = s->ReadFloat32();
    bone.translation.z = s->ReadFloat32();
    return true;
}

// A triangle-tree volume, or none for a vertex count of 0.
bool ReadMesh(sGeometryRead& read, cKRAutoRef<cIKRShapeVolume>& out, const char* what) {
    // Cleared first and set only at the very end, so a mesh without vertices and a failed read
    // both leave no volume.
    out.Reset();
    uint32_t vertexCount = 0, indexCount = 0;
    if (!read.Word(vertexCount)) return false;
    // No index count follows a vertex count of 0; reading one here would take the next field's
    // bytes and shift the rest of the record.
    if (vertexCount == 0) return true;
    if (!read.Word(indexCount) || !read.Fits(vertexCount, 3 * 4, what)) return false;
    // The coordinate count goes to ReadFloat32Array as 32 bits, so three times the vertex count
    // must fit: at most 1431655765 vertices.
    if (vertexCount > UINT32_MAX / 3) return read.Damaged("%s: %u vertices", what, vertexCount);
    if (!read.Fits(indexCount, read.wideMeshIndices ? 4 : 2, what)) return false;
    std::vector<float> coordinates(size_t(vertexCount) * 3);
    if (!read.serializer->ReadFloat32Array(coordinates.data(), uint32_t(coordinates.size()))) return false;
    std::vector<uint16_t> indices;
    if (!read.Narrowed(indices, indexCount, read.wideMeshIndices)) return false;
    if (!indices.empty() && Largest(indices) >= vertexCount)
        return read.Damaged("%s: vertex %u, %u vertices", what, FirstAtOrAbove(indices, vertexCount), vertexCount);
    cKRAutoRef<cKRTriangleTreeVolume> volume(
        static_cast<cKRTriangleTreeVolume*>(static_cast<cIKRIntersectionVolume*>(cKRTriangleTreeVolume::Create())));
    cKRTriangleMesh& mesh = volume->Block();
    // Integer division leaves out an incomplete triangle at the end: 7 indices give 2 triangles
    // and the seventh is not used.
    const uint32_t triangles = indexCount / kIndicesPerTriangle;
    mesh.SetSize(vertexCount, triangles);
    for (uint32_t v = 0; v < vertexCount; ++v)
        mesh.SetVertex(v, Vector3f{coordinates[3 * size_t(v)], coordinates[3 * size_t(v) + 1], coordinates[3 * size_t(v) + 2]});
    for (uint32_t t = 0; t < triangles; ++t)
        mesh.SetTriangle(t, indices[3 * size_t(t)], indices[3 * size_t(t) + 1], indices[3 * size_t(t) + 2]);
    // The tree is built over the finished mesh, so vertices and triangles must be set before; with
    // no triangles there is nothing to build.
    if (triangles) mesh.BuildTree();
    out = static_cast<cIKRShapeVolume*>(volume.Get());
    return true;
}

// Takes the tables in the order Write puts them. Elements precede lists and lists precede groups,
// because lists are checked against the elements and groups against the lists. Each table's count
// is held against the bytes left, at the smallest size an entry can have, before the table is
// resized: with 100 bytes left, 4 elements of at least 28 bytes each are refused.
bool ReadTables(sGeometryRead& read, sGeometryTables& t) {
    uint32_t count = 0;
    if (!read.Word(count) || !read.Fits(count, kMinElementBytes, "elements")) return false;
    t.elements.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The position is not stored in the record; it is set before reading because the damage
        // messages name it.
        t.elements[i].index = i;
        if (!ReadElement(read, t.elements[i])) return false;
    }
    if (!read.Word(count) || !read.Fits(count, kMinListBytes, "element lists")) return false;
    t.lists.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        t.lists[i].index = i;
        if (!ReadList(read, t.lists[i], uint32_t(t.elements.size())) ||
            !CheckListAddresses(read, t.lists[i], t.elements) || !CheckListReach(read, t.lists[i], t.elements))
            return false;
    }
    if (!read.Word(count) || !read.Fits(count, kMinGroupBytes, "groups")) return false;
    t.groups.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        t.groups[i].index = i;
        if (!ReadGroup(read, t.groups[i], t.lists)) return false;
    }
    if (!read.Word(count) || !read.Fits(count, kBoneBytes, "bone transforms")) return false;
    t.bones.resize(count);
    for (cKRRigidTransform& bone : t.bones) {
        if (!ReadBone(read, bone)) return false;
    }
    if (!read.Word(count) || !read.Fits(count, kMinMorphBytes, "morph target names")) return false;
    t.morphNames.resize(count);
    for (auto& [group, channel] : t.morphNames) {
        if (!read.String(group) || !read.String(channel)) return false;
    }
    if (!ReadMesh(read, t.boundingMesh, "the bounding mesh")) return false;
    if (!read.Word(count) || !read.Fits(count, kMinMeshBytes, "bone meshes")) return false;
    t.boneMeshes.resize(count);
    for (auto& mesh : t.boneMeshes) {
        if (!ReadMesh(read, mesh, "a bone mesh")) return false;
    }
    return true;
}

}  // namespace

bool cGeometryDataContainer::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    sGeometryRead read;
    read.serializer = serializer;
    read.SetSubject("geometry data %s", GetName());
    // A record marked newer than kVersion is read with the layout of kVersion. The three flags
    // below turn the version into the differences the readers ask about.
    read.version = std::min(header.mVersion, kVersion);
    // Applies to every array read through IndexValues, bone palettes included; mesh indices go by
    // wideMeshIndices instead.
    read.wideArrays = read.version < kUint16ArraysVersion;
    read.groupBones = read.version >= kGroupBonesVersion;
    read.wideMeshIndices = read.version < kUint16MeshIndicesVersion;
    sGeometryTables tables;
    if (!ReadTables(read, tables)) return false;
    mTables = std::move(tables);
    return true;
}
