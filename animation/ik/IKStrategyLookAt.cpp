/*
 * Aims a head bone at a point, or spreads a yaw over four bones, depending on the channel count.
 * SetUp stores roles and split by that count. SolveTarget accepts exactly two channels and writes
 * only the first; SolveRotation accepts exactly four and writes them all, so one controller is
 * served by one of the two solves and gets false from the other.
 */
#include "animation/ik/IKStrategyLookAt.h"

#include "animation/channels/ChannelQ.h"
#include "animation/channels/IChannel.h"
#include "animation/common/RotationFunctions.h"
#include "animation/ik/IAnimController.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/ik/IKSolveFrame.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kIKStrategyLookAtTargetChannels = 2;
constexpr uint32_t kIKStrategyLookAtRotationChannels = 4;
constexpr int32_t kIKStrategyLookAtHeadRole = 1;
constexpr int32_t kIKStrategyLookAtEndRole = 9;
constexpr int32_t kIKStrategyLookAtSpineRole = 6;
constexpr float kIKStrategyLookAtRightAngle = 1.5707964f;

}  // namespace

void cIKStrategyLookAt::SetUp(cIAnimController* controller) {
    cKRAutoRef<cIAnimHeadIKController> headIK;
    // A controller that has a host, or lacks the head IK interface, keeps its roles and split.
    if (!controller || controller->GetHost() ||
        !controller->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) || !headIK)
        return;
    const uint32_t count = controller->GetChannelCount();
    const bool pair = count == kIKStrategyLookAtTargetChannels;
    headIK->SetChannelSplit(pair ? 1 : 0);
    for (uint32_t i = 0; i < count; ++i) {
        cIChannel* channel = controller->GetChannel(i);
        if (!channel || !channel->AsQ()) continue;
        int32_t role = kIKStrategyLookAtSpineRole;
        if (pair) role = i == 0 ? kIKStrategyLookAtHeadRole : kIKStrategyLookAtEndRole;
        channel->AsQ()->boneRole = role;
    }
}

bool cIKStrategyLookAt::SolveTarget(cIAnimController* controller, const Vector3f& target, const Vector3f& pole) {
    sIKSolveContext context;
    if (!IKSolveContextOf(controller, &context) || controller->GetChannelCount() != kIKStrategyLookAtTargetChannels)
        return false;
    cKRAutoRef<cICompositionTreeNode> first = IKBindingNode(context.headIK->GetFirstBinding());
    cKRAutoRef<cICompositionTreeNode> second = IKBindingNode(context.headIK->GetSecondBinding());
    const cKRRigidTransform frame = IKParentFrame(context.character, first, true);
    Vector3f t = target, p = pole;
    frame.InverseTransformPoint(t);
    frame.InverseTransformPoint(p);
    const float d = Vector3fLength(t);
    const float h = IKNodeLength(second.Get());
    // The target has to lie farther away than the offset h, or no right triangle exists. This also
    // makes d positive, which the divisions by d below rely on.
    if (!(d * d - h * h > 0.0f)) return false;
    // The order p x t makes n, m and the target direction a right-handed basis; the reverse would
    // mirror it.
    Vector3f n = Vector3fCross(p, t);
    const float nLength = Vector3fLength(n);
    if (!(nLength > 0.0f)) return false;
    n = n * (1.0f / nLength);
    const Vector3f m = Vector3fNormalized(Vector3fCross(t, n));
    float angle = kIKStrategyLookAtRightAngle;
    // No offset gives no positive ratio (and no division by zero).
    const float r = h != 0.0f ? (h * h + d * d - (d * d - h * h)) / (2.0f * h * d) : 0.0f;
    // The ratio reduces to h / d, the cosine in a right triangle with d as hypotenuse. For h = 3
    // and d = 5 it is 18 / 30 = 0.6, so angle is 0.927 and the tilt below 0.644. Without an offset
    // the angle stays at pi / 2 and the tilt is 0.
    if (r > 0.0f) angle = std::acos(std::min(r, 1.0f));
    const Vector3f axis = t * (1.0f / d);
    // Columns n, m and the target direction.
    const float basis[9] = {n.x, m.x, axis.x, n.y, m.y, axis.y, n.z, m.z, axis.z};
    float tilt[9], rotation[9], euler[4];
    MatrixRotationX(tilt, 3, kIKStrategyLookAtRightAngle - angle);
    // This is basis * tilt: the tilt acts about the bone's own X axis before the basis turns Z
    // toward the target.
    Matrix3Multiply(rotation, tilt, basis);
    MatrixToEuler(euler, rotation, kEulerOrderXYZ);
    IKWriteAngles(controller->GetChannel(0), euler);
    return true;
}

bool cIKStrategyLookAt::SolveRotation(cIAnimController* controller, const Quaternionf& rotation) {
    sIKSolveContext context;
    if (!IKSolveContextOf(controller, &context) || controller->GetChannelCount() != kIKStrategyLookAtRotationChannels)
        return false;
    // Clamped: a quaternion of more than unit length must not give NaN.
    const float yaw = 2.0f * std::asin(std::clamp(rotation.y, -1.0f, 1.0f));
    // y is read as the sine of half the yaw, as in a rotation about Y alone. A y of 0.5 gives a
    // yaw of 1.047, and the channels get 0.209, 0.084, 0.052 and 0.105; the shares add up to 0.43,
    // not to the whole yaw.
    for (uint32_t i = 0; i < kIKStrategyLookAtRotationChannels; ++i) {
        const float angles[3] = {0.0f, yaw * kYawShares[i], 0.0f};
        IKWriteAngles(controller->GetChannel(i), angles);
    }
    return true;
}
