#include "controls/KRCtrlCOMDirector.h"

// The controls in registration order; each control class joins with an AddClass row here.
cKRCtrlCOMDirector::cKRCtrlCOMDirector() : cKRCOMDirector(kDirectorID) {}

cKRCtrlCOMDirector* GetKRCtrlCOMDirector() {
    static cKRCtrlCOMDirector* const sDirector = new cKRCtrlCOMDirector;
    return sDirector;
}
