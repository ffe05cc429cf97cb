// Writing a closed indexed mesh into an empty container.
#include "geometry/builders/IndexedMeshBuilder.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <algorithm>
#include <cstddef>

namespace {

// The cast keeps the low 16 bits, so 65536 would become 0 and -1 would become 65535. Values must
// already fit, which is why BuildGeometry checks mUnaddressable first.
std::vector<uint16_t> Narrow(const std::vector<int32_t>& values) {
    std::vector<uint16_t> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), [](int32_t v) { return uint16_t(v); });
    return out;
}

// With indices, the values are sparse: values[i] belongs to entry indices[i], and valueCount is
// the size of the full array addressed. A bone with 2 weights in a mesh of 100 positions passes
// valueCount 100, 8 bytes and 2 indices. The narrowed indices are a local copy, so their pointer
// is good only until this function returns.
template <class tValue>
uint32_t AddElement(cIGeometryDataContainer* c, uint32_t id, uint32_t usage, uint32_t format, uint32_t kind,
                    const std::vector<tValue>& values, uint32_t valueCount,
                    const std::vector<int32_t>* indices = nullptr) {
    const uint32_t e = c->AddVertexElement(id, usage, format, kind);
    std::vector<uint16_t> narrow;
    if (indices) narrow = Narrow(*indices);
    c->SetVertexElementData(e, valueCount, values.data(), uint32_t(values.size() * sizeof(tValue)),
                            indices ? narrow.data() : nullptr, uint32_t(narrow.size()));
    return e;
}

// An empty array makes no call, so a face group without that class sets nothing for it.
void SetClassIndices(cIGeometryDataContainer* c, uint32_t list, uint32_t kind, const std::vector<int32_t>& values) {
    if (values.empty()) return;
    const std::vector<uint16_t> narrow = Narrow(values);
    c->SetListClassIndices(list, kind, narrow.data(), uint32_t(narrow.size()));
}

}  // namespace

// The order matters: lists refer to elements by the numbers AddElement returned, and triangle
// groups refer to lists, so elements come first, then lists, then groups. The mesh itself is only
// read.
void cIndexedMeshBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    // Leaves before the first element is added, so the container stays untouched instead of
    // receiving wrapped indices.
    if (!c || mUnaddressable) return;
    using namespace nGeometryElement;
    const uint32_t positionCount = uint32_t(mMesh.positions.size());
    const uint32_t position = AddElement(c, kPosition, 0, kGeometryFloat3, kGeometryPositionClass, mMesh.positions,
                                         positionCount);
    const uint32_t normal = AddElement(c, kNormal, 0, kGeometryFloat3, kGeometrySurfaceClass, mMesh.normals,
                                       uint32_t(mMesh.normals.size()));
    uint32_t texCoord[kMeshTexCoordSets], colour[kMeshColourSets];
    // Empty sets get an element too, so texCoord[k] is set for every k; the masks decide which
    // lists use it.
    for (uint32_t k = 0; k < uint32_t(kMeshTexCoordSets); ++k) {
        const auto& set = mMesh.texCoords[k];
        texCoord[k] = AddElement(c, kTexCoord, k, kGeometryFloat2, kGeometryMaterialClass, set, uint32_t(set.size()));
    }
    for (uint32_t k = 0; k < uint32_t(kMeshColourSets); ++k) {
        const auto& set = mMesh.colours[k];
        colour[k] = AddElement(c, kColour, k, kGeometryPacked, kGeometryMaterialClass, set, uint32_t(set.size()));
    }
    std::vector<uint32_t> bones, positionDeltas, normalDeltas;
    for (uint32_t b = 0; b < mMesh.boneInfluences.size(); ++b) {
        const sMeshBoneInfluences& bone = mMesh.boneInfluences[b];
        bones.push_back(AddElement(c, kRawBoneWeight, b, kGeometryFloat1, kGeometryPositionClass, bone.weights,
                                   positionCount, &bone.indices));
    }
    for (uint32_t t = 0; t < mMesh.morphTargets.size(); ++t) {
        const sMeshMorphTarget& target = mMesh.morphTargets[t];
        // Position deltas are counted against the positions and normal deltas against the normals,
        // since their indices address different arrays.
        positionDeltas.push_back(AddElement(c, kRawPositionDelta, t, kGeometryFloat3, kGeometryPositionClass,
                                            target.positionDeltas, positionCount, &target.positionIndices));
        normalDeltas.push_back(AddElement(c, kRawNormalDelta, t, kGeometryFloat3, kGeometrySurfaceClass,
                                          target.normalDeltas, uint32_t(mMesh.normals.size()), &target.normalIndices));
        c->AddMorphTargetNames(target.groupName.c_str(), target.channelName.c_str());
    }
    std::vector<uint32_t> lists;
    for (const sMeshFaceGroup& group : mMesh.faceGroups) {
        c->AddElementList();
        const uint32_t list = c->GetElementListCount() - 1;
        // Keeps face group number to list number, which the ranges need below.
        lists.push_back(list);
        // A negative count would turn into a huge unsigned one, so it becomes 0.
        c->SetListVertexCount(list, uint32_t(std::max(group.vertexCount, 0)));
        auto add = [&](uint32_t element) { c->AddElementToList(list, element); };
        // Position goes into every list, the rest by mask: 0x83 adds the normals, texture set 0
        // and all bone elements.
        add(position);
        if (group.mask & nMeshMask::kNormals) add(normal);
        for (int32_t k = 0; k < kMeshTexCoordSets; ++k) {
            if (group.mask & (nMeshMask::kFirstTexCoord << k)) add(texCoord[k]);
        }
        for (int32_t k = 0; k < kMeshColourSets; ++k) {
            if (group.mask & (nMeshMask::kFirstColour << k)) add(colour[k]);
        }
        // The bit is per face group, not per bone, so the list takes every bone's element.
        if (group.mask & nMeshMask::kBones) std::for_each(bones.begin(), bones.end(), add);
        if (group.mask & nMeshMask::kPositionMorphs) std::for_each(positionDeltas.begin(), positionDeltas.end(), add);
        if (group.mask & nMeshMask::kNormalMorphs) std::for_each(normalDeltas.begin(), normalDeltas.end(), add);
        SetClassIndices(c, list, kGeometryPositionClass, group.positionClass);
        SetClassIndices(c, list, kGeometrySurfaceClass, group.surfaceClass);
        // One array serves all texture and colour sets, because MeshUnifyMaterialTuples rebuilds
        // each non-empty set with one entry per distinct tuple.
        SetClassIndices(c, list, kGeometryMaterialClass, group.materialClass);
    }
    for (const sMeshPrimitiveRange& range : mMesh.ranges) {
        if (range.faceGroup < 0 || size_t(range.faceGroup) >= lists.size()) continue;
        const std::vector<int32_t>& corners = mMesh.faceGroups[size_t(range.faceGroup)].corners;
        // A name number outside groupNames gives an unnamed group; its triangles are still
        // written.
        const bool named = range.groupName >= 0 && size_t(range.groupName) < mMesh.groupNames.size();
        c->AddGroup(kGeometryTriangleList, named ? mMesh.groupNames[size_t(range.groupName)].c_str() : "",
                    lists[size_t(range.faceGroup)], -1);
        // Bounding first by the size keeps the clamp's lower limit from passing its upper one.
        // With 12 corners, first 3 and end -1 give 9 corners, while first 15 gives an empty run.
        const size_t first = std::min(size_t(std::max(range.first, 0)), corners.size());
        const size_t end = range.end < 0 ? corners.size() : std::clamp(size_t(range.end), first, corners.size());
        const std::vector<int32_t> run(corners.begin() + std::ptrdiff_t(first), corners.begin() + std::ptrdiff_t(end));
        const std::vector<uint16_t> narrow = Narrow(run);
        c->SetGroupVertexIndices(c->GetGroupCount() - 1, narrow.data(), uint32_t(narrow.size()));
    }
    for (const cKRRigidTransform& transform : mMesh.boneTransforms) c->AddBoneTransform(transform);
}
