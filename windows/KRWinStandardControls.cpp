// The standard controls the control manager builds by id. Each control joins with one row
// once its class is registered by the controls library; a row whose class has no factory
// yet makes nothing, and the caller's output stays as it was.
#include "windows/KRWinStandardControls.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCtrlMgr.h"

#include <iterator>

namespace {

// Standard control ids and the classes behind them.
constexpr uint32_t kFramedWindowID = 0x88963e39;
constexpr uint32_t kFramedWindowCLSID = 0x4386d516, kFramedWindowIID = 0x5386d516;
constexpr uint32_t kImageWindowID = 0xe8963e4d;
constexpr uint32_t kImageWindowCLSID = 0x82fe68c4, kImageWindowIID = 0xc12cea13;

// Controls whose house settings are their own defaults.
bool KeepDefaults(cKRWinCtrlMgr&, cIKRWin*) {
    return true;
}

// Sorted by id; one row per control, added at the end of its group as controls land.
constexpr sKRWinStandardControl kStandardControls[] = {
    {kFramedWindowID, kFramedWindowCLSID, kFramedWindowIID, &KeepDefaults},
    {kImageWindowID, kImageWindowCLSID, kImageWindowIID, &KeepDefaults},
};

}  // namespace

const sKRWinStandardControl* KRFindStandardControl(uint32_t id) {
    for (const sKRWinStandardControl& row : kStandardControls)
        if (row.id == id) return &row;
    return nullptr;
}

bool cKRWinCtrlMgr::CreateStandardControl(uint32_t id, uint32_t iid, void** out) {
    const sKRWinStandardControl* row = KRFindStandardControl(id);
    if (!row || !out) return false;
    cKRAutoRef<cIKRWin> window;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(row->clsid, cIKRWin::kIID, window.ReceiveVoid()) || !window) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRWin", 5, "standard control %#x: no factory for class %#x\n", id, row->clsid);
        return false;
    }
    if (!row->setup(*this, window)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log("KRWin", 3, "standard control %#x: its settings were refused\n", id);
        return false;
    }
    // The control's own interface for its creator (the window is held by that reference).
    return window->QueryInterface(iid, out);
}
