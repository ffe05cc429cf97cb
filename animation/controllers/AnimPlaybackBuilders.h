#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>

class cIAnimPlayback;
class cIAnimResource;

// Builders of playback envelopes that fit blend times (and speed ramps) into a play's
// duration. Each always builds its envelope when a playback can be created; the result
// says whether the blends fitted. Loop count -1 (0xFFFFFFFF) is endless.

struct sAnimBlendArgs {
    int32_t blendMode = 0;
    float blendIn = 0.0f;
    float blendOut = 0.0f;
    float initialValue = 0.0f;
    float fullValue = 1.0f;
    float finalValue = 0.0f;
};

// A clip played loopCount times from startPhase to endPhase at rate.
bool CreateClipPlayback(cKRAutoRef<cIAnimPlayback>& out, cIAnimResource* animation, float rate, uint32_t loopCount,
                        float startPhase, float endPhase, const sAnimBlendArgs& blend);

// A cycle of cycleLength played at rateA x rateB per second, or as long as durationSource.
bool CreateAnimationPlayback(cKRAutoRef<cIAnimPlayback>& out, float cycleLength, cIAnimPlayback* durationSource,
                             float rateA, float rateB, uint32_t loopCount, float startPhase, float endPhase,
                             const sAnimBlendArgs& blend);

struct sAnimSpeedRampArgs {
    float distancePerCycle = 0.0f;
    uint32_t loopCount = 1;
    float startPhase = 0.0f;
    float endPhase = 1.0f;
    float timeScale = 1.0f;
    float blendIn = 0.0f;
    float blendOut = 0.0f;
    // Speeds per second.
    float initialSpeed = 0.0f;
    float fullSpeed = 0.0f;
    float finalSpeed = 0.0f;
    bool ramps = false;
    float rampInTime = 0.0f;
    float rampOutTime = 0.0f;
    float rampInStartSpeed = 0.0f;
    float rampOutEndSpeed = 0.0f;
};

// A speed envelope that covers distancePerCycle per loop.
bool CreateSpeedRampPlayback(cKRAutoRef<cIAnimPlayback>& out, const sAnimSpeedRampArgs& args);
