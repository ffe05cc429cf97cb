#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimResource;

// A character's locomotion clips, each with a value of the caller, kept sorted by
// locomotion type and then speed, with the searches the locomotion controller plans with.
// Index arguments outside the table answer null (or 0) and change nothing.
class cIAnimLocoClipSelector : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcb05b683;
    // The number of gait slots GetWeightedCycleSpeed reads (cycle types 11 to 30).
    static constexpr int32_t kGaitCount = 20;

    virtual void SetId(int32_t id) = 0;
    // Counted; null is ignored.
    virtual void AddClip(cIAnimResource* clip, float value) = 0;
    virtual void RemoveClip(int32_t index) = 0;
    virtual void Clear() = 0;
    virtual int32_t GetId() = 0;
    // No reference added.
    virtual cIAnimResource* GetClip(int32_t index) = 0;
    virtual float GetValue(int32_t index) = 0;
    // The first index above after whose clip has the type; -1 when none.
    virtual int32_t FindNextOfType(int32_t type, int32_t after) = 0;
    // Searching down from before - 1 (from the last entry when that is outside); -1 when none.
    virtual int32_t FindPreviousOfType(int32_t type, int32_t before) = 0;
    // The clip of the type whose phase and turn match the quantized turn (mirrored: one
    // turning the other way); -1 when none. The quantized turn is written in any case.
    virtual int32_t FindTurnMatch(int32_t type, float turn, float phase, float* quantizedTurn, bool* mirrored,
                                  int32_t after) = 0;
    // The two clips of the type around speed (-1 for a missing one) and speed kept within
    // their speeds.
    virtual float FindSpeedBracket(int32_t type, float speed, int32_t* lower, int32_t* upper) = 0;
    // The cycle speed per second blended by twenty gait weights.
    virtual float GetWeightedCycleSpeed(const float* weights) = 0;
    virtual int32_t FindClip(cIAnimResource* clip) = 0;
    virtual int32_t GetCount() = 0;
    virtual float GetWalkSpeed() = 0;
    virtual float GetTurnTypeSpeed() = 0;
    virtual bool HasTurningClips() = 0;
};
