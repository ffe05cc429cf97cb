#include "resdb/managers/KRPersistDirectoryWatcher.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/DirectoryChanges.h"

#include <string>

namespace {

constexpr int32_t kProblemMessageLevel = 8;
constexpr const char* kLogGroup = "DirectoryWatcher";
constexpr uint32_t kExitFailed = 0xFFFFFFFF;  // -1: the folder could not be watched

}  // namespace

// What the calling thread and the worker share. The lock guards every field; the stop
// signal is the stop request of one run and is made new by each Start.
struct cKRPersistDirectoryWatcher::Shared {
    cBQCriticalSection lock;
    bool running = false;
    std::shared_ptr<platform::WakeSignal> stop;
    cIKRUnknown* listenerObject = nullptr;     // as given (referenced)
    cIKRMessageTarget2* listener = nullptr;  // its listener face, when it has one (referenced)
    uint32_t userValue = 0;
    std::string path;
    uint32_t filter = 0;
    uint32_t options = 0;
};

namespace {

using Shared = cKRPersistDirectoryWatcher::Shared;

// Posts one change message: to the listener when there is one, else to every listener of
// the type. Runs on the worker thread; the server delivers on the main thread.
void Notify(Shared& shared) {
    cKRAutoLock lock(shared.lock);
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return;
    cIKRMessage2* message = nullptr;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, reinterpret_cast<void**>(&message)))
        return;
    message->SetType(cIKRPersistDirectoryWatcher::kMessageChanged);
    message->SetData1(shared.userValue);
    message->SetObject1(static_cast<cIKRString*>(new cKRString(shared.path.c_str())));
    if (shared.listener)
        server->PostMessageTo(message, shared.listener);
    else
        server->PostMessage(message, false);
    message->Release();
}

uint32_t Watch(Shared& shared) {
    std::string path;
    uint32_t filter, options;
    std::shared_ptr<platform::WakeSignal> stop;
    {
        cKRAutoLock lock(shared.lock);
        path = shared.path;
        filter = shared.filter;
        options = shared.options;
        stop = shared.stop;
    }
    if (filter == 0 || path.empty() || !stop || !stop->IsValid()) return kExitFailed;
    platform::DirectoryChanges changes;
    const bool subfolders = options & cIKRPersistDirectoryWatcher::kOptionSubfolders;
    if (!changes.Open(path, subfolders, cKRPersistDirectoryWatcher::SystemFilter(filter), *stop)) {
        if (changes.Error().empty()) return 0;  // stopped while the tree was being scanned
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "Cannot watch %s: %s\n", path.c_str(), changes.Error().c_str());
        return kExitFailed;
    }
    if (!changes.Skipped().empty())
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "Watching %s without %s\n", path.c_str(), changes.Skipped().c_str());
    for (;;) {
        platform::ChangeWait result = changes.Wait(*stop);
        if (result == platform::ChangeWait::Stopped) break;
        if (result == platform::ChangeWait::Failed) {
            cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kKRLogWarning, "Stopped watching %s: %s\n", path.c_str(), changes.Error().c_str());
            break;
        }
        Notify(shared);
        if (options & cIKRPersistDirectoryWatcher::kOptionFirstChangeOnly) break;
    }
    return 0;
}

// The thread body: takes over the shared state's reference it is given.
uint32_t WatcherThread(void* argument) {
    std::shared_ptr<Shared> shared = std::move(*static_cast<std::shared_ptr<Shared>*>(argument));
    delete static_cast<std::shared_ptr<Shared>*>(argument);
    uint32_t code = Watch(*shared);
    cKRAutoLock lock(shared->lock);
    shared->running = false;
    return code;
}

}  // namespace

cKRPersistDirectoryWatcher::cKRPersistDirectoryWatcher() : mShared(std::make_shared<Shared>()) {}

cIKRUnknown* cKRPersistDirectoryWatcher::Create() {
    return static_cast<cIKRPersistDirectoryWatcher*>(new cKRPersistDirectoryWatcher);
}

cKRPersistDirectoryWatcher::~cKRPersistDirectoryWatcher() {
    Stop();
    SetListener(nullptr);
}

bool cKRPersistDirectoryWatcher::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid != cIKRUnknown::kIID && iid != cIKRPersistDirectoryWatcher::kIID) return false;
    return KRAnswerInterface<cIKRPersistDirectoryWatcher>(this, out);
}

uint32_t cKRPersistDirectoryWatcher::SystemFilter(uint32_t filter) {
    uint32_t system = filter & 0x1F;
    if (filter & kFilterSecurity) system |= platform::kChangeSecurity;
    return system;
}

uint32_t cKRPersistDirectoryWatcher::GetOptions() {
    cKRAutoLock lock(mShared->lock);
    return mShared->options;
}

uint32_t cKRPersistDirectoryWatcher::GetFilter() {
    cKRAutoLock lock(mShared->lock);
    return mShared->filter;
}

bool cKRPersistDirectoryWatcher::IsRunning() {
    cKRAutoLock lock(mShared->lock);
    return mShared->running;
}

void cKRPersistDirectoryWatcher::GetPath(cIKRString& out) {
    cKRAutoLock lock(mShared->lock);
    out.AssignCString(mShared->path.c_str());
}

void cKRPersistDirectoryWatcher::SetUserValue(uint32_t value) {
    cKRAutoLock lock(mShared->lock);
    mShared->userValue = value;
}

void cKRPersistDirectoryWatcher::Configure(const char* path, uint32_t filter, uint32_t options) {
    cKRAutoLock lock(mShared->lock);
    if (mShared->running) return;
    mShared->path = path ? path : "";
    mShared->filter = filter;
    mShared->options = options;
}

void cKRPersistDirectoryWatcher::SetListener(cIKRUnknown* listener) {
    cIKRUnknown* previousObject = nullptr;
    cIKRMessageTarget2* previous = nullptr;
    {
        cKRAutoLock lock(mShared->lock);
        if (listener == mShared->listenerObject) return;
        previousObject = mShared->listenerObject;
        previous = mShared->listener;
        mShared->listener = nullptr;
        mShared->listenerObject = listener;
        if (listener) {
            listener->AddRef();
            // A component that is no message listener leaves the messages to all listeners.
            listener->QueryInterface(cIKRMessageTarget2::kIID, reinterpret_cast<void**>(&mShared->listener));
        }
    }
    // Released outside the lock: a last release may run any code.
    if (previous) previous->Release();
    if (previousObject) previousObject->Release();
}

bool cKRPersistDirectoryWatcher::Start() {
    cKRAutoLock lock(mShared->lock);
    if (mShared->running || mShared->filter == 0 || mShared->path.empty()) return false;
    // A worker that has cleared its flag may still be on its way out.
    if (mThread.IsRunning()) mThread.WaitForExit(kStopWaitMilliseconds * 1000);
    mShared->stop = std::make_shared<platform::WakeSignal>();
    if (!mShared->stop->IsValid()) return false;
    mShared->running = true;
    mThread.SetName(kThreadName);
    auto* argument = new std::shared_ptr<Shared>(mShared);
    if (!mThread.Start(WatcherThread, argument)) {
        delete argument;
        mShared->running = false;
        return false;
    }
    return true;
}

bool cKRPersistDirectoryWatcher::Stop() {
    std::shared_ptr<platform::WakeSignal> stop;
    {
        cKRAutoLock lock(mShared->lock);
        if (!mShared->running) return false;
        stop = mShared->stop;
    }
    // Signalled outside the lock, so a change being posted can finish.
    if (stop) stop->Set();
    mThread.WaitForExit(kStopWaitMilliseconds * 1000);
    return true;
}

bool cKRPersistDirectoryWatcher::Shutdown() {
    Stop();
    SetListener(nullptr);
    return true;
}
