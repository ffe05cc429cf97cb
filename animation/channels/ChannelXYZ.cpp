/*
 * Produces an animated position of three floats and writes it into the connection record. A sample
 * starts from the constant, the keys or the root's local reference, then passes through scaling,
 * mirroring, a space change and motion, and last through the host's transform B when toWorld is
 * set. These steps edit the same three floats in place, so their order affects the result. The
 * record is written at the very end, so a failed sample leaves its position as it was.
 */
#include "animation/channels/ChannelXYZ.h"

#include "animation/channels/ChannelConnection.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelSources.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/common/RotationFunctions.h"

#include <algorithm>

cChannelXYZ::cChannelXYZ() {
    valueData = static_cast<cIChannelData*>(new cChannelData);
    // SampleAtHost samples into this object, so its type is set before the first sample.
    valueData->SetType(GetChannelTypeXYZ());
}

cIKRUnknown* cChannelXYZ::Create() { return static_cast<cIChannel*>(new cChannelXYZ); }

bool cChannelXYZ::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kOwnIID) {
        *out = static_cast<cIChannel*>(this);
        AddRef();
        return true;
    }
    return cChannelBase::QueryInterface(iid, out);
}

bool cChannelXYZ::SampleValue(float* value) {
    if (UsesConstant()) {
        std::copy_n(constant, 3, value);
        return true;
    }
    cIAnimNode* host = GetHost();
    if (mode == kModeKeys || mode == kModeKeysFaded) {
        if (!SampleAtHost(keySource, keyHints, valueData)) return false;
        for (uint32_t i = 0; i < 3; ++i) value[i] = valueData->GetComponent(i);
        if (!ValidAxis(headingAxis)) return true;
        const float angle = HeadingAngle();
        if (angle == 0.0f) return true;
        float turn[4];
        AxisRotation(turn, headingAxis, angle);
        QuatRotateVector(value, value, turn);
        return true;
    }
    if (mode == kModeRootReference) {
        // The key sample only decides whether this mode succeeds; the position itself comes from
        // the root's local reference.
        if (!host || !host->GetQueue() || !SampleAtHost(keySource, keyHints, valueData)) return false;
        const cKRRigidTransform* root = GetOwner()->GetRootLocalReference();
        if (!root) return false;
        value[0] = root->translation.x;
        value[1] = root->translation.y;
        value[2] = root->translation.z;
        return true;
    }
    return false;
}

void cChannelXYZ::Scale(float* value) {
    if (!ValidAxis(scaleAxis) || !scaleSource) return;
    // With scale 1.2 and referenceScale 1 the divisor is 1 and s is 0.2; a fade of 0.5 then halves
    // it to 0.1.
    float s = scaleSource->GetScale() / ((referenceScale - 1.0f) * scaleBlend + 1.0f) - 1.0f;
    float fade = 0.0f;
    if (fadeSource && SampleUnit(fadeSource, &fadeHint, &fade)) s *= 1.0f - fade;
    // Decided once, before the loop changes value[scaleAxis], so both axes follow the same rule.
    // With s 0.1 and scaleDirection 2, a value of 3 is shifted to 3.2, while -3 is multiplied to
    // -3.3.
    const bool shift = scaleDirection * value[scaleAxis] > 0.0f;
    for (int32_t axis : {scaleAxis, secondScaleAxis}) {
        if (!ValidAxis(axis)) continue;
        if (shift)
            value[axis] += s * scaleDirection;
        else
            value[axis] *= 1.0f + s;
    }
}

void cChannelXYZ::ToSpace(float* value) const {
    cKRRigidTransform space;
    if (!SpaceTransform(&space)) return;
    Vector3f p{value[0], value[1], value[2]};
    // An absolute value also takes the space's translation; otherwise it is only turned.
    if (absolute)
        space.TransformPoint(p);
    else
        Quaternionf::RotateVector(p, space.rotation);
    value[0] = p.x;
    value[1] = p.y;
    value[2] = p.z;
}

void cChannelXYZ::ApplyMotion(float* value) const {
    if (!motionSource || !ValidAxis(headingAxis)) return;
    const float angle = MotionAngle();
    // The turn comes before the offset, so the offset itself is not rotated.
    if (angle != 0.0f) {
        float turn[4];
        AxisRotation(turn, headingAxis, angle);
        QuatRotateVector(value, value, turn);
    }
    const Vector3f offset = motionSource->GetOffset();
    value[0] += offset.x;
    value[1] += offset.y;
    value[2] += offset.z;
}

bool cChannelXYZ::Sample(int32_t, sChannelConnection* record) {
    if (!GetOwner()) return false;
    float value[3];
    if (!SampleValue(value)) return false;
    Scale(value);
    if (mirror && ValidAxis(mirrorAxis)) value[mirrorAxis] = -value[mirrorAxis];
    ToSpace(value);
    ApplyMotion(value);
    cIAnimNode* host = GetHost();
    if (toWorld && host && host->GetTransformB()) {
        Vector3f p{value[0], value[1], value[2]};
        host->GetTransformB()->TransformPoint(p);
        value[0] = p.x;
        value[1] = p.y;
        value[2] = p.z;
    }
    std::copy_n(value, 3, record->position);
    return true;
}
