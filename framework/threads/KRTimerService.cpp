#include "framework/threads/KRTimerService.h"

cKRTimerService::cKRTimerService() : cKRSystemService(kServiceID, kPriority), mThread(new cBQCallbackThread(true)) {
    mThread->AddRef();
}

cKRTimerService::~cKRTimerService() {
    // Timer objects hold their own references; the thread goes with the last of them.
    mThread->Release();
}

bool cKRTimerService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRTimerService::kIID) return KRAnswerInterface<cIKRTimerService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}
