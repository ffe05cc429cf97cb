#pragma once
#include "app/ui/KPMessageDialog.h"

// The web check's notice (layout 0xBECA0022): a message dialog with a "don't show again"
// toggle button (0x1111) whose state the caller reads afterwards.
class cKPNoticeDialog : public cKPMessageDialog {
public:
    static constexpr uint32_t kNoticeLayout = 0xbeca0022;
    static constexpr uint32_t kToggleButtonId = 0x1111;

    cKPNoticeDialog() : cKPMessageDialog(kNoticeLayout) {}

    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    uint8_t GetToggle() const { return mToggle; }

protected:
    ~cKPNoticeDialog() override = default;

private:
    uint8_t mToggle = 0;
};
