/*
 * Stands in for the graphics application where no device exists, with its state in public fields
 * that a test sets before or reads after the code under test runs. Buffers come from cTovBuffer,
 * and the reported screen comes from the fields. Colour packing stays fixed at eight bits a
 * channel, whatever screen format is set. Calls that need a real window do nothing or give a
 * constant answer.
 */
#pragma once
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"

#include <cstdint>
#include <utility>

// The graphics application without a device, as the 2D library, the cursors and the
// windows see it: it makes plain pixel buffers, reports the screen format the test sets,
// packs colours as 0xAARRGGBB, answers the screen buffer the test hands it and keeps the
// cursor image it is given.
class PlainGraphicsApp final : public cKRSystemService, public nKRGraphic4::cIApp {
public:
    explicit PlainGraphicsApp(int32_t priority = 0) : cKRSystemService(nKRGraphic4::kAppServiceID, priority) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        // The application interface is answered here; other ids go to the service base class.
        if (iid == nKRGraphic4::cIApp::kIID) return KRAnswerInterface<nKRGraphic4::cIApp>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both base classes declare the reference count methods, so these send calls through either
    // one to the service's single count.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool CreateImage(cITovBuffer** out) override { return KRQueryInterface(cTovBuffer::Create(), out); }
    cTovBufferFormat* GetScreenFormat(cTovBufferFormat* out) override {
        *out = screenFormat;
        return out;
    }
    void SplitColor(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override {
        *red = uint8_t(value >> 16), *green = uint8_t(value >> 8), *blue = uint8_t(value);
    }
    void SetCursorImage(cITovBuffer* image, int32_t x, int32_t y) override {
        // Stores the bare pointer, so the test must keep the image alive for as long as it reads
        // cursorImage.
        cursorImage = image;
        hotSpot = {x, y};
    }
    bool UsesSystemCursor() override { return systemCursor; }
    // The caller gets no reference of its own; the result is null until a test sets screen.
    cITovBuffer* GetScreenBuffer() override { return screen.Get(); }
    uint32_t PackScreenColor(uint32_t red, uint32_t green, uint32_t blue) override {
        // Each argument must be 0 to 255, as nothing is cut off: a green of 0x100 would land in
        // red's lowest bit.
        return 0xff000000u | red << 16 | green << 8 | blue;
    }
    bool CreateBufferAs(uint32_t iid, void** out) override {
        cIKRUnknown* made = cTovBuffer::Create();
        // A failed creation returns false before the interface is asked for.
        return made && made->QueryInterface(iid, out);
    }
    void GetScreenInfo(nKRGraphic4::sAppScreenInfo* out) override {
        *out = {screenWidth, screenHeight, int32_t(screenFormat.bitsPerPixel)};
    }
    bool IsFullScreen() override { return false; }
    bool GetInputService(void**) override { return false; }
    int32_t LockUpdates() override {
        ++updateLocks;
        return 1;
    }
    // Tells whether updates are still locked: after two locks the first unlock returns true and
    // the second false. The first test keeps the count from falling below zero on an extra unlock.
    bool UnlockUpdates() override { return updateLocks > 0 && --updateLocks > 0; }
    bool IsUpdateLocked() override { return updateLocks > 0; }
    int32_t MessageBox(const cKRString&, const cKRString&) override { return 0; }
    bool GetCursorPos(int32_t* x, int32_t* y) override {
        *x = 0, *y = 0;
        return true;
    }
    bool PackColor(uint32_t* out, uint32_t red, uint32_t green, uint32_t blue) override {
        *out = PackScreenColor(red, green, blue);
        return true;
    }
    float* GetFrameRate(float* out) override {
        *out = 60.0f;
        return out;
    }
    void SetSettings(const nKRGraphic4::sAppSettings&) override {}
    void SetWindowed(bool) override {}

    // A test that changes the code has to change the depth too, because GetScreenInfo reports the
    // depth from here.
    cTovBufferFormat screenFormat{kTovFormatA8R8G8B8, 32};
    int32_t screenWidth = 800;
    int32_t screenHeight = 600;
    int32_t updateLocks = 0;
    cKRAutoRef<cITovBuffer> screen;
    bool systemCursor = true;
    cITovBuffer* cursorImage = nullptr;  // not held
    // Stays at (-1, -1) until SetCursorImage is called, so a test can tell that no cursor was set.
    std::pair<int32_t, int32_t> hotSpot{-1, -1};
};
