#include "scenegraph/nodes/PartitionChain.h"

bool SGPartitionChainHas(const cIBoundedNode* holder, const cIBoundedNode* candidate) {
    uint32_t steps = 0;
    for (const cIBoundedNode* node = holder; node; node = node->GetPartition()) {
        if (node == candidate || ++steps > kMaxPartitionChain) return true;
    }
    return false;
}
