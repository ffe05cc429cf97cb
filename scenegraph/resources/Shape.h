#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KREventTypeTable.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ReferentNode.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/IShape.h"

#include <cstdint>
#include <map>
#include <vector>

// The event table of shapes: the tree messages, the geometry and binding messages.
const cKREventTypeTable& SGShapeEventTable();

// The shape resource ("_shpe", type and class id 0xfc6eb1f7): a scene-graph resource and a
// referent node in one object with one reference count (the node's). It keeps at run time
// only the level of detail the system prefers; the names under which the other levels
// load are remembered, so a change of preference loads them again.
//
// Persisted block "cShape" version 8 (any version read): the resource part, the referent
// part, the level list, the levels (by resource name or by reference) and the bindings.
class cShape : public cReferentNodeT<cIShape>, public cSGResource {
    using Referent = cReferentNodeT<cIShape>;

public:
    static constexpr uint32_t kCLSID = 0xfc6eb1f7;
    static constexpr char kClassName[] = "cShape";
    static constexpr uint32_t kVersion = 8;
    static constexpr char kNameSuffix[] = "_shpe";
    static constexpr char kTypeCode[] = "5sh";
    // The geometry node type its levels load as.
    static constexpr uint32_t kGeometryType = 0x7ba3838c;
    // The level list a shape read without one gets.
    static constexpr int32_t kDefaultLevel = 15;
    // Level-list values above this derive no level names.
    static constexpr int32_t kHighestDerivedLevel = 30;
    static constexpr char kPreferredLevelProperty[] = "systemSpecifiedPreferredLOD";

    cShape() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Referent::AddRef(); }
    uint32_t Release() override { return Referent::Release(); }
    uint32_t GetRefCount() override { return Referent::GetRefCount(); }
    bool IsSupportedInterface(uint32_t iid) override;
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    // The resource name when the shape has one, else the node name.
    const char* GetName() override;
    using Referent::SetName;
    using cSGResource::SetName;
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetIdentity() override { return static_cast<cISGResource*>(this); }
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return kNameSuffix; }
    const char* GetTypeCode() override { return kTypeCode; }

    void AddUser(cICompositionTreeNode* node) override { Referent::AddUser(node); }
    void RemoveUser(cICompositionTreeNode* node) override { Referent::RemoveUser(node); }
    uint32_t GetUserCount() override { return uint32_t(Referent::GetUsers().size()); }
    cISGResource* GetShapeResource() override { return this; }

    void SetMaterialBinding(const char* materialName, const char* partName) override;
    void SetMaterialForAllParts(const char* materialName) override;
    void AddMaskName(const char* name, const char* partName) override;
    void AddMaskBits(uint32_t bits, const char* partName) override;
    void RemoveMaskName(const char* name, const char* partName) override;
    void RemoveMaskBits(uint32_t bits, const char* partName) override;
    void SetBindingValue(uint32_t value, const char* partName) override;
    void AddGeometry(cIGeometryNode* node, int32_t level) override;
    void RemoveLevel(int32_t level) override;
    void LoadAllLevels() override;
    void ApplyPreferredLevel() override;
    void RefreshMaterials(const char* partName) override;
    void Submit(uint32_t flags, const sSGPartData** partData, const float** weights, const cKRRigidTransform* bones,
                cKRRenderContext* context, int32_t handle) override;
    cIGeometryNode* GetGeometry(int32_t level) override;
    cIGeometryNode* GetFirstGeometry() override;
    void SetLevelList(uint32_t count, const int32_t* levels) override;
    const std::vector<int32_t>& GetLevelList() override { return mLevelList; }
    void GetRenderSummary(sShapeRenderSummary* out) override;
    const char* GetBoundMaterialName(const char* partName) override;
    void EnumerateBindings(std::vector<sShapeBinding>* out, const char* partName) override;
    cSGNameHandle GetPendingName(int32_t level) override;
    uint32_t GetPendingNameCount() override { return uint32_t(mPending.size()); }
    uint32_t GetLevels(std::vector<int32_t>* out) override;
    int32_t GetCurrentLevel() override;
    bool GetMorphTargetNames(uint32_t index, const char** group, const char** channel) override;
    void ExtendBoundTransformed(cKRBoundingBox* bound, const cKRRigidTransform& transform, uint32_t count,
                                const cKRRigidTransform* transforms) override;
    void ExtendBound(cKRBoundingBox* bound) override;

    // The level the system prefers: the application property, else the active LOD
    // manager's level, else 0.
    static int32_t SystemPreferredLevel();

protected:
    ~cShape() override;
    const cKREventTypeTable& GetEventTable() override { return SGShapeEventTable(); }

private:
    struct sLevel {
        int32_t level = 0;
        cKRAutoRef<cIGeometryNode> geometry;
        std::vector<cSGMaterialHandle> partMaterials;
        std::vector<sShapePartFlags> partFlags;  // empty unless some part has a mask or value
    };
    struct sBinding {
        cSGNameHandle partName;
        cSGMaterialHandle material;
        uint32_t mask = 0;
        uint32_t value = 0;
    };
    struct sPendingName {
        cSGNameHandle name;
        int32_t level = 0;
    };

    sLevel* FindLevel(int32_t level);
    // The binding of the part name, made when absent (null for a null or empty name).
    sBinding* BindingOf(const char* partName, bool create);
    sBinding* BindingOf(const cSGNameHandle& partName);
    void BindMaterial(const char* materialName, const char* partName);
    void TellBindingsChanged(uint32_t word);
    void TellSubordinates(uint32_t kind);
    void TellConnection(cIGeometryNode* node, uint32_t kind);
    void RebuildPartMaterials();
    // SelectLevel over the present levels (at least one).
    const sLevel& SelectLevel(int32_t requested) const;
    int32_t EnsureLevelLoaded(int32_t requested);
    void ReduceToLevel(int32_t level);
    void DeriveLevelNames(const char* baseName, uint32_t group);
    static cKRAutoRef<cIGeometryNode> LoadGeometry(const cSGNameHandle& name);
    void SortPendingNames();

    // Read's steps.
    bool ReadLevelList(cIKRPersistInputSerializer* serializer, uint32_t version);
    bool ReadLevels(cIKRPersistInputSerializer* serializer, uint32_t version);
    bool ReadBindings(cIKRPersistInputSerializer* serializer);
    bool WriteLevel(cIKRPersistOutputSerializer* serializer, const sLevel& level);
    bool WriteBinding(cIKRPersistOutputSerializer* serializer, const sBinding& binding);

    std::vector<sLevel> mLevels;                 // ascending by level
    std::map<int32_t, sBinding> mBindings;       // by the part name's index
    sShapeSummary mSummary;
    std::vector<int32_t> mLevelList;
    std::vector<sPendingName> mPending;
};
