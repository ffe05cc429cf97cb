#pragma once
#include "framework/com/KRCOMDirector.h"

// The layout-script library's module director: registers the reader, the result, the
// element handler and the custom window, and when started adds the reader service.
class cKRWinScriptCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x9a3559b0;

    cKRWinScriptCOMDirector();
    // A reader that cannot be made is skipped. Always true.
    bool OnStart(cIKRCOM* com) override;
};

// Built on first use, lives until process exit.
cKRWinScriptCOMDirector* GetKRWinScriptCOMDirector();
