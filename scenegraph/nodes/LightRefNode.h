#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/nodes/RenderableNode.h"

#include <string>

class cIStandardLight;

// The row of a light attribute (GetAttributeGroupRange): the group it is listed under
// and the attribute's name.
using sSGLightAttributeRow = sSGAttributeRow;

// Places a light in a scene (class id and header tag 0x253d2018). The node is a user of
// its light; the first write of one of the seven light attributes gives it an override
// copy (a clone of the light) that it shows from then on, until the light itself changes
// or another light arrives. Its bounds are the shown light's volume under the world
// transform, widened on every side by the application's "lightBoundsInflate"; a light
// without a volume makes the node infinite. Every view it is in, it culls that box
// against the view's frustum and hands the shown light with its placing to the display
// list. Block "cLightRefNode" version 10: the renderable part, the light as a reference,
// the flag byte, whether there is no override copy, and the copy embedded.
class cLightRefNode final : public cRenderableNodeT<cILightRefNode> {
    using Base = cRenderableNodeT<cILightRefNode>;

public:
    static constexpr uint32_t kCLSID = 0x253d2018;
    static constexpr char kClassName[] = "cLightRefNode";
    static constexpr uint32_t kVersion = 10;
    // Before this version the light came after a presence count.
    static constexpr uint32_t kFirstVersionWithPlainReference = 10;
    static constexpr char kInflateProperty[] = "lightBoundsInflate";
    static constexpr char kDefaultGroup[] = "lightsGroup";

    static cIKRUnknown* Create() { return static_cast<cILightRefNode*>(new cLightRefNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override;
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) override;
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override;
    // One row (sSGLightAttributeRow) for a light attribute when the node has a light.
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) override;

    bool IsInfinite() override;
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override;
    void GetWorldBox(cKRBoundingBox* out) override;
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override;
    bool IntersectsQuery(cIKRIntersectionVolume* query) override;
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override;
    // The view context is a visibility walk's cISGDrawContext.
    bool AddToView(void* viewContext, char mode) override;
    // The view record is the display list's cISGViewRecord; true when the light was
    // handed over, false when culled or without a light.
    bool Render(void* viewRecord, char mode) override;
    uint8_t GetRenderByte() override { return mFlagByte; }

    void SetFlagByte(uint8_t value) override { mFlagByte = value; }
    void ResetOverride() override;
    void SetLight(cILight* light) override;
    const cILight* GetLight() const override { return mLight.Get(); }
    cILight* GetLight() override { return mLight.Get(); }
    cILight* GetOverride() override { return mOverride.Get(); }
    void SetLightIndex(int32_t index) override { mLightIndex = index; }
    int32_t GetLightIndex() override { return mLightIndex; }
    float GetBoundsInflation() const { return mInflation; }

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return cILightRefNode::kIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override;
    const cKREventTypeTable& GetEventTable() override;

private:
    cLightRefNode();
    ~cLightRefNode() override;

    // The override copy when there is one, else the light.
    cILight* Shown() { return mOverride ? mOverride.Get() : mLight.Get(); }
    cIKRShapeVolume* ShownVolume();
    // Replaces the override copy, when there is one, by a fresh clone of the light.
    void RefreshOverride();
    void TellSubordinates(uint32_t kind);
    void TellAttributesChanged();
    // Applies a light attribute to the override copy's standard interface; false for an
    // id that is none of them or a value of another kind.
    static bool ApplyAttribute(cIStandardLight* light, uint32_t attributeId, const cKRTypedValue& value);

    cKRAutoRef<cILight> mLight;
    cKRAutoRef<cILight> mOverride;
    int32_t mLightIndex = -1;
    uint8_t mFlagByte = 0;
    float mInflation = 0.0f;
    sSGLightAttributeRow mRow;
};
