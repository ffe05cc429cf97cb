/*
 * Places shared shapes in the scene and handles their bounds, hit tests and drawing. Each shape in
 * mShapes has a display-list slot record at the same index in mSlots. Adding or removing a shape
 * sends messages through HandleMessage, which refreshes the slots, rebuilds the parameter block
 * and invalidates the bounds. UpdateCachedSpatialData then fills the bone table and a box in node
 * space, which the intersection tests and AddToView read. Render submits the shapes with the
 * block's data. The block, its bone table and the display list may each be absent, and the code
 * checks for that.
 */
#include "scenegraph/nodes/ShapeRefNode.h"

#include "math/IKRShapeVolume.h"
#include "math/KRBoundingBox.h"
#include "math/KRFrustum.h"
#include "math/Matrix4f.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Bones match their rest arrangement within these.
constexpr float kShapeRefRestDistanceSquared = 0.0001f;
// The compared value is the absolute dot product of two unit quaternions, the cosine of half the
// angle between them. A difference of 0.0001 is a half angle of about 0.014 radians, so bones
// within roughly 1.6 degrees of rest still match.
constexpr float kShapeRefRestRotation = 0.0001f;

cKREventTypeTable MakeShapeRefNodeTable() {
    cKREventTypeTable table = SGTransformMessageTable();
    for (const cKRAttributeInfo& info : {kSGInfoBoundsUpdated, kSGInfoHandleGeometryNodeUpdated,
                                         kSGInfoMaterialBindingsUpdated, kSGInfoPartCountUpdated, kSGInfoMorphWeight,
                                         kSGInfoMaterialFloat1, kSGInfoMaterialFloat2, kSGInfoMaterialFloat3,
                                         kSGInfoMaterialFloat4, kSGInfoShapeColor})
        KRAddEventType(table, info);
    return table;
}

// The summary is asked for anew on each call, so callers see the shape's present part, bone and
// volume counts.
sShapeRenderSummary ShapeRefSummaryOf(cIShape* shape) {
    sShapeRenderSummary summary;
    shape->GetRenderSummary(&summary);
    return summary;
}

}  // namespace

cIKRUnknown* cShapeRefNode::Create() { return static_cast<cIRenderableNode*>(new cShapeRefNode); }

cShapeRefNode::cShapeRefNode() { SetMaskBit(kShapeRefNodeMaskBit, true); }

cShapeRefNode::~cShapeRefNode() {
    cIDisplayList* list = GetSGDisplayList();
    // Slots and user links are given back directly, without the messages RemoveShape sends, since
    // the node they would update is going away.
    for (size_t i = 0; i < mShapes.size(); ++i) {
        if (list && mSlots[i].partCount != 0) list->ReleasePartSlots(mSlots[i].handle, mSlots[i].partCount);
        mShapes[i]->RemoveUser(this);
    }
}

bool cShapeRefNode::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kSGShapeRefNodeIID) return KRAnswerInterface<cIShapeRefNode>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cShapeRefNode::IsSupportedInterface(uint32_t iid) {
    return iid == kSGShapeRefNodeIID || Base::IsSupportedInterface(iid);
}

const cKREventTypeTable& cShapeRefNode::GetEventTable() {
    // The table is built on the first call and shared by all nodes of the class.
    static const cKREventTypeTable table = MakeShapeRefNodeTable();
    return table;
}

cICompositionTreeNode* cShapeRefNode::NewOfClass() {
    cICompositionTreeNode* node = new cShapeRefNode;
    // Unlike Create, this returns the node with a reference already added for the caller.
    node->AddRef();
    return node;
}

void cShapeRefNode::CopyPartsInto(cICompositionTreeNode* target) {
    Base::CopyPartsInto(target);
    auto* node = dynamic_cast<cShapeRefNode*>(target);
    if (!node) return;
    node->mFlags = mFlags;
    // The shapes are shared with the target, not copied. Each AddShape makes the target rebuild
    // its parameter block, so the morph and material values are copied after this loop.
    for (const auto& shape : mShapes) node->AddShape(shape.Get());
    if (mBlock) {
        node->mMorphNames = mMorphNames;
        node->mMorphWeights = mMorphWeights;
        node->mMorphCount = mMorphCount;
        // Material data is copied only when both blocks have the same size; otherwise the target
        // keeps the values of its own block.
        if (node->mBlock && node->mBlock->materialData.size() == mBlock->materialData.size())
            node->mBlock->materialData = mBlock->materialData;
    }
    node->mColor = mColor;
}

void cShapeRefNode::GetShapes(std::vector<cIKRUnknown*>* out) {
    if (!out) return;
    // Shapes are appended to what the list already holds, and no references are taken for the
    // caller.
    for (const auto& shape : mShapes) out->push_back(static_cast<cIShape*>(shape.Get()));
}

cKRAutoRef<cIShape> cShapeRefNode::QueryShape(cIKRUnknown* unknown) {
    // A null object, or one that is not a shape, gives an empty reference, which the overloads
    // taking a shape pointer treat as nothing to do.
    cKRAutoRef<cIShape> shape;
    if (unknown) unknown->QueryInterface(cIShape::kIID, shape.ReceiveVoid());
    return shape;
}

bool cShapeRefNode::HasShape(cIKRUnknown* unknown) {
    const cKRAutoRef<cIShape> shape = QueryShape(unknown);
    return HasShape(shape.Get());
}

bool cShapeRefNode::HasShape(cIShape* shape) {
    if (!shape) return false;
    // Shapes are compared by their cIShape address, which is why an object known by another
    // interface goes through QueryShape first.
    return std::any_of(mShapes.begin(), mShapes.end(), [shape](const auto& s) { return s.Get() == shape; });
}

void cShapeRefNode::AddShape(cIKRUnknown* unknown) {
    const cKRAutoRef<cIShape> shape = QueryShape(unknown);
    AddShape(shape.Get());
}

bool cShapeRefNode::RemoveShape(cIKRUnknown* unknown) {
    // The local reference keeps the shape alive until the call ends, even if the node held the
    // last other one.
    const cKRAutoRef<cIShape> shape = QueryShape(unknown);
    return RemoveShape(shape.Get());
}

bool cShapeRefNode::HasGeometry() {
    return std::any_of(mShapes.begin(), mShapes.end(),
                       [](const auto& s) { return ShapeRefSummaryOf(s.Get()).levelCount != 0; });
}

void cShapeRefNode::TellSubordinates(uint32_t kind) {
    sSGSubordinateListChanged change;
    change.kind = kind;
    change.interfaceId = cIShape::kIID;
    // The message is handled before this returns. It carries a pointer to a local, so a receiver
    // must not keep it.
    HandleMessage(kSGMsgSubordinateListChanged, 0, &change, static_cast<cIRenderableNode*>(this));
}

void cShapeRefNode::AddShape(cIShape* shape) {
    if (!shape) return;
    TellSubordinates(sSGSubordinateListChanged::kBeforeAdd);
    // Both arrays grow before any further message goes out, so the indices match whenever a
    // handler runs. The same shape added twice gets two entries, each with its own slots.
    mShapes.emplace_back(shape);
    mSlots.push_back({});
    shape->AddUser(this);
    sSGGraphConnChanged change;
    change.parent = this;
    change.interfaceId = cIShape::kIID;
    change.kind = sSGGraphConnChanged::kAttached;
    shape->HandleMessage(kSGMsgGraphConnChanged, 0, &change, static_cast<cIRenderableNode*>(this));
    // The new slot record starts empty; handling this message makes RefreshShapeSlots compare it
    // with the shape's part count and allocate the slots.
    TellSubordinates(sSGSubordinateListChanged::kAfterAdd);
}

bool cShapeRefNode::RemoveShape(cIShape* shape) {
    if (!shape) return false;
    auto found = std::find_if(mShapes.begin(), mShapes.end(), [shape](const auto& s) { return s.Get() == shape; });
    if (found == mShapes.end()) return false;
    sSGGraphConnChanged change;
    change.parent = this;
    change.interfaceId = cIShape::kIID;
    change.kind = sSGGraphConnChanged::kDetaching;
    // The shape and the node are told while the shape is still listed, so handlers can still find
    // it and its slots.
    shape->HandleMessage(kSGMsgGraphConnChanged, 0, &change, static_cast<cIRenderableNode*>(this));
    TellSubordinates(sSGSubordinateListChanged::kBeforeRemove);
    shape->RemoveUser(this);
    // The iterator was found before the messages were sent, so their handlers must not add or
    // remove shapes of this node.
    const size_t index = size_t(found - mShapes.begin());
    cIDisplayList* list = GetSGDisplayList();
    // The handle lives in the slot record, so the slots are released before the record is erased.
    // Both arrays then lose the same index, which keeps them in step.
    if (list && mSlots[index].partCount != 0) list->ReleasePartSlots(mSlots[index].handle, mSlots[index].partCount);
    mSlots.erase(mSlots.begin() + std::ptrdiff_t(index));
    mShapes.erase(found);
    TellSubordinates(sSGSubordinateListChanged::kAfterRemove);
    return true;
}

void cShapeRefNode::RefreshShapeSlots() {
    cIDisplayList* list = GetSGDisplayList();
    for (size_t i = 0; i < mShapes.size(); ++i) {
        const uint32_t parts = ShapeRefSummaryOf(mShapes[i].Get()).summary.partCount;
        // Only a changed count touches the display list: a shape going from 3 to 5 parts
        // reallocates its handle from 3 to 5, and one still at 3 is left alone. Without a list the
        // handle becomes 0 and the count is still recorded.
        if (parts == mSlots[i].partCount) continue;
        mSlots[i].handle = list ? list->ReallocatePartSlots(mSlots[i].handle, mSlots[i].partCount, parts) : 0;
        mSlots[i].partCount = parts;
    }
}

void cShapeRefNode::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    Base::HandleMessage(messageId, word, data, source);
    if (messageId == kSGMsgSubordinateListChanged) {
        const auto* change = static_cast<const sSGSubordinateListChanged*>(data);
        if (!change || change->interfaceId != cIShape::kIID) return;
        // The messages sent before a change leave the bounds alone, since the set of shapes is
        // still the old one.
        if (change->kind == sSGSubordinateListChanged::kAfterAdd ||
            change->kind == sSGSubordinateListChanged::kAfterRemove)
            SGInvalidateSpatialData(this);
        RefreshShapeSlots();
        RebuildParameterBlock();
    } else if (messageId == kSGMsgMaterialBindingsUpdated) {
        RebuildParameterBlock();
        MarkModifiedThisFrame();
    } else if (messageId == kSGMsgBoundsUpdated) {
        SGInvalidateSpatialData(this);
    } else if (messageId == kSGMsgPartCountUpdated) {
        RefreshShapeSlots();
    }
}

bool cShapeRefNode::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    if (messageId != kSGMsgHandleGeometryNodeUpdated) return Base::HandleQuery(messageId, word, data);
    // A geometry update may change parts, materials and extent at once, so all three are renewed.
    // Other queries go to the base class.
    RefreshShapeSlots();
    RebuildParameterBlock();
    SGInvalidateSpatialData(this);
    return true;
}

// ---- bounds ----

cKRBoundingBox cShapeRefNode::EmptyBox() { return cKRBoundingBox::Empty(); }

void cShapeRefNode::UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones,
                                            uint32_t count) {
    Base::UpdateCachedSpatialData(world, bones, count);
    // Bones are taken as moved after each update, and the countdown restarts, so Render compares
    // them with the rest arrangement only once updates have paused.
    mFlags |= kFlagBonesMoved;
    mCountdown = kRetestFrames;
    std::vector<cKRRigidTransform>* table = mBlock && !mBlock->bones.empty() ? &mBlock->bones : nullptr;
    if (table && bones && count != 0) {
        // Table entries that no bone in the list names take the first entry's transform. With a
        // table of 4 and a list naming bones 0 and 2, entries 1 and 3 follow bones[0].
        std::fill(table->begin(), table->end(), bones[0].world);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t bone = bones[i].bone;
            // Bone numbers that are negative or beyond the table are skipped.
            if (bone >= 0 && size_t(bone) < table->size()) (*table)[size_t(bone)] = bones[i].world;
        }
    }
    cKRBoundingBox box = EmptyBox();
    if (!mShapes.empty()) {
        // The bone transforms are in world space, while the box is kept in node space; the inverse
        // of the node's transform takes them back.
        cKRRigidTransform toNode = world;
        toNode.Invert();
        for (const auto& shape : mShapes) {
            if (table)
                shape->ExtendBoundTransformed(&box, toNode, uint32_t(table->size()), table->data());
            else
                shape->ExtendBound(&box);
        }
    }
    // A box whose minimum exceeds its maximum on any axis was not extended by a shape and counts
    // as no bounds.
    const bool valid = !mShapes.empty() && box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
    if (valid) {
        // From min (-1, 0, 2) and max (3, 2, 4) come half extents (2, 1, 1) and centre (1, 1, 3).
        mHalfExtents = (box.max - box.min) * 0.5f;
        mCentre = box.min + mHalfExtents;
    } else {
        // The centre is in the node's own space: its origin puts the zero-size box at the
        // given translation once placed (the translation itself would place it twice).
        mHalfExtents = {0, 0, 0};
        mCentre = {0, 0, 0};
    }
}

void cShapeRefNode::GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) {
    if (!out) return;
    // The given transform is composed with the node's cached world placement; the overload without
    // one uses the cached placement alone.
    cKRTransform place = SGTransformOf(CachedWorld());
    place.Compose(transform);
    cKRBoundingBox box{mCentre - mHalfExtents, mCentre + mHalfExtents};
    box.Transform(place);
    *out = box;
}

void cShapeRefNode::GetWorldBox(cKRBoundingBox* out) {
    if (!out) return;
    cKRBoundingBox box{mCentre - mHalfExtents, mCentre + mHalfExtents};
    box.TransformRigid(CachedWorld());
    *out = box;
}

// ---- intersection ----

bool cShapeRefNode::IntersectsQuery(cIKRIntersectionVolume* query) {
    cKRTransform place = SGTransformOf(CachedWorld());
    cKRTransform boxPlace = place;
    // The box test expects a box centred on the origin of its placement, so the placement keeps
    // the node's rotation and moves to the world position of the centre. For an unrotated node at
    // (10, 0, 0) with centre (1, 1, 3) that is (11, 1, 3).
    place.TransformPoint(boxPlace.translation, mCentre);
    if (!SGQueryMeetsBox(query, mHalfExtents, boxPlace)) return false;
    const std::vector<cKRRigidTransform>* bones = mBlock && !mBlock->bones.empty() ? &mBlock->bones : nullptr;
    for (const auto& shape : mShapes) {
        const sShapeRenderSummary summary = ShapeRefSummaryOf(shape.Get());
        if (!summary.volumes || summary.volumeCount == 0) continue;
        if (!bones) {
            // Without a bone table only the first volume is tested, at the node's placement. The
            // box only rejects early: a shape without volumes is not hit.
            if (summary.volumes[0] && SGQueryMeetsVolume(query, summary.volumes[0], place)) return true;
            continue;
        }
        // Volumes pair with bones by index, so the smallest of the three counts bounds the loop.
        // The bone transforms are already in world space, so the node's placement is not applied
        // again.
        const uint32_t count = std::min({summary.summary.boneCount, summary.volumeCount, uint32_t(bones->size())});
        for (uint32_t i = 0; i < count; ++i)
            if (summary.volumes[i] && SGQueryMeetsVolume(query, summary.volumes[i], SGTransformOf((*bones)[i])))
                return true;
    }
    return false;
}

bool cShapeRefNode::IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) {
    if (!volume) return false;
    cKRTransform place = SGTransformOf(CachedWorld());
    cKRTransform boxPlace = place;
    place.TransformPoint(boxPlace.translation, mCentre);
    if (!SGVolumeMeetsBox(volume, volumeTransform, mHalfExtents, boxPlace)) return false;
    const std::vector<cKRRigidTransform>* bones = mBlock && !mBlock->bones.empty() ? &mBlock->bones : nullptr;
    for (const auto& shape : mShapes) {
        const sShapeRenderSummary summary = ShapeRefSummaryOf(shape.Get());
        if (!summary.volumes || summary.volumeCount == 0) continue;
        if (!bones) {
            // Here the shape volume runs the test itself, against a volume placed by the caller's
            // transform rather than by its own placement.
            if (summary.volumes[0] && summary.volumes[0]->Intersect(place, volume, volumeTransform)) return true;
            continue;
        }
        const uint32_t count = std::min({summary.summary.boneCount, summary.volumeCount, uint32_t(bones->size())});
        for (uint32_t i = 0; i < count; ++i)
            if (summary.volumes[i] &&
                summary.volumes[i]->Intersect(SGTransformOf((*bones)[i]), volume, volumeTransform))
                return true;
    }
    return false;
}

bool cShapeRefNode::IntersectNearest(float* distance, cIKRIntersectionVolume* query) {
    // The distance is both limit and result: the caller sets the farthest hit it wants, and only
    // strictly nearer ones replace it. Starting from 10, hits at 7, 9 and 4 leave 7, 7 and then 4.
    // False means the limit was left untouched.
    if (!distance) return false;
    const cKRTransform place = SGTransformOf(CachedWorld());
    const std::vector<cKRRigidTransform>* bones = mBlock && !mBlock->bones.empty() ? &mBlock->bones : nullptr;
    bool hit = false;
    const auto Try = [&](cIKRShapeVolume* volume, const cKRTransform& at) {
        float t = 0.0f;
        if (volume && SGQueryHitsVolume(query, volume, at, &t) && t < *distance) {
            *distance = t;
            hit = true;
        }
    };
    for (const auto& shape : mShapes) {
        const sShapeRenderSummary summary = ShapeRefSummaryOf(shape.Get());
        if (!summary.volumes || summary.volumeCount == 0) continue;
        if (!bones) {
            Try(summary.volumes[0], place);
            continue;
        }
        const uint32_t count = std::min({summary.summary.boneCount, summary.volumeCount, uint32_t(bones->size())});
        for (uint32_t i = 0; i < count; ++i) Try(summary.volumes[i], SGTransformOf((*bones)[i]));
    }
    return hit;
}

// ---- drawing ----

bool cShapeRefNode::AddToView(void* viewContext, char mode) {
    auto* context = static_cast<cISGDrawContext*>(viewContext);
    if (mShapes.empty() || !context) return false;
    const cKRRigidTransform& world = CachedWorld();
    // Nodes flagged infinite and calls in the no-cull mode go to the display list without a
    // frustum test.
    if (!(mFlags & kFlagInfinite) && mode != kModeNoCull) {
        Matrix4f worldMatrix;
        world.GetMatrix4(worldMatrix);
        Matrix4f clip;
        // Putting the world matrix in front of the view projection gives frustum planes in node
        // space, so the box can be tested as stored, without transforming it.
        Matrix4f::Multiply(clip, worldMatrix, context->GetViewProjection());
        tKRFrustumPlanes planes{};
        cKRFrustum::SetFromMatrix(planes, clip);
        uint8_t mask = 0;
        // A positive result means the box lies outside the frustum.
        if (cKRFrustum::TestBox(planes, mask, mHalfExtents, mCentre) > 0) return false;
    }
    cIDisplayList* list = context->GetDisplayList();
    if (!list) return false;
    Vector3f centre = mCentre;
    world.TransformPoint(centre);
    list->AddInstance(this, SGTransformOf(world), centre, mode);
    return true;
}

bool cShapeRefNode::CompareWithRest() {
    // The caller must make sure that the block exists and its bone table is not empty; Render does
    // so by testing bones first.
    const std::vector<cKRRigidTransform>& bones = mBlock->bones;
    for (const auto& shape : mShapes) {
        const sShapeSummary summary = ShapeRefSummaryOf(shape.Get()).summary;
        // Shapes without bones or a rest arrangement cannot fail the comparison. If no shape has
        // one, the answer is true.
        if (summary.boneCount == 0 || !summary.restTransforms) continue;
        const uint32_t count = std::min(summary.boneCount, uint32_t(bones.size()));
        for (uint32_t i = 0; i < count; ++i) {
            cKRRigidTransform rest;
            // Rest transforms are composed with the first bone, so moving or turning the whole
            // skeleton does not count as leaving rest.
            cKRRigidTransform::ComposeInto(rest, summary.restTransforms[i], bones[0]);
            const Vector3f d = rest.translation - bones[i].translation;
            const float dot = rest.rotation.x * bones[i].rotation.x + rest.rotation.y * bones[i].rotation.y +
                              rest.rotation.z * bones[i].rotation.z + rest.rotation.w * bones[i].rotation.w;
            // An offset of 0.02 gives 0.0004 and counts as moved, while 0.005 gives 0.000025 and
            // does not. A quaternion and its negative are the same rotation, so the sign of the
            // dot product is dropped.
            if (d.x * d.x + d.y * d.y + d.z * d.z >= kShapeRefRestDistanceSquared ||
                std::fabs(std::fabs(dot) - 1.0f) >= kShapeRefRestRotation)
                return false;
        }
    }
    return true;
}

bool cShapeRefNode::Render(void* viewRecord, char) {
    auto* context = static_cast<cKRRenderContext*>(viewRecord);
    if (!context || mShapes.empty()) return false;
    const float* weights = mMorphWeights.empty() ? nullptr : mMorphWeights.data();
    const sSGPartData* partData = nullptr;
    const cKRRigidTransform* bones = nullptr;
    if (mBlock) {
        partData = mBlock->partTable.empty() ? nullptr : mBlock->partTable.data();
        bones = mBlock->bones.empty() ? nullptr : mBlock->bones.data();
    }
    // If kRetestFrames were 3, the third call after an update would reach 0, compare once and park
    // the countdown at 4. That value fails this test, so nothing is compared again until
    // UpdateCachedSpatialData restarts it.
    if (bones && mCountdown <= kRetestFrames) {
        if (mCountdown > 0) --mCountdown;
        if (mCountdown == 0) {
            // The flag is settled before the loop below, so this same call already submits the
            // shapes with the new value.
            mFlags &= uint16_t(~kFlagBonesMoved);
            if (!CompareWithRest()) mFlags |= kFlagBonesMoved;
            mCountdown = kRetestFrames + 1;
        }
    }
    // The part data and weight pointers are passed by address and shared by the whole loop, so a
    // shape that advances them sets where the next one starts. The shapes must therefore be
    // submitted in list order.
    for (size_t i = 0; i < mShapes.size(); ++i)
        mShapes[i]->Submit(mFlags, &partData, &weights, bones, context, mSlots[i].handle);
    return true;
}
