#pragma once
#include <cstdint>

class cIKRWin;
class cKRWinCtrlMgr;

// One standard control of the control manager: the id callers ask for, the control's class
// and interface (made through the component system, so the window library never knows the
// controls' code), and the house settings the manager gives the new control. The window
// arrives with the id 0 and no caption; the setup may refuse it (false).
struct sKRWinStandardControl {
    uint32_t id;
    uint32_t clsid;
    uint32_t iid;
    bool (*setup)(cKRWinCtrlMgr& manager, cIKRWin* window);
};

// The rows, one per standard control id; null at the end of the range.
const sKRWinStandardControl* KRFindStandardControl(uint32_t id);
