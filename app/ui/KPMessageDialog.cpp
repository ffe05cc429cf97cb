/*
 * Shows one text in the layout's text window; the text is set before DoModal, because
 * PrepareWindow hands it over, and without that window the dialog does not run.
 */
#include "app/ui/KPMessageDialog.h"

#include "console/NQLocalizedString.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinText.h"

bool cKPMessageDialog::SetTextFromTable(uint32_t table, uint32_t index) {
    mText = cNQLocalizedString(table, index);
    // An empty string counts as a failed look-up, yet it has already replaced the earlier text.
    return !mText.IsEmpty();
}

bool cKPMessageDialog::PrepareWindow(cIKRWin* window) {
    cKRAutoRef<cIKRWinText> text;
    if (!window || !window->FindDescendantAs(kTextWindowId, cIKRWinText::kIID, text.ReceiveVoid())) return false;
    if (Font()) text->SetFont(Font());
    text->SetText(mText.CStr());
    return true;
}
