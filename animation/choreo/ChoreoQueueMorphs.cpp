/*
 * Blends named morph weights into bone poses. SetWeight keeps each weight as a named float child
 * of a data list made on first use and, with apply, sends the noted nodes through ApplyTo. ApplyTo
 * walks a node's delta lists, asks GetWeight for the weight of each one's morph name, accumulates
 * the weighted offsets and writes them combined with the node's base list. A node must have passed
 * NoteNode before a weight can reach it.
 */
#include "animation/choreo/ChoreoQueueMorphs.h"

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
    // The stored w is the cosine of half the turn, so theta is that half angle. Values at or
    // beyond 1 and -1 take angle 0, which keeps acos inside its domain and makes the result the
    // identity.
    const float theta = (q.w > -1.0f && q.w < 1.0f) ? std::acos(q.w) : 0.0f;
    const float s = std::sin(theta);
    const float phi = w * theta;
    // With theta 0 the sine is 0 and the division is skipped; phi is 0 too, so k is 0. For a half
    // turn (q.w 0) at weight 0.5, theta is 90 degrees, phi 45 and k about 0.707: a quarter turn
    // about the same axis.
    const float k = s != 0.0f ? std::sin(phi) / s : std::sin(phi);
    return Quaternionf{k * q.x, k * q.y, k * q.z, std::cos(phi)};
}

}  // namespace

cChoreoQueueMorphs::cChoreoQueueMorphs() = default;

cChoreoQueueMorphs::~cChoreoQueueMorphs() = default;

void cChoreoQueueMorphs::SetWeight(const char* name, float weight, bool apply) {
    if (!name) return;
    if (!mWeights) {
        mWeights = ChoreoQueueNewDataList();
        if (!mWeights) return;
        mWeights->SetList();
    }
    const int32_t index = mWeights->FindChild(name);
    if (index < 0) {
        cKRAutoRef<cISGDataList> value = ChoreoQueueNewDataList();
        if (!value) return;
        value->SetName(name);
        value->SetFloat32(weight);
        mWeights->AppendChild(value);
    } else {
        mWeights->GetChild(uint32_t(index))->SetFloat32(weight);
    }
    if (!apply) return;
    // The whole pose is rebuilt from all the weights, not just the changed one, since a bone may
    // carry deltas of several morphs.
    for (const cKRAutoRef<cITransformNode>& node : mNodes) ApplyTo(node);
}

void cChoreoQueueMorphs::ApplyTo(cITransformNode* node) const {
    Vector3f t;
    Quaternionf q;
    bool applied = false;
    for (cIDataListExtension* delta = FindDataListExtension(node, kChoreoQueueMorphDelta, nullptr); delta;
         delta = FindDataListExtension(node, kChoreoQueueMorphDelta, delta)) {
        cKRString morph;
        float w = 0.0f;
        // A delta whose morph has no weight is skipped, which differs from a weight of 0: that one
        // still counts as applied, so the base pose is written again.
        if (!delta->GetString(kChoreoQueueMorphName, &morph) || !GetWeight(morph.CStr(), &w)) continue;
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
            // Translations add up in any order, but rotations are multiplied in the order the
            // delta lists are found, so that order matters when their axes differ.
            q = Quaternionf{product[0], product[1], product[2], product[3]};
            applied = true;
        }
    }
    cIDataListExtension* base = FindDataListExtension(node, kChoreoQueueMorphBase, nullptr);
    // Without an applied delta or a base list the node keeps its present pose. The pose is set
    // from the base data, not added to the current one, so applying twice doesn't accumulate.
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

void cChoreoQueueMorphs::RemoveWeight(const char* name) {
    if (!mWeights || !name) return;
    const int32_t index = mWeights->FindChild(name);
    if (index >= 0) mWeights->RemoveChildAt(uint32_t(index));
    // The list goes with its last weight. No node is posed here; bones keep the removed morph's
    // effect until a later apply writes them.
    if (mWeights->GetChildCount() == 0) mWeights.Reset();
}

void cChoreoQueueMorphs::ClearWeights() {
    if (!mWeights) return;
    // Counting down from the end keeps the remaining indices valid while children are removed.
    for (uint32_t i = mWeights->GetChildCount(); i-- > 0;) mWeights->RemoveChildAt(i);
    mWeights.Reset();
}

bool cChoreoQueueMorphs::GetWeight(const char* name, float* out) const {
    if (!mWeights || !name || !out) return false;
    const int32_t index = mWeights->FindChild(name);
    if (index < 0) return false;
    *out = mWeights->GetChild(uint32_t(index))->GetFloat32();
    return true;
}

int32_t cChoreoQueueMorphs::GetWeightCount() const {
    return mWeights ? int32_t(mWeights->GetChildCount()) : 0;
}

void cChoreoQueueMorphs::NoteNode(cITransformNode* node) {
    if (FindDataListExtension(node, kChoreoQueueMorphBase, nullptr) &&
        FindDataListExtension(node, kChoreoQueueMorphDelta, nullptr))
        mNodes.emplace_back(node);
}

cITransformNode* cChoreoQueueMorphs::GetNode(uint32_t index) const {
    return index < mNodes.size() ? mNodes[index].Get() : nullptr;
}
