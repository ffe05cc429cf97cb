#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "windows/layout/IKRWinScript.h"

// The handler of one "LEGACY" element: makes the element's window by class id (falling back
// to the class registered for its interface, then to the custom window), records the ids
// on it, applies the properties in two passes around the window's Init and hangs it under
// the enclosing element's window or the root window. It owns the window until told not
// to. The first handler also builds the process's keyword dictionary, which lives until the
// last handler is gone.
class cKRWinLegacyHandler final : public cKRUnknownOf<cIKRWinScriptElement, cIKRWinScriptHolder, cIKRWinScriptPlacement> {
public:
    static constexpr uint32_t kCLSID = 0xfa450242;

    cKRWinLegacyHandler();
    cKRWinLegacyHandler(const cKRWinLegacyHandler&) = delete;
    cKRWinLegacyHandler& operator=(const cKRWinLegacyHandler&) = delete;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // cIKRWinScriptElement
    bool HandleElement(const tKRMarkupAttributeList& attributes) override;
    cIKRMarkupDictionary* GetKeywords() override;
    uint32_t GetWindowId() override;
    bool SetWindowId(uint32_t id) override;
    bool SetRemoveOnDestroy(bool remove) override;
    bool OnEnumerate(cIKRWinScriptResult*, uint32_t, uint32_t, uintptr_t) override { return true; }
    bool SetParentHolder(cIKRUnknown* holder) override;

    // cIKRWinScriptHolder
    cIKRWin* GetWindow() override { return mWindow.Get(); }
    bool SetFlags(uint8_t flags) override;
    bool SetWindow(cIKRWin* window) override;
    bool SetFramedWindowHandler(cIKRUnknown* handler) override;
    bool WriteElement(cIKRString** out) override;

    // cIKRWinScriptPlacement
    bool Prepare() override { return true; }
    bool SetArea(const cKRRect* area) override;
    bool GetArea(cKRRect* out) override;
    bool Hit(int32_t, int32_t) override { return true; }

private:
    void HandOverToFramedWindow();
    ~cKRWinLegacyHandler();
    // The window of the class, else of the class registered for the interface, else a
    // custom window; null when none can be made.
    static cKRAutoRef<cIKRWin> CreateWindow(uint32_t clsid, uint32_t iid);

    cKRAutoRef<cIKRWin> mWindow;
    cKRAutoRef<cIKRWin> mParent;
    cKRAutoRef<cIKRUnknown> mFramedWindowHandler;
    bool mRemoveOnDestroy = false;
};

// The base window's properties of a script element: pass 1 before Init (default flags,
// flags, id, area or position and size, fill colour, caption, transparency, comments), pass
// 0 after the window is in the tree (the remaining flags and the typed values).
void KRWinScriptApplyBase(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass);
