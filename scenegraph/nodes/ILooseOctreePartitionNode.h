#pragma once
#include "scenegraph/nodes/IPartitionNode.h"

// A partition that files bounded nodes into a loose octree over a cube of its own local
// space, centred on the local origin.
class cILooseOctreePartitionNode : public cIPartitionNode {
public:
    static constexpr uint32_t kIID = 0xebfda963;

    // The cube's edge length; every member leaves and is filed again.
    virtual void SetSize(float size) = 0;
};
