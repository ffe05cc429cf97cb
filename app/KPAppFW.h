#pragma once
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"
#include "app/KPDeviceSettings.h"
#include "app/start/KPFramePacer.h"
#include "app/ui/IKPAppFW.h"
#include "app/ui/KPUIScreen.h"
#include "camera/render/INQRenderSettings.h"
#include "console/INQDebugConsole.h"
#include "console/NQConfigPropertyHelper.h"
#include "console/NQDirectoryManager.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRUnknownOwned.h"
#include "framework/files/BQMutex.h"
#include "framework/files/KRFile.h"
#include "framework/log/KRCrashReporter.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kKPProductName = "The Zums 2 Keepall";
// Names of the machine-wide locks: the sibling tool's (which the tool also holds while it
// runs), the game's, and the tool's own, which tells a second copy that one is running.
inline constexpr const char* kKPSiblingMutexName = "Global\\The Zums 2 Formary";
inline constexpr const char* kKPGameMutexName = "Global\\The Zums 2";
inline constexpr const char* kKPOwnMutexName = "Global\\The Zums 2 Keepall";

// Tells the user that the program crashed and where the exception report went, unless the
// "quietCrash" switch is on.
class cKPCrashNotice final : public cKRUnknownOwned<cIKRMessageTarget2> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cIKRMessage2* message) override;
    void SetQuiet(bool quiet) { mQuiet = quiet; }

private:
    bool mQuiet = false;
};

// The application object. At construction it probes the sibling tool, the game and a
// running copy of itself through their named locks and keeps the sibling's lock for the
// run. Its framework hooks set it up in order: the early services with the tool's folders
// (its ini file, the data folder, the user-data folder) and the logging switches; the
// module director; then the configuration (held text packages, crash folder, resource
// ini, language, localized folder, package sets, factories and segments, input methods,
// property files). It prints what it chose.
//
// Init is the tool's start: it refuses beside the game, its sibling tool or another copy of
// itself, or without the game (a localized box, exit code -1), opens its 792 x 566 window
// with the localized caption, shows the loading screen in the screen window and lists the
// content folders. Each tick then reads one content file and grows the loading bar; two
// ticks after the last file the screen switches to the main menu and the items are
// printed, one line each. Shutdown takes the screen down.
//
// For harnesses: "-ticks:N" quits after N ticks (default 60, or 0 while a display shows
// the window; 0 waits for the user), "-exitcode:N" the code it then quits with,
// "-failstart" makes its start fail (exit code -1).
class cKPAppFW final : public cKRApp, public cNQDirectoryManager, public cIKPAppFW {
public:
    static constexpr uint32_t kServiceID = cIKPAppFW::kServiceID;
    cKPAppFW();

    // The application's interfaces and the directory manager's.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }

    // The application and data folders: from "NQ2Keepall.ini" beside the executable (which
    // may also add switches) or derived; then the game's own data roots.
    bool RegisterRoots() override;
    // The game's table of folders, then the user-data set-up.
    bool RegisterDefaultDirectories() override;

    bool CreateEarlyServices() override;
    void LinkDirectors() override;
    bool LoadConfiguration() override;
    bool PostInit() override;
    bool PreShutdown() override;
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    // Reads one ".package" or ".packagedisabled" file into an item record appended to the
    // item list; false (nothing appended) for any other file and for a path that is not a
    // regular file. A file that is not a readable package becomes a damaged item.
    bool ReadAssetInfo(const cKRString& path);
    const std::vector<sKPItemRecord>& GetItems() const { return mItems; }
    const char* GetName() override { return mProductName.c_str(); }

    bool IsSiblingToolRunning() const { return mSiblingRunning; }
    bool IsGameRunning() const { return mGameRunning; }
    bool IsAnotherCopyRunning() const { return mCopyRunning; }

    // The folder the main menu's file dialog chose becomes the scan-folder override; the
    // scan itself runs on the next tick, outside the menu's handlers.
    bool RescanFolder(const char* folder) override;
    cIKPUIScreen* GetScreenWindow() override { return mScreen.Get(); }
    cINQRenderSettings* GetRenderSettings() override { return mRenderSettings.Get(); }
    // The object definitions of the item's file read again by the item reader.
    bool ReadFileObjectInfo(sKPItemRecord& item) override;
    const std::string& GetScanFolderOverride() const { return mScanFolderOverride; }

private:
    ~cKPAppFW() override;
    void ProbeLocks();
    void AppendIniSwitches(const std::string& append);
    void RegisterInstalledGameRoots();
    // "krdebuglevel"; the log-settings files and the other log switches follow in
    // RunLogSettings, once the command system has started.
    void ConfigureLogging();
    void RunLogSettings();
    void LoadResourceConfiguration();
    void PrintGameFolders();
    void HoldTextPackages();
    void ChooseLanguage();
    void OpenPackageSets();
    void ApplyResourceConfiguration();
    void StartInputMethods();
    void LoadProperties();
    void ReadSwitches();
    void PrintGameSetup();
    void OpenResourcePackages();
    void MakeAssetReader();
    void ChooseProductName();
    void LoadFontStyles();
    bool RefuseToStart();
    bool OpenDeviceOrTell();
    void ShowScreen();
    void ShowLoadingScreen();
    void StartReadingFiles();
    void ScanContentFolders();
    // "Teleport/", "Downloads/" and "SavedZums/" of the user-data folder, those that are known.
    std::vector<std::string> ContentFolderPaths() const;
    // The main menu goes, the items are forgotten and the loading screen reads the
    // override folder's files.
    void Rescan();
    void StepLoading();
    void ShowProgress();
    void ShowMainMenu();
    void PrintItems();
    void RedrawDeviceWindow();

    // The caption and the boxes' title: the localized product name.
    std::string mProductName = kKPProductName;
    // The screen window, the loading bar (window 16 of the loading screen) and its width
    // when full, the files to read and the next one, the loading state (0 reading, 1 all
    // read, 2 switching, -1 done).
    cKRAutoRef<cKPUIScreen> mScreen;
    cKRAutoRef<cIKRWin> mProgressWindow;
    int32_t mProgressRange = 0;
    std::vector<std::string> mFiles;
    size_t mNextFile = 0;
    int32_t mLoadState = 0;
    bool mLoading = false;
    bool mMainMenuPainted = false;
    // At most one loading frame per frame interval, about 60 a second, and painting at most
    // a tenth of the loading time: a software frame costs as much as reading dozens of files.
    cKPFramePacer mLoadingFrames{std::chrono::milliseconds(16), 10};
    bool mSynchStarted = false;
    tKPItemPointers mItemPointers;
    std::string mScanFolderOverride;  // empty: the user-data folders
    bool mRescanPending = false;
    uint32_t mTickLimit = 60;
    bool mTicksGiven = false;
    int32_t mQuitCode = 0;
    bool mFailStart = false;
    uint32_t mTicks = 0;
    bool mQuitting = false;
    // The notice outlives the reporter, which holds it until its end.
    cKPCrashNotice mCrashNotice;
    cKRCrashReporter mCrashReporter;
    std::unique_ptr<cBQMutex> mSiblingMutex;
    std::unique_ptr<cBQMutex> mOwnMutex;
    bool mSiblingRunning = false;
    bool mGameRunning = false;
    bool mCopyRunning = false;
    std::string mDataFolder;              // folder form
    struct sGameRoot {
        std::string folder;  // folder form
        uint32_t mask;       // the product's bit
    };
    std::vector<sGameRoot> mGameRoots;  // the installed products' data roots
    std::string mLanguageName;
    // Text packages held open for the whole run.
    std::vector<std::unique_ptr<cKRFile>> mHeldFiles;
    // The content items, and their reader with its type tables, made once at set-up.
    cKPLocalizedItemLabels mItemLabels;
    std::unique_ptr<cKPAssetInfoReader> mAssetReader;
    std::vector<sKPItemRecord> mItems;
    // Kept from configuration to shutdown, as the game keeps it.
    std::unique_ptr<cNQConfigPropertyHelper> mPropertyFiles;

    // The graphics configuration and the device: made by OpenDeviceOrTell, taken down by
    // ReleaseGraphicsSettings before the graphics system stops.
    void ReleaseGraphicsSettings();
    cKRAutoRef<cINQRenderSettings> mRenderSettings;
    cKRAutoRef<cKPDeviceSettings> mDeviceSettings;

    // The debug console: made and hidden at the start of the configuration, its window asked
    // for once the screen exists, reported and let go before shutdown.
    void CreateDebugConsole();
    void PostConsoleWindowMessage();
    void ReportDebugConsole();
    cKRAutoRef<cINQDebugConsole> mDebugConsole;
};

// A readable name for the services this program knows.
std::string KPServiceName(uint32_t serviceId);
// Prints the framework's services, lowest priority first, as shutdown left them.
void KPPrintStoppedServices(cIKRFrameWork* framework);
