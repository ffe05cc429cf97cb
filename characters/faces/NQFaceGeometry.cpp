/*
 * Turns an indexed mesh container into face records with a separate vertex for each triangle
 * corner. For each group it finds the texture, position and normal elements, copies their index
 * tables and values into vectors, and resolves each corner through them. A group is built in local
 * lists and handed over only when all of its corners resolve, so a bad group leaves its place
 * empty without disturbing the others.
 */
#include "characters/faces/NQFaceGeometry.h"

#include "geometry/access/SGGeometryElementAccess.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <vector>

namespace {

template <class tValue>
std::vector<tValue> NQFaceGeometryDrain(cGeometryValueRange<tValue>& range) {
    std::vector<tValue> values;
    if (!range.first || !range.end) return values;
    // Draining moves the range's own start iterator, so a range can be read only once.
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) values.push_back(range.first->Get());
    return values;
}

// One element of a group's list: its description, the class index of each list vertex
// and its values.
template <class tValue>
struct sNQFaceGeometrySource {
    sGeometryElementInfo info;
    std::vector<uint16_t> classIndices;
    std::vector<tValue> values;

    // The value index of list vertex v; false when v or its index is past the data.
    bool IndexOf(uint16_t vertex, uint16_t* out) const {
        // A mesh vertex reaches its value in two steps. With class indices {0, 2, 2}, vertex 1
        // uses value 2, which needs at least three values. Both steps are tested because the
        // indices come from the mesh data.
        if (vertex >= classIndices.size()) return false;
        *out = classIndices[vertex];
        return *out < values.size();
    }
};

template <class tValue>
bool NQFaceGeometryFind(cIGeometryDataContainer* container, uint32_t list, uint32_t id, uint32_t format,
                        sNQFaceGeometrySource<tValue>& out) {
    out.info = FindVertexElement(container, list, id, 0, format);
    if (out.info.index == kGeometryNoElement) return false;
    cGeometryIndexRange classes;
    container->GetListClassIndices(&classes, list, out.info.classKind);
    out.classIndices = NQFaceGeometryDrain(classes);
    cGeometryValueRange<tValue> values;
    // The size of the value type selects the accessor, so the format passed in must agree with it:
    // two floats for sGeometryVector2, three for Vector3f.
    if constexpr (sizeof(tValue) == sizeof(Vector3f)) container->GetVector3Values(&values, out.info.index);
    else container->GetVector2Values(&values, out.info.index);
    out.values = NQFaceGeometryDrain(values);
    return true;
}

// Builds one group's corners and triangles; false (nothing added) for a damaged group.
bool NQFaceGeometryBuildGroup(cIGeometryDataContainer* container, uint32_t group, cNQFaceGeometry::tVertices& vertices,
                              cNQFaceGeometry::tTriangles& triangles) {
    sGeometryGroupInfo info;
    container->GetGroup(&info, group);
    if (info.indexCount == 0) return false;
    sNQFaceGeometrySource<sGeometryVector2> texture;
    sNQFaceGeometrySource<Vector3f> positions;
    sNQFaceGeometrySource<Vector3f> normals;
    if (!NQFaceGeometryFind(container, info.elementList, nGeometryElement::kTexCoord, kGeometryFloat2, texture) ||
        !NQFaceGeometryFind(container, info.elementList, nGeometryElement::kPosition, kGeometryFloat3, positions) ||
        !NQFaceGeometryFind(container, info.elementList, nGeometryElement::kNormal, kGeometryFloat3, normals))
        return false;
    cGeometryIndexRange range;
    container->GetGroupVertexIndices(&range, group);
    const std::vector<uint16_t> indices = NQFaceGeometryDrain(range);
    // The largest group allowed is 65535 corners, or 21845 triangles, so corner numbers end at
    // 65534 and fit in 16 bits.
    if (indices.empty() || indices.size() % 3 != 0 || indices.size() > kNQFaceMaxCorners) return false;
    // Element numbers are kept in 16 bits.
    if (positions.info.index > UINT16_MAX || normals.info.index > UINT16_MAX) return false;
    cNQFaceGeometry::tVertices built;
    cNQFaceGeometry::tTriangles faces;
    built.reserve(indices.size());
    faces.reserve(indices.size() / 3);
    for (size_t first = 0; first < indices.size(); first += 3) {
        cNQFaceTriangle triangle;
        for (size_t corner = 0; corner < 3; ++corner) {
            const uint16_t vertex = indices[first + corner];
            uint16_t at = 0, position = 0, normal = 0;
            if (!texture.IndexOf(vertex, &at) || !positions.IndexOf(vertex, &position) ||
                !normals.IndexOf(vertex, &normal))
                return false;
            cNQFaceVertex made;
            // The base position starts equal to the current one and stays as the reference for
            // later differences.
            made.position = made.basePosition = positions.values[position];
            made.normal = normals.values[normal];
            made.u = texture.values[at].x;
            made.v = texture.values[at].y;
            made.positionElement = uint16_t(positions.info.index);
            made.positionIndex = position;
            made.normalElement = uint16_t(normals.info.index);
            made.normalIndex = normal;
            // The number is taken before the vertex is added, so it is that vertex's own index.
            // The second triangle gets 3, 4 and 5, even where it shares mesh vertices with the
            // first.
            triangle.corners[corner] = uint16_t(built.size());
            built.push_back(made);
        }
        faces.push_back(triangle);
    }
    // The caller's lists change only here, after the last check that can fail.
    vertices.swap(built);
    triangles.swap(faces);
    return true;
}

}  // namespace

void NQBuildFaceGeometry(cIGeometryDataContainer* container, cNQFaceGeometry& record) {
    // A null container leaves the record's earlier contents in place.
    if (!container) return;
    const uint32_t count = container->GetGroupCount();
    record.groups.clear();
    record.triangles.clear();
    // Both lists get a place for each group before building, so group numbers match the
    // container's even where a group fails.
    record.groups.resize(count);
    record.triangles.resize(count);
    for (uint32_t group = 0; group < count; ++group)
        NQFaceGeometryBuildGroup(container, group, record.groups[group], record.triangles[group]);
}
