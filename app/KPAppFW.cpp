/*
 * Drives the application's start and stop: it probes the locks of other programs, settles the
 * folders, adds services, links the program's director and loads log settings, text packages,
 * resource configuration, language and properties. RegisterRoots fills mDataFolder and mGameRoots
 * and ChooseLanguage fills mLanguageName; later steps read these, so the order of calls matters.
 * RegisterRoots also appends the ini's switches to the command line, where only code that runs
 * after it sees them. Many steps report a missing folder, service or file and let the start go on.
 * Service lists are printed after the start and after the stop.
 */
#include "app/KPAppFW.h"

#include "app/KPCOMDirector.h"
#include "app/start/KPContentScan.h"
#include "app/start/KPLanguage.h"
#include "app/start/KPResourceConfiguration.h"
#include "app/start/KPStartFolders.h"
#include "app/start/KPUserDataSetUp.h"
#include "app/start/NQGameRegistry.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "platform/AsciiCase.h"

#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "camera/viewers/INQViewerWindowFactory.h"
#include "catalogs/NQCatalogCOMDirector.h"
#include "catalogs/materials/NQMaterialCatalog.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/patterns/NQPatternCatalog.h"
#include "characters/collections/NQCollectionManager.h"
#include "characters/faces/INQFaceSystem.h"
#include "console/NQCharacterCOMDirector.h"
#include "console/NQCheatSystem.h"
#include "console/NQCommonCOMDirector.h"
#include "console/NQGameInstall.h"
#include "console/NQGameSetupService.h"
#include "console/NQLogSettings.h"
#include "content/INQPackageMetadata.h"
#include "content/net/BQConnectionManager.h"
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "framework/clipboard/KRClipboard.h"
#include "framework/com/KRAllocator.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRFrameClock.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRNameMap.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/files/KRPath.h"
#include "framework/log/KRDebugHelp.h"
#include "framework/log/KRLogService.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRCommandLine.h"
#include "framework/text/KRTextEncoding.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/threads/KRMessageServer2Director.h"
#include "framework/threads/KRTimerService.h"
#include "graphics/base/KRGraphic4COMDirector.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/draw2d/KRGraphic4IDraw2DService.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "math/KRIntersectionCOMDirector.h"
#include "math/KRMathCOMDirector.h"
#include "platform/CrashFiles.h"
#include "platform/MessageBox.h"
#include "platform/ModuleLoader.h"
#include "platform/ProcessList.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "platform/UserFolders.h"
#include "platform/Window.h"
#include "properties/KPPropertyService.h"
#include "properties/NQPropertySetResourceFactory.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegment.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinDebugDisplayData.h"
#include "windows/IKRWinDragService.h"
#include "windows/IKRWinMgr.h"
#include "windows/ime/IKRWinIME.h"
#include "windows/layout/IKRWinScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Collects the services in the order the framework enumerates them (highest priority first).
class cServiceList final : public cIKRServiceEnumerator {
public:
    // Copies the id and the running state instead of keeping the service, so the list holds no
    // references and can be walked after the enumeration is over. An object that does not answer
    // the system service interface is left out.
    bool OnService(cIKRUnknown* identity, uintptr_t, uintptr_t) override {
        cKRAutoRef<cIKRSystemService> service;
        if (identity->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()))
            services.push_back({service->GetServiceID(), service->IsServiceRunning()});
        return true;
    }
    struct sEntry {
        uint32_t id;
        bool running;
    };
    std::vector<sEntry> services;
};

// The separator depends on whether any text has been gathered yet, so "a" and "b" give "a, b". An
// empty name at the front therefore adds no comma, and an empty list gives an empty text.
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Reads a decimal switch. The output is written only when true is returned, so a caller's earlier
// value survives a missing or malformed switch. A null command line counts as a missing switch,
// which lets callers pass one on untested.
bool ReadNumberSwitch(cKRCommandLine* line, const char* name, long* out) {
    cKRString value;
    if (!line || !line->GetSwitchValue(name, value, true)) return false;
    char* end = nullptr;
    long number = std::strtol(value.CStr(), &end, 10);
    // The first test catches a value without digits, the second one with something after them:
    // "12x" stops at the x and is refused as a whole, not read as 12.
    if (end == value.CStr() || *end != 0) {
        std::fprintf(stderr, "ignoring -%s:%s (not a number)\n", name, value.CStr());
        return false;
    }
    *out = number;
    return true;
}


// The framework's highest debug level.
constexpr long kKPMaxDebugLevel = 2;
// The log reporter that "loadLog" switches on.
constexpr const char* kKPLoadLogReporter = "AppLoadLog";
// "Text/" under "Res/", which holds the tool's own text package.
constexpr uint32_t kKPDirText = 0xcc9f6e91;
constexpr const char* kKPOwnTextPackage = "ukat.package";
// The game's text packages below its installation folder.
constexpr const char* kKPGameTextPackages[] = {"NQData/Res/Text/uitext.package", "NQData/Res/Text/eZol.package"};
// The game key's sub-key that holds its language.
constexpr const char* kKPLanguageKeySuffix = "\\1.0";
// Used by ChooseLanguage when the locale service is absent or has no name to give, so that the
// localized folder's path never has an empty part.
constexpr const char* kKPFallbackLanguageName = "English";
// The installed products' content registries, below each product's data root.
constexpr uint32_t kKPDirProductRegistry = 0xedb70c55;
// Joined directly to a game root, which already ends in "NQData/".
constexpr const char* kKPProductRegistryPath = "Res/ContentRegistry";
// The input-method services.
constexpr uint32_t kKPInputMethodClasses[] = {0x2ac4516b, 0x2ac4516d};

// "YYYYMMDD-HHMMSS" of now (UTC), for the names of moved-aside folders.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The variant that fills the caller's own structure, so no static buffer is shared with other
    // threads.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// A text of the code page turned into a framework string with '/' separators and one at
// the end, with a sub-folder appended.
cKRString FolderText(const char* ansi, const char* subFolder = "") {
    // With "C:\Game" and "NQData/" the result is "C:/Game/NQData/". The separators are turned
    // before the last character is looked at, so a path ending in a backslash does not get a
    // second slash.
    cKRString folder;
    KRConvertBufferToUTF8String(ansi, uint32_t(std::strlen(ansi)), kKREncodingAnsi, folder);
    KRSetPathSeparators(folder, '/');
    if (folder.IsEmpty() || folder[folder.Length() - 1] != '/') folder += "/";
    folder += subFolder;
    return folder;
}

// For printed lines only: the "(none)" of an unregistered directory is not a path and must not
// reach a file call.
std::string DirectoryText(uint32_t id) {
    cKRString path;
    return NQGetDirectoryPath(id, &path) ? path.ToStdString() : std::string("(none)");
}

}  // namespace

// Gives the readable name that the start and stop lists print for a service id. A service without
// a case still appears, under its id in hexadecimal, so adding a service does not require a change
// here.
std::string KPServiceName(uint32_t serviceId) {
    switch (serviceId) {
        case cKRNameMapService::kServiceID: return "name map";
        case cKRCOM::kServiceID: return "component system";
        case cKRFrameClock::kServiceID: return "frame clock";
        case cKPAppFW::kServiceID: return "application";
        case cKRAllocatorService::kServiceID: return "allocator";
        case cKRLogService::kServiceID: return "log";
        case cKRTimerService::kServiceID: return "timer";
        case cKRDirectories::kServiceID: return "application directories";
        case cKRMessageServer::kServiceID: return "message server";
        case cKRMessageServer2::kServiceID: return "message-object server";
        case kNQPackageMetadataServiceID: return "package metadata";
        case cBQConnectionManager::kServiceID: return "connection manager";
        case cKRConnectionRegistry::kServiceID: return "connection registry";
        case cKRLocaleService::kServiceID: return "locale";
        case cKRClipboard::kServiceID: return "clipboard";
        case cKPPropertyService::kServiceID: return "property service";
        case cKRPersistResourceManager::kServiceID: return "game resource manager";
        case nKRGraphic4::kDeviceWindowServiceID: return "device window";
        case nKRGraphic4::kSystemServiceID: return "graphics system";
        case nKRGraphic4::cIDraw2DService::kServiceID: return "2D drawing";
        case nKRGraphic4::kInputServiceID: return "input service";
        case nKRGraphic4::kAppServiceID: return "graphics application";
        case cITovBufferManager::kServiceID: return "buffer manager";
        case cKRFontSystem::kServiceID: return "font system";
        case cIKRSceneGraphSystem::kServiceID: return "scene graph";
        case cINQCheatSystem::kServiceID: return "cheat system";
        case cINQGameSetupService::kServiceID: return "game set-up";
        case cIAnimPredictiveMap::kServiceID: return "animation";
        case cNQPatternCatalog::kServiceID: return "pattern catalog";
        case cNQMaterialCatalog::kServiceID: return "materials catalog";
        case cNQPartCatalog::kServiceID: return "part catalog";
        case cINQFaceSystem::kServiceID: return "face system";
        case cNQCollectionManager::kServiceID: return "collection manager";
        case cINQViewerWindowFactory::kServiceID: return "viewer windows";
        case cIKRWinMgr::kServiceID: return "window manager";
        case cIKRWinDragService::kServiceID: return "drag service";
        case cIKRWinDebugDisplayData::kServiceID: return "debug display data";
        case cIKRWinCtrlMgr::kServiceID: return "control manager";
        case cIKRWinScriptReader::kServiceID: return "layout scripts";
        case cINQDebugConsole::kServiceID: return "debug console";
        case cIKRWinIMEMgr::kServiceID: return "input-method manager";
        case cIKRWinIMEService::kServiceID: return "input-method windows";
        default: {
            char text[24];
            // "service 0x" and eight digits take 18 characters and a terminator, which fits the 24
            // bytes.
            std::snprintf(text, sizeof text, "service 0x%08x", serviceId);
            return text;
        }
    }
}

// No reference is added for the pointer handed out. The notice is a member of the application
// object and lives exactly as long as that object, so the pointer must not be used after it.
bool cKPCrashNotice::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
    *out = static_cast<cIKRMessageTarget2*>(this);
    return true;
}

namespace {

// How long the crashed process waits for the user to close the crash notice.
constexpr uint32_t kCrashNoticeWaitMs = 5 * 60 * 1000;

// Runs in a copy of the crashed process, where allocating and showing a window is safe.
void ShowCrashNotice(void*) {
    const cKRCrashReporter* reporter = cKRCrashReporter::GetCurrent();
    std::string text = "The application has crashed. The application will now terminate.";
    // The path is shown only when a report has one; otherwise the user gets the first sentence
    // alone.
    if (reporter && reporter->GetReportPath()[0])
        text += std::string("\n\nAn exception report was written to:\n") + reporter->GetReportPath();
    platform::ShowMessageBox(kKPProductName, text.c_str(), platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

// Runs inside the crash handler: the notice is shown by a copy of the process, never by
// the handler itself.
bool cKPCrashNotice::DoMessage(cIKRMessage2* message) {
    // Other messages are answered with false, as not handled. The notice waits for the message
    // sent after the report, because its text names the report's path.
    if (!message || message->GetType() != cKRCrashReporter::kMessageAfterReport) return false;
    // Being quiet suppresses only the window; the message still counts as handled. The wait is
    // bounded, so a notice nobody closes cannot hold the crashed process for ever.
    if (!mQuiet) platform::RunInProcessCopy(ShowCrashNotice, nullptr, kCrashNoticeWaitMs);
    return true;
}

// The crash reporter is installed before the locks are probed, so a crash during the probing is
// already covered. The listener is a member, so no separate object has to be kept alive for it.
cKPAppFW::cKPAppFW() : cKRApp(kServiceID, kKPProductName) {
    // Under a debugger, crashes go to the debugger.
    mCrashReporter.Install(!KRIsDebuggerPresent());
    mCrashReporter.SetBaseNames(cKRString(kKPProductName), cKRString(kKPProductName));
    mCrashReporter.AddListener(&mCrashNotice);
    ProbeLocks();
}

// ProbeLocks keeps its two locks for the life of this object; they are given up here, and from
// then on another program's probe no longer finds them taken by this one.
cKPAppFW::~cKPAppFW() {
    if (mSiblingMutex) mSiblingMutex->Unlock();
    if (mOwnMutex) mOwnMutex->Unlock();
}

// The sibling tool's lock is taken and kept for the run (so the sibling sees the tool);
// the game's is only probed. A lock file that cannot be made counts as held elsewhere.
void cKPAppFW::ProbeLocks() {
    mSiblingMutex = std::make_unique<cBQMutex>(kKPSiblingMutexName);
    // TryLock is reached only for a valid lock. The flag is true when the lock could not be taken,
    // so it is the reverse of TryLock's answer.
    mSiblingRunning = !mSiblingMutex->IsValid() || !mSiblingMutex->TryLock();
    mOwnMutex = std::make_unique<cBQMutex>(kKPOwnMutexName);
    mCopyRunning = !mOwnMutex->IsValid() || !mOwnMutex->TryLock();
    cBQMutex game(kKPGameMutexName);
    mGameRunning = !game.IsValid() || !game.TryLock();
    // Given back at once; a lock kept here would make the tool look like a running game to whoever
    // probes it next.
    if (!mGameRunning) game.Unlock();
    // A game under Wine holds its mutex inside Wine, where no lock file shows it.
    if (!mGameRunning) mGameRunning = platform::AnyOtherProcessRuns(kNQBaseGameExecutable);
}

// Sends a request to the part that implements it. The message target is the mCrashNotice member
// and not this object, and its own QueryInterface knows only two ids, so the application's other
// interfaces cannot be reached from that pointer. Ids not listed here go on to cKRApp.
bool cKPAppFW::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQDirectoryManager::kIID) return cNQDirectoryManager::QueryInterface(iid, out);
    if (iid == cIKRMessageTarget2::kIID) return mCrashNotice.QueryInterface(iid, out);
    if (iid == cIKPAppFW::kIID) return KRAnswerInterface<cIKPAppFW>(this, out);
    return cKRApp::QueryInterface(iid, out);
}

// Each word of the ini's Append goes to the end of the command line, as if typed there.
void cKPAppFW::AppendIniSwitches(const std::string& append) {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    if (!line) return;
    // The count is read again for each word, so the words keep their order: two words added to a
    // line of three arguments land in places 3 and 4.
    for (const std::string& word : KPSplitAppendWords(append)) line->InsertArg(word.c_str(), line->GetArgCount());
}

// Settles the two root folders. The ini is looked for beside the program's module, so it has to be
// read before its own application folder entry replaces that path. Its switches go in at the same
// point, ahead of any later step that reads the command line.
bool cKPAppFW::RegisterRoots() {
    std::string applicationFolder;
    cIKRDirectories* directories = KRGetDirectories();
    if (directories) applicationFolder = KPFolderForm(directories->GetModuleDirectory());
    sKPAppIni ini;
    const cKRString iniPath(std::string_view(applicationFolder + kKPIniFileName));
    if (KPReadAppIni(iniPath, ini)) {
        if (ini.append) AppendIniSwitches(*ini.append);
        // An entry that is present but empty is treated like an absent one, and the module's
        // folder stays.
        if (ini.appDir && !ini.appDir->empty()) applicationFolder = KPFolderForm(*ini.appDir);
    }
    // A data folder named in the ini wins outright. Without one the folder is derived from the
    // application folder, including one the ini has just replaced, with a test for existing
    // folders passed in as a function.
    if (ini.gameDataDir && !ini.gameDataDir->empty())
        mDataFolder = KPFolderForm(*ini.gameDataDir);
    else
        mDataFolder = KPDeriveDataFolder(applicationFolder, [](const std::string& folder) {
            return KRDirectoryExists(cKRString(std::string_view(folder)));
        });
    RegisterDirectory(kNQDirApplication, 0, applicationFolder.c_str(), false, kNQAllProducts);
    RegisterDirectory(kNQDirGameData, 0, mDataFolder.c_str(), false, kNQAllProducts);
    // The directory service gets the same two folders as the directory table, so that code asking
    // either of them finds one answer.
    if (directories) {
        directories->SetModuleDirectory(cKRString(std::string_view(applicationFolder)));
        directories->SetDataDirectory(cKRString(std::string_view(mDataFolder)));
    }
    std::printf("application folder: %s\n", applicationFolder.c_str());
    std::printf("data folder: %s\n", mDataFolder.c_str());
    // Has to follow the registration of the tool's own data folder, since the order of
    // registration decides which root a single-path lookup finds first.
    RegisterInstalledGameRoots();
    return true;
}

// The data roots of the installed game and packs, after the tool's own data folder (which
// lookups of a single path find first), for the game's services that read them.
void cKPAppFW::RegisterInstalledGameRoots() {
    char path[kNQSlotBytes] = {};
    uint32_t size = sizeof path;
    // Only the installation path is wanted, so the other outputs are passed as null. When the game
    // is not installed, no base root is registered and the start goes on.
    if (NQReadGameAppPaths(kNQBaseGameExecutable, nullptr, nullptr, path, &size, nullptr, nullptr, nullptr)) {
        cKRString root = FolderText(path, "NQData/");
        RegisterDirectory(kNQDirGameData, 0, root.CStr(), false, kNQBaseGameOnly);
        // Remembered with its product mask because RegisterDefaultDirectories needs the same roots
        // again for the content registries, and PrintGameFolders lists them.
        mGameRoots.push_back({root.ToStdString(), kNQBaseGameOnly});
    }
    char** packs = nullptr;
    uint32_t count = 0;
    char key[kNQSlotBytes] = {};
    // One byte less than the zeroed array, which leaves its last byte as a terminator.
    size = kNQSlotBytes - 1;
    if (NQReadGameAppPaths(kNQBaseGameExecutable, key, &size, nullptr, nullptr, nullptr, nullptr, nullptr) &&
        NQReadInstalledPackPaths(key, &packs, &count)) {
        // Product i + 1 is the pack in place i of the list; packs not installed have none.
        for (uint32_t i = 0; i < count && i + 1 < 32; ++i) {
            if (!packs[i]) continue;
            cKRString root = FolderText(packs[i], "NQData/");
            // Each pack gets a bit of its own: place 0 gives 1u << 1 = 2, place 2 gives 8. The
            // loop stops at i + 1 = 31, because a shift by 32 is undefined for a 32-bit value. Bit
            // 0 is never given to a pack.
            RegisterDirectory(kNQDirGameData, 0, root.CStr(), false, 1u << (i + 1));
            mGameRoots.push_back({root.ToStdString(), 1u << (i + 1)});
        }
        // Freed after the loop, when each path has been copied into mGameRoots.
        NQFreeSlots(packs, count);
    }
}

// Extends the base class's table and stops if that fails. mGameRoots must already have been filled
// by RegisterRoots; with an empty list no product's registry folder is added.
bool cKPAppFW::RegisterDefaultDirectories() {
    if (!cNQDirectoryManager::RegisterDefaultDirectories()) return false;
    // The content registries are the installed products' own: the tool's data folder has
    // none, so each product's is registered at its root alone.
    RegisterDirectory(kKPDirProductRegistry, 0, nullptr, false, kNQAllProducts);
    for (const sGameRoot& root : mGameRoots)
        RegisterDirectory(kKPDirProductRegistry, 0, (root.folder + kKPProductRegistryPath).c_str(), false, root.mask);
    cIKRFrameWork* framework = GetFrameWork();
    // The command line is read here, after RegisterRoots has had its chance to append the ini's
    // words, so user-data switches written in the ini work like typed ones.
    const sKPUserDataSwitches switches = KPReadUserDataSwitches(framework ? framework->GetCommandLine() : nullptr);
    const sKPUserDataResult result =
        KPSetUpUserData(this, switches, KPDefaultUserDataFolders(KPGameFolderName()), TimeStamp());
    std::printf("user data mode: %s\n", result.mode == eKPUserDataMode::kDevelop ? "develop" : "install");
    std::printf("user data folder: %s\n", result.userData.c_str());
    std::printf("all users data folder: %s\n", result.allUsers.c_str());
    std::printf("user data template: %s\n", result.templateFolder.c_str());
    std::printf("user data files installed: %zu\n", result.installed.size());
    for (const std::string& moved : result.movedAside) std::printf("moved aside: %s\n", moved.c_str());
    // Problems are printed and the function still answers true, so a failed part of the user-data
    // set-up does not end the start.
    for (const std::string& problem : result.problems) std::fprintf(stderr, "user data set-up: %s\n", problem.c_str());
    return true;
}

// Adds the services that the rest of the start relies on. The folders are registered once the
// directory service has been added, and logging is configured once the log service has been. Each
// object goes straight to AddSystemService and no pointer to it is kept here.
bool cKPAppFW::CreateEarlyServices() {
    AddSystemService(new cKRAllocatorService);
    AddSystemService(new cBQConnectionManager);
    AddSystemService(new cKRLogService);
    AddSystemService(new cKPPropertyService);
    AddSystemService(new cKRFrameClock);
    AddSystemService(new cKRDirectories);
    RegisterDefaultDirectories();
    ConfigureLogging();
    AddSystemService(new cKRNameMapService);
    AddSystemService(new cKRClipboard);
    AddSystemService(new cKRTimerService);
    return true;
}

// "krdebuglevel" 0 to 2 sets the framework's debug level; other values leave it.
void cKPAppFW::ConfigureLogging() {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    long level = 0;
    // The framework needs no test of its own inside this branch: without one the line is null, and
    // ReadNumberSwitch then answers false.
    if (ReadNumberSwitch(line, "krdebuglevel", &level)) {
        if (level >= 0 && level <= kKPMaxDebugLevel)
            framework->SetDebugLevel(int32_t(level));
        else
            std::fprintf(stderr, "ignoring -krdebuglevel:%ld (0 to %ld)\n", level, kKPMaxDebugLevel);
    }
}

// The log-settings files of the configuration folders need the command system, which the
// module directors start; they run first thing in LoadConfiguration, followed by the two
// log switches.
void cKPAppFW::RunLogSettings() {
    // The files go first so that the switches below have the last word: a level given on the
    // command line replaces one set by a settings file.
    NQLoadLogSettings();
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRServiceRef<cIKRLogService> log(cIKRLogService::kServiceID);
    if (!line || !log) return;
    cKRString name;
    if (line->GetSwitchValue("logServiceLevel", name, true)) {
        // The name is looked up by the log service, which answers -1 for an unknown one; the level
        // then stays as the settings files left it.
        const int32_t level = log->GetLevelFromName(name.CStr());
        if (level == -1)
            std::fprintf(stderr, "ignoring -logServiceLevel:%s (not a log level)\n", name.CStr());
        else
            log->SetLevel(level);
    }
    // Stands apart from the level switch, so the reporter is enabled even when the level's name
    // was refused.
    if (line->HasSwitch("loadLog")) log->SetReporterEnabled(kKPLoadLogReporter, true);
}

// Adds the program's director to the root director and starts it by hand. The hook is a second
// registration with a different purpose: through it the framework reaches the director's
// PostSystemServiceShutdown, which prints the stopped services.
void cKPAppFW::LinkDirectors() {
    cKPCOMDirector* director = GetKPCOMDirector();
    KRGetCOMDirector()->AddDirector(director);
    director->OnStart(KRGetCOM());
    if (cIKRFrameWork* framework = GetFrameWork()) framework->AddHook(director);
    // Modules find the program's root director by its exported name.
    using tGetDirector = cIKRCOMDirector* (*)();
    auto entry = reinterpret_cast<tGetDirector>(platform::FindProgramSymbol("KRDllGetKRCOMDirector"));
    // The exported function must return the very same root object; a different one would mean that
    // modules register with a director this program does not use. That only earns a warning, as
    // the program itself does not go through the export.
    if (!entry || entry() != KRGetCOMDirector())
        std::fprintf(stderr, "warning: the root director is not exported as KRDllGetKRCOMDirector\n");
}

// The order carries dependencies. The console comes before the log settings, which may name its
// reporter. The name map is filled before ApplyResourceConfiguration reads it, and the language is
// chosen before the package sets are opened, because that choice registers the localized folder. A
// step that fails reports or skips its work, and the answer is always true.
bool cKPAppFW::LoadConfiguration() {
    CreateDebugConsole();
    RunLogSettings();
    HoldTextPackages();
    cKRString logs;
    // Redirects crash reports to the log folder if one is registered; otherwise the reporter keeps
    // the folder it had.
    if (NQGetDirectoryPath(kNQDirLogs, &logs)) mCrashReporter.SetFolder(logs);
    LoadResourceConfiguration();
    ChooseLanguage();
    OpenPackageSets();
    ApplyResourceConfiguration();
    StartInputMethods();
    LoadProperties();
    PrintGameFolders();
    std::printf("running elsewhere: sibling tool %s, game %s, another copy %s\n", mSiblingRunning ? "yes" : "no",
                mGameRunning ? "yes" : "no", mCopyRunning ? "yes" : "no");
    return true;
}

// The tool's own text package and the game's two, held open for the whole run; a missing
// one is simply not held.
void cKPAppFW::HoldTextPackages() {
    std::vector<std::string> paths;
    cKRString text;
    if (NQGetDirectoryPath(kKPDirText, &text)) paths.push_back(text.ToStdString() + kKPOwnTextPackage);
    char path[kNQSlotBytes] = {};
    uint32_t size = sizeof path;
    if (NQReadGameAppPaths(kNQBaseGameExecutable, nullptr, nullptr, path, &size, nullptr, nullptr, nullptr)) {
        // The bare installation folder without "NQData/", since the package names in the table
        // already begin with it.
        const std::string install = FolderText(path).ToStdString();
        for (const char* name : kKPGameTextPackages) paths.push_back(install + name);
    }
    for (const std::string& held : paths) {
        const cKRString name{std::string_view(held)};
        if (!KRFileExists(name)) continue;
        auto file = std::make_unique<cKRFile>(name);
        // Opens for reading and never creates a file. Sharing for reading and writing lets other
        // programs and this one's own readers open the same package meanwhile.
        if (file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareReadWrite)) {
            std::printf("holding %s\n", held.c_str());
            // Ownership moves to the member, which keeps the file open; a file that failed to open
            // is destroyed at the end of its pass.
            mHeldFiles.push_back(std::move(file));
        }
    }
}

void cKPAppFW::LoadResourceConfiguration() {
    cKRServiceRef<cIKRNameMap> names(cKRNameMapService::kServiceID);
    // A directory that is not registered leaves its path empty. The loader gets both candidates
    // and reports in the third string which file it used, empty when it used neither.
    cKRString release, plain, used;
    NQGetDirectoryPath(kKPDirReleaseResourcesIni, &release);
    NQGetDirectoryPath(kKPDirResourcesIni, &plain);
    const uint32_t stored = KPLoadResourceConfiguration(names, release, plain, used);
    std::printf("resource configuration: %s (%u entries)\n", used.IsEmpty() ? "(none)" : used.CStr(), stored);
}

// Settles the language once for the whole run, in the locale service and in mLanguageName. The
// latter is a folder name as well as a label: it forms the localized path below and is passed on
// to ApplyResourceConfiguration.
void cKPAppFW::ChooseLanguage() {
    cIKRLocaleService* locale = KRGetLocaleService();
    cIKRFrameWork* framework = GetFrameWork();
    uint32_t gameNumber = 0;
    // The number is handed over by pointer only when the registry value was read, so a missing
    // value arrives as null and not as language 0.
    const bool fromRegistry = NQReadGameRegistryDword("Language", gameNumber, kKPLanguageKeySuffix);
    const sKPLanguageChoice choice =
        KPChooseLanguage(locale, framework ? framework->GetCommandLine() : nullptr, fromRegistry ? &gameNumber : nullptr);
    cKRString name;
    if (locale) {
        // The language is set before its name is asked for.
        locale->SetLanguage(uint32_t(choice.language));
        locale->GetLanguageName(name, 0);
    }
    mLanguageName = name.IsEmpty() ? std::string(kKPFallbackLanguageName) : name.ToStdString();
    // Indexed by the source's enumerator, so these texts must stay in the order of that
    // enumeration.
    static constexpr const char* kSources[] = {"the switch", "the game's registry", "the locale's default"};
    std::printf("language: %s\n", mLanguageName.c_str());
    std::printf("language number %d from %s\n", choice.language, kSources[int(choice.source)]);
    // For "English" this gives "Locale/English/", registered relative to the resource folder.
    const std::string localized = "Locale/" + mLanguageName + "/";
    RegisterDirectory(kNQDirLocale, kNQDirRes, localized.c_str(), false, kNQAllProducts);
}

// The game's text and user-interface package sets, the localized folder first.
void cKPAppFW::OpenPackageSets() {
    cKRAutoRef<cINQPersistSystem> manager;
    // Only the text category is opened here. OpenResourcePackages asks for it again later,
    // together with the user data.
    if (NQGetPersistSystem(manager.Receive())) manager->OpenResources(kNQCategoryText);
}

void cKPAppFW::ApplyResourceConfiguration() {
    cKRServiceRef<cIKRNameMap> names(cKRNameMapService::kServiceID);
    cKRAutoRef<cINQPersistSystem> manager;
    // Without the persist system there is nothing to register factories or segments with, so the
    // entries read earlier stay unused in the name map.
    if (!NQGetPersistSystem(manager.Receive())) return;
    const sKPAppliedConfiguration applied =
        KPApplyResourceConfiguration(names, manager->GetBase(), mDataFolder, mLanguageName);
    std::printf("resource factories: %u\n", applied.factories);
    for (const std::string& segment : applied.segments) std::printf("segment opened: %s\n", segment.c_str());
    for (const std::string& why : applied.dropped) std::printf("configuration entry dropped: %s\n", why.c_str());
}

// The input-method services, unless "IME" says off or disabled.
void cKPAppFW::StartInputMethods() {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRString value;
    // Letter case is ignored. A missing switch or any other value leaves the input methods on.
    if (line && line->GetSwitchValue("IME", value, true) &&
        (platform::EqualsNoCase(value.View(), "off") || platform::EqualsNoCase(value.View(), "disabled"))) {
        std::printf("input methods: off\n");
        return;
    }
    uint32_t started = 0;
    for (uint32_t classId : kKPInputMethodClasses) {
        cKRAutoRef<cIKRSystemService> service;
        cIKRCOM* com = KRGetCOM();
        // A class that cannot be made is passed over without a message of its own; the count
        // printed at the end is what shows it.
        if (com && framework && com->CreateInstance(classId, cIKRSystemService::kIID, service.ReceiveVoid())) {
            framework->AddSystemService(service);
            ++started;
        }
    }
    std::printf("input methods: on (%u services)\n", started);
}

void cKPAppFW::LoadProperties() {
    mPropertyFiles = std::make_unique<cNQConfigPropertyHelper>(false);
    // The paths have to be known before Load reads from them. The localized globals are loaded
    // last, on top of the general properties.
    mPropertyFiles->ComputePaths();
    mPropertyFiles->Load();
    mPropertyFiles->LoadLocalizedGlobals();
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    const cKRString& folder = mPropertyFiles->GetConfigFolder();
    // A missing property service is printed as 0 properties, the same as an empty one.
    std::printf("properties: %u from %s\n", properties ? properties->Count() : 0,
                folder.IsEmpty() ? "(no configuration folder)" : folder.CStr());
}

void cKPAppFW::PrintGameFolders() {
    char active[kNQSlotBytes] = {};
    // Doubles as the test for an installed game: when it fails, neither the roots nor the content
    // folders are printed.
    if (!NQGetActiveGameExecutable(active)) {
        std::printf("the game is not installed\n");
        return;
    }
    std::vector<std::string> roots;
    for (const sGameRoot& root : mGameRoots) roots.push_back(root.folder);
    std::printf("game data folders (active %s): %s\n", active, Join(roots).c_str());
    std::printf("content folders: %s\n",
                Join({DirectoryText(kNQDirTeleport), DirectoryText(kNQDirDownloads), DirectoryText(kNQDirSavedZums)})
                    .c_str());
}

// Lets go of what the application itself holds, first the console and then the property files, in
// the step before the shutdown proper. The console is reported first because its reference is
// dropped in that call.
bool cKPAppFW::PreShutdown() {
    ReportDebugConsole();
    mPropertyFiles.reset();
    cKRFrameWork* framework = KRGetFrameWorkObject();
    std::printf("ticked %u times (%u idle passes); exit code %d\n", framework ? framework->GetTickCount() : 0,
                framework ? framework->GetIdleCount() : 0, KRGetExitCode());
    return true;
}

// The framework enumerates from the highest priority down, so walking the list backwards gives the
// lowest first. A service that still says it is running is marked, which makes an incomplete stop
// visible in the output.
void KPPrintStoppedServices(cIKRFrameWork* framework) {
    cServiceList list;
    framework->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    for (auto it = list.services.rbegin(); it != list.services.rend(); ++it)
        names.push_back(KPServiceName(it->id) + (it->running ? " (still running)" : ""));
    std::printf("stopped, lowest priority first: %s\n", Join(names).c_str());
}

// Called through the hook that LinkDirectors adds. The services have been stopped by then but can
// still be enumerated, which the printed list depends on.
bool cKPCOMDirector::PostSystemServiceShutdown(cIKRFrameWork* framework) {
    KPPrintStoppedServices(framework);
    return true;
}

// Turns the test and control switches into members, so later code does not parse the command line
// again. It has to run after RegisterRoots if switches from the ini are to count.
void cKPAppFW::ReadSwitches() {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    long number = 0;
    // Zero is a valid limit and counts as given, which is why a separate flag exists. A negative
    // number is treated as if the switch were absent.
    mTicksGiven = ReadNumberSwitch(line, "ticks", &number) && number >= 0;
    if (mTicksGiven) mTickLimit = static_cast<uint32_t>(number);
    if (ReadNumberSwitch(line, "exitcode", &number)) mQuitCode = static_cast<int32_t>(number);
    mFailStart = line && line->HasSwitch("failstart");
    // Read by the crash notice's DoMessage, so the switch takes effect only for crashes after this
    // point.
    mCrashNotice.SetQuiet(line && line->HasSwitch("quietCrash"));
}

// The game's text and user-interface packages and everything in the user-data folder,
// opened through the game resource manager once its own start (caches, built-in sets) is
// done; each opened segment is listed with its record count. A content file that the item
// reader reads is listed without one: counting its records would open it and read its index
// here, and the item reader would read it all again.
void cKPAppFW::OpenResourcePackages() {
    cKRAutoRef<cINQPersistSystem> manager;
    if (!NQGetPersistSystem(manager.Receive())) return;
    // The two categories are joined as bits, so one call opens both.
    manager->OpenResources(kNQCategoryText | kNQCategoryUserData);
    const std::vector<std::string> contentFolders = ContentFolderPaths();
    cIKRPersistResourceManager* base = manager->GetBase();
    // Held over the whole loop, so that the count and the indexes keep referring to the same list
    // of segments. There is no early return before Unlock.
    manager->Lock();
    const uint32_t count = base->GetSegmentCount();
    std::printf("resource segments: %u\n", count);
    for (uint32_t index = 0; index < count; ++index) {
        cIKRDBSegment* segment = base->GetSegmentByIndex(index);
        // An empty place is skipped, so fewer lines than the printed count may follow.
        if (!segment) continue;
        cKRString path;
        segment->GetPath(path);
        if (KPIsContentItemPath(path.ToStdString(), contentFolders))
            std::printf("  %s: read with the content items\n", path.CStr());
        else
            std::printf("  %s: %u records\n", path.CStr(), segment->GetRecordCount(nullptr));
    }
    manager->Unlock();
}

// Lists the folders whose files may be content items. A folder that is not registered is left out,
// so the result can hold fewer than three paths or none.
std::vector<std::string> cKPAppFW::ContentFolderPaths() const {
    std::vector<std::string> folders;
    for (uint32_t id : {kNQDirTeleport, kNQDirDownloads, kNQDirSavedZums}) {
        cKRString folder;
        if (NQGetDirectoryPath(id, &folder)) folders.push_back(folder.ToStdString());
    }
    return folders;
}

// The reader keeps the package metadata service and the game resource manager (whose
// database semi-global names come from) for the run.
void cKPAppFW::MakeAssetReader() {
    cKRServiceRef<cINQPackageMetadata> metadata(kNQPackageMetadataServiceID);
    cKRAutoRef<cINQPersistSystem> manager;
    // Without the persist system the reader is made all the same, with a null resource manager.
    cIKRPersistResourceManager* base = NQGetPersistSystem(manager.Receive()) ? manager->GetBase() : nullptr;
    mAssetReader = std::make_unique<cKPAssetInfoReader>(mItemLabels, metadata.Get(), base);
}

bool cKPAppFW::ReadAssetInfo(const cKRString& path) {
    // The reader is made on first use and then reused, so the services it needs must be running by
    // the first call and not at the application's construction.
    if (!mAssetReader) MakeAssetReader();
    sKPItemRecord record;
    std::string reason;
    // On failure the reason is printed and mItems stays as it was, so the list holds only records
    // that were read completely.
    if (!mAssetReader->ReadAssetInfo(path.ToStdString(), record, &reason)) {
        std::printf("not a content item: %s: %s\n", path.CStr(), reason.c_str());
        return false;
    }
    mItems.push_back(std::move(record));
    return true;
}

// Works on a record the caller already has and adds nothing to mItems. It shares the lazily made
// reader with ReadAssetInfo, so either may be called first.
bool cKPAppFW::ReadFileObjectInfo(sKPItemRecord& item) {
    if (!mAssetReader) MakeAssetReader();
    return mAssetReader->ReadFileObjectInfo(item);
}

bool cKPAppFW::PostInit() {
    cServiceList list;
    GetFrameWork()->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    // Services that were added but did not start are left out here, whereas the list printed after
    // the stop names all of them.
    for (const auto& entry : list.services)
        if (entry.running) names.push_back(KPServiceName(entry.id));
    std::printf("started, highest priority first: %s\n", Join(names).c_str());
    // Passing no buffer and a size of 0 asks only for the number of faces.
    if (cIKRFontSystem* fonts = KRGetFontSystem()) std::printf("font files: %u\n", fonts->GetFaceList(nullptr, 0));
    // Seen at once by whoever watches the output for the start.
    std::fflush(stdout);
    return true;
}

// The edition and the installed packs' versions, as the game set-up service reads them.
void cKPAppFW::PrintGameSetup() {
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (!setup) return;
    cKRString region, versions;
    // The answer tells whether the region was really found. The text is printed either way, marked
    // "by default" when it was not.
    const bool known = setup->GetRegion(region);
    std::printf("edition: %s%s (%u)\n", region.CStr(), known ? "" : " by default", setup->GetEditionIndex());
    std::printf("pack versions: %s\n", setup->GetPackVersions(versions) ? versions.CStr() : "(none)");
}
