#pragma once
#include "geometry/container/GeometryTables.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>

// The geometry data container resource ("_gmdc"): the scene-graph resource whose tables
// hold one mesh for drawing and intersection (see cIGeometryDataContainer).
//
// Records come from strangers: every count is checked against the bytes left before
// anything is allocated, and the tables against each other (formats, class kinds, byte
// counts, list entries, group lists, class and vertex indices, mesh indices). A record
// that breaks a rule fails to read with its reason logged, and the container keeps what
// it held before.
class cGeometryDataContainer final : public cSGResource, public cIGeometryDataContainer {
public:
    static constexpr uint32_t kCLSID = 0xac4f8687;
    static constexpr char kClassName[] = "cGeometryDataContainer";
    static constexpr uint32_t kVersion = 4;
    // Versions below this store index arrays as int32 values.
    static constexpr uint32_t kUint16ArraysVersion = 3;
    // Versions below this store no bone palette in groups.
    static constexpr uint32_t kGroupBonesVersion = 2;
    // Versions below this store mesh indices as uint32 values.
    static constexpr uint32_t kUint16MeshIndicesVersion = 4;

    cGeometryDataContainer() = default;
    static cIKRUnknown* Create();

    // Its own id answers the container interface; the rest goes to the resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return cSGResource::GetIdentity(); }
    cIKRPersistResource* GetPersistResource() override { return cSGResource::GetPersistResource(); }
    const char* GetNameSuffix() override { return "_gmdc"; }
    const char* GetTypeCode() override { return "5gd"; }

    uint32_t AddVertexElement(uint32_t id, uint32_t usageIndex, uint32_t format, uint32_t classKind) override;
    void RemoveVertexElements(uint32_t id, uint32_t format, uint32_t classKind) override;
    void SetVertexElementClassKind(uint32_t element, uint32_t classKind) override;
    void SetVertexElementData(uint32_t element, uint32_t valueCount, const void* bytes, uint32_t byteCount,
                              const uint16_t* indices, uint32_t indexCount) override;
    void AddElementList() override;
    void AddElementToList(uint32_t list, uint32_t element) override;
    void SetListElement(uint32_t list, uint32_t position, uint32_t element) override;
    void SetListVertexCount(uint32_t list, uint32_t vertexCount) override;
    void SetListClassIndices(uint32_t list, uint32_t kind, const uint16_t* values, uint32_t count) override;
    void ClearListClassIndices(uint32_t list, uint32_t kind) override;
    void ReserveGroups(uint32_t count) override { mTables.groups.reserve(count); }
    void AddGroup(uint32_t primitiveType, const char* name, uint32_t elementList, int32_t flags) override;
    void SetGroupVertexIndices(uint32_t group, const uint16_t* values, uint32_t count) override;
    void SetGroupVertexIndicesAndFlags(uint32_t group, const uint16_t* values, uint32_t count,
                                       int32_t flags) override;
    void SetGroupIndices(uint32_t group, const uint16_t* values, uint32_t count, const uint16_t* bones,
                         uint32_t boneCount) override;
    void AddBoneTransform(const cKRRigidTransform& transform) override { mTables.bones.push_back(transform); }
    void AddMorphTargetNames(const char* groupName, const char* channelName) override;
    void SetBoundingMesh(cIKRShapeVolume* volume) override { mTables.boundingMesh = volume; }
    void SetBoneBoundingMesh(uint32_t bone, cIKRShapeVolume* volume) override;
    void ClearElementLists() override { mTables.lists.clear(); }
    void ClearVertexElements() override { mTables.elements.clear(); }
    void ClearGroups() override { mTables.groups.clear(); }

    uint32_t GetVertexElementCount() override { return uint32_t(mTables.elements.size()); }
    sGeometryElementInfo* GetVertexElement(sGeometryElementInfo* out, uint32_t element) override;
    cGeometryFloatRange* GetFloatValues(cGeometryFloatRange* out, uint32_t element) override;
    cGeometryVector2Range* GetVector2Values(cGeometryVector2Range* out, uint32_t element) override;
    cGeometryVector3Range* GetVector3Values(cGeometryVector3Range* out, uint32_t element) override;
    cGeometryWords4Range* GetVector4Values(cGeometryWords4Range* out, uint32_t element) override;
    cGeometryPackedRange* GetPackedValues(cGeometryPackedRange* out, uint32_t element) override;
    cGeometryIndexRange* GetVertexElementIndices(cGeometryIndexRange* out, uint32_t element) override;
    uint32_t GetElementListCount() override { return uint32_t(mTables.lists.size()); }
    sGeometryListInfo* GetElementList(sGeometryListInfo* out, uint32_t list) override;
    cGeometryIndexRange* GetListElements(cGeometryIndexRange* out, uint32_t list) override;
    cGeometryIndexRange* GetListClassIndices(cGeometryIndexRange* out, uint32_t list, uint32_t kind) override;
    bool HasListClassIndices(uint32_t list, uint32_t kind) override;
    uint32_t GetGroupCount() override { return uint32_t(mTables.groups.size()); }
    sGeometryGroupInfo* GetGroup(sGeometryGroupInfo* out, uint32_t group) override;
    // The resource's key group keeps its name beside the geometry groups' reader.
    using cSGResource::GetGroup;
    cGeometryIndexRange* GetGroupVertexIndices(cGeometryIndexRange* out, uint32_t group) override;
    cGeometryIndexRange* GetGroupBoneIndices(cGeometryIndexRange* out, uint32_t group) override;
    uint32_t GetBoneTransformCount() override { return uint32_t(mTables.bones.size()); }
    cKRRigidTransform* GetBoneTransform(cKRRigidTransform* out, uint32_t bone) override;
    uint32_t GetMorphTargetCount() override { return uint32_t(mTables.morphNames.size()); }
    const char* GetMorphTargetGroupName(uint32_t index) override;
    const char* GetMorphTargetChannelName(uint32_t index) override;
    cIKRShapeVolume* GetBoundingMesh() override { return mTables.boundingMesh.Get(); }
    cIKRShapeVolume* GetBoneBoundingMesh(uint32_t bone) override;
    void CheckIntegrity() override {}
    bool Clone(uint32_t iid, void** out) override;
    void CopyElementListTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) override;
    void CopyGroupTo(uint32_t a, cIGeometryDataContainer* target, uint32_t n) override;

    // The tables themselves, for this library's readers, writers and tests.
    const sGeometryTables& Tables() const { return mTables; }

private:
    ~cGeometryDataContainer() override = default;

    template <class tValue>
    cGeometryValueRange<tValue>* ValueRange(cGeometryValueRange<tValue>* out, uint32_t element);
    sGeometryElementList* List(uint32_t list) { return list < mTables.lists.size() ? &mTables.lists[list] : nullptr; }
    sGeometryGroup* Group(uint32_t group) {
        return group < mTables.groups.size() ? &mTables.groups[group] : nullptr;
    }
    // The container behind the interface when it is one of these (null otherwise).
    static cGeometryDataContainer* Own(cIGeometryDataContainer* container);

    sGeometryTables mTables;
};
