#pragma once
// The guard every partition keeps when it takes another. A scene is never a member of a
// partition, and a partition is never filed inside itself or inside one it holds: a damaged
// record can make a scene its own descendant, and such a filing makes every visit of the
// partitions endless.
#include "scenegraph/nodes/IPartitionNode.h"

#include <cstdint>

// The deepest chain of partitions the guard walks; a deeper one counts as holding the
// candidate, so nothing is filed into it.
constexpr uint32_t kMaxPartitionChain = 4096;

// True when candidate is holder itself or one of the partitions that hold holder.
bool SGPartitionChainHas(const cIBoundedNode* holder, const cIBoundedNode* candidate);
// True when holder may file candidate: candidate is no scene and not on holder's chain.
bool SGMayFilePartition(const cIBoundedNode* holder, cIPartitionNode* candidate);
