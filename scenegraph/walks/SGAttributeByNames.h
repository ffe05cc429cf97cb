#pragma once
#include <cstdint>

class cICompositionTreeNode;
struct cKRTypedValue;

// Setting an attribute value by its two names (group and element, e.g. a morph's two
// names) on every node of a subtree that has it. Names compare without regard to ASCII
// case.

// The position (from 0) of the first element of the node's attribute group whose names
// are first and second; -1 when none.
int32_t FindAttributeGroupElement(cICompositionTreeNode* node, uint32_t groupId, const char* first,
                                  const char* second);
// Collects the nodes below root (root included; a child with the prune bit set is not
// entered, a negative bit prunes nothing) whose class knows the attribute, and hands
// the value to each that has the element. True when some node took it. The nodes are
// collected afresh for every call, so each call works on the root it is given.
bool SetAttributeByNames(cICompositionTreeNode* root, int32_t pruneBit, uint32_t groupId, const char* first,
                         const char* second, const cKRTypedValue* value);
