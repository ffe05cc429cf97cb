#pragma once
#include "windows/IKRWinMsgBox.h"
#include "windows/KRWin.h"

// A small dialog base: a window that ends its own modal run and hands keys to the child
// whose hot key they match.
class cKRWinDlg : public cKRWin, public cIKRWinDlg {
public:
    cKRWinDlg() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    bool EndDialog(int32_t result) override;

    bool OnCharacter(uint32_t) override { return true; }
    bool OnKeyUp(uint32_t, uintptr_t, uintptr_t) override { return true; }
    // The child whose hot key matches gets the focus and the key.
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;

    // The result of the last EndDialog, and whether there was one.
    bool HasEnded() const { return mEnded; }
    int32_t GetResult() const { return mResult; }

protected:
    ~cKRWinDlg() override = default;

private:
    bool mEnded = false;
    int32_t mResult = 0;
};
