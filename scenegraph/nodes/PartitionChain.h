#pragma once
// The chain of partitions that hold a node, for the guard every partition keeps when it
// takes another: a damaged record can make a scene its own descendant, and a partition
// filed inside itself makes every visit of the partitions endless.
#include "scenegraph/nodes/IBoundedNode.h"

#include <cstdint>

// The deepest chain of partitions the guard walks; a deeper one counts as holding the
// candidate, so nothing is filed into it.
constexpr uint32_t kMaxPartitionChain = 4096;

// True when candidate is holder itself or one of the partitions that hold holder.
bool SGPartitionChainHas(const cIBoundedNode* holder, const cIBoundedNode* candidate);
