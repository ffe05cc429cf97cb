/*
 * Blends the rotations of connected channels and sets the result on the owner's transform node.
 * Evaluate computes the band factors, slerps the blended records together, multiplies in the
 * additive ones and finally mixes in the lead, if there is one. BlendRotations reads weights and
 * rotations that the band pass has just filled in, so it must follow that pass.
 */
#include "animation/outlets/ChannelUberOutletQ.h"

#include "animation/common/RotationFunctions.h"
#include "math/Quaternionf.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// q raised to the weight: its half angle scaled, its axis kept.
void ScaledRotation(float* out, const float* q, float weight) {
    // The range test keeps acos from returning NaN when rounding pushes w past 1.
    float a = (q[3] > -1.0f && q[3] < 1.0f) ? std::acos(q[3]) : 0.0f;
    if (a > kPi) a -= kTwoPi;
    const float s = std::sin(a);
    // A 90 degree turn has a = 0.785; weight 0.5 gives k = 0.383 / 0.707 = 0.541, which turns an
    // axis part of 0.707 into 0.383, a 45 degree turn. The zero test avoids dividing by zero for
    // the identity.
    const float k = s == 0.0f ? std::sin(weight * a) : std::sin(weight * a) / s;
    out[0] = k * q[0];
    out[1] = k * q[1];
    out[2] = k * q[2];
    out[3] = std::cos(weight * a);
}

// out := out M (post-multiplied) or M out.
void Combine(float* out, const float* m, bool post) {
    if (post)
        QuatMultiply(out, out, m);
    else
        QuatMultiply(out, m, out);
}

}  // namespace

cIKRUnknown* cChannelUberOutletQ::Create() { return static_cast<cIChannelUberOutlet*>(new cChannelUberOutletQ); }

bool cChannelUberOutletQ::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIChannelUberOutletQ::kIID) return KRAnswerInterface<cIChannelUberOutletQ>(this, out);
    return cChannelUberOutlet::QueryInterface(iid, out);
}

bool cChannelUberOutletQ::IsSupportedInterface(uint32_t iid) {
    return iid == cIChannelUberOutletQ::kIID || cChannelUberOutlet::IsSupportedInterface(iid);
}

// Takes over the two additive settings but no channels, so a clone starts without a lead.
cIExtension* cChannelUberOutletQ::Clone() {
    auto* clone = new cChannelUberOutletQ;
    clone->SetName(GetName());
    clone->mAdditiveWhenIdle = mAdditiveWhenIdle;
    clone->mPostMultiplyAdditive = mPostMultiplyAdditive;
    clone->AddRef();
    return clone;
}

void cChannelUberOutletQ::GetOwnClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

float cChannelUberOutletQ::BlendRotations(float* out) {
    if (mBlendMemos.size() < mBlended.size()) mBlendMemos.resize(mBlended.size());
    float total = 0.0f;
    for (size_t i = mHasLead ? 1 : 0; i < mBlended.size(); ++i) {
        const sChannelConnection& record = mBlended[i];
        const float e = EffectiveWeight(record);
        if (!(e > kMinWeight)) continue;
        if (total == 0.0f) {
            std::copy_n(record.rotation, 4, out);
            total = e;
            continue;
        }
        total += e;
        // The step e / total keeps the earlier records at their share: weights 0.5, 0.25 and 0.25
        // step by 1/3 and then 1/4.
        mBlendMemos[i].Slerp(out, e / total, out, record.rotation);
    }
    return total;
}

void cChannelUberOutletQ::AdditiveRotation(int32_t time, float* out) {
    std::copy_n(kIdentity, 4, out);
    for (sChannelConnection& record : mAdditive) {
        const float w = record.channel->Evaluate(time, &record);
        if (!(w > kMinWeight)) continue;
        float scaled[4];
        ScaledRotation(scaled, record.rotation, w);
        QuatMultiply(out, out, scaled);
    }
}

bool cChannelUberOutletQ::Evaluate(int32_t time, float* outRotation) {
    if (!outRotation || mBlended.empty()) return false;
    if (mHasLead)
        ComputeBandFactorsWithLead(time);
    else
        ComputeBandFactors(time);
    if (mTotal == 0.0f) return false;
    // BlendRotations leaves its output alone when no record contributes, so the identity must be
    // in place first.
    std::copy_n(kIdentity, 4, outRotation);
    const float blended = BlendRotations(outRotation);
    float additive[4];
    std::copy_n(kIdentity, 4, additive);
    if ((blended > 0.0f || mAdditiveWhenIdle) && !mAdditive.empty()) {
        AdditiveRotation(time, additive);
        Combine(outRotation, additive, mPostMultiplyAdditive);
    }
    const float lead = mHasLead ? mLeadShare : 0.0f;
    if (lead > kMinWeight) {
        float leadRotation[4];
        std::copy_n(mBlended[0].rotation, 4, leadRotation);
        // Gives the lead the same additive turn as the blended side, so that the slerp below does
        // not fade it out.
        if (mAdditiveWhenIdle && additive[3] != 1.0f) Combine(leadRotation, additive, mPostMultiplyAdditive);
        // Lead 0.25 against blended 0.75 moves a quarter of the way to the lead; with nothing
        // blended the lead is taken whole.
        if (blended != 0.0f)
            mLeadMemo.Slerp(outRotation, lead / (lead + blended), outRotation, leadRotation);
        else
            std::copy_n(leadRotation, 4, outRotation);
    }
    return blended + lead > kMinWeight;
}

void cChannelUberOutletQ::Apply(int32_t time) {
    cITransformNode* node = GetTransformNode();
    // When Evaluate fails, the node's rotation is not set, although mBlendedRotation may have been
    // written.
    if (mBlended.empty() || !node || !Evaluate(time, mBlendedRotation)) return;
    node->SetRotation(Quaternionf{mBlendedRotation[0], mBlendedRotation[1], mBlendedRotation[2], mBlendedRotation[3]});
}
