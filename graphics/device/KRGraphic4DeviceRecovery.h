#pragma once
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// How a graphics device answers its window: a frame per paint, and recovery from lost
// or broken Direct3D devices on paints and timer ticks alike; a reset when the client
// area changes size.
namespace nKRGraphic4 {

// How long a device waits after it found itself lost, so a driver that is switching
// modes is not hammered with attempts.
inline constexpr uint32_t kLossWaitMilliseconds = 100;

// What the frame routine needs of a device.
class cIFrameTarget {
public:
    // A creation, reset or release is in progress.
    virtual bool IsBusy() = 0;
    virtual bool HasD3DDevice() = 0;
    virtual bool IsMarkedLost() = 0;
    // A Direct3D device exists and no reset failed.
    virtual bool IsUsable() = 0;
    virtual bool CreateOrReset() = 0;
    virtual void MarkLost() = 0;
    virtual void WaitMilliseconds(uint32_t milliseconds) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    // The announced stages around the scene and the present; a failed Direct3D call's
    // result when one stopped it.
    virtual HRESULT DrawFrame() = 0;
    virtual bool GetBackBufferSize(uint32_t* width, uint32_t* height) = 0;

protected:
    virtual ~cIFrameTarget() = default;
};

// A window's canvas event: paints draw; paints and timer ticks both recover the device.
// A driver error that recreation does not cure throws cError.
void RenderFrame(cIFrameTarget& target, int32_t canvasKind);

// A window's size/move record: a usable device resets to a new client size, except
// while minimized or inside an interactive size/move.
void FollowCanvasSize(cIFrameTarget& target, const sCanvasSizeMoveRecord& record);

}  // namespace nKRGraphic4
