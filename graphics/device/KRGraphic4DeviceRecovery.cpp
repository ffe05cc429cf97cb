/*
 * Keeps a device usable between frames: RenderFrame tests it, draws on paint and turns the result
 * into a wait, a reset or an error, while FollowCanvasSize resets it when the canvas changes size.
 */
#include "graphics/device/KRGraphic4DeviceRecovery.h"

#include "graphics/base/KRGraphic4Error.h"

namespace nKRGraphic4 {

void RenderFrame(cIFrameTarget& target, int32_t canvasKind) {
    if ((canvasKind != kCanvasPaint && canvasKind != kCanvasTimer) || target.IsBusy()) return;
    if (!target.HasD3DDevice() && target.IsMarkedLost() && !target.CreateOrReset()) {
        target.MarkLost();
        target.WaitMilliseconds(kLossWaitMilliseconds);
    }
    if (!target.HasD3DDevice()) return;
    HRESULT result = target.TestCooperativeLevel();
    // A paint's draw result replaces the test result, so a loss discovered by the present takes
    // the same branches below; a timer call only tests and recovers.
    if (canvasKind == kCanvasPaint && result == D3D_OK && !target.IsMarkedLost()) result = target.DrawFrame();
    if (result == D3DERR_DRIVERINTERNALERROR) {
        if (!target.CreateOrReset()) throw cError(cError::kInternalDriverError);
    } else if (result == D3DERR_DEVICELOST) {
        target.MarkLost();
        target.WaitMilliseconds(kLossWaitMilliseconds);
    } else if (result == D3DERR_DEVICENOTRESET) {
        if (!target.CreateOrReset()) target.MarkLost();
    }
}

void FollowCanvasSize(cIFrameTarget& target, const sCanvasSizeMoveRecord& record) {
    if (!target.IsUsable() || target.IsMarkedLost()) return;
    if (record.flags & (kSizeMoveMinimized | kSizeMoveInside)) return;
    uint32_t width = 0;
    uint32_t height = 0;
    // If the back-buffer size cannot be read, the device is reset as though it differed.
    if (target.GetBackBufferSize(&width, &height) && width == record.clientOnScreen.Width() &&
        height == record.clientOnScreen.Height())
        return;
    if (!target.CreateOrReset()) target.MarkLost();
}

}  // namespace nKRGraphic4
