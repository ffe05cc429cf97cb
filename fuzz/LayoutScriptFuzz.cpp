// Reads arbitrary text as a layout script under the window manager's root window and drops
// the result again: the parse must end, and every window it built must leave the tree.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCOMDirector.h"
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
        ready.manager = static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create()));
        framework->AddSystemService(ready.manager);
        ready.manager->Init();
        ready.manager->GetRootWindow()->SetArea(0, 0, 640, 480);
        ready.reader = static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create()));
        framework->AddSystemService(static_cast<cIKRSystemService*>(ready.reader));
        ready.reader->Init();
        return ready;
    }();
    return sReady;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sSetup& setup = Setup();
    cIKRWin* root = setup.manager->GetRootWindow();
    {
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(setup.reader->ParseText(cKRString(reinterpret_cast<const char*>(data), uint32_t(size))));
        if (result) {
            for (uint32_t i = 0; i < result->GetCount(); ++i)
                if (result->GetHolder(i) && result->GetWindow(i) && !result->GetWindow(i)->GetParent()) std::abort();
        }
    }
    if (root->GetChildCount() != 0) std::abort();
    setup.manager->FlushDeletions();
    return 0;
}
