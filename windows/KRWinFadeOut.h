#pragma once
#include "windows/KRWin.h"

// The copy that keeps showing a hidden window's last picture while it fades out: it takes
// the hidden window's buffer over and deletes itself on the first tick after its fade ends.
class cKRWinFadeOut final : public cKRWin {
public:
    cKRWinFadeOut();
    // Puts a copy of the hidden window's buffer where the window was and starts its fade;
    // the copy belongs to its new parent.
    static bool TakeOver(cKRWin* hidden, cITovBuffer* buffer, int32_t fadeOutTime);

    bool OnTick(uint32_t milliseconds) override;
};
