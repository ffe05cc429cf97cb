// The queue's IK-target morphs: named weights, and the bone poses they blend.
#include "animation/choreo/ChoreoQueue.h"

#include "animation/common/RotationFunctions.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "math/Quaternionf.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/ISGDataList.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/walks/SGDataListSearch.h"

#include <cmath>

namespace {

constexpr uint32_t kChoreoQueueDataListCLSID = 0x6a7b33c3;
constexpr char kChoreoQueueMorphBase[] = "IKTargetMorphBase";
constexpr char kChoreoQueueMorphDelta[] = "IKTargetMorphDelta";
constexpr char kChoreoQueueMorphName[] = "IKTargetMorphName";
constexpr char kChoreoQueueMorphTranslation[] = "IKTargetMorphBoneTranslation";
constexpr char kChoreoQueueMorphRotation[] = "IKTargetMorphBoneRotation";

cKRAutoRef<cISGDataList> ChoreoQueueNewDataList() {
    cKRAutoRef<cISGDataList> list;
    KRCreateInstance(kChoreoQueueDataListCLSID, list.Receive());
    return list;
}

// The rotation q raised to the weight w: its angle scaled, its axis kept.
Quaternionf ChoreoQueueWeightedRotation(const Quaternionf& q, float w) {
    const float theta = (q.w > -1.0f && q.w < 1.0f) ? std::acos(q.w) : 0.0f;
    const float s = std::sin(theta);
    const float phi = w * theta;
    const float k = s != 0.0f ? std::sin(phi) / s : std::sin(phi);
    return Quaternionf{k * q.x, k * q.y, k * q.z, std::cos(phi)};
}

}  // namespace

void cChoreoQueue::SetIKTargetMorph(const char* name, float weight, bool apply) {
    if (!name) return;
    if (!mMorphWeights) {
        mMorphWeights = ChoreoQueueNewDataList();
        if (!mMorphWeights) return;
        mMorphWeights->SetList();
    }
    const int32_t index = mMorphWeights->FindChild(name);
    if (index < 0) {
        cKRAutoRef<cISGDataList> value = ChoreoQueueNewDataList();
        if (!value) return;
        value->SetName(name);
        value->SetFloat32(weight);
        mMorphWeights->AppendChild(value);
    } else {
        mMorphWeights->GetChild(uint32_t(index))->SetFloat32(weight);
    }
    if (!apply) return;
    for (cKRAutoRef<cITransformNode>& node : mMorphNodes) ApplyMorphs(node);
}

void cChoreoQueue::ApplyMorphs(cITransformNode* node) {
    Vector3f t;
    Quaternionf q;
    bool applied = false;
    for (cIDataListExtension* delta = FindDataListExtension(node, kChoreoQueueMorphDelta, nullptr); delta;
         delta = FindDataListExtension(node, kChoreoQueueMorphDelta, delta)) {
        cKRString morph;
        float w = 0.0f;
        if (!delta->GetString(kChoreoQueueMorphName, &morph) || !GetIKTargetMorphWeight(morph.CStr(), &w)) continue;
        Vector3f v;
        if (delta->GetVector3f(kChoreoQueueMorphTranslation, &v)) {
            t = t + v * w;
            applied = true;
        }
        Quaternionf r;
        if (delta->GetQuaternionf(kChoreoQueueMorphRotation, &r)) {
            const Quaternionf scaled = ChoreoQueueWeightedRotation(r, w);
            const float a[4] = {q.x, q.y, q.z, q.w}, b[4] = {scaled.x, scaled.y, scaled.z, scaled.w};
            float product[4];
            QuatMultiply(product, a, b);
            q = Quaternionf{product[0], product[1], product[2], product[3]};
            applied = true;
        }
    }
    cIDataListExtension* base = FindDataListExtension(node, kChoreoQueueMorphBase, nullptr);
    if (!applied || !base) return;
    Quaternionf b;
    if (base->GetQuaternionf(kChoreoQueueMorphRotation, &b)) {
        Quaternionf rotation = q;
        rotation.Multiply(b);
        node->SetRotation(rotation);
    }
    // t is not used after this: turned in place.
    Vector3f p;
    if (base->GetVector3f(kChoreoQueueMorphTranslation, &p)) node->SetTranslation(p + Quaternionf::RotateVector(t, b));
}

void cChoreoQueue::RemoveIKTargetMorph(const char* name) {
    if (!mMorphWeights || !name) return;
    const int32_t index = mMorphWeights->FindChild(name);
    if (index >= 0) mMorphWeights->RemoveChildAt(uint32_t(index));
    if (mMorphWeights->GetChildCount() == 0) mMorphWeights.Reset();
}

void cChoreoQueue::ClearIKTargetMorphs() {
    if (!mMorphWeights) return;
    for (uint32_t i = mMorphWeights->GetChildCount(); i-- > 0;) mMorphWeights->RemoveChildAt(i);
    mMorphWeights.Reset();
}

bool cChoreoQueue::GetIKTargetMorphWeight(const char* name, float* out) {
    if (!mMorphWeights || !name || !out) return false;
    const int32_t index = mMorphWeights->FindChild(name);
    if (index < 0) return false;
    *out = mMorphWeights->GetChild(uint32_t(index))->GetFloat32();
    return true;
}

int32_t cChoreoQueue::GetIKTargetMorphCount() {
    return mMorphWeights ? int32_t(mMorphWeights->GetChildCount()) : 0;
}
