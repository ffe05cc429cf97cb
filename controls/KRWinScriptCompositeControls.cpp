#include "controls/KRWinScriptControls.h"
void KRWinScriptInstallCompositeControls() {}
