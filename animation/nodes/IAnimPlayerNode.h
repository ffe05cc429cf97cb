#pragma once
#include "framework/com/KRUnknown.h"

class cIChannelMotionSource;

#include <cstdint>

struct cKRRigidTransform;

// A node that plays one animation clip, with the scene-graph nodes the clip drives (each
// with a rigid transform). Index arguments outside the range answer null and change
// nothing.
class cIAnimPlayerNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc9de69ad;

    // Appends a reference to the node and a copy of the transform (identity when null).
    virtual void AddTargetNode(cIKRUnknown* node, const cKRRigidTransform* transform) = 0;
    virtual void RemoveTargetNode(int32_t index) = 0;
    // The object on whose behalf the node plays: it gives root channels bound for the
    // node a heading and an offset. Not counted; its owner clears it before it goes.
    virtual void SetOwnerNode(cIChannelMotionSource* owner) = 0;
    // While paused, updates leave position, phase, rate and loops alone.
    virtual void SetPaused(bool paused) = 0;
    virtual cIKRUnknown* GetTargetNode(int32_t index) const = 0;
    virtual const cKRRigidTransform* GetTargetNodeTransform(int32_t index) const = 0;
    virtual int32_t GetTargetNodeCount() const = 0;
    virtual cIChannelMotionSource* GetOwnerNode() const = 0;
    virtual bool IsPaused() const = 0;
};
