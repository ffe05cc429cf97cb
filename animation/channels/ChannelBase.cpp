/*
 * Gives a channel its weight and the sampling helpers that derived channels build on. Evaluation
 * works out the weight first, then calls the derived Sample, and returns 0 when that yields no
 * value. The weight starts from the host or the owner, and in the key modes curves scale it. Those
 * curves are read at the host's position, not at the time passed in. Without an owner the weight
 * is 0, except in the angle mode, which skips weighing.
 */
#include "animation/channels/ChannelBase.h"

#include "animation/channels/ChannelConnection.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelSources.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/common/RotationFunctions.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <algorithm>

namespace {

float ClampUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace

cChannelBase::cChannelBase() {
    weightData = static_cast<cIChannelData*>(new cChannelData);
    weightData->SetType(GetChannelTypeF1());
}

cChannelBase::~cChannelBase() {
    SetExternalSource(nullptr);
    mOwner = nullptr;
    mAngleProvider = nullptr;
    scaleSource = nullptr;
    motionSource = nullptr;
}

bool cChannelBase::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIChannel::kIID) return KRAnswerInterface<cIChannel>(this, out);
    *out = nullptr;
    return false;
}

void cChannelBase::SetOwner(cIChannelOwner* owner) {
    mOwner = owner;
    mAngleProvider = owner ? owner->GetAngleSolver() : nullptr;
}

void cChannelBase::SetExternalSource(cIChannelExternalSource* source) {
    // Setting the same source again keeps it attached. Otherwise the old source forgets the
    // channel before the new one learns of it, and the local reference keeps the old one alive
    // until the end.
    if (source == mExternalSource.Get()) return;
    cKRAutoRef<cIChannelExternalSource> old = mExternalSource;
    if (old) old->SetChannel(nullptr);
    mExternalSource = source;
    if (source) source->SetChannel(this);
}

float cChannelBase::BaseWeight() const {
    if (cIAnimNode* host = GetHost()) return host->GetWeight();
    // Needs an owner, which Weight has checked before calling.
    return mOwner->GetHostlessWeight();
}

float cChannelBase::Weight(float* remainder) {
    if (!mOwner) return 0.0f;
    float weight = BaseWeight();
    const bool curved = mode == kModeKeys || mode == kModeConstantKeys || mode == kModeKeysFaded;
    if (!curved || !GetHost()) return weight;
    float curve = 0.0f;
    if (weightSource && SampleUnit(weightSource, &weightHint, &curve)) {
        // With base weight 0.8 and curve 0.25, the plain form gives 0.6; the split form gives 0.2
        // and puts 0.6 in remainder.
        if (!weightSplit) {
            weight *= 1.0f - curve;
        } else {
            if (remainder) *remainder = (1.0f - curve) * weight;
            weight *= curve;
        }
    }
    float fade = 0.0f;
    if (mode == kModeKeysFaded && fadeSource && SampleUnit(fadeSource, &fadeHint, &fade)) {
        // Scales what remainder already holds, so the caller must give it a starting value. A fade
        // of 0.5 turns 0.2 and 0.6 into 0.1 and 0.3.
        if (remainder) *remainder *= fade;
        return fade * weight;
    }
    return weight;
}

float cChannelBase::EvaluateSplit(int32_t time, sChannelConnection* record, float* remainder) {
    if (!record) return 0.0f;
    const float weight = mode == kModeAngles ? 1.0f : Weight(remainder);
    // The negated test makes a NaN weight skip sampling too.
    if (mode != kModeAngles && !(weight > 0.0f)) return weight;
    return Sample(time, record) ? weight : 0.0f;
}

float cChannelBase::Evaluate(int32_t time, sChannelConnection* record) { return EvaluateSplit(time, record, nullptr); }

bool cChannelBase::SampleAtHost(cISharedChannel* source, int32_t* hints, cIChannelData* data) const {
    cIAnimNode* host = GetHost();
    return host && source && data && source->Sample(host->GetPosition(), hints, data);
}

bool cChannelBase::SampleUnit(cISharedChannel* source, int32_t* hint, float* out) {
    // weightData is scratch space shared by the weight and fade curves, so the value is copied out
    // before the next call.
    if (!SampleAtHost(source, hint, weightData)) return false;
    *out = ClampUnit(weightData->GetComponent(0));
    return true;
}

float cChannelBase::HeadingAngle() const {
    cIAnimNode* host = GetHost();
    float angle = host ? host->GetSampleOffset() : 0.0f;
    cIKRPersistObject* identity = keySource ? keySource->GetIdentity() : nullptr;
    if (identity && mOwner) angle += mOwner->GetHeadingOffsetOf(identity);
    return angle;
}

bool cChannelBase::SpaceTransform(cKRRigidTransform* out) const {
    if (!spaceFrom || !spaceTo) return false;
    cKRRigidTransform from, to;
    spaceFrom->GetWorldRigidTransform(&from);
    spaceTo->GetWorldRigidTransform(&to);
    *out = spaceOffset;
    // The order matters, as rigid transforms do not commute: offset, then the target's world
    // transform, then the inverse of the source's.
    out->Compose(to);
    out->Compose(from.Invert());
    return true;
}

float cChannelBase::MotionAngle() const {
    if (!motionSource || !ValidAxis(headingAxis)) return 0.0f;
    return motionSource->GetKind() == 1 ? motionSource->GetFirstAngle() : motionSource->GetSecondAngle();
}

void cChannelBase::AxisRotation(float* out, int32_t axis, float angle) {
    float unit[3] = {};
    // An invalid axis leaves both the unit vector and the angle at zero.
    if (ValidAxis(axis)) unit[axis] = 1.0f;
    QuatFromAngleAxis(out, unit, 1, ValidAxis(axis) ? angle : 0.0f);
}
