/*
 * Flips the toggle when its button fires, then defers to the base dialog.
 */
#include "app/ui/KPNoticeDialog.h"

bool cKPNoticeDialog::DoMessage(cIKRWin* window, cKRWinMessage* message) {
    if (ActivatedButton(message) == kToggleButtonId) mToggle = mToggle ? 0 : 1;
    return cKPMessageDialog::DoMessage(window, message);
}
