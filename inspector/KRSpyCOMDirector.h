#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"

class cIKRWinMgr;
class cKRSpyKeyHook;

// The command-line switch that installs the window inspector.
inline constexpr const char* kKRSpySwitch = "winInspector";

// The window inspector's module director: registers the test-service window and, when
// started with the inspector's switch on the command line, installs the key hook with the
// window manager.
class cKRSpyCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x5c54909c;

    cKRSpyCOMDirector();
    // Reads the command line; always true.
    bool OnStart(cIKRCOM* com) override;
    // Installs the key hook with the manager (once per manager); false without one.
    bool Install(cIKRWinMgr* manager);

private:
    cKRAutoRef<cKRSpyKeyHook> mHook;  // one hook, shared by every manager it is given to
};

// Built on first use, lives until process exit.
cKRSpyCOMDirector* GetKRSpyCOMDirector();
