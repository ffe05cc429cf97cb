#pragma once
#include "framework/com/KRUnknown.h"

class cIKRWin;

// The main menu as the screen window holds it: the screen takes the main menu's window
// through it. The web check's entry joins it.
class cIKPUIMainMenuSynch : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xCE8B4E0D;

    virtual cIKRWin* GetWindow() = 0;
};
