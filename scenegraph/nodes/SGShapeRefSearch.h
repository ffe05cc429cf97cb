#pragma once
#include <cstdint>

class cICompositionTreeNode;

// Finds shape-reference nodes (nodes answering interface 0xa516cd10) for the skin binding
// and the character code. None of the searches adds a reference to what it answers.
inline constexpr uint32_t kSGShapeRefNodeIID = 0xa516cd10;

// The node itself when it is a shape reference, else FindShapeRefNodeBelow(node).
cICompositionTreeNode* FindShapeRefNode(cICompositionTreeNode* node);
// The first shape reference among the node's children (in child order); failing that,
// the first found below each child in turn: all children of a node are looked at before
// any grandchild. The walk keeps its path on the heap: trees come from content files.
// Null when none (or for a null node).
cICompositionTreeNode* FindShapeRefNodeBelow(cICompositionTreeNode* node);
// The node itself when it is a shape reference, else its first direct child that is;
// no deeper search. Null when none.
cICompositionTreeNode* FindShapeRefNodeShallow(cICompositionTreeNode* node);
