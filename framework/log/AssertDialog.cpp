/*
 * Builds and shows the Abort, Retry, Ignore box of a failed assertion and turns the button into an
 * answer code. The plain dialog can be used alone with any parent window; the framework variant
 * wraps it in a process-wide lock, finds the main window as parent and sends a message before and
 * after the box. A missing framework leaves out the messages and the parent, but not the lock.
 */
#include "framework/com/KRFrameWork.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"

#include <cstdio>
#include <string>

namespace {

// One assertion dialog at a time in the whole process.
cBQCriticalSection& AssertDialogLock() {
    static cBQCriticalSection* lock = new cBQCriticalSection();  // never destroyed: asserts may fire at exit
    return *lock;
}

std::string AssertCaption() {
    const std::string path = platform::ExecutableHostPath();
    if (path.empty()) return "Assert failed";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept as the
    // module name.
    const std::string module = path.substr(path.rfind('/') + 1);
    char caption[512];
    std::snprintf(caption, sizeof(caption), "Assert failed - %s (process id: %d)", module.c_str(),
                  platform::ProcessId());
    return caption;
}

// The framework's main window when it is still a live window, else none.
uintptr_t AssertParentWindow(cIKRFrameWork* framework) {
    cKRAutoRef<cIKRFrameWorkW32> w32;
    // A framework that lacks this interface is no failure: the box then simply has no parent.
    if (!KRQueryInterface(framework, w32.Receive()) || !w32) return 0;
    const uintptr_t window = w32->GetMainWindow();
    return window != 0 && platform::IsWindowHandle(window) ? window : 0;
}

// Tells the message server's listeners (when there is a server) that the dialog opens or
// closed, so that they can release captures or pause what must not run meanwhile.
void AnnounceAssertDialog(cIKRFrameWork* framework, uint32_t type) {
    cKRAutoRef<cIKRMessageServer> server;
    if (!framework->GetSystemService(cKRMessageServer::kServiceID, cIKRMessageServer::kIID,
                                     server.ReceiveVoid()) ||
        !server)
        return;
    cKRMessage message;
    message.type = type;
    server->SendMessage(&message);
}

}  // namespace

int32_t KRAssertDialog(uintptr_t parentWindow, const char* text, const char* sourcePath,
                       int32_t line) {
    if (!text) text = "";
    char body[2048];
    if (sourcePath) {
        std::snprintf(body, sizeof(body),
                      "%sFailed in %s at line %d\nAbort to break, Retry to continue, Ignore to remove assert",
                      text, sourcePath, line);
    } else {
        std::snprintf(body, sizeof(body),
                      "%sFailed\nAbort to break, Retry to continue, Ignore to remove assert", text);
    }
    // The second button, Retry, is the default, so confirming the box without choosing continues
    // the program.
    const uint32_t flags = platform::MB_ABORTRETRYIGNORE | platform::MB_DEFBUTTON2 |
                           platform::MB_ICONWARNING | platform::MB_TASKMODAL | platform::MB_TOPMOST;
    switch (platform::ShowMessageBox(AssertCaption().c_str(), body, flags, parentWindow)) {
        case platform::IDRETRY: return cBQDebugMessage::kContinue;
        case platform::IDIGNORE: return cBQDebugMessage::kIgnore;
        // Abort lands here, and so does any result other than Retry and Ignore.
        default: return cBQDebugMessage::kBreak;
    }
}

int32_t KRFrameworkAssertDialog(cIKRFrameWork* framework, const char* text,
                                const char* sourcePath, int32_t line) {
    // Taken before the opening message and held past the closing one, so the pairs of messages
    // from two failing threads cannot interleave.
    cKRAutoLock hold(AssertDialogLock());
    if (framework) AnnounceAssertDialog(framework, kKRMsgAssertDialogOpening);
    const uintptr_t parent = framework ? AssertParentWindow(framework) : 0;
    const int32_t answer = KRAssertDialog(parent, text, sourcePath, line);
    if (framework) AnnounceAssertDialog(framework, kKRMsgAssertDialogClosed);
    return answer;
}
