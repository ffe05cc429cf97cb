#include "controls/KRCtrlCOMDirector.h"

#include "controls/KRWinFlatRect.h"
#include "controls/KRWinOutline.h"
#include "controls/KRWinText.h"

// The controls in registration order; each control class joins with an AddClass row here.
cKRCtrlCOMDirector::cKRCtrlCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinText::kCLSID, &cKRWinText::Create);
    AddClass(cKRWinFlatRect::kCLSID, &cKRWinFlatRect::Create);
    AddClass(cKRWinOutline::kCLSID, &cKRWinOutline::Create);
}

cKRCtrlCOMDirector* GetKRCtrlCOMDirector() {
    static cKRCtrlCOMDirector* const sDirector = new cKRCtrlCOMDirector;
    return sDirector;
}
