#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"

class cICompositionTreeNode;
class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;
class cIKRPersistObject;
class cSGCloneContext;

// The parts of the tree level that need no class: they serve every node class.

// Whether candidate is node or one of node's ancestors. Walks up from node and through
// candidate's subtree in turns, so the cost is bounded by the shorter of the two.
bool SGIsAncestorOrSelf(cICompositionTreeNode* candidate, cICompositionTreeNode* node);
// Releases a node reference. A release made while another node is being destroyed waits
// until that destruction is over, so destroying a tree of any depth nests no destructors.
void SGReleaseNode(cKRAutoRef<cICompositionTreeNode>& node);
// Reads the child count and the child references into node (a null reference is
// skipped). False, with the reason logged, for a count beyond the bytes left or a child
// that AddChild refuses (one with a parent, the node itself or an ancestor).
bool SGReadChildren(cIKRPersistInputSerializer* serializer, cICompositionTreeNode* node);
bool SGWriteChildren(cIKRPersistOutputSerializer* serializer, cICompositionTreeNode* node);
// Gives target a mode-0 clone of every node below source, level by level through the
// context (so each child's clone goes first in its parent's list).
void SGCloneChildren(cICompositionTreeNode* source, cICompositionTreeNode* target, cSGCloneContext* context);
// The identity of the resource that the node's tree hangs under; null when none.
cIKRPersistObject* SGIdentityAbove(cICompositionTreeNode* node);
// The world transform of the node's parent (the identity without one): the local
// transforms of the ancestors composed upward, up to the first one that caches its world
// transform (a bounded node).
cKRRigidTransform SGParentWorld(cICompositionTreeNode* node);
