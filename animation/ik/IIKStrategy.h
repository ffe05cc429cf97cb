#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimController;
struct Quaternionf;
struct Vector3f;

// The solver of one IK chain: turns a target and pole position, or a rotation, into the
// angles of the rotation channels of the chain's controller. Positions and the rotation
// are given in the space of the controller's character node.
class cIIKStrategy : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc8ee76bf;

    // Writes the angles of the channels before the controller's channel split; false (and
    // nothing written) when the chain cannot be solved.
    virtual bool SolveTarget(cIAnimController* controller, const Vector3f& target, const Vector3f& pole) = 0;
    // Writes the angles of the channels from the split on.
    virtual bool SolveRotation(cIAnimController* controller, const Quaternionf& rotation) = 0;
    // Gives the controller's channels their bone roles and sets its channel split.
    virtual void SetUp(cIAnimController* controller) = 0;
};
