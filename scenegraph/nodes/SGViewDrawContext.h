#pragma once
#include "scenegraph/nodes/IPartitionNode.h"

class cIDisplayList;
struct cKRRenderContext;
struct cKRTransform;
struct Matrix4f;

// Fills the view fields of a display list's view record as a view opens: rectangle and
// depth range, the camera and its inverse (world into camera space), the projection and
// the matrix after it with their products, and the frustum of the projection (camera
// space). The display list's BeginView calls it; the owner, the viewer and what is read
// from them are the caller's to fill.
void SGOpenViewRecord(cKRRenderContext* view, float x, float y, float width, float height, float minZ, float maxZ,
                      const cKRTransform& camera, const Matrix4f& projection, const Matrix4f& adjustment);

// A scene's visibility walk over an open view of the display list: the nodes the walk
// finds are added to that view. Every node is accepted; the view's own viewer is the
// viewing node, which never draws itself into its view.
class cSGViewDrawContext final : public cISGDrawContext {
public:
    cSGViewDrawContext(cKRRenderContext* view, cIRenderableNode* viewer);

    const Matrix4f& GetViewProjection() override;
    bool Accepts(cIRenderableNode*) override { return true; }
    cIDisplayList* GetDisplayList() override;
    cIRenderableNode* GetViewingNode() override { return mViewer; }
    Vector3f GetEyePosition() override;
    const cKRTransform& GetViewTransform() override;
    const tKRFrustumPlanes& GetFrustumPlanes() override;

private:
    cKRRenderContext* mView;
    cIRenderableNode* mViewer;
};
