#include "controls/KRCtrlCOMDirector.h"

#include "controls/KRWinBtn.h"
#include "controls/KRWinGen.h"
#include "controls/KRWinMsgBox.h"
#include "controls/KRWinScrollbar.h"
#include "controls/KRWinScrollbar2.h"
#include "controls/KRWinSlider.h"

// The controls in registration order; each control class joins with an AddClass row here.
cKRCtrlCOMDirector::cKRCtrlCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinBtn::kCLSID, &cKRWinBtn::Create);
    AddClass(cKRWinMsgBox::kCLSID, &cKRWinMsgBox::Create);
    AddClass(cKRWinSlider::kCLSID, &cKRWinSlider::Create);
    AddClass(cKRWinScrollbar::kCLSID, &cKRWinScrollbar::Create);
    AddClass(cKRWinScrollbar2::kCLSID, &cKRWinScrollbar2::Create);
    AddClass(cKRWinGen::kCLSID, &cKRWinGen::Create);
}

cKRCtrlCOMDirector* GetKRCtrlCOMDirector() {
    static cKRCtrlCOMDirector* const sDirector = new cKRCtrlCOMDirector;
    return sDirector;
}
