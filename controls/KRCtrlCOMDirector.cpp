#include "controls/KRCtrlCOMDirector.h"

#include "controls/KRWinBtn.h"
#include "controls/KRWinMsgBox.h"

// The controls in registration order; each control class joins with an AddClass row here.
cKRCtrlCOMDirector::cKRCtrlCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinBtn::kCLSID, &cKRWinBtn::Create);
    AddClass(cKRWinMsgBox::kCLSID, &cKRWinMsgBox::Create);
}

cKRCtrlCOMDirector* GetKRCtrlCOMDirector() {
    static cKRCtrlCOMDirector* const sDirector = new cKRCtrlCOMDirector;
    return sDirector;
}
