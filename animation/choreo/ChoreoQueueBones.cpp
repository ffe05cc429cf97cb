#include "animation/choreo/ChoreoQueueBones.h"

#include "animation/choreo/ChoreoQueueLists.h"
#include "animation/common/NameId.h"
#include "animation/common/RotationFunctions.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <iterator>

namespace {

constexpr uint32_t kChoreoBonesHeadId = 0x42cd1793;
// The spine bones and the neck, in the order of the bone angles.
constexpr uint32_t kChoreoBonesAngleBones[] = {0xe446cac7, 0xe087d770, 0xedc4f1a9, 0x1a9f50fd};
static_assert(std::size(kChoreoBonesAngleBones) == cChoreoQueueBones::kAngleCount);

}  // namespace

cChoreoQueueBones::cChoreoQueueBones() = default;

cChoreoQueueBones::~cChoreoQueueBones() = default;

void cChoreoQueueBones::AddBone(cITransformNode* node) {
    cKRAutoRef<cIExtension> boneData;
    node->FindExtension(cIBoneDataExtension::kIID, boneData.ReceiveVoid(), nullptr);
    const uint32_t id = NameToIdNoCase(node->GetName());
    sBone& bone = mBones[id];
    bone.node = node;
    bone.boneData = boneData;
}

void cChoreoQueueBones::FinishRebuild() {
    mCursor = mBones.end();
    mHeadReference = cKRRigidTransform{};
    for (Vector3f& angles : mAngles) angles = Vector3f{};
    if (cITransformNode* head = FindBone(kChoreoBonesHeadId, nullptr)) head->GetLocalRigidTransform(&mHeadReference);
    for (uint32_t i = 0; i < kAngleCount; ++i) {
        cITransformNode* bone = FindBone(kChoreoBonesAngleBones[i], nullptr);
        if (!bone) continue;
        cKRRigidTransform local;
        bone->GetLocalRigidTransform(&local);
        const float q[4] = {local.rotation.x, local.rotation.y, local.rotation.z, local.rotation.w};
        float euler[4];
        QuatToEuler(euler, q, kEulerOrderXYZ);
        mAngles[i] = Vector3f{euler[0], euler[1], euler[2]};
    }
}

void cChoreoQueueBones::Clear() {
    mBones.clear();
    mCursor = mBones.end();
}

cITransformNode* cChoreoQueueBones::AtCursor(cIExtension** outExtension) const {
    const bool atEnd = mCursor == mBones.end();
    if (outExtension) *outExtension = atEnd ? nullptr : mCursor->second.boneData.Get();
    return atEnd ? nullptr : mCursor->second.node.Get();
}

cITransformNode* cChoreoQueueBones::FirstBone(cIExtension** outExtension) {
    mCursor = mBones.begin();
    return AtCursor(outExtension);
}

cITransformNode* cChoreoQueueBones::NextBone(cIExtension** outExtension) {
    if (mCursor != mBones.end()) ++mCursor;
    return AtCursor(outExtension);
}

cITransformNode* cChoreoQueueBones::FindBone(uint32_t nameId, cIExtension** outExtension) const {
    auto found = mBones.find(nameId);
    if (outExtension) *outExtension = found == mBones.end() ? nullptr : found->second.boneData.Get();
    return found == mBones.end() ? nullptr : found->second.node.Get();
}

const Vector3f* cChoreoQueueBones::GetBoneAngles(uint32_t index) const {
    return ChoreoQueueRefused("GetBoneAngles", index, kAngleCount) ? nullptr : &mAngles[index];
}
