#pragma once
#include "app/ui/KPDialog.h"
#include "framework/text/KRString.h"

// Message boxes and confirmations of the application: the dialog with its message in the
// text window 0x10005. Layouts: 0xBECA0020 a message, 0xBECA0021 a confirmation,
// 0xBECA0023 the credits.
class cKPMessageDialog : public cKPDialog {
public:
    static constexpr uint32_t kMessageLayout = 0xbeca0020;
    static constexpr uint32_t kConfirmationLayout = 0xbeca0021;
    static constexpr uint32_t kCreditsLayout = 0xbeca0023;
    static constexpr uint32_t kTextWindowId = 0x10005;

    explicit cKPMessageDialog(uint32_t layoutId) : cKPDialog(layoutId) {}

    cKRString& Text() { return mText; }
    // The localized string (table, index) of the application's texts; false when it is
    // empty.
    bool SetTextFromTable(uint32_t table, uint32_t index);

protected:
    ~cKPMessageDialog() override = default;
    // Without the text window the dialog is not run.
    bool PrepareWindow(cIKRWin* window) override;

private:
    cKRString mText;
};
