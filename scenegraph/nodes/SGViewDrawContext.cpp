/*
 * Fills a view record with the matrices and frustum of an opening view, and lets a visibility walk
 * read them back through a draw context. The context keeps pointers and computes nothing, so the
 * record must be filled before the walk and outlive the context.
 */
#include "scenegraph/nodes/SGViewDrawContext.h"

#include "math/KRFrustum.h"
#include "math/KRTransform.h"
#include "scenegraph/api/IGeometryParts.h"

void SGOpenViewRecord(cKRRenderContext* view, float x, float y, float width, float height, float minZ, float maxZ,
                      const cKRTransform& camera, const Matrix4f& projection, const Matrix4f& adjustment) {
    view->viewport = {x, y, width, height, minZ, maxZ};
    view->cameraTransform = camera;
    view->inverseCameraTransform = camera;
    view->inverseCameraTransform.Invert();
    view->projection = projection;
    view->adjustment = adjustment;
    Matrix4f toCamera;
    view->inverseCameraTransform.GetMatrix4(toCamera);
    // The products run from world to camera to clip space, with the adjustment last; globalToClip
    // must be ready before the adjusted product that reuses it.
    Matrix4f::Multiply(view->globalToClip, toCamera, projection);
    Matrix4f::Multiply(view->projectionAdjusted, projection, adjustment);
    Matrix4f::Multiply(view->globalToClipAdjusted, view->globalToClip, adjustment);
    // Taken from the projection alone, so boxes tested against these planes must first be brought
    // into camera space with GetViewTransform.
    cKRFrustum::SetFromMatrix(view->frustum, projection);
}

cSGViewDrawContext::cSGViewDrawContext(cKRRenderContext* view, cIRenderableNode* viewer)
    : mView(view), mViewer(viewer) {}

const Matrix4f& cSGViewDrawContext::GetViewProjection() { return mView->globalToClip; }

cIDisplayList* cSGViewDrawContext::GetDisplayList() { return mView->owner; }

Vector3f cSGViewDrawContext::GetEyePosition() { return mView->cameraTransform.translation; }

const cKRTransform& cSGViewDrawContext::GetViewTransform() { return mView->inverseCameraTransform; }

const tKRFrustumPlanes& cSGViewDrawContext::GetFrustumPlanes() { return mView->frustum; }
