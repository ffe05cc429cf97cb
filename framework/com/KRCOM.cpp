/*
 * Creates objects by class id, keeps the list of module libraries and makes unique ids.
 * CreateInstance looks in the class map that AddLibrary fills and otherwise turns to the framework
 * or the root director. Init hands this object to the root director, which passes it on to its
 * linked directors; Shutdown unloads the libraries but keeps their records. The id generators and
 * the library bookkeeping use the same lock. A nested service object shows the component system to
 * the framework as a system service, and both share one reference count.
 */
#include "framework/com/KRCOM.h"

#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRModuleLibrary.h"
#include "framework/com/KRUniqueID.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRRandom.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/Environment.h"
#include "platform/ModuleLoader.h"

#include <atomic>
#include <ctime>
#include <map>

namespace {

sKRIDClock SystemIDClock() {
    sKRIDClock clock;
    clock.nowSeconds = [] { return static_cast<int64_t>(std::time(nullptr)); };
    clock.localBase = [](int64_t now) { return KRUniqueIDBase(now); };
    // Widening to 64 bits before multiplying matters: in 32 bits the product would wrap above
    // 4,294,967 ms. The generator's 250 ms become 250,000 microseconds.
    clock.sleepMillis = [](uint32_t millis) { platform::SleepMicroseconds(uint64_t(millis) * 1000); };
    return clock;
}

}  // namespace

// The component system's service part: its count is the component system's, so the
// framework's references never destroy it.
class cKRCOM::cService final : public cKRSystemService {
public:
    explicit cService(cKRCOM* owner) : cKRSystemService(kServiceID, kPriority), mOwner(owner) {}
    ~cService() override = default;
    // Only the service interface is answered here; other ids go to the owner, so a caller can get
    // from either pointer to the other as if they were one object.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRSystemService::kIID) return KRAnswerInterface<cIKRSystemService>(this, out);
        return mOwner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return mOwner->AddRef(); }
    uint32_t Release() override { return mOwner->Release(); }

private:
    cKRCOM* mOwner;
};

struct cKRCOM::cState {
    struct sClassLibrary {
        uint32_t version;
        cKRCOMLibrary* library;
    };
    // The library pointers borrow from the records in libraries, which are never erased, so an
    // entry outlives the unloading of its module.
    std::map<uint32_t, sClassLibrary> classToLibrary;
    // Set once a library registers a class: until then no creation needs the lock.
    std::atomic<bool> anyLibraryClass{false};
    std::map<std::string, std::unique_ptr<cKRCOMLibrary>> libraries;  // ordered by path text
    // Set only while AddLibrary enumerates a director under the lock, because the class callback
    // receives no library argument.
    cKRCOMLibrary* registering = nullptr;
    cKRRandom random{cKRRandom::kSeedFromClock};  // seed -1: from the clock
    // First clock second that no id has claimed yet; both generators wait for it and then move it
    // on.
    int64_t earliest = 0;
    sKRIDClock clock = SystemIDClock();
    std::string libraryFolder;  // host folder; empty: the executable's folder
};

cKRCOM::cKRCOM(cIKRFrameWork* framework)
    : mFrameWork(framework), mState(std::make_unique<cState>()), mService(std::make_unique<cService>(this)) {}

// Directors keep the component system they were given: they must not keep one that is gone.
cKRCOM::~cKRCOM() { KRForgetCOM(this); }

bool cKRCOM::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCOM::kIID) return KRAnswerInterface<cIKRCOM>(this, out);
    if (iid == cIKRSystemService::kIID) return KRAnswerInterface<cIKRSystemService>(mService.get(), out);
    return false;
}

uint32_t cKRCOM::AddRef() { return mRefCount.Add(); }

uint32_t cKRCOM::Release() {
    return mRefCount.Unref();
}

cIKRSystemService* cKRCOM::GetService() { return mService.get(); }

void cKRCOM::SetServiceRunning(bool running) { mService->SetServiceRunning(running); }

bool cKRCOM::Init() {
    if (mInitialized) return true;
    // The current process framework replaces the one given to the constructor. This must come
    // before InitializeCOM, where the director asks this object for its framework and stores the
    // answer.
    if (cIKRFrameWork* framework = KRGetFrameWork()) mFrameWork = framework;
    mRoot = KRGetCOMDirector();
    std::string path = platform::ProgramPathFromHostPath(platform::ExecutableHostPath());
    if (!mRoot->InitializeCOM(this, path.c_str())) return false;
    mInitialized = true;
    return true;
}

void cKRCOM::Shutdown() {
    cKRAutoLock lock(mLock);
    if (!mInitialized) return;
    for (auto& entry : mState->libraries) entry.second->Unload();
    mFrameWork = nullptr;
    mInitialized = false;
}

// A library's class wins over the framework id and the root director's classes. Once a library is
// chosen there is no falling back: a failed load or a director that refuses fails the whole call.
bool cKRCOM::CreateInstance(uint32_t classId, uint32_t iid, void** out) {
    if (!out) return false;
    cKRCOMLibrary* library = nullptr;
    if (mState->anyLibraryClass.load(std::memory_order_acquire)) {
        // The lock covers the look-up only; loading and the factory run after it is released.
        cKRAutoLock lock(mLock);
        auto it = mState->classToLibrary.find(classId);
        if (it != mState->classToLibrary.end()) library = it->second.library;
    }
    if (!library) {
        if (classId == kKRFrameWorkClassID) {
            cIKRFrameWork* framework = mFrameWork ? mFrameWork : KRGetFrameWork();
            return framework && framework->QueryInterface(iid, out);
        }
        cIKRCOMDirector* root = mRoot ? mRoot : KRGetCOMDirector();
        return root->GetClassObject(classId, iid, out);
    }
    // FreeUnusedLibraries may have unloaded the module while its class entries stayed, so the next
    // creation loads it again.
    if (!library->IsLoaded() && !library->Load()) return false;
    cIKRCOMDirector* director = library->GetDirector();
    return director && director->GetClassObject(classId, iid, out);
}

void cKRCOM::SetLibraryFolder(const char* hostFolder) {
    cKRAutoLock lock(mLock);
    mState->libraryFolder = hostFolder ? hostFolder : "";
}

bool cKRCOM::AddLibrary(const char* path) {
    if (!path || !*path) return false;
    cKRCOMLibrary* library = nullptr;
    {
        cKRAutoLock lock(mLock);
        if (mState->libraries.count(path)) return true;
        auto record = std::make_unique<cKRCOMLibrary>(path, mState->libraryFolder);
        library = record.get();
        mState->libraries.emplace(path, std::move(record));
    }
    if (!library->Load()) return false;
    {
        cKRAutoLock lock(mLock);
        mState->registering = library;
        library->GetDirector()->EnumClassObjects(&cKRCOM::RegisterLibraryClass, this);
        mState->registering = nullptr;
    }
    // The classes are registered by now and this function's lock is released, so services started
    // here can already create objects of this library.
    library->GetDirector()->OnStart(this);
    return true;
}

void cKRCOM::RegisterLibraryClass(uint32_t classId, uint32_t version, void* user) {
    auto* com = static_cast<cKRCOM*>(user);
    cState& state = *com->mState;
    if (!state.registering) return;
    auto it = state.classToLibrary.find(classId);
    // The older entry must go first, because the insertion below never overwrites. With version 1
    // present, 2 replaces it, while 1 or 0 leaves the first library in charge.
    if (it != state.classToLibrary.end() && it->second.version < version) state.classToLibrary.erase(it);
    state.classToLibrary.try_emplace(classId, cState::sClassLibrary{version, state.registering});
    state.anyLibraryClass.store(true, std::memory_order_release);
}

void cKRCOM::FreeUnusedLibraries() {
    cKRAutoLock lock(mLock);
    for (auto& entry : mState->libraries) {
        cKRCOMLibrary* library = entry.second.get();
        // cKRCOMDirector refuses by default, so a module stays loaded unless its director
        // overrides CanUnloadNow.
        if (library->IsLoaded() && library->GetDirector() && library->GetDirector()->CanUnloadNow()) library->Unload();
    }
}

void cKRCOM::EnumLibraries(tKRLibraryCallback callback, void* user) {
    if (!callback) return;
    for (auto& entry : mState->libraries)
        if (!callback(entry.second.get(), user)) break;
}

uint32_t cKRCOM::GetLibraries(cIKRCOMLibrary** values, uint32_t* count) {
    if (!count) return 0;
    cKRAutoLock lock(mLock);
    if (!values) {
        *count = static_cast<uint32_t>(mState->libraries.size());
        return *count;
    }
    uint32_t stored = 0;
    for (auto& entry : mState->libraries) {
        if (stored >= *count) break;
        // Each stored pointer carries a reference that the caller must release.
        entry.second->AddRef();
        values[stored++] = entry.second.get();
    }
    *count = stored;
    return stored;
}

void cKRCOM::SetIDClock(sKRIDClock clock) {
    cKRAutoLock lock(mLock);
    // The claimed seconds are kept across the change, so a new clock that reads behind them makes
    // the next request wait.
    mState->clock = std::move(clock);
}

bool cKRCOM::GenerateID(uint32_t* out) {
    if (!out) return false;
    cKRAutoLock lock(mLock);
    cState& state = *mState;
    int64_t now = state.clock.nowSeconds();
    // Never two requests in one second: wait for the next free second.
    while (now < state.earliest) {
        // The lock stays held while sleeping, so concurrent requests queue up and each takes a
        // later second.
        state.clock.sleepMillis(250);
        now = state.clock.nowSeconds();
    }
    uint32_t bits = state.random.NextBelow(8);
    *out = KRMakeUniqueID(state.clock.localBase(now), bits);
    state.earliest = now + 1;
    return true;
}

bool cKRCOM::GenerateIDs(uint32_t* values, uint32_t count) {
    // An empty batch succeeds even with a null pointer and claims no second.
    if (count == 0) return true;
    if (!values) return false;
    cKRAutoLock lock(mLock);
    cState& state = *mState;
    int64_t now = state.clock.nowSeconds();
    while (now < state.earliest) {
        state.clock.sleepMillis(250);
        now = state.clock.nowSeconds();
    }
    KRMakeUniqueIDs(state.clock.localBase(now), values, count);
    // Eight ids share one second, so the batch claims its count divided by eight, rounded up. For
    // 17 ids, (17 + 7) / 8 = 3: a batch at second 1000 moves earliest to 1003. The 64-bit cast
    // keeps a count near the uint32_t limit from wrapping when 7 is added.
    state.earliest = now + (int64_t(count) + 7) / 8;
    return true;
}
