#include "framework/threads/KRTimerObject.h"

#include <mutex>
#include <set>

#include "framework/com/KRServiceRef.h"
#include "framework/threads/KRTimerService.h"

namespace {

// Every live timer, so a firing callback can tell whether its timer still exists. The
// lock also guards the timers' state; it is never held while a callback thread's queue
// lock is taken or a callback runs.
struct LiveTimers {
    std::mutex lock;
    std::set<const cKRTimerObject*> timers;
};

LiveTimers& Live() {
    static LiveTimers* const sLive = new LiveTimers;  // outlives static timers
    return *sLive;
}

void ReleaseIf(cIKRUnknown* object) {
    if (object) object->Release();
}

}  // namespace

cKRTimerObject::cKRTimerObject() : mThread(BQGetStaticCallbackThread()) {
    {
        std::lock_guard guard(Live().lock);
        Live().timers.insert(this);
    }
    SetUseService(true);
}

cKRTimerObject::~cKRTimerObject() {
    {
        std::lock_guard guard(Live().lock);
        Live().timers.erase(this);
    }
    Stop();
    cIBQCallbackThread* serviceThread;
    {
        std::lock_guard guard(Live().lock);
        mFunction = nullptr;
        mArgument = 0;
        serviceThread = mUseService ? mThread : nullptr;
    }
    // Outside the lock: the last release waits for the worker, which may be waiting on it.
    if (serviceThread) serviceThread->Release();
}

void cKRTimerObject::SetFirstInterval(uint32_t value) {
    {
        std::lock_guard guard(Live().lock);
        mFirstInterval = value;
    }
    Restart();
}

void cKRTimerObject::GetFirstInterval(uint32_t* out) {
    std::lock_guard guard(Live().lock);
    *out = mFirstInterval;
}

void cKRTimerObject::SetPeriod(uint32_t millis) {
    {
        std::lock_guard guard(Live().lock);
        mPeriod = millis;
    }
    Restart();
}

void cKRTimerObject::GetPeriod(uint32_t* out) {
    std::lock_guard guard(Live().lock);
    *out = mPeriod;
}

void cKRTimerObject::Restart() {
    bool oneShot;
    cIKRUnknown* owner;
    {
        std::lock_guard guard(Live().lock);
        if (!mRunning) return;
        oneShot = mOneShot;
        owner = mOwner;
        if (owner) owner->AddRef();  // survives the Stop below
    }
    Stop();
    StartMode(0, oneShot, owner);
    ReleaseIf(owner);
}

bool cKRTimerObject::Start(uint32_t period, cIKRUnknown* owner) { return StartMode(period, false, owner); }

bool cKRTimerObject::StartOnce(uint32_t delay, cIKRUnknown* owner) { return StartMode(delay, true, owner); }

bool cKRTimerObject::StartMode(uint32_t interval, bool oneShot, cIKRUnknown* owner) {
    cIBQCallbackThread* thread;
    uint64_t start;
    {
        std::lock_guard guard(Live().lock);
        if (mRunning || !mFunction) return false;
        if (owner) owner->AddRef();
        mOwner = owner;
        if (interval == 0)
            interval = mPeriod;
        else if (!oneShot)
            mPeriod = interval;
        mRunning = true;
        mOneShot = oneShot;
        start = ++mStarts;
        thread = mThread;
        thread->AddRef();
    }
    uint32_t id = thread->AddCallback(OnCallback, reinterpret_cast<uintptr_t>(this), interval, oneShot, false);
    thread->Release();

    cIKRUnknown* dropOwner = nullptr;
    {
        std::lock_guard guard(Live().lock);
        if (mStarts == start && mRunning) {
            if (id != 0) {
                mCallbackId = id;
                return true;
            }
            mRunning = false;
            mOneShot = false;
            dropOwner = mOwner;
            mOwner = nullptr;
        }
    }
    ReleaseIf(dropOwner);
    // A one-shot that already fired counts as started.
    return id != 0;
}

bool cKRTimerObject::Stop() {
    uint32_t id;
    cIBQCallbackThread* thread;
    cIKRUnknown* owner;
    {
        std::lock_guard guard(Live().lock);
        id = mCallbackId;
        thread = mThread;
        owner = mRunning ? mOwner : nullptr;
        if (mRunning) mOwner = nullptr;
        mCallbackId = 0;
        mRunning = false;
        mOneShot = false;
        ++mStarts;
        if (id) thread->AddRef();
    }
    if (id) {
        thread->RemoveCallback(id);
        thread->Release();
    }
    ReleaseIf(owner);
    return true;
}

bool cKRTimerObject::IsRunning() {
    std::lock_guard guard(Live().lock);
    return mRunning;
}

void cKRTimerObject::SetCallback(tKRTimerFunction function, uintptr_t argument) {
    std::lock_guard guard(Live().lock);
    mFunction = function;
    mArgument = argument;
}

bool cKRTimerObject::SetUseService(bool useService) {
    cIBQCallbackThread* found = nullptr;
    if (useService) {
        {
            std::lock_guard guard(Live().lock);
            if (mUseService) return true;
        }
        cKRServiceRef<cIKRTimerService> service(cKRTimerService::kServiceID);
        if (service) found = service->GetCallbackThread();
        if (found) found->AddRef();
    }
    cIBQCallbackThread* old = nullptr;
    bool result = true;
    {
        std::lock_guard guard(Live().lock);
        if (!useService && !mUseService) return true;
        if (mUseService) old = mThread;
        if (found) {
            mThread = found;
            mUseService = true;
        } else {
            mThread = BQGetStaticCallbackThread();
            mUseService = false;
            result = !useService;
        }
    }
    if (old) old->Release();
    return result;
}

cIBQCallbackThread* cKRTimerObject::GetCallbackThread() {
    std::lock_guard guard(Live().lock);
    return mThread;
}

void cKRTimerObject::OnCallback(uintptr_t self) {
    auto* timer = reinterpret_cast<cKRTimerObject*>(self);
    tKRTimerFunction function;
    uintptr_t argument;
    cIKRUnknown* owner;
    cIKRUnknown* finishedOwner = nullptr;
    {
        std::lock_guard guard(Live().lock);
        if (!Live().timers.count(timer)) return;
        function = timer->mFunction;
        argument = timer->mArgument;
        owner = timer->mOwner;
        if (owner) owner->AddRef();
        if (timer->mOneShot) {
            finishedOwner = timer->mOwner;
            timer->mOwner = nullptr;
            timer->mCallbackId = 0;
            timer->mRunning = false;
            timer->mOneShot = false;
        }
    }
    ReleaseIf(finishedOwner);
    if (function) function(argument);
    ReleaseIf(owner);
}
