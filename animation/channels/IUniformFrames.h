#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannelData;

// A shared channel holding one whole value per frame at 30 frames a second.
class cIUniformFrames : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5b1aa57c;

    // Not referenced; null outside the list.
    virtual cIChannelData* GetFrame(uint32_t index) = 0;
    // References the frame; null is ignored.
    virtual void AppendFrame(cIChannelData* frame) = 0;
    virtual void RemoveFrame(uint32_t index) = 0;
    // The first index at or after start holding that object, -1 when none.
    virtual int32_t FindFrame(cIChannelData* frame, uint32_t start) = 0;
    virtual uint32_t GetFrameCount() = 0;
    virtual float GetFramesPerTick() = 0;
    virtual float GetTicksPerFrame() = 0;
};
