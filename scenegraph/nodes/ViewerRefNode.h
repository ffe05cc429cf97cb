#pragma once
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/ViewerRefNodeBase.h"
#include "scenegraph/resources/IViewer.h"
#include "scenegraph/resources/ViewerRecord.h"

#include <vector>

class cISceneNode;

// Puts viewers into a scene (class id and header tag 0xdca76dbb): a viewer reference with
// an ordered list of viewer records (the attribute group "viewersGroup"). It keeps each
// record's projection up to date for its render target, places the eye at its world
// transform moved by the record's eye offset, and, drawn in a view of its scene, opens
// one display-list view per record, at most once per display-list frame. Records that
// have materials hold a display-list material list of their own (a clone registers its
// own). Block "cViewerRefNode" version 14 (every version read): the viewer reference
// part, the view count and the views.
class cViewerRefNode final : public cViewerRefNodeBaseT<cIViewerRefNodeStandard> {
    using Base = cViewerRefNodeBaseT<cIViewerRefNodeStandard>;

public:
    static constexpr uint32_t kCLSID = 0xdca76dbb;
    static constexpr char kClassName[] = "cViewerRefNode";
    static constexpr uint32_t kVersion = 14;
    static constexpr uint32_t kAttrViewerFOV = 0x4d40c00f;
    static constexpr uint32_t kAttrViewerNearFarClip = 0x4d40c014;
    static constexpr char kGroupName[] = "viewersGroup";

    static cIKRUnknown* Create() { return static_cast<cIViewerRefNodeStandard*>(new cViewerRefNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override;
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) override;
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override;
    // One row per view for the two viewer attributes.
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) override;
    // The view record is the display list's cKRRenderContext of the view being drawn.
    bool Render(void* viewRecord, char mode) override;

    void RenderViews() override;
    void SetViewCount(uint32_t count) override;
    void SetEyeOffset(uint32_t index, const cKRRigidTransform& offset) override;
    void SetMaterialCount(uint32_t index, uint32_t count) override;
    void SetMaterial(uint32_t index, uint32_t slot, const char* name) override;
    void SetViewport(uint32_t index, float x, float y, float width, float height) override;
    void SetWindow(uint32_t index, float x, float y, float width, float height) override;
    void SetIgnoreTargetAspect(uint32_t index, bool ignore) override;
    void SetPixelAspectRatio(uint32_t index, float ratio) override;
    void SetPerspective(uint32_t index, float fov) override;
    void SetZRange(uint32_t index, float zMin, float zMax) override;
    void SetNearFarClip(uint32_t index, float nearClip, float farClip) override;
    void SetProjectionOffset(uint32_t index, float x, float y) override;
    void SetOrthographic(uint32_t index, float left, float right, float bottom, float top, float nearClip,
                         float farClip) override;
    void SetProjectionMatrix(uint32_t index, const Matrix4f& projection) override;
    uint32_t GetViewCount() override { return uint32_t(mViews.size()); }
    const cViewerRecord* GetViewerRecord(uint32_t index) override;
    bool GetEyeTransform(cKRRigidTransform* out, uint32_t index) override;
    bool GetViewportMatrix(Matrix4f* out, uint32_t index) override;
    bool WorldToTarget(Vector3f* out, const Vector3f& world, uint32_t index) override;
    bool WorldToDevice(Vector3f* out, const Vector3f& world, uint32_t index) override;
    bool TargetToWorld(Vector3f* out, const Vector3f& target, uint32_t index) override;
    bool DeviceToWorld(Vector3f* out, const Vector3f& device, uint32_t index) override;

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return cIViewerRefNodeStandard::kIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override;
    const cKREventTypeTable& GetEventTable() override;

private:
    // Per view of an old block: the viewer it names and the eye offset the block gave.
    struct sPendingViewer {
        cKRAutoRef<cIViewer> viewer;
        bool hasEyeOffset = false;
        cKRRigidTransform eyeOffset;
    };

    cViewerRefNode() = default;
    ~cViewerRefNode() override;

    // The record at index, null past the views.
    cViewerRecord* View(uint32_t index) {
        if (!mPending.empty()) TakePendingViewers();
        return index < mViews.size() ? &mViews[index] : nullptr;
    }
    // Records of old blocks come from viewer resources that are read after the node:
    // their records are taken at the first use.
    void TakePendingViewers();
    // A record prepared for drawing after a read: computed anew, its list registered.
    void SettleReadRecord(cViewerRecord* record);
    // Marks the record's projection for recomputation.
    void Dirty(uint32_t index);
    // Reads the render-target size and, when the aspect changed, dirties every record.
    void UpdateTargetAspect();
    bool TargetSizeChanged();
    // Registers a material list of the record's material count (none for no materials),
    // freeing the one it held.
    void RegisterMaterialList(cViewerRecord* record);
    void FreeMaterialList(cViewerRecord* record);
    // projection x (the eye's inverse), optionally after the viewport matrix.
    bool WorldToClipMatrix(Matrix4f* out, uint32_t index, bool toTarget);
    // Opens, fills and draws one view per drawable record into the list.
    void DrawViews(cIDisplayList* list, cISceneNode* scene);
    cISceneNode* SceneOfParent();
    bool ReadView(cIKRPersistInputSerializer* serializer, uint32_t version, cViewerRecord* record);
    bool ReadViewerReference(cIKRPersistInputSerializer* serializer, uint32_t version, sPendingViewer* out);
    bool WriteView(cIKRPersistOutputSerializer* serializer, uint32_t index);

    std::vector<cViewerRecord> mViews;
    float mTargetAspect = 0.0f;
    uint32_t mTargetWidth = 0;
    uint32_t mTargetHeight = 0;
    float mTargetPixelAspect = 1.0f;
    std::vector<sSGAttributeGroupRow> mRows;
    std::vector<sPendingViewer> mPending;
};
