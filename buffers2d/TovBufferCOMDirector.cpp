#include "buffers2d/TovBufferCOMDirector.h"

#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"

namespace {

// The library's framework service (service 0xeb2ea3cb, priority 1,500,000).
constexpr uint32_t kBufferManagerCLSID = 0xab2ea3aa;

}  // namespace

cTovBufferCOMDirector::cTovBufferCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cTovBuffer::kCLSID, &cTovBuffer::Create);
}

bool cTovBufferCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> manager;
    if (!com->CreateInstance(kBufferManagerCLSID, cIKRSystemService::kIID, manager.ReceiveVoid())) return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(manager);
    return true;
}

cTovBufferCOMDirector* GetTovBufferCOMDirector() {
    static cTovBufferCOMDirector* const sDirector = new cTovBufferCOMDirector;
    return sDirector;
}
