/*
 * Drives the process through start-up, the run step and shutdown, moving the framework through
 * numbered states. Start-up brings up the component object first, lets the application add its
 * early services, then starts service groups 1, 2 and 3; shutdown stops them in the order 3, 2, 1.
 * The application pointer is kept in a process-wide atomic, which owns a reference, and is also
 * passed to the framework, so setting and clearing it touch both.
 */
#include "framework/com/KRApp.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRAutoLock.h"

#include <atomic>

namespace {

std::atomic<cIKRApp*> gApp{nullptr};

// Failure of start-up: the process ends with -1 (255 at the shell).
bool FailStartUp() {
    KRSetExitCode(-1);
    return false;
}

}  // namespace

cKRApp::cKRApp(uint32_t serviceId, const char* name)
    : cKRSystemService(serviceId, kPriority), mName(name ? name : "") {}

bool cKRApp::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRApp::kIID) return KRAnswerInterface<cIKRApp>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRApp::AddSystemService(cIKRSystemService* service) {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework && framework->AddSystemService(service);
}

cIKRFrameWork* cKRApp::GetFrameWork() { return KRGetFrameWork(); }

void KRSetApp(cIKRApp* app) {
    // The new reference is taken before the old one is dropped, so setting the same application
    // again cannot destroy it in between.
    if (app) app->AddRef();
    cIKRApp* old = gApp.exchange(app, std::memory_order_acq_rel);
    if (old) old->Release();
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->SetApp(app);
}

cIKRApp* KRGetApp() { return gApp.load(std::memory_order_acquire); }

bool KRFrameWorkInit(const char* commandLine, bool quitByFlag) {
    cKRFrameWork* framework = KRGetFrameWorkObject();
    if (!framework) return FailStartUp();
    framework->SetState(0);
    framework->SetCommandLineText(commandLine);
    framework->SetQuitByFlag(quitByFlag);
    // An application set while there was no framework reached only the process-wide pointer, so it
    // is handed over here.
    if (!framework->GetApp()) framework->SetApp(KRGetApp());

    cKRCOM* com = framework->GetCOMObject();
    if (com->Init()) com->SetServiceRunning(true);
    cKRAutoRef<cIKRSystemService> comService;
    if (com->QueryInterface(cIKRSystemService::kIID, comService.ReceiveVoid())) framework->AddSystemService(comService);

    cIKRApp* app = KRGetApp();
    if (app && !app->CreateEarlyServices()) return FailStartUp();
    if (app) {
        app->LinkDirectors();
        app->PreInit();
    }
    framework->SetState(1);
    if (app && !app->LoadConfiguration()) {
        com->Shutdown();
        return FailStartUp();
    }
    framework->RunHooks(eKRHookStage::PreFrameWorkInit);
    framework->SetState(2);
    framework->SetState(3);
    framework->StartServices(1);
    framework->RunHooks(eKRHookStage::PreAppInit);
    framework->SetState(4);
    // Of the three groups, only this one can abort start-up through its result. The application's
    // own service belongs to it, so a failing Init of the application ends here.
    if (!framework->StartServices(2)) return FailStartUp();
    framework->SetIdleTicking(true);
    framework->SetState(5);
    framework->StartServices(3);
    framework->SetState(6);
    if (app) app->PostInit();
    framework->RunHooks(eKRHookStage::PostAppInit);
    // A stage that set a non-zero exit code makes start-up report failure even though every step
    // ran.
    return KRGetExitCode() == 0;
}

bool KRFrameWorkRun() {
    cKRFrameWork* framework = KRGetFrameWorkObject();
    if (!framework) return false;
    framework->SetState(7);
    cIKRApp* app = KRGetApp();
    // Without an application the framework's loop still runs.
    if (!app || !app->RunsOwnLoop()) framework->MessageLoop();
    return KRGetExitCode() == 0;
}

bool KRFrameWorkShutdown() {
    cKRFrameWork* framework = KRGetFrameWorkObject();
    if (!framework) return false;
    cIKRApp* app = framework->GetApp();
    framework->SetState(8);
    framework->SetState(9);
    framework->SetState(10);
    framework->RunHooks(eKRHookStage::PreAppShutdown);
    if (app) app->PreShutdown();
    framework->StopServices(3);
    framework->SetState(11);
    framework->StopServices(2);
    framework->RunHooks(eKRHookStage::PostAppShutdown);
    framework->SetState(12);
    framework->StopServices(1);
    framework->SetIdleTicking(false);
    framework->RunHooks(eKRHookStage::PostSystemServiceShutdown);
    framework->ClearAll();
    // The cached lookups point at services that are gone now.
    KRResetCachedServices();
    {
        cKRAutoLock lock(framework->Lock());
        framework->GetCOMObject()->Shutdown();
    }
    framework->SetState(13);
    framework->SetState(14);
    framework->SetApp(nullptr);
    // Gives back the reference KRSetApp took. The framework's pointer was cleared just before, so
    // it does not outlast the object if this was the last reference.
    if (cIKRApp* old = gApp.exchange(nullptr, std::memory_order_acq_rel)) old->Release();
    KRClearFrameWork();
    return KRGetExitCode() == 0;
}
