/*
 * Gives a tree node bounds taken from a shape volume that it clones and owns. Setting the volume
 * invalidates the node's spatial data; box and intersection queries then place that volume by the
 * node's cached transforms. Reading and writing cover the class header and the bounded part, in
 * that order.
 */
#include "scenegraph/nodes/ExplicitBoundNode.h"

bool cExplicitBoundNode::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIExplicitBoundNode::kIID) return KRAnswerInterface<cIExplicitBoundNode>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cExplicitBoundNode::IsSupportedInterface(uint32_t iid) {
    // Must accept the same ids as QueryInterface, so a new interface goes into both.
    return iid == cIExplicitBoundNode::kIID || Base::IsSupportedInterface(iid);
}

bool cExplicitBoundNode::Accept(cISGNodeVisitor* visitor) { return visitor && visitor->VisitExplicitBoundNode(this); }

void cExplicitBoundNode::SetBoundingVolume(cIKRShapeVolume* volume) {
    mVolume.Reset();
    // The caller may change its volume afterwards: the node keeps a copy.
    if (volume) volume->Clone(cIKRShapeVolume::kIID, mVolume.ReceiveVoid());
    // Runs for null too, since losing the bounds also changes the box a partition may keep.
    SGInvalidateSpatialData(this);
}

void cExplicitBoundNode::GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) {
    cKRTransform place = CachedPlace();
    // Composes into a local copy, leaving the cached place unchanged.
    place.Compose(transform);
    if (mVolume)
        mVolume->GetBoundingBox(*out, place);
    else
        out->min = out->max = place.translation;
}

void cExplicitBoundNode::GetWorldBox(cKRBoundingBox* out) {
    const cKRRigidTransform& world = CachedWorld();
    if (mVolume)
        mVolume->GetBoundingBox(*out, world);
    else
        out->min = out->max = world.translation;
}

bool cExplicitBoundNode::IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) {
    if (!mVolume || !volume) return false;
    return mVolume->Intersect(CachedPlace(), volume, volumeTransform);
}

bool cExplicitBoundNode::IntersectsQuery(cIKRIntersectionVolume* query) {
    if (!mVolume) return false;
    return SGQueryMeetsVolume(query, mVolume, CachedPlace());
}

bool cExplicitBoundNode::IntersectNearest(float* distance, cIKRIntersectionVolume* query) {
    if (!mVolume || !distance) return false;
    float t = 0.0f;
    // Only a strictly nearer hit counts: with *distance at 5, a hit at 3 lowers it to 3, while one
    // at 5 returns false and leaves it.
    if (!SGQueryHitsVolume(query, mVolume, CachedPlace(), &t) || !(t < *distance)) return false;
    *distance = t;
    return true;
}

void cExplicitBoundNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cExplicitBoundNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header) && ReadBoundedPart(serializer);
}

bool cExplicitBoundNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // The bounded part is written only if the header succeeds; Read relies on this order.
    return serializer->WriteClassHeader(header) && WriteBoundedPart(serializer);
}

cICompositionTreeNode* cExplicitBoundNode::NewOfClass() {
    cICompositionTreeNode* node = new cExplicitBoundNode;
    // Unlike Create, this takes a reference before handing the node out.
    node->AddRef();
    return node;
}
