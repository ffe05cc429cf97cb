#include "scenegraph/nodes/PartitionChain.h"

#include "scenegraph/nodes/ISceneNode.h"

bool SGPartitionChainHas(const cIBoundedNode* holder, const cIBoundedNode* candidate) {
    uint32_t steps = 0;
    for (const cIBoundedNode* node = holder; node; node = node->GetPartition()) {
        if (node == candidate || ++steps > kMaxPartitionChain) return true;
    }
    return false;
}

bool SGMayFilePartition(const cIBoundedNode* holder, cIPartitionNode* candidate) {
    if (!candidate || SGPartitionChainHas(holder, candidate)) return false;
    // A scene keeps no record of a holder, so a chain could not show it holds this one.
    cISceneNode* scene = nullptr;
    if (candidate->QueryInterface(cISceneNode::kIID, reinterpret_cast<void**>(&scene)) && scene) {
        scene->Release();
        return false;
    }
    return true;
}
