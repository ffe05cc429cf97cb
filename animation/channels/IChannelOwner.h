#pragma once
#include <cstdint>

class cIAnimNode;
class cIKRPersistObject;
struct cKRRigidTransform;

// What a channel solves its angles with (mode 2): the owner's solves towards its target
// and rotation outlets at a time.
class cIChannelAngleSolver {
public:
    virtual bool SolveTarget(int32_t time) = 0;
    virtual bool SolveRotation(int32_t time) = 0;

protected:
    ~cIChannelAngleSolver() = default;
};

// What a channel needs of the controller that feeds it, set by that controller when it
// takes the channel: the channel reads these and never asks what kind of controller owns
// it. Not counted: the owner outlives its channels' use of it.
class cIChannelOwner {
public:
    // The host animation node; null when the owner has none.
    virtual cIAnimNode* GetChannelHost() = 0;
    // The base weight of a channel whose owner has no host.
    virtual float GetHostlessWeight() = 0;
    // The solver of the channel's angles; null when the owner solves none.
    virtual cIChannelAngleSolver* GetAngleSolver() = 0;
    // The heading offset of the animation the persist object (a key source's identity)
    // belongs to; 0 when it is no animation.
    virtual float GetHeadingOffsetOf(cIKRPersistObject* identity) = 0;
    // The root's local reference transform of the host's queue; null without host, queue or
    // reference.
    virtual const cKRRigidTransform* GetRootLocalReference() = 0;

protected:
    ~cIChannelOwner() = default;
};
