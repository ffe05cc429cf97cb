#pragma once
#include "scenegraph/nodes/IRenderableNode.h"

class cILight;

// A renderable node that places a light: it shows its light, or its own override copy
// once an attribute was written to it, from its world position and orientation.
class cILightRefNode : public cIRenderableNode {
public:
    static constexpr uint32_t kIID = 0x053d200a;

    virtual void SetFlagByte(uint8_t value) = 0;
    // Drops the override copy: the node shows its light again.
    virtual void ResetOverride() = 0;
    // The light shown (a reference held, the node one of its users); null detaches it.
    virtual void SetLight(cILight* light) = 0;
    // Without a reference; null when none.
    virtual const cILight* GetLight() const = 0;
    virtual cILight* GetLight() = 0;
    // The override copy, without a reference; null when none.
    virtual cILight* GetOverride() = 0;
    // The light's index in the display list's lights of the current frame (-1: none).
    virtual void SetLightIndex(int32_t index) = 0;
    virtual int32_t GetLightIndex() = 0;
};
