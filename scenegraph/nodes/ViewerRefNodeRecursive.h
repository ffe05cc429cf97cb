#pragma once
#include "math/KRTransform.h"
#include "scenegraph/nodes/IViewerRefNodeRecursive.h"
#include "scenegraph/nodes/ViewerRefNodeBase.h"

#include <vector>

class cISceneNode;

// The recursive viewer reference node (class id and header tag 0x0c152b8e): no records
// of its own; drawn in a view of its scene, it opens one extra view derived from that
// view, at most once per display-list frame. With target flag 1 the view is the parent
// view reflected in the target's clip plane, its near plane replaced by the mirror plane
// (oblique clipping), unless the application's "reflectionWithExtraViewer" is false;
// with flag 2 it is narrowed to the target's rectangle on the render target. Nothing is
// cleared before the extra view. Its materials hold a display-list material list of
// their count (a clone registers its own). Block "cViewerRefNodeRecursive" version 1:
// the viewer reference part and the materials.
class cViewerRefNodeRecursive final : public cViewerRefNodeBaseT<cIViewerRefNodeRecursive> {
    using Base = cViewerRefNodeBaseT<cIViewerRefNodeRecursive>;

public:
    static constexpr uint32_t kCLSID = 0x0c152b8e;
    static constexpr char kClassName[] = "cViewerRefNodeRecursive";
    static constexpr uint32_t kVersion = 1;
    static constexpr char kReflectionProperty[] = "reflectionWithExtraViewer";
    // A clip plane this close to edge-on to the reflected eye leaves the projection as it is.
    static constexpr float kEdgeOnPlane = 1.1920929e-10f;

    static cIKRUnknown* Create() { return static_cast<cIViewerRefNodeRecursive*>(new cViewerRefNodeRecursive); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;
    // The view record is the display list's cKRRenderContext of the view being drawn.
    bool Render(void* viewRecord, char mode) override;

    void SetMaterialCount(uint32_t count) override;
    void SetMaterial(uint32_t slot, const char* name) override;
    const std::vector<cSGMaterialHandle>& GetMaterials() const { return mMaterials; }
    int32_t GetMaterialListId() const { return mMaterialListId; }
    uint32_t GetRegisteredMaterialCount() const { return mRegisteredCount; }

    // The parent view's world-to-eye transform reflected in the world plane, with its x
    // axis flipped so that it stays a rotation: world to the reflected eye.
    static cKRTransform Reflection(const cKRTransform& worldToEye, const Planef& worldPlane);
    // The projection whose depth row is the world plane in the reflected eye's space.
    static Matrix4f ObliqueClip(const Matrix4f& projection, const cKRTransform& worldToEye, const Planef& worldPlane);
    // Device coordinates of the whole target to its pixels, depth unchanged.
    static Matrix4f FullTargetViewport(uint32_t width, uint32_t height);

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return cIViewerRefNodeRecursive::kIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override;

private:
    cViewerRefNodeRecursive();
    ~cViewerRefNodeRecursive() override;

    // Frees the registered list and registers one of the handle count.
    void RegisterMaterialList();
    void FreeMaterialList();
    cISceneNode* SceneOfParent();

    std::vector<cSGMaterialHandle> mMaterials;
    int32_t mMaterialListId = 0;
    uint32_t mRegisteredCount = 0;
};
