#pragma once
#include "framework/com/KRUnknown.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/api/IGeometryValueIterator.h"

#include <cstdint>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;
class cIKRPersistObject;
class cIKRPersistResource;
class cIKRShapeVolume;
struct cKRSerialClassInfo;

// Vertex element ids (what an element's values mean).
namespace nGeometryElement {
inline constexpr uint32_t kPosition = 0x5b830781;          // "pos"
inline constexpr uint32_t kNormal = 0x3b83078b;            // "norm"
inline constexpr uint32_t kTexCoord = 0xbb8307ab;          // "tc"
inline constexpr uint32_t kColour = 0xdb830795;            // "col"
inline constexpr uint32_t kWeights = 0x3bd70105;           // "weights"
inline constexpr uint32_t kBlendIndices = 0xfbd70111;      // "blendidx"
inline constexpr uint32_t kPositionDelta = 0x5cf2cfe1;     // "posdelta"
inline constexpr uint32_t kNormalDelta = 0xcb6f3a6a;       // "normdelta"
inline constexpr uint32_t kUVDelta = 0xcb7206a1;           // "uvdelta"
inline constexpr uint32_t kColourDelta = 0xeb720693;       // "coldelta"
inline constexpr uint32_t kTargetIndices = 0xdcf2cfdc;     // "targetidx"
inline constexpr uint32_t kTangent = 0x89d92ba0;           // "tangent"
inline constexpr uint32_t kBinormal = 0x69d92b93;          // "binorm"
// Builders' intermediate ids, replaced by the deformations builder.
inline constexpr uint32_t kRawBoneWeight = 0x5c4afc5c;     // one float per position class, usage = bone
inline constexpr uint32_t kRawPositionDelta = 0x1c4afc56;  // three floats, usage = morph target
inline constexpr uint32_t kRawNormalDelta = 0x7c4dee82;    // three floats, usage = morph target
}  // namespace nGeometryElement

// How one value is stored, and the index space values belong to.
enum eGeometryFormat : uint32_t {
    kGeometryFloat1 = 0,
    kGeometryFloat2 = 1,
    kGeometryFloat3 = 2,
    kGeometryWords4 = 3,
    kGeometryPacked = 4,
};
inline constexpr uint32_t kGeometryFormatCount = 5;
enum eGeometryClassKind : uint32_t {
    kGeometryPositionClass = 0,
    kGeometrySurfaceClass = 1,
    kGeometryMaterialClass = 2,
    kGeometryPerVertex = 3,
};
inline constexpr uint32_t kGeometryClassKindCount = 4;
// The class kinds an element list keeps an index array for.
inline constexpr uint32_t kGeometryClassArrayCount = 3;
enum eGeometryPrimitive : uint32_t {
    kGeometryLineList = 0,
    kGeometryTriangleList = 2,
};

// Bytes of one value of the format; 0 for a format without meaning.
constexpr uint32_t GeometryValueSize(uint32_t format) {
    constexpr uint32_t kSizes[kGeometryFormatCount] = {4, 8, 12, 16, 4};
    return format < kGeometryFormatCount ? kSizes[format] : 0;
}

struct sGeometryElementInfo {
    uint32_t index = 0;
    uint32_t valueCount = 0;
    uint32_t id = 0;
    uint32_t usageIndex = 0;
    uint32_t format = 0;
    uint32_t classKind = 0;
};

struct sGeometryListInfo {
    uint32_t index = 0;
    uint32_t elementCount = 0;
    uint32_t vertexCount = 0;
};

struct sGeometryGroupInfo {
    uint32_t index = 0;
    uint32_t primitiveType = 0;
    uint32_t indexCount = 0;
    uint32_t elementList = 0;
    int32_t flags = 0;
    const char* name = "";  // the container's characters; valid until the group changes
    uint32_t boneCount = 0;
};

// The persisted description of one mesh ("_gmdc"): vertex elements (typed value arrays),
// element lists (vertex layouts combining them), groups (index lists with names and bone
// palettes), bone transforms, morph target names and optional triangle-tree volumes for
// intersection (one for the mesh, one per bone). Builders read and rewrite it through this
// interface; it computes nothing itself.
//
// Element, list, group and bone arguments are table positions. Positions past a table
// are ignored by changes and give empty results (zero records, empty ranges, null).
// Ranges and names handed out stay valid until the table they come from changes.
class cIGeometryDataContainer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5bafb147;

    virtual bool Read(cIKRPersistInputSerializer* serializer) = 0;
    virtual void GetClassInfo(cKRSerialClassInfo* out) = 0;
    virtual bool Write(cIKRPersistOutputSerializer* serializer) = 0;
    virtual cIKRPersistObject* GetIdentity() = 0;
    virtual cIKRPersistResource* GetPersistResource() = 0;

    // Appends an element with no values; answers its index.
    virtual uint32_t AddVertexElement(uint32_t id, uint32_t usageIndex, uint32_t format, uint32_t classKind) = 0;
    // Removes every element matching all three words, renumbers the rest and rewrites the
    // lists' element-index arrays.
    virtual void RemoveVertexElements(uint32_t id, uint32_t format, uint32_t classKind) = 0;
    virtual void SetVertexElementClassKind(uint32_t element, uint32_t classKind) = 0;
    // Replaces the values (byteCount bytes) and, when indices is not null, "elemIndices".
    virtual void SetVertexElementData(uint32_t element, uint32_t valueCount, const void* bytes, uint32_t byteCount,
                                      const uint16_t* indices, uint32_t indexCount) = 0;
    virtual void AddElementList() = 0;
    virtual void AddElementToList(uint32_t list, uint32_t element) = 0;
    virtual void SetListElement(uint32_t list, uint32_t position, uint32_t element) = 0;
    // Sets the vertex count and empties the three class index arrays.
    virtual void SetListVertexCount(uint32_t list, uint32_t vertexCount) = 0;
    virtual void SetListClassIndices(uint32_t list, uint32_t kind, const uint16_t* values, uint32_t count) = 0;
    virtual void ClearListClassIndices(uint32_t list, uint32_t kind) = 0;
    virtual void ReserveGroups(uint32_t count) = 0;
    virtual void AddGroup(uint32_t primitiveType, const char* name, uint32_t elementList, int32_t flags) = 0;
    virtual void SetGroupVertexIndices(uint32_t group, const uint16_t* values, uint32_t count) = 0;
    virtual void SetGroupVertexIndicesAndFlags(uint32_t group, const uint16_t* values, uint32_t count,
                                               int32_t flags) = 0;
    virtual void SetGroupIndices(uint32_t group, const uint16_t* values, uint32_t count, const uint16_t* bones,
                                 uint32_t boneCount) = 0;
    virtual void AddBoneTransform(const cKRRigidTransform& transform) = 0;
    virtual void AddMorphTargetNames(const char* groupName, const char* channelName) = 0;
    // Each takes a reference on the new volume and drops the old one.
    virtual void SetBoundingMesh(cIKRShapeVolume* volume) = 0;
    virtual void SetBoneBoundingMesh(uint32_t bone, cIKRShapeVolume* volume) = 0;
    virtual void ClearElementLists() = 0;
    virtual void ClearVertexElements() = 0;
    virtual void ClearGroups() = 0;

    virtual uint32_t GetVertexElementCount() = 0;
    virtual sGeometryElementInfo* GetVertexElement(sGeometryElementInfo* out, uint32_t element) = 0;
    virtual cGeometryFloatRange* GetFloatValues(cGeometryFloatRange* out, uint32_t element) = 0;
    virtual cGeometryVector2Range* GetVector2Values(cGeometryVector2Range* out, uint32_t element) = 0;
    virtual cGeometryVector3Range* GetVector3Values(cGeometryVector3Range* out, uint32_t element) = 0;
    virtual cGeometryWords4Range* GetVector4Values(cGeometryWords4Range* out, uint32_t element) = 0;
    virtual cGeometryPackedRange* GetPackedValues(cGeometryPackedRange* out, uint32_t element) = 0;
    virtual cGeometryIndexRange* GetVertexElementIndices(cGeometryIndexRange* out, uint32_t element) = 0;
    virtual uint32_t GetElementListCount() = 0;
    virtual sGeometryListInfo* GetElementList(sGeometryListInfo* out, uint32_t list) = 0;
    virtual cGeometryIndexRange* GetListElements(cGeometryIndexRange* out, uint32_t list) = 0;
    // The class index array of kind 0-2; a counting range 0 .. vertex count - 1 when that
    // array is empty or for any other kind.
    virtual cGeometryIndexRange* GetListClassIndices(cGeometryIndexRange* out, uint32_t list, uint32_t kind) = 0;
    // Kinds 0-2: the array is not empty; kind 3: the vertex count is not 0.
    virtual bool HasListClassIndices(uint32_t list, uint32_t kind) = 0;
    virtual uint32_t GetGroupCount() = 0;
    virtual sGeometryGroupInfo* GetGroup(sGeometryGroupInfo* out, uint32_t group) = 0;
    virtual cGeometryIndexRange* GetGroupVertexIndices(cGeometryIndexRange* out, uint32_t group) = 0;
    virtual cGeometryIndexRange* GetGroupBoneIndices(cGeometryIndexRange* out, uint32_t group) = 0;
    virtual uint32_t GetBoneTransformCount() = 0;
    virtual cKRRigidTransform* GetBoneTransform(cKRRigidTransform* out, uint32_t bone) = 0;
    virtual uint32_t GetMorphTargetCount() = 0;
    virtual const char* GetMorphTargetGroupName(uint32_t index) = 0;
    virtual const char* GetMorphTargetChannelName(uint32_t index) = 0;
    // No reference added.
    virtual cIKRShapeVolume* GetBoundingMesh() = 0;
    virtual cIKRShapeVolume* GetBoneBoundingMesh(uint32_t bone) = 0;
    virtual void CheckIntegrity() = 0;
    // A deep copy (bone meshes shared, the bounding mesh duplicated) answered as iid.
    virtual bool Clone(uint32_t iid, void** out) = 0;
    // Overwrites list n of target with a copy of list a.
    virtual void CopyElementListTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) = 0;
    // Appends to target a copy of group a whose element list is n.
    virtual void CopyGroupTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) = 0;
};
