/*
 * Declares the reference-counted list of handlers that a parse hands back, seen through two
 * interfaces: one for lookup and enumeration, one for placement and hit tests. Handlers come back
 * as bare pointers, so a caller that outlives the result must take its own reference.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/layout/IKRWinScript.h"

// The element handlers one parse created, in creation order, each referenced.
class cKRWinScriptResult final : public cKRUnknownOf<cIKRWinScriptResult, cIKRWinScriptResultPlacement> {
public:
    static constexpr uint32_t kCLSID = 0x5a354595;
    // Room made up front; a longer list still grows.
    static constexpr size_t kInitialCapacity = 8;

    cKRWinScriptResult() { mHolders.reserve(kInitialCapacity); }
    cKRWinScriptResult(const cKRWinScriptResult&) = delete;
    cKRWinScriptResult& operator=(const cKRWinScriptResult&) = delete;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // This is the live list, not a copy: a later AddHolder may move its storage and invalidate
    // iterators.
    const tKRWinScriptHolderList& GetHolderList() override { return mHolders; }
    bool AddHolder(cIKRWinScriptElement* holder) override;
    cIKRWinScriptElement* FindHolderById(uint32_t id) override;
    cIKRWinScriptElement* GetHolder(uint32_t index) override;
    cIKRWin* FindWindowById(uint32_t id) override;
    cIKRWin* GetWindow(uint32_t index) override;
    bool SetRemoveOnDestroy(bool remove) override;
    uint32_t GetCount() override { return uint32_t(mHolders.size()); }
    bool ForEachAnswering(uint32_t iid, uintptr_t user) override;

    bool PrepareAll() override;
    bool HitTest(int32_t x, int32_t y) override;

private:
    // Private, so outside code cannot delete a result or put one on the stack.
    ~cKRWinScriptResult() = default;
    static cIKRWin* WindowOf(cIKRWinScriptElement* holder);

    tKRWinScriptHolderList mHolders;
};
