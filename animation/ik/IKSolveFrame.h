#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <cstdint>

class cIAnimController;
class cIAnimHeadIKController;
class cIChannel;
class cITransformNode;

// What both IK strategies read of the head IK controller they solve for: its head IK
// interface (not counted: the controller outlives the solve) and the character node the
// positions are given in.
struct sIKSolveContext {
    cIAnimController* controller = nullptr;
    cIAnimHeadIKController* headIK = nullptr;
    cITransformNode* character = nullptr;
};

// Fills the context; false when the controller answers no head IK interface or that has
// no character node.
bool IKSolveContextOf(cIAnimController* controller, sIKSolveContext* out);

// The rotation of the bone's parent relative to the character (identity without parent
// or when the parent is the character); with the bone's local position carried through
// it when withTranslation.
cKRRigidTransform IKParentFrame(cITransformNode* character, cICompositionTreeNode* bone, bool withTranslation);

// The bone node a binding of the head IK controller holds, with a reference; null when it
// is none.
cKRAutoRef<cICompositionTreeNode> IKBindingNode(cIKRUnknown* binding);

// The channel's bone role, -1 for a channel that is no rotation channel.
int32_t IKChannelRole(cIChannel* channel);
// Writes three angles into a rotation channel.
void IKWriteAngles(cIChannel* channel, const float* angles);
// The y component of the local position of the rotation channel's bone (0 without one).
float IKBoneLength(cIChannel* channel);
// The y component of the node's local position (0 without node).
float IKNodeLength(cICompositionTreeNode* node);
