#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"
#include "platform/Cursor.h"

#include <cstdint>

class cITovBuffer;

// A mouse cursor, drawn either by the system (through its handle) or by the graphics
// device (as an image with a hot spot).
class cIBQCursor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x834c471e;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Shows the cursor (nothing when show is false).
    virtual void Apply(bool show) = 0;
    // One show or hide step of the system's display counter.
    virtual void ShowSystemCursor(bool show) = 0;
    virtual void GetHotSpot(int32_t* x, int32_t* y) = 0;
    virtual void SetHotSpot(int32_t x, int32_t y) = 0;
    virtual bool LoadFromFile(const char* path) = 0;
    virtual void SetHandle(platform::CursorHandle handle) = 0;
    // Keeps a reference.
    virtual void SetImage(cITovBuffer* image) = 0;
    virtual bool IsSystemDrawn() = 0;
    // No reference added.
    virtual cITovBuffer* GetImage() = 0;
};

// The state and operations both cursor kinds share.
class cBQCursorBase : public cKRUnknownBase, public cIBQCursor {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }

    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    void Apply(bool show) override;
    void ShowSystemCursor(bool show) override;
    void GetHotSpot(int32_t* x, int32_t* y) override;
    void SetHotSpot(int32_t x, int32_t y) override;
    void SetImage(cITovBuffer* image) override;
    bool IsSystemDrawn() override { return mSystemDrawn; }
    cITovBuffer* GetImage() override { return mImage; }

protected:
    cBQCursorBase();
    ~cBQCursorBase() override;

    bool mSystemDrawn = true;
    cKRString mFileName;
    cKRAutoRef<cITovBuffer> mImage;
    int16_t mHotSpotX = 0;
    int16_t mHotSpotY = 0;
    platform::CursorHandle mHandle = 0;
};

// Standard cursor numbers of the cursor set.
enum : uint32_t {
    kBQCursorArrow = 1,
    kBQCursorCross = 2,
    kBQCursorIBeam = 3,
    kBQCursorNo = 5,
    kBQCursorSizeAll = 6,
    kBQCursorSizeNESW = 7,
    kBQCursorSizeNS = 8,
    kBQCursorSizeNWSE = 9,
    kBQCursorSizeWE = 10,
    kBQCursorUpArrow = 11,
    kBQCursorWait = 15,
    kBQCursorHelp = 16,
    kBQCursorHand = 17,
};

// One of the system's shared cursors, by number; other numbers give a cursor without a
// handle. Never loads files.
class cBQSystemCursor final : public cBQCursorBase {
public:
    explicit cBQSystemCursor(uint32_t number);
    bool LoadFromFile(const char*) override { return false; }
    void SetHandle(platform::CursorHandle handle) override { mHandle = handle; }
};

// A cursor from a cursor file: a system cursor when the system draws cursors, else an
// image for the graphics device.
class cBQFileCursor final : public cBQCursorBase {
public:
    explicit cBQFileCursor(const char* path);
    bool LoadFromFile(const char* path) override;
    // Destroys the previous handle when it differs.
    void SetHandle(platform::CursorHandle handle) override;

private:
    ~cBQFileCursor() override;
    bool BuildImage(const char* path);
};
