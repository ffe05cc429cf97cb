/*
 * Checks how a device is brought back after a loss, a driver error or a change of canvas size. A
 * scripted target supplies the answers, RenderFrame or FollowCanvasSize acts on them, and the
 * target logs resets, lost marks, waits and draws. Comparing the whole log pins the order of the
 * actions as well as the absence of others. Queries are not logged, so the routines may ask them
 * in any number and order.
 */
#include "graphics/device/KRGraphic4DeviceRecovery.h"
#include "graphics/base/KRGraphic4Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;

// A device whose answers a case scripts; it logs what the frame routine asks of it.
class ScriptedTarget final : public cIFrameTarget {
public:
    bool busy = false;
    bool hasDevice = true;
    bool lost = false;
    bool usable = true;
    bool createResult = true;
    HRESULT cooperative = D3D_OK;
    HRESULT drawResult = D3D_OK;
    uint32_t backBufferWidth = 792;
    uint32_t backBufferHeight = 566;
    std::vector<std::string> log;

    bool IsBusy() override { return busy; }
    bool HasD3DDevice() override { return hasDevice; }
    bool IsMarkedLost() override { return lost; }
    bool IsUsable() override { return usable; }
    bool CreateOrReset() override {
        log.push_back("reset");
        // Success changes what later queries answer, so a routine that asks again in the same call
        // sees a recovered device and can go on to draw. Failure leaves both fields as they were.
        if (createResult) hasDevice = true, lost = false;
        return createResult;
    }
    void MarkLost() override { log.push_back("lost"), lost = true; }
    // Logged without sleeping, so the waits cost the test no time.
    void WaitMilliseconds(uint32_t ms) override { log.push_back("wait " + std::to_string(ms)); }
    HRESULT TestCooperativeLevel() override { return cooperative; }
    HRESULT DrawFrame() override { return log.push_back("draw"), drawResult; }
    bool GetBackBufferSize(uint32_t* width, uint32_t* height) override {
        *width = backBufferWidth;
        *height = backBufferHeight;
        return true;
    }
};

using Log = std::vector<std::string>;

TEST(RenderFrame, DrawsOnPaintAndRecoversOnPaintAndTimer) {
    // Two failures look alike but differ: a refused reset of an existing device only marks it
    // lost, while a refused recreation of a missing one also waits 100 ms, as does a loss during
    // drawing. A device that is marked lost but still exists is neither drawn nor reset when its
    // cooperative level is D3D_OK.
    struct Case {
        const char* name;
        int32_t kind;
        bool hasDevice, lost, busy, createResult;
        HRESULT cooperative, drawResult;
        Log expected;
    } cases[] = {
        {"paint draws", kCanvasPaint, true, false, false, true, D3D_OK, D3D_OK, {"draw"}},
        {"timer never draws", kCanvasTimer, true, false, false, true, D3D_OK, D3D_OK, {}},
        {"timer resets when not reset", kCanvasTimer, true, false, false, true, D3DERR_DEVICENOTRESET, D3D_OK,
         {"reset"}},
        {"failed reset marks lost", kCanvasPaint, true, false, false, false, D3DERR_DEVICENOTRESET, D3D_OK,
         {"reset", "lost"}},
        {"lost while drawing", kCanvasPaint, true, false, false, true, D3D_OK, D3DERR_DEVICELOST,
         {"draw", "lost", "wait 100"}},
        {"lost without device recreates and draws", kCanvasPaint, false, true, false, true, D3D_OK, D3D_OK,
         {"reset", "draw"}},
        {"recreation failing waits", kCanvasPaint, false, true, false, false, D3D_OK, D3D_OK,
         {"reset", "lost", "wait 100"}},
        {"busy does nothing", kCanvasPaint, true, false, true, true, D3DERR_DEVICENOTRESET, D3D_OK, {}},
        {"other kinds do nothing", kCanvasActivated, true, false, false, true, D3DERR_DEVICENOTRESET, D3D_OK, {}},
        {"a lost mark skips drawing", kCanvasPaint, true, true, false, true, D3D_OK, D3D_OK, {}},
        {"a driver error recreates", kCanvasPaint, true, false, false, true, D3D_OK, D3DERR_DRIVERINTERNALERROR,
         {"draw", "reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each row keeps the lost mark and the log of one row out of the next.
        ScriptedTarget target;
        target.hasDevice = c.hasDevice;
        target.lost = c.lost;
        target.busy = c.busy;
        target.createResult = c.createResult;
        target.cooperative = c.cooperative;
        target.drawResult = c.drawResult;
        RenderFrame(target, c.kind);
        EXPECT_EQ(target.log, c.expected);
    }
}

TEST(RenderFrame, UncuredDriverErrorThrows) {
    ScriptedTarget target;
    // Here the driver error comes from the cooperative level and on a timer, not from drawing.
    // Recreation is the cure, so the error is thrown only because createResult is false as well.
    target.cooperative = D3DERR_DRIVERINTERNALERROR;
    target.createResult = false;
    try {
        RenderFrame(target, kCanvasTimer);
        FAIL() << "no error thrown";
    } catch (const cError& error) {
        EXPECT_EQ(error.GetCode(), cError::kInternalDriverError);
    }
}

TEST(FollowCanvasSize, ResetsOnlyAUsableDeviceToANewSize) {
    // The size is compared with the scripted back buffer of 792 by 566. Unlike the recreation in
    // RenderFrame, a failed reset here marks the device lost without waiting.
    struct Case {
        const char* name;
        bool usable, lost;
        uint32_t flags;
        int32_t width, height;
        bool createResult;
        Log expected;
    } cases[] = {
        {"same size", true, false, kSizeMoveMoved, 792, 566, true, {}},
        {"new size", true, false, kSizeMoveResized, 800, 600, true, {"reset"}},
        {"failed reset", true, false, kSizeMoveResized, 800, 600, false, {"reset", "lost"}},
        {"minimized", true, false, kSizeMoveMinimized, 0, 0, true, {}},
        {"inside a drag", true, false, kSizeMoveInside, 800, 600, true, {}},
        {"not usable", false, false, kSizeMoveResized, 800, 600, true, {}},
        {"marked lost", true, true, kSizeMoveResized, 800, 600, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTarget target;
        target.usable = c.usable;
        target.lost = c.lost;
        target.createResult = c.createResult;
        sCanvasSizeMoveRecord record;
        // The rectangle is in screen coordinates and starts away from the origin, so the size must
        // be taken as a difference. For the first row the right edge is 892, and taking that as
        // the width would cause a reset although 892 - 100 is still 792.
        record.clientOnScreen = {100, 50, 100 + c.width, 50 + c.height};
        record.flags = c.flags;
        FollowCanvasSize(target, record);
        EXPECT_EQ(target.log, c.expected);
    }
}

}  // namespace
