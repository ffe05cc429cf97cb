#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/input/IBQCursor.h"
#include "framework/text/KRString.h"
#include "platform/Cursor.h"

#include <cstdint>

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
