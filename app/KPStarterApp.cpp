#include "app/KPStarterApp.h"

#include "framework/com/KRAllocator.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameClock.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRNameMap.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/log/KRLogService.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/threads/KRMessageServer2Director.h"
#include "framework/threads/KRTimerService.h"
#include "framework/text/KRCommandLine.h"
#include "platform/ModuleLoader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Collects the services in the order the framework enumerates them (highest priority first).
class cServiceList final : public cIKRServiceEnumerator {
public:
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

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool ReadNumberSwitch(cKRCommandLine* line, const char* name, long* out) {
    cKRString value;
    if (!line || !line->GetSwitchValue(name, value, true)) return false;
    char* end = nullptr;
    long number = std::strtol(value.CStr(), &end, 10);
    if (end == value.CStr() || *end != 0) {
        std::fprintf(stderr, "ignoring -%s:%s (not a number)\n", name, value.CStr());
        return false;
    }
    *out = number;
    return true;
}

}  // namespace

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
        default: {
            char text[24];
            std::snprintf(text, sizeof text, "service 0x%08x", serviceId);
            return text;
        }
    }
}

cKPAppDirector::cKPAppDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRMessageServer::kCLSID, cKRMessageServer::Create);
}

bool cKPAppDirector::OnStart(cIKRCOM* com) {
    if (!com) return false;
    cKRAutoRef<cIKRSystemService> server;
    cIKRFrameWork* framework = com->GetFrameWork();
    if (framework && com->CreateInstance(cKRMessageServer::kCLSID, cIKRSystemService::kIID, server.ReceiveVoid()))
        framework->AddSystemService(server);
    for (cKRCOMDirector* child : Children()) child->OnStart(com);
    return true;
}

bool cKPAppDirector::PostSystemServiceShutdown(cIKRFrameWork* framework) {
    cServiceList list;
    framework->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    for (auto it = list.services.rbegin(); it != list.services.rend(); ++it)
        names.push_back(KPServiceName(it->id) + (it->running ? " (still running)" : ""));
    std::printf("stopped, lowest priority first: %s\n", Join(names).c_str());
    return true;
}

cKPAppDirector* KPGetAppDirector() {
    static cKPAppDirector director;
    return &director;
}

cKPStarterApp::cKPStarterApp() : cKRApp(kServiceID, "The Zums 2 Keepall") {}

bool cKPStarterApp::CreateEarlyServices() {
    AddSystemService(new cKRAllocatorService);
    AddSystemService(new cKRLogService);
    AddSystemService(new cKRTimerService);
    AddSystemService(new cKRFrameClock);
    AddSystemService(new cKRNameMapService);
    AddSystemService(new cKRDirectories);
    return true;
}

void cKPStarterApp::LinkDirectors() {
    cKPAppDirector* director = KPGetAppDirector();
    KRGetCOMDirector()->AddDirector(director);
    director->AddDirector(KRGetCoreCOMDirector());
    director->AddDirector(KRGetXMLReaderCOMDirector());
    director->AddDirector(KRGetMarkupReaderCOMDirector());
    director->OnStart(KRGetCOM());
    if (cIKRFrameWork* framework = GetFrameWork()) framework->AddHook(director);
    // Modules find the program's root director by its exported name.
    using tGetDirector = cIKRCOMDirector* (*)();
    auto entry = reinterpret_cast<tGetDirector>(platform::FindProgramSymbol("KRDllGetKRCOMDirector"));
    if (!entry || entry() != KRGetCOMDirector())
        std::fprintf(stderr, "warning: the root director is not exported as KRDllGetKRCOMDirector\n");
}

void cKPStarterApp::ReadSwitches() {
    cIKRFrameWork* framework = GetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    long number = 0;
    if (ReadNumberSwitch(line, "ticks", &number) && number >= 0) mTickLimit = static_cast<uint32_t>(number);
    if (ReadNumberSwitch(line, "exitcode", &number)) mQuitCode = static_cast<int32_t>(number);
    mFailStart = line && line->HasSwitch("failstart");
}

bool cKPStarterApp::Init() {
    ReadSwitches();
    if (mFailStart) {
        std::printf("the application refused to start (-failstart)\n");
        return false;
    }
    GetFrameWork()->AddToTickList(this);
    return true;
}

bool cKPStarterApp::Shutdown() {
    if (cIKRFrameWork* framework = GetFrameWork()) framework->RemoveFromTickList(this);
    return true;
}

bool cKPStarterApp::PostInit() {
    cServiceList list;
    GetFrameWork()->EnumSystemServices(&list, 0, 0);
    std::vector<std::string> names;
    for (const auto& entry : list.services)
        if (entry.running) names.push_back(KPServiceName(entry.id));
    std::printf("started, highest priority first: %s\n", Join(names).c_str());
    return true;
}

bool cKPStarterApp::OnTick(uint32_t) {
    ++mTicks;
    if (!mQuitting && mTickLimit != 0 && mTicks >= mTickLimit) {
        mQuitting = true;
        GetFrameWork()->Quit(mQuitCode);
    }
    return true;
}

bool cKPStarterApp::PreShutdown() {
    cKRFrameWork* framework = KRGetFrameWorkObject();
    std::printf("ticked %u times (%u idle passes); exit code %d\n", framework ? framework->GetTickCount() : 0,
                framework ? framework->GetIdleCount() : 0, KRGetExitCode());
    return true;
}
