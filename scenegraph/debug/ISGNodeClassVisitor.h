#pragma once
#include "scenegraph/nodes/ISGNodeVisitor.h"

#include <cstdint>

// The node-class visitor: the node visitor's operations in their order, answered under an
// id of its own. An interface derived from it adds the derived class's four operations
// after them (the tree dumper's settings).
class cISGNodeClassVisitor : public cISGNodeVisitor {
public:
    static constexpr uint32_t kIID = 0x0518693b;
};
