#pragma once
#include "framework/com/KRCOMDirector.h"
#include "graphics/input/BQCursor.h"
#include "imagecodecs/KRCursorResource.h"

// A cursor object for the cursor readers: drawn by the system or not, as set before it is
// made, registered under the cursor object's class id by its own director.
class cTestCursor final : public cBQCursorBase {
public:
    static inline bool sSystemDrawn = false;

    cTestCursor() { mSystemDrawn = sSystemDrawn; }
    bool LoadFromFile(const char*) override { return false; }
    void SetHandle(platform::CursorHandle handle) override { mHandle = handle; }
    platform::CursorHandle Handle() const { return mHandle; }

    static cIKRUnknown* Create() { return static_cast<cIBQCursor*>(new cTestCursor); }
};

class cTestCursorDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x7E57C0A5;
    cTestCursorDirector() : cKRCOMDirector(kDirectorID) { AddClass(kKRCursorObjectCLSID, &cTestCursor::Create); }
};

inline cTestCursorDirector* GetTestCursorDirector() {
    static cTestCursorDirector* const sDirector = new cTestCursorDirector;
    return sDirector;
}
