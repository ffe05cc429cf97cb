#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIShapeRefNode;

// The water of a pool: its shapes under one shape reference node, and the wave
// simulation on a height field that disturbances start and ticks run until it rests.
class cINQPoolWaterSurface : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c18151d;

    // Makes the height fields and listens for disturbance messages; false when already
    // initialised.
    virtual bool Init() = 0;
    // Stops listening and drops the root node and the height fields; false when not
    // initialised.
    virtual bool Shutdown() = 0;
    // The pool's size in world units. Refused (false, logged, nothing changed) below 1 or
    // when its finest grid would need more vertices than 16-bit indices reach.
    virtual bool SetSize(int32_t width, int32_t depth) = 0;
    virtual void SetStyle(int32_t style) = 0;
    virtual void SetSimulationParameters(float rate, float damping, float dampingSharpness, float restThreshold,
                                         float disturbanceScale) = 0;
    // Makes the root node (first time), the water and layer shapes for the style, and
    // resets the simulation.
    virtual void Rebuild() = 0;
    // Advances a running simulation by the seconds in fixed steps (at most a second's
    // worth of steps per call).
    virtual void Tick(float seconds) = 0;
    // Raises a stepped pyramid of rings around the point and starts the simulation.
    virtual void Disturb(int32_t x, int32_t y, float strength, int32_t rings) = 0;
    // No reference added; null before the first Rebuild.
    virtual cIShapeRefNode* GetRootNode() = 0;

protected:
    ~cINQPoolWaterSurface() override = default;
};
