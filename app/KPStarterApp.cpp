/*
 * Registers the program's folders and services, starts its modules, shows its window and counts
 * ticks until a limit, reporting on the output as it goes. The constructor sets up a crash
 * reporter, which gets its folder later, in RegisterRoots. LinkDirectors collects the modules in
 * one application director, which starts them after the message server and the locale service.
 * Init reads the command line before anything else, because the values stored there steer both
 * Init and OnTick. A game that is not installed leaves its folders out but does not stop the
 * start.
 */
#include "app/KPStarterApp.h"

#include "animation/system/IAnimPredictiveMap.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "app/core/KPPropertyService.h"
#include "app/core/NQPropertySetResourceFactory.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "console/NQCheatSystem.h"
#include "console/NQCharacterCOMDirector.h"
#include "catalogs/NQCatalogCOMDirector.h"
#include "catalogs/materials/NQMaterialCatalog.h"
#include "catalogs/patterns/NQPatternCatalog.h"
#include "console/NQCommonCOMDirector.h"
#include "console/NQGameSetupService.h"
#include "console/NQLogSettings.h"
#include "resdb/NQDirectoryIds.h"
#include "console/NQGameInstall.h"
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
#include "graphics/KRGraphic4COMDirector.h"
#include "graphics/KRGraphic4DXCOMDirector.h"
#include "graphics/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/KRGraphic4IDeviceWindow.h"
#include "graphics/KRGraphic4IDraw2DService.h"
#include "graphics/KRGraphic4InputService.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "math/KRMathCOMDirector.h"
#include "math/KRIntersectionCOMDirector.h"
#include "platform/MessageBox.h"
#include "platform/ModuleLoader.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "platform/UserFolders.h"
#include "platform/Window.h"
#include "resdb/KRPersistCOMDirector.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "resdb/INQPersistSystem.h"
#include "resdb/KRDBSegment.h"
#include "resdb/KRPersistResourceManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Collects the services in the order the framework enumerates them (highest priority first).
class cServiceList final : public cIKRServiceEnumerator {
public:
    // Copies the id and the running flag and lets the reference go on return, so the list can be
    // read after the enumeration without keeping a service alive. Answering true for an identity
    // that is no system service keeps the enumeration going past it.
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

// The separator goes in front of a name once the text has something in it: "log" and "timer" give
// "log, timer", and an empty list gives an empty text.
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Answers true only when the whole value is a decimal number. On false, out keeps its old value,
// so callers can go on with their defaults.
bool ReadNumberSwitch(cKRCommandLine* line, const char* name, long* out) {
    cKRString value;
    if (!line || !line->GetSwitchValue(name, value, true)) return false;
    char* end = nullptr;
    long number = std::strtol(value.CStr(), &end, 10);
    // Two cases are refused: no digits at all, where end stays at the start of the value, and
    // trailing text, where "12x" leaves end on the x.
    if (end == value.CStr() || *end != 0) {
        std::fprintf(stderr, "ignoring -%s:%s (not a number)\n", name, value.CStr());
        return false;
    }
    *out = number;
    return true;
}

// A text of the code page turned into a framework string with '/' separators and one at
// the end, with a sub-folder appended.
cKRString FolderText(const char* ansi, const char* subFolder = "") {
    // The separators are set before the sub-folder is added, so the sub-folder must bring its own:
    // "C:\Games\Two" with "NQData/" becomes "C:/Games/Two/NQData/".
    cKRString folder;
    KRConvertBufferToUTF8String(ansi, uint32_t(std::strlen(ansi)), kKREncodingAnsi, folder);
    KRSetPathSeparators(folder, '/');
    folder += subFolder;
    return folder;
}

// The game's name for its user-data folder: "DisplayName" of its settings key.
std::string GameDisplayName() {
    // The buffer is zeroed and the size passed is one byte short of it, so the key still ends in a
    // zero when the other bytes are filled.
    char key[kNQSlotBytes] = {};
    uint32_t size = kNQSlotBytes - 1;
    // This name stands whenever the lookup fails: no install entry, a key that does not open, or a
    // value that is missing, empty or not a string.
    std::string name = "The Zums 2";
    if (!NQReadGameAppPaths(kNQBaseGameExecutable, key, &size, nullptr, nullptr, nullptr, nullptr, nullptr))
        return name;
    platform::RegistryHandle handle = 0;
    if (platform::RegistryOpenKey(platform::kRegistryLocalMachine, key, platform::kRegistryRead, handle) !=
        platform::kRegistrySuccess)
        return name;
    char text[kNQSlotBytes] = {};
    uint32_t type = 0;
    size = sizeof text;
    if (platform::RegistryQueryValue(handle, "DisplayName", &type, reinterpret_cast<uint8_t*>(text), &size) ==
            platform::kRegistrySuccess &&
        type == platform::kRegTypeString && text[0])
        name = FolderText(text).ToStdString();
    // The returns above come before a key is open, so this one close covers every path on which
    // the open succeeded.
    platform::RegistryCloseKey(handle);
    // FolderText ends its result with a separator, which is no part of the name and is taken off
    // again; RegisterRoots adds its own.
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// A folder that is not registered shows as "(none)", so the printed lines keep their shape without
// the game.
std::string DirectoryText(uint32_t id) {
    cKRString path;
    return NQGetDirectoryPath(id, &path) ? path.ToStdString() : std::string("(none)");
}

}  // namespace

// Turns a service id into readable text for the start and stop lists. The ids are case labels, so
// two services sharing one id would not compile.
std::string KPServiceName(uint32_t serviceId) {
    switch (serviceId) {
        case cKRNameMapService::kServiceID: return "name map";
        case cKRCOM::kServiceID: return "component system";
        case cKRFrameClock::kServiceID: return "frame clock";
        case cKPStarterApp::kServiceID: return "application";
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
        case nKRGraphic4::kInputServiceID: return "input service";
        case cITovBufferManager::kServiceID: return "buffer manager";
        case nKRGraphic4::cIDraw2DService::kServiceID: return "2D drawing";
        case cKRFontSystem::kServiceID: return "font system";
        case cIKRSceneGraphSystem::kServiceID: return "scene graph";
        case cINQCheatSystem::kServiceID: return "cheat system";
        case cINQGameSetupService::kServiceID: return "game set-up";
        case cIAnimPredictiveMap::kServiceID: return "animation";
        case cNQPatternCatalog::kServiceID: return "pattern catalog";
        case cNQMaterialCatalog::kServiceID: return "materials catalog";
        default: {
            // The longest text is 10 characters of "service 0x", 8 hex digits and the closing
            // zero, 19 bytes in all, so 24 are enough.
            char text[24];
            std::snprintf(text, sizeof text, "service 0x%08x", serviceId);
            return text;
        }
    }
}

// OnStart makes the message server and the locale service by class id, so their classes have to be
// registered before it runs. The property-set factory is only registered here, not started.
cKPAppDirector::cKPAppDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRMessageServer::kCLSID, cKRMessageServer::Create);
    AddClass(cKRLocaleService::kCLSID, cKRLocaleService::Create);
    AddClass(cNQPropertySetResourceFactory::kCLSID, cNQPropertySetResourceFactory::Create);
}

// A module goes into two lists: AddDirector makes its classes reachable, and mModules fixes the
// order in which OnStart starts it. Null and a module already linked are ignored, so no module is
// started twice from here.
void cKPAppDirector::LinkModule(cKRCOMDirector* module) {
    if (!module || std::find(mModules.begin(), mModules.end(), module) != mModules.end()) return;
    AddDirector(module);
    mModules.push_back(module);
}

// The message server and the locale service are added before the loop, so modules can find them in
// their own start. Without a framework both are left out, yet the modules still start.
bool cKPAppDirector::OnStart(cIKRCOM* com) {
    if (!com) return false;
    cKRAutoRef<cIKRSystemService> server;
    cIKRFrameWork* framework = com->GetFrameWork();
    if (framework && com->CreateInstance(cKRMessageServer::kCLSID, cIKRSystemService::kIID, server.ReceiveVoid()))
        framework->AddSystemService(server);
    StartLocaleService(com, framework);
    // The answers of the modules are not looked at: one that fails does not hold back those after
    // it, and the result stays true.
    for (cKRCOMDirector* module : mModules) module->OnStart(com);
    return true;
}

// The enumeration runs from the highest priority down, so walking it backwards gives the lowest
// first. A service that still reports itself running is marked in the list.
bool cKPAppDirector::PostSystemServiceShutdown(cIKRFrameWork* framework) {
    cServiceList list;
    framework->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    for (auto it = list.services.rbegin(); it != list.services.rend(); ++it)
        names.push_back(KPServiceName(it->id) + (it->running ? " (still running)" : ""));
    std::printf("stopped, lowest priority first: %s\n", Join(names).c_str());
    return true;
}

// The locale service, speaking the user's language as the environment names it.
void cKPAppDirector::StartLocaleService(cIKRCOM* com, cIKRFrameWork* framework) {
    cKRAutoRef<cIKRLocaleService> locale;
    if (!framework || !com->CreateInstance(cKRLocaleService::kCLSID, cIKRLocaleService::kIID, locale.ReceiveVoid()))
        return;
    // The object was asked for as a locale service, but the framework takes system services, so
    // the second interface is queried. If that fails, the language is still set, on an object the
    // framework does not hold.
    cKRAutoRef<cIKRSystemService> service;
    if (locale->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid())) framework->AddSystemService(service);
    cKRString name;
    locale->SetLanguage(locale->GetSystemLanguage());
    locale->GetLanguageName(name, 0);
    std::printf("language: %s\n", name.CStr());
}

// Made on the first call and shared from then on, so the modules LinkDirectors adds are the ones
// that OnStart walks.
cKPAppDirector* KPGetAppDirector() {
    static cKPAppDirector director;
    return &director;
}

bool cKPCrashNotice::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMessage2Listener::kIID) return false;
    *out = static_cast<cIKRMessage2Listener*>(this);
    return true;
}

bool cKPCrashNotice::DoMessage(cIKRMessage2* message) {
    // Answering false leaves the message unhandled by this listener. The box waits for the message
    // sent after the report, when there can be a report path to show.
    if (mQuiet || !message || message->GetType() != cKRCrashReporter::kMessageAfterReport) return false;
    const cKRCrashReporter* reporter = cKRCrashReporter::GetCurrent();
    std::string text = "The program has stopped because of an error.";
    // An empty path means there is no report to point to, and the user then gets the first
    // sentence alone.
    if (reporter && reporter->GetReportPath()[0])
        text += std::string(" An exception report was written to:\n") + reporter->GetReportPath();
    platform::ShowMessageBox(kKPProductName, text.c_str(), platform::MB_OK | platform::MB_ICONERROR);
    return true;
}

// Installing the reporter in the constructor covers failures in the later start-up steps too. Its
// base names are set at once, while its folder has to wait until RegisterRoots has worked out the
// user-data folder.
cKPStarterApp::cKPStarterApp() : cKRApp(kServiceID, kKPProductName) {
    // Under a debugger, crashes go to the debugger.
    mCrashReporter.Install(!KRIsDebuggerPresent());
    mCrashReporter.SetBaseNames(cKRString(kKPProductName), cKRString(kKPProductName));
    mCrashReporter.AddListener(&mCrashNotice);
}

// The object has two bases that answer interface queries. Only the directory manager's id goes to
// that base; the rest go to cKRApp, so a query for the basic identity has one source.
bool cKPStarterApp::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQDirectoryManager::kIID) return cNQDirectoryManager::QueryInterface(iid, out);
    return cKRApp::QueryInterface(iid, out);
}

// Folders that cannot be found are simply not registered, and the answer is true all the same.
// Code that asks for a folder later must therefore cope with getting none.
bool cKPStarterApp::RegisterRoots() {
    if (cIKRDirectories* directories = KRGetDirectories()) {
        cKRString folder(directories->GetModuleDirectory());
        KRSetPathSeparators(folder, '/');
        RegisterDirectory(kNQDirApplication, 0, folder.CStr(), false, kNQAllProducts);
    }
    char path[kNQSlotBytes] = {};
    uint32_t size = sizeof path;
    if (NQReadGameAppPaths(kNQBaseGameExecutable, nullptr, nullptr, path, &size, nullptr, nullptr, nullptr))
        RegisterDirectory(kNQDirGameData, 0, FolderText(path, "NQData/").CStr(), false, kNQBaseGameOnly);
    char** packs = nullptr;
    uint32_t count = 0;
    char key[kNQSlotBytes] = {};
    // The variable was used for the path length above and has to be set again before it serves as
    // the size of the key buffer.
    size = kNQSlotBytes - 1;
    if (NQReadGameAppPaths(kNQBaseGameExecutable, key, &size, nullptr, nullptr, nullptr, nullptr, nullptr) &&
        NQReadInstalledPackPaths(key, &packs, &count)) {
        // Product i + 1 is the pack in place i of the list; packs not installed have none.
        for (uint32_t i = 0; i < count && i + 1 < 32; ++i)
            if (packs[i])
                RegisterDirectory(kNQDirGameData, 0, FolderText(packs[i], "NQData/").CStr(), false, 1u << (i + 1));
        // Runs only after the list was read, and frees the whole list, including packs beyond the
        // 31 that can be registered.
        NQFreeSlots(packs, count);
    }
    std::string documents;
    // The common documents folder is tried only if the user's own is not available. With neither,
    // no user-data folder is registered and the crash reporter gets no folder here.
    if (platform::SpecialFolderPath(platform::kFolderDocuments, documents) ||
        platform::SpecialFolderPath(platform::kFolderCommonDocuments, documents)) {
        cKRString folder = FolderText(documents.c_str());
        // With the fallback name, a documents folder "D:/Docs/" leads to "D:/Docs/Zeb Games/The
        // Zums 2/".
        folder += "Zeb Games/";
        folder += GameDisplayName();
        folder += "/";
        RegisterDirectory(kNQDirUserData, 0, folder.CStr(), false, kNQAllProducts);
        // Crash reports go to the same folder as the user data, which is why this waits until the
        // path is complete.
        mCrashReporter.SetFolder(folder);
    }
    return true;
}

// Fails only when the default directories cannot be registered. The log is set up before the
// properties are loaded, so a level given on the command line already holds during the load.
bool cKPStarterApp::LoadConfiguration() {
    if (!RegisterDefaultDirectories()) return false;
    ConfigureLog();
    LoadProperties();
    char active[kNQSlotBytes] = {};
    // Without an active game there are no game folders worth listing, so the method stops here and
    // still answers true.
    if (!NQGetActiveGameExecutable(active)) {
        std::printf("the game is not installed\n");
        return true;
    }
    tNQPathList roots;
    NQGetDirectoryPathList(kNQDirGameData, &roots);
    std::vector<std::string> names;
    for (const cKRString& root : roots) names.push_back(root.ToStdString());
    std::printf("game data folders (active %s): %s\n", active, Join(names).c_str());
    std::printf("user data folder: %s\n", DirectoryText(kNQDirUserData).c_str());
    std::printf("content folders: %s\n",
                Join({DirectoryText(kNQDirTeleport), DirectoryText(kNQDirDownloads), DirectoryText(kNQDirSavedZums)})
                    .c_str());
    return true;
}

// The stored settings are loaded first so that the switch can override them. Each early return
// leaves those settings in force.
void cKPStarterApp::ConfigureLog() {
    NQLoadLogSettings();
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRString name;
    if (!line || !line->GetSwitchValue("logServiceLevel", name, true)) return;
    cKRServiceRef<cIKRLog> log(cIKRLog::kServiceID);
    if (!log) return;
    const int32_t level = log->GetLevelFromName(name.CStr());
    // The value -1 means that the name is not a known level; it must not reach SetLevel.
    if (level == -1) {
        std::fprintf(stderr, "ignoring -logServiceLevel:%s (not a log level)\n", name.CStr());
        return;
    }
    log->SetLevel(level);
}

// The helper is kept in a member, not a local, and lives until Shutdown resets it. The paths are
// computed before Load, and the localized globals follow the general properties.
void cKPStarterApp::LoadProperties() {
    mPropertyFiles = std::make_unique<cNQConfigPropertyHelper>(false);
    mPropertyFiles->ComputePaths();
    mPropertyFiles->Load();
    mPropertyFiles->LoadLocalizedGlobals();
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    const cKRString& folder = mPropertyFiles->GetConfigFolder();
    // The count reads as 0 when there is no property service, so that line alone does not tell a
    // missing service from an empty one.
    std::printf("properties: %u from %s\n", properties ? properties->Count() : 0,
                folder.IsEmpty() ? "(no configuration folder)" : folder.CStr());
}

// These services are made with new, not by class id, so they need no linked director. No pointer
// to them is kept here; later code looks them up by service id.
bool cKPStarterApp::CreateEarlyServices() {
    AddSystemService(new cKRAllocatorService);
    AddSystemService(new cKRLogService);
    AddSystemService(new cKPPropertyService);
    AddSystemService(new cKRTimerService);
    AddSystemService(new cKRFrameClock);
    AddSystemService(new cKRNameMapService);
    AddSystemService(new cKRDirectories);
    AddSystemService(new cBQConnectionManager);
    AddSystemService(new cKRClipboard);
    return true;
}

void cKPStarterApp::LinkDirectors() {
    cKPAppDirector* director = KPGetAppDirector();
    // The director joins the root before its own start, because OnStart creates instances through
    // the component system and needs the classes to be found there.
    KRGetCOMDirector()->AddDirector(director);
    // The intersection library comes first: the scene graph and cameras create its volumes.
    director->LinkModule(GetKRIntersectionCOMDirector());
    // The calls also set the start order, since OnStart walks the modules as they were linked.
    // Moving a line moves that module's start.
    director->LinkModule(KRGetCoreCOMDirector());
    director->LinkModule(GetNQCommonCOMDirector());
    director->LinkModule(GetNQCharacterCOMDirector());
    director->LinkModule(KRGetConnectionCOMDirector());
    director->LinkModule(GetKRGraphic4DXCOMDirector());
    director->LinkModule(GetKRGraphic4COMDirector());
    director->LinkModule(GetKRMathCOMDirector());
    director->LinkModule(GetKRImageCOMDirector());
    director->LinkModule(KRGetXMLReaderCOMDirector());
    director->LinkModule(KRGetMarkupReaderCOMDirector());
    director->LinkModule(GetKRPersistCOMDirector());
    director->LinkModule(GetKRSceneGraphCOMDirector());
    director->LinkModule(GetKRAnimCOMDirector());
    director->LinkModule(GetNQCatalogCOMDirector());
    // Has to come after the last LinkModule call: a module linked later would have its classes
    // reachable but would not be started by this call.
    director->OnStart(KRGetCOM());
    if (cIKRFrameWork* framework = GetFrameWork()) framework->AddHook(director);
    // Modules find the program's root director by its exported name.
    using tGetDirector = cIKRCOMDirector* (*)();
    auto entry = reinterpret_cast<tGetDirector>(platform::FindProgramSymbol("KRDllGetKRCOMDirector"));
    // The symbol must exist and lead to the same root director object as the direct call. A
    // mismatch gives a warning only, and the start goes on.
    if (!entry || entry() != KRGetCOMDirector())
        std::fprintf(stderr, "warning: the root director is not exported as KRDllGetKRCOMDirector\n");
}

void cKPStarterApp::ReadSwitches() {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    long number = 0;
    // A negative count is treated as not given and leaves the limit alone. -ticks:0 does count as
    // given and sets the limit to 0, which OnTick takes as no limit.
    mTicksGiven = ReadNumberSwitch(line, "ticks", &number) && number >= 0;
    if (mTicksGiven) mTickLimit = static_cast<uint32_t>(number);
    // number may still hold the tick count here, but it is used only if the exit code was read, so
    // -ticks:5 alone does not change the exit code.
    if (ReadNumberSwitch(line, "exitcode", &number)) mQuitCode = static_cast<int32_t>(number);
    mFailStart = line && line->HasSwitch("failstart");
    mCrashNotice.SetQuiet(line && line->HasSwitch("quietCrash"));
}

// The refusal comes before the window, the packages and the tick list, so a refused start has none
// of them to undo.
bool cKPStarterApp::Init() {
    ReadSwitches();
    if (mFailStart) {
        std::printf("the application refused to start (-failstart)\n");
        return false;
    }
    ShowDeviceWindow();
    OpenResourcePackages();
    // A window someone can see stays until it is closed.
    if (platform::HasVisibleDisplay() && !mTicksGiven) mTickLimit = 0;
    // Joining the tick list comes last, when the window and packages are done; Shutdown takes the
    // object off it again.
    GetFrameWork()->AddToTickList(this);
    return true;
}

// The program's window: its caption, a 792 x 566 client area centred on its monitor, and
// its frame (which shows it).
void cKPStarterApp::ShowDeviceWindow() {
    cKRServiceRef<nKRGraphic4::cIDeviceWindow> window(nKRGraphic4::kDeviceWindowServiceID);
    if (!window) return;
    window->SetCaption(GetName());
    // The size is set before centring, because the position that centres a window depends on its
    // size.
    window->SetClientSize(792, 566);
    cKRAutoRef<nKRGraphic4::cIDisplayDeviceInfo> display;
    if (cIKRCOM* com = KRGetCOM())
        if (com->CreateInstance(nKRGraphic4::cDisplayDeviceInfo::kCLSID, nKRGraphic4::cIDisplayDeviceInfo::kIID,
                                display.ReceiveVoid())) {
            // The display object is pointed at the monitor the window is already on, so centring
            // does not move it to another one. If the object cannot be made, the window is shown
            // where it stands.
            display->SetMonitor(window->GetMonitor());
            window->CenterOnMonitor(display);
        }
    // Done last, so that the window appears with its caption, size and place already set.
    window->SetStyleFlags(15);
}

// The game's text and user-interface packages and everything in the user-data folder,
// opened through the game resource manager once its own start (caches, built-in sets) is
// done; each opened segment is listed with its record count.
void cKPStarterApp::OpenResourcePackages() {
    cKRAutoRef<cINQPersistSystem> manager;
    if (!NQGetPersistSystem(manager.Receive())) return;
    manager->OpenResources(kNQCategoryText | kNQCategoryUserData);
    cIKRPersistResourceManager* base = manager->GetBase();
    // The lock is held from the count to the last segment, so that the indexes still fit the list
    // while it is walked. A return added inside the loop would leave the manager locked.
    manager->Lock();
    const uint32_t count = base->GetSegmentCount();
    std::printf("resource segments: %u\n", count);
    for (uint32_t index = 0; index < count; ++index) {
        cIKRDBSegment* segment = base->GetSegmentByIndex(index);
        if (!segment) continue;
        cKRString path;
        segment->GetPath(path);
        std::printf("  %s: %u records\n", path.CStr(), segment->GetRecordCount(nullptr));
    }
    manager->Unlock();
}

// Leaves the tick list before the property files are released. The framework is checked for null
// here, unlike in Init, so the method can also run without one.
bool cKPStarterApp::Shutdown() {
    if (cIKRFrameWork* framework = GetFrameWork()) framework->RemoveFromTickList(this);
    mPropertyFiles.reset();
    return true;
}

// Lists only the services that are running, so one that was added but did not start is absent from
// the line.
bool cKPStarterApp::PostInit() {
    cServiceList list;
    GetFrameWork()->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    for (const auto& entry : list.services)
        if (entry.running) names.push_back(KPServiceName(entry.id));
    std::printf("started, highest priority first: %s\n", Join(names).c_str());
    // A null list with room for 0 entries asks for the number of faces alone.
    if (cIKRFontSystem* fonts = KRGetFontSystem()) std::printf("font files: %u\n", fonts->GetFaceList(nullptr, 0));
    PrintGameSetup();
    // Seen at once by whoever watches the output for the start.
    std::fflush(stdout);
    return true;
}

// The edition and the installed packs' versions, as the game set-up service reads them.
void cKPStarterApp::PrintGameSetup() {
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (!setup) return;
    cKRString region, versions;
    const bool known = setup->GetRegion(region);
    // The region is printed whatever GetRegion answers; a false answer only adds "by default"
    // after it.
    std::printf("edition: %s%s (%u)\n", region.CStr(), known ? "" : " by default", setup->GetEditionIndex());
    // The condition is evaluated before either branch, so versions is already filled when its text
    // is read.
    std::printf("pack versions: %s\n", setup->GetPackVersions(versions) ? versions.CStr() : "(none)");
}

// The count goes up before the test, so a limit of 3 quits on the third tick. Ticks may still
// arrive after that, and mQuitting keeps Quit from being called again.
bool cKPStarterApp::OnTick(uint32_t) {
    ++mTicks;
    if (!mQuitting && mTickLimit != 0 && mTicks >= mTickLimit) {
        mQuitting = true;
        GetFrameWork()->Quit(mQuitCode);
    }
    return true;
}

// Reads the counters while the framework object is still there; without one, both print as 0.
bool cKPStarterApp::PreShutdown() {
    cKRFrameWork* framework = KRGetFrameWorkObject();
    std::printf("ticked %u times (%u idle passes); exit code %d\n", framework ? framework->GetTickCount() : 0,
                framework ? framework->GetIdleCount() : 0, KRGetExitCode());
    return true;
}
