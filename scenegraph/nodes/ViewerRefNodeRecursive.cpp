/*
 * Draws the node's scene a second time from inside a view that is being drawn, at most once per
 * display-list frame. Render starts from the parent view's projection and rectangle, picks an eye
 * (the node's own, or the parent's mirrored in the target's clip plane), may narrow both
 * projection and rectangle to the target's box, then opens a view, lets the scene fill it and
 * draws it with the node's materials. The node also owns one display-list material list, held as
 * an id and a count, where a zero count means none is held. Setters, copying and reading keep that
 * list in step with the material handles.
 */
#include "scenegraph/nodes/ViewerRefNodeRecursive.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ISceneNode.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/resources/ViewerMaterials.h"
#include "scenegraph/drawing/SGProjectedBox.h"

#include <algorithm>
#include <cmath>

namespace {

// A view smaller than a pixel either way is not drawn.
constexpr float kRecursiveViewerMinPixels = 1.0f;

// The application's "reflectionWithExtraViewer"; true when missing.
bool RecursiveViewerReflects() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    AnyBoolean reflect(true);
    if (properties) properties->GetPropertyValue(cViewerRefNodeRecursive::kReflectionProperty, reflect);
    return reflect.Get();
}

// A target-relative rectangle by its corners.
struct sRecursiveViewerRect {
    // Fractions of the target's width and height with y growing downward, so the whole target is
    // 0, 0, 1, 1.
    float x0, y0, x1, y1;
};

}  // namespace

// Clear values are not part of what a copy takes over, so a clone starts with the ones set here. A
// read replaces them only when the block stored its own.
cViewerRefNodeRecursive::cViewerRefNodeRecursive() {
    sSGClearParameters clear;
    clear.flags = 0;
    clear.a = 1.0f;
    clear.depth = 1.0f;
    SetClearParameters(clear);
}

cViewerRefNodeRecursive::~cViewerRefNodeRecursive() { FreeMaterialList(); }

bool cViewerRefNodeRecursive::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIViewerRefNodeRecursive::kIID) return KRAnswerInterface<cIViewerRefNodeRecursive>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cViewerRefNodeRecursive::IsSupportedInterface(uint32_t iid) {
    return iid == cIViewerRefNodeRecursive::kIID || Base::IsSupportedInterface(iid);
}

bool cViewerRefNodeRecursive::Accept(cISGNodeVisitor* visitor) {
    return visitor && visitor->VisitViewerRefNodeBase(this);
}

// ---- materials ----------------------------------------------------------------------------

void cViewerRefNodeRecursive::FreeMaterialList() {
    // The id means nothing while the count is zero, so the count alone decides whether there is a
    // list to free. Both are reset even when the display list is gone, which makes a second call
    // harmless.
    if (mRegisteredCount == 0) return;
    if (cIDisplayList* list = GetSGDisplayList()) list->FreeMaterialList(mMaterialListId, mRegisteredCount);
    mMaterialListId = 0;
    mRegisteredCount = 0;
}

// Trades the held list for a new one sized to the handles. With no handles or no display list the
// node ends up holding none.
void cViewerRefNodeRecursive::RegisterMaterialList() {
    FreeMaterialList();
    cIDisplayList* list = GetSGDisplayList();
    if (!list || mMaterials.empty()) return;
    mMaterialListId = list->ReallocateMaterialList(0, 0, uint32_t(mMaterials.size()));
    mRegisteredCount = uint32_t(mMaterials.size());
}

void cViewerRefNodeRecursive::SetMaterialCount(uint32_t count) {
    if (cIDisplayList* list = GetSGDisplayList()) {
        // Resizes the held list from its old id and count. The returned id may differ, so it
        // replaces the old one.
        mMaterialListId = list->ReallocateMaterialList(mMaterialListId, mRegisteredCount, count);
        mRegisteredCount = count;
    }
    mMaterials.resize(count);
}

void cViewerRefNodeRecursive::SetMaterial(uint32_t slot, const char* name) {
    // This slot would need a count of slot + 1, which does not fit in 32 bits.
    if (slot == UINT32_MAX) return;
    // The list grows with the handles, so the display list never gets more handles than
    // the list has slots.
    if (slot >= mMaterials.size()) {
        // Slots skipped over get empty handles: setting slot 3 on a node with one material leaves
        // four handles, with 1 and 2 empty.
        mMaterials.resize(size_t(slot) + 1);
        RegisterMaterialList();
    }
    mMaterials[slot] = name ? cSGMaterialHandle(name) : cSGMaterialHandle();
}

// ---- the extra view's matrices ------------------------------------------------------------

Matrix4f cViewerRefNodeRecursive::FullTargetViewport(uint32_t width, uint32_t height) {
    // Maps device coordinates to pixels and leaves z alone. For 640 x 480, x from -1 to 1 becomes
    // 0 to 640, and y from 1 down to -1 becomes 0 to 480, since pixel rows count from the top.
    Matrix4f m = Matrix4f::Identity();
    m.At(0, 0) = float(width) / 2.0f;
    m.At(0, 3) = float(width) / 2.0f;
    m.At(1, 1) = -float(height) / 2.0f;
    m.At(1, 3) = float(height) / 2.0f;
    return m;
}

// World to mirrored eye: the plane is brought into eye space, and the mirror there is applied
// after worldToEye.
cKRTransform cViewerRefNodeRecursive::Reflection(const cKRTransform& worldToEye, const Planef& worldPlane) {
    Planef plane;
    worldToEye.TransformPlane(plane, worldPlane);
    const float n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
    cKRTransform mirror;
    mirror.flags = cKRTransform::kAll;
    // Builds I - 2nn^T, which with the translation below mirrors points in n.p + d = 0. It needs a
    // unit normal. For normal (0, 1, 0) and d = -3, y becomes 6 - y: 1 goes to 5, and 3, on the
    // plane, stays.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            mirror.matrix.At(row, column) = (row == column ? 1.0f : 0.0f) - 2.0f * n[row] * n[column];
    mirror.translation = plane.normal * (-2.0f * plane.d);
    // A left-right flip in eye space keeps the result a rotation.
    for (int column = 0; column < 3; ++column) mirror.matrix.At(0, column) = -mirror.matrix.At(0, column);
    mirror.translation.x = -mirror.translation.x;
    cKRTransform result = worldToEye;
    result.Compose(mirror);
    result.flags = cKRTransform::kTranslated | cKRTransform::kRotated;
    return result;
}

// Replaces the projection's depth row so that points on the plane get depth zero, leaving x, y and
// w as they were.
Matrix4f cViewerRefNodeRecursive::ObliqueClip(const Matrix4f& projection, const cKRTransform& worldToEye,
                                              const Planef& worldPlane) {
    Planef eyePlane;
    worldToEye.TransformPlane(eyePlane, worldPlane);
    const float plane[4] = {eyePlane.normal.x, eyePlane.normal.y, eyePlane.normal.z, eyePlane.d};
    Matrix4f inverse;
    Matrix4f::Invert(inverse, projection);
    // Planes transform by the inverse transpose, hence At(j, i): c is the plane in clip space.
    float c[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) c[i] += inverse.At(j, i) * plane[j];
    // c[3] is the plane's value at clip point (0, 0, 0, 1). Near zero the plane passes through
    // that point and gives no usable side, so the projection stays uncut.
    if (std::fabs(c[3]) <= kEdgeOnPlane) return projection;
    // Fixes the sign whichever way the plane faces: the point (0, 0, 0, 1) always ends with
    // negative depth.
    if (c[3] > 0.0f)
        for (float& value : c) value = -value;
    Matrix4f clip = Matrix4f::Identity();
    for (int column = 0; column < 4; ++column) clip.At(2, column) = c[column];
    Matrix4f result;
    // Multiply applies its second argument first, so the new depth row works on the projection's
    // output.
    Matrix4f::Multiply(result, projection, clip);
    return result;
}

// ---- drawing ------------------------------------------------------------------------------

cISceneNode* cViewerRefNodeRecursive::SceneOfParent() {
    cICompositionTreeNode* parent = GetParent();
    cICompositionTreeNode* scene = parent ? parent->GetScene() : nullptr;
    return dynamic_cast<cISceneNode*>(scene);
}

bool cViewerRefNodeRecursive::Render(void* viewRecord, char) {
    auto* parent = static_cast<cKRRenderContext*>(viewRecord);
    cIDisplayList* list = parent ? parent->owner : nullptr;
    if (!list) return false;
    const uint32_t flags = GetTargetFlags();
    if ((flags & kReflect) && !RecursiveViewerReflects()) return false;
    const uint32_t frame = list->GetFrameNumber();
    // The frame is recorded before the scene is queried, because that query can reach this node
    // again; the nested call then stops here instead of recursing. A later early return still uses
    // up the frame.
    if (frame == GetLastDrawnFrame()) return false;
    SetLastDrawnFrame(frame);

    sSGTargetSize size;
    GetTargetSize(&size);
    const cKRRenderContext::sViewport& pv = parent->viewport;
    sRecursiveViewerRect rect{pv.x, pv.y, pv.x + pv.width, pv.y + pv.height};
    Matrix4f projection = parent->projection;
    Matrix4f viewport = FullTargetViewport(size.width, size.height);
    cKRTransform eye = SGTransformOf(CachedWorld());

    cIBoundedNode* target = GetTarget();
    // Without a finite target the reflect and narrow flags have no effect: the view keeps the
    // node's own eye and the parent's rectangle.
    if (target && !target->IsInfinite()) {
        cKRRigidTransform targetWorld;
        target->GetWorldRigidTransform(&targetWorld);
        cKRTransform toEye;
        if (flags & kReflect) {
            // The clip plane is kept in the target's space and is moved to world space here.
            Planef plane = GetClipPlane();
            targetWorld.TransformPlane(plane);
            toEye = Reflection(parent->inverseCameraTransform, plane);
            projection = ObliqueClip(projection, toEye, plane);
            // BeginView takes the eye's placement in the world, the inverse of toEye.
            eye = toEye;
            eye.Invert();
        } else {
            toEye = eye;
            toEye.Invert();
        }
        if (flags & kNarrow) {
            cKRTransform targetToEye = SGTransformOf(targetWorld);
            targetToEye.Compose(toEye);
            Matrix4f placed, clip;
            targetToEye.GetMatrix4(placed);
            Matrix4f::Multiply(clip, placed, projection);
            // The clip matrix starts from the target's own space, so the box is asked for in that
            // space too.
            cKRRigidTransform fromWorld = targetWorld;
            fromWorld.Invert();
            cKRBoundingBox box;
            target->GetWorldBox(&box, SGTransformOf(fromWorld));
            Vector3f low, high;
            GetProjectedBoxExtents(&low, &high, box, clip);
            const float x0 = std::max(low.x, -1.0f), y0 = std::max(low.y, -1.0f);
            const float x1 = std::min(high.x, 1.0f), y1 = std::min(high.y, 1.0f);
            // A target wholly off the device range shows nothing.
            if (!(x1 > x0) || !(y1 > y0)) return false;
            // Stretches the visible part of the box over the whole device range. For x0 = 0 and x1
            // = 0.5 the scale is 4 and the offset -1, so 0 goes to -1 and 0.5 to 1. The check
            // above keeps the divisors above zero.
            Matrix4f s = Matrix4f::Identity();
            s.At(0, 0) = 2.0f / (x1 - x0);
            s.At(0, 3) = (-x1 - x0) / (x1 - x0);
            s.At(1, 1) = 2.0f / (y1 - y0);
            s.At(1, 3) = (-y1 - y0) / (y1 - y0);
            projection.MultiplyInPlace(s);
            // Undoes that stretch ahead of the viewport matrix, so pixel positions match the
            // unnarrowed view: with the same numbers, -1 goes back to 0 and 1 to 0.5.
            Matrix4f g = Matrix4f::Identity();
            g.At(0, 0) = (x1 - x0) / 2.0f;
            g.At(0, 3) = (x1 + x0) / 2.0f;
            g.At(1, 1) = (y1 - y0) / 2.0f;
            g.At(1, 3) = (y1 + y0) / 2.0f;
            Matrix4f narrowed;
            Matrix4f::Multiply(narrowed, g, viewport);
            viewport = narrowed;
            // Device range to target fractions, with y turned over: 0 to 0.5 on both axes gives x
            // 0.5 to 0.75 and y 0.25 to 0.5.
            rect = {(x0 + 1.0f) / 2.0f, 0.5f - y1 / 2.0f, (x1 + 1.0f) / 2.0f, 0.5f - y0 / 2.0f};
        }
    }
    // A target of zero size also ends here.
    if ((rect.x1 - rect.x0) * float(size.width) < kRecursiveViewerMinPixels ||
        (rect.y1 - rect.y0) * float(size.height) < kRecursiveViewerMinPixels)
        return false;
    // A node outside any scene has nothing to show.
    cISceneNode* scene = SceneOfParent();
    if (!scene) return false;
    // The scene is looked up first, so no view is opened that could not be filled and drawn.
    cKRRenderContext* view = list->BeginView(this, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0, pv.minZ,
                                             pv.maxZ, eye, projection, viewport);
    if (!view) return false;
    cSGViewDrawContext context(view, this);
    scene->QueryVisible(&context);
    const uint32_t count = uint32_t(mMaterials.size());
    list->DrawView(count, count ? mMaterials.data() : nullptr, mMaterialListId);
    return true;
}

// ---- copies and the block -----------------------------------------------------------------

cICompositionTreeNode* cViewerRefNodeRecursive::NewOfClass() {
    cICompositionTreeNode* node = new cViewerRefNodeRecursive;
    node->AddRef();
    return node;
}

void cViewerRefNodeRecursive::CopyPartsInto(cICompositionTreeNode* target) {
    Base::CopyPartsInto(target);
    auto* node = dynamic_cast<cViewerRefNodeRecursive*>(target);
    if (!node) return;
    node->mMaterials = mMaterials;
    // The copy gets a list of its own; sharing the id would have both nodes free the same list.
    node->RegisterMaterialList();
}

void cViewerRefNodeRecursive::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cViewerRefNodeRecursive::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadViewerRefPart(serializer)) return false;
    // Read into a local, so a failure here keeps the old handles and their list, though the viewer
    // reference part has already been applied.
    std::vector<cSGMaterialHandle> materials;
    if (!SGReadViewerMaterials(serializer, &materials, "recursive viewer reference node")) return false;
    mMaterials = std::move(materials);
    RegisterMaterialList();
    return true;
}

bool cViewerRefNodeRecursive::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // The order has to match Read: class header, viewer reference part, materials.
    return serializer->WriteClassHeader(header) && WriteViewerRefPart(serializer) &&
           SGWriteViewerMaterials(serializer, mMaterials);
}
