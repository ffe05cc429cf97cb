#include "app/KPAppFW.h"
#include "app/KPFrameWork.h"
#include "app/start/KPGraphicsErrorText.h"
#include "framework/com/KRApp.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/KRMemoryReport.h"
#include "framework/text/KRCommandLine.h"
#include "graphics/base/KRGraphic4Error.h"
#include "platform/HeapPolicy.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <string>

namespace {

// Start-up and the loop; a graphics failure that escapes them is shown to the user and
// ends the run with -1 (shutdown still runs).
void KPRunApplicationGuarded(const char* commandLine, const char* caption) {
    std::string failure;
    try {
        if (KRFrameWorkInit(commandLine, false)) KRFrameWorkRun();
        return;
    } catch (const nKRGraphic4::cError& error) {
        failure = KPGraphicsErrorText(error.GetCode());
    } catch (const nBQGraphic4::cD3DException& error) {
        failure = KPDirect3DErrorText(error.GetMessage());
    }
    platform::ShowMessageBox(caption, failure.c_str(), platform::MB_OK | platform::MB_ICONERROR);
    KRSetExitCode(-1);
}

// Makes the application the process's, runs start-up, the loop and shutdown under the
// graphics-failure guard, and answers the process exit code. Crashes go to the
// application's crash reporter, which its constructor installed unless a debugger is
// attached.
int32_t KPRunApplication(cKPAppFW* application, const char* commandLine) {
    cKRAutoRef<cIKRApp> app;
    if (application->QueryInterface(cIKRApp::kIID, app.ReceiveVoid())) KRSetApp(app);
    KPRunApplicationGuarded(commandLine, app ? app->GetName() : kKPProductName);
    while (KRGetFrameWork()) KRFrameWorkShutdown();
    return KRGetExitCode();
}

}  // namespace

// The program's entry: make the framework and the application the process's, run
// start-up, the loop and shutdown, and leave with the process exit code (-1 reaches the
// shell as 255).
int main(int argc, char** argv) {
    platform::KeepFreedHeapForReuse();
    // The program's version resource, read by the crash report's header.
    static const sKRVersionString kVersionStrings[] = {
        {"FileDescription", kKPProductName}, {"FileVersion", KR_PROGRAM_VERSION}, {nullptr, nullptr}};
    static const sKRVersionTable kVersionTable = {true, 0x0409, 0x04b0, kVersionStrings};
    KRSetVersionTable(&kVersionTable);
    std::printf("The Zums 2 Keepall %s\n", KR_PROGRAM_VERSION);
    std::fflush(stdout);

    cKRAutoRef<cKPFrameWork> framework(new cKPFrameWork);
    KRSetFrameWork(framework);
    cKRAutoRef<cKPAppFW> appObject(new cKPAppFW);

    cKRCommandLine hostLine(argc, argv);
    // Memory reports are written only when asked for; counting goes on either way.
    if (!hostLine.HasSwitch("memoryReport"))
        if (cIKRMemoryReport* report = __export__GetMemoryReport()) report->Disarm();
    cKRString text;
    hostLine.GetCommandLine(text);
    const int32_t exitCode = KPRunApplication(appObject, text.CStr());
    appObject.Reset();
    // The framework's Release never destroys it; it is freed here at the very end.
    cKPFrameWork* last = framework.Detach();
    last->Release();
    delete last;
    std::fflush(stdout);
    return exitCode;
}
