#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/GroupNameLess.h"
#include "geometry/builders/IndexedMeshData.h"
#include "math/Matrix3f.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A polygon mesh built corner by corner (see cIIndexedMeshBuilder), closed into face
// groups and written into an empty container: eight base elements, one raw weight element
// per bone, two raw delta elements per morph target, one element list per face group, one
// triangle group per named range, the bone transforms. It persists its arrays, so a stored
// node rebuilds its geometry from the record alone.
class cIndexedMeshBuilder final : public cGeometryBuilder, public cIIndexedMeshBuilder {
public:
    static constexpr uint32_t kCLSID = kIndexedMeshBuilderCLSID;
    static constexpr char kClassName[] = "cIndexedMeshBuilder";
    static constexpr uint32_t kVersion = 10;

    cIndexedMeshBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "IndexedMeshBuilder"; }

    // Versions 1-10; counts are bounded by the bytes left and every index is checked against
    // the array it addresses, so a damaged record fails and leaves the mesh as it was.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    void BeginMesh(bool keep) override;
    void EndMesh() override;
    void SetPlacement(const cKRTransform& placement) override;
    void AddPositions(int32_t count, const Vector3f* positions) override;
    void AddNormals(int32_t count, const Vector3f* normals) override;
    void AddTexCoords(int32_t count, const float* uv, int32_t set) override;
    void AddColors(int32_t count, const float* rgba, int32_t set) override;
    void AddPosition(const Vector3f& position) override { AddPositions(1, &position); }
    void AddNormal(const Vector3f& normal) override { AddNormals(1, &normal); }
    void AddTexCoord(const float* uv, int32_t set) override { AddTexCoords(1, uv, set); }
    void AddColor(const float* rgba, int32_t set) override { AddColors(1, rgba, set); }
    void SetBoneCount(int32_t count) override;
    void SetBoneTransform(int32_t bone, const cKRRigidTransform& transform) override;
    void AddBoneInfluences(int32_t bone, int32_t count, const int32_t* vertices, const float* weights) override;
    void AddBoneInfluence(int32_t bone, int32_t vertex, float weight) override;
    void SetMorphTargetCount(int32_t count) override;
    void SetMorphTargetNames(int32_t target, const char* group, const char* channel) override;
    void AddPositionMorphs(int32_t target, int32_t count, const Vector3f* positions) override;
    void AddNormalMorphs(int32_t target, int32_t count, const Vector3f* normals) override;
    void SetPositionMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas,
                                const int32_t* vertices) override;
    void SetNormalMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas, const int32_t* vertices) override;
    void AddPositionMorph(int32_t target, int32_t vertex, const Vector3f& position) override;
    void AddNormalMorph(int32_t target, int32_t vertex, const Vector3f& normal) override;
    void AddPositionMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) override;
    void AddNormalMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) override;
    void SetGroupName(const char* name) override;
    void BeginPolygon() override { mInPolygon = true; }
    void EndPolygon() override;
    void AddPositionIndices(int32_t count, const int32_t* indices, int32_t offset) override;
    void AddNormalIndices(int32_t count, const int32_t* indices, int32_t offset) override;
    void AddTexCoordIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) override;
    void AddColorIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) override;
    void AddIndices(uint32_t mask, int32_t count, const int32_t* indices, int32_t offset) override;
    void AddPositionIndex(int32_t index) override { mPositionCorners.push_back(index); }
    void AddNormalIndex(int32_t index) override { mNormalCorners.push_back(index); }
    void AddTexCoordIndex(int32_t index, int32_t set) override;
    void AddColorIndex(int32_t index, int32_t set) override;
    void AddIndex(uint32_t mask, int32_t index) override;
    bool IsMeshOpen() override { return mOpen; }
    bool IsPolygonOpen() override { return mInPolygon; }
    int32_t GetBoneCount() override { return int32_t(mMesh.boneTransforms.size()); }
    int32_t GetMorphTargetCount() override { return int32_t(mMesh.morphTargets.size()); }
    int32_t GetPositionCount() override { return int32_t(mMesh.positions.size()) - mPositionBase; }
    int32_t GetNormalCount() override { return int32_t(mMesh.normals.size()) - mNormalBase; }
    int32_t GetTexCoordCount(int32_t set) override;
    int32_t GetColorCount(int32_t set) override;

    // The persisted arrays, for tests and tools.
    const sIndexedMeshData& GetMeshData() const { return mMesh; }

    // Four floats to the packed word: each the nearest integer to 256 c (ties to even),
    // clamped to 0-255, the first in the high byte.
    static uint32_t PackColour(const float* rgba);

private:
    ~cIndexedMeshBuilder() override = default;

    bool ValidTexSet(int32_t set) const { return set >= 0 && set < kMeshTexCoordSets; }
    bool ValidColourSet(int32_t set) const { return set >= 0 && set < kMeshColourSets; }
    sMeshBoneInfluences* Bone(int32_t bone);
    sMeshMorphTarget* Target(int32_t target);
    Vector3f Place(const Vector3f& p) const;
    Vector3f PlaceNormal(const Vector3f& n) const;
    // The face group that a polygon of the mask joins (appended when none).
    int32_t FaceGroupFor(uint32_t mask);
    void TrackRange(int32_t faceGroup);
    // Whether every vertex, position, normal and tuple number fits the container's 16 bits.
    bool Addressable() const;
    void RebuildNameLookup();

    sIndexedMeshData mMesh;
    cKRTransform mPlacement;
    Matrix3f mNormalMatrix = Matrix3f::Identity();
    bool mOpen = false;
    bool mInPolygon = false;
    // Set when EndMesh found more vertices than 16-bit indices address: nothing is built.
    bool mUnaddressable = false;
    int32_t mCurrentName = -1;
    int32_t mRangeName = -1;
    int32_t mRangeFaceGroup = -1;
    int32_t mFirstJoinable = 0;
    int32_t mPositionBase = 0;
    int32_t mNormalBase = 0;
    std::array<int32_t, kMeshTexCoordSets> mTexBases{};
    std::array<int32_t, kMeshColourSets> mColourBases{};
    std::vector<int32_t> mPositionCorners;
    std::vector<int32_t> mNormalCorners;
    std::array<std::vector<int32_t>, kMeshTexCoordSets> mTexCorners;
    std::array<std::vector<int32_t>, kMeshColourSets> mColourCorners;
    std::map<std::string, int32_t, sGroupNameLess> mNameLookup;
};
