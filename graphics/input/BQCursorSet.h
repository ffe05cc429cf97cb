#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "graphics/input/BQCursor.h"

#include <map>
#include <vector>

// The cursors of the user interface by id, the current one and a stack of earlier ones,
// which the window manager hands to controls.
class cIBQCursorSet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa34c498a;

    // Once: the arrow, I-beam, wait, help and hand cursors under their own numbers.
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool AddFileCursor(const char* path, uint32_t id) = 0;
    // Replaces (and releases) a cursor already under the id.
    virtual bool Add(cIBQCursor* cursor, uint32_t id) = 0;
    virtual bool Remove(uint32_t id) = 0;
    // No reference added.
    virtual cIBQCursor* GetCurrent() = 0;
    virtual cIBQCursor* Find(uint32_t id) = 0;
    virtual void Select(cIBQCursor* cursor) = 0;
    virtual bool SelectById(uint32_t id) = 0;
    // Selects the id; on success the cursor it replaced goes onto the stack.
    virtual bool Push(uint32_t id) = 0;
    virtual bool Pop() = 0;
    // The system's display counter to exactly 0 (shown) or exactly -1 (hidden).
    virtual void ShowSystemCursor() = 0;
    virtual void HideSystemCursor() = 0;
    virtual bool IsSystemCursorShowing() = 0;
};

class cBQCursorSet final : public cKRUnknownBase, public cIBQCursorSet {
public:
    static constexpr uint32_t kCLSID = 0x4352fef3;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool AddFileCursor(const char* path, uint32_t id) override;
    bool Add(cIBQCursor* cursor, uint32_t id) override;
    bool Remove(uint32_t id) override;
    cIBQCursor* GetCurrent() override { return mCurrent; }
    cIBQCursor* Find(uint32_t id) override;
    void Select(cIBQCursor* cursor) override;
    bool SelectById(uint32_t id) override;
    bool Push(uint32_t id) override;
    bool Pop() override;
    void ShowSystemCursor() override;
    void HideSystemCursor() override;
    bool IsSystemCursorShowing() override;

private:
    ~cBQCursorSet() override { Shutdown(); }
    // Steps the display counter until it is exactly the target.
    static void MoveDisplayCounterTo(int32_t target);

    bool mInitialized = false;
    std::map<uint32_t, cKRAutoRef<cIBQCursor>> mCursors;
    std::vector<cKRAutoRef<cIBQCursor>> mStack;
    cKRAutoRef<cIBQCursor> mCurrent;
};
