#pragma once
#include "animation/channels/IChannelOwner.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannelUberOutlet;
class cIIKChain;
class cITransformNode;

// The head IK controller's own operations: solves of its chain towards the target and
// rotation outlets, cached per time, and its chain, outlets and channel split.
class cIAnimHeadIKController : public cIKRUnknown, public cIChannelAngleSolver {
public:
    static constexpr uint32_t kIID = 0xfd558ff3;

    // The cached result of the solve at that time.
    bool SolveTarget(int32_t time) override = 0;
    bool SolveRotation(int32_t time) override = 0;
    virtual void SetChain(cIIKChain* chain) = 0;
    virtual void SetTargetOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual void SetRotationOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual void SetPoleOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual void SetChannelSplit(int32_t count) = 0;
    virtual void ResetSolveTimes() = 0;
    virtual cIIKChain* GetChain() = 0;
    virtual cIKRUnknown* GetFirstBinding() = 0;
    virtual cIKRUnknown* GetSecondBinding() = 0;
    virtual cIChannelUberOutlet* GetTargetOutlet() = 0;
    virtual cIChannelUberOutlet* GetRotationOutlet() = 0;
    virtual cIChannelUberOutlet* GetPoleOutlet() = 0;
    virtual int32_t GetChannelSplit() = 0;
    virtual int32_t GetLastTargetSolveTime() = 0;
    virtual int32_t GetLastRotationSolveTime() = 0;
    // The character node the chain is solved in: the node that owns the queue of the
    // controller's entry; no reference added, null when any link is missing.
    virtual cITransformNode* GetCharacterNode() = 0;
};
