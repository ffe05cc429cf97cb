#pragma once
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"
#include "math/Vector3f.h"

#include <cstdint>

// The indexed-mesh builder's class, made by the scene-graph director.
inline constexpr uint32_t kIndexedMeshBuilderCLSID = 0x9bffc10d;

// Builds a polygon mesh corner by corner: separate position, normal, texture (four sets)
// and colour (two sets) arrays addressed per polygon corner, bone influences, morph
// targets and named polygon groups. Reached by QueryInterface of the builder object.
//
// Every attribute array has a base, its size at the last BeginMesh, so a client numbers
// what it added since then from 0: corner indices get the bases added when the polygon
// ends; vertex numbers given to bone and morph operations get them at once. Sets are 0-3
// for texture coordinates and 0-1 for colours. Nothing here checks its arguments; numbers
// outside those ranges are ignored.
class cIIndexedMeshBuilder {
public:
    static constexpr uint32_t kIID = 0x9bffc101;

    // keep: continue the existing mesh; otherwise start afresh.
    virtual void BeginMesh(bool keep) = 0;
    // Closes the mesh: merges material tuples, welds vertices, sets the deformation bits,
    // merges face groups, regroups ranges by name, then asks the owner to rebuild.
    virtual void EndMesh() = 0;
    virtual void SetPlacement(const cKRTransform& placement) = 0;
    virtual void AddPositions(int32_t count, const Vector3f* positions) = 0;
    virtual void AddNormals(int32_t count, const Vector3f* normals) = 0;
    virtual void AddTexCoords(int32_t count, const float* uv, int32_t set) = 0;
    // Four floats per colour (r, g, b, a), packed one byte each from the high byte down.
    virtual void AddColors(int32_t count, const float* rgba, int32_t set) = 0;
    virtual void AddPosition(const Vector3f& position) = 0;
    virtual void AddNormal(const Vector3f& normal) = 0;
    virtual void AddTexCoord(const float* uv, int32_t set) = 0;
    virtual void AddColor(const float* rgba, int32_t set) = 0;
    virtual void SetBoneCount(int32_t count) = 0;
    virtual void SetBoneTransform(int32_t bone, const cKRRigidTransform& transform) = 0;
    virtual void AddBoneInfluences(int32_t bone, int32_t count, const int32_t* vertices, const float* weights) = 0;
    virtual void AddBoneInfluence(int32_t bone, int32_t vertex, float weight) = 0;
    virtual void SetMorphTargetCount(int32_t count) = 0;
    virtual void SetMorphTargetNames(int32_t target, const char* group, const char* channel) = 0;
    virtual void AddPositionMorphs(int32_t target, int32_t count, const Vector3f* positions) = 0;
    virtual void AddNormalMorphs(int32_t target, int32_t count, const Vector3f* normals) = 0;
    virtual void SetPositionMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas,
                                        const int32_t* vertices) = 0;
    virtual void SetNormalMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas,
                                      const int32_t* vertices) = 0;
    virtual void AddPositionMorph(int32_t target, int32_t vertex, const Vector3f& position) = 0;
    virtual void AddNormalMorph(int32_t target, int32_t vertex, const Vector3f& normal) = 0;
    // A delta is a direction: the placement's 3x3 part maps it, without the translation.
    virtual void AddPositionMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) = 0;
    virtual void AddNormalMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) = 0;
    // Names compare without regard to case.
    virtual void SetGroupName(const char* name) = 0;
    virtual void BeginPolygon() = 0;
    virtual void EndPolygon() = 0;
    virtual void AddPositionIndices(int32_t count, const int32_t* indices, int32_t offset) = 0;
    virtual void AddNormalIndices(int32_t count, const int32_t* indices, int32_t offset) = 0;
    virtual void AddTexCoordIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) = 0;
    virtual void AddColorIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) = 0;
    // Mask bits: 0x01 positions, 0x02 normals, 0x04-0x20 texture sets 0-3, 0x40-0x80 colour sets 0-1.
    virtual void AddIndices(uint32_t mask, int32_t count, const int32_t* indices, int32_t offset) = 0;
    virtual void AddPositionIndex(int32_t index) = 0;
    virtual void AddNormalIndex(int32_t index) = 0;
    virtual void AddTexCoordIndex(int32_t index, int32_t set) = 0;
    virtual void AddColorIndex(int32_t index, int32_t set) = 0;
    virtual void AddIndex(uint32_t mask, int32_t index) = 0;
    virtual bool IsMeshOpen() = 0;
    virtual bool IsPolygonOpen() = 0;
    virtual int32_t GetBoneCount() = 0;
    virtual int32_t GetMorphTargetCount() = 0;
    virtual int32_t GetPositionCount() = 0;
    virtual int32_t GetNormalCount() = 0;
    virtual int32_t GetTexCoordCount(int32_t set) = 0;
    virtual int32_t GetColorCount(int32_t set) = 0;

protected:
    ~cIIndexedMeshBuilder() = default;
};
