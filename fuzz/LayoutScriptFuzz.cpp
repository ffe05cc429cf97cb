// Reads arbitrary text as a layout script under the window manager's root window and drops
// the result again: the parse must end, and every window it built must leave the tree. Every
// window built is also written back as an element line, and each line must read again into
// one window.
#include "controls/KRCtrlCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/KRWinMgr.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct sSetup {
    cKRWinMgr* manager = nullptr;
    cKRWinScriptReader* reader = nullptr;
};

const sSetup& Setup() {
    static const sSetup sReady = [] {
        sSetup ready;
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        KRGetCOMDirector()->AddDirector(KRGetMarkupReaderCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRWinCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRWinScriptCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRCtrlCOMDirector());
        ready.manager = static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create()));
        framework->AddSystemService(ready.manager);
        ready.manager->Init();
        ready.manager->GetRootWindow()->SetArea(0, 0, 640, 480);
        // The controls take their shared colours, fonts and images from the control manager.
        auto* controls = static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create()));
        framework->AddSystemService(controls);
        controls->Init();
        ready.reader = static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create()));
        framework->AddSystemService(static_cast<cIKRSystemService*>(ready.reader));
        ready.reader->Init();
        return ready;
    }();
    return sReady;
}

// Writes the window of a holder and reads the line back; false when the line does not read
// into exactly one window.
bool WriteAndReadBack(const sSetup& setup, cIKRWinScriptElement* element) {
    cKRAutoRef<cIKRWinScriptHolder> holder;
    if (!element || !element->QueryInterface(cIKRWinScriptHolder::kIID, holder.ReceiveVoid())) return true;
    cKRAutoRef<cIKRString> line;
    if (!holder->WriteElement(line.Receive())) return true;  // no window
    cKRAutoRef<cIKRWinScriptResult> again;
    again.Adopt(setup.reader->ParseText(*line));
    return again && again->GetCount() == 1 && again->GetWindow(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sSetup& setup = Setup();
    cIKRWin* root = setup.manager->GetRootWindow();
    {
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(setup.reader->ParseText(cKRString(reinterpret_cast<const char*>(data), uint32_t(size))));
        if (result) {
            // A control that cannot start (no font here) is refused by its parent and stays
            // with its holder only.
            for (uint32_t i = 0; i < result->GetCount(); ++i) {
                cIKRWin* window = result->GetHolder(i) ? result->GetWindow(i) : nullptr;
                if (window && window->TestFlag(kKRWinFlagInitialized) && !window->GetParent()) std::abort();
            }
            for (uint32_t i = 0; i < result->GetCount(); ++i)
                if (!WriteAndReadBack(setup, result->GetHolder(i))) std::abort();
        }
    }
    if (root->GetChildCount() != 0) std::abort();
    setup.manager->FlushDeletions();
    return 0;
}
