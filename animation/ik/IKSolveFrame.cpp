/*
 * Shared helpers for solving an IK chain: they look up the controller's head IK interface and
 * character node, express a bone's parent frame in character space, and read or write rotation
 * channels. Null nodes, bindings and channels, and channels of another kind, give neutral results
 * instead of failing.
 */
#include "animation/ik/IKSolveFrame.h"

#include "animation/channels/ChannelQ.h"
#include "animation/channels/IChannel.h"
#include "animation/ik/IAnimController.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/ITransformNode.h"

bool IKSolveContextOf(cIAnimController* controller, sIKSolveContext* out) {
    if (!controller || !out) return false;
    cIAnimHeadIKController* headIK = nullptr;
    if (!controller->QueryInterface(cIAnimHeadIKController::kIID, reinterpret_cast<void**>(&headIK)) || !headIK)
        return false;
    headIK->Release();
    cITransformNode* character = headIK->GetCharacterNode();
    if (!character) return false;
    // Written only once every lookup has succeeded, so a false result leaves the caller's context
    // unchanged.
    out->controller = controller;
    out->headIK = headIK;
    out->character = character;
    return true;
}

cKRRigidTransform IKParentFrame(cITransformNode* character, cICompositionTreeNode* bone, bool withTranslation) {
    cKRRigidTransform frame;
    if (!bone) return frame;
    cICompositionTreeNode* parent = bone->GetParent();
    if (parent && parent != static_cast<cICompositionTreeNode*>(character)) {
        cKRRigidTransform parentWorld, characterWorld;
        parent->GetWorldRigidTransform(&parentWorld);
        // Without a character the transform stays at its default, and the result is the parent's
        // world frame.
        if (character) character->GetWorldRigidTransform(&characterWorld);
        characterWorld.Invert();
        cKRRigidTransform::ComposeInto(frame, parentWorld, characterWorld);
    }
    if (withTranslation) {
        cKRRigidTransform local;
        bone->GetLocalRigidTransform(&local);
        // The point is transformed in a copy because the frame's own translation takes part in the
        // transform and may be replaced only afterwards. With an unrotated parent at (0, 10, 0)
        // and a local position of (0, 2, 0), the translation becomes (0, 12, 0).
        Vector3f position = local.translation;
        frame.TransformPoint(position);
        frame.translation = position;
    }
    return frame;
}

int32_t IKChannelRole(cIChannel* channel) {
    cChannelQ* rotation = channel ? channel->AsQ() : nullptr;
    return rotation ? rotation->boneRole : -1;
}

void IKWriteAngles(cIChannel* channel, const float* angles) {
    cChannelQ* rotation = channel ? channel->AsQ() : nullptr;
    if (!rotation) return;
    // The caller must supply at least three floats.
    for (int i = 0; i < 3; ++i) rotation->angles[i] = angles[i];
}

float IKNodeLength(cICompositionTreeNode* node) {
    if (!node) return 0.0f;
    cKRRigidTransform local;
    node->GetLocalRigidTransform(&local);
    // This is the signed y component, not the vector's magnitude: a local position of (0, 3, 4)
    // gives 3, not 5.
    return local.translation.y;
}

float IKBoneLength(cIChannel* channel) {
    cChannelQ* rotation = channel ? channel->AsQ() : nullptr;
    return rotation ? IKNodeLength(rotation->bone.Get()) : 0.0f;
}

cKRAutoRef<cICompositionTreeNode> IKBindingNode(cIKRUnknown* binding) {
    cKRAutoRef<cICompositionTreeNode> node;
    if (binding) binding->QueryInterface(cICompositionTreeNode::kIID, node.ReceiveVoid());
    return node;
}
