/*
 * Holds the process's framework object: the service registry, the hooks, the standard streams and
 * the settings. Services sit in two containers that must stay in step, one ordered by priority for
 * starting and stopping, one indexed by id for lookups. Passes over services and hooks work on a
 * copy taken under mLock and make their calls after the lock is let go, so the called code may
 * come back into the framework. Services start from the highest priority down and stop from the
 * lowest up, one band per call.
 */
#include "framework/com/KRFrameWork.h"

#include "framework/com/BQExceptionPrompt.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/files/KRNullStream.h"
#include "framework/text/KRCommandLine.h"
#include "framework/files/KRStream.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Holds the reference taken by KRSetFrameWork until KRClearFrameWork gives it back. The getters
// hand out the plain pointer without adding a reference.
std::atomic<cKRFrameWork*> gFrameWork{nullptr};
std::atomic<int32_t> gExitCode{0};

// Which band a priority belongs to: 1 above -2,000,000, 2 down to -2,999,999, 3 below.
int32_t BandOf(int32_t priority) {
    // Both tests are strict: a priority equal to kKRServiceBand2First is already in band 2, and
    // one equal to kKRServiceBand3First in band 3.
    if (priority > kKRServiceBand2First) return 1;
    if (priority > kKRServiceBand3First) return 2;
    return 3;
}

}  // namespace

void KRSetFrameWork(cKRFrameWork* framework) {
    // The reference is taken before the pointer is published, so no other thread can pick up a
    // framework that this global does not yet hold.
    if (framework) framework->AddRef();
    gFrameWork.store(framework, std::memory_order_release);
    KRNoteServicesChanged();
}

cIKRFrameWork* KRGetFrameWork() { return gFrameWork.load(std::memory_order_acquire); }

cKRFrameWork* KRGetFrameWorkObject() { return gFrameWork.load(std::memory_order_acquire); }

void KRClearFrameWork() {
    // The exchange lets just one caller get the pointer and release it, and code that runs during
    // the release already finds no framework.
    cKRFrameWork* framework = gFrameWork.exchange(nullptr, std::memory_order_acq_rel);
    KRNoteServicesChanged();
    if (framework) framework->Release();
}

int32_t KRGetExitCode() { return gExitCode.load(std::memory_order_acquire); }

void KRSetExitCode(int32_t code) { gExitCode.store(code, std::memory_order_release); }

cKRFrameWork::cKRFrameWork() : mCOM(std::make_unique<cKRCOM>(this)), mCommandLine(std::make_unique<cKRCommandLine>()) {
    mExceptionPrompt = new cBQExceptionPrompt;
    mInstance = reinterpret_cast<uintptr_t>(&gFrameWork);  // stands for the module's instance handle
}

cKRFrameWork::~cKRFrameWork() {
    for (auto& stream : mStreams) stream.Reset();
    mExceptionPrompt.Reset();
    ClearAll();
}

bool cKRFrameWork::QueryInterface(uint32_t iid, void** out) {
    // cIKRUnknown is answered through the cIKRFrameWork base, so a query for the identity gives
    // the same pointer each time.
    if (iid == cIKRUnknown::kIID || iid == cIKRFrameWork::kIID) return KRAnswerInterface<cIKRFrameWork>(this, out);
    if (iid == cIKRFrameWorkW32::kIID) return KRAnswerInterface<cIKRFrameWorkW32>(this, out);
    return false;
}

uint32_t cKRFrameWork::AddRef() {
    cKRAutoLock lock(mLock);
    return ++mRefCount;
}

// Counted by hand: the framework lives until the process ends; the last references only answer 0.
uint32_t cKRFrameWork::Release() {
    cKRAutoLock lock(mLock);
    // The count stops at 1: a Release at that point answers 0 but neither lowers the count nor
    // destroys the object.
    if (mRefCount <= 1) return 0;
    return --mRefCount;
}

// ---- Service registry ------------------------------------------------------------------

bool cKRFrameWork::AddSystemService(cIKRSystemService* service) {
    if (!service) return false;
    cKRAutoLock lock(mLock);
    // The registry functions set these flags only while they hold mLock. Seeing one set therefore
    // means the call came from inside a registry pass or a service's QueryInterface on the same
    // thread, where changing the containers would spoil an iterator in use.
    if (mOrderBusy || mLookupBusy) return false;
    int32_t priority = service->GetServicePriority();
    uint32_t id = service->GetServiceID();
    // The duplicate test comes before both insertions, so a refused service leaves neither
    // container changed.
    if (mServiceIndex.count(id)) return false;
    mServiceOrder.emplace(priority, tServiceRef(service));  // after equal priorities
    mServiceIndex.emplace(id, tServiceRef(service));
    KRNoteServicesChanged();
    return true;
}

bool cKRFrameWork::RemoveSystemService(cIKRSystemService* service) {
    // References leave after the lock: a service's destructor may call the framework.
    std::vector<tServiceRef> dropped;
    {
        cKRAutoLock lock(mLock);
        // This is the only way to answer false; a service that is in none of the containers still
        // gives true.
        if (mOrderBusy || mLookupBusy) return false;
        // A pass under way still calls the service from its copy of the list: as in
        // RemoveFromList, its list reference then lives until the outermost pass ends.
        struct PassList {
            std::vector<tServiceRef>* list;
            std::vector<tServiceRef>* release;
            int32_t depth;
        };
        for (const PassList& pass : {PassList{&mIdleList, &mIdleRelease, mIdleDepth},
                                     PassList{&mTickList, &mTickRelease, mTickDepth}}) {
            auto it = std::find_if(pass.list->begin(), pass.list->end(),
                                   [&](const tServiceRef& e) { return e.Get() == service; });
            if (it == pass.list->end()) continue;
            (pass.depth > 0 ? *pass.release : dropped).push_back(std::move(*it));
            pass.list->erase(it);
        }
        mOrderBusy = true;
        for (auto it = mServiceOrder.begin(); it != mServiceOrder.end(); ++it) {
            if (it->second.Get() == service) {
                dropped.push_back(std::move(it->second));
                mServiceOrder.erase(it);
                break;
            }
        }
        mOrderBusy = false;
        mLookupBusy = true;
        // Searched by pointer and not by asking the service for its id, so another service
        // registered under that id is not removed by mistake.
        for (auto it = mServiceIndex.begin(); it != mServiceIndex.end(); ++it) {
            if (it->second.Get() == service) {
                dropped.push_back(std::move(it->second));
                mServiceIndex.erase(it);
                break;
            }
        }
        mLookupBusy = false;
        KRNoteServicesChanged();
    }
    return true;
}

bool cKRFrameWork::GetSystemService(uint32_t serviceId, uint32_t iid, void** out) {
    if (!out) return false;
    cKRAutoLock lock(mLock);
    auto it = mServiceIndex.find(serviceId);
    // False means either that the id is unknown or, further down, that the service does not answer
    // the interface.
    if (it == mServiceIndex.end()) return false;
    bool wasBusy = mLookupBusy;  // a lookup made from inside a lookup's QueryInterface
    mLookupBusy = true;
    bool answered = it->second->QueryInterface(iid, out);
    // Putting back the old value, not false, keeps adding and removing refused until the outermost
    // lookup has ended.
    mLookupBusy = wasBusy;
    return answered;
}

std::vector<cIKRSystemService*> cKRFrameWork::CopyServices(bool descending) {
    // Each pointer in the copy carries a reference that the caller must give back through
    // ReleaseCopies. It keeps a service alive through a pass even when an earlier call in that
    // pass removes it from the registry.
    std::vector<cIKRSystemService*> copy;
    cKRAutoLock lock(mLock);
    mOrderBusy = true;
    copy.reserve(mServiceOrder.size());
    // Equal priorities are reversed as well. With A at 10, then B at 10, then C at -5 added,
    // descending gives B, A, C and ascending gives C, A, B, so services stop in the exact reverse
    // of their start order.
    if (descending) {
        for (auto it = mServiceOrder.rbegin(); it != mServiceOrder.rend(); ++it) {
            it->second->AddRef();
            copy.push_back(it->second.Get());
        }
    } else {
        for (auto& entry : mServiceOrder) {
            entry.second->AddRef();
            copy.push_back(entry.second.Get());
        }
    }
    mOrderBusy = false;
    return copy;
}

void cKRFrameWork::ReleaseCopies(std::vector<cIKRSystemService*>& copy) {
    for (cIKRSystemService* service : copy) service->Release();
    copy.clear();
}

bool cKRFrameWork::EnumSystemServices(cIKRServiceEnumerator* enumerator, uintptr_t a, uintptr_t b) {
    std::vector<cIKRSystemService*> copy = CopyServices(true);
    for (cIKRSystemService* service : copy) {
        cIKRUnknown* identity = nullptr;
        // The service is passed on as its cIKRUnknown, and one that does not answer that interface
        // is left out. The reference from the query lasts only for the call.
        if (enumerator && KRQueryInterface(service, &identity)) {
            enumerator->OnService(identity, a, b);
            identity->Release();
        }
    }
    ReleaseCopies(copy);
    return true;
}

// ---- Hooks -----------------------------------------------------------------------------

bool cKRFrameWork::AddHook(cIKRFrameWorkHook* hook) {
    if (!hook) return false;
    cKRAutoLock lock(mLock);
    if (mHooksCopying) return false;
    // A hook is held once at most, so one RemoveHook is enough to take it out.
    for (auto& entry : mHooks)
        if (entry.Get() == hook) return false;
    mHooks.emplace_back(hook);
    return true;
}

bool cKRFrameWork::RemoveHook(cIKRFrameWorkHook* hook) {
    // Declared before the lock and so destroyed after it: the hook's last reference, and with it
    // its destructor, goes when mLock is already free.
    cKRAutoRef<cIKRFrameWorkHook> dropped;
    cKRAutoLock lock(mLock);
    if (mHooksCopying) return false;
    auto it = std::find_if(mHooks.begin(), mHooks.end(), [&](const auto& e) { return e.Get() == hook; });
    if (it == mHooks.end()) return false;
    dropped = std::move(*it);
    mHooks.erase(it);
    return true;
}

bool cKRFrameWork::RunHooks(eKRHookStage stage) {
    std::vector<cKRAutoRef<cIKRFrameWorkHook>> copy;
    {
        cKRAutoLock lock(mLock);
        if (mHooksCopying) return false;
        mHooksCopying = true;
        // The stage runs over this copy. A hook that another hook removes meanwhile is still
        // called in this stage, and one added meanwhile is first called in the next.
        copy = mHooks;
        mHooksCopying = false;
    }
    for (auto& hook : copy) {
        switch (stage) {
            case eKRHookStage::PreFrameWorkInit: hook->PreFrameWorkInit(this); break;
            case eKRHookStage::PreAppInit: hook->PreAppInit(this); break;
            case eKRHookStage::PostAppInit: hook->PostAppInit(this); break;
            case eKRHookStage::PreAppShutdown: hook->PreAppShutdown(this); break;
            case eKRHookStage::PostAppShutdown: hook->PostAppShutdown(this); break;
            case eKRHookStage::PostSystemServiceShutdown: hook->PostSystemServiceShutdown(this); break;
            case eKRHookStage::AbortiveQuit: hook->AbortiveQuit(this); break;
        }
    }
    return true;
}

// ---- Simple state ----------------------------------------------------------------------

cIKRCOM* cKRFrameWork::GetCOM() { return mCOM.get(); }

int32_t cKRFrameWork::GetState() {
    cKRAutoLock lock(mLock);
    return mState;
}

void cKRFrameWork::SetState(int32_t state) {
    cKRAutoLock lock(mLock);
    mState = state;
}

void cKRFrameWork::SetQuitByFlag(bool on) {
    cKRAutoLock lock(mLock);
    mQuitByFlag = on;
    // Switching the mode either way also discards a quit request that is still pending.
    mQuitRequested = false;
}

void cKRFrameWork::SetApp(cIKRApp* app) {
    cKRAutoLock lock(mLock);
    mApp = app;
}

cIKRApp* cKRFrameWork::GetApp() {
    cKRAutoLock lock(mLock);
    return mApp;
}

cIBQExceptionPrompt* cKRFrameWork::GetExceptionPrompt() { return mExceptionPrompt.Get(); }

uint32_t cKRFrameWork::GetTickCount() {
    cKRAutoLock lock(mLock);
    return mTickCount;
}

uint32_t cKRFrameWork::GetIdleCount() {
    cKRAutoLock lock(mLock);
    return mIdleCount;
}

void cKRFrameWork::ReportException(const char* text) {
    // Ticking pauses while the box is up and then returns to what it was.
    bool wasTicking = IsIdleTickingOn();
    SetIdleTicking(false);
    platform::ShowMessageBox("Exception encountered", text ? text : "??? Unknown exception ???",
                             platform::MB_OK | platform::MB_ICONWARNING);
    SetIdleTicking(wasTicking);
}

void cKRFrameWork::AbortiveQuit(int32_t code) {
    platform::WriteDebuggerText("cKRFrameWork::AbortiveQuit()\n");
    // Hooks get their call here because exit does not return: it runs static destructors but does
    // not unwind the stack, so callers' locals are not destroyed. No service is shut down on this
    // path.
    RunHooks(eKRHookStage::AbortiveQuit);
    platform::WriteDebuggerText("cKRFrameWork::AbortiveQuit(): Calling exit().\n");
    std::exit(code);
}

// ---- Standard streams ------------------------------------------------------------------

// ---- Start and stop in bands -----------------------------------------------------------

bool cKRFrameWork::StartServices(int32_t band) {
    if (band < 1 || band > 3) return false;
    if (band == 1) {
        // The application joins the registry before the copy below is taken, so it is started like
        // other services, in the band of its own priority. The result of adding is ignored, so an
        // application that is already registered stays as it is.
        if (cIKRApp* app = GetApp()) {
            cKRAutoRef<cIKRSystemService> appService;
            if (app->QueryInterface(cIKRSystemService::kIID, appService.ReceiveVoid())) AddSystemService(appService);
        }
    }
    // A service added by another's Init is not in this copy. It is started only if its priority
    // lies in a band whose call is still to come, since each call copies the registry anew.
    std::vector<cIKRSystemService*> copy = CopyServices(true);
    bool result = true;
    for (cIKRSystemService* service : copy) {
        if (BandOf(service->GetServicePriority()) != band) continue;
        if (service->Init()) {
            service->SetServiceRunning(true);
            continue;
        }
        // A failed Init normally leaves the service registered but not marked as running, and the
        // pass goes on. Only the application failing in band 2 ends it, and the copies are still
        // released after the break.
        if (band == 2) {
            cKRAutoRef<cIKRApp> isApp;
            if (service->QueryInterface(cIKRApp::kIID, isApp.ReceiveVoid())) {
                result = false;  // the application failed to start: start-up ends here
                break;
            }
        }
    }
    ReleaseCopies(copy);
    return result;
}

bool cKRFrameWork::StopServices(int32_t band) {
    if (band < 1 || band > 3) return false;
    std::vector<cIKRSystemService*> copy = CopyServices(false);
    bool result = true;
    for (cIKRSystemService* service : copy) {
        if (BandOf(service->GetServicePriority()) != band) continue;
        // The running flag is not consulted, so a service must accept Shutdown even when its Init
        // failed or was not reached. A failure makes the result false and leaves the flag as it
        // was, but the remaining services are still stopped.
        if (service->Shutdown())
            service->SetServiceRunning(false);
        else
            result = false;
    }
    ReleaseCopies(copy);
    return result;
}

void cKRFrameWork::ClearAll() {
    std::vector<tServiceRef> idle, idleRelease, tick, tickRelease;
    std::multimap<int32_t, tServiceRef> order;
    std::unordered_map<uint32_t, tServiceRef> index;
    std::vector<cKRAutoRef<cIKRFrameWorkHook>> hooks;
    {
        cKRAutoLock lock(mLock);
        // Swapping into locals empties the registry in one step under the lock, so a destructor
        // that calls back in finds no services left and cannot disturb the containers being
        // cleared.
        idle.swap(mIdleList);
        idleRelease.swap(mIdleRelease);
        tick.swap(mTickList);
        tickRelease.swap(mTickRelease);
        index.swap(mServiceIndex);
        order.swap(mServiceOrder);
        KRNoteServicesChanged();
    }
    // Released outside the lock, in the order the lists were emptied.
    idle.clear();
    idleRelease.clear();
    tick.clear();
    tickRelease.clear();
    // The order map still holds a reference to each registered service, so dropping the index does
    // not decide the order in which they go.
    index.clear();
    // Lowest priority first, as shutdown stops them: the component system and the name
    // map go last.
    for (auto& entry : order) entry.second.Reset();
    order.clear();
    {
        // Hooks are taken out in a second step, so they outlast the registry's hold on the
        // services.
        cKRAutoLock lock(mLock);
        hooks.swap(mHooks);
    }
    hooks.clear();
}

// ---- Standard streams and settings ------------------------------------------------------

namespace {

// Creates stream kind 0, 1 (null output) or 2 (null input) when missing; lock held.
cIKRUnknown* EnsureStream(cKRAutoRef<cIKRUnknown>* streams, int32_t kind) {
    // Slots 0 and 1 hold output streams and slot 2 an input stream. The getters cast the stored
    // pointer down without a check, so a slot must be filled through the matching interface, as
    // the casts here do.
    if (!streams[kind]) {
        if (kind == 2)
            streams[kind] = static_cast<cIKRIStream*>(new cKRNullIStream);
        else
            streams[kind] = static_cast<cIKROStream*>(new cKRNullOStream);
    }
    return streams[kind].Get();
}

}  // namespace

cIKROStream* cKRFrameWork::GetStream0() {
    cKRAutoLock lock(mLock);
    // No reference is added for the caller; the pointer is good only while the slot keeps this
    // stream.
    return static_cast<cIKROStream*>(EnsureStream(mStreams, 0));
}

cIKROStream* cKRFrameWork::GetStream1() {
    cKRAutoLock lock(mLock);
    return static_cast<cIKROStream*>(EnsureStream(mStreams, 1));
}

cIKRIStream* cKRFrameWork::GetStream2() {
    cKRAutoLock lock(mLock);
    return static_cast<cIKRIStream*>(EnsureStream(mStreams, 2));
}

bool cKRFrameWork::QueryStream(int32_t kind, uint32_t iid, void** out) {
    if (kind < 0 || kind > 2 || !out) return false;
    cKRAutoLock lock(mLock);
    return EnsureStream(mStreams, kind)->QueryInterface(iid, out);
}

bool cKRFrameWork::SetStream(int32_t kind, cIKRUnknown* object) {
    if (kind < 0 || kind > 2) return false;
    // Declared before the lock, so the replaced stream is released after mLock is free.
    cKRAutoRef<cIKRUnknown> old;
    cKRAutoLock lock(mLock);
    old = std::move(mStreams[kind]);
    // A null object just empties the slot, and the next use puts a null stream there.
    if (!object) return true;
    uint32_t iid = kind == 2 ? cIKRIStream::kIID : cIKROStream::kIID;
    // Asking for the interface of the slot's kind is what makes the unchecked casts in the getters
    // valid.
    return object->QueryInterface(iid, mStreams[kind].ReceiveVoid());
}

void cKRFrameWork::SetDebugLevel(int32_t level) {
    mDebugLevel = level;
    // Large enough for any level: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    platform::SetEnvironmentValue("KRFRAMEWORK_DEBUG_LEVEL", text);
}

cKRCommandLine* cKRFrameWork::GetCommandLine() { return mCommandLine.get(); }

void cKRFrameWork::SetCommandLineText(const char* commandLine) {
    cKRAutoLock lock(mLock);
    // The old object is destroyed here, so a pointer got earlier from GetCommandLine must not be
    // used after this call.
    mCommandLine = std::make_unique<cKRCommandLine>(commandLine ? commandLine : "");
    KRSetProgramArg(*mCommandLine);
}
