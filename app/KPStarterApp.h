#pragma once
#include "console/NQConfigPropertyHelper.h"
#include "console/NQDirectoryManager.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/log/KRCrashReporter.h"

#include <memory>
#include <string>
#include <vector>

// The application's module director: linked into the root director at start-up; its hook
// reports how the services were stopped.
class cKPAppDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x2E8A2880;
    cKPAppDirector();
    // Links a module's director; the module starts the directors it links itself.
    void LinkModule(cKRCOMDirector* module);
    // Starts the module's own services (the message server) and every linked module.
    bool OnStart(cIKRCOM* com) override;
    bool PostSystemServiceShutdown(cIKRFrameWork* framework) override;

private:
    static void StartLocaleService(cIKRCOM* com, cIKRFrameWork* framework);

    // The directors linked here, in link order; Children() also lists their descendants.
    std::vector<cKRCOMDirector*> mModules;
};

cKPAppDirector* KPGetAppDirector();

inline constexpr const char* kKPProductName = "The Zums 2 Keepall";

// Tells the user where the exception report of a crash went, unless the "quietCrash"
// switch is on.
class cKPCrashNotice final : public cIKRMessage2Listener {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override;
    void SetQuiet(bool quiet) { mQuiet = quiet; }

private:
    bool mQuiet = false;
};

// The application until the content browser arrives: starts the framework's own services,
// ticks, quits on its own after a number of ticks (or on WM_QUIT) and shuts down.
// It shows the program's window; closing it ends the program.
// Switches: "-ticks:N" ticks before it quits (default 60, or 0 while a display shows the
// window; 0 waits for WM_QUIT only),
// "-exitcode:N" the code it quits with, "-failstart" makes its start fail (exit code -1),
// "-quietCrash" leaves a crash's report without telling the user, "-memoryReport" writes
// memory reports.
// It is also the program's directory manager: at start-up it registers the game's folders
// and the user-data folder and prints them, runs the log-settings files of the
// configuration folders and fills the property service from the property files.
// "-logServiceLevel:NAME" sets the log service's level after the settings files ran.
class cKPStarterApp final : public cKRApp, public cNQDirectoryManager {
public:
    static constexpr uint32_t kServiceID = 0x2E8A2881;
    cKPStarterApp();

    // The application's interfaces and the directory manager's.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }
    // The application folder, the game data root of each installed product and the
    // user-data folder (in the documents folder, named after the game).
    bool RegisterRoots() override;
    bool LoadConfiguration() override;

    bool CreateEarlyServices() override;
    void LinkDirectors() override;
    bool PostInit() override;
    bool PreShutdown() override;
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

private:
    ~cKPStarterApp() override = default;
    void ReadSwitches();
    // The log-settings files, then the "logServiceLevel" switch.
    void ConfigureLog();
    // The property files into the property service, in the game's order.
    void LoadProperties();
    void PrintGameSetup();
    void ShowDeviceWindow();
    void OpenResourcePackages();

    uint32_t mTickLimit = 60;
    bool mTicksGiven = false;
    int32_t mQuitCode = 0;
    bool mFailStart = false;
    uint32_t mTicks = 0;
    bool mQuitting = false;
    // The notice outlives the reporter, which holds it until its end.
    cKPCrashNotice mCrashNotice;
    cKRCrashReporter mCrashReporter;
    // Kept from configuration to shutdown, as the game keeps it.
    std::unique_ptr<cNQConfigPropertyHelper> mPropertyFiles;
};

// A readable name for the services this program knows.
std::string KPServiceName(uint32_t serviceId);
