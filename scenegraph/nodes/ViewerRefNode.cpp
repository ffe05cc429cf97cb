/*
 * Keeps a list of view records, derives their projections from the size of the render target,
 * draws the parent's scene through each view and converts points between world, device and target
 * space. Setters that affect a computed projection mark the record dirty; GetViewerRecord checks
 * the target size and works out a dirty projection, so code that needs the matrix must go through
 * it. Records own material lists in the display list, which have to be freed before a record is
 * dropped. Older persisted blocks refer to viewers, which wait in mPending until
 * TakePendingViewers turns them into records.
 */
#include "scenegraph/nodes/ViewerRefNode.h"

#include "framework/log/BQDebugMessage.h"
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ISceneNode.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/resources/IViewer.h"
#include "scenegraph/resources/ViewerMaterials.h"

#include <cmath>
#include <cstring>

namespace {

// Versions of the block: records of their own from 12, the matrix only for explicit
// projections from 13, the target-aspect flag from 14; before 12 a viewer resource per
// record, from 10 followed by an eye offset (10: a 3 x 3 rotation, 11: a quaternion).
constexpr uint32_t kViewerRefOwnRecordsVersion = 12;
constexpr uint32_t kViewerRefExplicitOnlyVersion = 13;
constexpr uint32_t kViewerRefAspectFlagVersion = 14;
constexpr uint32_t kViewerRefEyeOffsetVersion = 10;
constexpr uint32_t kViewerRefQuaternionVersion = 11;
constexpr uint32_t kViewerRefSettingFloats = 20;
constexpr uint32_t kViewerRefMatrixFloats = 16;
constexpr uint32_t kViewerRefRotationFloats = 9;
// The fewest bytes a view entry takes: its own record (type, 27 floats, material count),
// or a reference word.
constexpr uint64_t kViewerRefMinOwnRecordBytes = 4 + (kViewerRefSettingFloats + 7) * 4 + 4;
// An own record comes to 4 + 27 * 4 + 4 = 116 bytes. Both figures are lower bounds: the aspect
// flag, a matrix, the materials themselves or a reference's eye offset come on top.
constexpr uint64_t kViewerRefMinReferenceBytes = 4;
// A view smaller than a pixel either way is not drawn.
constexpr float kViewerRefMinPixels = 1.0f;

// The viewer attributes, listed with count 0: FindAttributeInfo reports the view count.
constexpr cKRAttributeInfo kViewerRefInfoFOV =
    nSGDescriptions::Attribute(cViewerRefNode::kAttrViewerFOV, "ViewerFOV", 1, kKRTypedFloat1);
constexpr cKRAttributeInfo kViewerRefInfoNearFar =
    nSGDescriptions::Attribute(cViewerRefNode::kAttrViewerNearFarClip, "ViewerNearFarClip", 1, kKRTypedFloat2);

bool ViewerRefIsViewerAttribute(uint32_t id) {
    return id == cViewerRefNode::kAttrViewerFOV || id == cViewerRefNode::kAttrViewerNearFarClip;
}

// Meant for ids that passed ViewerRefIsViewerAttribute; any id but kAttrViewerFOV yields the
// two-float kind.
uint32_t ViewerRefKindOf(uint32_t id) { return id == cViewerRefNode::kAttrViewerFOV ? kKRTypedFloat1 : kKRTypedFloat2; }

// (x, y, z, 1) through m, divided by w; false when w is 0 or not finite.
bool ViewerRefProject(Vector3f* out, const Matrix4f& m, const Vector3f& p) {
    // Worked out in a local array, so out may be the very vector passed as p. With r = (2, 4, 6,
    // 2) the result is (1, 2, 3); on failure out is left as it was.
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m.At(row, 0) * p.x + m.At(row, 1) * p.y + m.At(row, 2) * p.z + m.At(row, 3);
    if (r[3] == 0.0f || !std::isfinite(r[3])) return false;
    *out = {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    return true;
}

void ViewerRefLogDamaged(const char* why, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRPersist", 2, "viewer reference node: damaged record: %s (%u)\n", why, value);
}

}  // namespace

cViewerRefNode::~cViewerRefNode() {
    // Dropped first, because SetViewCount would otherwise resolve the waiting viewers only to
    // discard their records. Shrinking to 0 then frees the material lists.
    mPending.clear();
    SetViewCount(0);
}

bool cViewerRefNode::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIViewerRefNodeStandard::kIID) return KRAnswerInterface<cIViewerRefNodeStandard>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cViewerRefNode::IsSupportedInterface(uint32_t iid) {
    return iid == cIViewerRefNodeStandard::kIID || Base::IsSupportedInterface(iid);
}

bool cViewerRefNode::Accept(cISGNodeVisitor* visitor) { return visitor && visitor->VisitViewerRefNode(this); }

const cKREventTypeTable& cViewerRefNode::GetEventTable() {
    // Built once, on the first call, as a copy of the transform table with the two viewer
    // attributes added, so the shared table is not changed.
    static const cKREventTypeTable table = [] {
        cKREventTypeTable made = SGTransformMessageTable();
        for (cKRAttributeInfo info : {kViewerRefInfoFOV, kViewerRefInfoNearFar}) {
            info.parameterCount = 0;
            KRAddEventType(made, info);
        }
        return made;
    }();
    return table;
}

// ---- attributes ---------------------------------------------------------------------------

void cViewerRefNode::SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) {
    if (!ViewerRefIsViewerAttribute(attributeId)) return Base::SetAttribute(attributeId, index, value);
    if (!value || value->kind != ViewerRefKindOf(attributeId) || !View(index)) return;
    float words[2] = {};
    std::memcpy(words, value->Words(), (attributeId == kAttrViewerFOV ? 1 : 2) * sizeof(float));
    // Writing kAttrViewerFOV goes through SetPerspective, which also turns an orthographic or
    // explicit view into a perspective one. Writing the clip planes keeps the projection type.
    if (attributeId == kAttrViewerFOV)
        SetPerspective(index, words[0]);
    else
        SetNearFarClip(index, words[0], words[1]);
}

void cViewerRefNode::GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) {
    if (!ViewerRefIsViewerAttribute(attributeId)) return Base::GetAttribute(out, attributeId, index);
    if (!out || out->kind != ViewerRefKindOf(attributeId)) return;
    // Uses GetViewerRecord, so even reading an attribute can recompute a dirty projection. If no
    // such view exists, out keeps what it held.
    const cViewerRecord* record = GetViewerRecord(index);
    if (!record) return;
    if (attributeId == kAttrViewerFOV) {
        std::memcpy(out->Words(), &record->fov, sizeof(float));
        return;
    }
    const float words[2] = {record->nearClip, record->farClip};
    std::memcpy(out->Words(), words, sizeof(words));
}

sKREventType* cViewerRefNode::FindAttributeInfo(sKREventType* out, uint32_t messageId) {
    Base::FindAttributeInfo(out, messageId);
    if (ViewerRefIsViewerAttribute(messageId)) out->parameterCount = uint32_t(mViews.size());
    return out;
}

void cViewerRefNode::GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) {
    if (!ViewerRefIsViewerAttribute(attributeId)) return Base::GetAttributeGroupRange(out, attributeId);
    if (!out) return;
    *out = sSGAttributeGroupRange{};
    // One identical row per view: three views give three equal rows. The returned pointers lead
    // into mRows, so they hold only until the next call for either attribute refills it.
    mRows.assign(mViews.size(), sSGAttributeGroupRow{kGroupName, attributeId == kAttrViewerFOV ? "fov" : "nearFarClip"});
    if (mRows.empty()) return;
    out->begin = mRows.data();
    out->end = mRows.data() + mRows.size();
}

// ---- records ------------------------------------------------------------------------------

void cViewerRefNode::Dirty(uint32_t index) {
    // A missing index is no error, which lets setters call this without a test of their own.
    if (cViewerRecord* record = View(index)) record->projectionDirty = true;
}

// The display list is told the slot count from materials.size(), so this must run while the vector
// still has the size the list was registered with. Without a display list the id is simply
// forgotten.
void cViewerRefNode::FreeMaterialList(cViewerRecord* record) {
    if (record->materialListId == cViewerRecord::kNoMaterialList) return;
    if (cIDisplayList* list = GetSGDisplayList()) list->FreeMaterialList(record->materialListId, uint32_t(record->materials.size()));
    record->materialListId = cViewerRecord::kNoMaterialList;
}

// Starts afresh: a list the record already names is freed before a new one of the current size is
// requested. A record without materials, or with no display list at hand, ends with
// kNoMaterialList.
void cViewerRefNode::RegisterMaterialList(cViewerRecord* record) {
    FreeMaterialList(record);
    cIDisplayList* list = GetSGDisplayList();
    if (!list || record->materials.empty()) return;
    record->materialListId = list->ReallocateMaterialList(0, 0, uint32_t(record->materials.size()));
}

void cViewerRefNode::SetViewCount(uint32_t count) {
    // Waiting viewers are matched to records by index, so they are taken before the count changes.
    if (!mPending.empty()) TakePendingViewers();
    // Going from 4 views to 2 frees the lists of records 2 and 3, which resize would drop without
    // freeing; growing skips this loop. The resize can move the records, so a pointer from View or
    // GetViewerRecord must not be kept across this call.
    for (size_t i = count; i < mViews.size(); ++i) FreeMaterialList(&mViews[i]);
    const size_t old = mViews.size();
    mViews.resize(count);
    // A new record is computed for the current target before its first use.
    for (size_t i = old; i < mViews.size(); ++i) mViews[i].projectionDirty = true;
}

void cViewerRefNode::SetEyeOffset(uint32_t index, const cKRRigidTransform& offset) {
    // Not marked dirty: GetEyeTransform reads the offset afresh at each call, and it is kept apart
    // from the projection.
    if (cViewerRecord* record = View(index)) record->eyeOffset = offset;
}

void cViewerRefNode::SetMaterialCount(uint32_t index, uint32_t count) {
    cViewerRecord* record = View(index);
    if (!record) return;
    // The reallocation needs the old count along with the old id, so the vector is resized last.
    const uint32_t old = uint32_t(record->materials.size());
    if (cIDisplayList* list = GetSGDisplayList()) {
        const bool held = record->materialListId != cViewerRecord::kNoMaterialList;
        // A record without a list passes 0 and 0, the same as a first request in
        // RegisterMaterialList.
        const int32_t id = list->ReallocateMaterialList(held ? record->materialListId : 0, held ? old : 0, count);
        // For 0 slots the returned id is not kept, so FreeMaterialList will have nothing to free.
        record->materialListId = count > 0 ? id : cViewerRecord::kNoMaterialList;
    }
    record->materials.resize(count);
}

void cViewerRefNode::SetMaterial(uint32_t index, uint32_t slot, const char* name) {
    cViewerRecord* record = View(index);
    // For UINT32_MAX, slot + 1 would wrap to 0 and empty the vector just before the slot is
    // written.
    if (!record || slot == UINT32_MAX) return;
    // Slot 5 in a list of 2 grows it to 6, with default handles in slots 2 to 4. Only the record's
    // own vector is resized, so the record pointer stays good.
    if (slot >= record->materials.size()) SetMaterialCount(index, slot + 1);
    record->materials[slot] = name ? cSGMaterialHandle(name) : cSGMaterialHandle();
}

void cViewerRefNode::SetViewport(uint32_t index, float x, float y, float width, float height) {
    if (cViewerRecord* record = View(index)) record->viewport = {x, y, width, height};
    Dirty(index);
}

void cViewerRefNode::SetWindow(uint32_t index, float x, float y, float width, float height) {
    if (cViewerRecord* record = View(index)) record->window = {x, y, width, height};
    Dirty(index);
}

void cViewerRefNode::SetIgnoreTargetAspect(uint32_t index, bool ignore) {
    if (cViewerRecord* record = View(index)) record->ignoreTargetAspect = ignore;
    Dirty(index);
}

void cViewerRefNode::SetPixelAspectRatio(uint32_t index, float ratio) {
    if (cViewerRecord* record = View(index)) record->pixelAspectRatio = ratio;
    Dirty(index);
}

void cViewerRefNode::SetPerspective(uint32_t index, float fov) {
    cViewerRecord* record = View(index);
    if (!record) return;
    record->projectionType = cViewerRecord::kProjectionPerspective;
    record->fov = fov;
    Dirty(index);
}

void cViewerRefNode::SetZRange(uint32_t index, float zMin, float zMax) {
    cViewerRecord* record = View(index);
    if (!record) return;
    // The range is handed to BeginView at each draw, and the record is not marked dirty for it.
    record->zMin = zMin;
    record->zMax = zMax;
}

void cViewerRefNode::SetNearFarClip(uint32_t index, float nearClip, float farClip) {
    cViewerRecord* record = View(index);
    if (!record) return;
    record->nearClip = nearClip;
    record->farClip = farClip;
    Dirty(index);
}

void cViewerRefNode::SetProjectionOffset(uint32_t index, float x, float y) {
    cViewerRecord* record = View(index);
    if (!record) return;
    record->projectionOffsetX = x;
    record->projectionOffsetY = y;
    Dirty(index);
}

void cViewerRefNode::SetOrthographic(uint32_t index, float left, float right, float bottom, float top,
                                     float nearClip, float farClip) {
    cViewerRecord* record = View(index);
    if (!record) return;
    record->projectionType = cViewerRecord::kProjectionOrthographic;
    record->orthoLeft = left;
    record->orthoRight = right;
    record->orthoBottom = bottom;
    record->orthoTop = top;
    // The clip planes are shared with the perspective form, so these values stay in force if
    // SetPerspective switches the view back.
    record->nearClip = nearClip;
    record->farClip = farClip;
    Dirty(index);
}

void cViewerRefNode::SetProjectionMatrix(uint32_t index, const Matrix4f& projection) {
    cViewerRecord* record = View(index);
    if (!record) return;
    record->projectionType = cViewerRecord::kProjectionExplicit;
    // The matrix is taken as given, so the record is not marked for recomputing as it is in
    // SetPerspective and SetOrthographic.
    record->projection = projection;
}

// ---- the target and the matrices ----------------------------------------------------------

bool cViewerRefNode::TargetSizeChanged() {
    sSGTargetSize size;
    GetTargetSize(&size);
    return size.width != mTargetWidth || size.height != mTargetHeight || size.pixelAspect != mTargetPixelAspect;
}

void cViewerRefNode::UpdateTargetAspect() {
    sSGTargetSize size;
    GetTargetSize(&size);
    // Stored even if the aspect turns out the same, so that TargetSizeChanged stops reporting a
    // size already dealt with.
    mTargetWidth = size.width;
    mTargetHeight = size.height;
    mTargetPixelAspect = size.pixelAspect;
    // A target of no height or no pixel aspect counts as 1, so no projection is NaN.
    const float height = size.height ? float(size.height) : 1.0f;
    const float pixel = cViewerRecord::UsePixelAspectRatio() ? cViewerRecord::SanePixelAspect(size.pixelAspect) : 1.0f;
    const float aspect = float(size.width) / (height * pixel);
    // With a pixel factor of 1, going from 1920 x 1080 to 1280 x 720 gives 1.778 both times and
    // the projections stay valid; 1024 x 768 gives 1.333 and marks the records.
    if (aspect == mTargetAspect) return;
    mTargetAspect = aspect;
    for (cViewerRecord& record : mViews) record.projectionDirty = true;
}

const cViewerRecord* cViewerRefNode::GetViewerRecord(uint32_t index) {
    cViewerRecord* record = View(index);
    if (!record) return nullptr;
    // Comes before the dirty test, because a changed aspect sets the flag that is tested next.
    if (TargetSizeChanged()) UpdateTargetAspect();
    if (record->projectionDirty) {
        record->aspectUsed = mTargetAspect;
        record->projectionDirty = false;
        record->ComputeProjection(mTargetAspect);
    }
    return record;
}

bool cViewerRefNode::GetEyeTransform(cKRRigidTransform* out, uint32_t index) {
    // The projection is not needed here, so View is enough and nothing is recomputed.
    const cViewerRecord* record = View(index);
    if (!record || !out) return false;
    cKRRigidTransform::ComposeInto(*out, record->eyeOffset, CachedWorld());
    return true;
}

bool cViewerRefNode::GetViewportMatrix(Matrix4f* out, uint32_t index) {
    const cViewerRecord* record = View(index);
    if (!record || !out) return false;
    sSGTargetSize size;
    GetTargetSize(&size);
    *out = record->GetViewportMatrix(size.width, size.height);
    return true;
}

bool cViewerRefNode::WorldToClipMatrix(Matrix4f* out, uint32_t index, bool toTarget) {
    // Brings the projection up to date before it is multiplied in below; a plain View could hand
    // out a stale matrix.
    const cViewerRecord* record = GetViewerRecord(index);
    cKRRigidTransform eye;
    if (!record || !GetEyeTransform(&eye, index)) return false;
    // The eye transform leads from eye to world, so its inverse takes world points into eye space.
    // The projection follows and then, if asked for, the viewport; without toTarget the result
    // stays in device space.
    eye.Invert();
    Matrix4f toEye;
    eye.GetMatrix4(toEye);
    Matrix4f::Multiply(*out, toEye, record->projection);
    if (!toTarget) return true;
    Matrix4f viewport;
    GetViewportMatrix(&viewport, index);
    out->MultiplyInPlace(viewport);
    return true;
}

bool cViewerRefNode::WorldToTarget(Vector3f* out, const Vector3f& world, uint32_t index) {
    Matrix4f m;
    return out && WorldToClipMatrix(&m, index, true) && ViewerRefProject(out, m, world);
}

bool cViewerRefNode::WorldToDevice(Vector3f* out, const Vector3f& world, uint32_t index) {
    Matrix4f m;
    return out && WorldToClipMatrix(&m, index, false) && ViewerRefProject(out, m, world);
}

bool cViewerRefNode::TargetToWorld(Vector3f* out, const Vector3f& target, uint32_t index) {
    Matrix4f m, inverse;
    if (!out || !WorldToClipMatrix(&m, index, true)) return false;
    // Inverts the whole chain of WorldToTarget, viewport included, so target needs the depth in z
    // that WorldToTarget delivers and not just a position. The division by w in ViewerRefProject
    // also undoes the perspective.
    Matrix4f::Invert(inverse, m);
    return ViewerRefProject(out, inverse, target);
}

bool cViewerRefNode::DeviceToWorld(Vector3f* out, const Vector3f& device, uint32_t index) {
    Matrix4f m, inverse;
    if (!out || !WorldToClipMatrix(&m, index, false)) return false;
    // The matrix has no viewport step, so device is expected in the space WorldToDevice returns.
    Matrix4f::Invert(inverse, m);
    return ViewerRefProject(out, inverse, device);
}

// ---- drawing ------------------------------------------------------------------------------

cISceneNode* cViewerRefNode::SceneOfParent() {
    // The scene is looked up through the parent. A node without a parent, or whose scene is not a
    // cISceneNode, yields null, and DrawViews then draws nothing.
    cICompositionTreeNode* parent = GetParent();
    cICompositionTreeNode* scene = parent ? parent->GetScene() : nullptr;
    return dynamic_cast<cISceneNode*>(scene);
}

void cViewerRefNode::DrawViews(cIDisplayList* list, cISceneNode* scene) {
    // A node outside any scene has nothing to show.
    if (!list || !scene) return;
    sSGTargetSize size;
    GetTargetSize(&size);
    for (uint32_t i = 0; i < mViews.size(); ++i) {
        // Points into mViews and is used again after the scene query, so nothing reached from that
        // query may change the view count.
        const cViewerRecord* record = GetViewerRecord(i);
        const sViewerVisibleRect visible = record->GetVisibleRect();
        // The visible rectangle is a fraction of the target: a width of 0.001 on a target 800
        // pixels wide is 0.8 pixel, and the view is skipped.
        if (visible.width * float(size.width) < kViewerRefMinPixels ||
            visible.height * float(size.height) < kViewerRefMinPixels)
            continue;
        cKRRigidTransform eye;
        GetEyeTransform(&eye, i);
        Matrix4f viewport;
        GetViewportMatrix(&viewport, i);
        cKRRenderContext* view = list->BeginView(this, visible.x0, visible.y0, visible.width, visible.height,
                                                 record->zMin, record->zMax, SGTransformOf(eye), record->projection,
                                                 viewport);
        if (!view) continue;
        cSGViewDrawContext context(view, this);
        // Runs between BeginView and DrawView, since the context it fills wraps the view just
        // begun.
        scene->QueryVisible(&context);
        const uint32_t count = uint32_t(record->materials.size());
        list->DrawView(count, count ? record->materials.data() : nullptr, record->materialListId);
    }
}

bool cViewerRefNode::Render(void* viewRecord, char) {
    // The cast is unchecked, so viewRecord has to be a cKRRenderContext or null. Its owner is the
    // display list that receives the nested views.
    auto* parent = static_cast<cKRRenderContext*>(viewRecord);
    cIDisplayList* list = parent ? parent->owner : nullptr;
    if (!list) return false;
    const uint32_t frame = list->GetFrameNumber();
    // The node draws once per frame. The frame is noted before the views are drawn, so if one of
    // them meets this node again, the nested call returns here and the recursion ends.
    if (frame == GetLastDrawnFrame()) return false;
    SetLastDrawnFrame(frame);
    DrawViews(list, SceneOfParent());
    return true;
}

void cViewerRefNode::RenderViews() {
    // Done before the display list test, so the aspect is current even if nothing can be drawn.
    UpdateTargetAspect();
    cIDisplayList* list = GetSGDisplayList();
    if (!list) return;
    list->BeginScene();
    // Set before drawing, so a Render call for this node met within its own views finds the frame
    // already taken.
    SetLastDrawnFrame(list->GetFrameNumber());
    DrawViews(list, SceneOfParent());
    list->EndScene();
}

// ---- copies -------------------------------------------------------------------------------

cICompositionTreeNode* cViewerRefNode::NewOfClass() {
    cICompositionTreeNode* node = new cViewerRefNode;
    // This reference belongs to the caller.
    node->AddRef();
    return node;
}

void cViewerRefNode::CopyPartsInto(cICompositionTreeNode* target) {
    Base::CopyPartsInto(target);
    auto* node = dynamic_cast<cViewerRefNode*>(target);
    if (!node) return;
    // Frees the target's own material lists before the records that name them are replaced.
    node->SetViewCount(0);
    // Only mViews is copied, not mPending, so waiting viewers are turned into records first.
    if (!mPending.empty()) TakePendingViewers();
    node->mViews = mViews;
    // The copy's records name material lists of its own, so each node frees only its own.
    for (cViewerRecord& record : node->mViews) {
        // RegisterMaterialList begins by freeing the list a record names, and the copied id still
        // names this node's list, so it is cleared first.
        record.materialListId = cViewerRecord::kNoMaterialList;
        node->RegisterMaterialList(&record);
    }
}

// ---- the block ----------------------------------------------------------------------------

void cViewerRefNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cViewerRefNode::ReadViewerReference(cIKRPersistInputSerializer* serializer, uint32_t version,
                                         sPendingViewer* out) {
    // The result is not tested here; TakePendingViewers deals with a viewer that is null.
    serializer->ReadRef(cIViewer::kIID, out->viewer.ReceiveVoid());
    if (version < kViewerRefEyeOffsetVersion) return true;
    out->hasEyeOffset = true;
    if (version == kViewerRefEyeOffsetVersion) {
        Matrix3f rotation;
        float m[kViewerRefRotationFloats];
        if (!serializer->ReadFloat32Array(m, kViewerRefRotationFloats)) return false;
        // The matrix is stored row by row: m[5] is row 1, column 2.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) rotation.At(row, column) = m[row * 3 + column];
        Quaternionf::FromMatrix3(out->eyeOffset.rotation, rotation);
    } else {
        Quaternionf& q = out->eyeOffset.rotation;
        q.x = serializer->ReadFloat32();
        q.y = serializer->ReadFloat32();
        q.z = serializer->ReadFloat32();
        q.w = serializer->ReadFloat32();
    }
    // The translation follows the rotation in either form, after 9 floats in version 10 and after
    // 4 in version 11.
    Vector3f& t = out->eyeOffset.translation;
    t.x = serializer->ReadFloat32();
    t.y = serializer->ReadFloat32();
    t.z = serializer->ReadFloat32();
    return true;
}

void cViewerRefNode::TakePendingViewers() {
    std::vector<sPendingViewer> pending;
    // Emptied before the loop, so a call that comes back to this node while a viewer is being
    // fetched finds nothing pending and does not start over.
    pending.swap(mPending);
    for (size_t i = 0; i < pending.size() && i < mViews.size(); ++i) {
        cViewerRecord& record = mViews[i];
        // A viewer that cannot be had leaves the default record.
        if (pending[i].viewer) record = pending[i].viewer->GetViewerRecord();
        // Follows the record copy, which would otherwise overwrite the offset.
        if (pending[i].hasEyeOffset) record.eyeOffset = pending[i].eyeOffset;
        SettleReadRecord(&record);
    }
}

void cViewerRefNode::SettleReadRecord(cViewerRecord* record) {
    // Every record is computed anew for the target it is drawn to.
    record->projectionDirty = record->projectionType != cViewerRecord::kProjectionExplicit;
    // Cleared and not freed: a record copied from a viewer can carry the id of that viewer's list,
    // which is not this node's to free.
    record->materialListId = cViewerRecord::kNoMaterialList;
    RegisterMaterialList(record);
}

bool cViewerRefNode::ReadView(cIKRPersistInputSerializer* serializer, uint32_t version, cViewerRecord* r) {
    r->projectionType = int32_t(serializer->ReadUint32());
    if (version >= kViewerRefAspectFlagVersion) r->ignoreTargetAspect = serializer->ReadBool();
    float f[kViewerRefSettingFloats];
    if (!serializer->ReadFloat32Array(f, kViewerRefSettingFloats)) return false;
    // The positions must match the array in WriteView, or values would land in the wrong fields.
    r->viewport = {f[0], f[1], f[2], f[3]};
    r->window = {f[4], f[5], f[6], f[7]};
    r->nearClip = f[8];
    r->farClip = f[9];
    r->pixelAspectRatio = f[10];
    r->zMin = f[11];
    r->zMax = f[12];
    r->fov = f[13];
    r->projectionOffsetX = f[14];
    r->projectionOffsetY = f[15];
    r->orthoLeft = f[16];
    r->orthoRight = f[17];
    r->orthoBottom = f[18];
    r->orthoTop = f[19];
    Quaternionf& q = r->eyeOffset.rotation;
    q.x = serializer->ReadFloat32();
    q.y = serializer->ReadFloat32();
    q.z = serializer->ReadFloat32();
    q.w = serializer->ReadFloat32();
    Vector3f& t = r->eyeOffset.translation;
    t.x = serializer->ReadFloat32();
    t.y = serializer->ReadFloat32();
    t.z = serializer->ReadFloat32();
    // Before version 13 the 16 floats are present for each projection type and must be read to
    // reach the materials, even though SettleReadRecord marks a computed projection for
    // replacement. From 13 on only an explicit one brings them.
    const bool matrix = version < kViewerRefExplicitOnlyVersion || r->projectionType == cViewerRecord::kProjectionExplicit;
    if (matrix && !serializer->ReadFloat32Array(r->projection.m.data(), kViewerRefMatrixFloats)) return false;
    return SGReadViewerMaterials(serializer, &r->materials, "viewer reference node");
}

bool cViewerRefNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadViewerRefPart(serializer)) return false;
    const uint32_t version = header.mVersion;
    const uint32_t count = serializer->ReadUint32();
    const uint64_t entryBytes =
        version >= kViewerRefOwnRecordsVersion ? kViewerRefMinOwnRecordBytes : kViewerRefMinReferenceBytes;
    // The product is taken in 64 bits: 1073741824 references of 4 bytes make 4294967296, which
    // would wrap to 0 in 32 bits and pass. Testing before the vectors are made means a count the
    // block cannot hold allocates nothing.
    if (uint64_t(count) * entryBytes > serializer->GetBytesLeft()) {
        ViewerRefLogDamaged("view count larger than the record", count);
        return false;
    }
    // Frees the material lists of the old records, whose ids the assignment to mViews would lose.
    // A read that fails after this point leaves the node without views; one that failed earlier
    // has kept them.
    SetViewCount(0);
    mPending.clear();
    std::vector<cViewerRecord> views(count);
    if (version < kViewerRefOwnRecordsVersion) {
        std::vector<sPendingViewer> pending(count);
        for (sPendingViewer& entry : pending)
            if (!ReadViewerReference(serializer, version, &entry)) return false;
        // The viewers are only noted here; the records keep their defaults until
        // TakePendingViewers runs.
        mViews = std::move(views);
        mPending = std::move(pending);
        return true;
    }
    for (cViewerRecord& record : views)
        if (!ReadView(serializer, version, &record)) return false;
    mViews = std::move(views);
    // Lists are registered only once the last record has been read, so a failed read has none to
    // give back.
    for (cViewerRecord& record : mViews) SettleReadRecord(&record);
    return true;
}

bool cViewerRefNode::WriteView(cIKRPersistOutputSerializer* serializer, uint32_t index) {
    // The index must name an existing view, as it does in the loop of Write, because the result is
    // used without a test.
    const cViewerRecord& r = *GetViewerRecord(index);
    const float f[kViewerRefSettingFloats] = {r.viewport.x,       r.viewport.y,       r.viewport.width, r.viewport.height,
                                              r.window.x,         r.window.y,         r.window.width,   r.window.height,
                                              r.nearClip,         r.farClip,          r.pixelAspectRatio, r.zMin,
                                              r.zMax,             r.fov,              r.projectionOffsetX, r.projectionOffsetY,
                                              r.orthoLeft,        r.orthoRight,       r.orthoBottom,    r.orthoTop};
    const Quaternionf& q = r.eyeOffset.rotation;
    const Vector3f& t = r.eyeOffset.translation;
    const float eye[7] = {q.x, q.y, q.z, q.w, t.x, t.y, t.z};
    // This is the layout ReadView expects from version 14 on: type, flag, 20 settings and 7 eye
    // floats, then a matrix for an explicit projection only, and the materials.
    if (!serializer->WriteUint32(uint32_t(r.projectionType)) || !serializer->WriteBool(r.ignoreTargetAspect) ||
        !serializer->WriteFloat32Array(f, kViewerRefSettingFloats) || !serializer->WriteFloat32Array(eye, 7))
        return false;
    if (r.projectionType == cViewerRecord::kProjectionExplicit &&
        !serializer->WriteFloat32Array(r.projection.m.data(), kViewerRefMatrixFloats))
        return false;
    return SGWriteViewerMaterials(serializer, r.materials);
}

bool cViewerRefNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // Read depends on this order of header, base part, count and views. The first failed write
    // ends the block and returns false.
    if (!serializer->WriteClassHeader(header) || !WriteViewerRefPart(serializer) ||
        !serializer->WriteUint32(uint32_t(mViews.size())))
        return false;
    for (uint32_t i = 0; i < mViews.size(); ++i)
        if (!WriteView(serializer, i)) return false;
    return true;
}
