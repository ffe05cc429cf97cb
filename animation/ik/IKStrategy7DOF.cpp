/*
 * Turns a target point, a pole point and an end rotation into joint angles for a two-segment
 * chain. SetUp gives the channels their roles and stores a split in the head IK controller; both
 * solves go by these, so they have to be in place first. SolveTarget writes channels below the
 * split and SolveRotation those from the split on, so neither overwrites the other's angles. Both
 * work in a parent frame, and both answer false before writing anything when a check fails.
 */
#include "animation/ik/IKStrategy7DOF.h"

#include "animation/channels/ChannelQ.h"
#include "animation/channels/IChannel.h"
#include "animation/common/RotationFunctions.h"
#include "animation/ik/IAnimController.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/ik/IKSolveFrame.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kIKStrategy7DOFPlainChannels = 3;
constexpr uint32_t kIKStrategy7DOFTwistChannels = 5;
// Indexed by channel position: of three channels, the second is the joint (4) and the third the
// end (6).
constexpr int32_t kIKStrategy7DOFPlainRoles[kIKStrategy7DOFPlainChannels] = {1, 4, 6};
constexpr int32_t kIKStrategy7DOFTwistRoles[kIKStrategy7DOFTwistChannels] = {2, 3, 4, 7, 8};
constexpr int32_t kIKStrategy7DOFFullUpperRole = 1;
constexpr int32_t kIKStrategy7DOFUpperRole = 2;
constexpr int32_t kIKStrategy7DOFUpperTwistRole = 3;
constexpr int32_t kIKStrategy7DOFJointRole = 4;
constexpr int32_t kIKStrategy7DOFFullEndRole = 6;
constexpr int32_t kIKStrategy7DOFLowerTwistRole = 7;
constexpr int32_t kIKStrategy7DOFEndRole = 8;
constexpr float kIKStrategy7DOFPi = 3.1415927f;

// The column c of a row-major 3 x 3 matrix.
Vector3f IKStrategy7DOFColumn(const float* m, int c) { return {m[c], m[3 + c], m[6 + c]}; }

// acos of a value clamped to [-1, 1].
float IKStrategy7DOFSafeAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

// The X, Y, Z angles of m after it is turned by angle about its own Y axis (m Y(angle)).
void IKStrategy7DOFTurnedAngles(float* euler, const float* m, float angle) {
    float turn[9], turned[9];
    MatrixRotationY(turn, 3, angle);
    // Matrix3Multiply puts its first factor on the right: this is m * turn, so the turn acts
    // before m. Swapping the arguments would turn about the parent's Y axis instead.
    Matrix3Multiply(turned, turn, m);
    MatrixToEuler(euler, turned, kEulerOrderXYZ);
}

}  // namespace

void cIKStrategy7DOF::SetUp(cIAnimController* controller) {
    cKRAutoRef<cIAnimHeadIKController> headIK;
    if (!controller || controller->GetHost() ||
        !controller->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) || !headIK)
        return;
    const uint32_t count = controller->GetChannelCount();
    const bool plain = count == kIKStrategy7DOFPlainChannels;
    // The joint role has to lie below the split, since SolveTarget is the one that bends it: split
    // 2 covers roles 1 and 4, split 3 covers 2, 3 and 4.
    headIK->SetChannelSplit(plain ? 2 : 3);
    for (uint32_t i = 0; i < count; ++i) {
        cChannelQ* channel = controller->GetChannel(i) ? controller->GetChannel(i)->AsQ() : nullptr;
        if (!channel) continue;
        // A count other than 3 takes the five-entry table from its start: four channels get 2, 3,
        // 4, 7, and a sixth gets 0, a role neither solve writes.
        if (plain)
            channel->boneRole = kIKStrategy7DOFPlainRoles[i];
        else
            channel->boneRole = i < kIKStrategy7DOFTwistChannels ? kIKStrategy7DOFTwistRoles[i] : 0;
    }
}

bool cIKStrategy7DOF::SolveTarget(cIAnimController* controller, const Vector3f& target, const Vector3f& pole) {
    sIKSolveContext context;
    if (!IKSolveContextOf(controller, &context)) return false;
    const uint32_t count = controller->GetChannelCount();
    if (count < kIKStrategy7DOFPlainChannels) return false;
    float a = 0.0f, b = 0.0f;
    bool joint = false;
    // Channel 0 adds to neither segment. The others add their bone length to a or b by role, so
    // twist bones lengthen the segment they belong to.
    for (uint32_t i = 1; i < count; ++i) {
        cIChannel* channel = controller->GetChannel(i);
        const int32_t role = IKChannelRole(channel);
        if (role < 0) continue;
        if (role < cChannelQ::kFirstRotationRole)
            a += IKBoneLength(channel);
        else
            b += IKBoneLength(channel);
        joint |= role == kIKStrategy7DOFJointRole;
    }
    // A segment of no length has no angles: the law of cosines would divide by zero.
    if (!joint || !(a > 0.0f) || !(b > 0.0f)) return false;
    cKRAutoRef<cICompositionTreeNode> root = IKBindingNode(context.headIK->GetFirstBinding());
    const cKRRigidTransform frame = IKParentFrame(context.character, root, true);
    Vector3f t = target, p = pole;
    // Target and pole move into the root's parent frame, where the chain starts at the origin; d
    // is then the plain length of t.
    frame.InverseTransformPoint(t);
    frame.InverseTransformPoint(p);
    const float d = Vector3fLength(t);
    Vector3f n = Vector3fCross(t, p);
    const float nLength = Vector3fLength(n);
    // A pole on the line through origin and target spans no plane, and a target at the origin has
    // no direction. The negated tests also turn NaN away.
    if (!(nLength > 0.0f) || !(d > 0.0f)) return false;
    n = n * (1.0f / nLength);
    // The part of the pole direction at right angles to t, so the joint bends toward the pole's
    // side.
    const Vector3f m = Vector3fNormalized(Vector3fCross(n, t));

    Vector3f upper = m;
    // Cosine of the angle between the upper segment and the target line. With a = 3, b = 4, d = 5
    // it is 18 / 30 = 0.6, and upper becomes t + m * (5 * 1.333). A target out of reach gives more
    // than 1 and is cut to 1, so upper points straight at it. At zero or below, the tangent form
    // no longer works and upper stays at m, a right angle from the target line.
    float cosA = (d * d + a * a - b * b) / (2.0f * d * a);
    if (cosA > 0.0f) {
        cosA = std::min(cosA, 1.0f);
        upper = Vector3fNormalized(t + m * (d * std::tan(std::acos(cosA))));
    }
    const float theta = IKStrategy7DOFSafeAcos(upper.y);
    Vector3f axis = Vector3fCross(Vector3f{0.0f, a, 0.0f}, upper);
    // With upper along +Y or -Y the cross product vanishes; any axis across Y then serves, for a
    // turn of 0 or of pi.
    if (!(Vector3fLength(axis) > 0.0f)) axis = {0.0f, 0.0f, 1.0f};
    axis = Vector3fNormalized(axis);
    const float axisArray[3] = {axis.x, axis.y, axis.z};
    float swingQ[4], swing[9];
    QuatFromAngleAxis(swingQ, axisArray, 1, theta);
    QuatToMatrix(swing, 3, swingQ);

    // The swing leaves the roll about the bone open. phi is the turn about Y that brings the
    // bone's X axis onto -n, so that the joint's X bend stays in the plane; acos gives its size
    // and the Z column its sign.
    const float c = std::clamp(Vector3fDot(IKStrategy7DOFColumn(swing, 0), n), -1.0f, 1.0f);
    float phi = std::acos(-c);
    if (Vector3fDot(IKStrategy7DOFColumn(swing, 2), n) < 0.0f) phi = -phi;
    float full[9], twist[9], euler[4];
    MatrixRotationY(twist, 3, phi);
    Matrix3Multiply(full, twist, swing);
    MatrixToEuler(euler, full, kEulerOrderXYZ);

    float upperAngles[4] = {euler[0], euler[1], euler[2], 0.0f};
    float share = phi;
    // With a separate twist bone, the share is taken off the upper bone on its own Y side, so
    // upper followed by twist still gives full. A Y angle of 1.0 puts 0.65 on the twist bone.
    if (IKChannelRole(controller->GetChannel(0)) != kIKStrategy7DOFFullUpperRole) {
        share = kUpperTwistShare * euler[1];
        IKStrategy7DOFTurnedAngles(upperAngles, full, -share);
    }
    // Zero is a straight limb: the inner angle is pi at d = a + b, and the clamp keeps it there
    // beyond reach. For 3, 4, 5 the inner angle is pi / 2, and so is the bend.
    const float bend = kIKStrategy7DOFPi - IKStrategy7DOFSafeAcos((a * a + b * b - d * d) / (2.0f * a * b));

    // Clamped, so that a stored split larger than the channel count cannot index past the last
    // channel.
    const int32_t split = std::clamp(context.headIK->GetChannelSplit(), 0, int32_t(count));
    for (int32_t i = 0; i < split; ++i) {
        cIChannel* channel = controller->GetChannel(uint32_t(i));
        const int32_t role = IKChannelRole(channel);
        if (role == kIKStrategy7DOFFullUpperRole || role == kIKStrategy7DOFUpperRole) {
            IKWriteAngles(channel, upperAngles);
        } else if (role == kIKStrategy7DOFUpperTwistRole) {
            const float angles[3] = {0.0f, share, 0.0f};
            IKWriteAngles(channel, angles);
        } else if (role == kIKStrategy7DOFJointRole) {
            const float angles[3] = {bend, 0.0f, 0.0f};
            IKWriteAngles(channel, angles);
        }
    }
    return true;
}

bool cIKStrategy7DOF::SolveRotation(cIAnimController* controller, const Quaternionf& rotation) {
    sIKSolveContext context;
    if (!IKSolveContextOf(controller, &context)) return false;
    const uint32_t count = controller->GetChannelCount();
    const int32_t split = context.headIK->GetChannelSplit();
    // The channel at the split leads the end part, so it has to exist; its bone gives the parent
    // frame and its role tells whether twist is shared.
    if (split < 0 || uint32_t(split) >= count) return false;
    cChannelQ* end = controller->GetChannel(uint32_t(split))->AsQ();
    if (!end) return false;
    const cKRRigidTransform frame = IKParentFrame(context.character, end->bone.Get(), false);
    const float parent[4] = {frame.rotation.x, frame.rotation.y, frame.rotation.z, frame.rotation.w};
    const float given[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    float inverse[4], local[4], m[9];
    // Takes the parent's rotation out of the given one, as the channels hold angles relative to
    // the parent.
    QuatInverse(inverse, parent);
    QuatMultiply(local, inverse, given);
    QuatToMatrix(m, 3, local);
    float euler[4];
    float share = 0.0f;
    if (end->boneRole == kIKStrategy7DOFFullEndRole) {
        MatrixToEuler(euler, m, kEulerOrderXYZ);
    } else {
        share = kLowerTwistShare * std::atan2(m[3], std::sqrt(m[0] * m[0] + m[6] * m[6]));
        float turn[9], turned[9];
        MatrixRotationY(turn, 3, -share);
        // Here the turn is the left factor, unlike in IKStrategy7DOFTurnedAngles: the twist bone
        // comes before the end bone in the chain, so its Y share followed by these angles gives m
        // again.
        Matrix3Multiply(turned, m, turn);
        MatrixToEuler(euler, turned, kEulerOrderXYZ);
    }
    for (uint32_t i = uint32_t(split); i < count; ++i) {
        cIChannel* channel = controller->GetChannel(i);
        const int32_t role = IKChannelRole(channel);
        if (role == kIKStrategy7DOFFullEndRole || role == kIKStrategy7DOFEndRole) {
            IKWriteAngles(channel, euler);
        } else if (role == kIKStrategy7DOFLowerTwistRole) {
            const float angles[3] = {0.0f, share, 0.0f};
            IKWriteAngles(channel, angles);
        }
    }
    return true;
}
