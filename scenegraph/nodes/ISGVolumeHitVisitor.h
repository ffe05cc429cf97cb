#pragma once
#include "scenegraph/nodes/IPartitionNode.h"

// A volume visitor that asks each offered node whether it really meets the volume (or
// the tester), remembers that one did, and stops the walk at the first that does.
class cISGVolumeHitVisitor : public cISGVolumeVisitor {
public:
    static constexpr uint32_t kIID = 0x2a5fe3e2;

    virtual void ClearFlag() = 0;
    // The flag, cleared.
    virtual bool TakeFlag() = 0;
    virtual bool GetFlag() = 0;
};
