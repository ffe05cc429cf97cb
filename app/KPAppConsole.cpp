// The program's debug console: made early and hidden, fed by the "AppConsole" log reporter
// from the first record on, and given its window once the program's window and device
// exist.
#include "app/KPAppFW.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRStream.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRMessageServer.h"

#include <cstdio>

namespace {

constexpr uint32_t kDebugConsoleCLSID = 0xe777f79d;
constexpr const char* kConsoleReporter = "AppConsole";

}  // namespace

// Needs the component system's classes, the cheat system (for its commands) and the log
// service, so it runs once the module directors have started and before the log settings,
// which may name its reporter.
void cKPAppFW::CreateDebugConsole() {
    cIKRCOM* com = KRGetCOM();
    cKRAutoRef<cIKRSystemService> service;
    if (!com || !com->CreateInstance(kDebugConsoleCLSID, cIKRSystemService::kIID, service.ReceiveVoid())) {
        std::fprintf(stderr, "debug console: class 0x%08x could not be made\n", kDebugConsoleCLSID);
        return;
    }
    service->Init();
    if (service->QueryInterface(cINQDebugConsole::kIID, mDebugConsole.ReceiveVoid())) mDebugConsole->Show(false);
    cKRAutoRef<cIKROStream> stream;
    cKRServiceRef<cIKRLogService> log(cIKRLogService::kServiceID);
    const bool reporting = log && service->QueryInterface(cIKROStream::kIID, stream.ReceiveVoid()) &&
                           log->AddStreamReporter(kConsoleReporter, stream.Get()) &&
                           log->SetReporterGroupLevel(kConsoleReporter, kKRLogNoGroup, kKRLogAlways);
    if (!reporting) std::fprintf(stderr, "debug console: no \"%s\" log reporter\n", kConsoleReporter);
    if (cIKRFrameWork* framework = GetFrameWork()) framework->AddSystemService(service);
}

// The console builds its window when the message server delivers this.
void cKPAppFW::PostConsoleWindowMessage() {
    const cKRMessage record{cINQDebugConsole::kCreateWindowMessage, 0, 0, 0};
    cIKRMessageServer* server = KRGetMessageServer();
    if (!server || !server->PostMessage(&record, false))
        std::fprintf(stderr, "debug console: the message that builds its window could not be posted\n");
}

// What became of the console, for whoever watches the output; the program's reference goes.
void cKPAppFW::ReportDebugConsole() {
    if (!mDebugConsole) return;
    std::printf("debug console: %s, %s\n", mDebugConsole->GetWindow() ? "window built" : "no window",
                mDebugConsole->IsVisible() ? "shown" : "hidden");
    mDebugConsole.Reset();
}
