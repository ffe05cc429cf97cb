#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/RenderableNode.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Places shapes in a scene (class id and header tag 0x65245517) and draws them every frame
// with its own state: the weights of its shapes' morph targets (matched by name when the
// shapes change), a parameter block (the bone transforms of the skeleton it sits in and
// the values of its shapes' material parameters), a shape colour and a flags word. Its box
// follows the shapes' bone boxes. Block "cShapeRefNode" version 21: the renderable part,
// the shapes as references, the flags, the weights with their names, the material data
// and the colour.
class cShapeRefNode final : public cRenderableNodeT<cIRenderableNode>, public cIShapeRefNode {
    using Base = cRenderableNodeT<cIRenderableNode>;

public:
    static constexpr uint32_t kCLSID = 0x65245517;
    static constexpr char kClassName[] = "cShapeRefNode";
    static constexpr uint32_t kVersion = 21;
    static constexpr uint32_t kFirstVersionWithColor = 20;
    static constexpr uint32_t kFirstVersionWithMorphNames = 21;
    // Flags: the bones left their rest arrangement; some weight matters; infinite bounds.
    static constexpr uint16_t kFlagBonesMoved = 0x10;
    static constexpr uint16_t kFlagMorphing = 0x20;
    static constexpr uint16_t kFlagInfinite = 0x100;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr uint8_t kRetestFrames = 10;
    static constexpr float kNegligibleWeight = 0.001f;
    // The largest change of a material float that counts as none (bits 0x2F03126F).
    static constexpr float kFloatTolerance = 1.1920929e-10f;
    // The view mode that skips culling.
    static constexpr char kModeNoCull = '?';

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override;
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override;
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) override;
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override;
    // Rows of sSGAttributeGroupRow, valid until the next call.
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) override;

    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones, uint32_t count) override;
    bool IsInfinite() override { return (mFlags & kFlagInfinite) != 0; }
    // Visitors see the node as a shape reference node, not as any renderable node.
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitShapeRefNode(this); }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override;
    void GetWorldBox(cKRBoundingBox* out) override;
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override;
    bool IntersectsQuery(cIKRIntersectionVolume* query) override;
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override;
    // The view context is a visibility walk's cISGDrawContext; true when handed over.
    bool AddToView(void* viewContext, char mode) override;
    // The view record is the display list's cKRRenderContext (its owner the display list
    // the shapes hand their parts to); true when some shape was submitted.
    bool Render(void* viewRecord, char mode) override;
    uint8_t GetRenderByte() override { return 0; }

    void GetShapes(std::vector<cIKRUnknown*>* out) override;
    // The shape operations take any unknown and use its cIShape; others are ignored.
    void AddShape(cIKRUnknown* shape) override;
    bool RemoveShape(cIKRUnknown* shape) override;
    bool HasShape(cIKRUnknown* shape) override;
    uint32_t GetShapeCount() override { return uint32_t(mShapes.size()); }
    bool HasGeometry() override;
    // The same for a shape at hand (a cShape converts to cIShape alone).
    void AddShape(cIShape* shape);
    bool RemoveShape(cIShape* shape);
    bool HasShape(cIShape* shape);
    void SetFlags(uint16_t flags) { mFlags = flags; }
    uint16_t GetFlags() override { return mFlags; }
    uint32_t GetShapeColor() const { return mColor; }

    // What tests and the benchmark read.
    uint32_t GetMorphCount() const { return mMorphCount; }
    const std::vector<cSGNameHandle>& GetMorphNames() const { return mMorphNames; }
    const std::vector<float>& GetMorphWeights() const { return mMorphWeights; }
    bool HasParameterBlock() const { return mBlock != nullptr; }
    // The bone table (empty without a block or bones).
    const std::vector<cKRRigidTransform>& GetBones() const;
    uint32_t GetMaterialDataSize() const;
    const Vector3f& GetBoxHalfExtents() const { return mHalfExtents; }

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return kSGShapeRefNodeIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override;
    const cKREventTypeTable& GetEventTable() override;

private:
    // The bones, the material data and the pointers into it. Pointer tables hold one
    // pointer per entry; the bone table is a plain array of rigid transforms.
    struct sParameterBlock {
        std::vector<cKRRigidTransform> bones;
        std::vector<uint8_t> materialData;
        std::vector<sSGPartData> partTable;             // one per part of all shapes
        std::array<std::vector<float*>, 4> rows;        // by float count - 1
    };
    struct sShapeSlot {
        int32_t handle = 0;
        uint32_t partCount = 0;
    };
    using tRow = std::pair<std::string, std::string>;

    cShapeRefNode();
    ~cShapeRefNode() override;

    static cKRAutoRef<cIShape> QueryShape(cIKRUnknown* unknown);
    void TellSubordinates(uint32_t kind);
    void RefreshShapeSlots();
    void RebuildMorphWeights();
    void RebuildParameterBlock();
    void FillBoneTable(std::vector<cKRRigidTransform>* bones);
    void UpdateMorphFlag();
    // The morph names the shapes give now, in shape order.
    std::vector<cSGNameHandle> LiveMorphNames();
    bool CompareWithRest();
    static cKRBoundingBox EmptyBox();

    std::vector<cKRAutoRef<cIShape>> mShapes;
    std::vector<sShapeSlot> mSlots;
    Vector3f mHalfExtents{0, 0, 0};
    Vector3f mCentre{0, 0, 0};
    uint16_t mFlags = 0;
    uint8_t mCountdown = kRetestFrames;
    // Not 8-bit: a count past 255 targets would wrap and lose weights on write.
    uint32_t mMorphCount = 0;
    std::vector<cSGNameHandle> mMorphNames;
    std::vector<float> mMorphWeights;
    std::unique_ptr<sParameterBlock> mBlock;
    uint32_t mColor = kWhite;
    // The names of the attribute rows, and the rows handed out, which point into them.
    std::vector<tRow> mRowNames;
    std::vector<sSGAttributeGroupRow> mRows;
};
