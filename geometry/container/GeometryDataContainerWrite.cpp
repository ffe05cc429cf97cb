// Writing a container record: always the current version, index arrays as uint16.
#include "geometry/container/GeometryDataContainer.h"

#include "framework/text/KRString.h"
#include "math/KRShapeVolumes.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

// An empty array is just its count of 0, with no array call; Narrowed skips its read in the same
// case.
bool WriteIndexArray(cIKRPersistOutputSerializer* s, const std::vector<uint16_t>& values) {
    return s->WriteUint32(uint32_t(values.size())) &&
           (values.empty() || s->WriteUint16Array(values.data(), uint32_t(values.size())));
}

bool WriteString(cIKRPersistOutputSerializer* s, const std::string& text) {
    return s->WriteString(cKRString(text.data(), uint32_t(text.size())));
}

// The byte count comes from values, while ReadElement demands that it equal valueCount times the
// value size of the format; an element where the two disagree would be written but refused when
// read back.
bool WriteElement(cIKRPersistOutputSerializer* s, const sGeometryElement& e) {
    return s->WriteUint32(e.valueCount) && s->WriteUint32(e.id) && s->WriteUint32(e.usageIndex) &&
           s->WriteUint32(e.format) && s->WriteUint32(e.classKind) && s->WriteUint32(uint32_t(e.values.size())) &&
           (e.values.empty() || s->WriteUint8Array(e.values.data(), uint32_t(e.values.size()))) &&
           WriteIndexArray(s, e.elemIndices);
}

// The length goes out twice, before the entries and as a word after the vertex count. Both come
// from elements rather than from elementCount, so ReadList's comparison of the two holds whatever
// that field says.
bool WriteList(cIKRPersistOutputSerializer* s, const sGeometryElementList& l) {
    bool ok = WriteIndexArray(s, l.elements) && s->WriteUint32(l.vertexCount) &&
              s->WriteUint32(uint32_t(l.elements.size()));
    for (const auto& indices : l.classIndices) ok = ok && WriteIndexArray(s, indices);
    return ok;
}

// The palette's length is taken from bones, not from boneCount, and is written even when 0, since
// ReadGroup expects that word in the current version.
bool WriteGroup(cIKRPersistOutputSerializer* s, const sGeometryGroup& g) {
    return s->WriteUint32(g.primitiveType) && s->WriteUint32(g.elementList) && WriteString(s, g.name) &&
           WriteIndexArray(s, g.vertexIndices) && s->WriteSint32(g.flags) &&
           s->WriteUint32(uint32_t(g.bones.size())) &&
           (g.bones.empty() || s->WriteUint16Array(g.bones.data(), uint32_t(g.bones.size())));
}

bool WriteBone(cIKRPersistOutputSerializer* s, const cKRRigidTransform& b) {
    return s->WriteFloat32(b.rotation.x) && s->WriteFloat32(b.rotation.y) && s->WriteFloat32(b.rotation.z) &&
           s->WriteFloat32(b.rotation.w) && s->WriteFloat32(b.translation.x) && s->WriteFloat32(b.translation.y) &&
           s->WriteFloat32(b.translation.z);
}

// A triangle tree's vertices and indices; a single 0 for none, another kind of volume or
// a mesh without vertices.
bool WriteMesh(cIKRPersistOutputSerializer* s, cIKRShapeVolume* volume) {
    const cKRTriangleMesh* mesh = nullptr;
    // The class ID must match before GetData is taken as a triangle mesh; other volumes leave mesh
    // null and are written like a missing one.
    if (volume && volume->GetClassID() == cKRTriangleTreeVolume::kCLSID)
        mesh = static_cast<const cKRTriangleMesh*>(volume->GetData());
    if (!mesh || mesh->vertices.empty()) return s->WriteUint32(0);
    // Both counts precede the data, as ReadMesh checks them before it allocates. The second counts
    // indices, not triangles: 2 triangles write 6.
    bool ok = s->WriteUint32(uint32_t(mesh->vertices.size())) && s->WriteUint32(uint32_t(mesh->indices.size()));
    for (const Vector3f& v : mesh->vertices) ok = ok && s->WriteFloat32(v.x) && s->WriteFloat32(v.y) && s->WriteFloat32(v.z);
    return ok && (mesh->indices.empty() || s->WriteUint16Array(mesh->indices.data(), uint32_t(mesh->indices.size())));
}

}  // namespace

// The tables go out in exactly the order ReadTables takes them, so a change of layout here needs
// the same change there. Each step runs only while ok holds: after the first failure the loops
// still run out, but nothing more is written and the answer is false.
bool cGeometryDataContainer::Write(cIKRPersistOutputSerializer* serializer) {
    CheckIntegrity();
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    cIKRPersistOutputSerializer* s = serializer;
    bool ok = s->WriteClassHeader(header) && cSGResource::Write(s);
    ok = ok && s->WriteUint32(uint32_t(mTables.elements.size()));
    for (const auto& e : mTables.elements) ok = ok && WriteElement(s, e);
    ok = ok && s->WriteUint32(uint32_t(mTables.lists.size()));
    for (const auto& l : mTables.lists) ok = ok && WriteList(s, l);
    ok = ok && s->WriteUint32(uint32_t(mTables.groups.size()));
    for (const auto& g : mTables.groups) ok = ok && WriteGroup(s, g);
    ok = ok && s->WriteUint32(uint32_t(mTables.bones.size()));
    for (const auto& b : mTables.bones) ok = ok && WriteBone(s, b);
    ok = ok && s->WriteUint32(uint32_t(mTables.morphNames.size()));
    for (const auto& [group, channel] : mTables.morphNames) ok = ok && WriteString(s, group) && WriteString(s, channel);
    ok = ok && WriteMesh(s, mTables.boundingMesh.Get());
    ok = ok && s->WriteUint32(uint32_t(mTables.boneMeshes.size()));
    for (const auto& mesh : mTables.boneMeshes) ok = ok && WriteMesh(s, mesh.Get());
    return ok;
}
