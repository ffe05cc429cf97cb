/*
 * Fills the director's table of window controls, pairing each class id with the factory function
 * that makes the control. The registration happens in the constructor, so a caller of
 * GetKRCtrlCOMDirector gets a director whose table is already complete. The call that installs the
 * layout-script side of the controls is made from the same constructor, so it runs once with the
 * registration.
 */
#include "controls/KRCtrlCOMDirector.h"

#include "controls/KRWinBMP.h"
#include "controls/KRWinBtn.h"
#include "controls/KRWinCombo.h"
#include "controls/KRWinFileBrowser.h"
#include "controls/KRWinFlatRect.h"
#include "controls/KRWinFolders.h"
#include "controls/KRWinGen.h"
#include "controls/KRWinGrid.h"
#include "controls/KRWinIMECandidateWin.h"
#include "controls/KRWinIMECompositionWin.h"
#include "controls/KRWinLineInput.h"
#include "controls/KRWinListBox.h"
#include "controls/KRWinMsgBox.h"
#include "controls/KRWinOptGrp.h"
#include "controls/KRWinOutline.h"
#include "controls/KRWinPieMenu.h"
#include "controls/KRWinScrollbar.h"
#include "controls/KRWinScrollbar2.h"
#include "controls/KRWinSlider.h"
#include "controls/KRWinSpinner.h"
#include "controls/KRWinText.h"
#include "controls/KRWinTextEdit.h"
#include "controls/KRWinTextTicker.h"
#include "controls/KRWinTreeView.h"
#include "controls/KRWinScriptControls.h"

// The controls in registration order; each control class joins with an AddClass row here.
cKRCtrlCOMDirector::cKRCtrlCOMDirector() : cKRCOMDirector(kDirectorID) {
    // A row passes the address of Create and makes no control. The button and image factories look
    // for the window manager when they are called, so the director may be built before one is
    // running.
    AddClass(cKRWinBtn::kCLSID, &cKRWinBtn::Create);
    AddClass(cKRWinMsgBox::kCLSID, &cKRWinMsgBox::Create);
    AddClass(cKRWinSlider::kCLSID, &cKRWinSlider::Create);
    AddClass(cKRWinScrollbar::kCLSID, &cKRWinScrollbar::Create);
    AddClass(cKRWinScrollbar2::kCLSID, &cKRWinScrollbar2::Create);
    AddClass(cKRWinGen::kCLSID, &cKRWinGen::Create);
    AddClass(cKRWinText::kCLSID, &cKRWinText::Create);
    AddClass(cKRWinFlatRect::kCLSID, &cKRWinFlatRect::Create);
    AddClass(cKRWinOutline::kCLSID, &cKRWinOutline::Create);
    AddClass(cKRWinListBox::kCLSID, &cKRWinListBox::Create);
    AddClass(cKRWinTextEdit::kCLSID, &cKRWinTextEdit::Create);
    AddClass(cKRWinGrid::kCLSID, &cKRWinGrid::Create);
    AddClass(cKRWinTreeView::kCLSID, &cKRWinTreeView::Create);
    AddClass(cKRWinBMP::kCLSID, &cKRWinBMP::Create);
    AddClass(cKRWinLineInput::kCLSID, &cKRWinLineInput::Create);
    AddClass(cKRWinCombo::kCLSID, &cKRWinCombo::Create);
    AddClass(cKRWinSpinner::kCLSID, &cKRWinSpinner::Create);
    AddClass(cKRWinOptGrp::kCLSID, &cKRWinOptGrp::Create);
    AddClass(cKRWinTextTicker::kCLSID, &cKRWinTextTicker::Create);
    AddClass(cKRWinFolders::kCLSID, &cKRWinFolders::Create);
    AddClass(cKRWinPieMenu::kCLSID, &cKRWinPieMenu::Create);
    AddClass(cKRWinFileBrowser::kCLSID, &cKRWinFileBrowser::Create);
    // Layout scripts configure and write back the controls through the layout library.
    KRWinScriptInstallControls();
    AddClass(cKRWinIMECompositionWin::kCLSID, &cKRWinIMECompositionWin::Create);
    AddClass(cKRWinIMECandidateWin::kCLSID, &cKRWinIMECandidateWin::Create);
}

cKRCtrlCOMDirector* GetKRCtrlCOMDirector() {
    // A function-local static is initialised once, even when several threads make the first call
    // together. The object is never deleted, so its destructor does not run at exit and code that
    // runs late in shutdown can still reach it.
    static cKRCtrlCOMDirector* const sDirector = new cKRCtrlCOMDirector;
    return sDirector;
}
